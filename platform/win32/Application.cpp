#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"

#include "platform/win32/Forms_internal.h"
#include "platform/ScopeExit.h"
#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace plat {

using namespace forms_detail;

namespace {

// The utility window once made, for threads that only post to it (a thread never makes it).
std::atomic<HWND> gUtilityWindow{nullptr};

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
      const std::unique_ptr<TComponentRef> ref(reinterpret_cast<TComponentRef*>(LParam));
      // Only the form that asked, and only while it exists: it may have been freed since.
      if (TComponent* form = ref->Get()) delete form;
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

// Where the hook below stores the error report's message box (main thread only).
HWND* gReportBox = nullptr;

LRESULT CALLBACK ReportBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && gReportBox && !*gReportBox) {
    const HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t cls[16] = {};
    ::GetClassNameW(window, cls, 16);
    if (std::wstring_view(cls) == L"#32770") *gReportBox = window; // the dialog class of message boxes
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool Contains(const TControl* outer, const TControl* inner) {
  for (const TControl* c = inner; c; c = c->Parent())
    if (c == outer) return true;
  return false;
}

} // namespace

TApplication* TApplicationRef::operator->() const {
  // Made on first use and kept for the life of the process: forms are freed by Run, not at exit.
  static TApplication* app = new TApplication();
  return app;
}

// ---- TApplication --------------------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  SetMainThread();
  using Fn = BOOL(WINAPI*)(HANDLE);
  static Fn aware = SystemFunction<Fn>(L"user32.dll", "SetProcessDpiAwarenessContext");
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is ((HANDLE)-4).
  if (!aware || !aware(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) ::SetProcessDPIAware();
  (void)UtilityWindow();
}

HWND TApplication::UtilityWindow() {
  static THWnd wnd;
  if (!wnd) {
    SIGROVE_ASSERT_MAIN_THREAD(L"Making the application's message window");
    static const wchar_t* cls = L"SigroveUtility";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = UtilityWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      throw EOutOfResources(L"The application's message window class could not be registered.");
    wnd.Reset(::CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
    if (!wnd) throw EOutOfResources(L"The application's message window could not be made.");
    HWND h = wnd.Get();
    gUtilityWindow = h;
    SetWakeMainThread([h] { ::PostMessageW(h, WM_SIGROVE_WAKE, 0, 0); });
  }
  return wnd.Get();
}

void TApplication::Run() {
  FTerminated = false;
  (void)UtilityWindow();
  if (FMainForm && !FMainForm->Visible()) FMainForm->Show();
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
  CancelHint();
  FHintWindow.reset();
  DestroyComponents();
  FMainForm = nullptr;
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wakes a loop waiting for messages; without a utility window no loop has run yet.
  if (HWND h = gUtilityWindow.load()) ::PostMessageW(h, WM_NULL, 0, 0);
}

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
    if (!FTerminated) ::WaitMessage();
  }
}

void TApplication::ProcessMessages() {
  // The message window carries the workers' wake-ups; a loop that pumps before Run (a dialog's, a test's)
  // needs it as much as Run does, now that no timer of the theme's makes it early.
  (void)UtilityWindow();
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
  // A hand-over queued before the message window existed had nothing to wake this thread with.
  CheckSynchronize();
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr e = std::current_exception();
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
  const String title = FTitle.empty() ? String(L"Sigrove") : FTitle;
  // The report is modal, and its loop goes on dispatching timers, GIF frames and hand-overs whose errors
  // arrive here again: one report at a time, the later errors counted into its title.
  if (FReport.Showing) {
    ++FReport.Later;
    if (FReport.Box)
      ::SetWindowTextW(FReport.Box, (title + L" - " + std::to_wstring(FReport.Later) +
                                     (FReport.Later == 1 ? L" more error" : L" more errors"))
                                        .c_str());
    return;
  }
  const String text = ExceptionText(E);
  FReport = TReport{true, 0, nullptr};
  const TScopeExit done([this]() noexcept { FReport = TReport{}; });
  // The box's window comes from a hook as it is activated: MessageBoxW does not give it out.
  gReportBox = &FReport.Box;
  const HHOOK hook = ::SetWindowsHookExW(WH_CBT, ReportBoxHook, nullptr, ::GetCurrentThreadId());
  const TScopeExit unhook([hook]() noexcept {
    gReportBox = nullptr;
    if (hook) ::UnhookWindowsHookEx(hook);
  });
  ::MessageBoxW(::GetActiveWindow(), text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

void TApplication::SetShowHint(bool v) {
  FShowHint = v;
  if (!v) CancelHint();
}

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
  FHintTimer->SetEnabled(false);
  FHintTimer->SetInterval(static_cast<unsigned>(std::max(Ms, 1)));
  FHintTimer->SetEnabled(true);
}

void TApplication::StopHintTimer() {
  if (FHintTimer) FHintTimer->SetEnabled(false);
}

void TApplication::CancelHint() {
  StopHintTimer();
  if (FHintWindow && FHintShown) FHintWindow->SetVisible(false);
  FHintShown = false;
  FHintControl = nullptr;
}

void TApplication::DismissHint() {
  StopHintTimer();
  if (FHintWindow && FHintShown) FHintWindow->SetVisible(false);
  FHintShown = false;
}

void TApplication::HoldHints(bool Hold) {
  FHintHolds = std::max(FHintHolds + (Hold ? 1 : -1), 0);
  if (Hold) DismissHint();
}

void TApplication::ActivateHintNow() {
  StopHintTimer();
  if (!FHintControl || FHintHolds > 0) return;
  const TControl* source = FHintControl;
  while (source && source->Hint().empty())
    source = source->Parent();
  if (!source) return;
  const String hint = source->Hint();
  if (!FHintWindow || !HintWindowClass.IsClassOf(*FHintWindow)) {
    FHintWindow.reset();
    FHintWindow = HintWindowClass.Create(nullptr);
  }
  const TPoint cursor = Screen->CursorPos();
  const TRect work = Screen->MonitorFromPoint(cursor).WorkareaRect;
  TRect r = FHintWindow->CalcHintRect(std::max(work.Width() / 2, 100), hint, nullptr);
  const int below = SystemMetricForDpi(SM_CYCURSOR, Screen->MonitorFromPoint(cursor).PixelsPerInch) * 2 / 3;
  r.Offset(cursor.X, cursor.Y + below);
  if (r.Right > work.Right) r.Offset(work.Right - r.Right, 0);
  if (r.Left < work.Left) r.Offset(work.Left - r.Left, 0);
  if (r.Bottom > work.Bottom) r.Offset(0, cursor.Y - r.Height() - r.Top);
  FHintWindow->ActivateHint(r, hint);
  FHintShown = true;
  if (!source->HintStays()) StartHintTimer(HintHidePause);
}

void TApplication::MouseOver(TControl* Control) {
  if (Control != FMouseControl) {
    TControl* old = FMouseControl;
    FMouseControl = Control;
    if (old) old->DispatchMouseLeave();
    if (Control && FMouseControl == Control) Control->DispatchMouseEnter();
  }
  TControl* hintControl = nullptr;
  for (TControl* c = Control; c; c = c->Parent())
    if (!c->Hint().empty()) {
      hintControl = c;
      break;
    }
  if (hintControl && (!FShowHint || !hintControl->HintShowing())) hintControl = nullptr;
  if (Control && hintControl) hintControl = Control; // the control under the mouse owns the hint's place
  if (hintControl != FHintControl) {
    const bool wasShown = FHintShown;
    CancelHint();
    FHintControl = hintControl;
    if (hintControl) StartHintTimer(wasShown ? HintShortPause : HintPause);
  }
}

void TApplication::MouseLeftWindow(TWinControl* Window) {
  if (!FMouseControl) return;
  if (FMouseControl == Window ||
      (FMouseControl->Parent() == Window && !dynamic_cast<TWinControl*>(FMouseControl)))
    MouseOver(nullptr);
}

void TApplication::ControlDestroyed(TControl* Control) {
  if (FMouseControl == Control) FMouseControl = nullptr;
  if (FHintControl == Control) CancelHint();
  if (FMainForm == Control) FMainForm = nullptr;
  for (TForm* f : Screen->FForms)
    if (f->FActiveControl == Control) f->FActiveControl = nullptr;
}

void TApplication::ControlHidden(TControl* Control) {
  if (FHintControl && Contains(Control, FHintControl)) CancelHint();
  if (FMouseControl && Contains(Control, FMouseControl)) MouseOver(nullptr);
}

} // namespace plat
