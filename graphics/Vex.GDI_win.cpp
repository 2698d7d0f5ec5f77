/*
 * Adds the canvas's change events to the shared Lum drawing routines. Bitmaps go to
 * lum::DrawBitmapGP, directly or as a copy of another graphic, and DrawGraphicOpacity puts its
 * events around lum::DrawGraphicAtOpacity.
 */
#include "graphics/Vex.GDI.h"

#include "platform/win32/Graphics.h"

namespace vex {

void DrawBitmapGP(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TBitmap& Bitmap,
                  std::uint8_t Opacity, bool HighQuality) {
  lum::DrawBitmapGP(Canvas, Rect, Bitmap, Opacity, HighQuality);
  // Fires for an empty bitmap too, although nothing was drawn.
  Canvas.Changed();
}

void DrawGraphicGP(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                   std::uint8_t Opacity, bool HighQuality) {
  if (!Graphic) return;
  if (const auto* Bitmap = dynamic_cast<const plat::TBitmap*>(Graphic)) {
    DrawBitmapGP(Canvas, Rect, *Bitmap, Opacity, HighQuality);
    return;
  }
  plat::TBitmap Copy;
  AssignGraphic(Copy, *Graphic);
  DrawBitmapGP(Canvas, Rect, Copy, Opacity, HighQuality);
}

void DrawGraphicOpacity(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                        std::uint8_t Opacity) {
  if (!Graphic) return;
  Canvas.Changing();
  // The Lum routine without events is called here, since lum::DrawGraphicOpacity would fire both a
  // second time.
  lum::DrawGraphicAtOpacity(Canvas, Rect, *Graphic, Opacity);
  Canvas.Changed();
}

} // namespace vex
