#pragma once
// Helpers shared by the window and control tests: running the message loop for a while, and painting a
// control into a bitmap to read its pixels.

#include "platform/win32/Forms.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace plat::test {

// Handles messages until Done() answers true or TimeoutMs pass; answers Done().
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Application->ProcessMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

inline void PumpFor(int Ms) {
  PumpUntil([] { return false; }, Ms);
}

// The client area of a control and its children as it paints, in a 32-bit bitmap.
inline std::unique_ptr<TBitmap> Snapshot(TWinControl& Control) {
  const TRect r = Control.ClientRect();
  auto bmp = std::make_unique<TBitmap>(r.Width(), r.Height(), TPixelFormat::pf32bit);
  Control.PaintTo(bmp->Canvas().Handle(), 0, 0);
  return bmp;
}

inline TColor PixelOf(TBitmap& Bitmap, int X, int Y) {
  return Bitmap.Canvas().Pixel(X, Y) & 0xFFFFFF;
}

// Sends a mouse message with a point in the window's client coordinates.
inline void SendMouse(HWND Wnd, UINT Msg, int X, int Y, WPARAM Keys = 0) {
  ::SendMessageW(Wnd, Msg, Keys, MAKELPARAM(X, Y));
}

} // namespace plat::test
