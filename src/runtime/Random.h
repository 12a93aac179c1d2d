#pragma once

namespace quamo::runtime {

// Seeds the pseudo-random generator from the time of day and draws one number in [0, 1).
double RandomFromTimeOfDay();

}  // namespace quamo::runtime
