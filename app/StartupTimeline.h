#pragma once
// A timeline of the program's start, for finding the slow step rather than guessing it: with
// SIGROVE_STARTUP_TIMELINE set to a file name (or "-" for standard error), each step is written there as
// the milliseconds since the process was created and the step's name. Without it, a mark costs one test.

namespace app {

// Notes that the step named Step has just ended; the first mark also writes the process's creation (0 ms).
void StartupMark(const char* Step);

} // namespace app
