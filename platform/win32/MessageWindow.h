#pragma once
// A message-only window whose messages go to a function: how a part of the program that is not a control
// hears from a thread of its own. The thread posts; the message is handled on the thread that made the
// window, by its message loop. One window class serves every such window.

#include "platform/win32/Handles.h"

#include <windows.h>

#include <functional>

namespace plat {

class TMessageWindow {
public:
  // Answers a message it handles (setting Result) with true; the rest get the system's default handling.
  using THandler = std::function<bool(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result)>;

  // A window that cannot be made leaves the holder empty (false), and posts to it fail.
  explicit TMessageWindow(THandler Handler);
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;
  ~TMessageWindow() = default;

  HWND Handle() const noexcept { return FWindow.Get(); }
  explicit operator bool() const noexcept { return FWindow.Valid(); }
  // Any thread: queues the message for the window's thread. False when there is no window or the queue
  // refused it.
  bool Post(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0) const noexcept;

private:
  static LRESULT CALLBACK WindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);

  // Declared before the window, so that the window's last messages still find it.
  THandler FHandler;
  THWnd FWindow;
};

} // namespace plat
