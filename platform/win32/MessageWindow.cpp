#include "platform/win32/MessageWindow.h"

#include "platform/win32/Application.h"

namespace plat {

namespace {
const wchar_t* const ClassName = L"SigroveMessageWindow";
}

TMessageWindow::TMessageWindow(THandler Handler) : FHandler(std::move(Handler)) {
  static const bool Registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TMessageWindow::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = ClassName;
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!Registered) return;
  FWindow.Reset(::CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), this));
}

bool TMessageWindow::Post(UINT Msg, WPARAM WParam, LPARAM LParam) const noexcept {
  return FWindow && ::PostMessageW(FWindow.Get(), Msg, WParam, LParam) != FALSE;
}

LRESULT CALLBACK TMessageWindow::WindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Self = reinterpret_cast<TMessageWindow*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (Self && Self->FHandler) {
    LRESULT Result = 0;
    // An exception never unwinds through the system: it is reported as a control's would be.
    try {
      if (Self->FHandler(Msg, WParam, LParam, Result)) return Result;
    } catch (...) {
      Application->HandleException(nullptr);
      return 0;
    }
  }
  return ::DefWindowProcW(Window, Msg, WParam, LParam);
}

} // namespace plat
