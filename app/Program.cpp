#include "app/Program.h"

#include "app/FolderWindow.h"
#include "app/Intake.h"
#include "app/RavovudeUI.h"
#include "app/StartupTimeline.h"
#include "overlays/Lum.ToolTip.h"
#include "platform/win32/Forms.h"
#include "platform/win32/SysWin.h"
#include "theme/Lum.ThemeManager.h"

#include <exception>

namespace app {

int RunProgram(const std::vector<plat::String>& Paths, const std::function<void(TForm1&)>& Started) {
  StartupMark("main entered"); // after the system loaded the program's libraries
  try {
    // Process-wide services for the whole run, before the first window and after the last (Run frees
    // the forms): COM for the main thread's shell calls (file icons, showing a file in its folder) and
    // GDI+, which would otherwise stop and start again whenever the last control drawing with it went.
    const plat::TComScope com;
    StartupMark("COM started");
    const plat::TGdiPlusToken gdiplus;
    StartupMark("GDI+ started");
    plat::Application->Initialize();
    // The theme is read before the first window exists, so the window's first paint already has the
    // theme's colours (no light flash on a dark system).
    (void)lum::ThemeManager->DarkTheme();
    StartupMark("theme manager");
    // Hints in the theme's light or dark tooltip.
    lum::UseThemedTooltips();
    StartupMark("tooltips");
    plat::Application->SetMainFormOnTaskBar(true);
    plat::Application->SetTitle(L"Sigrove");
    auto* form = plat::Application->CreateForm<TForm1>();
    std::vector<plat::String> paths = Paths;
    const plat::String folder = TakeFolderArgument(paths);
    form->OpenFirstExisting(paths);
    if (!folder.empty()) {
      // --folder PATH (Explorer's "Check with Sigrove"): the folder window, above the main window.
      form->Show();
      OpenFolderWindow(FullPathOf(folder).c_str());
    }
    if (Started) Started(*form);
    plat::Application->Run();
  } catch (...) {
    plat::Application->ShowException(std::current_exception());
    return 1;
  }
  return 0;
}

} // namespace app
