/*
 * Draws translucent fills, rounded rectangles and pictures on Win32 canvases, and turns graphics
 * into 32-bit alpha bitmaps. GPDrawBitmap hands a bitmap's pixels to GDI+. DrawGraphicOpacity
 * instead relies on the graphic's own draw or a bitmap's constant-opacity draw, copying other
 * kinds through AssignGraphic, which sends PNGs on to AssignPngAlpha. The bitmap's alpha format
 * links the two halves: AssignPngAlpha sets it to match the bytes it writes, and GdiPlusFormat
 * reads it to tell GDI+ how to blend them.
 */
#include "graphics/Lum.VarHelpers.h"

#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.GDI.h"
#include "platform/win32/Graphics.h"
#include "platform/win32/Imaging.h"

#include <windows.h>
#include <gdiplus.h>

namespace lum {

void FillRectAlpha(plat::TCanvas& Canvas, const plat::TRect& Rect, plat::TColor Color, std::uint8_t Alpha) {
  GPFillRect(Canvas, Rect, ColorToArgb(Color, Alpha), true);
}

void PaintRoundRect(plat::TCanvas& Canvas, const TRoundedRect& R, const Gdiplus::Brush* Brush,
                    const Gdiplus::Pen* Pen) {
  GPPaintRoundRect(Canvas, R, Brush, Pen, true);
}

namespace {

// Anything but pf24bit is taken as four bytes a pixel, and only then does the alpha format count.
Gdiplus::PixelFormat GdiPlusFormat(const plat::TBitmap& Bitmap) noexcept {
  if (Bitmap.PixelFormat() == plat::TPixelFormat::pf24bit) return PixelFormat24bppRGB;
  switch (Bitmap.AlphaFormat()) {
  case plat::TAlphaFormat::afPremultiplied:
    return PixelFormat32bppPARGB;
  case plat::TAlphaFormat::afDefined:
    return PixelFormat32bppARGB;
  case plat::TAlphaFormat::afIgnored:
    break;
  }
  // The fourth byte of such a bitmap is whatever GDI left there (often 0): it is drawn opaque.
  return PixelFormat32bppRGB;
}

} // namespace

void GPDrawBitmap(HDC DC, const plat::TRect& Rect, const plat::TBitmap& Bitmap, std::uint8_t Opacity,
                  bool HighQuality, bool FlipWrap) {
  if (Bitmap.Empty()) return;
  if (!Bitmap.Handle())
    throw plat::EAssertionFailed(L"GPDrawBitmap needs a device-independent bitmap of 24 or 32 bits a pixel.");
  const int W = Bitmap.Width(), H = Bitmap.Height();
  // Row 0 is the highest row in memory: a negative stride walks the bottom-up rows top first.
  auto* Scan0 = const_cast<BYTE*>(Bitmap.ScanLine(0));
  // Source borrows the pixels instead of copying them, so Bitmap must stay alive and keep its size
  // until the draw is done.
  Gdiplus::Bitmap Source(W, H, -Bitmap.BytesPerLine(), GdiPlusFormat(Bitmap), Scan0);

  Gdiplus::Graphics Graphics(DC);
  Graphics.SetSmoothingMode(Gdiplus::SmoothingModeDefault);
  // Sampling is aligned to pixel centres; without this an enlarged picture shifts towards the top
  // left.
  Graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  Graphics.SetInterpolationMode(HighQuality ? Gdiplus::InterpolationModeHighQuality
                                            : Gdiplus::InterpolationModeHighQualityBilinear);
  const Gdiplus::Rect Dest(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  // Opacity and edge mirroring both need image attributes; a plain opaque draw does without them.
  if (!FlipWrap && Opacity == 255) {
    Graphics.DrawImage(&Source, Dest);
    return;
  }
  // The fourth diagonal entry scales alpha alone: Opacity 128 gives about 0.502, so a pixel of
  // alpha 255 blends as 128.
  Gdiplus::ColorMatrix Matrix = {
      {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, Opacity / 255.0f, 0}, {0, 0, 0, 0, 1}}};
  Gdiplus::ImageAttributes Attributes;
  Attributes.SetColorMatrix(&Matrix, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeDefault);
  // The colour matters only to WrapModeClamp, so it never shows here.
  if (FlipWrap) Attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY, Gdiplus::Color(0xFF000000), FALSE);
  Graphics.DrawImage(&Source, Dest, 0, 0, W, H, Gdiplus::UnitPixel, &Attributes);
}

void DrawBitmapGP(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TBitmap& Bitmap,
                  std::uint8_t Opacity, bool HighQuality) {
  GPDrawBitmap(Canvas.Handle(), Rect, Bitmap, Opacity, HighQuality, false);
}

void AssignGraphic(plat::TBitmap& Bitmap, const plat::TGraphic& Graphic) {
  if (const auto* Png = dynamic_cast<const plat::TPngImage*>(&Graphic))
    AssignPngAlpha(Bitmap, Png, true);
  else
    Bitmap.Assign(Graphic);
}

void DrawGraphicAtOpacity(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic& Graphic,
                          std::uint8_t Opacity) {
  if (Opacity == 255) {
    Graphic.Draw(Canvas, Rect);
  } else if (const auto* Bitmap = dynamic_cast<const plat::TBitmap*>(&Graphic)) {
    Bitmap->DrawTransparent(Canvas, Rect, Opacity);
  } else {
    plat::TBitmap Copy;
    AssignGraphic(Copy, Graphic);
    Copy.DrawTransparent(Canvas, Rect, Opacity);
  }
}

void DrawGraphicOpacity(plat::TCanvas& Canvas, const plat::TRect& Rect, const plat::TGraphic* Graphic,
                        std::uint8_t Opacity) {
  if (!Graphic) return;
  // Changing and Changed bracket the drawing. The null test comes before both, so a missing
  // graphic fires neither. Handle is called for its effect, its result being unused.
  Canvas.Changing();
  Canvas.Handle();
  DrawGraphicAtOpacity(Canvas, Rect, *Graphic, Opacity);
  Canvas.Changed();
}

void AssignPngAlpha(plat::TBitmap& Bitmap, const plat::TPngImage* Png, bool Premultiply) {
  if (!Png || Png->Empty()) {
    Bitmap.SetSize(0, 0);
    return;
  }
  if (Png->TransparencyMode() != plat::TPngTransparencyMode::ptmPartial || Png->Header().BitDepth != 8) {
    Bitmap.Assign(*Png);
    return;
  }
  const int W = Png->Width(), H = Png->Height();
  // Emptied first, so both formats are set while there are no pixels to convert; the new size
  // comes last.
  Bitmap.SetSize(0, 0);
  Bitmap.SetAlphaFormat(Premultiply ? plat::TAlphaFormat::afPremultiplied : plat::TAlphaFormat::afDefined);
  Bitmap.SetPixelFormat(plat::TPixelFormat::pf32bit);
  Bitmap.SetSize(W, H);

  // Index rows are used only when the PNG has them; otherwise its scan lines are read as four-byte
  // pixels.
  const bool Indexed = Png->Header().ColorType == plat::COLOR_PALETTE && Png->IndexScanLine(0);
  std::array<std::uint32_t, 256> Palette{};
  if (Indexed) {
    const auto& Entries = Png->Palette();
    // An index beyond the palette is black (and as opaque as the transparency chunk says).
    for (std::size_t I = 0; I < Palette.size(); ++I) {
      const plat::TPngPaletteEntry E = I < Entries.size() ? Entries[I] : plat::TPngPaletteEntry{};
      // Red 255, green 128, blue 0 at alpha 64 packs to 0x40FF8000, which ConvertPalettePixels
      // takes apart from the low byte up.
      Palette[I] = std::uint32_t(E.Blue) | std::uint32_t(E.Green) << 8 | std::uint32_t(E.Red) << 16 |
                   std::uint32_t(Png->PaletteAlpha(int(I))) << 24;
    }
  }
  for (int Y = 0; Y < H; ++Y) {
    if (Indexed)
      ConvertPalettePixels(Png->IndexScanLine(Y), W, Palette, Premultiply, Bitmap.ScanLine(Y));
    else
      ConvertAlphaPixels(Png->ScanLine(Y), W, Premultiply, Bitmap.ScanLine(Y));
  }
}

} // namespace lum
