// Sigrove: tells what a file really is from its leading bytes.
//
// Sigrove.exe [FILE...] opens the first existing FILE at start, as Explorer's "Open with" and a drop on
// the program's icon pass it.

#include "app/RavovudeUI.h"
#include "platform/win32/Forms.h"
#include "overlays/Lum.ToolTip.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace {

std::vector<plat::String> CommandLinePaths() {
  std::vector<plat::String> paths;
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) return paths;
  for (int i = 1; i < count; ++i)
    paths.emplace_back(args[i]);
  ::LocalFree(args);
  return paths;
}

} // namespace

int main() {
  try {
    plat::Application->Initialize();
    // The theme is read before the first window exists, so the window's first paint already has the
    // theme's colours (no light flash on a dark system).
    (void)lum::ThemeManager->DarkTheme();
    // Hints in the theme's light or dark tooltip.
    lum::UseThemedTooltips();
    plat::Application->SetMainFormOnTaskBar(true);
    plat::Application->SetTitle(L"Sigrove");
    auto* form = plat::Application->CreateForm<app::TForm1>();
    form->OpenFirstExisting(CommandLinePaths());
    plat::Application->Run();
  } catch (...) {
    plat::Application->ShowException(std::current_exception());
    return 1;
  }
  return 0;
}
