/*
 * Shows the files of one folder as a sortable list with tick boxes, and offers renaming, undoing
 * and saving for them. The form owns the model and the running check, while the list control holds
 * only a reference to the model plus its own cursor, anchor and scroll position. The check posts a
 * message when rows are ready; the form takes them on the window's thread, adds them to the model,
 * then refreshes captions, links and list. Ticks travel the other way: the list changes the model
 * and tells the form through a callback. Free functions at the end open the window and pick its
 * folder.
 */
#include "app/FolderWindow.h"

#include "app/ContextMenu.h"
#include "app/Palette.h"
#include "app/RavovudeUI.h"
#include "controls/Lum.Panels.h"
#include "platform/TextFit.h"
#include "platform/win32/Accessible.h"
#include "platform/win32/Handles.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>
#include <commdlg.h>
#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace app {

using plat::String;

namespace {

// Moves each colour channel Amount percent of the way from From to To. A channel of 43 going 28
// percent towards 215 gives 43 + 172 * 28 / 100 = 91. The difference is taken as int, so a falling
// channel works too: 251 towards 0 by 12 percent gives 221. Amount must stay within 0 to 100 for
// the result to fit a byte.
plat::TColor Blend(plat::TColor From, plat::TColor To, int Amount) noexcept {
  const auto step = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a + (static_cast<int>(b) - a) * Amount / 100);
  };
  return plat::MakeColor(step(plat::ColorRed(From), plat::ColorRed(To)),
                         step(plat::ColorGreen(From), plat::ColorGreen(To)),
                         step(plat::ColorBlue(From), plat::ColorBlue(To)));
}

struct TListColors {
  plat::TColor Back, Fore, Dim, Line, Cursor, CursorText, Caution;
};

TListColors ListColors(bool Focused) {
  const auto& theme = *lum::ThemeManager;
  // High contrast uses the theme's colours unmixed, because blending would weaken the contrast the
  // user asked for. Caution then equals plain text, so the wording alone has to carry the warning.
  if (theme.HighContrast()) {
    const auto& hc = theme.HighContrastColors();
    return {hc.Window,
            hc.WindowText,
            hc.GrayText,
            hc.WindowText,
            Focused ? hc.Highlight : hc.ButtonFace,
            Focused ? hc.HighlightText : hc.ButtonText,
            hc.WindowText};
  }
  const bool dark = theme.DarkTheme();
  const plat::TColor back = dark ? plat::MakeColor(0x2B, 0x2B, 0x2B) : plat::MakeColor(0xFB, 0xFB, 0xFB);
  const plat::TColor fore = theme.SystemColor->ForeGround();
  // The cursor row is tinted with the accent, 28 percent with the focus and 12 without, so it
  // stays visible but weaker when the keyboard is elsewhere. DoEnter and DoExit repaint the list
  // for this reason.
  const plat::TColor cursor = Blend(back, theme.AccentColor(), Focused ? 28 : 12);
  return {back,
          fore,
          ReadableColor(Blend(fore, back, 40), back),
          Blend(back, fore, 15),
          cursor,
          ReadableColor(fore, cursor),
          CautionColor(dark, back)};
}

int TextWidthIn(HDC Dc, const std::wstring& Text) {
  SIZE size{};
  ::GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &size);
  return static_cast<int>(size.cx);
}

// DT_NOPREFIX keeps an ampersand in a file name from turning into an underline. Format is added to
// the fixed flags, so a caller that passes its own value replaces the end ellipsis.
void DrawCell(HDC Dc, const std::wstring& Text, RECT Box, UINT Format = DT_END_ELLIPSIS) {
  ::DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &Box,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | Format);
}

const wchar_t* ColumnTitle(TColumn Column) {
  switch (Column) {
  case TColumn::Name:
    return L"Name";
  case TColumn::Folder:
    return L"Folder";
  case TColumn::Answer:
    return L"Type";
  case TColumn::Verdict:
    return L"Verdict";
  }
  return L"";
}

// The label is handed to Owner through its constructor, so callers keep a plain pointer. Height is
// negative in the calls here, which in Windows fonts means the height of the characters and not of
// the whole line cell.
plat::TLabel* MakeText(plat::TComponent& Owner, plat::TWinControl& Parent, int Height,
                       bool Semibold = false) {
  auto* label = new plat::TLabel(&Owner);
  label->SetParent(&Parent);
  label->SetTransparent(true);
  // Captions may contain file names, as after saving a list, and an ampersand in one must show as
  // itself.
  label->SetShowAccelChar(false);
  label->Font().SetName(Semibold ? L"Segoe UI Semibold" : L"Segoe UI");
  label->Font().SetHeight(Height);
  return label;
}

TLinkButton* MakeLink(plat::TComponent& Owner, plat::TWinControl& Parent, const wchar_t* Caption,
                      std::function<void()> Action) {
  auto* link = new TLinkButton(&Owner);
  link->SetParent(&Parent);
  link->SetCaption(Caption);
  link->TextFont().SetName(L"Segoe UI");
  link->TextFont().SetHeight(-13);
  link->OnClick = [Action = std::move(Action)](plat::TObject*) { Action(); };
  return link;
}

String FileCount(std::size_t Count) {
  return GroupedNumber(Count) + (Count == 1 ? L" file" : L" files");
}

} // namespace

// ---- The list ----------------------------------------------------------------------------------------

TFolderList::TFolderList(plat::TComponent* AOwner, TFolderModel& Model)
    : lum::FXWindowsControl(AOwner), FModel(Model) {
  SetTabStop(true);
  TextFont().SetName(L"Segoe UI");
  TextFont().SetHeight(-12);
  // The tree is built anew for each request, so it reflects the ticks, cursor and scroll position
  // of that moment.
  SetAccessibleSource([this] { return AccessibleTree(); });
}

void TFolderList::UpdateTheme(bool) {
  Invalidate();
}

// Row, header and tick column sizes all follow from the text font's height, so a changed font
// changes them together. At a height of -12 a row is 24 pixels, the header 26 and the tick column
// 24.
int TFolderList::RowHeight() {
  return std::abs(TextFont().Height()) * 2;
}
int TFolderList::HeaderHeight() {
  return std::abs(TextFont().Height()) * 2 + 2;
}
int TFolderList::TickWidth() {
  return std::abs(TextFont().Height()) * 2;
}

// Counts only rows that fit whole: with 300 pixels of height, a 26 pixel header and 24 pixel rows,
// 274 / 24 gives 11. The result is at least 1 even in a tiny window, so paging still moves and
// ThumbRect has a page to divide by.
int TFolderList::PageRows() {
  const int rows = (ClientHeight() - HeaderHeight()) / std::max(1, RowHeight());
  return std::max(1, rows);
}

// Returns a view index, or -1 for the header and for the space below the last row. With FTop at 10
// and the sizes above, Y = 80 gives 10 + 54 / 24 = 12.
long TFolderList::RowAt(int Y) {
  if (Y < HeaderHeight()) return -1;
  const long row = FTop + (Y - HeaderHeight()) / std::max(1, RowHeight());
  return row < static_cast<long>(FModel.ViewCount()) ? row : -1;
}

std::vector<TFolderList::TColumnBox> TFolderList::Columns() {
  // Shares of the width after the tick box: the name and the verdict matter most.
  const int left = TickWidth();
  const int right = ClientWidth() - ScrollBarWidth();
  const int room = std::max(0, right - left);
  // The shares are rounded down and the verdict column takes the rest up to the scroll bar, so no
  // gap is left. A room of 505 pixels splits into 151, 101, 121 and 132. The scroll bar's width is
  // kept free even when no thumb shows, so the columns don't jump when one appears.
  const int name = room * 30 / 100, folder = room * 20 / 100, answer = room * 24 / 100;
  return {{TColumn::Name, left, left + name},
          {TColumn::Folder, left + name, left + name + folder},
          {TColumn::Answer, left + name + folder, left + name + folder + answer},
          {TColumn::Verdict, left + name + folder + answer, right}};
}

// Brings cursor and scroll position back within the model's view; it has to run after anything
// that changes the number or order of rows. An empty view leaves the cursor at -1, and the first
// rows to arrive move it to 0.
void TFolderList::ModelChanged() {
  const long count = static_cast<long>(FModel.ViewCount());
  if (FCursor >= count) FCursor = count - 1;
  if (FCursor < 0 && count > 0) FCursor = 0;
  FTop = std::clamp(FTop, 0L, std::max(0L, count - PageRows()));
  Invalidate();
}

int TFolderList::ScrollBarWidth() {
  return std::max(6, std::abs(TextFont().Height()) * 3 / 4);
}

// Returns an empty rectangle when every row fits, which callers detect by right not exceeding
// left. With 100 rows, a page of 11 and a track of 274 pixels, the thumb is 30 long; at the last
// scroll position, 89, it starts at 26 + 244 = 270 and ends at 300, the foot of the track. The
// products are formed in 64 bits so that long lists don't overflow them.
RECT TFolderList::ThumbRect() {
  const long count = static_cast<long>(FModel.ViewCount());
  const int page = PageRows();
  if (count <= page) return RECT{};
  const int top = HeaderHeight(), track = std::max(1, ClientHeight() - top);
  const int length =
      std::max(ScrollBarWidth() * 2, static_cast<int>(static_cast<long long>(track) * page / count));
  const long range = count - page;
  const int at = top + static_cast<int>(static_cast<long long>(track - length) * FTop / range);
  return RECT{ClientWidth() - ScrollBarWidth(), at, ClientWidth(), at + length};
}

// Clamps Top so that the last page stays full, which lets callers pass values beyond either end.
// FTop changes only here and in ModelChanged.
void TFolderList::ScrollTo(long Top) {
  const long count = static_cast<long>(FModel.ViewCount());
  Top = std::clamp(Top, 0L, std::max(0L, count - PageRows()));
  if (Top == FTop) return;
  FTop = Top;
  Invalidate();
}

// Scrolls by the least amount needed. With FTop at 0 and a page of 11, row 11 becomes the last
// whole row by scrolling to 1.
void TFolderList::EnsureVisible(long ViewIndex) {
  if (ViewIndex < FTop)
    ScrollTo(ViewIndex);
  else if (ViewIndex >= FTop + PageRows())
    ScrollTo(ViewIndex - PageRows() + 1);
}

// Moves the cursor to the nearest valid row and scrolls it into view. The anchor is where a range
// of ticks starts; it moves along unless KeepAnchor is set, as it is for Shift with a key or
// click.
void TFolderList::SetCursor(long ViewIndex, bool KeepAnchor) {
  const long count = static_cast<long>(FModel.ViewCount());
  if (count == 0) return;
  ViewIndex = std::clamp(ViewIndex, 0L, count - 1);
  FCursor = ViewIndex;
  if (!KeepAnchor) FAnchor = ViewIndex;
  EnsureVisible(ViewIndex);
  Invalidate();
  // Child numbers count from 1 at the first row on screen, in step with AccessibleTree.
  // EnsureVisible has to run first, since it may change FTop.
  if (HandleAllocated() && Focused())
    plat::NotifyAccessible(EVENT_OBJECT_FOCUS, Handle(), FCursor - FTop + 1);
}

void TFolderList::Changed() {
  Invalidate();
  if (OnTicksChanged) OnTicksChanged();
}

// A new height changes the page size, so the scroll position may need clamping even though the
// rows are the same.
void TFolderList::Resize() {
  lum::FXWindowsControl::Resize();
  ModelChanged();
}

void TFolderList::DoEnter() {
  lum::FXWindowsControl::DoEnter();
  Invalidate();
}

void TFolderList::DoExit() {
  lum::FXWindowsControl::DoExit();
  Invalidate();
}

void TFolderList::PaintBuffer() {
  const TListColors colors = ListColors(Focused());
  if (Color() != colors.Back) SetColor(colors.Back);
  const HDC dc = Buffer().Handle();
  const RECT whole{0, 0, Width(), Height()};
  plat::THBrush backBrush(::CreateSolidBrush(plat::ColorToRGB(colors.Back)));
  ::FillRect(dc, &whole, backBrush.Get());
  ::SetBkMode(dc, TRANSPARENT);

  const int pad = std::abs(TextFont().Height()) / 2;
  const int header = HeaderHeight(), rowHeight = RowHeight();
  const auto columns = Columns();

  // The header: the column titles, the sorted one with its direction.
  plat::TFont bold;
  bold.Assign(TextFont());
  bold.SetName(L"Segoe UI Semibold");
  {
    // This block limits the semibold font to the header; the row font is selected after it, and
    // the measuring and drawing of cells below rely on that font.
    plat::TSelectObject font(dc, bold.Handle());
    ::SetTextColor(dc, plat::ColorToRGB(colors.Fore));
    for (const auto& box : columns) {
      String title = ColumnTitle(box.Column);
      if (box.Column == FModel.SortColumn()) title += FModel.SortAscending() ? L" \u25B4" : L" \u25BE";
      DrawCell(dc, title, RECT{box.Left + pad, 0, box.Right - pad, header});
    }
    plat::THBrush line(::CreateSolidBrush(plat::ColorToRGB(colors.Line)));
    const RECT under{0, header - 1, Width(), header};
    ::FillRect(dc, &under, line.Get());
  }

  // Only the rows on screen are drawn (and fitted), whatever the number of files.
  plat::TSelectObject font(dc, TextFont().Handle());
  const long count = static_cast<long>(FModel.ViewCount());
  // One row more than fits whole is drawn, so a row cut by the lower edge still shows. For a
  // height of 300 that is 11 + 1 rows, where PageRows counts 11.
  const long last = std::min(count, FTop + (Height() - header) / std::max(1, rowHeight) + 1);
  const int tick = std::abs(TextFont().Height());
  for (long i = FTop; i < last; ++i) {
    const auto& row = FModel.ViewRow(static_cast<std::size_t>(i));
    const int top = header + static_cast<int>(i - FTop) * rowHeight;
    plat::TColor text = colors.Fore;
    if (i == FCursor) {
      plat::THBrush cursor(::CreateSolidBrush(plat::ColorToRGB(colors.Cursor)));
      const RECT box{0, top, Width(), top + rowHeight};
      ::FillRect(dc, &box, cursor.Get());
      text = colors.CursorText;
    }
    // The tick box.
    const int tx = (TickWidth() - tick) / 2, ty = top + (rowHeight - tick) / 2;
    plat::THPen pen(::CreatePen(PS_SOLID, std::max(1, tick / 10), plat::ColorToRGB(text)));
    // Declared after the pen, this selection is destroyed before it. GDI objects must not be
    // deleted while still selected into a device context.
    plat::TSelectObject penIn(dc, pen.Get());
    plat::TSelectObject noBrush(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, tx, ty, tx + tick, ty + tick);
    if (row.Selected) {
      const POINT mark[] = {{tx + tick / 5, ty + tick / 2},
                            {tx + tick * 2 / 5, ty + tick * 3 / 4},
                            {tx + tick * 4 / 5, ty + tick / 4}};
      ::Polyline(dc, mark, 3);
    }
    for (const auto& box : columns) {
      const RECT cell{box.Left + pad, top, box.Right - pad, top + rowHeight};
      String value = FModel.CellText(row, box.Column);
      plat::TColor color = text;
      // Measures with the font now selected into dc, the same one that draws, so a fitted text
      // matches the width it takes on screen.
      const auto width = [dc](const std::wstring& t) { return TextWidthIn(dc, t); };
      if (box.Column == TColumn::Name) {
        // Cut in the middle, so that the extension the verdict speaks of always shows.
        value = plat::FitText(value, static_cast<int>(cell.right - cell.left), plat::TEllipsis::Middle, width)
                    .Text;
      } else if (box.Column == TColumn::Verdict && row.OutcomeText.empty() && row.Renamable()) {
        // The proposed name cut in its middle too, after words that stay whole.
        const String before = L"Rename to ";
        value = before + plat::FitText(fs::path(row.Target).filename().native(),
                                       static_cast<int>(cell.right - cell.left) - width(before),
                                       plat::TEllipsis::Middle, width)
                             .Text;
      }
      // The cursor row keeps its own text colour, which was chosen to be readable on the tinted
      // background. A wrong name loses the caution colour once it has been renamed, while failed
      // and unreadable rows keep it.
      if (box.Column == TColumn::Verdict && i != FCursor &&
          ((row.Kind == TRowKind::Wrong && row.Outcome != TOutcome::Renamed) ||
           row.Outcome == TOutcome::Failed || row.Kind == TRowKind::Unreadable)) {
        color = colors.Caution;
      } else if (box.Column == TColumn::Folder && i != FCursor) {
        color = colors.Dim;
      }
      ::SetTextColor(dc, plat::ColorToRGB(color));
      DrawCell(dc, value, cell);
    }
  }
  // The scroll bar: a thumb on a faint track, only while rows lie beyond the window.
  if (const RECT thumb = ThumbRect(); thumb.right > thumb.left) {
    const RECT track{thumb.left, header, thumb.right, Height()};
    plat::THBrush trackBrush(::CreateSolidBrush(plat::ColorToRGB(Blend(colors.Back, colors.Fore, 6))));
    ::FillRect(dc, &track, trackBrush.Get());
    const int inset = std::max(1, static_cast<int>(thumb.right - thumb.left) / 4);
    const RECT bar{thumb.left + inset, thumb.top + inset, thumb.right - inset, thumb.bottom - inset};
    // A drag in progress draws the thumb in the stronger text colour, which is why starting and
    // ending a drag both repaint.
    plat::THBrush thumbBrush(::CreateSolidBrush(plat::ColorToRGB(FDragFrom >= 0 ? colors.Fore : colors.Dim)));
    ::FillRect(dc, &bar, thumbBrush.Get());
  }
  if (count == 0) {
    ::SetTextColor(dc, plat::ColorToRGB(colors.Dim));
    DrawCell(dc, L"No files yet", RECT{TickWidth() + pad, header, Width(), header + rowHeight});
  }
  lum::FXWindowsControl::PaintBuffer();
}

// Clearing Pass claims the arrows, paging keys and Enter for the list, so that KeyDown can act on
// them. Other keys, Tab among them, are left to the base class.
void TFolderList::CatchNavigationKey(bool& Pass, WORD Key, plat::TShiftState Shift) {
  switch (Key) {
  case VK_UP:
  case VK_DOWN:
  case VK_PRIOR:
  case VK_NEXT:
  case VK_HOME:
  case VK_END:
  case VK_LEFT:
  case VK_RIGHT:
  case VK_RETURN:
    Pass = false;
    return;
  default:
    lum::FXWindowsControl::CatchNavigationKey(Pass, Key, Shift);
  }
}

// Movement keys only work out a target row here; the shared code after the switch clamps it and
// applies it. Setting Key to 0 marks the key as used.
void TFolderList::KeyDown(WORD& Key, plat::TShiftState Shift) {
  const bool shift = (Shift & plat::ssShift) != 0, ctrl = (Shift & plat::ssCtrl) != 0;
  const long count = static_cast<long>(FModel.ViewCount());
  long to = FCursor;
  switch (Key) {
  case VK_UP:
    to = FCursor - 1;
    break;
  case VK_DOWN:
    to = FCursor + 1;
    break;
  case VK_PRIOR:
    to = FCursor - PageRows();
    break;
  case VK_NEXT:
    to = FCursor + PageRows();
    break;
  case VK_HOME:
    to = 0;
    break;
  case VK_END:
    to = count - 1;
    break;
  case VK_SPACE:
    if (FCursor >= 0) {
      FModel.Toggle(static_cast<std::size_t>(FCursor));
      Changed();
    }
    Key = 0;
    return;
  case 'A':
    if (ctrl && !shift) {
      // Ctrl+A ticks every file; pressed again with every one ticked, it clears them.
      FModel.SelectAll(FModel.SelectedCount() != FModel.RowCount());
      Changed();
      Key = 0;
    }
    return;
  case VK_RETURN:
    if (FCursor >= 0 && OnOpenRow) OnOpenRow(FCursor);
    Key = 0;
    return;
  case VK_APPS:
  case VK_F10:
    // Lets through F10 only with Shift and the menu key only without it. Plain F10 leaves the
    // switch with Key untouched.
    if ((Key == VK_F10) != shift) break;
    if (FCursor >= 0 && OnRowMenu) {
      // The row may have been scrolled away with the wheel. It has to be back on screen before its
      // position is worked out from FTop, or the menu would open in the wrong place.
      EnsureVisible(FCursor);
      const int top = HeaderHeight() + static_cast<int>(FCursor - FTop) * RowHeight();
      OnRowMenu(FCursor, ClientToScreen(plat::TPoint(TickWidth(), top + RowHeight())));
    }
    Key = 0;
    return;
  default:
    lum::FXWindowsControl::KeyDown(Key, Shift);
    return;
  }
  if (count == 0) return;
  if (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME ||
      Key == VK_END) {
    // With no cursor yet, the first movement key goes to the first row instead of counting from
    // -1.
    if (FCursor < 0) to = 0;
    SetCursor(to, shift);
    // The range ends at FCursor and not at the requested target, because SetCursor has clamped it:
    // Page Down near the end may ask for a row that doesn't exist.
    if (shift && FAnchor >= 0) {
      // Shift with a move ticks the rows from where the move began.
      FModel.SelectRange(static_cast<std::size_t>(FAnchor), static_cast<std::size_t>(FCursor));
      Changed();
    }
    Key = 0;
  }
}

// Tests the scroll bar first, then the header, then the rows. The first two return early, so a
// click there neither moves the cursor nor changes ticks.
void TFolderList::MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
  if (CanFocus() && !Focused()) SetFocus();
  if (const RECT thumb = ThumbRect(); Button == plat::TMouseButton::mbLeft && thumb.right > thumb.left &&
                                      X >= thumb.left && Y >= HeaderHeight()) {
    // On the thumb: dragged from where it was taken; above or below it: a page that way.
    if (Y >= thumb.top && Y < thumb.bottom) {
      // Stores how far below the thumb's top it was taken, so the thumb doesn't jump to the
      // pointer. Any value from 0 up means a drag is running; MouseUp sets it back to -1.
      FDragFrom = Y - thumb.top;
      // With the mouse captured, moves and the button's release still arrive here when the pointer
      // leaves the list.
      if (HandleAllocated()) ::SetCapture(Handle());
      Invalidate();
    } else {
      ScrollTo(Y < thumb.top ? FTop - PageRows() : FTop + PageRows());
    }
    return;
  }
  if (Y < HeaderHeight() && Button == plat::TMouseButton::mbLeft) {
    for (const auto& box : Columns())
      if (X >= box.Left && X < box.Right) {
        FModel.SortBy(box.Column);
        ModelChanged();
        return;
      }
  }
  const long row = RowAt(Y);
  // Kept for DblClick, so that two quick clicks on a tick box toggle it without also opening the
  // file.
  FLastClickOnTick = row >= 0 && X < TickWidth();
  if (row >= 0) {
    const bool shift = (Shift & plat::ssShift) != 0, ctrl = (Shift & plat::ssCtrl) != 0;
    if (Button == plat::TMouseButton::mbLeft) {
      // Shift ticks from the anchor to this row and leaves the anchor, so a further Shift click
      // starts from the same place. Without an anchor it counts as a plain click.
      if (shift && FAnchor >= 0) {
        SetCursor(row, true);
        FModel.SelectRange(static_cast<std::size_t>(FAnchor), static_cast<std::size_t>(row));
        Changed();
      } else {
        SetCursor(row);
        if (ctrl || FLastClickOnTick) {
          FModel.Toggle(static_cast<std::size_t>(row));
          Changed();
        }
      }
    } else if (Button == plat::TMouseButton::mbRight) {
      // The cursor moves before the menu opens, so the highlighted row is the one its commands act
      // on.
      SetCursor(row);
      if (OnRowMenu) OnRowMenu(row, ClientToScreen(plat::TPoint(X, Y)));
      return;
    }
  }
  lum::FXWindowsControl::MouseDown(Button, Shift, X, Y);
}

void TFolderList::MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) {
  if (FDragFrom >= 0) {
    FDragFrom = -1;
    ::ReleaseCapture();
    Invalidate();
  }
  lum::FXWindowsControl::MouseUp(Button, Shift, X, Y);
}

void TFolderList::DblClick() {
  lum::FXWindowsControl::DblClick();
  if (FCursor >= 0 && !FLastClickOnTick && OnOpenRow) OnOpenRow(FCursor);
}

void TFolderList::MouseMove(plat::TShiftState Shift, int X, int Y) {
  lum::FXWindowsControl::MouseMove(Shift, X, Y);
  if (FDragFrom >= 0) {
    const RECT thumb = ThumbRect();
    const int track =
        std::max(1, ClientHeight() - HeaderHeight() - static_cast<int>(thumb.bottom - thumb.top));
    const long range = static_cast<long>(FModel.ViewCount()) - PageRows();
    // Reverses the arithmetic of ThumbRect: the thumb's new top within its free track becomes a
    // row. With 244 free pixels and a range of 89, a top 122 pixels down gives row 44. A pointer
    // beyond either end is handled by the clamp in ScrollTo.
    ScrollTo(static_cast<long>(static_cast<long long>(Y - FDragFrom - HeaderHeight()) * range / track));
    return;
  }
  // A name cut in the middle shows whole in its tooltip.
  const long row = RowAt(Y);
  const auto columns = Columns();
  const bool inName = X >= columns[0].Left && X < columns[0].Right;
  String hint;
  if (row >= 0 && inName && HandleAllocated()) {
    const String& name = FModel.ViewRow(static_cast<std::size_t>(row)).Name;
    // No painting is under way here, so the name is measured in a memory context with the list's
    // font. The padding equals that of PaintBuffer, so a tooltip is offered just for names that
    // are cut there.
    plat::THMemoryDC dc(::CreateCompatibleDC(nullptr));
    plat::TSelectObject font(dc.Get(), TextFont().Handle());
    const int pad = std::abs(TextFont().Height()) / 2;
    if (TextWidthIn(dc.Get(), name) > columns[0].Right - columns[0].Left - 2 * pad) hint = name;
  }
  const long hintRow = hint.empty() ? -1 : row;
  // The hint is touched only when the row it belongs to changes; otherwise each small mouse move
  // would cancel the tooltip.
  if (hintRow != FHintRow) {
    FHintRow = hintRow;
    plat::Application->CancelHint();
    SetHint(hint);
    SetShowHint(!hint.empty());
  }
}

void TFolderList::WndProc(plat::TMessage& Message) {
  switch (Message.Msg) {
  case WM_MOUSEWHEEL: {
    const int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
    // A notch of 120 moves three rows, and turning the wheel away from the user gives a positive
    // delta, which lowers FTop.
    ScrollTo(FTop - delta * 3 / WHEEL_DELTA);
    Message.Result = 0;
    return;
  }
  case WM_GETDLGCODE:
    Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  default:
    break;
  }
  lum::FXWindowsControl::WndProc(Message);
}

// Lists only the rows that fit whole on screen, so a child's number is its distance from FTop plus
// 1. Each item's bounds are in screen coordinates and follow the same row arithmetic as the
// painting.
plat::TAccessibleTree TFolderList::AccessibleTree() {
  plat::TAccessibleTree tree;
  tree.Self.Name = L"Files";
  tree.Self.Role = ROLE_SYSTEM_LIST;
  tree.Self.State =
      STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_MULTISELECTABLE | (Focused() ? STATE_SYSTEM_FOCUSED : 0);
  tree.Self.Value = GroupedNumber(FModel.ViewCount()) + L" rows";
  const plat::TPoint origin = ClientToScreen(plat::TPoint(0, 0));
  tree.Self.Bounds = plat::TRect(origin.X, origin.Y, origin.X + Width(), origin.Y + Height());
  // The rows on screen: a screen reader follows the focus, which always lies among them.
  const long count = static_cast<long>(FModel.ViewCount());
  const long last = std::min(count, FTop + PageRows());
  for (long i = FTop; i < last; ++i) {
    const auto& row = FModel.ViewRow(static_cast<std::size_t>(i));
    plat::TAccessibleItem item;
    item.Name = row.SpokenText();
    item.Role = ROLE_SYSTEM_LISTITEM;
    // The tick and the cursor are told apart: a ticked row is reported as checked, while selected
    // means the row under the cursor.
    item.State = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE |
                 (row.Selected ? STATE_SYSTEM_CHECKED : 0) | (i == FCursor ? STATE_SYSTEM_SELECTED : 0) |
                 (i == FCursor && Focused() ? STATE_SYSTEM_FOCUSED : 0);
    item.DefaultAction = L"Show";
    const int top = HeaderHeight() + static_cast<int>(i - FTop) * RowHeight();
    item.Bounds = plat::TRect(origin.X, origin.Y + top, origin.X + Width(), origin.Y + top + RowHeight());
    if (HandleAllocated()) {
      const HWND window = Handle();
      item.DoDefault = [window] { ::PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0); };
    }
    tree.Children.push_back(std::move(item));
  }
  // When the wheel has moved the cursor row off the screen there is no child to name, so the focus
  // is reported on the list itself.
  if (FCursor >= FTop && FCursor < last && Focused())
    tree.Focus = FCursor - FTop + 1;
  else if (Focused())
    tree.Focus = CHILDID_SELF;
  return tree;
}

// ---- The window --------------------------------------------------------------------------------------

TFolderForm::TFolderForm(plat::TComponent* AOwner, const fs::path& Root)
    : lum::FXForm(AOwner, TFromDesign{}), FModel(Root) {
  // Built as a design at 96 DPI: the form scales it to its monitor once its window exists.
  plat::TLoadScope design(*this);
  SetName(L"FolderForm");
  SetBorderStyle(plat::TFormBorderStyle::bsSizeable);
  SetBorderIcons(plat::biSystemMenu | plat::biMinimize | plat::biMaximize);
  SetPosition(plat::TPosition::poScreenCenter);
  SetClientSize(780, 500);
  // The form sees keys before the list does, which lets Escape cancel a running check from
  // anywhere in the window.
  SetKeyPreview(true);
  Font().SetName(L"Segoe UI");
  Font().SetHeight(-12);

  Summary = MakeText(*this, *this, -17, true);
  Status = MakeText(*this, *this, -13);
  Progress = new lum::FXProgress(this);
  Progress->SetParent(this);
  Progress->SetProgressKind(lum::FXProgressKind::Intermediate);
  CancelLink = MakeLink(*this, *this, L"Cancel", [this] { CancelCheck(); });
  FilterLink = MakeLink(*this, *this, L"Show all files", [this] {
    FModel.SetFilter(FModel.Filter() == TFilter::WrongFirst ? TFilter::AllFiles : TFilter::WrongFirst);
    Refresh();
  });
  RenameSelectedLink = MakeLink(*this, *this, L"Rename selected", [this] { RenameSelected(); });
  RenameAllLink = MakeLink(*this, *this, L"Rename all wrong names", [this] { RenameAllWrong(); });
  UndoLink = MakeLink(*this, *this, L"Undo all renames", [this] { UndoAll(); });
  SaveListLink = MakeLink(*this, *this, L"Save list\u2026", [this] { SaveList(); });
  SaveRenamesLink = MakeLink(*this, *this, L"Save renames\u2026", [this] { SaveRenames(); });

  // Created after all labels and links, because Layout takes an existing list as the sign that the
  // other controls exist as well. The list refers to FModel itself, so Check assigns a new model
  // into that member instead of replacing the object.
  List = new TFolderList(this, FModel);
  List->SetParent(this);
  List->OnOpenRow = [this](long Row) {
    if (OnShowFile) OnShowFile(FModel.ViewRow(static_cast<std::size_t>(Row)).Path);
  };
  List->OnRowMenu = [this](long Row, plat::TPoint At) { ShowRowMenu(Row, At); };
  // Ticks decide the number shown in the rename link and whether that link shows at all.
  List->OnTicksChanged = [this] { Refresh(); };

  RowMenu = new lum::FXPopupMenu(this);
  const auto addItem = [this](const wchar_t* Text, std::function<void(const fs::path&)> Action) {
    auto* item = new lum::FXPopupItem();
    item->SetText(Text);
    item->OnClick = [this, Action = std::move(Action)](plat::TPersistent*) {
      // The menu stores only a view index, and the view may shrink between opening the menu and
      // choosing from it, so the index is checked again at the click.
      if (FMenuRow >= 0 && FMenuRow < static_cast<long>(FModel.ViewCount()))
        Action(FModel.ViewRow(static_cast<std::size_t>(FMenuRow)).Path);
    };
    RowMenu->Items()->Add(item);
  };
  addItem(L"&Show in folder", [this](const fs::path& File) {
    if (!app::ShowInFolder(File.native()))
      ::MessageBoxW(Handle(), L"The folder could not be shown.", L"Sigrove", MB_OK | MB_ICONWARNING);
  });
  addItem(L"Copy &path", [this](const fs::path& File) { CopyToClipboard(Handle(), File.native()); });

  // Held as a replaceable function: RenameRows asks through it, and goes ahead without asking if
  // it is empty.
  Confirm = [this](const String& Question) {
    return ::MessageBoxW(Handle(), Question.c_str(), L"Sigrove", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  };
  OnShowFile = [](const fs::path& File) {
    // If the main form is of another type, the cast gives null and the request does nothing.
    if (auto* main = dynamic_cast<TForm1*>(plat::Application->MainForm())) {
      main->OpenFile(File.native());
      main->BringToFront();
    }
  };
  OnThemeChange = [this](plat::TObject*, lum::FXThemeType, bool, lum::TColor) { ApplyColors(); };
  // Closing frees the form, which is why nobody holding the pointer from OpenFolderWindow may
  // delete it or use it after the close.
  OnClose = [](plat::TObject*, plat::TCloseAction& Action) { Action = plat::TCloseAction::caFree; };
  design.Finish();
  // The keyboard starts in the list.
  SetActiveControl(List);
  // Check comes last because it refreshes the whole window and so needs every control and callback
  // in place.
  ApplyColors();
  Layout();
  Check(Root);
}

TFolderForm::~TFolderForm() {
  // The check's thread ends before the rows it would hand over lose their window.
  FCheck.reset();
}

// Only the two labels store a theme colour. The list asks for its colours at each paint and needs
// nothing here.
void TFolderForm::ApplyColors() {
  const plat::TColor fore = lum::ThemeManager->SystemColor->ForeGround();
  Summary->Font().SetColor(fore);
  Status->Font().SetColor(fore);
}

void TFolderForm::Resize() {
  lum::FXForm::Resize();
  Layout();
}

void TFolderForm::Layout() {
  // A Resize that arrives while the constructor is still building the window has nothing to place
  // yet.
  if (List == nullptr) return;
  // Sizes are written for 96 DPI and scaled here: a margin of 16 becomes 24 at 144 DPI.
  const auto s = [this](int Value) { return ::MulDiv(Value, PixelsPerInch(), plat::USER_DEFAULT_DPI); };
  const int top = GetTitlebarHeight() + s(10);
  const int width = ClientWidth(), margin = s(16);
  Summary->SetBounds(margin, top, width - 2 * margin - s(160), s(26));
  FilterLink->SetBounds(width - margin - FilterLink->TextWidth(), top + s(2), FilterLink->TextWidth(), s(22));
  int y = top + s(32);
  int x = margin;
  // During a check the progress bar takes 160 units and a gap of 12, pushing the status text to
  // the right; afterwards the text moves back to the margin.
  if (Checking()) {
    Progress->SetBounds(x, y + s(4), s(160), s(14));
    x += s(172);
  }
  Status->SetBounds(x, y, s(260), s(22));
  if (Checking()) {
    CancelLink->SetBounds(x + s(262), y, CancelLink->TextWidth(), s(22));
  }
  y += s(28);
  // Starts left of the margin by the link's padding, so that its text and not its edge lines up
  // with the labels above.
  x = margin - RenameSelectedLink->Padding();
  for (TLinkButton* link : {RenameSelectedLink, RenameAllLink, UndoLink, SaveListLink, SaveRenamesLink}) {
    // A hidden link keeps no room: shown later, it must not lie over its neighbours (whose backgrounds
    // would take in its text) before the next layout places it.
    if (!link->Visible()) {
      link->SetBounds(x, y, 0, s(22));
      continue;
    }
    link->SetBounds(x, y, link->TextWidth(), s(22));
    link->Invalidate();
    x += link->TextWidth() + s(8);
  }
  y += s(30);
  // The list takes what height remains but never less than 40 units, so a very low window doesn't
  // give it a negative height.
  List->SetBounds(margin, y, width - 2 * margin, std::max(s(40), ClientHeight() - y - margin));
}

// Starts over with another folder in the same window. The old check is ended before the model is
// replaced, so its rows can't end up among the new ones. The filter and sort order are carried
// across, since they belong to the user's view and not to the folder.
void TFolderForm::Check(const fs::path& Root) {
  FCheck.reset();
  const TFilter filter = FModel.Filter();
  const TColumn column = FModel.SortColumn();
  const bool ascending = FModel.SortAscending();
  FModel = TFolderModel(Root);
  FModel.SetFilter(filter);
  FModel.SortBy(column, ascending);
  String name = Root.filename().native();
  if (name.empty()) name = Root.native();
  SetCaption(L"Sigrove \u2014 " + name);
  FEnded = false;
  const HWND window = Handle();
  // The callback captures just the window handle and posts a message without any data. The rows
  // are fetched by TakeRows, always from the current check, so a message left over from a replaced
  // check merely causes an extra fetch.
  FCheck =
      std::make_unique<TFolderCheck>(Root, [window] { ::PostMessageW(window, FolderRowsMessage, 0, 0); });
  Progress->Show();
  CancelLink->Show();
  Refresh();
}

// Takes what has been found so far at once, so the window shows its cancelled state without
// waiting for another message.
void TFolderForm::CancelCheck() {
  if (!Checking()) return;
  FCheck->Cancel();
  TakeRows();
}

void TFolderForm::TakeRows() {
  if (!FCheck) return;
  std::vector<TFolderRow> rows;
  // Take stands first so that it runs in every case: rows already found are kept even after
  // cancelling.
  const bool ended = FCheck->Take(rows) || FCheck->Cancelled();
  FModel.Add(std::move(rows));
  // FEnded lets the closing text be written once. A later message then can't overwrite what a
  // rename or save has since put into the status line.
  if (ended && !FEnded) {
    FEnded = true;
    Status->SetCaption(FCheck->Cancelled() ? L"Cancelled after " + FileCount(FModel.RowCount())
                                           : L"Checked " + FileCount(FModel.RowCount()));
  }
  List->ModelChanged();
  Refresh();
}

// Derives captions and visible links from the model's present state, so it can be called after any
// change. Visibility must be settled before Layout, which gives hidden links no width.
void TFolderForm::Refresh() {
  const bool checking = Checking();
  Summary->SetCaption(SummaryLine(FModel.Counts()));
  if (checking) Status->SetCaption(L"Checking\u2026 " + FileCount(FModel.RowCount()));
  Progress->SetVisible(checking);
  CancelLink->SetVisible(checking);
  FilterLink->SetCaption(FModel.Filter() == TFilter::WrongFirst ? L"Show all files" : L"Wrong names first");
  // Counts ticked rows that can also be renamed, so the number in the link may be lower than the
  // number of ticks.
  const std::size_t selected = FModel.SelectedRenamable().size();
  RenameSelectedLink->SetCaption(selected > 0 ? L"Rename selected (" + GroupedNumber(selected) + L")"
                                              : L"Rename selected");
  // A command that has nothing to do is not offered (a link has no greyed look).
  RenameSelectedLink->SetVisible(!checking && selected > 0);
  RenameAllLink->SetVisible(!checking && !FModel.AllRenamable().empty());
  UndoLink->SetVisible(FModel.CanUndo());
  SaveRenamesLink->SetVisible(FModel.RenamedCount() > 0);
  SaveListLink->SetVisible(FModel.RowCount() > 0);
  List->ModelChanged();
  Layout();
}

// Both rename commands end here. An empty set asks nothing, and renaming waits until the check is
// over. Some renames may fail, in which case the status gives both numbers, such as 3 of 5, and
// the reasons stay with the rows.
void TFolderForm::RenameRows(const std::vector<std::size_t>& Rows) {
  if (Rows.empty() || Checking()) return;
  const String question = L"Rename " + FileCount(Rows.size()) + L"?";
  if (Confirm && !Confirm(question)) return;
  const std::size_t renamed = FModel.Rename(Rows);
  Status->SetCaption(renamed == Rows.size() ? L"Renamed " + FileCount(renamed)
                                            : L"Renamed " + GroupedNumber(renamed) + L" of " +
                                                  FileCount(Rows.size()) + L"; the list says why not");
  Refresh();
}

void TFolderForm::RenameSelected() {
  RenameRows(FModel.SelectedRenamable());
}
void TFolderForm::RenameAllWrong() {
  RenameRows(FModel.AllRenamable());
}

void TFolderForm::UndoAll() {
  // Read before undoing, because the model's count of renamed files is what the undo changes.
  const std::size_t before = FModel.RenamedCount();
  const std::size_t undone = FModel.UndoAll();
  Status->SetCaption(undone == before ? L"Gave " + FileCount(undone) + L" their old names again"
                                      : L"Gave " + GroupedNumber(undone) + L" of " + FileCount(before) +
                                            L" their old names again; the list says why not");
  Refresh();
}

namespace {

// Returns an empty path when the user cancels, and also when the dialog fails. Filter needs pairs
// of texts each ended by a null and one more null at the end; the literals passed in write the
// inner ones and the compiler adds the last.
fs::path AskSaveFile(HWND Owner, const wchar_t* Title, const wchar_t* Filter, const wchar_t* Extension,
                     const String& Suggested) {
  // The buffer serves both ways: it carries the suggested name in and the chosen path out. The
  // resize fills the rest with nulls, so the suggestion is properly ended.
  std::wstring buffer = Suggested;
  buffer.resize(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Owner;
  dialog.lpstrFilter = Filter;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = Title;
  dialog.lpstrDefExt = Extension;
  // OFN_NOCHANGEDIR keeps the dialog from moving the process's current directory, which would
  // change the meaning of relative paths elsewhere.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!::GetSaveFileNameW(&dialog)) return {};
  // Reads up to the first null; building the path from the whole string would take in all 32768
  // characters.
  return fs::path(buffer.c_str());
}

// Writes through a file beside the target, then puts it in place: a failed write leaves the old file.
bool WriteFileSafely(HWND Owner, const fs::path& File, const std::function<void(std::ostream&)>& Write) {
  // Lying in the target's own folder, the temporary file is on the same volume, so putting it in
  // place is a rename and not a copy.
  const fs::path temporary = fs::path(File.native() + L".partial");
  {
    // The block closes the stream before the file is moved. If opening fails, Write is skipped and
    // the test below reports the failure.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) Write(out);
    // Pushes out what is still buffered, so that a full disk shows up in the test that follows and
    // not unnoticed in the destructor.
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      const String text = L"\"" + File.filename().native() + L"\" could not be written.";
      ::MessageBoxW(Owner, text.c_str(), L"Sigrove", MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  if (!::MoveFileExW(temporary.c_str(), File.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    const String text = L"\"" + File.filename().native() + L"\" could not be written.";
    ::MessageBoxW(Owner, text.c_str(), L"Sigrove", MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

} // namespace

// A given path is written without asking; an empty one opens the dialog. The result is false both
// for a cancelled dialog and for a failed write, but only the failed write shows a message.
bool TFolderForm::SaveList(const fs::path& File) {
  fs::path target = File;
  if (target.empty())
    target = AskSaveFile(Handle(), L"Save list", L"CSV (for spreadsheets)\0*.csv\0", L"csv",
                         FModel.Root().filename().native() + L" files.csv");
  if (target.empty()) return false;
  const bool written = WriteFileSafely(Handle(), target, [this](std::ostream& Out) { FModel.WriteCsv(Out); });
  if (written) Status->SetCaption(L"Saved the list as " + target.filename().native());
  return written;
}

// Follows the same course as SaveList, with the model's record of renames as the content.
bool TFolderForm::SaveRenames(const fs::path& File) {
  fs::path target = File;
  if (target.empty())
    target = AskSaveFile(Handle(), L"Save renames", L"Renames (sigrove-cli --undo)\0*.txt\0", L"txt",
                         FModel.Root().filename().native() + L" renames.txt");
  if (target.empty()) return false;
  const bool written =
      WriteFileSafely(Handle(), target, [this](std::ostream& Out) { FModel.WriteRenames(Out); });
  if (written) Status->SetCaption(L"Saved the renames as " + target.filename().native());
  return written;
}

void TFolderForm::ShowRowMenu(long ViewIndex, plat::TPoint ScreenPoint) {
  // Set before the menu opens, because the menu items read it when they are clicked.
  FMenuRow = ViewIndex;
  RowMenu->PopupAtPoint(ScreenPoint);
}

void TFolderForm::KeyDown(WORD& Key, plat::TShiftState Shift) {
  // Escape is used up only while a check runs; at other times it goes on to the base class.
  if (Key == VK_ESCAPE && Checking()) {
    CancelCheck();
    Key = 0;
    return;
  }
  lum::FXForm::KeyDown(Key, Shift);
}

void TFolderForm::WndProc(plat::TMessage& Message) {
  switch (Message.Msg) {
  case FolderRowsMessage:
    TakeRows();
    Message.Result = 0;
    return;
  case WM_CREATE:
    // The base class handles creation first. Asking for drops in this message and not in the
    // constructor means that a window created again accepts them too.
    lum::FXForm::WndProc(Message);
    ::DragAcceptFiles(Handle(), TRUE);
    return;
  case WM_DROPFILES: {
    // A folder dropped here is checked in its place; files are not this window's.
    const auto drop = reinterpret_cast<HDROP>(Message.WParam);
    // The index 0xFFFFFFFF asks for the number of dropped items instead of a name.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    fs::path folder;
    // Stops at the first folder; further ones in the same drop are ignored.
    for (UINT i = 0; i < count && folder.empty(); ++i) {
      // The first call returns the length without the ending null. The second is told one more,
      // and that null falls on the string's own terminator.
      std::wstring path(::DragQueryFileW(drop, i, nullptr, 0), L'\0');
      ::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
      // With an error code the test doesn't throw, so an item that can't be examined simply counts
      // as no folder.
      std::error_code error;
      if (fs::is_directory(path, error)) folder = path;
    }
    ::DragFinish(drop);
    // The path was copied out of the drop before DragFinish released its memory, so it is still
    // valid here.
    if (!folder.empty()) Check(folder);
    Message.Result = 0;
    return;
  }
  default:
    break;
  }
  lum::FXForm::WndProc(Message);
}

// The application owns the form, and its check is already running when it is first shown. The
// pointer is good only until the window closes.
TFolderForm* OpenFolderWindow(const fs::path& Root) {
  auto* form = new TFolderForm(plat::Application, Root);
  form->Show();
  return form;
}

// Returns an empty path on cancel and on any failure, without telling them apart. COM has to be
// initialised on the calling thread.
fs::path PickFolder(HWND Owner) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog))))
    return {};
  fs::path chosen;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The new options are added to the dialog's defaults. FOS_FORCEFILESYSTEM keeps the choice to
  // items that have a real path, which GetDisplayName is asked for below.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(L"Check a folder");
  if (SUCCEEDED(dialog->Show(Owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        // The path is copied before its memory, which the shell allocated for the caller, is given
        // back.
        chosen = path;
        ::CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  dialog->Release();
  return chosen;
}

void CheckAFolder(HWND Owner) {
  const fs::path folder = PickFolder(Owner);
  if (!folder.empty()) OpenFolderWindow(folder);
}

// Removes the first --folder and its value from Arguments and returns the value, so later handling
// doesn't see either: "--folder", "C:\Music", "a.txt" returns C:\Music and leaves "a.txt". An
// empty result means that the option is absent or has no value.
String TakeFolderArgument(std::vector<String>& Arguments) {
  for (std::size_t i = 0; i < Arguments.size(); ++i) {
    if (Arguments[i] != L"--folder") continue;
    String folder = i + 1 < Arguments.size() ? Arguments[i + 1] : String();
    // The end is capped at the list's size, so an option in last place is erased alone.
    Arguments.erase(Arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    Arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, Arguments.size())));
    return folder;
  }
  return {};
}

} // namespace app
