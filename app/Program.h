#pragma once
// The program's run, shared by Sigrove.exe's entry and the checks that drive the real window.

#include "platform/SysUtils.h"

#include <functional>
#include <vector>

namespace app {

class TForm1;

// Initialises the application and the theme, makes the main window, opens the first existing path of
// Paths and runs the message loop until the window closes. Started, when given, is called with the main
// window on the main thread just before the loop runs. Answers the exit status: 0, or 1 after a failure
// that was shown to the user.
int RunProgram(const std::vector<plat::String>& Paths, const std::function<void(TForm1&)>& Started = {});

} // namespace app
