#include "app/ContextMenu.h"

#include "app/RavovudeUI.h"
#include "identify/Vex.Files.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace app {

namespace {

constexpr const wchar_t* SettingsKey = L"Software\\Sigrove";
constexpr const wchar_t* ThemeValue = L"Theme";

lum::FXPopupItem* AddItem(lum::FXPopupContainer& To, const plat::String& Text) {
  auto* Item = new lum::FXPopupItem();
  Item->SetText(Text);
  To.Items()->Add(Item);
  return Item;
}

} // namespace

lum::FXDarkSetting ReadThemeChoice() {
  DWORD Value = 0, Size = sizeof Value;
  if (::RegGetValueW(HKEY_CURRENT_USER, SettingsKey, ThemeValue, RRF_RT_REG_DWORD, nullptr, &Value, &Size) !=
      ERROR_SUCCESS)
    return lum::FXDarkSetting::Auto;
  switch (Value) {
  case 1:
    return lum::FXDarkSetting::ForceLight;
  case 2:
    return lum::FXDarkSetting::ForceDark;
  default:
    return lum::FXDarkSetting::Auto;
  }
}

void WriteThemeChoice(lum::FXDarkSetting Setting) {
  const DWORD Value = Setting == lum::FXDarkSetting::ForceLight ? 1 : Setting == lum::FXDarkSetting::ForceDark ? 2 : 0;
  // Not being able to remember the choice is no reason to refuse it: the theme changes anyway.
  ::RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKey, ThemeValue, REG_DWORD, &Value, sizeof Value);
}

bool CopyToClipboard(HWND Owner, const plat::String& Text) {
  if (!::OpenClipboard(Owner)) return false;
  bool Done = false;
  ::EmptyClipboard();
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

TContextMenu::TContextMenu(TForm1& Form) : FForm(Form), FMenu(new lum::FXPopupMenu(&Form)) {
  FMenu->SetName(L"ContextMenu");

  OpenItem = AddItem(*FMenu, L"Open a file\u2026");
  OpenItem->SetShortcut(L"Ctrl+O");
  OpenItem->OnClick = [this](plat::TPersistent*) { FForm.Drop_PanelClick(&FForm); };

  CopyType = AddItem(*FMenu, L"Copy type");
  CopyType->OnClick = [this](plat::TPersistent*) {
    const vex::TFileType Type = FForm.FileType.Get();
    CopyToClipboard(FForm.Handle(), vex::FileTypeToString(Type) + L" \u2014 " + vex::FileTypeToDescription(Type));
  };
  CopyPath = AddItem(*FMenu, L"Copy path");
  CopyPath->OnClick = [this](plat::TPersistent*) { CopyToClipboard(FForm.Handle(), FForm.FileName.Get()); };
  ShowInFolder = AddItem(*FMenu, L"Show in folder");
  ShowInFolder->OnClick = [this](plat::TPersistent*) {
    // The shell selects the file in its folder; the path is handed over as an item, never as a command line.
    if (PIDLIST_ABSOLUTE Item = ::ILCreateFromPathW(FForm.FileName.Get().c_str())) {
      ::SHOpenFolderAndSelectItems(Item, 0, nullptr, 0);
      ::ILFree(Item);
    }
  };
  RenameItem = AddItem(*FMenu, L"Rename to \u2026");
  RenameItem->OnClick = [this](plat::TPersistent*) { FForm.RenameFile(); };

  AddItem(*FMenu, L"-");
  Theme = AddItem(*FMenu, L"Theme");
  ThemeSystem = AddItem(*Theme, L"Use system setting");
  ThemeLight = AddItem(*Theme, L"Light");
  ThemeDark = AddItem(*Theme, L"Dark");
  const std::pair<lum::FXPopupItem*, lum::FXDarkSetting> Modes[] = {
      {ThemeSystem, lum::FXDarkSetting::Auto},
      {ThemeLight, lum::FXDarkSetting::ForceLight},
      {ThemeDark, lum::FXDarkSetting::ForceDark}};
  for (const auto& [Item, Setting] : Modes) {
    Item->SetRadioItem(true);
    Item->SetAutoCheck(true);
    Item->OnClick = [this, Setting = Setting](plat::TPersistent*) { SetThemeMode(Setting); };
  }

  AlwaysOnTop = AddItem(*FMenu, L"Always on top");
  AlwaysOnTop->SetAutoCheck(true);
  AlwaysOnTop->OnCheck = [this](plat::TPersistent*) {
    ::SetWindowPos(FForm.Handle(), AlwaysOnTop->Checked() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };

  FMenu->OnBeforePopup = [this](plat::TPersistent*, bool&, int&, int&) {
    const bool HasResult = FForm.File_Loaded && FForm.File_Loaded->Visible() && FForm.File_Analys->Visible();
    CopyType->SetEnabled(HasResult);
    CopyPath->SetEnabled(HasResult);
    ShowInFolder->SetEnabled(HasResult);
    // The name the content calls for, when the name on screen contradicts it.
    const vex::TExtensionFix Fix = FForm.PendingFix();
    RenameItem->SetEnabled(Fix.Needed);
    RenameItem->SetText(Fix.Needed ? L"Rename to " + vex::ShownFileName(Fix.Target) : plat::String(L"Rename to \u2026"));
    SyncTheme();
    FMenu->UpdateTheme(true);
  };
  SyncTheme();
}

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
  lum::ThemeManager->SetDarkThemeMode(Setting);
  WriteThemeChoice(Setting);
  // The menu itself follows at once.
  FMenu->UpdateTheme(true);
}

void TContextMenu::Open(int X, int Y) {
  if (X == -1 && Y == -1) {
    const plat::TPoint P = FForm.ClientToScreen(plat::TPoint(FForm.ClientWidth() / 2, FForm.ClientHeight() / 3));
    X = P.X;
    Y = P.Y;
  }
  FMenu->Popup(X, Y);
}

} // namespace app
