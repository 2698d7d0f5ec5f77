#pragma once
// Controls: the windowless and windowed bases every visible part of the program stands on.
//
// TControl has bounds, visibility, a parent, alignment, colour and font (both may follow the parent),
// cursor, hint and the mouse events. TWinControl owns an HWND that is made when first needed (asking for
// Handle(), showing the control or creating its parent's window) and destroyed with the control; one
// window procedure maps each HWND to its control and calls the control's virtual WndProc with the Win32
// message. TGraphicControl has no window: its parent paints it (in child order, over the parent's own
// painting) and routes the mouse to it. A parent frees its child controls when it is destroyed; an owner
// frees the components it owns; either may go first.
//
// Everything here lives on the main thread; workers reach controls through TThread::Synchronize.

#include "platform/Classes.h"
#include "platform/win32/Accessible.h"
#include "platform/win32/Graphics.h"
#include "platform/win32/Handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class TWinControl;
class TForm;

// The one window procedure of every window this library makes.
LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// ---- Shared types --------------------------------------------------------------------------------------

// One window message as the window procedure received it; Result is what the procedure answers.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TVerticalAlignment : std::uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };
enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

enum TShiftStateItem : std::uint8_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64
};
using TShiftState = std::uint8_t; // a combination of TShiftStateItem bits

// The shift state of a mouse message's key flags, and of the keyboard right now.
TShiftState MouseShiftState(WPARAM keyFlags) noexcept;
TShiftState KeyboardShiftState() noexcept;

enum class TCursor : std::int8_t {
  crDefault,
  crArrow,
  crHandPoint,
  crIBeam,
  crCross,
  crSizeAll,
  crSizeNS,
  crSizeWE,
  crHourGlass,
  crAppStart,
  crNo,
  crHelp
};
// The shared system cursor for a TCursor (crDefault answers the arrow).
HCURSOR CursorHandle(TCursor cursor) noexcept;

// Behaviour switches of a control class.
enum TControlStyleItem : std::uint16_t {
  csCaptureMouse = 2, // takes the mouse capture while a button is down
  csClickEvents = 4,  // a press and release over it make a click
  csDoubleClicks = 8, // a double click arrives as one; otherwise as a second press
  csOpaque = 16,      // paints its whole area itself: no background is erased first
};
using TControlStyle = std::uint16_t;

// Space kept around a control that is aligned with AlignWithMargins.
struct TMargins {
  int Left = 3;
  int Top = 3;
  int Right = 3;
  int Bottom = 3;
  constexpr bool operator==(const TMargins&) const noexcept = default;
};

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;

// The default DPI of a design: pixel values are written for 96 dots per inch.
inline constexpr int USER_DEFAULT_DPI = 96;

// value * m / d rounded to the nearest integer, halves away from zero (as MulDiv).
int ScaleValue(int value, int m, int d) noexcept;

// A length that follows changes of scale from the value it was last given, not from its last rounded
// scaling: 94 scaled by 120/96, 144/120 and 96/144 is 94 again. A value changed since its last scaling
// becomes the new base.
class TScaledLength {
public:
  int Scale(int Current, int M, int D) noexcept;

private:
  int FBase = 0, FLast = 0;
  long long FNum = 1, FDen = 1;
  bool FValid = false;
};

// ---- TControl ------------------------------------------------------------------------------------------

class TControl : public TComponent, public TObject {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // -- Place and size (in the parent's client coordinates; a form's in screen coordinates).
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  // Negative sizes become 0.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const noexcept { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual TRect ClientRect() const;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  virtual TPoint ClientToScreen(TPoint p) const;
  virtual TPoint ScreenToClient(TPoint p) const;
  // A point in this control's client coordinates into its parent's, and back.
  TPoint ClientToParent(TPoint p) const;

  // -- Tree.
  TWinControl* Parent() const noexcept { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  // The form at the top of the parent chain, or nullptr.
  TForm* ParentForm() const;

  // -- State.
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so are all its parents (a form: its window is shown).
  virtual bool Showing() const;
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool v);
  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign v);
  bool AlignWithMargins() const noexcept { return FAlignWithMargins; }
  void SetAlignWithMargins(bool v);
  const TMargins& Margins() const noexcept { return FMargins; }
  void SetMargins(const TMargins& v);

  // -- Looks.
  TColor Color() const noexcept { return FColor; }
  // Turns ParentColor off.
  void SetColor(TColor v);
  bool ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(bool v);
  // Changing the font turns ParentFont off.
  TFont& Font() noexcept { return *FFont; }
  const TFont& Font() const noexcept { return *FFont; }
  void SetFont(const TFont& v) { FFont->Assign(v); }
  bool ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(bool v);
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor v);
  const String& Caption() const noexcept { return FCaption; }
  void SetCaption(const String& v);
  const String& Hint() const noexcept { return FHint; }
  void SetHint(const String& v) { FHint = v; }
  bool ShowHint() const noexcept { return FShowHint; }
  // Turns ParentShowHint off.
  void SetShowHint(bool v);
  bool ParentShowHint() const noexcept { return FParentShowHint; }
  void SetParentShowHint(bool v);
  // On: the hint shows a text the control had to cut, and stays while the pointer rests on the control
  // (HintHidePause does not end it), as the system's tooltips of cut texts do.
  bool HintStays() const noexcept { return FHintStays; }
  void SetHintStays(bool v) noexcept { FHintStays = v; }
  TControlStyle ControlStyle() const noexcept { return FControlStyle; }
  void SetControlStyle(TControlStyle v) noexcept { FControlStyle = v; }

  // -- Painting.
  virtual void Invalidate();
  virtual void Update();
  void Repaint();

  // -- Messages. Perform runs WndProc directly, whether or not a window exists.
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  virtual void WndProc(TMessage& Message);

  // Rescales a designed control by M/D (bounds, font, margins); windowed controls pass it on to children.
  virtual void ChangeScale(int M, int D);

  // Only for the parent that routes the mouse to windowless children.
  void DispatchMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    MouseDown(Button, Shift, X, Y);
  }
  void DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void DispatchMouseMove(TShiftState Shift, int X, int Y) { MouseMove(Shift, X, Y); }
  void DispatchDblClick() { DblClick(); }
  void DispatchMouseEnter() { MouseEnter(); }
  void DispatchMouseLeave() { MouseLeave(); }
  // The control answers mouse input at this point of its client area (enabled and visible is checked by
  // the caller).
  virtual bool HitTestAt(TPoint) const { return true; }
  // The effective ShowHint, following the parents while ParentShowHint is on.
  bool HintShowing() const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

protected:
  friend class TWinControl;

  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // After the size changed (fires OnResize).
  virtual void Resize();
  // After Visible / Enabled / Color / the font / the caption changed.
  virtual void VisibleChanged();
  virtual void EnabledChanged();
  virtual void ColorChanged();
  virtual void FontChanged();
  virtual void TextChanged();
  // The parent's colour or font changed; the base follows when ParentColor / ParentFont is on.
  virtual void ParentColorChanged();
  virtual void ParentFontChanged();
  // Whether this control may change its size to fit its content: adjusts w and h and answers true.
  virtual bool CanAutoSize(int& NewWidth, int& NewHeight);
  // Applies CanAutoSize (no-op for controls that do not size themselves).
  virtual void AdjustSize();
  // Moves the window, if any, to the stored bounds.
  virtual void UpdateBoundsRect();
  // Asks the parent to lay its aligned children out again.
  void RequestAlign();
  bool IsLoading() const { return ComponentState().Contains(csLoading); }
  bool IsDestroying() const { return ComponentState().Contains(csDestroying); }

  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TControlStyle FControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;

private:
  void FontChangedHook();

  TWinControl* FParent = nullptr;
  bool FVisible = true;
  bool FEnabled = true;
  TAlign FAlign = TAlign::alNone;
  bool FAlignWithMargins = false;
  TMargins FMargins;
  // Left, top, width, height, the four margins and the font's height, as scale changes left them.
  TScaledLength FScaleLengths[9];
  TColor FColor = clWindow;
  bool FParentColor = false;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FFollowingParent = false;
  TCursor FCursor = TCursor::crDefault;
  String FCaption;
  String FHint;
  bool FShowHint = false;
  bool FHintStays = false;
  bool FParentShowHint = true;
  bool FPressed = false;
};

// ---- TWinControl ---------------------------------------------------------------------------------------

// What CreateWindowEx is given; CreateParams fills it, derived classes adjust it.
struct TCreateParams {
  String Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  UINT ClassStyle = CS_DBLCLKS;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The window, made on first use (with the parent's window first).
  HWND Handle();
  bool HandleAllocated() const noexcept { return FHandle.Valid(); }
  void HandleNeeded() { (void)Handle(); }
  // Destroys the window (and the children's); the next Handle() makes a new one.
  void DestroyHandle();
  // Destroys and recreates the window when it exists (after a change of style).
  void RecreateWnd();
  // The control of a window made by this library, or nullptr.
  static TWinControl* FromHandle(HWND Wnd) noexcept;

  // -- Children in child order (a later one lies above an earlier one).
  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;
  bool ContainsControl(const TControl* Control) const;
  // The topmost visible, enabled child at a point of the client area (AllowDisabled: also disabled ones).
  TControl* ControlAtPos(TPoint p, bool AllowDisabled = false, bool AllowWinControls = true) const;
  // Sends Message to every child control in order; stops at the first that sets a non-zero Result.
  void Broadcast(TMessage& Message);

  // -- Focus and tab order.
  bool TabStop() const noexcept { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }
  // The place among the parent's windowed children in tab order; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int v);
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  // The next (or previous) control after Current in the tab order of this container's tree.
  TWinControl* FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop) const;
  void SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

  // -- Layout.
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void Realign();
  bool DoubleBuffered() const noexcept { return FDoubleBuffered; }
  void SetDoubleBuffered(bool v) { FDoubleBuffered = v; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TRect ClientRect() const override;
  TPoint ClientToScreen(TPoint p) const override;
  TPoint ScreenToClient(TPoint p) const override;
  void Invalidate() override;
  void Update() override;
  // Invalidates a part of the client area (for windowless children).
  void InvalidateRect(const TRect& r, bool Erase = false);
  void ChangeScale(int M, int D) override;
  void WndProc(TMessage& Message) override;
  // What the window procedure does for messages no class handled: DefWindowProc.
  virtual void DefaultHandler(TMessage& Message);

  // Paints this control and its windowless children into a DC at (x, y): for buffers and screenshots.
  void PaintTo(HDC DC, int X, int Y);

  // -- Frames. A window that composes its own frames (a form, or a windowed control without a parent) paints
  // its whole tree off screen, windowed children included, and shows the result in one copy; its windowed
  // children never paint the screen themselves, so no frame shows a part of one state beside a part of
  // another. The frame is kept between paints: a paint recomposes only what was invalidated.
  virtual bool ComposesFrames() const { return !Parent(); }
  // The window whose frames show this control: itself, or the nearest ancestor that composes frames.
  TWinControl* FrameRoot() noexcept;
  // Cross-fade of whole frames: BeginFrameFade keeps the frame on screen now; from then on every frame
  // shown is that kept frame blended towards the current one by Amount (0 the kept frame, 255 the current
  // one); EndFrameFade lets it go. Each change repaints the whole window.
  void BeginFrameFade();
  void SetFrameFadeAmount(int Amount);
  void EndFrameFade();
  bool FrameFading() const noexcept { return FFadeFrom != nullptr; }

  // What screen readers are told about the window: with a source, WM_GETOBJECT is answered from it
  // (asked afresh at every question); without one, the system's default object.
  void SetAccessibleSource(TAccessibleSource Source);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

protected:
  friend class TControl;
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);

  virtual void CreateParams(TCreateParams& Params);
  // Makes the window from CreateParams; derived classes extend it (their window exists after the call).
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // The window was made: children's windows follow.
  virtual void CreateWindowHandle(const TCreateParams& Params);
  // Paints the client area: the base fills with Color unless the style is opaque (and for TCustomControl
  // calls Paint); windowless children are painted after it by PaintControls.
  virtual void PaintWindow(HDC DC);
  void PaintControls(HDC DC, const TRect& ClipRect);
  virtual void EraseBackground(HDC DC);
  virtual void AlignControls(TRect& Rect);
  // The area children are aligned in.
  virtual TRect AlignRect() const { return ClientRect(); }
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(wchar_t& Key);
  // A key that no handler took: Tab / Shift+Tab and the arrow keys move the focus among tab stops.
  virtual void NavigationKey(WORD Key, TShiftState Shift);
  virtual void DoEnter();
  virtual void DoExit();
  void VisibleChanged() override;
  void EnabledChanged() override;
  void ColorChanged() override;
  void FontChanged() override;
  void TextChanged() override;
  void UpdateBoundsRect() override;
  // The window's parent when the control has no parent control (a form's owner window); null by default.
  virtual HWND ParentWindow() const { return nullptr; }
  // Children's windows are made with this window and placed in child order.
  void CreateChildHandles();
  bool FUpdatingFromWindow = false;

private:
  friend class TApplication;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  void WMPaint(TMessage& Message);
  // Paints the tree into DC at (X, Y); Frame leaves out children that compose their own frames.
  void PaintTree(HDC DC, int X, int Y, bool Frame);
  // Moves the update regions of the windows this frame root paints into the root's own.
  void GatherChildPaints(TWinControl& Root);
  // The rectangle r of this window's client area in the frame root's client area.
  TRect RectInFrameRoot(const TRect& r, TWinControl& Root) const;
  void MouseMessage(TMessage& Message);
  void WMWindowPosChanged(TMessage& Message);
  bool WMSetCursor(TMessage& Message);
  void WMKeyDown(TMessage& Message, bool Down);
  void CollectTabList(std::vector<TWinControl*>& List) const;
  TControl* MouseTarget(TPoint p) const;

  THWnd FHandle;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  bool FTabStop = false;
  int FAlignLevel = 0;
  bool FAlignPending = false;
  bool FDoubleBuffered = false;
  bool FTrackingMouse = false;
  TControl* FCaptureControl = nullptr; // windowless child that holds the mouse between press and release
  // The composed frame of a frame root (client size), and the frame a cross-fade starts from.
  std::unique_ptr<TBitmap> FFrame;
  std::unique_ptr<TBitmap> FFadeFrom;
  int FFadeAmount = 255;
  std::unique_ptr<TAccessibleHost> FAccessible;
};

// ---- TControlCanvas -----------------------------------------------------------------------------------

// The canvas of a control. During a paint it draws on the paint DC; asked for a DC at any other time it
// borrows the window's DC (a windowless control: its parent's, moved to the control's origin and clipped to
// its bounds) and gives it back when the next paint starts or the message loop falls idle.
class TControlCanvas : public TCanvas {
public:
  explicit TControlCanvas(TControl& Control) : FControl(Control) {}
  ~TControlCanvas() override;
  // Gives back a borrowed DC (the canvas stays usable: the next drawing borrows again).
  void FreeHandle() noexcept;
  // Gives back the DCs of every control canvas (the message loop calls it when idle).
  static void FreeDeviceContexts() noexcept;

protected:
  void CreateHandle() override;

private:
  TControl& FControl;
  TWindowDC FDC;
};

// ---- TCustomControl / TGraphicControl ------------------------------------------------------------------

// A window with a canvas for the duration of each paint; derived classes draw in Paint.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  // Inside Paint it draws on the paint DC; outside it draws straight onto the window.
  TCanvas& Canvas() noexcept { return *FCanvas; }

protected:
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;
  void DestroyWnd() override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// A control without a window: its parent paints it over its own painting and gives it the mouse.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  // Draws on the parent's paint DC during Paint; outside painting it draws on the parent's window DC,
  // moved to this control's origin and clipped to it.
  TCanvas& Canvas() noexcept { return *FCanvas; }
  void SetParent(TWinControl* AParent) override;
  // Paints at once into DC, with the origin at the control's top-left (used by the parent).
  void PaintOn(HDC DC);

protected:
  virtual void Paint() {}

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

} // namespace plat
