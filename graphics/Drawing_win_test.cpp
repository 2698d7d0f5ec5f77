// The drawing helpers on real canvases and bitmaps, read back pixel by pixel. Wine's GDI+ does not
// anti-alias, so edges are not examined: only what lies well inside and well outside a shape.
#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.GDI.h"
#include "graphics/Lum.Graphics.h"
#include "graphics/Lum.VarHelpers.h"

#include "platform/win32/Graphics.h"
#include "platform/win32/SysWin.h"

#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace lum {
namespace {

using plat::TBitmap;
using plat::TColor;
using plat::TRect;

constexpr TColor Rgb(int R, int G, int B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}

// A 24-bit bitmap filled with one colour.
std::unique_ptr<TBitmap> Canvas24(int W, int H, TColor Fill) {
  auto B = std::make_unique<TBitmap>(W, H, plat::TPixelFormat::pf24bit);
  B->Canvas().Brush().SetColor(Fill);
  B->Canvas().FillRect(TRect(0, 0, W, H));
  return B;
}

TColor Px(const TBitmap& B, int X, int Y) {
  const std::uint8_t* P = B.ScanLine(Y) + X * B.BytesPerPixel();
  return Rgb(P[2], P[1], P[0]);
}

int Alpha(const TBitmap& B, int X, int Y) {
  return B.ScanLine(Y)[X * 4 + 3];
}

bool Near(TColor A, TColor B, int Tolerance = 2) {
  for (int Shift = 0; Shift < 24; Shift += 8)
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

class DrawingWin : public ::testing::Test {
protected:
  plat::TGdiPlusToken Gdi;
};

TEST_F(DrawingWin, PrepareAlphaBitmapGivesTransparentPremultipliedPixels) {
  TBitmap B(6, 6, plat::TPixelFormat::pf24bit);
  B.Canvas().Brush().SetColor(Rgb(200, 10, 10));
  B.Canvas().FillRect(TRect(0, 0, 6, 6));
  PrepareAlphaBitmap(B, 5, 3);
  ASSERT_EQ(B.Width(), 5);
  ASSERT_EQ(B.Height(), 3);
  EXPECT_EQ(B.PixelFormat(), plat::TPixelFormat::pf32bit);
  EXPECT_EQ(B.AlphaFormat(), plat::TAlphaFormat::afPremultiplied);
  EXPECT_TRUE(B.IgnorePalette());
  for (int Y = 0; Y < 3; ++Y)
    for (int I = 0; I < 20; ++I) EXPECT_EQ(B.ScanLine(Y)[I], 0) << Y << " " << I;

  TBitmap Narrow;
  PrepareAlphaBitmap(Narrow, -4, 7);
  EXPECT_EQ(Narrow.Width(), 0);
  EXPECT_EQ(Narrow.Height(), 7);
  EXPECT_EQ(Narrow.AlphaFormat(), plat::TAlphaFormat::afPremultiplied);
  PrepareAlphaBitmap(Narrow, 9, 0);
  EXPECT_EQ(Narrow.Width(), 9);
  EXPECT_EQ(Narrow.Height(), 0);
}

TEST_F(DrawingWin, FillRectAlphaBlendsOverWhatIsThere) {
  auto B = Canvas24(40, 30, Rgb(255, 255, 255));
  int Changes = 0;
  B->Canvas().OnChange = [&](plat::TObject*) { ++Changes; };
  FillRectAlpha(B->Canvas(), TRect(10, 5, 30, 25), Rgb(0, 0, 200), 128);
  EXPECT_GE(Changes, 1);
  // 128/255 of blue 200 over white: red and green 127, blue 227.
  EXPECT_TRUE(Near(Px(*B, 20, 15), Rgb(127, 127, 227))) << std::hex << Px(*B, 20, 15);
  EXPECT_TRUE(Near(Px(*B, 10, 5), Rgb(127, 127, 227)));
  EXPECT_TRUE(Near(Px(*B, 29, 24), Rgb(127, 127, 227)));
  EXPECT_EQ(Px(*B, 9, 15), Rgb(255, 255, 255));
  EXPECT_EQ(Px(*B, 30, 15), Rgb(255, 255, 255));
  EXPECT_EQ(Px(*B, 20, 25), Rgb(255, 255, 255));
  // Opaque and fully transparent fills; an empty rectangle draws nothing.
  FillRectAlpha(B->Canvas(), TRect(0, 0, 5, 5), Rgb(10, 200, 30), 255);
  EXPECT_EQ(Px(*B, 2, 2), Rgb(10, 200, 30));
  FillRectAlpha(B->Canvas(), TRect(0, 0, 5, 5), Rgb(255, 0, 0), 0);
  EXPECT_EQ(Px(*B, 2, 2), Rgb(10, 200, 30));
  FillRectAlpha(B->Canvas(), TRect(35, 25, 30, 20), Rgb(255, 0, 0), 255);
  EXPECT_EQ(Px(*B, 32, 22), Rgb(255, 255, 255));
}

TEST_F(DrawingWin, GPFillRectDirectlyAndIntoAnAlphaBitmap) {
  auto B = Canvas24(20, 20, Rgb(0, 0, 0));
  int Changes = 0;
  B->Canvas().OnChange = [&](plat::TObject*) { ++Changes; };
  GPFillRect(B->Canvas(), TRect(2, 2, 12, 12), 0xFF00FF00u, false);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Px(*B, 5, 5), Rgb(0, 255, 0));
  EXPECT_EQ(Px(*B, 15, 15), Rgb(0, 0, 0));

  // Into a transparent alpha bitmap the fill keeps its alpha, premultiplied.
  TBitmap Layer;
  PrepareAlphaBitmap(Layer, 10, 10);
  GPFillRect(Layer.Canvas(), TRect(0, 0, 10, 10), ColorToArgb(Rgb(0, 0, 255), 128), false);
  EXPECT_NEAR(Alpha(Layer, 5, 5), 128, 1);
  EXPECT_NEAR(int(Px(Layer, 5, 5) >> 16), 128, 1);
}

TEST_F(DrawingWin, PaintRoundRectDrawsARoundEndedBar) {
  auto B = Canvas24(120, 30, Rgb(255, 255, 255));
  const TRect Bar(10, 5, 110, 25);
  auto Brush = MakeSolidBrush(ColorToArgb(Rgb(0, 120, 215), 255));
  PaintRoundRect(B->Canvas(), TRoundedRect(Bar, Bar.Height()), Brush.get(), nullptr);
  const TColor Accent = Rgb(0, 120, 215), White = Rgb(255, 255, 255);
  EXPECT_EQ(Px(*B, 60, 15), Accent);
  EXPECT_EQ(Px(*B, 60, 6), Accent);
  EXPECT_EQ(Px(*B, 12, 15), Accent);  // the middle of the left end
  EXPECT_EQ(Px(*B, 107, 15), Accent); // and of the right end
  // The corners of the box lie outside the half circles.
  EXPECT_EQ(Px(*B, 11, 6), White);
  EXPECT_EQ(Px(*B, 108, 6), White);
  EXPECT_EQ(Px(*B, 11, 23), White);
  EXPECT_EQ(Px(*B, 108, 23), White);
  EXPECT_EQ(Px(*B, 60, 2), White);
  EXPECT_EQ(Px(*B, 60, 27), White);
}

TEST_F(DrawingWin, PaintRoundRectDrawsAFocusRingWithoutFilling) {
  auto B = Canvas24(60, 40, Rgb(255, 255, 255));
  TRect Focus(10, 10, 49, 29);
  Focus.Right += 1;
  Focus.Bottom += 1;
  auto Pen = MakePen(ColorToArgb(Rgb(200, 0, 0), 255), 2);
  PaintRoundRect(B->Canvas(), TRoundedRect(Focus, 8), nullptr, Pen.get());
  EXPECT_TRUE(Near(Px(*B, 30, 10), Rgb(200, 0, 0), 60)) << std::hex << Px(*B, 30, 10);
  EXPECT_TRUE(Near(Px(*B, 10, 20), Rgb(200, 0, 0), 60)) << std::hex << Px(*B, 10, 20);
  EXPECT_EQ(Px(*B, 30, 20), Rgb(255, 255, 255)); // the inside is not filled
  EXPECT_EQ(Px(*B, 30, 5), Rgb(255, 255, 255));
  EXPECT_EQ(Px(*B, 55, 20), Rgb(255, 255, 255));
}

TEST_F(DrawingWin, SquareCornersAndTranslucentFills) {
  auto B = Canvas24(40, 40, Rgb(0, 0, 0));
  auto Brush = MakeSolidBrush(ColorToArgb(Rgb(255, 255, 255), 128));
  GPPaintRoundRect(B->Canvas(), TRoundedRect(TRect(5, 5, 35, 35), 0), Brush.get(), nullptr, true);
  EXPECT_TRUE(Near(Px(*B, 5, 5), Rgb(128, 128, 128)));
  EXPECT_TRUE(Near(Px(*B, 34, 34), Rgb(128, 128, 128)));
  EXPECT_TRUE(Near(Px(*B, 20, 20), Rgb(128, 128, 128)));
  EXPECT_EQ(Px(*B, 36, 20), Rgb(0, 0, 0));
  // Neither brush nor pen: nothing.
  GPPaintRoundRect(B->Canvas(), TRoundedRect(TRect(0, 0, 40, 40), 4), nullptr, nullptr, true);
  EXPECT_EQ(Px(*B, 2, 20), Rgb(0, 0, 0));
}

TEST_F(DrawingWin, FitFontHeightLeavesTheFittingHeightInTheFont) {
  auto B = Canvas24(10, 10, 0);
  auto& C = B->Canvas();
  C.Font().SetName(L"Tahoma");
  C.Font().SetHeight(-7);
  EXPECT_EQ(FitFontHeight(C, L"", 200, 40), 0);
  EXPECT_EQ(C.Font().Height(), -7);

  for (auto [W, H] : {std::pair{200, 40}, {40, 200}, {300, 18}}) {
    const int Height = FitFontHeight(C, L"Sigrove", W, H);
    EXPECT_EQ(C.Font().Height(), Height);
    const auto Fits = C.TextExtent(L"Sigrove");
    EXPECT_LE(Fits.cx, W);
    EXPECT_LE(Fits.cy, H);
    C.Font().SetHeight(Height - 2); // two pixels larger no longer fits
    const auto Larger = C.TextExtent(L"Sigrove");
    EXPECT_TRUE(Larger.cx >= W || Larger.cy >= H) << W << "x" << H << " at " << Height;
  }
}

TEST_F(DrawingWin, DrawInsetBorderOutlinesFromTheOrigin) {
  for (int Thickness : {1, 2, 3}) {
    auto B = Canvas24(30, 20, Rgb(255, 255, 255));
    B->Canvas().Brush().SetStyle(plat::TBrushStyle::bsClear);
    DrawInsetBorder(B->Canvas(), TRect(100, 100, 130, 120), Rgb(0, 0, 255), std::uint8_t(Thickness), 0);
    const TColor Blue = Rgb(0, 0, 255);
    EXPECT_EQ(Px(*B, 15, 0), Blue) << Thickness;
    EXPECT_EQ(Px(*B, 0, 10), Blue) << Thickness;
    EXPECT_EQ(Px(*B, 29, 10), Blue) << Thickness;
    EXPECT_EQ(Px(*B, 15, 19), Blue) << Thickness;
    EXPECT_EQ(Px(*B, 15, 10), Rgb(255, 255, 255)) << Thickness;
    EXPECT_EQ(B->Canvas().Pen().Width(), Thickness);
  }
  // The canvas's brush fills the shape; thickness 0 draws nothing.
  auto B = Canvas24(30, 20, Rgb(255, 255, 255));
  B->Canvas().Brush().SetColor(Rgb(0, 255, 0));
  DrawInsetBorder(B->Canvas(), TRect(0, 0, 30, 20), Rgb(0, 0, 255), 0, 0);
  EXPECT_EQ(Px(*B, 0, 0), Rgb(255, 255, 255));
  DrawInsetBorder(B->Canvas(), TRect(0, 0, 30, 20), Rgb(0, 0, 255), 2, 10);
  EXPECT_EQ(Px(*B, 15, 10), Rgb(0, 255, 0));
  EXPECT_EQ(Px(*B, 15, 1), Rgb(0, 0, 255));
  EXPECT_EQ(Px(*B, 1, 1), Rgb(255, 255, 255)); // the rounded corner
}

} // namespace
} // namespace lum
