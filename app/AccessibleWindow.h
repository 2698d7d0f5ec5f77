#pragma once
// The main window as a screen reader meets it: one simple element per part the window draws itself, in a
// fixed order, so each keeps its child id while the window changes views (a part not on screen is listed
// as invisible).

#include "platform/win32/Accessible.h"

#include <windows.h>

namespace app {

class TForm1;

enum TMainWindowPart : long {
  MinimizeButtonPart = 1,
  CloseButtonPart,
  CaptionPart,
  DropAreaPart,   // "Open a file…", a button (Ctrl+O)
  IntakeNotePart, // "3 more files were not opened"
  ReadErrorPart,  // "Oops. That file cannot be read", the file and the reason
  FileNamePart,
  ExtensionPart,  // "File Type: PNG file"
  ProgressPart,   // while the file is read: a busy progress bar
  ResultPart,     // "File type: png, Portable Network Graphic"
  VerdictPart,    // what the name says against the content
  VerdictLinkPart // "Rename to photo.jpg", "Undo"
};

// Posted to the main window by a screen reader's default action on the drop area: the dialog opens after
// the reader's call has returned.
inline constexpr UINT OpenDialogMessage = WM_APP + 0x40;

// The window's parts as they are now.
plat::TAccessibleTree MainWindowTree(TForm1& Form);
// The result line's words: "File type: png, Portable Network Graphic".
plat::String ResultName(TForm1& Form);

} // namespace app
