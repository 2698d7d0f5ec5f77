#pragma once
// Forms, the application object, the screen, and hints.
//
// TApplication runs the main thread's message loop, owns the forms it creates, serves the workers'
// hand-overs (a message-only window is woken by a posted message), reports exceptions that escape an event
// and shows hints: when the mouse rests on a control whose hint is to be shown, a hint window of the class
// that HintWindowClass names appears after HintPause and goes when the mouse leaves. TScreen answers the
// forms in z-order, font names, monitors and the desktop. The process is per-monitor DPI aware (v2): a form
// designed at 96 DPI is rescaled to its monitor when its window is made, and again when it moves to a
// monitor of another DPI.

#include "platform/win32/Controls.h"
#include "platform/win32/ExtCtrls.h"

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

namespace plat {

// ---- Hints ---------------------------------------------------------------------------------------------

// A small top-level window that shows a hint. Derived classes change its looks through CreateParams,
// Paint, NCPaint and CalcHintRect.
class THintWindow : public TCustomControl {
public:
  explicit THintWindow(TComponent* AOwner);
  // The window's size for a text at most MaxWidth wide (origin 0, 0).
  virtual TRect CalcHintRect(int MaxWidth, const String& AHint, void* AData);
  // Shows the hint at a rectangle in screen coordinates, without taking the activation.
  virtual void ActivateHint(const TRect& ARect, const String& AHint);
  // Hides the window and lets its handle go.
  void ReleaseHandle();

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  // Paints the non-client area (the border); the base draws a one-pixel frame.
  virtual void NCPaint(HDC DC);
  void WndProc(TMessage& Message) override;
};

// A class reference for hint windows: which class the application makes its hint window from.
class THintWindowClass {
public:
  template <class T> static THintWindowClass Of() {
    static_assert(std::is_base_of_v<THintWindow, T>, "a hint window class derives from THintWindow");
    return THintWindowClass(&Make<T>, typeid(T));
  }
  std::unique_ptr<THintWindow> Create(TComponent* AOwner) const { return FMake(AOwner); }
  // Whether Window is exactly of this class (not of a class derived from it).
  bool IsClassOf(const THintWindow& Window) const { return typeid(Window) == *FType; }
  const std::type_info& Type() const { return *FType; }
  bool operator==(const THintWindowClass& Other) const { return *FType == *Other.FType; }

private:
  using TMake = std::unique_ptr<THintWindow> (*)(TComponent*);
  THintWindowClass(TMake make, const std::type_info& type) : FMake(make), FType(&type) {}
  template <class T> static std::unique_ptr<THintWindow> Make(TComponent* AOwner) {
    return std::make_unique<T>(AOwner);
  }
  TMake FMake;
  const std::type_info* FType;
};

// The class the next hint window is made from; a hint window of another class is replaced when the next
// hint shows.
extern THintWindowClass HintWindowClass;

// ---- TForm ---------------------------------------------------------------------------------------------

enum class TFormBorderStyle : std::uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
enum TBorderIcon : std::uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = std::uint8_t;
enum class TPosition : std::uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum class TFormStyle : std::uint8_t { fsNormal, fsStayOnTop };
enum class TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TMonitor;
class TForm;
class TTitleBarPanel;

// The form's own title bar: while Enabled, the system caption is removed and the client area reaches the
// top of the window; the title bar panel (Control) lies over the top Height pixels, shows the caption and,
// without SystemButtons, draws the minimise / maximise / close buttons in the colours below. The rest of
// the strip drags the window like a caption.
class TTitleBar {
public:
  explicit TTitleBar(TForm& Form) : FForm(Form) {}
  TTitleBar(const TTitleBar&) = delete;
  TTitleBar& operator=(const TTitleBar&) = delete;

  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool v);
  // Pixels; with SystemHeight the system's caption height is used instead.
  int Height() const;
  void SetHeight(int v);
  TTitleBarPanel* Control() const noexcept { return FControl; }
  void SetControl(TTitleBarPanel* v);
  bool SystemButtons() const noexcept { return FSystemButtons; }
  void SetSystemButtons(bool v);
  // On: the system's caption colours; off: the twelve colours below.
  bool SystemColors() const noexcept { return FSystemColors; }
  void SetSystemColors(bool v);
  bool SystemHeight() const noexcept { return FSystemHeight; }
  void SetSystemHeight(bool v);

  enum TColorIndex : std::uint8_t {
    BackgroundColor,
    InactiveBackgroundColor,
    ButtonBackgroundColor,
    ButtonHoverBackgroundColor,
    ButtonInactiveBackgroundColor,
    ButtonPressedBackgroundColor,
    ForegroundColor,
    ButtonForegroundColor,
    ButtonHoverForegroundColor,
    InactiveForegroundColor,
    ButtonInactiveForegroundColor,
    ButtonPressedForegroundColor,
    ColorCount
  };
  TColor Color(TColorIndex i) const noexcept { return FColors[i]; }
  void SetColor(TColorIndex i, TColor v);
  // The colour in effect (the system's while SystemColors is on).
  TColor EffectiveColor(TColorIndex i) const;

  void SetBackgroundColor(TColor v) { SetColor(BackgroundColor, v); }
  void SetInactiveBackgroundColor(TColor v) { SetColor(InactiveBackgroundColor, v); }
  void SetButtonBackgroundColor(TColor v) { SetColor(ButtonBackgroundColor, v); }
  void SetButtonHoverBackgroundColor(TColor v) { SetColor(ButtonHoverBackgroundColor, v); }
  void SetButtonInactiveBackgroundColor(TColor v) { SetColor(ButtonInactiveBackgroundColor, v); }
  void SetButtonPressedBackgroundColor(TColor v) { SetColor(ButtonPressedBackgroundColor, v); }
  void SetForegroundColor(TColor v) { SetColor(ForegroundColor, v); }
  void SetButtonForegroundColor(TColor v) { SetColor(ButtonForegroundColor, v); }
  void SetButtonHoverForegroundColor(TColor v) { SetColor(ButtonHoverForegroundColor, v); }
  void SetInactiveForegroundColor(TColor v) { SetColor(InactiveForegroundColor, v); }
  void SetButtonInactiveForegroundColor(TColor v) { SetColor(ButtonInactiveForegroundColor, v); }
  void SetButtonPressedForegroundColor(TColor v) { SetColor(ButtonPressedForegroundColor, v); }

private:
  friend class TForm;
  friend class TTitleBarPanel;
  void Changed();

  TForm& FForm;
  bool FEnabled = false;
  int FHeight = 31;
  TTitleBarPanel* FControl = nullptr;
  bool FSystemButtons = true;
  bool FSystemColors = true;
  bool FSystemHeight = true;
  TColor FColors[ColorCount] = {clBtnFace, clBtnFace, clBtnFace, clBtnHighlight, clBtnFace,  clBtnShadow,
                                clBtnText, clBtnText, clBtnText, clGrayText,     clGrayText, clBtnText};
};

// The control shown in a form's custom title bar: caption, and the caption buttons when the title bar
// does not leave them to the system. Place it on the form; the form aligns it to the top.
class TTitleBarPanel : public TCustomControl {
public:
  explicit TTitleBarPanel(TComponent* AOwner);
  ~TTitleBarPanel() override;

  enum class TButton : std::uint8_t { None, Minimize, Maximize, Close };
  // The close button under the pointer (#C42B1C) and pressed, with a white glyph, whatever the colours.
  static constexpr TColor CloseButtonHoverColor = 0x1C2BC4, CloseButtonPressedColor = 0x1A26A3;
  // The caption button at a point of the panel (None outside them).
  TButton ButtonAt(TPoint p) const;
  TRect ButtonRect(TButton b) const;
  TButton HotButton() const noexcept { return FHot; }
  TButton PressedButton() const noexcept { return FPressed; }
  // Off, the close button takes the bar's own hover and pressed colours as the others do (a high-contrast
  // scheme has no red).
  bool RedCloseButton() const noexcept { return FRedCloseButton; }
  void SetRedCloseButton(bool Value);
  // Where the window's small icon is drawn; empty when the window has none.
  TRect IconRect() const;
  // What the strip is at a point of the panel, as the system names the parts of a caption: HTMINBUTTON,
  // HTMAXBUTTON, HTCLOSE, HTSYSMENU (the icon) or HTCAPTION.
  LRESULT HitTest(TPoint p) const;

  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;

private:
  TTitleBar* Bar() const;
  std::vector<TButton> Buttons() const;

  TButton FHot = TButton::None;
  TButton FPressed = TButton::None;
  bool FRedCloseButton = true;
};

// A top-level window (or, given a parent, a child window that behaves as a form). A form is made hidden;
// Show() makes its window and shows it. OnCreate fires once: from TApplication::CreateForm, or at the
// latest before the first show.
class TForm : public TCustomControl {
public:
  // A form shows its own frames, also as a child window (an overlay).
  bool ComposesFrames() const override { return true; }
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Fires OnCreate, once. TApplication::CreateForm calls it after construction.
  void DoCreate();

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const noexcept { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TFormStyle FormStyle() const noexcept { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  TWindowState WindowState() const noexcept { return FWindowState; }
  void SetWindowState(TWindowState v);
  // The client area's size; the window is sized around it.
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  void SetClientSize(int w, int h);
  TRect ClientRect() const override;
  bool KeyPreview() const noexcept { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }

  // Per-window alpha (0 transparent .. 255 opaque) while AlphaBlend is on, and a colour that shows what
  // lies beneath while TransparentColor is on (layered window attributes).
  bool AlphaBlend() const noexcept { return FAlphaBlend; }
  void SetAlphaBlend(bool v);
  std::uint8_t AlphaBlendValue() const noexcept { return FAlphaBlendValue; }
  void SetAlphaBlendValue(std::uint8_t v);
  bool TransparentColor() const noexcept { return FTransparentColor; }
  void SetTransparentColor(bool v);
  TColor TransparentColorValue() const noexcept { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor v);

  // Whether the designed pixel values follow the monitor's DPI, and the DPI they are at now.
  bool Scaled() const noexcept { return FScaled; }
  void SetScaled(bool v) { FScaled = v; }
  int PixelsPerInch() const noexcept { return FPixelsPerInch; }
  // The monitor that holds most of the form.
  TMonitor Monitor();
  TTitleBar& CustomTitleBar() noexcept { return FTitleBar; }

  // Asks OnCloseQuery, then OnClose decides: hide (the default), free, minimise or nothing. Closing the
  // main form ends the application's message loop.
  void Close();
  bool CloseQuery();
  // Frees the form once the messages now queued have been handled (safe inside its own events).
  void Release();
  bool Active() const noexcept { return FActive; }
  TWinControl* ActiveControl() const noexcept { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  void BringToFront();
  bool Showing() const override;

  // Suspends and resumes drawing of the window and its children (nested calls count); on the last
  // unlock the window is redrawn.
  void LockDrawing();
  void UnlockDrawing();
  bool DrawingLocked() const noexcept { return FDrawLock > 0; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  void WndProc(TMessage& Message) override;
  void ChangeScale(int M, int D) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void VisibleChanged() override;
  void TextChanged() override;
  HWND ParentWindow() const override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  // Non-client size (window minus client) for the current styles.
  TSize NonClientSize() const;
  // Applies a changed style to an existing window.
  void UpdateStyles();
  void ApplyLayeredAttributes();

private:
  friend class TApplication;
  friend class TTitleBar;
  void PlaceOnFirstShow();
  void TitleBarChanged();

  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = TPosition::poDesigned;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  TWindowState FWindowState = TWindowState::wsNormal;
  bool FKeyPreview = false;
  bool FAlphaBlend = false;
  std::uint8_t FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = clBlack;
  bool FScaled = true;
  int FPixelsPerInch = USER_DEFAULT_DPI;
  TScaledLength FFormScaled[3]; // font height, client width and height as scale changes left them
  bool FCreated = false;
  bool FPlaced = false;
  bool FActive = false;
  bool FReleasing = false;
  int FDrawLock = 0;
  bool FRedrawOff = false;
  TWinControl* FActiveControl = nullptr;
  TTitleBar FTitleBar{*this};
};

// ---- TScreen -------------------------------------------------------------------------------------------

class TMonitor {
public:
  HMONITOR Handle = nullptr;
  int MonitorNum = 0;
  bool Primary = false;
  TRect BoundsRect;
  TRect WorkareaRect;
  int PixelsPerInch = USER_DEFAULT_DPI;
};

class TScreen {
public:
  // Forms with a window in z-order (topmost first), then forms without a window.
  int FormCount() const;
  TForm* Forms(int Index) const;
  TForm* ActiveForm() const;
  // Installed font family names, sorted, without duplicates.
  std::vector<String> Fonts() const;
  // Whether the font family Name is installed; enumerates that family alone, not every font.
  bool FontInstalled(const String& Name) const;
  int MonitorCount() const;
  TMonitor Monitors(int Index) const;
  TMonitor PrimaryMonitor() const;
  TMonitor MonitorFromPoint(TPoint p) const;
  TMonitor MonitorFromWindow(HWND Wnd) const;
  TMonitor MonitorFromRect(const TRect& r) const;
  // The bounding rectangle of all monitors (the virtual screen), in screen coordinates.
  TRect DesktopRect() const;
  // The primary monitor's work area (without the taskbar).
  TRect WorkAreaRect() const;
  int Width() const;
  int Height() const;
  TPoint CursorPos() const;
  void SetCursorPos(TPoint p) const;
  // A cursor for every window of the application while it is not crDefault.
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor v);
  // The system DPI.
  int PixelsPerInch() const;
  TFont& HintFont();

private:
  friend class TForm;
  friend class TApplication;
  std::vector<TForm*> FForms; // in creation order
  TCursor FCursor = TCursor::crDefault;
  std::unique_ptr<TFont> FHintFont;
};

// ---- TApplication --------------------------------------------------------------------------------------

using TExceptionEvent = std::function<void(TObject* Sender, std::exception_ptr E)>;

class TApplication : public TComponent, public TObject {
public:
  TApplication();
  ~TApplication() override;

  // Declares the main thread, per-monitor DPI awareness (v2) and common controls. COM and GDI+ are the
  // program's, started in its entry (TComScope, TGdiPlusToken).
  void Initialize();
  // Makes a form owned by the application and fires its OnCreate; the first form made is the main form.
  template <class T, class... Args> T* CreateForm(Args&&... args) {
    auto* form = new T(this, std::forward<Args>(args)...);
    if (!FMainForm) FMainForm = form;
    form->DoCreate();
    return form;
  }
  TForm* MainForm() const noexcept { return FMainForm; }
  bool MainFormOnTaskBar() const noexcept { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool v) { FMainFormOnTaskBar = v; }
  const String& Title() const noexcept { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }

  // Shows the main form and handles messages until Terminate; then frees the forms it owns.
  void Run();
  // Ends Run (any thread).
  void Terminate();
  bool Terminated() const noexcept { return FTerminated; }
  // Handles every message now queued.
  void ProcessMessages();
  // Handles one message, or waits for one when none is queued.
  void HandleMessage();

  // Reports the exception being handled: OnException when assigned, else a message box with its text.
  void HandleException(TObject* Sender);
  // One message box at a time: an exception reported while one shows is counted into its title ("Sigrove -
  // 3 more errors") instead of opening another box.
  void ShowException(std::exception_ptr E);
  TExceptionEvent OnException;

  // Hints.
  bool ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(bool v);
  int HintPause = 500;      // ms of rest before a hint shows
  int HintShortPause = 50;  // ms before the next hint while one is showing
  int HintHidePause = 2500; // ms a hint stays
  THintWindow* HintWindow() const noexcept { return FHintWindow.get(); }
  TControl* HintControl() const noexcept { return FHintControl; }
  void CancelHint();
  // A click hides the hint, which stays away while the pointer is on the same control (as Windows' own
  // tooltips do): the moves a click brings about, or a menu it opens, do not bring it back.
  void DismissHint();
  // No hint shows while a hold is taken (an open menu takes one: a hint would sit over its rows). Holds
  // count; each taken is given back once.
  void HoldHints(bool Hold);
  // The hint window class changed: a hint on screen now is shown again in place by a window of the new
  // class (shown before the old one goes, so no frame is without it).
  void HintWindowClassChanged();

  // The control under the mouse, as the windows report it (enter/leave events and hints).
  TControl* MouseControl() const noexcept { return FMouseControl; }
  void MouseOver(TControl* Control);
  void MouseLeftWindow(TWinControl* Window);
  void ControlDestroyed(TControl* Control);
  void ControlHidden(TControl* Control);

  // The message-only window that timers and the hand-over wake-up post to.
  HWND UtilityWindow();

private:
  void ActivateHintNow();
  void StartHintTimer(int Ms);
  void StopHintTimer();

  TForm* FMainForm = nullptr;
  bool FMainFormOnTaskBar = false;
  std::atomic<bool> FTerminated{false};
  bool FInitialized = false;
  String FTitle;
  bool FShowHint = true;
  TControl* FMouseControl = nullptr;
  TControl* FHintControl = nullptr;
  std::unique_ptr<THintWindow> FHintWindow;
  std::unique_ptr<TTimer> FHintTimer;
  int FHintHolds = 0;
  bool FHintShown = false;
  struct TReport {
    bool Showing = false;
    int Later = 0;      // errors reported while it shows
    HWND Box = nullptr; // the message box, once it is on screen
  } FReport;
};

// The one application object and the one screen; made on first use.
struct TApplicationRef {
  TApplication* operator->() const;
  TApplication& operator*() const { return *operator->(); }
  operator TApplication*() const { return operator->(); }
};
struct TScreenRef {
  TScreen* operator->() const;
  TScreen& operator*() const { return *operator->(); }
  operator TScreen*() const { return operator->(); }
};
inline constexpr TApplicationRef Application{};
inline constexpr TScreenRef Screen{};

} // namespace plat
