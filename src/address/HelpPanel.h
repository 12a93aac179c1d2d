#pragma once

namespace quamo::address {

// The help panel in rows 1-9: editor keys, or the main-menu notes when helpForMenu
// is true. Sets helpShown.
void ShowHelpPanel();
// The information banner in rows 1-9, in a random bright colour.
void ShowInfoScreen();

}  // namespace quamo::address
