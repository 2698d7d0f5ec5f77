#pragma once
// TApplication: the main thread's message loop, the hand-overs, exceptions and hints; and the one
// application object.

#include "platform/win32/Controls.h"
#include "platform/win32/ExtCtrls.h"

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/win32/Form.h"
#include "platform/win32/HintWindow.h"
#include "platform/win32/Screen.h"

namespace plat {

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
inline constexpr TApplicationRef Application{};

} // namespace plat
