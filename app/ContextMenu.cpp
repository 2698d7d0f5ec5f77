#include "app/ContextMenu.h"

#include "app/ExplorerMenu.h"
#include "app/FolderWindow.h"
#include "app/RavovudeUI.h"
#include "identify/Vex.Catalogue.h"
#include "platform/win32/Handles.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace app {

namespace {

// Rows appear in the order of these calls, so moving a call moves the row. The returned pointer is
// for later changes and is never deleted here.
lum::FXPopupItem* AddItem(lum::FXPopupContainer& To, const plat::String& Text) {
  auto* Item = new lum::FXPopupItem();
  Item->SetText(Text);
  To.Items()->Add(Item);
  return Item;
}

} // namespace

bool CopyToClipboard(HWND Owner, const plat::String& Text) {
  if (!::OpenClipboard(Owner)) return false;
  // Once the clipboard is emptied its old contents are gone, even if a later step fails and false
  // is returned.
  bool Done = false;
  ::EmptyClipboard();
  // CF_UNICODETEXT needs the terminating null: "png" takes (3 + 1) * 2 = 8 bytes.
  const std::size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL Memory = ::GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
    if (void* P = ::GlobalLock(Memory)) {
      std::memcpy(P, Text.c_str(), Bytes);
      ::GlobalUnlock(Memory);
      Done = ::SetClipboardData(CF_UNICODETEXT, Memory) != nullptr;
    }
    if (!Done) ::GlobalFree(Memory); // the clipboard owns it only once it took it
  }
  ::CloseClipboard();
  return Done;
}

bool StartProcess(const plat::String& Program, plat::String& CommandLine) {
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!::CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &Startup, &Process))
    return false;
  const plat::THandle Thread(Process.hThread), Started(Process.hProcess);
  return true;
}

namespace {

// The short form of a path (its 8.3 names), which names the same file in fewer characters; empty when the
// volume keeps no short names or the short form is still too long for the shell.
plat::String ShortPathOf(const plat::String& Path) {
  const plat::String Long = Path.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + Path.substr(2) : L"\\\\?\\" + Path;
  const DWORD Need = ::GetShortPathNameW(Long.c_str(), nullptr, 0);
  if (Need == 0) return plat::String();
  plat::String Short(Need, L'\0');
  const DWORD Got = ::GetShortPathNameW(Long.c_str(), Short.data(), Need);
  if (Got == 0 || Got >= Need) return plat::String();
  Short.resize(Got);
  if (Short.starts_with(L"\\\\?\\UNC\\"))
    Short = L"\\\\" + Short.substr(8);
  else if (Short.starts_with(L"\\\\?\\"))
    Short.erase(0, 4);
  return Short.size() < MAX_PATH ? Short : plat::String();
}

} // namespace

bool ShowInFolder(const plat::String& GivenPath, const TStartProcess& Start) {
  // The shell and the file manager take paths of fewer than MAX_PATH characters (a longer one started a
  // file manager that showed nothing): a longer path is handed over in its short form, or not at all.
  const plat::String Path = GivenPath.size() < MAX_PATH ? GivenPath : ShortPathOf(GivenPath);
  if (Path.empty()) return false;
  // The shell selects the file in its folder; the path is handed over as an item, not as a command line.
  if (PIDLIST_ABSOLUTE Item = ::ILCreateFromPathW(Path.c_str())) {
    const HRESULT Shown = ::SHOpenFolderAndSelectItems(Item, 0, nullptr, 0);
    ::ILFree(Item);
    if (SUCCEEDED(Shown)) return true;
  }
  // A quote cannot be in a file name; one here could end the argument early, so nothing is started.
  if (Path.empty() || Path.find(L'"') != plat::String::npos) return false;
  wchar_t Windows[MAX_PATH];
  const UINT Length = ::GetWindowsDirectoryW(Windows, MAX_PATH);
  if (Length == 0 || Length >= MAX_PATH) return false;
  const plat::String Explorer = plat::String(Windows, Length) + L"\\explorer.exe";
  plat::String CommandLine = L"\"" + Explorer + L"\" /select,\"" + Path + L"\"";
  return Start(Explorer, CommandLine);
}

TContextMenu::TContextMenu(TForm1& Form) : FForm(Form), FMenu(new lum::FXPopupMenu(&Form)) {
  FMenu->SetName(L"ContextMenu");

  OpenItem = AddItem(*FMenu, L"&Open a file\u2026");
  OpenItem->SetShortcut(L"Ctrl+O");
  OpenItem->OnClick = [this](plat::TPersistent*) { FForm.Drop_PanelClick(&FForm); };

  CopyType = AddItem(*FMenu, L"&Copy type");
  CopyType->OnClick = [this](plat::TPersistent*) {
    if (!HasResult()) return; // nothing is copied that the window does not show
    // What the window shows: the result line, and the precise answer on a line of its own where there is one.
    const vex::TIdentity Identity = FForm.ShownIdentity();
    const std::wstring Precise = vex::PreciseAnswer(Identity);
    CopyToClipboard(FForm.Handle(),
                    vex::ResultLineName(Identity.FileType) + L" \u2014 " +
                        vex::ResultLineDescription(Identity.FileType) +
                        (Precise.empty() ? plat::String() : L"\r\nIdentified as: " + Precise));
  };
  CopyPath = AddItem(*FMenu, L"Copy &path");
  CopyPath->OnClick = [this](plat::TPersistent*) {
    if (HasResult()) CopyToClipboard(FForm.Handle(), FForm.ShownFile());
  };
  ShowInFolder = AddItem(*FMenu, L"&Show in folder");
  ShowInFolder->OnClick = [this](plat::TPersistent*) {
    if (!HasResult()) return;
    const plat::String Path = FForm.ShownFile();
    if (app::ShowInFolder(Path)) return;
    const plat::String Text =
        L"The folder of \"" + plat::ExtractFileName(Path) + L"\" could not be shown: " +
        (Path.size() >= MAX_PATH ? L"its path is longer than the file manager can open."
                                 : L"neither the shell nor explorer.exe could open it.");
    ::MessageBoxW(FForm.Handle(), Text.c_str(), L"Sigrove", MB_OK | MB_ICONWARNING);
  };
  RenameItem = AddItem(*FMenu, L"&Rename to \u2026");
  RenameItem->OnClick = [this](plat::TPersistent*) { FForm.RenameFile(); };
  CheckFolderItem = AddItem(*FMenu, L"Check a &folder\u2026");
  CheckFolderItem->SetShortcut(L"Ctrl+Shift+O");
  CheckFolderItem->OnClick = [this](plat::TPersistent*) { CheckAFolder(FForm.Handle()); };

  AddItem(*FMenu, L"-");
  Theme = AddItem(*FMenu, L"&Theme");
  ThemeSystem = AddItem(*Theme, L"Use &system setting");
  ThemeLight = AddItem(*Theme, L"&Light");
  ThemeDark = AddItem(*Theme, L"&Dark");
  const std::pair<lum::FXPopupItem*, lum::FXDarkSetting> Modes[] = {
      {ThemeSystem, lum::FXDarkSetting::Auto},
      {ThemeLight, lum::FXDarkSetting::ForceLight},
      {ThemeDark, lum::FXDarkSetting::ForceDark}};
  for (const auto& [Item, Setting] : Modes) {
    Item->SetRadioItem(true);
    Item->SetAutoCheck(true);
    Item->OnClick = [this, Setting = Setting](plat::TPersistent*) { SetThemeMode(Setting); };
  }

  ExplorerItem = AddItem(*FMenu, L"Add to E&xplorer's menu");
  ExplorerItem->OnClick = [this](plat::TPersistent*) {
    const plat::String Exe = RunningExePath();
    try {
      if (ExplorerMenuRegistered(Exe))
        UnregisterExplorerMenu();
      else
        RegisterExplorerMenu(Exe);
    } catch (const EExplorerMenuError& e) {
      ::MessageBoxW(FForm.Handle(), e.Message().c_str(), L"Sigrove", MB_OK | MB_ICONWARNING);
    }
    ExplorerItem->SetChecked(ExplorerMenuRegistered(Exe));
  };

  AlwaysOnTop = AddItem(*FMenu, L"Always on &top");
  AlwaysOnTop->SetAutoCheck(true);
  // A click handler, so that the menu closes as for every other item (a check item without one leaves the
  // menu open, and the window made topmost then covered it). The mark has toggled by now; the window
  // follows it, and the mark is read back from the window at every opening.
  AlwaysOnTop->OnClick = [this](plat::TPersistent*) {
    ::SetWindowPos(FForm.Handle(), AlwaysOnTop->Checked() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };

  FMenu->OnBeforePopup = [this](plat::TPersistent*, bool&, int&, int&) {
    const bool Result = HasResult();
    CopyType->SetEnabled(Result);
    CopyPath->SetEnabled(Result);
    ShowInFolder->SetEnabled(Result);
    // The name the content calls for, when the name on screen contradicts it.
    const vex::TExtensionFix Fix = FForm.PendingFix();
    RenameItem->SetEnabled(Fix.Needed);
    RenameItem->SetText(Fix.Needed ? L"&Rename to " + vex::ShownFileName(Fix.Target)
                                   : plat::String(L"&Rename to \u2026"));
    ExplorerItem->SetChecked(ExplorerMenuRegistered(RunningExePath()));
    AlwaysOnTop->SetChecked(WindowOnTop());
    SyncTheme();
    FMenu->UpdateTheme(true);
  };
  SyncTheme();
}

bool TContextMenu::WindowOnTop() const {
  return FForm.HandleAllocated() && (::GetWindowLongW(FForm.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool TContextMenu::HasResult() const {
  // File_Loaded may still be null; File_Analys is taken to exist whenever File_Loaded does.
  return FForm.File_Loaded && FForm.File_Loaded->Visible() && FForm.File_Analys->Visible();
}

// Only sets a mark; clearing the other two is left to their being radio items.
void TContextMenu::SyncTheme() {
  switch (lum::ThemeManager->DarkThemeMode()) {
  case lum::FXDarkSetting::ForceLight:
    ThemeLight->SetChecked(true);
    break;
  case lum::FXDarkSetting::ForceDark:
    ThemeDark->SetChecked(true);
    break;
  default:
    ThemeSystem->SetChecked(true);
    break;
  }
}

void TContextMenu::SetThemeMode(lum::FXDarkSetting Setting) {
  // For as long as the program runs: nothing is stored.
  lum::ThemeManager->SetDarkThemeMode(Setting);
  // The menu itself follows at once.
  FMenu->UpdateTheme(true);
}

void TContextMenu::Open(int X, int Y) {
  if (X == -1 && Y == -1) {
    const plat::TPoint P =
        FForm.ClientToScreen(plat::TPoint(FForm.ClientWidth() / 2, FForm.ClientHeight() / 3));
    // From the keyboard the menu opens at the window, wherever the pointer rests.
    FMenu->PopupFromKeyboard(P.X, P.Y);
    return;
  }
  FMenu->Popup(X, Y);
}

} // namespace app
