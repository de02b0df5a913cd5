#pragma once

// Added to every elapsed-time upper bound of the tests: the machine that runs them may be busy
// with other builds and test runs, and a bound is there to catch a wait that never ends or runs
// on a wrong timer, not a scheduler that is a second late.
constexpr int kTimingSlackMs = 3000;
