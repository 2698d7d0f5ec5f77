#pragma once
// The pack's popup menu: a tree of items (FXPopupContainer and its FXPopupItems), the rules that act on it
// (radio groups, what closes the menu, keyboard steps), the arithmetic of a menu window (rows and columns,
// placement at the screen's edges, the opening animation's frames), and the item tree's stream.
//
// Everything here is portable; the windows that show a menu are Win32 and build on these pieces.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/Lum.Classes.h"
#include "platform/Classes.h"
#include "platform/ComponentStreams.h"
#include "platform/Streams.h"
#include "theme/FXControl.h"
#include "theme/Lum.Colors.h"

#ifdef _WIN32
#include "controls/Lum.Controls.h"
namespace plat {
class TForm;
}
namespace lum {
class FXBlurMaterial;
}
#endif

namespace lum {

using plat::String;

enum class FXAnimateSelection : std::uint8_t { Instant, Opacity, Linear, Square };

class FXPopupItem;
class FXPopupContainer;

// An item's row in its window's coordinates; right and bottom edges lie outside.
struct TItemBounds {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int X, int Y) const noexcept { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  bool operator==(const TItemBounds&) const noexcept = default;
};

using TPopupNotifyEvent = std::function<void(plat::TPersistent* Sender)>;

// ---- The item list ---------------------------------------------------------------------------------------

// The ordered child items of a container. It does not free its items by itself: whoever deletes or clears
// says whether to. It stores its items as one binary property, "Item": a 32-bit count, then one complete
// component stream per item.
class FXPopupItems : public TMPersistent, public plat::IDefineProperties {
public:
  explicit FXPopupItems(FXPopupContainer* AOwner);
  ~FXPopupItems() override;
  FXPopupItems(const FXPopupItems&) = delete;
  FXPopupItems& operator=(const FXPopupItems&) = delete;

  FXPopupContainer* Owner() const noexcept { return FOwner; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // Raises EListError outside 0..Count-1.
  FXPopupItem* Item(int Index) const;
  // The first item whose text is exactly AText (case counts); -1 when none.
  int IndexOf(const String& AText) const;
  // Appends AItem and makes this list's owner its container. An item that belongs to another list leaves
  // it first.
  void Add(FXPopupItem* AItem);
  void Delete(int Index, bool AndFree);
  void Clear(bool AndFree);
  // The place of AItem, -1 when it is not listed.
  int IndexOfItem(const FXPopupContainer* AItem) const;

  void DefineProperties(plat::TFiler& Filer) override;

private:
  friend class FXPopupContainer;
  void ReadItems(plat::TStream& S);
  void WriteItems(plat::TStream& S);
  void Forget(const FXPopupContainer* AItem); // an item being destroyed leaves the list

  FXPopupContainer* FOwner;
  std::vector<FXPopupItem*> FItems;
};

// ---- The item data ---------------------------------------------------------------------------------------

class FXPopupContainer : public plat::TComponent {
public:
  explicit FXPopupContainer(plat::TComponent* AOwner);
  // Frees every child item (each once) and leaves the list of the container that holds it.
  ~FXPopupContainer() override;

  const String& Text() const noexcept { return FText; }
  void SetText(const String& Value) { FText = Value; }
  const String& Hint() const noexcept { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  const String& Shortcut() const noexcept { return FShortCut; }
  void SetShortcut(const String& Value) { FShortCut = Value; }
  bool AutoCheck() const noexcept { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  bool Checked() const noexcept { return FChecked; }
  // Stores the value; a radio item then unchecks its group: the neighbours on both sides up to the first
  // item that is no radio item (whatever the value written).
  void SetChecked(bool Value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool IsDefault() const noexcept { return FDefault; }
  void SetIsDefault(bool Value) { FDefault = Value; }
  bool RadioItem() const noexcept { return FRadioItem; }
  void SetRadioItem(bool Value) { FRadioItem = Value; }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool IsSeparator() const { return FText == L"-"; }
  // True makes the item a separator; false changes nothing.
  void SetIsSeparator(bool Value);
  // The place in the list of the container that holds this one; -1 when none does.
  int MenuIndex() const;

#ifdef _WIN32
  // The item's icon, drawn in the icon column when enabled. Writing copies it.
  FXIconSelect* Image() const noexcept {
    return FImage.get();
  }
  void SetImage(FXIconSelect* Value);
#endif

  FXPopupItems* Items() const noexcept {
    return FItems.get();
  }
  int GetMenuItemCount() const noexcept {
    return FItems->Count();
  }
  FXPopupItem* GetMenuItem(int Index) const {
    return FItems->Item(Index);
  }
  // The container whose list holds this one, or nullptr.
  FXPopupContainer* ParentContainer() const noexcept {
    return FParent;
  }

  TPopupNotifyEvent OnClick, OnHover, OnCheck;
  // The row as last laid out in its window; empty while hidden.
  TItemBounds FBounds;

  // The component in the binary component stream, child items inside its "Items.Item" property.
  void SaveToStream(plat::TStream& AStream);
  // Reads such a stream. The stream is read into a new object first: a stream that fails (EReadError)
  // leaves this container exactly as it was. The name stays; properties and items are taken over.
  void LoadFromStream(plat::TStream& AStream);

protected:
  // A new container of this one's class, without owner, to read a stream into.
  virtual std::unique_ptr<FXPopupContainer> NewBlank() const = 0;
  // Takes over what a stream read into From (FText ... FVisible, the items); derived classes add theirs.
  virtual void TakeOver(FXPopupContainer& From);

private:
  friend class FXPopupItems;

  String FText, FHint, FShortCut;
  bool FAutoCheck = false, FChecked = false, FEnabled = true, FDefault = false, FRadioItem = false,
       FVisible = true;
#ifdef _WIN32
  std::unique_ptr<FXIconSelect> FImage;
#endif
  std::unique_ptr<FXPopupItems> FItems;
  FXPopupContainer* FParent = nullptr;
};

// ---- Menus and items -------------------------------------------------------------------------------------

class FXPopupMenu;

class TPopupWindow; // the Win32 window of a component (Lum.PopupMenu_win.cpp)
struct TPopupWindowOps;

// What a component needs to show its children in a window. The window itself is the Win32 part; without
// it (natively) a component is never shown and the window operations do nothing.
class FXPopupComponent : public FXPopupContainer, public FXControl {
public:
  explicit FXPopupComponent(plat::TComponent* AOwner);
  ~FXPopupComponent() override;

  // FXControl. The colours: an item uses its container's set; a top component loads its custom colours
  // when they are enabled, else the theme's. A shown window repaints; with UpdateChildren the children
  // follow.
  bool IsContainer() override { return true; }
  void UpdateTheme(bool UpdateChildren) override;
  TColor Background() override { return FDrawColors->BackGround(); }
  const FXColorSet& DrawColors() const noexcept { return *FDrawColors; }

  // The window exists and is visible.
  bool IsShown() const;
  // The first child whose window is shown, -1 when none.
  int OpenSubmenuIndex() const;
  bool HasOpenSubmenu() const { return OpenSubmenuIndex() >= 0; }
  // Hides the window (it stays for the next opening); with FreeMem the window is freed first.
  void CloseMenu(bool FreeMem);
  // This window and every parent's up to the top menu.
  void CloseWindowsBackwards();
  // With CloseSelf this window; then the open submenu and everything below it.
  void CloseWindowsForward(bool CloseSelf);
  TPopupWindow* Window() const noexcept { return FWindow; }
#ifdef _WIN32
  // The window as a form; nullptr before the first opening.
  plat::TForm* Form() const;
  // The window's face, a blur material; nullptr before the first opening.
  FXBlurMaterial* Glass() const;
#endif
  int LaidOutWidth() const noexcept {
    return NormalWidth;
  }
  int LaidOutHeight() const noexcept {
    return NormalHeight;
  }

  FXAnimateSelection AnimationType() const noexcept {
    return FAnimType;
  }
  void SetAnimationType(FXAnimateSelection Value) {
    FAnimType = Value;
  }
  bool EnableRadius() const noexcept {
    return FEnableRadius;
  }
  void SetEnableRadius(bool Value) {
    FEnableRadius = Value;
  }
  bool EnableBorder() const noexcept {
    return FEnableBorder;
  }
  void SetEnableBorder(bool Value) {
    FEnableBorder = Value;
  }
  bool FlatMenu() const noexcept {
    return FFlatMenu;
  }
  void SetFlatMenu(bool Value) {
    FFlatMenu = Value;
  }
  // Custom colours (used when enabled); writing copies the values.
  FXColorSets* CustomColors() const noexcept {
    return FCustomColors.get();
  }
  void SetCustomColors(FXColorSets* Value) {
    FCustomColors->Assign(*Value);
  }

  // The top menu of the tree this component belongs to (itself for a menu), or nullptr.
  FXPopupMenu* TopMenu() const;
  bool ValidIndex(int I) const noexcept {
    return I >= 0 && I < GetMenuItemCount();
  }
  int HoverOver() const noexcept {
    return FHoverOver;
  }
  void SetHoverOver(int I) noexcept {
    FHoverOver = I;
  }
  // Opened from the keyboard: the access keys show underlined (submenus follow their parent).
  bool KeyboardCues() const noexcept {
    return FKeyboardCues;
  }

  // Enter on the hovered child, or a click on it: toggles an auto-check child (a radio child only becomes
  // checked), fires OnCheck after a toggle, answers whether the top menu's close flags close the chain,
  // then fires the top menu's OnItemClick and the child's OnClick. A child with children, a greyed or
  // hidden child and a separator do nothing (answer false). Closing the windows is the caller's part: it
  // happens before the events fire. A menu window runs this after the click or key that chose the child
  // has been handled, so that a handler may free the menu.
  bool ExecuteItem(int I, const std::function<void()>& CloseChain = {});

protected:
  friend class TPopupWindow;
  friend struct TPopupWindowOps;
  void TakeOver(FXPopupContainer& From) override;
  void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;
  // Opens the window at a screen point: made on the first opening, shown again afterwards.
  void ShowPopupWindow(int X, int Y);

  FXAnimateSelection FAnimType = FXAnimateSelection::Linear;
  FXPopupComponent* FParentPopup = nullptr;
  int FDropX = 0, FDropY = 0;
  bool FFlatMenu = false, FEnableRadius = true, FEnableBorder = true;
  // The highlighted child: the first at the first opening; it survives closing, so that a menu opens
  // again on the row it was left on, and is what Enter acts on.
  int FHoverOver = 0;
  bool FItemPressed = false;
  bool FKeyboardCues = false;
  int NormalWidth = 0, NormalHeight = 0;
  std::unique_ptr<FXColorSets> FCustomColors;
  std::unique_ptr<FXColorSet> FOwnDrawColors;
  FXColorSet* FDrawColors = nullptr;            // FOwnDrawColors, or the container's set for an item
  TPopupWindow* FWindow = nullptr;              // owned as a component
  plat::TComponent* FWindowComponent = nullptr; // the same window, as the component that goes

private:
  // The theme's side (Lum.PopupMenu_win.cpp; natively the light defaults).
  static bool ThemeIsDark();
  static void LoadThemeColors(FXColorSet& Colors);
  void RepaintWindow();
  // The glass takes a copy of the custom colours (nothing before the window exists, nor natively).
  void CopyColorsToGlass();
};

class FXPopupItem : public FXPopupComponent {
public:
  explicit FXPopupItem(plat::TComponent* AOwner = nullptr) : FXPopupComponent(AOwner) {}
  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

protected:
  std::unique_ptr<FXPopupContainer> NewBlank() const override { return std::make_unique<FXPopupItem>(); }
};

using TOnItemClick = std::function<void(plat::TPersistent* Sender, FXPopupComponent* Item, int Index)>;
using TOnBeforePopup = std::function<void(plat::TPersistent* Sender, bool& CanPopup, int& X, int& Y)>;

class FXPopupMenu : public FXPopupComponent
#ifdef _WIN32
    ,
                    public FXPopup
#endif
{
public:
  explicit FXPopupMenu(plat::TComponent* AOwner = nullptr);
  const plat::TPropertyTable* PublishedProperties() const override;
  static const plat::TPropertyTable& ClassProperties();

  bool CloseOnCheck() const noexcept {
    return FCloseOnCheck;
  }
  void SetCloseOnCheck(bool Value) {
    FCloseOnCheck = Value;
  }
  bool CloseOnExecute() const noexcept {
    return FCloseOnExecute;
  }
  void SetCloseOnExecute(bool Value) {
    FCloseOnExecute = Value;
  }
  bool CloseOnNoExecuteClick() const noexcept {
    return FCloseOnNoExecuteClick;
  }
  void SetCloseOnNoExecuteClick(bool Value) {
    FCloseOnNoExecuteClick = Value;
  }

  TPopupNotifyEvent OnPopup;
  TOnBeforePopup OnBeforePopup;
  TOnItemClick OnItemClick;

  // OnBeforePopup may refuse or move the point; then the window opens there, on the row highlighted when
  // it last closed, and OnPopup fires.
  void Popup(int X, int Y);
  // The same for a menu asked for from the keyboard (the menu key, Shift+F10): the access keys show.
  void PopupFromKeyboard(int X, int Y);
#ifdef _WIN32
  void PopupAtPoint(plat::TPoint ScreenPoint) override {
    Popup(ScreenPoint.X, ScreenPoint.Y);
  }
  void PopupAtCursor();
  // When no window of the open chain has the focus any more, the whole chain closes.
  void CheckFocusChain();
#endif

protected:
  std::unique_ptr<FXPopupContainer> NewBlank() const override {
    return std::make_unique<FXPopupMenu>();
  }
  void TakeOver(FXPopupContainer& From) override;

private:
  void Open(int X, int Y, bool ByKeyboard);

  bool FCloseOnCheck = false, FCloseOnExecute = true, FCloseOnNoExecuteClick = true;
};

// ---- Window arithmetic -----------------------------------------------------------------------------------

namespace popup {

inline constexpr int FirstRowTop = 5;
inline constexpr int RowHeight = 35;
inline constexpr int SeparatorHeight = 1;
inline constexpr int BottomSpace = 5;
inline constexpr int MinWidth = 215;
inline constexpr int SeparatorInset = 10;
inline constexpr int SeparatorAlpha = 100;
inline constexpr int HoverInsetX = 10, HoverInsetY = 2, HoverCorner = 15;
inline constexpr int CheckLeft = 20, CheckRight = 40;
inline constexpr int ColumnStep = 35;
inline constexpr int IconWidth = 20;
inline constexpr int TextGap = 20;
inline constexpr int OutlineCorners = 29; // outlines of corner size 0..28, then the border at 29
inline constexpr std::uint32_t KeyColor = 0xFF0083;
inline constexpr int SubmenuOverlap = 10;

// The lengths above at a monitor's DPI, scaled from 96 each time (the separator stays at least a pixel).
// A menu lays itself out and draws with the lengths of the DPI of the monitor it shows on.
struct TMetrics {
  int Dpi = 96;
  int FirstRowTop = popup::FirstRowTop, RowHeight = popup::RowHeight,
      SeparatorHeight = popup::SeparatorHeight;
  int BottomSpace = popup::BottomSpace, MinWidth = popup::MinWidth, SeparatorInset = popup::SeparatorInset;
  int HoverInsetX = popup::HoverInsetX, HoverInsetY = popup::HoverInsetY, HoverCorner = popup::HoverCorner;
  int CheckLeft = popup::CheckLeft, CheckRight = popup::CheckRight, ColumnStep = popup::ColumnStep;
  int IconWidth = popup::IconWidth, TextGap = popup::TextGap, OutlineCorners = popup::OutlineCorners;
  int SubmenuOverlap = popup::SubmenuOverlap;
};
TMetrics MetricsFor(int Dpi);

// What the layout needs of one child. Widths are the drawn texts' extents in pixels.
struct TRowInput {
  bool Visible = true;
  bool Separator = false;
  bool Icon = false;      // its icon is enabled
  bool Checkable = false; // no children, and AutoCheck, RadioItem or Checked
  bool HasChildren = false;
  int CaptionWidth = 0;
  int ShortcutWidth = 0; // 0: no shortcut text
  int ArrowWidth = 0;    // the submenu arrow's width, when it has children
};

struct TRowLayout {
  TItemBounds Bounds; // the item's row; empty for a separator and a hidden child
  int Top = -1;       // the row's top (a separator's line); -1 for a hidden child
  int IconLeft = -1;  // -1: no icon drawn
  int CaptionLeft = 0;
  bool Separator = false;
};

struct TLayout {
  std::vector<TRowLayout> Rows;
  int NormalWidth = 0;
  int NormalHeight = 0;
};

// Rows from the top at 5: 35 pixels an item, 1 a separator, 5 below the last. Columns: a check column at
// 20-40 when any child is checkable, then an icon column when any child has an icon, then the caption; the
// widest row (caption, shortcut, arrow and their gaps) decides the width, at least 215.
TLayout LayoutRows(const std::vector<TRowInput>& Rows, const TMetrics& M = TMetrics());

// Where a window of W x H asked to open at Drop goes. On the desktop D (the virtual screen): clamped at its
// left and top edges, then, where it would leave the right or bottom edge, moved to the left of / above
// the mouse cursor. Then kept inside the work area of the monitor it opens on, so that no part of it is
// off the screen or under the taskbar whatever the DPI and whoever opened it. Upwards tells a growing
// opening to grow upwards to the window's bottom edge (Bottom).
struct TRectArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TPlacement {
  int Left = 0, Top = 0;
  bool Upwards = false;
  int Bottom = 0; // Top + H: where an upward opening's growth is anchored
};
TPlacement PlaceWindow(int DropX, int DropY, int W, int H, const TRectArea& Desk, int CursorX, int CursorY,
                       const TRectArea& WorkArea);

// The child the Up or Down key moves the highlight to: one step, and on over separators; where that leaves
// the rows (past the first or the last), the highlight stays where it was, so the keys stop at the ends.
// Greyed and hidden rows are reached (they never run). With nothing highlighted (-1) Down goes to the
// first row that is no separator and Up stays.
int StepHover(const std::vector<bool>& Separators, int Current, bool Down);
// The first (Home) or last (End) row that is no separator; Current when there is none.
int EndHover(const std::vector<bool>& Separators, int Current, bool Last);

// The access key of a caption: the upper-cased character after its single '&' ("&&" is a plain
// ampersand), 0 when it has none.
wchar_t AccessKey(const String& Caption);
// The caption as shown, without its access-key marks.
String CaptionText(const String& Caption);
// The row an access key goes to: the first row after Current whose key it is, else the first such row from
// the top; -1 when none. Matches counts the rows with that key (more than one only moves the highlight).
int FindAccessKey(const std::vector<wchar_t>& Keys, wchar_t Key, int Current, int& Matches);

// One frame of a growing opening (Linear or Square): the window's height, width and top for the value V
// of a run that ends at EndValue.
struct TOpeningFrame {
  int Height = 0, Width = 0, Top = 0;
  bool SetsWidth = false, SetsTop = false;
};
// Upwards, the window's bottom stays at Bottom while it grows.
TOpeningFrame OpeningFrame(FXAnimateSelection Kind, int V, int EndValue, int NormalWidth, int Bottom,
                           bool Upwards);

} // namespace popup

} // namespace lum
