#pragma once
// The Vex pack's drawing helpers. They share the Lum pack's routines; where the packs differ it is in which
// of the canvas's change events fire, as each says.

#include "graphics/Lum.VarHelpers.h"

#ifdef _WIN32
namespace vex {

using lum::AssignGraphic;
using lum::AssignPngAlpha;
using lum::GPDrawBitmap;

// GPDrawBitmap on the canvas's DC (FlipWrap off), then the canvas's change event.
void DrawBitmapGP(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TBitmap& Bitmap,
                  std::uint8_t Opacity, bool HighQuality);
// A bitmap goes straight to DrawBitmapGP; any other graphic through a 32-bit copy (AssignGraphic). A missing
// graphic draws nothing.
void DrawGraphicGP(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                   std::uint8_t Opacity, bool HighQuality);
// As lum::DrawGraphicOpacity, firing the canvas's changing event without first making its DC.
void DrawGraphicOpacity(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                        std::uint8_t Opacity);

} // namespace vex
#endif
