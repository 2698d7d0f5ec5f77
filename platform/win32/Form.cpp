#include "platform/win32/Form.h"
#include "platform/win32/Forms.h"

#include "platform/win32/Forms_internal.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>

namespace plat {

using namespace forms_detail;

// ---- TForm ---------------------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TCustomControl(AOwner) {
  Screen->FForms.push_back(this);
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
}

// Leaves Screen's list, so that a lookup there no longer finds this form.
TForm::~TForm() {
  Destroying();
  std::erase(Screen->FForms, this);
  FActiveControl = nullptr;
}

void TForm::DoCreate() {
  if (FCreated) return;
  // Set before the event, so OnCreate runs once even if its handler shows the form and comes back
  // here through VisibleChanged.
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

namespace {

// Gives the frame bits for a border style and its icons. The icons count only with biSystemMenu
// and a frame: bsSizeable with the system menu and biMinimize gives caption, thick frame, system
// menu and minimize box. The help button is added only when neither box is there, as Windows does
// not show it beside them.
void BorderStyleBits(TFormBorderStyle bs, TBorderIcons icons, bool child, DWORD& style, DWORD& ex) {
  style = 0;
  ex = 0;
  switch (bs) {
  case TFormBorderStyle::bsNone:
    style = child ? 0 : WS_POPUP;
    break;
  case TFormBorderStyle::bsSingle:
    style = WS_CAPTION;
    break;
  case TFormBorderStyle::bsSizeable:
    style = WS_CAPTION | WS_THICKFRAME;
    break;
  case TFormBorderStyle::bsDialog:
    style = WS_CAPTION;
    ex = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    break;
  case TFormBorderStyle::bsToolWindow:
    style = WS_CAPTION;
    ex = WS_EX_TOOLWINDOW;
    break;
  case TFormBorderStyle::bsSizeToolWin:
    style = WS_CAPTION | WS_THICKFRAME;
    ex = WS_EX_TOOLWINDOW;
    break;
  }
  if (bs == TFormBorderStyle::bsNone || !(icons & biSystemMenu)) return;
  style |= WS_SYSMENU;
  const bool plain = bs == TFormBorderStyle::bsSingle || bs == TFormBorderStyle::bsSizeable;
  if (plain && (icons & biMinimize)) style |= WS_MINIMIZEBOX;
  if (plain && (icons & biMaximize)) style |= WS_MAXIMIZEBOX;
  if ((icons & biHelp) && !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) ex |= WS_EX_CONTEXTHELP;
}

// The bits BorderStyleBits can set. UpdateStyles clears them before adding the new ones, so a bit
// added there must be added here too, or it would stay on after a change of border.
constexpr DWORD BorderStyleMask =
    WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD BorderExMask = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP;

} // namespace

void TForm::CreateParams(TCreateParams& P) {
  // The base fills in the rest of P; its Style and ExStyle are replaced below, not extended.
  TCustomControl::CreateParams(P);
  DWORD style, ex;
  BorderStyleBits(FBorderStyle, FBorderIcons, Parent() != nullptr, style, ex);
  // Shown explicitly (Show / VisibleChanged), so that OnShow comes first.
  P.Style = style | WS_CLIPCHILDREN | (Parent() ? WS_CHILD | WS_CLIPSIBLINGS : 0);
  if (!Enabled()) P.Style |= WS_DISABLED;
  P.ExStyle = ex;
  if (!Parent()) {
    if (FFormStyle == TFormStyle::fsStayOnTop) P.ExStyle |= WS_EX_TOPMOST;
    if (Application->MainForm() == this && Application->MainFormOnTaskBar()) P.ExStyle |= WS_EX_APPWINDOW;
    // Only a form not yet placed lets the system choose; a window made again later keeps the
    // form's own position.
    if (!FPlaced && (FPosition == TPosition::poDefault || FPosition == TPosition::poDefaultPosOnly)) {
      P.X = CW_USEDEFAULT;
      P.Y = CW_USEDEFAULT;
    }
  }
  if (FAlphaBlend || FTransparentColor) P.ExStyle |= WS_EX_LAYERED;
}

// With the main form on the taskbar, the other forms hang on its window; the main form itself, or
// a form made before that window exists, gets none.
HWND TForm::ParentWindow() const {
  TForm* main = Application->MainForm();
  if (Application->MainFormOnTaskBar() && main && main != this && main->HandleAllocated())
    return main->Handle();
  return nullptr;
}

void TForm::CreateWnd() {
  TCustomControl::CreateWnd();
  HWND h = Handle();
  if (!Parent()) {
    RECT r;
    ::GetWindowRect(h, &r);
    if (TRect(r) != BoundsRect()) { // the system chose the place (CW_USEDEFAULT)
      // Marks the new bounds as coming from the window while SetBounds copies them into the form.
      FUpdatingFromWindow = true;
      SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      FUpdatingFromWindow = false;
    }
    const int dpi = WindowDpi(h);
    // A form laid out for 96 that opens on a 144 DPI monitor grows by 144/96. This follows the
    // copy of the bounds, so that scaling starts from the real size.
    if (FScaled && dpi > 0 && dpi != FPixelsPerInch) ChangeScale(dpi, FPixelsPerInch);
  }
  // A layered window does not appear until its attributes are set, so they follow creation
  // directly.
  ApplyLayeredAttributes();
}

TSize TForm::NonClientSize() const {
  if (HandleAllocated()) {
    HWND h = const_cast<TForm*>(this)->Handle();
    if (!::IsIconic(h)) {
      RECT w, c;
      ::GetWindowRect(h, &w);
      ::GetClientRect(h, &c);
      return TSize{(w.right - w.left) - c.right, (w.bottom - w.top) - c.bottom};
    }
  }
  DWORD style, ex;
  BorderStyleBits(FBorderStyle, FBorderIcons, Parent() != nullptr, style, ex);
  RECT r{0, 0, 0, 0};
  using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static Fn forDpi = SystemFunction<Fn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (forDpi)
    forDpi(&r, style, FALSE, ex, static_cast<UINT>(FPixelsPerInch));
  else
    ::AdjustWindowRectEx(&r, style, FALSE, ex);
  if (OwnsCaption()) {
    if (FTitleBar.FrameKind() == TFrameKind::None) return TSize{0, 0};
    r.top = 0;
  }
  return TSize{r.right - r.left, r.bottom - r.top};
}

TRect TForm::ClientRect() const {
  if (HandleAllocated()) return TCustomControl::ClientRect();
  const TSize nc = NonClientSize();
  // Clamped at 0, so a form smaller than its frame has an empty client area, not a negative one.
  return TRect(0, 0, std::max(Width() - nc.cx, 0), std::max(Height() - nc.cy, 0));
}

// Adds the frame to the wanted client size: 300 by 200 with a frame of 16 by 39 sets the bounds to
// 316 by 239.
void TForm::SetClientSize(int w, int h) {
  const TSize nc = NonClientSize();
  SetBounds(Left(), Top(), w + nc.cx, h + nc.cy);
}
void TForm::SetClientWidth(int v) {
  SetClientSize(v, ClientHeight());
}
void TForm::SetClientHeight(int v) {
  SetClientSize(ClientWidth(), v);
}

void TForm::UpdateStyles() {
  const TRect client = ClientRect();
  if (HandleAllocated()) {
    HWND h = Handle();
    DWORD style, ex;
    BorderStyleBits(FBorderStyle, FBorderIcons, Parent() != nullptr, style, ex);
    // Only the frame bits are exchanged, so others, such as WS_VISIBLE and WS_CHILD, survive. The
    // system keeps using the old frame until SWP_FRAMECHANGED makes it work out a new one.
    const auto oldStyle = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_STYLE));
    const auto oldEx = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE));
    ::SetWindowLongPtrW(h, GWL_STYLE, (oldStyle & ~BorderStyleMask) | style);
    ::SetWindowLongPtrW(h, GWL_EXSTYLE, (oldEx & ~BorderExMask) | ex);
    ::SetWindowPos(h, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    // Keep the client area the design asked for around the new frame.
    SetClientSize(client.Width(), client.Height());
  }
}

void TForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == FBorderStyle) return;
  // Read before the field changes: without a window, ClientRect is computed from FBorderStyle and
  // would already use the new frame. With a window the outer size stays and the client area gives
  // way.
  const TRect client = ClientRect();
  FBorderStyle = v;
  if (HandleAllocated())
    UpdateStyles();
  else
    SetClientSize(client.Width(), client.Height());
}

void TForm::SetBorderIcons(TBorderIcons v) {
  if (v == FBorderIcons) return;
  // Taken under the old icons, for the same reason as in SetBorderStyle.
  const TRect client = ClientRect();
  FBorderIcons = v;
  if (HandleAllocated())
    UpdateStyles();
  else
    SetClientSize(client.Width(), client.Height());
}

// Topmost order is changed through SetWindowPos, as setting the extended style bit alone does not
// do it. Without a window, CreateParams picks up the field.
void TForm::SetFormStyle(TFormStyle v) {
  FFormStyle = v;
  if (HandleAllocated() && !Parent())
    ::SetWindowPos(Handle(), v == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// An embedded form leaves the new state to its parent's alignment. A hidden form only remembers
// it, and VisibleChanged chooses the show command from it.
void TForm::SetWindowState(TWindowState v) {
  if (v == FWindowState) return;
  FWindowState = v;
  if (Parent()) {
    RequestAlign();
    return;
  }
  if (HandleAllocated() && Visible())
    ::ShowWindow(Handle(), v == TWindowState::wsMaximized   ? SW_MAXIMIZE
                           : v == TWindowState::wsMinimized ? SW_MINIMIZE
                                                            : SW_RESTORE);
}

// Brings WS_EX_LAYERED in line with the two settings. It goes on when either is set; when both are
// off it is removed and the whole window repainted, children included.
void TForm::ApplyLayeredAttributes() {
  if (!HandleAllocated()) return;
  HWND h = Handle();
  const auto ex = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE));
  if (FAlphaBlend || FTransparentColor) {
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // The flags decide which values count, so the 255 has no effect while blending is off.
    const DWORD flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
    ::SetLayeredWindowAttributes(h, ColorToRGB(FTransparentColorValue), FAlphaBlend ? FAlphaBlendValue : 255,
                                 flags);
  } else if (ex & WS_EX_LAYERED) {
    ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex & ~DWORD(WS_EX_LAYERED));
    ::RedrawWindow(h, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TForm::SetAlphaBlend(bool v) {
  if (v == FAlphaBlend) return;
  FAlphaBlend = v;
  ApplyLayeredAttributes();
}
void TForm::SetAlphaBlendValue(std::uint8_t v) {
  if (v == FAlphaBlendValue) return;
  FAlphaBlendValue = v;
  // While blending is off the value is only stored; SetAlphaBlend applies it later.
  if (FAlphaBlend) ApplyLayeredAttributes();
}
void TForm::SetTransparentColor(bool v) {
  if (v == FTransparentColor) return;
  FTransparentColor = v;
  ApplyLayeredAttributes();
}
void TForm::SetTransparentColorValue(TColor v) {
  if (v == FTransparentColorValue) return;
  FTransparentColorValue = v;
  if (FTransparentColor) ApplyLayeredAttributes();
}

TMonitor TForm::Monitor() {
  return Screen->MonitorFromWindow(Handle());
}

bool TForm::Showing() const {
  if (Parent()) return TCustomControl::Showing();
  // Visible() turns true before the window appears, so during OnShow a top-level form still
  // answers false here.
  return Visible() && HandleAllocated() && ::IsWindowVisible(const_cast<TForm*>(this)->Handle());
}

// Runs once per form. The centred position is the area's origin plus half the spare room: a 320 by
// 240 form in a 1920 by 1040 work area at 0, 0 goes to 800, 400. The other positions leave the
// bounds alone but still count as placed.
void TForm::PlaceOnFirstShow() {
  if (FPlaced) return;
  FPlaced = true;
  TRect area;
  switch (FPosition) {
  case TPosition::poScreenCenter:
    area = Screen->MonitorFromPoint(Screen->CursorPos()).WorkareaRect;
    break;
  case TPosition::poDesktopCenter:
    area = Screen->DesktopRect();
    break;
  case TPosition::poMainFormCenter:
  case TPosition::poOwnerFormCenter: {
    TForm* main = Application->MainForm();
    // The main form cannot be centred on itself, so it uses the monitor under the mouse, as does
    // any form while the main window does not exist.
    if (main && main != this && main->HandleAllocated())
      area = main->BoundsRect();
    else
      area = Screen->MonitorFromPoint(Screen->CursorPos()).WorkareaRect;
    break;
  }
  default:
    return;
  }
  SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
            Height());
}

void TForm::VisibleChanged() {
  if (Visible()) {
    // The order matters: OnCreate may set up the form before its window is made, placement needs
    // the size that scaling in CreateWnd may have changed, and OnShow runs before anything is
    // seen.
    DoCreate();
    HandleNeeded();
    if (!Parent()) PlaceOnFirstShow();
    DoShow();
    // The OnShow handler may have hidden the form again; showing it now would contradict the
    // property.
    if (!Visible()) return;
    if (Parent()) {
      ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
      RequestAlign();
    } else {
      ::ShowWindow(Handle(), FWindowState == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
                             : FWindowState == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                                         : SW_SHOWNORMAL);
    }
  } else {
    if (HandleAllocated()) {
      DoHide();
      ::ShowWindow(Handle(), SW_HIDE);
    }
    // Drops the hint and the mouse tracking for this form and the controls in it.
    Application->ControlHidden(this);
    if (Parent()) RequestAlign();
  }
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}
void TForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

bool TForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

// OnCloseQuery may refuse first, then OnClose may change the action, which starts as caHide. For
// the main form, an action other than caNone ends the program.
void TForm::Close() {
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) return;
  if (Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
  case TCloseAction::caHide:
    Hide();
    break;
  case TCloseAction::caMinimize:
    SetWindowState(TWindowState::wsMinimized);
    break;
  case TCloseAction::caFree:
    Release();
    break;
  case TCloseAction::caNone:
    break;
  }
}

void TForm::Release() {
  if (FReleasing) return;
  FReleasing = true;
  // A reference, not the address: a form freed another way before the message arrives, and a new form made
  // at the same address since, must not be taken for this one.
  auto ref = std::make_unique<TComponentRef>(this);
  if (::PostMessageW(Application->UtilityWindow(), WM_SIGROVE_RELEASE, 0,
                     reinterpret_cast<LPARAM>(ref.get())))
    (void)ref.release(); // the utility window frees it
  else
    FReleasing = false;
}

void TForm::SetActiveControl(TWinControl* Control) {
  FActiveControl = Control;
  // In an inactive form the control is only remembered; WM_ACTIVATE gives it the focus later.
  if (Control && FActive && Control->CanFocus() && !Control->Focused()) Control->SetFocus();
}

void TForm::BringToFront() {
  if (HandleAllocated()) ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Locks nest: of two locks and two unlocks, only the first lock and the last unlock touch the
// window. FRedrawOff records that drawing was really turned off, so the unlock does not undo what
// was not done.
void TForm::LockDrawing() {
  if (FDrawLock++ == 0 && HandleAllocated() && ::IsWindowVisible(Handle())) {
    // WM_SETREDRAW toggles WS_VISIBLE underneath; only a visible window may be locked this way.
    ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    FRedrawOff = true;
  }
}

void TForm::UnlockDrawing() {
  // An unlock without a lock is ignored, which keeps the count from going below zero.
  if (FDrawLock == 0) return;
  if (--FDrawLock == 0 && FRedrawOff) {
    FRedrawOff = false;
    if (HandleAllocated()) {
      ::SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
      ::RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
  }
}

void TForm::TextChanged() {
  TCustomControl::TextChanged();
  if (FTitleBar.Control()) FTitleBar.Control()->Invalidate();
}

void TForm::TitleBarChanged() {
  if (TTitleBarPanel* c = FTitleBar.Control()) {
    c->SetAlign(TAlign::alTop);
    c->SetHeight(FTitleBar.Height());
    c->SetVisible(FTitleBar.Enabled());
    c->Invalidate();
  }
  // Makes the system ask for WM_NCCALCSIZE again, where the caption's space is given to the client
  // area or taken back.
  if (HandleAllocated())
    ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TForm::ChangeScale(int M, int D) {
  if (M == D) return;
  // Taken before the font and the children change. Alignment stays off until the end, so children
  // are not laid out from half-scaled sizes.
  const TRect client = ClientRect();
  DisableAlign();
  try {
    if (!ParentFont()) {
      // FFormScaled has a slot for each value: 0 for the font height, 1 and 2 for the client width
      // and height.
      Font().SetHeight(FFormScaled[0].Scale(Font().Height(), M, D));
      SetParentFont(false);
    }
    for (int i = 0; i < ControlCount(); ++i)
      Controls(i)->ChangeScale(M, D);
    // Must come before SetClientSize, which for a form without a window computes the frame at this
    // DPI.
    FPixelsPerInch = ScaleValue(FPixelsPerInch, M, D);
    if (Parent())
      SetBounds(ScaleValue(Left(), M, D), ScaleValue(Top(), M, D), ScaleValue(Width(), M, D),
                ScaleValue(Height(), M, D));
    else
      SetClientSize(FFormScaled[1].Scale(client.Width(), M, D), FFormScaled[2].Scale(client.Height(), M, D));
  } catch (...) {
    // Balances DisableAlign on failure too; otherwise the form would stop laying out its children.
    EnableAlign();
    throw;
  }
  EnableAlign();
}

LRESULT TForm::FrameEdgeAt(TPoint client) const {
  const bool sizeable =
      FBorderStyle == TFormBorderStyle::bsSizeable || FBorderStyle == TFormBorderStyle::bsSizeToolWin;
  if (!OwnsCaption() || !sizeable || !HandleAllocated() || ::IsZoomed(const_cast<TForm*>(this)->Handle()))
    return HTNOWHERE;
  return plat::FrameEdgeAt(FTitleBar.FrameKind(), FrameMetricsForDpi(FPixelsPerInch), client,
                           TSize{ClientWidth(), ClientHeight()});
}

void TForm::WndProc(TMessage& M) {
  switch (M.Msg) {
  case WM_CLOSE:
    Close();
    return;
  case WM_NCCALCSIZE:
    if (OwnsCaption()) {
      RECT* r = M.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(M.LParam)->rgrc[0]
                         : reinterpret_cast<RECT*>(M.LParam);
      const RECT window = *r;
      if (FTitleBar.FrameKind() == TFrameKind::SystemSides) DefaultHandler(M);
      FrameClientArea(Handle(), FTitleBar.FrameKind(), window, *r);
      M.Result = 0;
      return;
    }
    break;
  case WM_NCHITTEST:
    if (OwnsCaption()) {
      DefaultHandler(M);
      if (M.Result == HTCLIENT) {
        POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
        ::ScreenToClient(Handle(), &p);
        if (const LRESULT edge = FrameEdgeAt(TPoint(p)); edge != HTNOWHERE) {
          M.Result = edge;
        } else if (p.y < FTitleBar.Height()) {
          // The drawn parts answer as the system's caption would (the window menu on a right click, and
          // the system's own handling of caption buttons, go by these answers).
          TTitleBarPanel* panel = FTitleBar.Control();
          if (panel && panel->Parent() == this && panel->Visible())
            M.Result = panel->HitTest(TPoint(p.x - panel->Left(), p.y - panel->Top()));
          else
            M.Result = HTCAPTION;
        }
      }
      return;
    }
    break;
  case WM_NCACTIVATE:
    if (FTitleBar.Control()) FTitleBar.Control()->Invalidate();
    break;
  case WM_ACTIVATE:
    if (FTitleBar.Control()) FTitleBar.Control()->Invalidate();
    if (LOWORD(M.WParam) != WA_INACTIVE) {
      FActive = true;
      Activate();
      if (FActiveControl && FActiveControl->CanFocus()) {
        ::SetFocus(FActiveControl->Handle());
        M.Result = 0;
        return;
      }
    } else {
      FActive = false;
      Application->CancelHint();
      Deactivate();
    }
    break;
  case WM_SIZE:
    if (!Parent())
      FWindowState = M.WParam == SIZE_MAXIMIZED   ? TWindowState::wsMaximized
                     : M.WParam == SIZE_MINIMIZED ? TWindowState::wsMinimized
                                                  : TWindowState::wsNormal;
    break;
  case WM_DPICHANGED: {
    const int dpi = LOWORD(M.WParam);
    if (FScaled && dpi != FPixelsPerInch) ChangeScale(dpi, FPixelsPerInch);
    FPixelsPerInch = dpi;
    const auto* r = reinterpret_cast<const RECT*>(M.LParam);
    ::SetWindowPos(Handle(), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    M.Result = 0;
    return;
  }
  default:
    break;
  }
  TCustomControl::WndProc(M);
}

} // namespace plat
