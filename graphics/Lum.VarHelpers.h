#pragma once
// Drawing helpers on the platform's canvases and bitmaps: translucent fills, rounded rectangles, bitmaps and
// other graphics at an opacity, and PNG images with partial transparency as 32-bit alpha bitmaps. The pixel
// conversion is portable; the drawing is Win32.

#include "platform/Types.h"
#include "graphics/Lum.RoundedRect.h"

#include <array>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
namespace Gdiplus {
class Brush;
class Pen;
} // namespace Gdiplus
namespace plat {
class TBitmap;
class TCanvas;
class TGraphic;
class TPngImage;
} // namespace plat
#endif

namespace lum {

// Colour × Alpha div 255, the premultiplied value of one colour byte.
constexpr std::uint8_t PremultiplyByte(std::uint8_t Color, std::uint8_t Alpha) noexcept {
  return std::uint8_t(unsigned(Color) * Alpha / 255);
}

// Count pixels of straight blue, green, red, alpha into the same layout, the colour bytes premultiplied
// when asked. Source and Dest may be the same memory.
void ConvertAlphaPixels(const std::uint8_t* Source, int Count, bool Premultiply, std::uint8_t* Dest) noexcept;

// Count palette indices into blue, green, red, alpha pixels: Palette holds each index's colour as
// blue | green << 8 | red << 16 | alpha << 24.
void ConvertPalettePixels(const std::uint8_t* Indices, int Count,
                          const std::array<std::uint32_t, 256>& Palette, bool Premultiply,
                          std::uint8_t* Dest) noexcept;

#ifdef _WIN32
// GPFillRect through a bitmap with Color at Alpha.
void FillRectAlpha(plat::TCanvas& Canvas, const plat::TRect& Rect, plat::TColor Color, std::uint8_t Alpha);
// GPPaintRoundRect through a bitmap.
void PaintRoundRect(plat::TCanvas& Canvas, const TRoundedRect& R, const Gdiplus::Brush* Brush,
                    const Gdiplus::Pen* Pen);

// Draws the whole Bitmap stretched into Rect on DC with GDI+ at Opacity (255: opaque), with GDI+'s
// high-quality interpolation when HighQuality, else high-quality bilinear. FlipWrap mirrors the picture
// beyond its edges while filtering, so the edges of a stretched picture do not fade. 24- and 32-bit pixels
// are handed to GDI+ in place, a 32-bit bitmap as its alpha format says (premultiplied, straight, or no alpha
// at all for afIgnored, as the platform draws it). An empty bitmap draws nothing; a bitmap without
// its device-independent pixels raises plat::EAssertionFailed.
void GPDrawBitmap(HDC DC, const plat::TRect& Rect, const plat::TBitmap& Bitmap, std::uint8_t Opacity,
                  bool HighQuality, bool FlipWrap);
// GPDrawBitmap on the canvas's DC, FlipWrap off.
void DrawBitmapGP(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TBitmap& Bitmap,
                  std::uint8_t Opacity, bool HighQuality);
// Draws Graphic stretched into Rect at Opacity; a missing graphic draws nothing and fires no event.
void DrawGraphicOpacity(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                        std::uint8_t Opacity);
// A PNG through AssignPngAlpha, premultiplied; any other graphic as the platform converts it. (The Vex
// pack offers it as vex::AssignGraphic; the Lum pack uses it inside DrawGraphicOpacity.)
void AssignGraphic(plat::TBitmap& Bitmap, const plat::TGraphic& Graphic);
// The drawing of DrawGraphicOpacity, without its change events: Graphic's own draw at opacity 255, else a
// bitmap's constant-opacity draw, of a 32-bit copy for other kinds.
void DrawGraphicAtOpacity(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic& Graphic,
                          std::uint8_t Opacity);
// A PNG with partial transparency and 8 bits a channel becomes a 32-bit alpha bitmap (premultiplied when
// asked, else straight); any other PNG is assigned as the platform converts it; a missing or empty PNG
// leaves the bitmap 0 x 0.
void AssignPngAlpha(plat::TBitmap& Bitmap, const plat::TPngImage* Png, bool Premultiply);
#endif

} // namespace lum
