#include "graphics/Lum.BlurFunctions.h"

#include "graphics/Lum.VarHelpers.h"
#include "platform/win32/Graphics.h"

#include <algorithm>

namespace lum {

namespace {

// The pixels of a 24-bit device-independent bitmap, which lies bottom-up.
TPixelBlock24 Block24(plat::TBitmap& Bitmap) {
  TPixelBlock24 Block;
  Block.Bits = Bitmap.ScanLine(0);
  Block.Width = Bitmap.Width();
  Block.Height = Bitmap.Height();
  Block.Stride = -std::ptrdiff_t(Bitmap.BytesPerLine());
  return Block;
}

} // namespace

void GaussianBlur(plat::TBitmap& Bitmap, double Radius) {
  if (Bitmap.PixelFormat() != plat::TPixelFormat::pf24bit ||
      Bitmap.HandleType() != plat::TBitmapHandleType::bmDIB)
    throw plat::Exception(L"GaussianBlur only works for 24-bit bitmaps");
  if (Bitmap.Empty()) return;
  GaussianBlur(Block24(Bitmap), Radius);
}

void ScaledGaussianBlur(plat::TBitmap& Bitmap, double Radius, int Scale, bool HighQuality) {
  if (Bitmap.Empty()) return;
  Scale = std::max(Scale, 1);
  plat::TBitmap Small(std::max(Bitmap.Width() / Scale, 4), std::max(Bitmap.Height() / Scale, 4),
                      plat::TPixelFormat::pf24bit);
  const plat::TRect Whole = plat::Bounds(0, 0, Small.Width(), Small.Height());
  if (HighQuality)
    GPDrawBitmap(Small.Canvas().Handle(), Whole, Bitmap, 255, false, true);
  else
    Small.Canvas().StretchDraw(Whole, Bitmap);
  GaussianBlur(Small, Radius);
  // Back over the bitmap with bilinear filtering and the edges repeated. A 24-bit bitmap is stretched here
  // directly: GDI+ takes over a second for a 4K screen under some systems, this a few milliseconds.
  if (Bitmap.PixelFormat() == plat::TPixelFormat::pf24bit &&
      Bitmap.HandleType() == plat::TBitmapHandleType::bmDIB) {
    StretchBilinear(Block24(Small), Block24(Bitmap));
    return;
  }
  GPDrawBitmap(Bitmap.Canvas().Handle(), plat::Bounds(0, 0, Bitmap.Width(), Bitmap.Height()), Small, 255,
               false, true);
}

} // namespace lum
