/*
 * Gives a window that draws its own caption its numbers: the frame sizes at a DPI, the client
 * rectangle and the hit-test code for a point. Nothing is kept between calls; FrameEdgeAt takes
 * the sizes FrameMetricsForDpi returned.
 */
#include "platform/win32/Frame.h"
#include "platform/win32/SysWin.h"

namespace plat {

TFrameMetrics FrameMetricsForDpi(int dpi) noexcept {
  // The padding belongs to the sizing frame on every side; the system has no Y metric of its own for it.
  const int padded = SystemMetricForDpi(SM_CXPADDEDBORDER, dpi);
  return TFrameMetrics{SystemMetricForDpi(SM_CXSIZEFRAME, dpi) + padded,
                       SystemMetricForDpi(SM_CYSIZEFRAME, dpi) + padded,
                       SystemMetricForDpi(SM_CYCAPTION, dpi)};
}

void FrameClientArea(HWND wnd, TFrameKind kind, const RECT& window, RECT& client) noexcept {
  if (kind == TFrameKind::None)
    client = window;
  else
    client.top = window.top;
  if (!::IsZoomed(wnd)) return;
  RECT filled{};
  if (::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CHILD) {
    if (!::GetClientRect(::GetParent(wnd), &filled)) return;
  } else {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(::MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &info)) return;
    filled = info.rcWork;
  }
  RECT kept{};
  // IntersectRect answers false when the two do not overlap; the client area then stays as set
  // above, not empty.
  if (::IntersectRect(&kept, &client, &filled)) client = kept;
}

LRESULT FrameEdgeAt(TFrameKind kind, const TFrameMetrics& metrics, TPoint p, TSize client) noexcept {
  const bool top = p.Y < metrics.FrameY;
  if (kind == TFrameKind::SystemSides) return top ? HTTOP : HTNOWHERE;
  // With FrameX 8 and a client width of 200, x from 0 to 7 is the left edge and 192 onwards the
  // right.
  const bool left = p.X < metrics.FrameX, right = p.X >= client.cx - metrics.FrameX;
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (p.Y >= client.cy - metrics.FrameY) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  return left ? HTLEFT : right ? HTRIGHT : HTNOWHERE;
}

} // namespace plat
