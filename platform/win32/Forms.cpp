/*
 * Runs the program's windows on the main thread: the message loop, the forms with their custom
 * title bars, the hint window, and the view of the monitors. Application and Screen are made on
 * first use and refer to each other freely. A message-only utility window takes timer ticks,
 * workers' wake-ups and form releases, so these run from the same loop as other messages. Forms
 * enter Screen's list when constructed and leave it when destroyed, and lookups go by that list.
 * MouseOver drives hints through one timer. Exceptions reach HandleException, and Terminate raises
 * a flag that Run tests between messages.
 */
#include "platform/win32/Forms.h"

#include "platform/Threads.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>

namespace plat {

namespace {

constexpr UINT WM_SIGROVE_WAKE = WM_APP + 0x100;    // serve the workers' hand-overs
constexpr UINT WM_SIGROVE_RELEASE = WM_APP + 0x101; // free a form after the queued messages

// The flag the message loop tests: Run clears it at the start and Terminate sets it.
std::atomic<bool> gTerminated{false};

// Functions of newer systems, taken when present.
template <class F> F SystemFunction(const wchar_t* module, const char* name) {
  HMODULE m = ::GetModuleHandleW(module);
  if (!m) m = ::LoadLibraryW(module); // stays loaded for the life of the process, as system DLLs do
  // Gives nullptr when the module or the function is missing, so each caller needs a fallback.
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

// Gives 0 when the system lacks the function; CreateWnd takes that as unknown and does not scale.
int DpiForWindow(HWND h) {
  using Fn = UINT(WINAPI*)(HWND);
  static Fn fn = SystemFunction<Fn>(L"user32.dll", "GetDpiForWindow");
  return fn ? static_cast<int>(fn(h)) : 0;
}

// Throws the stored exception again to learn its type. The library's own Exception gives its wide
// text as it is, while what() of a standard one is read as UTF-8.
String ExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& x) {
    return x.Message();
  } catch (const std::exception& x) {
    return Utf8ToWide(x.what());
  } catch (...) {
    return L"An unexpected error occurred.";
  }
}

// Serves the messages that belong to no visible window. Everything is caught here, because a C++
// exception must not travel through the system's code that called this procedure.
LRESULT CALLBACK UtilityWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  try {
    switch (Msg) {
    case WM_TIMER:
      TTimer::Dispatch(WParam);
      return 0;
    case WM_SIGROVE_WAKE:
      CheckSynchronize();
      return 0;
    case WM_SIGROVE_RELEASE: {
      auto* form = reinterpret_cast<TForm*>(LParam);
      // Only a form that still exists: it may have been freed since it asked.
      for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == form) {
          delete form;
          // The destructor has just taken the form out of the list, so the loop must not go on
          // over it.
          break;
        }
      return 0;
    }
    default:
      break;
    }
  } catch (...) {
    Application->HandleException(nullptr);
    return 0;
  }
  return ::DefWindowProcW(Wnd, Msg, WParam, LParam);
}

// Walks up the parents from inner. A control contains itself, and a null inner is contained in
// nothing.
bool Contains(const TControl* outer, const TControl* inner) {
  for (const TControl* c = inner; c; c = c->Parent())
    if (c == outer) return true;
  return false;
}

} // namespace

// The class used for hints. After it is changed, ActivateHintNow replaces a window of another
// class at the next hint.
THintWindowClass HintWindowClass = THintWindowClass::Of<THintWindow>();

TApplication* TApplicationRef::operator->() const {
  // Made on first use and kept for the life of the process: forms are freed by Run, not at exit.
  static TApplication* app = new TApplication();
  return app;
}

TScreen* TScreenRef::operator->() const {
  // Never deleted, like the application, so a form destroyed late can still leave its list.
  static TScreen* screen = new TScreen();
  return screen;
}

// ---- THintWindow ---------------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  SetVisible(false);
  SetColor(clInfoBk);
  SetFont(Screen->HintFont());
  Font().SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& P) {
  TCustomControl::CreateParams(P);
  P.Style = WS_POPUP | WS_BORDER;
  // Stays above other windows, off the taskbar, and does not become active, so the keyboard stays
  // with the form below.
  P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  P.ClassStyle |= CS_SAVEBITS | CS_DROPSHADOW;
  P.WndParent = nullptr;
}

// Measures the text broken at MaxWidth; DT_CALCRECT draws nothing and fits r to the text. The
// added pixels leave room around it: text measured as 100 by 15 gives 106 by 17.
TRect THintWindow::CalcHintRect(int MaxWidth, const String& AHint, void*) {
  TWindowDC dc(nullptr);
  TSelectObject font(dc.Get(), Font().Handle());
  RECT r{0, 0, MaxWidth, 0};
  ::DrawTextW(dc.Get(), AHint.c_str(), static_cast<int>(AHint.size()), &r,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const TRect& R, const String& AHint) {
  SetCaption(AHint);
  HandleNeeded();
  // The window is placed and shown by SetWindowPos without being activated; SetVisible then brings
  // the property in line. Update paints at once instead of waiting for the queue to run empty.
  SetBounds(R.Left, R.Top, R.Width(), R.Height());
  ::SetWindowPos(Handle(), HWND_TOPMOST, R.Left, R.Top, R.Width(), R.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
  SetVisible(true);
  Invalidate();
  Update();
}

// Drops the window but keeps the object; a later ActivateHint makes the window again through
// HandleNeeded.
void THintWindow::ReleaseHandle() {
  SetVisible(false);
  DestroyHandle();
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  Canvas().Brush().SetColor(Color());
  Canvas().FillRect(r);
  // A clear brush keeps DrawText from painting its own background behind the letters.
  Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  r.Left += 2;
  r.Top += 1;
  Canvas().DrawText(Caption(), r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}

void THintWindow::NCPaint(HDC DC) {
  // Drawing in a window DC counts from the window's own corner, so the screen rectangle is moved
  // to 0, 0 before the frame is drawn.
  RECT r;
  ::GetWindowRect(Handle(), &r);
  ::OffsetRect(&r, -r.left, -r.top);
  THBrush frame(::CreateSolidBrush(ColorToRGB(clWindowFrame)));
  ::FrameRect(DC, &r, frame.Get());
}

void THintWindow::WndProc(TMessage& M) {
  switch (M.Msg) {
  case WM_NCPAINT: {
    TWindowDC dc(Handle(), ::GetWindowDC(Handle()));
    NCPaint(dc.Get());
    M.Result = 0;
    return;
  }
  case WM_NCHITTEST:
    // Lets the mouse through to the window below; otherwise the hint would become the thing under
    // the mouse and disturb its own tracking.
    M.Result = HTTRANSPARENT;
    return;
  case WM_MOUSEACTIVATE:
    M.Result = MA_NOACTIVATE;
    return;
  default:
    break;
  }
  TCustomControl::WndProc(M);
}

// ---- TForm ---------------------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TCustomControl(AOwner) {
  // Release handling, ActiveForm and ControlDestroyed find live forms through this list; the
  // destructor must take the form out again.
  Screen->FForms.push_back(this);
  FControlStyle |= csAcceptsControls;
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  Destroying();
  std::erase(Screen->FForms, this);
  FActiveControl = nullptr;
}

void TForm::DoCreate() {
  if (FCreated) return;
  // Raised before the event, so a handler that shows the form cannot make OnCreate run twice.
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

namespace {

// Turns border style and icons into window style bits. Without a frame or biSystemMenu, no icon
// has an effect. For bsDialog with the system menu, biMinimize and biHelp, the minimize box is
// left out, as the style is not plain, and so the help button can be set.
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

// Covers the bits BorderStyleBits may produce. UpdateStyles wipes these and no others, so the two
// must be kept in step.
constexpr DWORD BorderStyleMask =
    WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD BorderExMask = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP;

} // namespace

void TForm::CreateParams(TCreateParams& P) {
  // The base's Style and ExStyle are overwritten below; its other fields stay unless set here.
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
    // Applies before the first placement only, so that a window made again does not jump to a
    // place of the system's choice.
    if (!FPlaced && (FPosition == TPosition::poDefault || FPosition == TPosition::poDefaultPosOnly)) {
      P.X = CW_USEDEFAULT;
      P.Y = CW_USEDEFAULT;
    }
  }
  if (FAlphaBlend || FTransparentColor) P.ExStyle |= WS_EX_LAYERED;
}

// Links the other forms to the main form's window when that one represents the program on the
// taskbar. The main form is never linked to itself.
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
    // Without this copy the form would still report its old bounds after the system placed the
    // window. The flag marks the change as coming from the window.
    if (TRect(r) != BoundsRect()) { // the system chose the place (CW_USEDEFAULT)
      FUpdatingFromWindow = true;
      SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      FUpdatingFromWindow = false;
    }
    const int dpi = DpiForWindow(h);
    // Opening on a monitor of another DPI sends no change message for the form's design size, so
    // the difference is made up here: from 96 to 120 the factor is 120/96.
    if (FScaled && dpi > 0 && dpi != FPixelsPerInch) ChangeScale(dpi, FPixelsPerInch);
  }
  // Needed right after creation, since a layered window stays unseen until its attributes are set.
  ApplyLayeredAttributes();
}

TSize TForm::NonClientSize() const {
  if (HandleAllocated()) {
    HWND h = const_cast<TForm*>(this)->Handle();
    // A minimised window's rectangles do not show the normal frame, so it is computed below as if
    // there were no window.
    if (!::IsIconic(h)) {
      RECT w, c;
      ::GetWindowRect(h, &w);
      ::GetClientRect(h, &c);
      return TSize{(w.right - w.left) - c.right, (w.bottom - w.top) - c.bottom};
    }
  }
  DWORD style, ex;
  BorderStyleBits(FBorderStyle, FBorderIcons, Parent() != nullptr, style, ex);
  // The edges move outward from zero, so left and top come back negative and the differences give
  // the frame's full width and height.
  RECT r{0, 0, 0, 0};
  using Fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static Fn forDpi = SystemFunction<Fn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (forDpi)
    forDpi(&r, style, FALSE, ex, static_cast<UINT>(FPixelsPerInch));
  else
    ::AdjustWindowRectEx(&r, style, FALSE, ex);
  // A custom title bar lies inside the client area: with {-8, -31, 8, 8} the frame's height counts
  // as 8, not 39.
  if (FTitleBar.Enabled() && FBorderStyle != TFormBorderStyle::bsNone) r.top = 0;
  return TSize{r.right - r.left, r.bottom - r.top};
}

TRect TForm::ClientRect() const {
  // A window is asked directly; before there is one, the frame is subtracted from the outer size
  // and the result held at 0 or more.
  if (HandleAllocated()) return TCustomControl::ClientRect();
  const TSize nc = NonClientSize();
  return TRect(0, 0, std::max(Width() - nc.cx, 0), std::max(Height() - nc.cy, 0));
}

// Setting only the width or height goes through here as well, with the other side read back from
// the current client area.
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
    // Starts from the live styles and exchanges the frame bits alone, so visibility, the disabled
    // state and layering are kept. SWP_FRAMECHANGED then makes the new frame take effect.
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
  // The old client size must be read before FBorderStyle changes. A form without a window then
  // grows or shrinks around it; an existing window keeps its outer size instead.
  const TRect client = ClientRect();
  FBorderStyle = v;
  if (HandleAllocated())
    UpdateStyles();
  else
    SetClientSize(client.Width(), client.Height());
}

void TForm::SetBorderIcons(TBorderIcons v) {
  if (v == FBorderIcons) return;
  // As with the border style, this has to be measured before the icons change the frame.
  const TRect client = ClientRect();
  FBorderIcons = v;
  if (HandleAllocated())
    UpdateStyles();
  else
    SetClientSize(client.Width(), client.Height());
}

// The topmost order has to go through SetWindowPos; a form without a window gets the matching
// style in CreateParams.
void TForm::SetFormStyle(TFormStyle v) {
  FFormStyle = v;
  if (HandleAllocated() && !Parent())
    ::SetWindowPos(Handle(), v == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::SetWindowState(TWindowState v) {
  if (v == FWindowState) return;
  FWindowState = v;
  if (Parent()) {
    RequestAlign();
    return;
  }
  // A hidden form must not be shown by a change of state, as these commands would do;
  // VisibleChanged uses the stored state when the form appears.
  if (HandleAllocated() && Visible())
    ::ShowWindow(Handle(), v == TWindowState::wsMaximized   ? SW_MAXIMIZE
                           : v == TWindowState::wsMinimized ? SW_MINIMIZE
                                                            : SW_RESTORE);
}

void TForm::ApplyLayeredAttributes() {
  if (!HandleAllocated()) return;
  HWND h = Handle();
  const auto ex = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE));
  // Opacity and the transparent colour share one layered style, so it may be removed only when
  // both are off.
  if (FAlphaBlend || FTransparentColor) {
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // Each feature has its own flag, so one can be on without the other; a value whose flag is
    // missing is ignored.
    const DWORD flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
    ::SetLayeredWindowAttributes(h, ColorToRGB(FTransparentColorValue), FAlphaBlend ? FAlphaBlendValue : 255,
                                 flags);
  } else if (ex & WS_EX_LAYERED) {
    ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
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
  // With blending off the new value just waits for SetAlphaBlend.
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
  // The property alone is not enough: it is already true while OnShow runs, before the window can
  // be seen.
  return Visible() && HandleAllocated() && ::IsWindowVisible(const_cast<TForm*>(this)->Handle());
}

void TForm::PlaceOnFirstShow() {
  if (FPlaced) return;
  // Set before the position is looked at, so even a policy that moves nothing counts as placed and
  // a later show keeps the user's position.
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
    // Centring on the main form needs its window and cannot apply to the main form itself;
    // otherwise the monitor under the mouse serves.
    if (main && main != this && main->HandleAllocated())
      area = main->BoundsRect();
    else
      area = Screen->MonitorFromPoint(Screen->CursorPos()).WorkareaRect;
    break;
  }
  default:
    return;
  }
  // Half the spare room goes on each side: a 320 wide form in an area from 1920 to 3840 gets Left
  // = 1920 + (1920 - 320) / 2 = 2720.
  SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
            Height());
}

void TForm::VisibleChanged() {
  if (Visible()) {
    // These steps must keep their order: OnCreate sets up the form, making the window may scale
    // it, placement uses the resulting size, and OnShow comes before the window is seen.
    DoCreate();
    HandleNeeded();
    if (!Parent()) PlaceOnFirstShow();
    DoShow();
    // A handler of OnShow may hide the form; the nested call has then done its work and nothing
    // may be shown here.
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
    // A hidden control gets no more mouse messages, so the hint and the mouse tracking inside this
    // form are ended here.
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

// Asks twice: OnCloseQuery can refuse, and OnClose can turn the action into caNone. Past both, the
// main form ends the program whatever the action; other forms hide, minimise or are released.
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
  // A second request before the message is served would post the same form again, so it is
  // dropped.
  if (FReleasing) return;
  FReleasing = true;
  ::PostMessageW(Application->UtilityWindow(), WM_SIGROVE_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

void TForm::SetActiveControl(TWinControl* Control) {
  FActiveControl = Control;
  // Moves the focus only in the active form; elsewhere it would pull the keyboard away from the
  // window in use. WM_ACTIVATE catches up later.
  if (Control && FActive && Control->CanFocus() && !Control->Focused()) Control->SetFocus();
}

void TForm::BringToFront() {
  if (HandleAllocated()) ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::LockDrawing() {
  // Counts nested locks and acts on the first only. FRedrawOff tells UnlockDrawing whether drawing
  // was really stopped, as a hidden form is counted but not locked.
  if (FDrawLock++ == 0 && HandleAllocated() && ::IsWindowVisible(Handle())) {
    // WM_SETREDRAW toggles WS_VISIBLE underneath; only a visible window may be locked this way.
    ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    FRedrawOff = true;
  }
}

void TForm::UnlockDrawing() {
  // Extra unlocks do nothing, so the count cannot turn negative and spoil the next lock.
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
  // The panel draws the caption itself, so the system's own update of the text does not show
  // there.
  if (FTitleBar.Control()) FTitleBar.Control()->Invalidate();
}

void TForm::TitleBarChanged() {
  if (TTitleBarPanel* c = FTitleBar.Control()) {
    c->SetAlign(TAlign::alTop);
    c->SetHeight(FTitleBar.Height());
    c->SetVisible(FTitleBar.Enabled());
    c->Invalidate();
  }
  // The frame must be worked out again, because WM_NCCALCSIZE decides by the title bar whether the
  // caption's space belongs to the client area.
  if (HandleAllocated())
    ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TForm::ChangeScale(int M, int D) {
  if (M == D) return;
  // The client area, not the outer size, is what a top-level form scales, since the frame follows
  // the system's measures. It is read before anything else changes.
  const TRect client = ClientRect();
  DisableAlign();
  try {
    if (!ParentFont()) {
      Font().SetHeight(ScaleValue(Font().Height(), M, D));
      SetParentFont(false);
    }
    for (int i = 0; i < ControlCount(); ++i)
      Controls(i)->ChangeScale(M, D);
    // Updated before the new size is set, because the computed frame depends on it. Scaling with M
    // = 144 and D = 96 turns 96 into 144.
    FPixelsPerInch = ScaleValue(FPixelsPerInch, M, D);
    if (Parent())
      SetBounds(ScaleValue(Left(), M, D), ScaleValue(Top(), M, D), ScaleValue(Width(), M, D),
                ScaleValue(Height(), M, D));
    else
      SetClientSize(ScaleValue(client.Width(), M, D), ScaleValue(client.Height(), M, D));
  } catch (...) {
    // Alignment must be switched on again on this path too, or the children would stay unaligned
    // after a failed scaling.
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TForm::WndProc(TMessage& M) {
  switch (M.Msg) {
  case WM_CLOSE:
    Close();
    return;
  case WM_NCCALCSIZE:
    if (FTitleBar.Enabled() && FBorderStyle != TFormBorderStyle::bsNone) {
      // Keep the side and bottom frame; the client area takes the caption's place.
      RECT* r = M.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(M.LParam)->rgrc[0]
                         : reinterpret_cast<RECT*>(M.LParam);
      // Only the top edge is kept from before the default handling, which moves it down by the
      // caption; the other three keep their frame.
      const int top = r->top;
      DefaultHandler(M);
      r->top = top;
      if (::IsZoomed(Handle())) // a maximised window hangs over the monitor's edge by its frame
        r->top += ::GetSystemMetrics(SM_CYSIZEFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER);
      M.Result = 0;
      return;
    }
    break;
  case WM_NCHITTEST:
    if (FTitleBar.Enabled() && FBorderStyle != TFormBorderStyle::bsNone) {
      // The default handling recognises the remaining frame; a point it calls client area may
      // still lie in the drawn caption.
      DefaultHandler(M);
      if (M.Result == HTCLIENT) {
        POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
        ::ScreenToClient(Handle(), &p);
        const bool sizeable =
            FBorderStyle == TFormBorderStyle::bsSizeable || FBorderStyle == TFormBorderStyle::bsSizeToolWin;
        // Points in the title bar's height answer as the caption, so the window can be dragged
        // there. The topmost strip of a sizeable window that is not maximised resizes it instead.
        if (p.y < FTitleBar.Height())
          M.Result = sizeable && !::IsZoomed(Handle()) && p.y < ::GetSystemMetrics(SM_CYSIZEFRAME)
                         ? HTTOP
                         : HTCAPTION;
      }
      return;
    }
    break;
  case WM_NCACTIVATE:
    if (FTitleBar.Control()) FTitleBar.Control()->Invalidate();
    break;
  case WM_ACTIVATE:
    // The panel's colours depend on the active state. Painting comes later, so it already sees the
    // FActive set below.
    if (FTitleBar.Control()) FTitleBar.Control()->Invalidate();
    if (LOWORD(M.WParam) != WA_INACTIVE) {
      FActive = true;
      Activate();
      // The default handling would focus the form itself, so it is skipped once the remembered
      // control has the focus.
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
    // Follows the changes made by the user or by the title bar buttons, which do not go through
    // SetWindowState.
    if (!Parent())
      FWindowState = M.WParam == SIZE_MAXIMIZED   ? TWindowState::wsMaximized
                     : M.WParam == SIZE_MINIMIZED ? TWindowState::wsMinimized
                                                  : TWindowState::wsNormal;
    break;
  case WM_DPICHANGED: {
    const int dpi = LOWORD(M.WParam);
    if (FScaled && dpi != FPixelsPerInch) ChangeScale(dpi, FPixelsPerInch);
    // Set even for a form that does not scale, and makes the value exact after any rounding in
    // ChangeScale.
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

// ---- TTitleBar / TTitleBarPanel ------------------------------------------------------------------------

void TTitleBar::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Changed();
}

// The system height adds caption, sizing frame and padding, since the bar covers all of them.
// FHeight keeps its value meanwhile and counts again when the system height is turned off.
int TTitleBar::Height() const {
  if (!FSystemHeight) return FHeight;
  return ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYSIZEFRAME) +
         ::GetSystemMetrics(SM_CXPADDEDBORDER);
}

void TTitleBar::SetHeight(int v) {
  v = std::max(v, 0);
  if (v == FHeight) return;
  FHeight = v;
  Changed();
}

void TTitleBar::SetControl(TTitleBarPanel* v) {
  if (v == FControl) return;
  FControl = v;
  // TForm::TitleBarChanged aligns the new panel and gives it the bar's height and visibility.
  Changed();
}

void TTitleBar::SetSystemButtons(bool v) {
  FSystemButtons = v;
  // This changes colours only, so a repaint is enough; the frame need not be worked out again.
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

void TTitleBar::SetColor(TColorIndex i, TColor v) {
  // An index out of range is ignored, as is a colour that is already set.
  if (i >= ColorCount || FColors[i] == v) return;
  FColors[i] = v;
  if (FControl) FControl->Invalidate();
}

// Chooses between the system colour and the form's own. The table must stay in the order of
// TColorIndex, and the range test below relies on the button backgrounds standing next to each
// other. Button colours follow the system only when both FSystemButtons and FSystemColors are set;
// the other colours need only FSystemColors.
TColor TTitleBar::EffectiveColor(TColorIndex i) const {
  static constexpr TColor System[ColorCount] = {clActiveCaption,       clInactiveCaption,     clActiveCaption,
                                                clBtnHighlight,        clInactiveCaption,     clBtnShadow,
                                                clCaptionText,         clCaptionText,         clCaptionText,
                                                clInactiveCaptionText, clInactiveCaptionText, clCaptionText};
  const bool button = i >= ButtonBackgroundColor && i <= ButtonPressedBackgroundColor;
  const bool buttonText = i == ButtonForegroundColor || i == ButtonHoverForegroundColor ||
                          i == ButtonInactiveForegroundColor || i == ButtonPressedForegroundColor;
  const bool system = (button || buttonText) ? FSystemButtons && FSystemColors : FSystemColors;
  return system ? System[i] : FColors[i];
}

void TTitleBar::Changed() {
  FForm.TitleBarChanged();
}

TTitleBarPanel::TTitleBarPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // Paint covers the whole panel, so nothing behind it has to be drawn first; the buffer keeps the
  // steps of painting from flickering.
  FControlStyle |= csOpaque;
  SetDoubleBuffered(true);
  SetAlign(TAlign::alTop);
  SetHeight(31);
}

TTitleBarPanel::~TTitleBarPanel() {
  // The bar may hold another panel by now, so its pointer is cleared only if it is this one.
  if (TTitleBar* bar = Bar(); bar && bar->FControl == this) bar->FControl = nullptr;
}

TTitleBar* TTitleBarPanel::Bar() const {
  TForm* f = ParentForm();
  return f ? &f->CustomTitleBar() : nullptr;
}

// Lists the buttons from left to right by the same rules BorderStyleBits uses for the system's
// boxes, so the two must change together. Close is last and is there whenever the list is not
// empty.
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

// Counts from the right edge. At 96 DPI, with a width of 800 and three buttons, Maximize has index
// 1, so right = 800 - 1 * 46 = 754 and the button spans 708 to 754. A button not in the list gets
// an empty rectangle.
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

void TTitleBarPanel::Paint() {
  TTitleBar* bar = Bar();
  TForm* form = ParentForm();
  if (!bar || !form) return;
  const bool active = form->Active();
  TCanvas& c = Canvas();
  const TRect all = ClientRect();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(
      bar->EffectiveColor(active ? TTitleBar::BackgroundColor : TTitleBar::InactiveBackgroundColor));
  c.FillRect(all);

  const auto buttons = Buttons();
  TRect text = all;
  text.Left += ScaleValue(12, form->PixelsPerInch(), USER_DEFAULT_DPI);
  // The caption ends where the first button starts, and a longer text is cut with an ellipsis.
  if (!buttons.empty()) text.Right = ButtonRect(buttons.front()).Left;
  c.Font().Assign(form->Font());
  c.Font().SetColor(
      bar->EffectiveColor(active ? TTitleBar::ForegroundColor : TTitleBar::InactiveForegroundColor));
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.DrawText(form->Caption(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

  for (TButton b : buttons) {
    const TRect r = ButtonRect(b);
    TTitleBar::TColorIndex back = TTitleBar::ButtonBackgroundColor, fore = TTitleBar::ButtonForegroundColor;
    // A pressed button looks pressed only while the mouse is on it; dragged off, it looks normal
    // again, which matches MouseUp doing nothing there.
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
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(bar->EffectiveColor(back));
    c.FillRect(r);
    // The glyph: 10 pixels (at 96 DPI) centred in the button.
    const int g = ScaleValue(10, form->PixelsPerInch(), USER_DEFAULT_DPI);
    const TPoint m = r.CenterPoint();
    // The strokes below go one pixel further than g, because LineTo leaves out its end point and
    // Rectangle its right and bottom edges.
    const int x0 = m.X - g / 2, y0 = m.Y - g / 2;
    c.Pen().SetColor(bar->EffectiveColor(fore));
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
  // Repaints only when the mouse enters another button, not on each move.
  if (hot != FHot) {
    FHot = hot;
    Invalidate();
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
    // Only remembers the button; the action waits for MouseUp. A click beside the buttons stores
    // None.
    FPressed = ButtonAt(TPoint(X, Y));
    FHot = FPressed;
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TTitleBarPanel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Copied and cleared first, so the pressed look ends whatever follows, including the handlers
  // the base may run.
  const TButton pressed = FPressed;
  FPressed = TButton::None;
  Invalidate();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  TForm* form = ParentForm();
  // The click counts only if the left button is released on the button where it was pressed.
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
  // Goes the way of the system's own close button, so it arrives as WM_CLOSE and TForm::Close can
  // still ask OnCloseQuery.
  case TButton::Close:
    ::SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    break;
  case TButton::None:
    break;
  }
}

void TTitleBarPanel::WndProc(TMessage& M) {
  if (M.Msg == WM_NCHITTEST) {
    // Over the caption (not a button) the form answers, so the strip drags the window.
    POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    ::ScreenToClient(Handle(), &p);
    // A transparent answer makes the system ask the form below, whose WM_NCHITTEST gives HTCAPTION
    // or HTTOP.
    M.Result = ButtonAt(TPoint(p)) != TButton::None ? HTCLIENT : HTTRANSPARENT;
    return;
  }
  TCustomControl::WndProc(M);
}

// ---- TScreen -------------------------------------------------------------------------------------------

int TScreen::FormCount() const {
  return static_cast<int>(FForms.size());
}

// Orders the forms from the topmost window down; those not found among the top-level windows, such
// as embedded ones or ones without a window, follow in order of creation. The list is built anew
// on each call, so the same index may mean another form after a window was raised or freed.
TForm* TScreen::Forms(int Index) const {
  std::vector<TForm*> ordered;
  ordered.reserve(FForms.size());
  for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (auto* f = dynamic_cast<TForm*>(TWinControl::FromHandle(h)))
      if (std::find(FForms.begin(), FForms.end(), f) != FForms.end()) ordered.push_back(f);
  for (TForm* f : FForms)
    if (std::find(ordered.begin(), ordered.end(), f) == ordered.end()) ordered.push_back(f);
  if (Index < 0 || Index >= static_cast<int>(ordered.size()))
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L").");
  return ordered[static_cast<size_t>(Index)];
}

// Gives nullptr while no form of this program is active.
TForm* TScreen::ActiveForm() const {
  for (TForm* f : FForms)
    if (f->Active()) return f;
  return nullptr;
}

std::vector<String> TScreen::Fonts() const {
  std::vector<String> names;
  TWindowDC dc(nullptr);
  LOGFONTW lf{};
  // Asks for the fonts of all character sets. A face is reported once for each set it supports,
  // which is why the names are sorted and made unique below.
  lf.lfCharSet = DEFAULT_CHARSET;
  ::EnumFontFamiliesExW(
      dc.Get(), &lf,
      [](const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
        // Names starting with @ are the variants for vertical writing and are left out. Returning
        // 1 keeps the enumeration going.
        if (f->lfFaceName[0] != L'@') reinterpret_cast<std::vector<String>*>(p)->push_back(f->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&names), 0);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

namespace {

TMonitor MonitorInfo(HMONITOR h, int index) {
  TMonitor m;
  m.Handle = h;
  m.MonitorNum = index;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  // If the monitor has gone in the meantime, the rectangles keep their initial values and the
  // handle and number are still filled in.
  if (::GetMonitorInfoW(h, &mi)) {
    m.BoundsRect = mi.rcMonitor;
    m.WorkareaRect = mi.rcWork;
    m.Primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
  }
  using Fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static Fn dpiFor = SystemFunction<Fn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  // Systems without the function, or a failed call, fall back to the DPI of the whole system.
  if (dpiFor && SUCCEEDED(dpiFor(h, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y)
    m.PixelsPerInch = static_cast<int>(y);
  else
    m.PixelsPerInch = Screen->PixelsPerInch();
  return m;
}

std::vector<HMONITOR> MonitorHandles() {
  std::vector<HMONITOR> list;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR h, HDC, LPRECT, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

TMonitor MonitorFromHandle(HMONITOR h) {
  const auto list = MonitorHandles();
  const auto it = std::find(list.begin(), list.end(), h);
  // The number is the position in the current enumeration, or 0 for a handle that is not in it.
  return MonitorInfo(h, it == list.end() ? 0 : static_cast<int>(it - list.begin()));
}

} // namespace

int TScreen::MonitorCount() const {
  return static_cast<int>(MonitorHandles().size());
}

TMonitor TScreen::Monitors(int Index) const {
  const auto list = MonitorHandles();
  if (Index < 0 || Index >= static_cast<int>(list.size()))
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L").");
  return MonitorInfo(list[static_cast<size_t>(Index)], Index);
}

TMonitor TScreen::PrimaryMonitor() const {
  // The primary monitor has its corner at 0, 0 by definition.
  return MonitorFromHandle(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

TMonitor TScreen::MonitorFromPoint(TPoint p) const {
  // A point outside every monitor still gets the nearest one.
  return MonitorFromHandle(::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromWindow(HWND Wnd) const {
  return MonitorFromHandle(::MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST));
}

TMonitor TScreen::MonitorFromRect(const TRect& r) const {
  RECT rc = r;
  return MonitorFromHandle(::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST));
}

// Covers all monitors together. With a 1920 wide monitor to the left of the primary one, Left is
// -1920, so the origin must not be taken as 0.
TRect TScreen::DesktopRect() const {
  return Bounds(::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// The primary monitor without the taskbar; for another monitor use its WorkareaRect.
TRect TScreen::WorkAreaRect() const {
  RECT r{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

int TScreen::Width() const {
  return ::GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const {
  return ::GetSystemMetrics(SM_CYSCREEN);
}

TPoint TScreen::CursorPos() const {
  POINT p{};
  ::GetCursorPos(&p);
  return p;
}

void TScreen::SetCursorPos(TPoint p) const {
  ::SetCursorPos(p.X, p.Y);
}

void TScreen::SetCursor(TCursor v) {
  FCursor = v;
  POINT p;
  ::GetCursorPos(&p);
  ::SetCursorPos(p.x, p.y); // makes the window under the mouse answer WM_SETCURSOR now
}

int TScreen::PixelsPerInch() const {
  using Fn = UINT(WINAPI*)();
  static Fn fn = SystemFunction<Fn>(L"user32.dll", "GetDpiForSystem");
  // The device context below gives the system's value where the newer function is missing.
  if (fn) return static_cast<int>(fn());
  TWindowDC dc(nullptr);
  return ::GetDeviceCaps(dc.Get(), LOGPIXELSY);
}

// Made on first use from the system's status font and then kept. If the system cannot be asked,
// the font stays as TFont made it.
TFont& TScreen::HintFont() {
  if (!FHintFont) {
    FHintFont = std::make_unique<TFont>();
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
      FHintFont->AssignLogFont(ncm.lfStatusFont);
    FHintFont->SetColor(clInfoText);
  }
  return *FHintFont;
}

// ---- TApplication --------------------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  // The calling thread becomes the main thread, so Initialize must be called on the one that will
  // run the message loop.
  SetMainThread();
  using Fn = BOOL(WINAPI*)(HANDLE);
  // DPI awareness has to be declared before the first window is made, so this comes ahead of
  // UtilityWindow. Older systems get the plain per-system awareness instead.
  static Fn aware = SystemFunction<Fn>(L"user32.dll", "SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is ((HANDLE)-4).
  if (!aware || !aware(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) ::SetProcessDPIAware();
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);
  (void)UtilityWindow();
}

// Makes the window on first use and keeps it. It has to be made on the main thread, because a
// window's messages go to the thread that made it.
HWND TApplication::UtilityWindow() {
  static THWnd wnd;
  if (!wnd) {
    static const wchar_t* cls = L"SigroveUtility";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = UtilityWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    // An already registered class is no failure: it happens when an earlier attempt got this far
    // but could not make the window.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw EOutOfResources(L"The application's message window class could not be registered.");
    // A message-only window is never shown or enumerated and gets no broadcasts.
    wnd.Reset(::CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
    if (!wnd) throw EOutOfResources(L"The application's message window could not be made.");
    HWND h = wnd.Get();
    // Posting works from any thread and also ends WaitMessage, so an idle loop wakes up to serve
    // the workers. The handle is copied, so the call does not come back here.
    SetWakeMainThread([h] { ::PostMessageW(h, WM_SIGROVE_WAKE, 0, 0); });
  }
  return wnd.Get();
}

void TApplication::Run() {
  FTerminated = false;
  gTerminated = false;
  (void)UtilityWindow();
  if (FMainForm && !FMainForm->Visible()) FMainForm->Show();
  while (!gTerminated) {
    // Catching inside the loop means a failing handler costs one message, not the whole run.
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
  FTerminated = true;
  CancelHint();
  // The hint window was made without an owner, so DestroyComponents would not free it. That call
  // frees what the application owns; the main form's pointer is then dropped.
  FHintWindow.reset();
  DestroyComponents();
  FMainForm = nullptr;
}

// Only raises the flags; the loop ends after the current message has returned, so handlers can
// finish their work.
void TApplication::Terminate() {
  FTerminated = true;
  gTerminated = true;
  ::PostMessageW(UtilityWindow(), WM_NULL, 0, 0); // wakes a loop waiting for messages
}

// Does one step: either one message, or, with the queue empty, the idle work followed by a wait.
// WM_QUIT is turned into Terminate, so both ways out end in the same flag.
void TApplication::HandleMessage() {
  MSG msg;
  if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      Terminate();
      return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  } else {
    TControlCanvas::FreeDeviceContexts();
    CheckSynchronize();
    // A synchronised call may just have ended the program, and then there is nothing left to wait
    // for.
    if (!gTerminated) ::WaitMessage();
  }
}

// Empties the queue without waiting, for use inside long work. Other handlers run meanwhile,
// possibly the calling one again, so the caller must be ready for changed state.
void TApplication::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      Terminate();
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  TControlCanvas::FreeDeviceContexts();
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr e = std::current_exception();
  // Works only inside a catch block; elsewhere there is no current exception and nothing is
  // reported.
  if (!e) return;
  if (OnException) {
    try {
      OnException(Sender, e);
      return;
    } catch (...) {
      // A failing handler must not take the program down; fall back to the plain report.
    }
  }
  ShowException(e);
}

void TApplication::ShowException(std::exception_ptr E) {
  const String text = ExceptionText(E);
  // The active window becomes the box's owner and is blocked until the box is closed.
  const String title = FTitle.empty() ? String(L"Sigrove") : FTitle;
  ::MessageBoxW(::GetActiveWindow(), text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::SetShowHint(bool v) {
  FShowHint = v;
  if (!v) CancelHint();
}

// One timer serves both phases: while FHintShown is false it measures the pause before the hint,
// afterwards the time the hint stays.
void TApplication::StartHintTimer(int Ms) {
  if (!FHintTimer) {
    FHintTimer = std::make_unique<TTimer>(nullptr);
    FHintTimer->SetEnabled(false);
    FHintTimer->OnTimer = [this](TObject*) {
      if (FHintShown) {
        // Shown long enough: hide it, but keep the control so it does not come back until the mouse
        // moves to another one.
        StopHintTimer();
        if (FHintWindow) FHintWindow->SetVisible(false);
        FHintShown = false;
      } else {
        ActivateHintNow();
      }
    };
  }
  // Switching off first makes the full new pause start now, not the rest of the old one.
  FHintTimer->SetEnabled(false);
  // At least 1, because an interval of 0 would stop the timer.
  FHintTimer->SetInterval(static_cast<unsigned>(std::max(Ms, 1)));
  FHintTimer->SetEnabled(true);
}

void TApplication::StopHintTimer() {
  if (FHintTimer) FHintTimer->SetEnabled(false);
}

// Unlike the timeout, this also forgets the control, so its hint can start again when the mouse is
// next reported over it.
void TApplication::CancelHint() {
  StopHintTimer();
  if (FHintWindow && FHintShown) FHintWindow->SetVisible(false);
  FHintShown = false;
  FHintControl = nullptr;
}

void TApplication::ActivateHintNow() {
  StopHintTimer();
  if (!FHintControl) return;
  const TControl* source = FHintControl;
  // The text may come from a parent: the nearest one with a hint is used, and none at all means no
  // hint.
  while (source && source->Hint().empty())
    source = source->Parent();
  if (!source) return;
  const String hint = source->Hint();
  // A window of another class than HintWindowClass now asks for is replaced; otherwise the old one
  // is used again.
  if (!FHintWindow || !HintWindowClass.IsClassOf(*FHintWindow)) {
    FHintWindow.reset();
    FHintWindow = HintWindowClass.Create(nullptr);
  }
  const TPoint cursor = Screen->CursorPos();
  const TRect work = Screen->MonitorFromPoint(cursor).WorkareaRect;
  // Long hints wrap at half the work area's width, but at no less than 100 pixels.
  TRect r = FHintWindow->CalcHintRect(std::max(work.Width() / 2, 100), hint, nullptr);
  // Clears most of the cursor image: with a cursor height of 32 the hint starts 32 * 2 / 3 = 21
  // pixels below the mouse position.
  const int below = ::GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
  r.Offset(cursor.X, cursor.Y + below);
  // A hint ending at 1980 on a 1920 wide area moves left by 60. The left edge is corrected after
  // the right one, so a hint wider than the area still shows its beginning.
  if (r.Right > work.Right) r.Offset(work.Right - r.Right, 0);
  if (r.Left < work.Left) r.Offset(work.Left - r.Left, 0);
  // Instead of being pushed up under the mouse, the hint flips over it: its bottom edge lands at
  // cursor.Y.
  if (r.Bottom > work.Bottom) r.Offset(0, cursor.Y - r.Height() - r.Top);
  FHintWindow->ActivateHint(r, hint);
  // Set before the timer starts, so that the next tick hides the hint instead of showing it again.
  FHintShown = true;
  StartHintTimer(HintHidePause);
}

void TApplication::MouseOver(TControl* Control) {
  if (Control != FMouseControl) {
    TControl* old = FMouseControl;
    // Stored before the events, so a handler that leads back here sees the new state.
    FMouseControl = Control;
    if (old) old->DispatchMouseLeave();
    // The leave handler may have moved the tracking on or destroyed the control, in which case
    // ControlDestroyed cleared the pointer; then no enter event is due.
    if (Control && FMouseControl == Control) Control->DispatchMouseEnter();
  }
  TControl* hintControl = nullptr;
  for (TControl* c = Control; c; c = c->Parent())
    if (!c->Hint().empty()) {
      hintControl = c;
      break;
    }
  if (hintControl && (!FShowHint || !hintControl->HintShowing())) hintControl = nullptr;
  // Storing the control itself, not the parent whose text is shown, makes the hint start afresh
  // when the mouse moves to a sibling that shares the parent's text.
  if (Control && hintControl) hintControl = Control; // the control under the mouse owns the hint's place
  if (hintControl != FHintControl) {
    const bool wasShown = FHintShown;
    CancelHint();
    FHintControl = hintControl;
    // If a hint was on screen a moment ago, the next one follows after the short pause.
    if (hintControl) StartHintTimer(wasShown ? HintShortPause : HintPause);
  }
}

void TApplication::MouseLeftWindow(TWinControl* Window) {
  if (!FMouseControl) return;
  // A child without a window of its own gets its mouse messages through Window, so it is left
  // together with it. A child with its own window is not, as the mouse may just have moved into
  // it.
  if (FMouseControl == Window ||
      (FMouseControl->Parent() == Window && !dynamic_cast<TWinControl*>(FMouseControl)))
    MouseOver(nullptr);
}

// Clears the raw pointers to a control that is going away: the mouse and hint tracking, the main
// form and each form's active control. No leave event is sent, as the control is already being
// destroyed.
void TApplication::ControlDestroyed(TControl* Control) {
  if (FMouseControl == Control) FMouseControl = nullptr;
  if (FHintControl == Control) CancelHint();
  if (FMainForm == Control) FMainForm = nullptr;
  for (TForm* f : Screen->FForms)
    if (f->FActiveControl == Control) f->FActiveControl = nullptr;
}

// Applies to the hidden control and everything inside it. Here the leave event is still sent,
// through MouseOver.
void TApplication::ControlHidden(TControl* Control) {
  if (FHintControl && Contains(Control, FHintControl)) CancelHint();
  if (FMouseControl && Contains(Control, FMouseControl)) MouseOver(nullptr);
}

} // namespace plat
