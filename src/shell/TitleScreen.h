#pragma once

namespace quamo::shell {

// The header of rows 1-9; at start-up (helpShown false) also the cleared screen,
// the banner animation and the title line.
void ShowTitleScreen();

}  // namespace quamo::shell
