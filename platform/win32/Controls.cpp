/*
 * Gives controls their Win32 behaviour: place, parent, inherited colour and font, alignment,
 * focus, input and painting. A windowed control owns an HWND whose messages enter through
 * ControlWindowProc and go on to WndProc, which turns them into method calls and events; a graphic
 * control has no window, so its parent hit-tests it, paints it and passes it the mouse. Painting
 * gathers at a frame root, which draws the controls under it into one bitmap and copies that to
 * the screen, blended with an older frame during a fade. Bounds flow both ways between fields and
 * window, with a guard against echoes. Making windows, invalidating and painting belong to the
 * main thread.
 */
#include "platform/win32/Controls.h"

#include "platform/win32/Forms.h"
#include "platform/ScopeExit.h"
#include "platform/Threads.h"

#include <windowsx.h>

#include <algorithm>
#include <numeric>
#include <cstdlib>

namespace plat {

namespace {

// The control whose window is being made on this thread: messages that arrive before CreateWindowExW
// returns (WM_GETMINMAXINFO comes even before WM_NCCREATE) are routed to it.
thread_local TWinControl* gCreating = nullptr;

// The style goes into the name in hex, so each style gets its own class: 0x20008 gives
// "SigroveControl20008". FromHandle recognises the program's windows by the fixed part of this
// name, so the two must change together.
String ClassNameFor(UINT classStyle) {
  wchar_t buf[48];
  ::swprintf(buf, 48, L"SigroveControl%X", classStyle);
  return buf;
}

// One window class per class style (drop shadows and redraw flags are class styles, not window styles).
const String& RegisteredClass(UINT classStyle) {
  // A list without a lock is enough because CreateWindowHandle asserts the main thread before it
  // asks for a class.
  static std::vector<std::pair<UINT, String>> Registered;
  for (auto& [style, name] : Registered)
    if (style == classStyle) return name;
  String name = ClassNameFor(classStyle);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = classStyle;
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = nullptr; // WM_SETCURSOR decides, per control under the mouse
  wc.lpszClassName = name.c_str();
  // A class that already exists under this name counts as success; another failure throws before
  // the style is entered in the list, so a later call tries again.
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw EOutOfResources(L"The window class could not be registered (" + SystemErrorText(::GetLastError()) +
                          L").");
  Registered.emplace_back(classStyle, std::move(name));
  return Registered.back().second;
}

bool IsWinControl(const TControl* c) {
  return dynamic_cast<const TWinControl*>(c) != nullptr;
}

} // namespace

// The message's key flags have no bit for Alt, so Alt is read from the keyboard state instead. A
// negative GetKeyState means the key is down.
TShiftState MouseShiftState(WPARAM keys) noexcept {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState KeyboardShiftState() noexcept {
  TShiftState s = 0;
  if (::GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (::GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

HCURSOR CursorHandle(TCursor cursor) noexcept {
  LPCWSTR id = IDC_ARROW;
  switch (cursor) {
  case TCursor::crDefault:
  case TCursor::crArrow:
    id = IDC_ARROW;
    break;
  case TCursor::crHandPoint:
    id = IDC_HAND;
    break;
  case TCursor::crIBeam:
    id = IDC_IBEAM;
    break;
  case TCursor::crCross:
    id = IDC_CROSS;
    break;
  case TCursor::crSizeAll:
    id = IDC_SIZEALL;
    break;
  case TCursor::crSizeNS:
    id = IDC_SIZENS;
    break;
  case TCursor::crSizeWE:
    id = IDC_SIZEWE;
    break;
  case TCursor::crHourGlass:
    id = IDC_WAIT;
    break;
  case TCursor::crAppStart:
    id = IDC_APPSTARTING;
    break;
  case TCursor::crNo:
    id = IDC_NO;
    break;
  case TCursor::crHelp:
    id = IDC_HELP;
    break;
  }
  // Shared system cursors: never destroyed.
  return ::LoadCursorW(nullptr, id);
}

// Computes value * m / d, rounded to nearest with halves away from zero. The product is 64-bit so
// that it cannot overflow, and the sign is put back after dividing absolute values. 15 * 144 / 96
// is 22.5: (2160 + 48) / 96 gives 23, and -15 gives -23. A zero d returns the value unchanged.
int ScaleValue(int value, int m, int d) noexcept {
  if (d == 0) return value;
  const long long p = static_cast<long long>(value) * m;
  const long long half = std::llabs(d) / 2;
  const long long q = (p >= 0) == (d > 0) ? (std::llabs(p) + half) / std::llabs(d)
                                          : -((std::llabs(p) + half) / std::llabs(d));
  return static_cast<int>(q);
}

// Scales from the first length and the product of all ratios so far, not from the last rounded
// result, so moving between monitors does not drift. 4 scaled by 96/144 is 2.67, shown as 3;
// scaled back by 144/96 the ratio is 1/1 and the result is 4 again, where scaling the 3 would have
// given 5.
int TScaledLength::Scale(int Current, int M, int D) noexcept {
  if (D == 0 || M == 0) return Current;
  // A length that differs from the last result was set by someone else and becomes the new base. A
  // ratio whose terms have grown past 2^20 also starts afresh, to keep the products below within
  // range.
  if (!FValid || Current != FLast || FDen > (1 << 20) || FNum > (1 << 20)) {
    FBase = Current;
    FNum = FDen = 1;
    FValid = true;
  }
  FNum *= M;
  FDen *= D;
  // Reducing the fraction lets a return to an earlier scale cancel out exactly: 288/288 becomes
  // 1/1.
  const long long g = std::gcd(FNum, FDen);
  FNum /= g;
  FDen /= g;
  const long long p = static_cast<long long>(FBase) * FNum;
  const long long q = (std::llabs(p) + std::llabs(FDen) / 2) / std::llabs(FDen);
  FLast = static_cast<int>((p < 0) != (FDen < 0) ? -q : q);
  return FLast;
}

// ---- TControl ------------------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  // Changes made directly on the font object reach the control through this event, which is how
  // FontChangedHook tells the user's changes from inherited ones.
  FFont->OnChange = [this](TObject*) { FontChangedHook(); };
}

// Other objects let go of the control before its memory goes: the application drops its mouse,
// hint and main form pointers, then the parent takes it out of its child list.
TControl::~TControl() {
  Destroying();
  Application->ControlDestroyed(this);
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
}

// A font change that does not come from the parent makes the font the control's own.
// FFollowingParent is set around inherited and scaling changes, so those leave FParentFont as it
// was.
void TControl::FontChangedHook() {
  if (!FFollowingParent) FParentFont = false;
  FontChanged();
}

// Negative sizes become zero, and unchanged bounds return at once. That early return also ends the
// loop of SetBounds moving the window and the window reporting its new place back.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  const TRect old = BoundsRect();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // A graphic control is drawn on its parent, so both the area it leaves and the one it now covers
  // must be repainted there.
  if (!IsWinControl(this) && FParent && FVisible) {
    FParent->InvalidateRect(old);
    FParent->InvalidateRect(BoundsRect());
  }
  // The window is moved before Resize runs, so a resize handler already sees a client area of the
  // new size.
  UpdateBoundsRect();
  if (resized) Resize();
  // A resized control asks for alignment even when it is not aligned itself; a mere move asks for
  // it only when the control is aligned, which puts it back in its place.
  if (FAlign != TAlign::alNone || resized) RequestAlign();
}

TRect TControl::ClientRect() const {
  return TRect(0, 0, FWidth, FHeight);
}

TPoint TControl::ClientToParent(TPoint p) const {
  return TPoint(p.X + FLeft, p.Y + FTop);
}

TPoint TControl::ClientToScreen(TPoint p) const {
  if (!FParent) return ClientToParent(p);
  return FParent->ClientToScreen(ClientToParent(p));
}

TPoint TControl::ScreenToClient(TPoint p) const {
  if (!FParent) return TPoint(p.X - FLeft, p.Y - FTop);
  TPoint q = FParent->ScreenToClient(p);
  return TPoint(q.X - FLeft, q.Y - FTop);
}

// Walks up from the new parent first: if this control is found there, the move would close the
// parent chain into a ring and the walks up that chain would never end. The check comes before the
// old parent is left, so a refused move changes nothing.
void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  for (const TControl* p = AParent; p; p = p->FParent)
    if (p == this) throw EInvalidOperation(L"A control cannot be placed inside itself.");
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
  if (AParent) AParent->InsertControl(this);
}

// Takes the topmost ancestor, and gives null when that is not a form. A form placed inside another
// form therefore yields the outer one.
TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->FParent)
    c = c->FParent;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  VisibleChanged();
}

// Needs a visible chain of parents; without a parent this version answers false.
bool TControl::Showing() const {
  return FVisible && FParent && FParent->Showing();
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  EnabledChanged();
}

void TControl::SetAlign(TAlign v) {
  if (v == FAlign) return;
  FAlign = v;
  RequestAlign();
}

void TControl::SetAlignWithMargins(bool v) {
  if (v == FAlignWithMargins) return;
  FAlignWithMargins = v;
  RequestAlign();
}

void TControl::SetMargins(const TMargins& v) {
  if (v == FMargins) return;
  FMargins = v;
  // Margins count in the layout only while AlignWithMargins is on, so otherwise the new values are
  // just stored.
  if (FAlignWithMargins) RequestAlign();
}

void TControl::SetColor(TColor v) {
  // Choosing a colour ends following the parent, even when it happens to equal the present one;
  // that is why this comes before the comparison.
  FParentColor = false;
  if (v == FColor) return;
  FColor = v;
  ColorChanged();
}

void TControl::SetParentColor(bool v) {
  if (v == FParentColor) return;
  FParentColor = v;
  if (v) ParentColorChanged();
}

void TControl::SetParentFont(bool v) {
  if (v == FParentFont) return;
  FParentFont = v;
  if (v) ParentFontChanged();
}

// Called by the parent after its colour changed or after the control was inserted. ColorChanged of
// a windowed control calls this on its own children, so a colour runs down the tree and stops at
// controls with a colour of their own.
void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent || FParent->Color() == FColor) return;
  FColor = FParent->Color();
  ColorChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent) return;
  // Assign fires the font's OnChange; without this mark FontChangedHook would take it for a choice
  // of the control's own and stop following the parent.
  FFollowingParent = true;
  TScopeExit done([this]() noexcept { FFollowingParent = false; });
  FFont->Assign(FParent->Font());
}

void TControl::SetCursor(TCursor v) {
  FCursor = v;
}

void TControl::SetCaption(const String& v) {
  if (v == FCaption) return;
  FCaption = v;
  TextChanged();
}

void TControl::SetShowHint(bool v) {
  FShowHint = v;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool v) {
  FParentShowHint = v;
}

// Climbs while the control follows its parent, then reads the setting of the first one that does
// not follow, or of the topmost control.
bool TControl::HintShowing() const {
  const TControl* c = this;
  while (c->FParentShowHint && c->FParent)
    c = c->FParent;
  return c->FShowHint;
}

void TControl::Invalidate() {
  if (FParent && FVisible) FParent->InvalidateRect(BoundsRect());
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage&) {}

// Each length keeps its own scaling history: entries 0 to 3 for the bounds, 4 to 7 for the
// margins, 8 for the font height. An index must stay with its length, or one length's base would
// be applied to another.
void TControl::ChangeScale(int M, int D) {
  if (M == D) return;
  SetBounds(FScaleLengths[0].Scale(FLeft, M, D), FScaleLengths[1].Scale(FTop, M, D),
            FScaleLengths[2].Scale(FWidth, M, D), FScaleLengths[3].Scale(FHeight, M, D));
  TMargins m{FScaleLengths[4].Scale(FMargins.Left, M, D), FScaleLengths[5].Scale(FMargins.Top, M, D),
             FScaleLengths[6].Scale(FMargins.Right, M, D), FScaleLengths[7].Scale(FMargins.Bottom, M, D)};
  SetMargins(m);
  // An inherited font is not scaled here, since it comes from the parent; scaling it as well would
  // apply the ratio twice.
  if (!FParentFont) {
    FFollowingParent = true; // scaling keeps the font the control's own, not a new choice
    FFont->SetHeight(FScaleLengths[8].Scale(FFont->Height(), M, D));
    FFollowingParent = false;
  }
}

// A click needs a left press noted by MouseDown and a release inside the client area; dragging out
// and letting go cancels it. The press is cleared before Click runs, and Click comes before the
// MouseUp event.
void TControl::DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const bool clicked = FPressed && Button == TMouseButton::mbLeft;
  if (Button == TMouseButton::mbLeft) FPressed = false;
  if (clicked && (FControlStyle & csClickEvents) && ClientRect().Contains(TPoint(X, Y))) Click();
  MouseUp(Button, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // This mark is what lets DispatchMouseUp turn the release into a click, so an override should
  // call the inherited method.
  if (Button == TMouseButton::mbLeft) FPressed = true;
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::VisibleChanged() {
  // The parent is told directly because Invalidate does nothing for a control that is no longer
  // visible, and the area it leaves must be repainted.
  if (FParent) FParent->InvalidateRect(BoundsRect());
  if (!FVisible) Application->ControlHidden(this);
  if (FAlign != TAlign::alNone) RequestAlign();
}

void TControl::EnabledChanged() {
  Invalidate();
}

void TControl::ColorChanged() {
  Invalidate();
}

void TControl::FontChanged() {
  AdjustSize();
  Invalidate();
}

void TControl::TextChanged() {
  AdjustSize();
  Invalidate();
}

bool TControl::CanAutoSize(int&, int&) {
  return false;
}

// CanAutoSize receives the present size and may change it; false leaves the bounds alone. Nothing
// is measured while the control is loading or being destroyed.
void TControl::AdjustSize() {
  if (IsLoading() || IsDestroying()) return;
  int w = FWidth, h = FHeight;
  if (CanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
}

void TControl::UpdateBoundsRect() {}

void TControl::RequestAlign() {
  if (FParent) FParent->Realign();
}

// ---- TWinControl ---------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Children go first, while this window still exists. Each one's destructor calls RemoveControl
// here, which shortens the list and lets the loop end.
TWinControl::~TWinControl() {
  Destroying();
  // A parent frees its children; each leaves this list as it goes.
  while (!FControls.empty())
    delete FControls.back();
  if (FHandle) {
    // The link from window to control is cut before the window is destroyed, so the messages sent
    // by DestroyWindow go to the default procedure and not to a half-destroyed object. The holder
    // gives up the handle first, so it is not destroyed twice.
    HWND h = FHandle.Get();
    ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    (void)FHandle.Release();
    ::DestroyWindow(h);
  }
}

TWinControl* TWinControl::FromHandle(HWND Wnd) noexcept {
  if (!Wnd) return nullptr;
  wchar_t name[64];
  // Compares the 14 characters of the fixed name part and ignores the class style behind them. The
  // user data of a foreign window would be no control pointer at all.
  if (!::GetClassNameW(Wnd, name, 64) || ::wcsncmp(name, L"SigroveControl", 14) != 0) return nullptr;
  // Another running copy of the program has windows of the same class name; their data is an address in
  // that process, meaningless (or even another live control) here.
  DWORD process = 0;
  ::GetWindowThreadProcessId(Wnd, &process);
  if (process != ::GetCurrentProcessId()) return nullptr;
  return reinterpret_cast<TWinControl*>(::GetWindowLongPtrW(Wnd, GWLP_USERDATA));
}

// Makes the window on first need. A control being destroyed is refused, since its destructor would
// not expect a new window.
HWND TWinControl::Handle() {
  if (!FHandle) {
    if (IsDestroying())
      throw EInvalidOperation(L"A window cannot be made for a control that is being destroyed.");
    CreateWnd();
  }
  return FHandle.Get();
}

// Fills in what the window is made with, from the control's present state. Overrides change these
// values before CreateWnd uses them; visibility, enabling and tab stop later go through their own
// change methods.
void TWinControl::CreateParams(TCreateParams& P) {
  P.Caption = Caption();
  P.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (Visible()) P.Style |= WS_VISIBLE;
  if (!Enabled()) P.Style |= WS_DISABLED;
  if (FTabStop) P.Style |= WS_TABSTOP;
  P.X = FLeft;
  P.Y = FTop;
  P.Width = FWidth;
  P.Height = FHeight;
  P.WndParent = Parent() ? Parent()->Handle() : ParentWindow();
}

void TWinControl::CreateWnd() {
  TCreateParams P;
  CreateParams(P);
  // A frame root paints over its child windows: its update region must take in the areas they cover
  // (with WS_CLIPCHILDREN the system would leave them out, and a change inside a child would never reach
  // the root's paint).
  if (ComposesFrames()) P.Style &= ~static_cast<DWORD>(WS_CLIPCHILDREN);
  // Checked here because the system would refuse a child window without a parent with a far less
  // telling error.
  if ((P.Style & WS_CHILD) && !P.WndParent)
    throw EInvalidOperation(L"Control \"" + Name() + L"\" has no parent window.");
  CreateWindowHandle(P);
  // The children need this window's handle as their parent, so theirs are made last.
  CreateChildHandles();
}

void TWinControl::CreateWindowHandle(const TCreateParams& P) {
  // A window belongs to the thread that makes it: made on a worker, its messages would wait for a loop
  // that never runs.
  SIGROVE_ASSERT_MAIN_THREAD(L"Making a window");
  const String& cls = RegisteredClass(P.ClassStyle);
  // Making one window can cause another to be made from within its messages, so the outer control
  // is remembered and put back afterwards.
  TWinControl* previous = gCreating;
  gCreating = this;
  HWND h = ::CreateWindowExW(P.ExStyle, cls.c_str(), P.Caption.c_str(), P.Style, P.X, P.Y, P.Width, P.Height,
                             P.WndParent, nullptr, ::GetModuleHandleW(nullptr), this);
  gCreating = previous;
  if (!h) {
    // Read before the message text is built, since the calls made for it could replace the error
    // code.
    const DWORD err = ::GetLastError();
    throw EOutOfResources(L"The window of \"" + (Name().empty() ? ClassName() : Name()) +
                          L"\" could not be made (" + SystemErrorText(err) + L").");
  }
  // Normally ControlWindowProc has already stored the handle at the window's first message; this
  // covers a window that was made without that happening.
  if (!FHandle) {
    FHandle.Reset(h);
    ::SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Keep the child order in the z-order: below the next later sibling that already has a window.
  if (Parent()) {
    HWND above = HWND_TOP;
    auto& sib = Parent()->FControls;
    // The search finds the control, because InsertControl puts it in the list before setting its
    // parent, and RemoveControl clears the parent after taking it out.
    auto it = std::find(sib.begin(), sib.end(), this);
    for (++it; it != sib.end(); ++it)
      if (auto* w = dynamic_cast<TWinControl*>(*it); w && w->HandleAllocated()) {
        above = w->FHandle.Get();
        break;
      }
    ::SetWindowPos(h, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void TWinControl::CreateChildHandles() {
  // Goes by index and reads the size each time, since making a child's window runs code that may
  // add controls. Children that already have a window are passed over.
  for (size_t i = 0; i < FControls.size(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(FControls[i]); w && !w->HandleAllocated()) w->CreateWnd();
}

void TWinControl::DestroyWnd() {
  if (!FHandle) return;
  // WM_NCDESTROY (here and in every child window) lets go of the holders.
  ::DestroyWindow(FHandle.Get());
  // When WM_NCDESTROY came through WndProc the holder is empty by now; otherwise the handle is
  // dropped here without a second DestroyWindow.
  if (FHandle) (void)FHandle.Release();
}

void TWinControl::DestroyHandle() {
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  HandleNeeded();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L").");
  return FControls[static_cast<size_t>(Index)];
}

bool TWinControl::ContainsControl(const TControl* Control) const {
  for (const TControl* c = Control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

// Puts the control last, which means topmost: ControlAtPos searches from the end and painting goes
// from the start. The list and the parent pointer are set before a window is made or a colour
// inherited, as both steps rely on them.
void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  Control->FParent = this;
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    FTabList.push_back(w);
    // A window that already exists is moved under this one and turned from a popup into a child,
    // then placed again because its coordinates now count from the new parent's client area.
    if (w->HandleAllocated()) {
      ::SetParent(w->FHandle.Get(), Handle());
      ::SetWindowLongPtrW(w->FHandle.Get(), GWL_STYLE,
                          (::GetWindowLongPtrW(w->FHandle.Get(), GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
      w->UpdateBoundsRect();
    } else if (HandleAllocated()) {
      // With no window here yet, nothing is made now; CreateChildHandles does it when this control
      // gets its own.
      w->CreateWnd();
    }
  }
  // Colour and font are taken over once the control is in the tree; each call does nothing if the
  // control does not follow its parent.
  Control->ParentColorChanged();
  Control->ParentFontChanged();
  if (Control->Visible()) Control->Invalidate();
  if (Control->Align() != TAlign::alNone) Realign();
}

// Undoes the insertion: repaints the area, drops the list entry and any mouse capture, and clears
// the parent. The area is invalidated first, while the control still counts as a child. A parent
// that is being destroyed neither repaints nor realigns.
void TWinControl::RemoveControl(TControl* Control) {
  if (Control->Visible() && !IsDestroying()) InvalidateRect(Control->BoundsRect());
  std::erase(FControls, Control);
  if (auto* w = dynamic_cast<TWinControl*>(Control)) std::erase(FTabList, w);
  if (FCaptureControl == Control) FCaptureControl = nullptr;
  Control->FParent = nullptr;
  // A child window cannot stay under its former parent, so it is destroyed and made again when
  // next needed. Forms keep theirs, and a control in destruction handles its own.
  if (auto* w = dynamic_cast<TWinControl*>(Control);
      w && w->HandleAllocated() && !w->IsDestroying() && !dynamic_cast<TForm*>(w))
    w->DestroyHandle();
  if (Control->Align() != TAlign::alNone && !IsDestroying()) Realign();
}

// Takes a point in this window's client coordinates and searches from the last child to the first,
// so the one painted on top wins. HitTestAt gets the point relative to the child and may still
// refuse it, as for a shape that does not fill its bounds.
TControl* TWinControl::ControlAtPos(TPoint p, bool AllowDisabled, bool AllowWinControls) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    if (!AllowWinControls && IsWinControl(c)) continue;
    if (c->BoundsRect().Contains(p) && c->HitTestAt(TPoint(p.X - c->Left(), p.Y - c->Top()))) return c;
  }
  return nullptr;
}

// Windowed children are left out because the system sends them their own mouse messages. A point
// over a disabled graphic control, or over none, falls to this window itself, so the result is
// never null.
TControl* TWinControl::MouseTarget(TPoint p) const {
  TControl* c = ControlAtPos(p, false, false);
  return c ? c : const_cast<TWinControl*>(this);
}

void TWinControl::Broadcast(TMessage& Message) {
  // A copy: a handler may add or remove children.
  std::vector<TControl*> list = FControls;
  for (TControl* c : list) {
    // An earlier handler may have freed this control; the pointer is only compared, not used,
    // until it is found in the present list.
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
    c->WndProc(Message);
    if (Message.Result != 0) break;
  }
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  auto& l = Parent()->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

// The control is taken out before the index is limited, so the position counts among the other
// siblings. With two others, 0 puts it first and 2 or more puts it last.
void TWinControl::SetTabOrder(int v) {
  if (!Parent()) return;
  auto& l = Parent()->FTabList;
  std::erase(l, this);
  v = std::clamp(v, 0, static_cast<int>(l.size()));
  l.insert(l.begin() + v, this);
}

// A hidden or disabled ancestor blocks the focus as well, so the whole chain up to the top is
// checked.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  return FHandle && ::GetFocus() == FHandle.Get();
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(L"Cannot focus a disabled or invisible window.");
  ::SetFocus(Handle());
}

// Goes depth first: a control comes just before its own children, and they come before its next
// sibling. This is the order in which Tab visits the window.
void TWinControl::CollectTabList(std::vector<TWinControl*>& List) const {
  for (TWinControl* w : FTabList) {
    List.push_back(w);
    w->CollectTabList(List);
  }
}

// Walks round the flattened tab list once, wrapping at the ends, and returns the first control
// that can take the focus. The last step comes back to Current, so a sole candidate is returned
// itself; null means that none can take it.
TWinControl* TWinControl::FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop) const {
  std::vector<TWinControl*> list;
  CollectTabList(list);
  if (list.empty()) return nullptr;
  const int n = static_cast<int>(list.size());
  int start = static_cast<int>(std::find(list.begin(), list.end(), Current) - list.begin());
  // An unknown or null Current starts just outside the range: with four controls, forward begins
  // at 3 so that the first one tried is 0, and backward begins at 0 so that it is 3.
  if (start == n) start = GoForward ? n - 1 : 0;
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* w = list[static_cast<size_t>(i)];
    if (w == Current && k < n - 1) continue;
    if ((!CheckTabStop || w->TabStop()) && w->CanFocus() && w->ControlCount() == 0) return w;
    if ((!CheckTabStop || w->TabStop()) && w->CanFocus()) return w;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  if (TWinControl* w = FindNextControl(Current, GoForward, CheckTabStop)) w->SetFocus();
}

// Pairs with DisableAlign, and the pairs nest: the outermost one runs a single layout if one was
// asked for meanwhile.
void TWinControl::EnableAlign() {
  if (--FAlignLevel == 0 && FAlignPending) Realign();
}

// While the level is raised, or during loading or destruction, a request is just noted. A new
// layout starts from the full align area, since AlignControls uses the rectangle up.
void TWinControl::Realign() {
  if (FAlignLevel > 0 || IsLoading() || IsDestroying()) {
    FAlignPending = true;
    return;
  }
  FAlignPending = false;
  // Placing the children makes them request alignment again; with the level raised those requests
  // do not start a layout inside this one. Leaving lowers the level without running them.
  ++FAlignLevel;
  TScopeExit leave([this]() noexcept { --FAlignLevel; });
  TRect r = AlignRect();
  AlignControls(r);
}

// Works in fixed order, top, bottom, left, right, client, and each placed child cuts its strip off
// R. In a 400 by 300 area a top child 30 high with margins of 5 uses 40, so a left child 100 wide
// starts at y 40 and a client child gets x 100 to 400. On one side, earlier children in the list
// lie nearer the edge.
void TWinControl::AlignControls(TRect& R) {
  static constexpr TAlign Order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                                     TAlign::alClient};
  // A maximised child form covers the whole client area, whatever else is aligned.
  for (TControl* c : FControls)
    if (auto* f = dynamic_cast<TForm*>(c); f && f->Visible() && f->WindowState() == TWindowState::wsMaximized)
      f->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  for (TAlign a : Order) {
    for (TControl* c : FControls) {
      if (c->Align() != a || !c->Visible()) continue;
      TMargins m = c->AlignWithMargins() ? c->Margins() : TMargins{0, 0, 0, 0};
      const int w = std::max(R.Width() - m.Left - m.Right, 0);
      const int h = std::max(R.Height() - m.Top - m.Bottom, 0);
      switch (a) {
      case TAlign::alTop:
        c->SetBounds(R.Left + m.Left, R.Top + m.Top, w, c->Height());
        // The height is read after SetBounds, because the control may have settled on another size
        // than the one it had; the next child must start where this one really ends.
        R.Top += c->Height() + m.Top + m.Bottom;
        break;
      case TAlign::alBottom:
        c->SetBounds(R.Left + m.Left, R.Bottom - m.Bottom - c->Height(), w, c->Height());
        R.Bottom -= c->Height() + m.Top + m.Bottom;
        break;
      case TAlign::alLeft:
        c->SetBounds(R.Left + m.Left, R.Top + m.Top, c->Width(), h);
        R.Left += c->Width() + m.Left + m.Right;
        break;
      case TAlign::alRight:
        c->SetBounds(R.Right - m.Right - c->Width(), R.Top + m.Top, c->Width(), h);
        R.Right -= c->Width() + m.Left + m.Right;
        break;
      case TAlign::alClient:
        // The client child does not reduce R, so several of them share the same rectangle and lie
        // over each other.
        c->SetBounds(R.Left + m.Left, R.Top + m.Top, w, h);
        break;
      case TAlign::alNone:
        break;
      }
    }
  }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Compared before the inherited call overwrites the fields, and with the same limit at zero, so
  // that children are laid out again only for a real change of size.
  const bool resized = std::max(AWidth, 0) != FWidth || std::max(AHeight, 0) != FHeight;
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized) Realign();
}

void TWinControl::UpdateBoundsRect() {
  // Skipped while WMWindowPosChanged is copying the window's own position into the fields: the
  // window is already there.
  if (FHandle && !FUpdatingFromWindow)
    ::SetWindowPos(FHandle.Get(), nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// With a window, the system's client area counts, which leaves out borders and a title bar; before
// that the bounds are the best answer.
TRect TWinControl::ClientRect() const {
  if (FHandle) {
    RECT r;
    ::GetClientRect(FHandle.Get(), &r);
    return r;
  }
  return TControl::ClientRect();
}

TPoint TWinControl::ClientToScreen(TPoint p) const {
  if (FHandle) {
    POINT q = p;
    ::ClientToScreen(FHandle.Get(), &q);
    return q;
  }
  return TControl::ClientToScreen(p);
}

TPoint TWinControl::ScreenToClient(TPoint p) const {
  if (FHandle) {
    POINT q = p;
    ::ScreenToClient(FHandle.Get(), &q);
    return q;
  }
  return TControl::ScreenToClient(p);
}

namespace {

// Adds r (client coordinates) to a frame root's next frame; the child windows there need no paint of their
// own, since the frame takes them in.
void InvalidateFrame(HWND Root, const TRect& r) {
  RECT rc = r;
  ::RedrawWindow(Root, &rc, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
}

} // namespace

void TWinControl::Invalidate() {
  SIGROVE_ASSERT_MAIN_THREAD(L"Invalidating a control");
  if (FHandle) InvalidateRect(ClientRect());
}

void TWinControl::InvalidateRect(const TRect& r, bool Erase) {
  SIGROVE_ASSERT_MAIN_THREAD(L"Invalidating a control");
  if (!FHandle) return;
  TWinControl* root = FrameRoot();
  if (root == this) {
    // The frame takes in the child windows there: they need no paint of their own.
    RECT rc = r;
    ::RedrawWindow(FHandle.Get(), &rc, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | (Erase ? RDW_ERASE : 0));
    return;
  }
  // A window of a composed frame is painted by its root only; an area out of sight needs no new frame.
  if (!root->FHandle || !::IsWindowVisible(FHandle.Get())) return;
  // The area is moved into the root's coordinates, since the root paints this window's part of the
  // frame.
  InvalidateFrame(root->FHandle.Get(), RectInFrameRoot(r, *root));
}

void TWinControl::Update() {
  SIGROVE_ASSERT_MAIN_THREAD(L"Painting a control");
  TWinControl* root = FrameRoot();
  // Only the root has a paint to bring forward: a window within its frame passes its own paint
  // request on to it.
  if (root->FHandle) ::UpdateWindow(root->FHandle.Get());
}

// The nearest control, this one included, that composes frames; without one, the topmost control
// serves as root.
TWinControl* TWinControl::FrameRoot() noexcept {
  TWinControl* c = this;
  while (!c->ComposesFrames() && c->Parent())
    c = c->Parent();
  return c;
}

// Both windows must exist. The two corners are mapped as points, so nested parents and their
// borders are accounted for by the system.
TRect TWinControl::RectInFrameRoot(const TRect& r, TWinControl& Root) const {
  RECT rc = r;
  ::MapWindowPoints(FHandle.Get(), Root.FHandle.Get(), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// Holds back alignment while this control and its children are scaled, since a layout with some
// lengths scaled and others not would give wrong sizes. The list is copied because scaling runs
// handlers, and alignment is released on an exception too.
void TWinControl::ChangeScale(int M, int D) {
  if (M == D) return;
  DisableAlign();
  try {
    TControl::ChangeScale(M, D);
    std::vector<TControl*> list = FControls;
    for (TControl* c : list)
      c->ChangeScale(M, D);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

// Hiding keeps the window, so showing it again is cheap. A control first shown under a parent that
// has a window gets its own now. The application is told of hiding so that a hint or the hovered
// control inside it is let go.
void TWinControl::VisibleChanged() {
  if (FHandle)
    ::SetWindowPos(FHandle.Get(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                       (Visible() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  else if (Visible() && Parent() && Parent()->HandleAllocated())
    CreateWnd();
  if (!Visible()) Application->ControlHidden(this);
  if (Align() != TAlign::alNone) RequestAlign();
}

void TWinControl::EnabledChanged() {
  if (FHandle) ::EnableWindow(FHandle.Get(), Enabled());
  Invalidate();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  std::vector<TControl*> list = FControls;
  for (TControl* c : list)
    c->ParentColorChanged();
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  std::vector<TControl*> list = FControls;
  for (TControl* c : list)
    c->ParentFontChanged();
}

void TWinControl::TextChanged() {
  if (FHandle) ::SetWindowTextW(FHandle.Get(), Caption().c_str());
  TControl::TextChanged();
}

void TWinControl::EraseBackground(HDC DC) {
  RECT r;
  ::GetClientRect(FHandle.Get(), &r);
  THBrush brush(::CreateSolidBrush(ColorToRGB(Color())));
  ::FillRect(DC, &r, brush.Get());
}

void TWinControl::PaintWindow(HDC) {}

// Draws the children that have no window, in list order, so later ones lie on top. Each gets the
// origin at its own corner, added to the DC's present one because the DC may already be shifted
// into a frame, and is clipped to its size.
void TWinControl::PaintControls(HDC DC, const TRect& Clip) {
  POINT org;
  ::GetViewportOrgEx(DC, &org);
  std::vector<TControl*> list = FControls;
  for (TControl* c : list) {
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible() || IntersectRect(g->BoundsRect(), Clip).IsEmpty()) continue;
    // Restores origin and clipping before the next child; without it each shift and clip would add
    // to the last.
    TSaveDC save(DC);
    ::SetViewportOrgEx(DC, org.x + g->Left(), org.y + g->Top(), nullptr);
    ::IntersectClipRect(DC, 0, 0, g->Width(), g->Height());
    g->PaintOn(DC);
  }
}

void TWinControl::PaintTo(HDC DC, int X, int Y) {
  SIGROVE_ASSERT_MAIN_THREAD(L"Painting a control");
  PaintTree(DC, X, Y, false);
}

// Paints this control and those below it at X, Y: background, own content, graphic children, then
// windowed children, which therefore cover the graphic ones. With Frame set, children composing
// their own frames are left out, as they paint themselves; PaintTo clears it to get the whole
// picture.
void TWinControl::PaintTree(HDC DC, int X, int Y, bool Frame) {
  TSaveDC save(DC);
  POINT org;
  ::GetViewportOrgEx(DC, &org);
  ::SetViewportOrgEx(DC, org.x + X, org.y + Y, nullptr);
  const TRect client = ClientRect();
  ::IntersectClipRect(DC, 0, 0, client.Width(), client.Height());
  RECT box;
  // Nothing of this window can show, so its subtree is skipped. The box is in the shifted
  // coordinates, so below it can be compared with the children's bounds directly.
  if (::GetClipBox(DC, &box) == NULLREGION) return;
  // An opaque control fills its whole area itself, so a background would be drawn for nothing.
  if (FHandle && !(FControlStyle & csOpaque)) EraseBackground(DC);
  PaintWindow(DC);
  PaintControls(DC, IntersectRect(client, TRect(box)));
  std::vector<TControl*> list = FControls;
  for (TControl* c : list) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (!w || !w->Visible() || !w->HandleAllocated() || (Frame && w->ComposesFrames())) continue;
    if (IntersectRect(w->BoundsRect(), TRect(box)).IsEmpty()) continue;
    w->PaintTree(DC, w->Left(), w->Top(), Frame);
  }
}

namespace {

// Out = From + (To - From) * Amount / 255 per channel, truncated toward From: the colour arithmetic of the
// theme's fades, so a cross-faded field of one colour shows the blended colour exactly.
// A pixel's lightness, 0 to 255000 (blue, green, red in memory).
int Lightness(const std::uint8_t* P) noexcept {
  return P[2] * 299 + P[1] * 587 + P[0] * 114;
}

// Out, From and To must have the same pixel format and cover Area, as one pixel size is used for
// all three. Amount runs from 0, which shows From, to 255, which shows To.
void BlendFrames(TBitmap& Out, const TBitmap& From, const TBitmap& To, const TRect& Area, int Amount) {
  const int bpp = Out.BytesPerPixel();
  // Which way most of the frame goes (light to dark, say), from a sample of it: the background. Text goes
  // the other way, and blended at the background's pace it would pass through the background's own colour
  // half way, its glyphs melting into it (hollow outlines) for a few frames. Such pixels change at once,
  // half way: the old text stays on the background as it darkens, then the new text on the rest.
  long long drift = 0;
  const int w = std::min(From.Width(), To.Width()), h = std::min(From.Height(), To.Height());
  for (int y = 0; y < h; y += 3) {
    const std::uint8_t* f = From.ScanLine(y);
    const std::uint8_t* t = To.ScanLine(y);
    for (int x = 0; x < w; x += 3)
      drift += Lightness(t + x * bpp) - Lightness(f + x * bpp);
  }
  const int way = drift > 0 ? 1 : drift < 0 ? -1 : 0;
  constexpr int Against = 40 * 1000; // going the other way by more than this: text, not background
  for (int y = Area.Top; y < Area.Bottom; ++y) {
    std::uint8_t* o = Out.ScanLine(y) + Area.Left * bpp;
    const std::uint8_t* f = From.ScanLine(y) + Area.Left * bpp;
    const std::uint8_t* t = To.ScanLine(y) + Area.Left * bpp;
    for (int x = 0; x < Area.Width(); ++x, o += bpp, f += bpp, t += bpp) {
      // On a change from white to black the direction is -1: text going from black to white gives
      // -255000 and switches at Amount 128, while a pixel rising by 30 grey levels gives -30000
      // and is still blended.
      if (way != 0 && (Lightness(t) - Lightness(f)) * way < -Against) {
        const std::uint8_t* shown = Amount < 128 ? f : t;
        for (int i = 0; i < bpp; ++i)
          o[i] = shown[i];
        continue;
      }
      // Going from 200 to 100 at Amount 64 gives 200 - 25 = 175; the division cuts toward zero, so
      // the result never passes either end.
      for (int i = 0; i < bpp; ++i)
        o[i] = static_cast<std::uint8_t>(f[i] + ((t[i] - f[i]) * Amount) / 255);
    }
  }
}

} // namespace

// Moves the pending paint areas of the windows below into the root's and marks them valid, so the
// system does not ask each of them again. It goes on below a child that has nothing pending, since
// that child's own children may have. A child with its own frames is left alone with all it
// contains.
void TWinControl::GatherChildPaints(TWinControl& Root) {
  for (TControl* c : FControls) {
    auto* w = dynamic_cast<TWinControl*>(c);
    if (!w || !w->FHandle || w->ComposesFrames()) continue;
    RECT r;
    if (::GetUpdateRect(w->FHandle.Get(), &r, FALSE)) {
      InvalidateFrame(Root.FHandle.Get(), w->RectInFrameRoot(r, Root));
      ::ValidateRect(w->FHandle.Get(), nullptr);
    }
    w->GatherChildPaints(Root);
  }
}

// In a root, draws the changed area into the kept frame bitmap and copies it to the screen in one
// step, so no half-painted state shows. In another window, hands the area to the root. Validating
// is needed in both cases, or the system would go on sending WM_PAINT.
void TWinControl::WMPaint(TMessage&) {
  TWinControl* root = FrameRoot();
  if (root != this) {
    // The system asks this window to paint (it was shown, uncovered or resized): its root paints the area
    // in its next frame, and this window is left valid.
    RECT r;
    if (::GetUpdateRect(FHandle.Get(), &r, FALSE) && root->FHandle)
      InvalidateFrame(root->FHandle.Get(), RectInFrameRoot(r, *root));
    ::ValidateRect(FHandle.Get(), nullptr);
    return;
  }
  // What the system asked of the windows of this frame (shown, hidden, uncovered) belongs to this frame.
  GatherChildPaints(*this);
  // Comes after gathering: BeginPaint takes the update area and clears it, so children's areas
  // added later would need another paint.
  TPaintDC paint(FHandle.Get());
  const TRect client = ClientRect();
  TRect clip = IntersectRect(TRect(paint.Info().rcPaint), client);
  if (client.IsEmpty()) return;
  // A new size needs a new bitmap, painted in full. The old fade picture no longer fits the size,
  // so the fade is dropped.
  if (!FFrame || FFrame->Width() != client.Width() || FFrame->Height() != client.Height()) {
    FFrame = std::make_unique<TBitmap>(client.Width(), client.Height(), TPixelFormat::pf24bit);
    FFadeFrom.reset();
    clip = client;
  }
  if (clip.IsEmpty()) return;
  // During a fade each pixel may change with the amount, so the whole client area is drawn and
  // copied.
  if (FFadeFrom) clip = client;
  HDC mem = FFrame->Canvas().Handle();
  {
    TSaveDC save(mem);
    ::IntersectClipRect(mem, clip.Left, clip.Top, clip.Right, clip.Bottom);
    PaintTree(mem, 0, 0, true);
  }
  ::GdiFlush();
  TBitmap* shown = FFrame.get();
  // The blend goes into a bitmap of its own; FFrame keeps the finished new state, from which the
  // next step of the fade is blended.
  std::unique_ptr<TBitmap> blended;
  if (FFadeFrom) {
    blended = std::make_unique<TBitmap>(client.Width(), client.Height(), TPixelFormat::pf24bit);
    BlendFrames(*blended, *FFadeFrom, *FFrame, client, FFadeAmount);
    shown = blended.get();
  }
  // One copy over the whole area, the windowed children included (a DC that does not clip them); children
  // that compose their own frames keep their part.
  const TWindowDC dc(FHandle.Get(), ::GetDCEx(FHandle.Get(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS));
  if (!dc) return;
  const HDC screen = dc.Get();
  ::IntersectClipRect(screen, clip.Left, clip.Top, clip.Right, clip.Bottom);
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c);
        w && w->ComposesFrames() && w->HandleAllocated() && ::IsWindowVisible(w->FHandle.Get())) {
      const TRect b = w->BoundsRect();
      ::ExcludeClipRect(screen, b.Left, b.Top, b.Right, b.Bottom);
    }
  ::BitBlt(screen, clip.Left, clip.Top, clip.Width(), clip.Height(), shown->Canvas().Handle(), clip.Left,
           clip.Top, SRCCOPY);
}

// Keeps a copy of the picture now shown as the start of a fade, so it must be called before the
// change is painted. Then SetFrameFadeAmount moves the blend on and EndFrameFade finishes it. All
// three pass the call to the frame root, which owns the bitmaps.
void TWinControl::BeginFrameFade() {
  TWinControl* root = FrameRoot();
  if (root != this) return root->BeginFrameFade();
  if (!FFrame) return; // nothing shown yet: the first frame shows the new state
  auto from = std::make_unique<TBitmap>(FFrame->Width(), FFrame->Height(), TPixelFormat::pf24bit);
  ::GdiFlush();
  if (FFadeFrom) {
    // A fade replaced mid-way starts from what its predecessor shows now.
    BlendFrames(*from, *FFadeFrom, *FFrame, TRect(0, 0, FFrame->Width(), FFrame->Height()), FFadeAmount);
  } else {
    ::BitBlt(from->Canvas().Handle(), 0, 0, FFrame->Width(), FFrame->Height(), FFrame->Canvas().Handle(), 0,
             0, SRCCOPY);
    ::GdiFlush();
  }
  FFadeFrom = std::move(from);
  // Amount 0 goes on showing the old picture, so a paint that comes before the first step does not
  // flash the new state.
  FFadeAmount = 0;
}

void TWinControl::SetFrameFadeAmount(int Amount) {
  TWinControl* root = FrameRoot();
  if (root != this) return root->SetFrameFadeAmount(Amount);
  FFadeAmount = std::clamp(Amount, 0, 255);
  // The whole client area is asked for, as the blend changes it all; without a fade the amount is
  // stored and nothing is repainted.
  if (FFadeFrom && FHandle) InvalidateFrame(FHandle.Get(), ClientRect());
}

void TWinControl::EndFrameFade() {
  TWinControl* root = FrameRoot();
  if (root != this) return root->EndFrameFade();
  if (!FFadeFrom) return;
  FFadeFrom.reset();
  FFadeAmount = 255;
  // One more paint without the older picture, so the plain new frame is what stays on screen.
  if (FHandle) InvalidateFrame(FHandle.Get(), ClientRect());
}

// Finds the control meant, turns the point into its coordinates and dispatches the event. While a
// graphic child holds the capture it gets the messages wherever the pointer is, so local points
// may be negative or beyond its size.
void TWinControl::MouseMessage(TMessage& M) {
  const TPoint p(GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
  const TShiftState shift = MouseShiftState(M.WParam);
  TControl* target = FCaptureControl ? FCaptureControl : MouseTarget(p);
  const TPoint local = target == this ? p : TPoint(p.X - target->Left(), p.Y - target->Top());
  TMouseButton button = TMouseButton::mbLeft;
  switch (M.Msg) {
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_RBUTTONDBLCLK:
    button = TMouseButton::mbRight;
    break;
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MBUTTONDBLCLK:
    button = TMouseButton::mbMiddle;
    break;
  default:
    break;
  }
  switch (M.Msg) {
  case WM_MOUSEMOVE:
    // The system reports a leave once per request, so tracking is asked for again at the first
    // move after WM_MOUSELEAVE cleared the flag.
    if (!FTrackingMouse) {
      TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, FHandle.Get(), 0};
      FTrackingMouse = ::TrackMouseEvent(&t) != FALSE;
    }
    // Enter and leave events are sent before the move, so a control hears that the mouse came in
    // before it hears of movement.
    Application->MouseOver(target);
    target->DispatchMouseMove(shift, local.X, local.Y);
    break;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK: {
    Application->DismissHint();
    // The capture belongs to a window, so this one takes it and remembers the graphic child it is
    // for. When the target is the window itself, no child is noted.
    if (target->ControlStyle() & csCaptureMouse) {
      if (target != this) FCaptureControl = target;
      ::SetCapture(FHandle.Get());
    }
    const bool dbl = M.Msg == WM_LBUTTONDBLCLK || M.Msg == WM_RBUTTONDBLCLK || M.Msg == WM_MBUTTONDBLCLK;
    // A control without csDoubleClicks gets the second press as a plain one, so quick clicking on
    // it loses no press. Otherwise the double-click event comes first, for the left button alone,
    // and the press follows marked ssDouble.
    if (dbl && (target->ControlStyle() & csDoubleClicks)) {
      if (button == TMouseButton::mbLeft) target->DispatchDblClick();
      target->DispatchMouseDown(button, shift | ssDouble, local.X, local.Y);
    } else {
      target->DispatchMouseDown(button, shift, local.X, local.Y);
    }
    break;
  }
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_MBUTTONUP:
    // Capture ends before the release is dispatched, so a handler that opens a menu or dialog does
    // not run with the mouse still held. The target was chosen above and still gets the event.
    FCaptureControl = nullptr;
    if (::GetCapture() == FHandle.Get()) ::ReleaseCapture();
    target->DispatchMouseUp(button, shift, local.X, local.Y);
    break;
  default:
    break;
  }
}

// Copies a move or resize made by the system or the user into the control's fields, which then
// runs Resize and alignment. A minimised window is left out, since its place then is not one to
// keep.
void TWinControl::WMWindowPosChanged(TMessage& M) {
  const auto* wp = reinterpret_cast<const WINDOWPOS*>(M.LParam);
  if (!(wp->flags & SWP_NOSIZE) || !(wp->flags & SWP_NOMOVE)) {
    if (!::IsIconic(FHandle.Get())) {
      RECT r;
      ::GetWindowRect(FHandle.Get(), &r);
      // Screen coordinates are turned into the parent's for child windows. The style is checked
      // because GetParent also returns the owner of a popup, whose bounds stay in screen
      // coordinates.
      if (HWND parent = ::GetParent(FHandle.Get());
          parent && (::GetWindowLongPtrW(FHandle.Get(), GWL_STYLE) & WS_CHILD))
        ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
      const TRect b(r);
      if (b != BoundsRect()) {
        FUpdatingFromWindow = true;
        TScopeExit done([this]() noexcept { FUpdatingFromWindow = false; });
        SetBounds(b.Left, b.Top, b.Width(), b.Height());
      }
    }
  }
  DefaultHandler(M);
}

// Answers for this window's client area alone; a false result leaves borders and child windows to
// the default handling. A cursor set on the screen object, such as an hourglass, goes before the
// control's own.
bool TWinControl::WMSetCursor(TMessage& M) {
  if (reinterpret_cast<HWND>(M.WParam) != FHandle.Get() || LOWORD(M.LParam) != HTCLIENT) return false;
  TCursor cursor = Screen->Cursor();
  if (cursor == TCursor::crDefault) {
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(FHandle.Get(), &p);
    TControl* target = FCaptureControl ? FCaptureControl : MouseTarget(TPoint(p));
    cursor = target->Cursor();
  }
  ::SetCursor(CursorHandle(cursor));
  M.Result = TRUE;
  return true;
}

// The key passes through the form when it previews keys, this control, navigation and the default
// handling, in that order. Handlers get it by reference, and one that sets it to 0 stops the steps
// after it.
void TWinControl::WMKeyDown(TMessage& M, bool Down) {
  WORD key = static_cast<WORD>(M.WParam);
  const TShiftState shift = KeyboardShiftState();
  TForm* form = ParentForm();
  if (form && form != this && form->KeyPreview()) {
    auto* preview = static_cast<TWinControl*>(form);
    if (Down)
      preview->KeyDown(key, shift);
    else
      preview->KeyUp(key, shift);
  }
  if (key) {
    if (Down)
      KeyDown(key, shift);
    else
      KeyUp(key, shift);
  }
  if (key && Down) NavigationKey(key, shift);
  // The system gets the original message, so a key that a handler exchanged for another one
  // affects later handlers and navigation, not the default handling.
  if (key) DefaultHandler(M);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(wchar_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

// Tab and the arrow keys move the focus, Shift+Tab backwards; with Ctrl or Alt held they are left
// alone. Arrows also reach controls that are no tab stops, as CheckTabStop is set for Tab only.
void TWinControl::NavigationKey(WORD Key, TShiftState Shift) {
  if (Shift & (ssCtrl | ssAlt)) return;
  bool forward;
  switch (Key) {
  case VK_TAB:
    forward = !(Shift & ssShift);
    break;
  case VK_RIGHT:
  case VK_DOWN:
    forward = true;
    break;
  case VK_LEFT:
  case VK_UP:
    forward = false;
    break;
  default:
    return;
  }
  TWinControl* root = ParentForm();
  if (!root) root = this;
  root->SelectNext(this, forward, Key == VK_TAB);
  // The keyboard is in use: the focused control shows its focus cue again, as the dialog manager tells
  // controls after a mouse click hid it (also when the focus stayed on the window's only tab stop).
  if (HWND focus = ::GetFocus())
    ::SendMessageW(focus, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

void TWinControl::DoEnter() {
  // The form remembers which of its controls has the focus; a form that gets it itself is not
  // entered as its own active control.
  if (TForm* f = ParentForm(); f && f != this) f->SetActiveControl(this);
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::DefaultHandler(TMessage& M) {
  if (FHandle) M.Result = ::DefWindowProcW(FHandle.Get(), M.Msg, M.WParam, M.LParam);
}

void TWinControl::SetAccessibleSource(TAccessibleSource Source) {
  // An empty source removes the answering object, and WM_GETOBJECT then goes to the default
  // handling.
  FAccessible = Source ? std::make_unique<TAccessibleHost>(std::move(Source)) : nullptr;
}

// Messages that end in return are finished here; those that break out go on to DefWindowProcW at
// the end. An override should pass on what it does not handle.
void TWinControl::WndProc(TMessage& M) {
  switch (M.Msg) {
  case WM_GETOBJECT:
    if (LRESULT Result = 0; FAccessible && FAccessible->Answer(M.WParam, M.LParam, Result)) {
      M.Result = Result;
      return;
    }
    break;
  case WM_PAINT:
    WMPaint(M);
    return;
  case WM_ERASEBKGND:
    // A nonzero answer says the background is done, which keeps the system from clearing the
    // window and making it flicker.
    M.Result = 1;
    return; // painted with the rest in WM_PAINT
  case WM_PRINTCLIENT:
    PaintTo(reinterpret_cast<HDC>(M.WParam), 0, 0);
    return;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MBUTTONDBLCLK:
    MouseMessage(M);
    DefaultHandler(M);
    return;
  case WM_MOUSELEAVE:
    FTrackingMouse = false;
    Application->MouseLeftWindow(this);
    return;
  case WM_CAPTURECHANGED:
    FCaptureControl = nullptr;
    break;
  case WM_SETCURSOR:
    if (WMSetCursor(M)) return;
    break;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    WMKeyDown(M, true);
    return;
  case WM_KEYUP:
  case WM_SYSKEYUP:
    WMKeyDown(M, false);
    return;
  // Follows the pattern of the key messages: the previewing form first, then the control, and a
  // character set to 0 goes no further.
  case WM_CHAR: {
    wchar_t ch = static_cast<wchar_t>(M.WParam);
    TForm* form = ParentForm();
    if (form && form != this && form->KeyPreview()) static_cast<TWinControl*>(form)->KeyPress(ch);
    if (ch) KeyPress(ch);
    if (ch) DefaultHandler(M);
    return;
  }
  case WM_GETDLGCODE:
    // Inside a dialog loop this keeps the dialog manager from taking Tab, arrows and characters,
    // so they arrive here and NavigationKey can act on them.
    M.Result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    return;
  case WM_SETFOCUS:
    DefaultHandler(M);
    DoEnter();
    return;
  case WM_KILLFOCUS:
    DefaultHandler(M);
    DoExit();
    return;
  case WM_WINDOWPOSCHANGED:
    WMWindowPosChanged(M);
    return;
  case WM_NCDESTROY:
    TControlCanvas::FreeDeviceContexts(); // none may outlive the window it was borrowed from
    // The default handling needs the handle, so it comes before the link is cut. The holder then
    // gives the handle up without destroying it, as the window is already going, and the control
    // is free to make another.
    DefaultHandler(M);
    ::SetWindowLongPtrW(FHandle.Get(), GWLP_USERDATA, 0);
    (void)FHandle.Release();
    FTrackingMouse = false;
    return;
  default:
    break;
  }
  DefaultHandler(M);
}

// The control is found through the window's user data. Before creation has finished that is still
// empty, and the control noted in gCreating is used.
LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* control = reinterpret_cast<TWinControl*>(::GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // The first message of a new window ties window and control together, so code run by it can
  // already use the handle. The check for an empty FHandle keeps a control from being tied to a
  // second window.
  if (!control && gCreating && !gCreating->FHandle) {
    control = gCreating;
    control->FHandle.Reset(Wnd);
    ::SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  if (!control) return ::DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{Msg, WParam, LParam, 0};
  try {
    control->WndProc(m);
  } catch (...) {
    // An exception must not unwind through the system's frames: report it and go on.
    Application->HandleException(control);
    m.Result = 0;
  }
  return m.Result;
}

// ---- TControlCanvas -----------------------------------------------------------------------------------

namespace {
// Canvases that hold a device context taken for drawing outside a paint. The application's loop
// returns them all when its message queue is empty, so a canvas can keep its DC over several
// drawing calls.
std::vector<TControlCanvas*>& BorrowingCanvases() {
  static std::vector<TControlCanvas*> list;
  return list;
}
} // namespace

TControlCanvas::~TControlCanvas() {
  FreeHandle();
}

// The canvas lets go of the DC before it is given back, so it does not keep a handle that is no
// longer its own. A DC lent for a paint is not held in FDC and is left alone.
void TControlCanvas::FreeHandle() noexcept {
  if (!FDC) return;
  SetHandle(nullptr);
  FDC.Reset();
  std::erase(BorrowingCanvases(), this);
}

void TControlCanvas::FreeDeviceContexts() noexcept {
  // A copy, because FreeHandle takes each canvas out of the list being walked.
  std::vector<TControlCanvas*> list = BorrowingCanvases();
  for (TControlCanvas* c : list)
    c->FreeHandle();
}

// Gets a DC when a control is drawn on outside a paint. A graphic control borrows its parent's
// window, with the origin at its own corner and clipped to its size, so its drawing code works as
// it does in PaintOn.
void TControlCanvas::CreateHandle() {
  SIGROVE_ASSERT_MAIN_THREAD(L"Drawing on a control's canvas");
  if (auto* w = dynamic_cast<TWinControl*>(&FControl)) {
    FDC = TWindowDC(w->Handle());
  } else {
    TWinControl* parent = FControl.Parent();
    if (!parent) throw EInvalidOperation(L"Control \"" + FControl.Name() + L"\" has no parent window.");
    HWND h = parent->Handle();
    FDC = TWindowDC(h, ::GetDCEx(h, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS));
    if (FDC) {
      ::SetViewportOrgEx(FDC.Get(), FControl.Left(), FControl.Top(), nullptr);
      ::IntersectClipRect(FDC.Get(), 0, 0, FControl.Width(), FControl.Height());
    }
  }
  if (!FDC) throw EOutOfResources(L"No device context could be had for drawing.");
  // Entered after success, so the list holds canvases that have something to give back.
  BorrowingCanvases().push_back(this);
  SetHandle(FDC.Get());
}

// ---- TCustomControl / TGraphicControl ------------------------------------------------------------------

namespace {

// Lends DC to a control's canvas for one paint, set up with the control's font and colour, and takes it
// back also when the paint raises.
template <class TPaint> void PaintThrough(TControlCanvas& Canvas, TControl& Control, HDC DC, TPaint Paint) {
  // A DC borrowed earlier is returned first; SetHandle alone would leave it held while the canvas
  // draws elsewhere.
  Canvas.FreeHandle();
  Canvas.SetHandle(DC);
  Canvas.Font().Assign(Control.Font());
  Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  Canvas.Brush().SetColor(Control.Color());
  TScopeExit giveBack([&Canvas]() noexcept { Canvas.SetHandle(nullptr); });
  Paint();
}

} // namespace

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(*this)) {}

TCustomControl::~TCustomControl() {
  // The DC goes back here because the window is destroyed later, in the inherited destructor.
  // FreeHandle does nothing for a DC that was only lent, so the handle is cleared separately.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(nullptr);
}

void TCustomControl::DestroyWnd() {
  // Returned while the window still exists, since the DC belongs to it.
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

void TCustomControl::PaintWindow(HDC DC) {
  PaintThrough(*FCanvas, *this, DC, [this] { Paint(); });
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(*this)) {}

TGraphicControl::~TGraphicControl() {
  FCanvas->FreeHandle();
  FCanvas->SetHandle(nullptr);
}

void TGraphicControl::SetParent(TWinControl* AParent) {
  FCanvas->FreeHandle(); // a borrowed DC belongs to the old parent's window
  TControl::SetParent(AParent);
}

// PaintControls has already moved the origin to this control's corner and clipped to its size, so
// Paint draws from 0, 0.
void TGraphicControl::PaintOn(HDC DC) {
  PaintThrough(*FCanvas, *this, DC, [this] { Paint(); });
}

} // namespace plat
