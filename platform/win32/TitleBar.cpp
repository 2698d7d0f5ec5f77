/*
 * Keeps the settings of a form's own title bar and runs the strip that shows them. TTitleBar
 * stores colours, height and frame kind; a change of size or frame is passed to the form, while a
 * change of colour just repaints the attached panel. TTitleBarPanel finds those settings through
 * its parent form each time it paints. Buttons() decides which caption buttons exist and
 * ButtonRect() places them; painting, hit testing, mouse handling and the accessibility tree build
 * on these two, so they agree on the layout. The mouse methods record the hovered and pressed
 * button in FHot and FPressed, Paint() turns these into colours, and a completed click acts on the
 * form's window.
 */
#include "platform/win32/TitleBar.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Accessible.h"
#include "platform/win32/SysWin.h"

#include <windowsx.h>
#include <oleacc.h>

#include <algorithm>

namespace plat {

// ---- TTitleBar / TTitleBarPanel ------------------------------------------------------------------------

void TTitleBar::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Changed();
}

// While FSystemHeight is set, the stored height is ignored and the caption height for the form's
// current DPI is answered. SetHeight still stores its value then, and it takes effect once the
// system height is switched off.
int TTitleBar::Height() const {
  if (!FSystemHeight) return FHeight;
  return FrameMetricsForDpi(FForm.PixelsPerInch()).CaptionHeight();
}

void TTitleBar::SetHeight(int v) {
  // A negative height becomes 0 before the comparison, so setting -5 on a bar of height 0 changes
  // nothing.
  v = std::max(v, 0);
  if (v == FHeight) return;
  FHeight = v;
  Changed();
}

// The panel is held by plain pointer and not owned; the panel's destructor clears it here if it is
// still the attached one.
void TTitleBar::SetControl(TTitleBarPanel* v) {
  if (v == FControl) return;
  FControl = v;
  Changed();
}

void TTitleBar::SetSystemButtons(bool v) {
  FSystemButtons = v;
  if (FControl) FControl->Invalidate();
}

void TTitleBar::SetSystemColors(bool v) {
  FSystemColors = v;
  if (FControl) FControl->Invalidate();
}

void TTitleBar::SetSystemHeight(bool v) {
  if (v == FSystemHeight) return;
  FSystemHeight = v;
  Changed();
}

void TTitleBar::SetFrameKind(TFrameKind v) {
  if (v == FFrameKind) return;
  FFrameKind = v;
  Changed();
}

void TTitleBar::SetColor(TColorIndex i, TColor v) {
  // An index past the table is ignored. The colour is stored even while system colours are in use,
  // and shows when EffectiveColor next picks from FColors.
  if (i >= ColorCount || FColors[i] == v) return;
  FColors[i] = v;
  if (FControl) FControl->Invalidate();
}

TColor TTitleBar::EffectiveColor(TColorIndex i) const {
  // Indexed by TColorIndex, so the entries must stay in the order of that enumeration.
  static constexpr TColor System[ColorCount] = {clActiveCaption,       clInactiveCaption,     clActiveCaption,
                                                clBtnHighlight,        clInactiveCaption,     clBtnShadow,
                                                clCaptionText,         clCaptionText,         clCaptionText,
                                                clInactiveCaptionText, clInactiveCaptionText, clCaptionText};
  // A range test: the button background indices must stay contiguous between these two names.
  const bool button = i >= ButtonBackgroundColor && i <= ButtonPressedBackgroundColor;
  const bool buttonText = i == ButtonForegroundColor || i == ButtonHoverForegroundColor ||
                          i == ButtonInactiveForegroundColor || i == ButtonPressedForegroundColor;
  // Button colours come from the system only when both flags are set; the rest of the strip needs
  // FSystemColors alone. With FSystemColors on and FSystemButtons off, the caption takes system
  // colours and the buttons take those in FColors.
  const bool system = (button || buttonText) ? FSystemButtons && FSystemColors : FSystemColors;
  return system ? System[i] : FColors[i];
}

// For changes that affect layout or frame, which the form must act on; the colour setters skip
// this and just invalidate the panel.
void TTitleBar::Changed() {
  FForm.TitleBarChanged();
}

namespace {
// The strip as a screen reader hears it (below, with the buttons' places).
TAccessibleTree TitleBarTree(const TTitleBarPanel& Panel);
} // namespace

TTitleBarPanel::TTitleBarPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle |= csOpaque;
  SetDoubleBuffered(true);
  SetAlign(TAlign::alTop);
  SetHeight(31);
  // What a screen reader is told about the strip: its caption and its buttons.
  SetAccessibleSource([this] { return TitleBarTree(*this); });
}

TTitleBarPanel::~TTitleBarPanel() {
  // Clears the link only if it still points here, so a panel that was already replaced does not
  // detach its successor. The field is written directly, so the form gets no TitleBarChanged call
  // from a panel being destroyed.
  if (TTitleBar* bar = Bar(); bar && bar->FControl == this) bar->FControl = nullptr;
}

TTitleBar* TTitleBarPanel::Bar() const {
  TForm* f = ParentForm();
  return f ? &f->CustomTitleBar() : nullptr;
}

// The list runs from left to right with Close last, an order ButtonRect depends on. Without a
// system menu or a border there are no buttons at all; border styles other than bsSingle and
// bsSizeable get Close alone.
std::vector<TTitleBarPanel::TButton> TTitleBarPanel::Buttons() const {
  std::vector<TButton> list;
  TForm* f = ParentForm();
  if (!f || !(f->BorderIcons() & biSystemMenu) || f->BorderStyle() == TFormBorderStyle::bsNone) return list;
  const bool plain =
      f->BorderStyle() == TFormBorderStyle::bsSingle || f->BorderStyle() == TFormBorderStyle::bsSizeable;
  if (plain && (f->BorderIcons() & biMinimize)) list.push_back(TButton::Minimize);
  if (plain && (f->BorderIcons() & biMaximize)) list.push_back(TButton::Maximize);
  list.push_back(TButton::Close);
  return list;
}

void TTitleBarPanel::SetRedCloseButton(bool Value) {
  if (Value == FRedCloseButton) return;
  FRedCloseButton = Value;
  Invalidate();
}

// Buttons are laid out from the right edge. In a panel 800 wide at 96 DPI with three buttons,
// Close spans 754 to 800 and Minimize, with two buttons after it, 662 to 708. A button not in the
// list gives an empty rectangle, which TitleBarTree uses to leave it out.
TRect TTitleBarPanel::ButtonRect(TButton b) const {
  const auto list = Buttons();
  const TForm* f = ParentForm();
  const int w = ScaleValue(46, f ? f->PixelsPerInch() : USER_DEFAULT_DPI, USER_DEFAULT_DPI);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == b) {
      const int right = Width() - static_cast<int>(list.size() - 1 - i) * w;
      return TRect(right - w, 0, right, Height());
    }
  return TRect();
}

TTitleBarPanel::TButton TTitleBarPanel::ButtonAt(TPoint p) const {
  for (TButton b : Buttons())
    if (ButtonRect(b).Contains(p)) return b;
  return TButton::None;
}

TRect TTitleBarPanel::IconRect() const {
  TForm* form = ParentForm();
  // The form's window is checked first because Handle() would create it. An empty rectangle means
  // there is no icon to draw or to hit.
  if (!form || !form->HandleAllocated() || !::SendMessageW(form->Handle(), WM_GETICON, ICON_SMALL, 0))
    return TRect();
  const int ppi = form->PixelsPerInch();
  const int size = ScaleValue(16, ppi, USER_DEFAULT_DPI);
  // At 96 DPI in a strip 31 high, the icon lies at 12, 7 and ends at 28, 23.
  const int left = ScaleValue(12, ppi, USER_DEFAULT_DPI), top = (Height() - size) / 2;
  return TRect(left, top, left + size, top + size);
}

// Takes a point in the panel's own coordinates. Buttons are tested before the icon, so they win in
// a strip so narrow that the two overlap.
LRESULT TTitleBarPanel::HitTest(TPoint p) const {
  switch (ButtonAt(p)) {
  case TButton::Minimize:
    return HTMINBUTTON;
  case TButton::Maximize:
    return HTMAXBUTTON;
  case TButton::Close:
    return HTCLOSE;
  case TButton::None:
    break;
  }
  // The icon's whole height of the strip, as the system's caption has it.
  const TRect icon = IconRect();
  // At 96 DPI the icon ends at 28, so x from 0 to 31 counts as the system menu; y is not tested.
  if (!icon.IsEmpty() && p.X >= 0 &&
      p.X < icon.Right + ScaleValue(4, ParentForm()->PixelsPerInch(), USER_DEFAULT_DPI))
    return HTSYSMENU;
  return HTCAPTION;
}

void TTitleBarPanel::Paint() {
  TTitleBar* bar = Bar();
  TForm* form = ParentForm();
  if (!bar || !form) return;
  // A tool window of the program's own being active (its menu) leaves the caption active, as the
  // system's menus do.
  bool active = form->Active();
  if (!active && form->HandleAllocated())
    if (HWND foreground = ::GetForegroundWindow())
      active = ::GetWindowThreadProcessId(foreground, nullptr) == ::GetCurrentThreadId() &&
               (::GetWindowLongW(foreground, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) &&
               ::IsWindowVisible(foreground);
  TCanvas& c = Canvas();
  const TRect all = ClientRect();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(
      bar->EffectiveColor(active ? TTitleBar::BackgroundColor : TTitleBar::InactiveBackgroundColor));
  c.FillRect(all);

  const auto buttons = Buttons();
  TRect text = all;
  const int ppi = form->PixelsPerInch();
  text.Left += ScaleValue(12, ppi, USER_DEFAULT_DPI);
  // The caption ends where the first button begins, so a long one is cut with an ellipsis instead
  // of running under the buttons.
  if (!buttons.empty()) text.Right = ButtonRect(buttons.front()).Left;
  // The window's small icon before the caption, as the system's caption shows it.
  if (const TRect iconRect = IconRect(); !iconRect.IsEmpty()) {
    auto icon = reinterpret_cast<HICON>(::SendMessageW(form->Handle(), WM_GETICON, ICON_SMALL, 0));
    ::DrawIconEx(c.Handle(), iconRect.Left, iconRect.Top, icon, iconRect.Width(), iconRect.Height(), 0,
                 nullptr, DI_NORMAL);
    text.Left = iconRect.Right + ScaleValue(8, ppi, USER_DEFAULT_DPI);
  }
  c.Font().Assign(form->Font());
  c.Font().SetColor(
      bar->EffectiveColor(active ? TTitleBar::ForegroundColor : TTitleBar::InactiveForegroundColor));
  // A clear brush keeps the text from painting a background box over the strip.
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.DrawText(form->Caption(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

  for (TButton b : buttons) {
    const TRect r = ButtonRect(b);
    TTitleBar::TColorIndex back = TTitleBar::ButtonBackgroundColor, fore = TTitleBar::ButtonForegroundColor;
    // Pressed colours need the pointer to be still on the pressed button; dragging off it drops
    // them. Hover is tested before the inactive state, so a button in an inactive window still
    // lights up under the pointer.
    if (b == FPressed && b == FHot) {
      back = TTitleBar::ButtonPressedBackgroundColor;
      fore = TTitleBar::ButtonPressedForegroundColor;
    } else if (b == FHot) {
      back = TTitleBar::ButtonHoverBackgroundColor;
      fore = TTitleBar::ButtonHoverForegroundColor;
    } else if (!active) {
      back = TTitleBar::ButtonInactiveBackgroundColor;
      fore = TTitleBar::ButtonInactiveForegroundColor;
    }
    TColor backColor = bar->EffectiveColor(back), foreColor = bar->EffectiveColor(fore);
    // The close button turns red under the pointer and a darker red while pressed, in both modes.
    if (b == TButton::Close && b == FHot && FRedCloseButton) {
      backColor = b == FPressed ? CloseButtonPressedColor : CloseButtonHoverColor;
      foreColor = clWhite;
    }
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(backColor);
    c.FillRect(r);
    // The glyph: 10 pixels (at 96 DPI) centred in the button.
    const int g = ScaleValue(10, form->PixelsPerInch(), USER_DEFAULT_DPI);
    const TPoint m = r.CenterPoint();
    // With g = 10 the glyph covers 11 pixels, x0 to x0 + 10. Lines and rectangles leave out their
    // end coordinate, as in GDI, hence the extra 1 below and the x0 - 1 that ends the second
    // diagonal of the cross.
    const int x0 = m.X - g / 2, y0 = m.Y - g / 2;
    c.Pen().SetColor(foreColor);
    c.Pen().SetWidth(1);
    switch (b) {
    case TButton::Minimize:
      c.MoveTo(x0, m.Y);
      c.LineTo(x0 + g + 1, m.Y);
      break;
    case TButton::Maximize:
      c.Brush().SetStyle(TBrushStyle::bsClear);
      c.Rectangle(x0, y0, x0 + g + 1, y0 + g + 1);
      break;
    case TButton::Close:
      c.MoveTo(x0, y0);
      c.LineTo(x0 + g + 1, y0 + g + 1);
      c.MoveTo(x0 + g, y0);
      c.LineTo(x0 - 1, y0 + g + 1);
      break;
    case TButton::None:
      break;
    }
  }
}

void TTitleBarPanel::MouseMove(TShiftState Shift, int X, int Y) {
  const TButton hot = ButtonAt(TPoint(X, Y));
  // The repaint and the new tooltip happen only when the pointer crosses to another button, not on
  // each move within one.
  if (hot != FHot) {
    FHot = hot;
    Invalidate();
    // Each caption button names itself in a tooltip, as the system's own do; moving from one to the next
    // is a new tooltip, not the last one left standing.
    TForm* f = ParentForm();
    const bool zoomed = f && f->HandleAllocated() && ::IsZoomed(f->Handle());
    SetHint(hot == TButton::Minimize   ? L"Minimize"
            : hot == TButton::Maximize ? (zoomed ? L"Restore" : L"Maximize")
            : hot == TButton::Close    ? L"Close"
                                       : L"");
    SetShowHint(hot != TButton::None);
    if (Application) {
      Application->CancelHint();
      Application->MouseOver(this);
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TTitleBarPanel::MouseLeave() {
  if (FHot != TButton::None) {
    FHot = TButton::None;
    Invalidate();
  }
  TCustomControl::MouseLeave();
}

void TTitleBarPanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    FPressed = ButtonAt(TPoint(X, Y));
    // Paint shows the pressed look only when FHot and FPressed agree, so a press that no move
    // preceded must set both.
    FHot = FPressed;
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TTitleBarPanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Kept in a local because the field is cleared at once, whichever mouse button was released and
  // wherever, so that no button stays drawn as pressed.
  const TButton pressed = FPressed;
  FPressed = TButton::None;
  Invalidate();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  TForm* form = ParentForm();
  // The action needs a left release over the same button that was pressed; sliding off before
  // letting go cancels it.
  if (Button != TMouseButton::mbLeft || pressed == TButton::None || ButtonAt(TPoint(X, Y)) != pressed ||
      !form)
    return;
  HWND h = form->Handle();
  switch (pressed) {
  case TButton::Minimize:
    ::ShowWindow(h, SW_MINIMIZE);
    break;
  case TButton::Maximize:
    ::ShowWindow(h, ::IsZoomed(h) ? SW_RESTORE : SW_MAXIMIZE);
    break;
  // Sent, not posted, so the close is handled before the call returns. The window may be gone by
  // then, so nothing after this should use it.
  case TButton::Close:
    ::SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    break;
  case TButton::None:
    break;
  }
}

namespace {

TAccessibleTree TitleBarTree(const TTitleBarPanel& Panel) {
  TAccessibleTree Tree;
  TForm* Form = Panel.ParentForm();
  // Without a window the panel has no screen position, so the tree stays empty.
  if (!Form || !Panel.HandleAllocated()) return Tree;
  const HWND Window = Form->HandleAllocated() ? Form->Handle() : nullptr;
  const TPoint Origin = Panel.ClientToScreen(TPoint(0, 0));
  Tree.Self.Name = Form->Caption();
  Tree.Self.Role = ROLE_SYSTEM_TITLEBAR;
  Tree.Self.Bounds = TRect(Origin.X, Origin.Y, Origin.X + Panel.Width(), Origin.Y + Panel.Height());
  const bool Zoomed = Window && ::IsZoomed(Window);
  for (TTitleBarPanel::TButton B : {TTitleBarPanel::TButton::Minimize, TTitleBarPanel::TButton::Maximize,
                                    TTitleBarPanel::TButton::Close}) {
    const TRect R = Panel.ButtonRect(B);
    if (R.IsEmpty()) continue;
    TAccessibleItem Item;
    // SC_CLOSE is the starting value, so the default case below sets just the name.
    WPARAM Command = SC_CLOSE;
    switch (B) {
    case TTitleBarPanel::TButton::Minimize:
      Item.Name = L"Minimize";
      Command = SC_MINIMIZE;
      break;
    case TTitleBarPanel::TButton::Maximize:
      Item.Name = Zoomed ? L"Restore" : L"Maximize";
      // Name and command both follow the zoomed state read when the tree was built, so an item
      // named Restore posts SC_RESTORE.
      Command = Zoomed ? SC_RESTORE : SC_MAXIMIZE;
      break;
    default:
      Item.Name = L"Close";
      break;
    }
    Item.Role = ROLE_SYSTEM_PUSHBUTTON;
    Item.DefaultAction = L"Press";
    // Bounds are in screen coordinates: with the panel's origin at 100, 50, a button starting at x
    // 754 is reported at 854.
    Item.Bounds = TRect(Origin.X + R.Left, Origin.Y + R.Top, Origin.X + R.Right, Origin.Y + R.Bottom);
    // Posted, as the system's caption buttons post theirs: a client's call never waits for the window.
    Item.DoDefault = [Window, Command] { ::PostMessageW(Window, WM_SYSCOMMAND, Command, 0); };
    Tree.Children.push_back(std::move(Item));
  }
  return Tree;
}

} // namespace

void TTitleBarPanel::WndProc(TMessage& M) {
  if (M.Msg == WM_NCHITTEST) {
    // Over the caption (not a button) the form answers, so the strip drags the window; so it does along
    // its top edge, above the buttons too, where the window is resized.
    POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    ::ScreenToClient(Handle(), &p);
    // FrameEdgeAt is given the point in the parent's coordinates, hence the panel's Left and Top
    // added to it. If the parent is not a form there is no edge to test.
    const auto* form = dynamic_cast<const TForm*>(Parent());
    const bool edge = form && form->FrameEdgeAt(TPoint(p.x + Left(), p.y + Top())) != HTNOWHERE;
    // HTTRANSPARENT makes Windows ask the window underneath in the same thread, here the parent.
    // HTCLIENT keeps the mouse messages over a button coming to this panel, which the mouse
    // methods above rely on.
    M.Result = !edge && ButtonAt(TPoint(p)) != TButton::None ? HTCLIENT : HTTRANSPARENT;
    return;
  }
  TCustomControl::WndProc(M);
}

} // namespace plat
