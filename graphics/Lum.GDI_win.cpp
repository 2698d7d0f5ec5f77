/*
 * Draws rectangles and rounded rectangles with GDI+, either straight on the canvas's DC or through
 * a transparent layer. The layer route prepares a premultiplied bitmap, calls the same function
 * again on that bitmap's canvas with ThroughBitmap false, and lets Canvas.Draw blend the result
 * into place. GDI+ must be running for both routes.
 */
#include "graphics/Lum.GDI.h"

#include "platform/win32/Graphics.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>

namespace lum {

void PrepareAlphaBitmap(plat::TBitmap& Bitmap, int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  Bitmap.SetPixelFormat(plat::TPixelFormat::pf32bit);
  Bitmap.SetSize(Width, Height);
  Bitmap.SetHandleType(plat::TBitmapHandleType::bmDIB);
  Bitmap.SetIgnorePalette(true);
  Bitmap.SetAlphaFormat(plat::TAlphaFormat::afPremultiplied);
  // Rows are stored bottom-up, so the last scan line has the lowest address and one memset from
  // there clears the whole block. Rows of 4-byte pixels need no padding. An empty bitmap has no
  // row to ask for.
  if (Width > 0 && Height > 0)
    std::memset(Bitmap.ScanLine(Height - 1), 0, std::size_t(Width) * std::size_t(Height) * 4);
}

void GPFillRect(plat::TCanvas& Canvas, const plat::TRect& Rect, std::uint32_t Color, bool ThroughBitmap) {
  if (ThroughBitmap) {
    if (Rect.IsEmpty()) return;
    plat::TBitmap Layer;
    PrepareAlphaBitmap(Layer, Rect.Width(), Rect.Height());
    GPFillRect(Layer.Canvas(), plat::Bounds(0, 0, Rect.Width(), Rect.Height()), Color, false);
    Canvas.Draw(Rect.Left, Rect.Top, Layer);
    return;
  }
  Gdiplus::Graphics Graphics(Canvas.Handle());
  Gdiplus::SolidBrush Brush{Gdiplus::Color(Color)};
  Graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  Graphics.FillRectangle(&Brush, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  Canvas.Changed();
}

void GPPaintRoundRect(plat::TCanvas& Canvas, const TRoundedRect& R, const Gdiplus::Brush* Brush,
                      const Gdiplus::Pen* Pen, bool ThroughBitmap) {
  if (ThroughBitmap) {
    const auto Through = RoundRectThroughBitmap(R, Pen != nullptr, Pen ? Pen->GetWidth() : 0.0f);
    if (Through.Width <= 0 || Through.Height <= 0) return;
    plat::TBitmap Layer;
    PrepareAlphaBitmap(Layer, Through.Width, Through.Height);
    GPPaintRoundRect(Layer.Canvas(), Through.Local, Brush, Pen, false);
    Canvas.Draw(Through.At.X, Through.At.Y, Layer);
    return;
  }
  Gdiplus::Graphics Graphics(Canvas.Handle());
  Gdiplus::GraphicsPath Path(Gdiplus::FillModeAlternate);
  Graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  // AddArc joins each arc to the end of the one before with a straight line, so the order of the
  // arcs also produces the top, right and bottom sides.
  for (const auto& Arc : RoundRectArcs(R)) {
    if (Arc.Size > 0) {
      Path.AddArc(Arc.X, Arc.Y, Arc.Size, Arc.Size, Arc.StartAngle, Arc.SweepAngle);
    } else {
      // GDI+ refuses an arc in an empty box; a corner of size 0 is the square corner itself.
      Path.AddLine(Arc.X, Arc.Y, Arc.X, Arc.Y);
    }
  }
  // Adds the left side, from the last arc back to the first; without it the pen would leave that
  // side open.
  Path.CloseFigure();
  if (Brush) Graphics.FillPath(Brush, &Path);
  if (Pen) Graphics.DrawPath(Pen, &Path);
  Canvas.Changed();
}

} // namespace lum
