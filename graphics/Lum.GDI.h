#pragma once
// Anti-aliased rounded rectangles and translucent fills with GDI+ on the platform's canvases, and the
// 32-bit premultiplied bitmaps they go through. The geometry is portable; the drawing is Win32.

#include "platform/Types.h"
#include "graphics/Lum.RoundedRect.h"

#include <array>
#include <cstdint>

#ifdef _WIN32
namespace Gdiplus {
class Brush;
class Pen;
} // namespace Gdiplus
namespace plat {
class TBitmap;
class TCanvas;
} // namespace plat
#endif

namespace lum {

// One corner of a rounded rectangle's outline: the square box of its arc (X, Y, Size x Size) and the arc's
// start and sweep in degrees, clockwise from the positive x axis, as GDI+ measures them.
struct TCornerArc {
  int X = 0;
  int Y = 0;
  int Size = 0;
  float StartAngle = 0;
  float SweepAngle = 90;
  bool operator==(const TCornerArc&) const = default;
};

// The four arcs of R's outline in drawing order: top-left, top-right, bottom-right, bottom-left. A corner
// of size 0 or less has Size 0 and its box at the corner point.
std::array<TCornerArc, 4> RoundRectArcs(const TRoundedRect& R) noexcept;

// How a rounded rectangle is drawn through a bitmap: a bitmap of Width x Height, the shape moved into it
// (Local), and the point where the bitmap lands on the canvas. The bitmap has room for the pen's width on
// every side: PenWidth truncated to an integer, 0 without a pen.
struct TRoundRectBitmap {
  int Width = 0;
  int Height = 0;
  TRoundedRect Local;
  plat::TPoint At;
};
TRoundRectBitmap RoundRectThroughBitmap(const TRoundedRect& R, bool HasPen, float PenWidth) noexcept;

#ifdef _WIN32
// Makes Bitmap a 32-bit premultiplied-alpha DIB of Width x Height (negative sizes count as 0) with every
// pixel transparent black.
void PrepareAlphaBitmap(plat::TBitmap& Bitmap, int Width, int Height);

// Fills Rect with an ARGB colour. Directly: GDI+ on the canvas's DC, high-quality smoothing. Through a
// bitmap: the fill goes into a transparent bitmap of Rect's size which is then alpha-blended onto the
// canvas, so the colour's alpha blends with what is there on any kind of DC.
void GPFillRect(plat::TCanvas& Canvas, const plat::TRect& Rect, std::uint32_t Color, bool ThroughBitmap);

// Fills R's outline with Brush (when given), then strokes it with Pen (when given), anti-aliased. Through a
// bitmap as GPFillRect, with room for the pen around the shape. Brush and pen stay the caller's.
void GPPaintRoundRect(plat::TCanvas& Canvas, const TRoundedRect& R, const Gdiplus::Brush* Brush,
                      const Gdiplus::Pen* Pen, bool ThroughBitmap);
#endif

} // namespace lum
