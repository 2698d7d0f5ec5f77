#pragma once
// The main window's context menu: right click, the context-menu key or Shift+F10 open it.
//
//   &Open a file…        Ctrl+O
//   &Copy type / Copy &path / &Show in folder   (greyed unless a result is on screen)
//   &Rename to photo.jpg   (greyed, as "Rename to …", when the name fits the content)
//   Check a &folder…     Ctrl+Shift+O   (the folder window)
//   ─────
//   &Theme ▸ Use &system setting · &Light · &Dark   (for as long as the window is open; nothing is stored)
//   Add to E&xplorer's menu   (checked while "Identify with Sigrove" starts this program)
//   Always on &top

#include "overlays/Lum.PopupMenu.h"
#include "platform/Classes.h"
#include "theme/Lum.ThemeManager.h"

#include <functional>

namespace app {

class TForm1;

// Puts Text on the clipboard as Unicode text; false when the clipboard cannot be had.
bool CopyToClipboard(HWND Owner, const plat::String& Text);

// Starts a program: its full path and its whole command line (which CreateProcessW may change in place).
using TStartProcess = std::function<bool(const plat::String& Program, plat::String& CommandLine)>;
// CreateProcessW of Program with CommandLine, no command interpreter between; the process is let go.
bool StartProcess(const plat::String& Program, plat::String& CommandLine);
// Shows Path selected in its folder: the shell's own call first; when the shell cannot (no folder view
// registered), the file manager started as explorer.exe /select,"Path" — the path one quoted argument,
// never passed through a command interpreter. False when neither worked (or the path cannot be quoted).
bool ShowInFolder(const plat::String& Path, const TStartProcess& Start = StartProcess);

class TContextMenu {
public:
  explicit TContextMenu(TForm1& Form);

  lum::FXPopupMenu& Menu() noexcept { return *FMenu; }
  // Opens the menu at a screen point; a point of (-1, -1) (from the keyboard) opens it inside the window.
  void Open(int X, int Y);
  // The theme items' marks follow the theme manager's mode.
  void SyncTheme();
  // Whether the window is kept above other windows now (what "Always on top" shows).
  bool WindowOnTop() const;

  lum::FXPopupItem *OpenItem = nullptr, *CopyType = nullptr, *CopyPath = nullptr, *ShowInFolder = nullptr,
                   *Theme = nullptr, *ThemeSystem = nullptr, *ThemeLight = nullptr, *ThemeDark = nullptr,
                   *AlwaysOnTop = nullptr, *RenameItem = nullptr, *ExplorerItem = nullptr,
                   *CheckFolderItem = nullptr;

private:
  void SetThemeMode(lum::FXDarkSetting Setting);
  // A result is on screen: the file items act only then (after a failed read the window shows none).
  bool HasResult() const;

  TForm1& FForm;
  lum::FXPopupMenu* FMenu; // owned by the form
};

} // namespace app
