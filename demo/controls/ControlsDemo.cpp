// The controls gallery as a program: ControlsDemo.exe [--light | --dark] (the system's mode by default).

#include "demo/controls/Gallery.h"

#include "platform/win32/Forms.h"
#include "platform/win32/SysWin.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>
#include <shellapi.h>

int main() {
  try {
    plat::Application->Initialize();
    // Declared ahead of CreateForm, the token lasts until the try block ends, so GDI+ stays
    // started throughout Run.
    plat::TGdiPlusToken GdiPlus;
    int Count = 0;
    LPWSTR* Args = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    // Args is null when the command line cannot be split, and the loop is then skipped. If both
    // switches are given the last one wins, and the mode is set before the form is built.
    for (int I = 1; Args && I < Count; ++I) {
      const std::wstring Arg = Args[I];
      if (Arg == L"--dark") lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::ForceDark);
      if (Arg == L"--light") lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::ForceLight);
    }
    if (Args) ::LocalFree(Args);
    plat::Application->SetMainFormOnTaskBar(true);
    plat::Application->SetTitle(L"Sigrove controls gallery");
    plat::Application->CreateForm<gallery::TGalleryForm>();
    plat::Application->Run();
  } catch (...) {
    plat::Application->ShowException(std::current_exception());
    return 1;
  }
  return 0;
}
