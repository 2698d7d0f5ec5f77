#pragma once
// The folder window: every file of a folder (and the folders in it) with what it is and whether its name
// says so, checked by sigrove-cli's own run on a thread while the list fills, and the wrong names renamed
// together, undoably while the window is open.
//
//   12,408 files · 37 wrong names · 214 unknown · 3 unreadable          Show all files
//   [progress] Checked 5,120 files…  Cancel
//   Rename selected · Rename all wrong names · Undo all renames · Save list… · Save renames…
//   ┌ Name ──────────── Folder ───── Type ───────────── Verdict ───────────────┐
//   │ ☐ photo.png        Holiday      JPEG image         Rename to photo.jpg     │
//
// TFolderList draws the rows as a buffered control of the pack, only those on screen, with a scroll bar of
// its own in the theme's colours, and answers a screen reader as a list whose items name their verdicts.

#include "app/FolderCheck.h"
#include "app/FolderModel.h"
#include "app/LinkButton.h"
#include "controls/Lum.Controls.h"
#include "controls/Lum.Forms.h"
#include "controls/Lum.Progress.h"
#include "platform/win32/StdCtrls.h"
#include "overlays/Lum.PopupMenu.h"
#include "theme/FXControl.h"

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace app {

// Posted by the check's thread when rows wait (the window takes them all at once).
inline constexpr UINT FolderRowsMessage = WM_APP + 0x50;

class TFolderList : public lum::FXWindowsControl, public lum::FXControl {
public:
  TFolderList(plat::TComponent* AOwner, TFolderModel& Model);

  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override;
  lum::TColor Background() override { return Color(); }

  // The model's rows or order changed: the scroll range and the picture follow.
  void ModelChanged();
  // The row with the keyboard's focus (a place in the view), or -1 with no rows.
  long Cursor() const noexcept { return FCursor; }
  void SetCursor(long ViewIndex, bool KeepAnchor = false);
  long TopRow() const noexcept { return FTop; }
  int RowHeight();
  int HeaderHeight();
  // Rows that fit the window whole.
  int PageRows();
  // The place in the view at a client point, or -1.
  long RowAt(int Y);
  // Enter (or a double click) on a row, and the menu key (ScreenPoint of the row).
  std::function<void(long ViewIndex)> OnOpenRow;
  std::function<void(long ViewIndex, plat::TPoint ScreenPoint)> OnRowMenu;
  // The ticks changed (the window's commands follow).
  std::function<void()> OnTicksChanged;
  // The rows as a screen reader reads them.
  plat::TAccessibleTree AccessibleTree();

protected:
  void PaintBuffer() override;
  void KeyDown(WORD& Key, plat::TShiftState Shift) override;
  void MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
  void MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
  void MouseMove(plat::TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  void CatchNavigationKey(bool& Pass, WORD Key, plat::TShiftState Shift) override;
  void WndProc(plat::TMessage& Message) override;
  void Resize() override;
  void DoEnter() override;
  void DoExit() override;

private:
  struct TColumnBox {
    TColumn Column;
    int Left, Right;
  };
  std::vector<TColumnBox> Columns();
  void ScrollTo(long Top);
  // The scroll bar, drawn in the buffer in the theme's colours: its strip at the right edge, and the
  // thumb's place in it (empty when every row fits).
  int ScrollBarWidth();
  RECT ThumbRect();
  void EnsureVisible(long ViewIndex);
  void Changed();
  int TickWidth();

  TFolderModel& FModel;
  long FTop = 0;
  long FCursor = -1;
  long FAnchor = -1;
  long FHintRow = -1;
  bool FLastClickOnTick = false;
  int FDragFrom = -1; // the pointer's height in the thumb while it is dragged
};

class TFolderForm : public lum::FXForm {
public:
  // A window on Root, whose check starts at once.
  TFolderForm(plat::TComponent* AOwner, const std::filesystem::path& Root);
  ~TFolderForm() override;

  TFolderModel& Model() noexcept { return FModel; }
  TFolderList* List = nullptr;
  plat::TLabel* Summary = nullptr;
  plat::TLabel* Status = nullptr; // "Checked 5,120 files…", "Cancelled", or what a command did
  lum::FXProgress* Progress = nullptr;
  TLinkButton *CancelLink = nullptr, *FilterLink = nullptr, *RenameSelectedLink = nullptr,
              *RenameAllLink = nullptr, *UndoLink = nullptr, *SaveListLink = nullptr,
              *SaveRenamesLink = nullptr;
  lum::FXPopupMenu* RowMenu = nullptr;

  // Checks another folder in this window (a folder dropped on it); the list starts empty.
  void Check(const std::filesystem::path& Root);
  bool Checking() const noexcept { return FCheck != nullptr && !FEnded; }
  void CancelCheck();
  // Takes the rows that wait (the check's message; tests call it to wait for a check's end).
  void TakeRows();
  // The commands; Confirm asks "Rename 37 files?" (tests answer for the person).
  std::function<bool(const plat::String& Question)> Confirm;
  void RenameSelected();
  void RenameAllWrong();
  void UndoAll();
  // The files the two Save commands write; an empty path asks with the system's save dialog.
  bool SaveList(const std::filesystem::path& File = {});
  bool SaveRenames(const std::filesystem::path& File = {});
  // Opens a row in the main window (Enter).
  std::function<void(const std::filesystem::path& File)> OnShowFile;

protected:
  void WndProc(plat::TMessage& Message) override;
  void KeyDown(WORD& Key, plat::TShiftState Shift) override;
  void Resize() override;

private:
  void Layout();
  void Refresh();
  void RenameRows(const std::vector<std::size_t>& Rows);
  void ApplyColors();
  void ShowRowMenu(long ViewIndex, plat::TPoint ScreenPoint);

  TFolderModel FModel;
  std::unique_ptr<TFolderCheck> FCheck;
  bool FEnded = true;
  long FMenuRow = -1;
};

// Opens a folder window on Root (shown, and freed when closed).
TFolderForm* OpenFolderWindow(const std::filesystem::path& Root);
// The system's folder picker, owned by Owner; empty when cancelled.
std::filesystem::path PickFolder(HWND Owner);
// Picks a folder, then opens a folder window on it.
void CheckAFolder(HWND Owner);
// The path after `--folder` among a command line's arguments (which it takes out); empty when none.
plat::String TakeFolderArgument(std::vector<plat::String>& Arguments);

} // namespace app
