#pragma once
// The frame of a form that draws its own caption: the lengths of the system's frame and caption at a DPI,
// computed in this one place, and what the form's WM_NCCALCSIZE and WM_NCHITTEST answer with them.
//
// Everything here runs on the main thread.

#include "platform/Types.h"

#include <windows.h>

#include <cstdint>

namespace plat {

// The system's frame and caption at one DPI, each asked of the system for that DPI.
struct TFrameMetrics {
  int FrameX = 0;  // the sizing frame at the left and right, with its padding
  int FrameY = 0;  // the same at the top and bottom
  int Caption = 0; // the caption strip, without the frame above it
  // The height of the system's caption with the frame above it.
  int CaptionHeight() const noexcept { return Caption + FrameY; }
};
TFrameMetrics FrameMetricsForDpi(int dpi) noexcept;

// How a form with its own caption shares its window with the system.
enum class TFrameKind : std::uint8_t {
  // The system keeps and draws the side and bottom frame; the client area takes the caption's place.
  SystemSides,
  // The whole window is client area: the form paints all of it and answers for its edges.
  None,
};

// WM_NCCALCSIZE of such a form. Window is the window's rectangle in its parent's coordinates (the screen's
// for a top-level window); Client comes in as the client area the system computed for it (only used with
// SystemSides, whose top it moves up to the window's) and leaves as the form's. A maximised window hangs
// over the area it fills (its monitor's work area, or its parent's client area) by the system's frame for
// its style, which need not be the sizing frame (a fixed frame is narrower): the client area keeps to that
// area, so no frame shows and none of the content lies off screen.
void FrameClientArea(HWND wnd, TFrameKind kind, const RECT& window, RECT& client) noexcept;

// The edge of a restored, resizable window under a point in client coordinates, as the system's sizing
// frame would answer it (HTLEFT, HTTOPRIGHT, ...), or HTNOWHERE away from the edges. With SystemSides only
// the top is the form's to answer (HTTOP), the system's frame answers for the rest; with None the form
// answers for every edge and corner, or the window could not be resized from them.
LRESULT FrameEdgeAt(TFrameKind kind, const TFrameMetrics& metrics, TPoint p, TSize client) noexcept;

} // namespace plat
