// The drawing helpers on real canvases and bitmaps, read back pixel by pixel. WORKAROUND(wine): Wine's
// GDI+ does not anti-alias, so edges are not examined: only what lies well inside and well outside a shape.
// Examine the edges when Wine's GDI+ anti-aliases.
#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.GDI.h"
#include "graphics/Lum.Graphics.h"
#include "graphics/Lum.VarHelpers.h"
#include "graphics/Vex.GDI.h"
#include "graphics/Lum.BlurFunctions.h"

#include "platform/win32/Graphics.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/PngFile_testutil.h"
#include "platform/Streams.h"
#include "platform/win32/SysWin.h"

#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstring>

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
    for (int I = 0; I < 20; ++I)
      EXPECT_EQ(B.ScanLine(Y)[I], 0) << Y << " " << I;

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

// An icon glyph is drawn as itself where the font holds it, else as a stand-in the font holds: never as a
// missing-glyph box when a plain character can say the same. The test prefix has no icon font.
TEST_F(DrawingWin, DrawableGlyphIsOneTheFontHolds) {
  plat::TFont Font;
  Font.SetName(L"Segoe MDL2 Assets");
  plat::THMemoryDC DC(::CreateCompatibleDC(nullptr));
  plat::TSelectObject Selected(DC.Get(), Font.Handle());
  const auto Holds = [&](wchar_t C) {
    WORD Index = 0;
    return ::GetGlyphIndicesW(DC.Get(), &C, 1, &Index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && Index != 0xFFFF;
  };
  for (const wchar_t Glyph :
       {GlyphCheckMark, GlyphRadioBullet, GlyphChevronRight, GlyphOpenFile, GlyphFavoriteStar}) {
    const wchar_t Drawn = DrawableGlyph(Font, Glyph);
    EXPECT_TRUE(Holds(Drawn)) << std::hex << int(Glyph);
    if (Holds(Glyph)) {
      EXPECT_EQ(Drawn, Glyph);
    } else {
      EXPECT_NE(IconGlyphStandIns(Glyph).find(Drawn), std::wstring_view::npos) << std::hex << int(Glyph);
    }
  }
  // A character without stand-ins stays itself, held or not.
  EXPECT_EQ(DrawableGlyph(Font, wchar_t(0xE001)), wchar_t(0xE001));
  EXPECT_EQ(DrawableGlyph(Font, L'A'), L'A');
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

// A picture of one colour, of any kind the helpers take.
std::unique_ptr<TBitmap> Solid(int W, int H, TColor C,
                               plat::TPixelFormat Format = plat::TPixelFormat::pf24bit) {
  auto B = std::make_unique<TBitmap>(W, H, Format);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      std::uint8_t* P = B->ScanLine(Y) + X * B->BytesPerPixel();
      P[0] = std::uint8_t(C >> 16), P[1] = std::uint8_t(C >> 8), P[2] = std::uint8_t(C);
      if (B->BytesPerPixel() == 4) P[3] = 255;
    }
  return B;
}

// An RGBA PNG: the left half opaque Color, the right half Color at alpha 0, the middle row at alpha 128.
std::unique_ptr<plat::TPngImage> HalfTransparentPng(int W, int H, TColor C) {
  plat::TRawImage Raw;
  Raw.Width = W;
  Raw.Height = H;
  Raw.HasAlpha = true;
  Raw.Pixels.resize(std::size_t(W) * std::size_t(H) * 4);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      std::uint8_t* P = Raw.Row(Y) + 4 * X;
      P[0] = std::uint8_t(C >> 16), P[1] = std::uint8_t(C >> 8), P[2] = std::uint8_t(C);
      P[3] = Y == H / 2 ? 128 : X < W / 2 ? 255 : 0;
    }
  auto Png = std::make_unique<plat::TPngImage>();
  EXPECT_TRUE(Png->SetRawImage(Raw));
  return Png;
}

TEST_F(DrawingWin, GPDrawBitmapStretchesAtAnOpacity) {
  const TColor Red = Rgb(255, 0, 0), White = Rgb(255, 255, 255);
  const auto Src = Solid(4, 4, Red);
  auto B = Canvas24(40, 40, White);
  GPDrawBitmap(B->Canvas().Handle(), TRect(10, 10, 30, 30), *Src, 255, false, false);
  EXPECT_EQ(Px(*B, 20, 20), Red);
  EXPECT_EQ(Px(*B, 5, 20), White);
  EXPECT_EQ(Px(*B, 20, 33), White);

  auto Half = Canvas24(40, 40, White);
  GPDrawBitmap(Half->Canvas().Handle(), TRect(10, 10, 30, 30), *Src, 128, true, false);
  EXPECT_TRUE(Near(Px(*Half, 20, 20), Rgb(255, 127, 127))) << std::hex << Px(*Half, 20, 20);
  EXPECT_EQ(Px(*Half, 5, 20), White);

  // FlipWrap: the picture's edges keep their colour when stretched, instead of fading into nothing.
  auto Wrapped = Canvas24(40, 40, White);
  GPDrawBitmap(Wrapped->Canvas().Handle(), TRect(0, 0, 40, 40), *Src, 255, false, true);
  EXPECT_EQ(Px(*Wrapped, 0, 0), Red);
  EXPECT_EQ(Px(*Wrapped, 39, 39), Red);
  EXPECT_EQ(Px(*Wrapped, 20, 39), Red);

  // An empty bitmap draws nothing.
  TBitmap Empty;
  GPDrawBitmap(Wrapped->Canvas().Handle(), TRect(0, 0, 40, 40), Empty, 255, false, true);
  EXPECT_EQ(Px(*Wrapped, 20, 20), Red);
}

TEST_F(DrawingWin, GPDrawBitmapFollowsA32BitBitmapsAlphaFormat) {
  const TColor Green = Rgb(0, 200, 0), White = Rgb(255, 255, 255);
  // Premultiplied, the right half transparent.
  auto Src = Solid(8, 8, Green, plat::TPixelFormat::pf32bit);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 4; X < 8; ++X)
      std::memset(Src->ScanLine(Y) + 4 * X, 0, 4);
  Src->SetAlphaFormat(plat::TAlphaFormat::afPremultiplied);
  auto B = Canvas24(16, 16, White);
  GPDrawBitmap(B->Canvas().Handle(), TRect(0, 0, 16, 16), *Src, 255, false, false);
  EXPECT_EQ(Px(*B, 3, 8), Green);
  EXPECT_EQ(Px(*B, 13, 8), White);

  // No alpha (afIgnored) with zero in the fourth byte, as GDI leaves it: drawn opaque.
  auto Plain = Solid(8, 8, Green, plat::TPixelFormat::pf32bit);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X)
      Plain->ScanLine(Y)[4 * X + 3] = 0;
  auto C = Canvas24(16, 16, White);
  GPDrawBitmap(C->Canvas().Handle(), TRect(0, 0, 16, 16), *Plain, 255, false, false);
  EXPECT_EQ(Px(*C, 8, 8), Green);
  EXPECT_EQ(Px(*C, 13, 8), Green);
}

TEST_F(DrawingWin, ThePacksDifferOnlyInTheEventsTheyFire) {
  const auto Src = Solid(4, 4, Rgb(0, 0, 255));
  auto B = Canvas24(20, 20, Rgb(255, 255, 255));
  int Changing = 0, Changed = 0;
  B->Canvas().OnChanging = [&](plat::TObject*) { ++Changing; };
  B->Canvas().OnChange = [&](plat::TObject*) { ++Changed; };
  DrawBitmapGP(B->Canvas(), TRect(0, 0, 10, 10), *Src, 255, false);
  EXPECT_EQ(Changed, 0);
  vex::DrawBitmapGP(B->Canvas(), TRect(10, 10, 20, 20), *Src, 255, false);
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Px(*B, 5, 5), Rgb(0, 0, 255));
  EXPECT_EQ(Px(*B, 15, 15), Rgb(0, 0, 255));

  Changing = Changed = 0;
  DrawGraphicOpacity(B->Canvas(), TRect(0, 0, 20, 20), nullptr, 128);
  vex::DrawGraphicOpacity(B->Canvas(), TRect(0, 0, 20, 20), nullptr, 128);
  vex::DrawGraphicGP(B->Canvas(), TRect(0, 0, 20, 20), nullptr, 128, false);
  EXPECT_EQ(Changing + Changed, 0);

  const auto Red = Solid(2, 2, Rgb(255, 0, 0));
  DrawGraphicOpacity(B->Canvas(), TRect(0, 0, 10, 10), Red.get(), 255);
  EXPECT_EQ(Changing, 1);
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(Px(*B, 5, 5), Rgb(255, 0, 0));
  vex::DrawGraphicOpacity(B->Canvas(), TRect(10, 10, 20, 20), Red.get(), 128);
  EXPECT_EQ(Changing, 2);
  EXPECT_EQ(Changed, 2);
  EXPECT_TRUE(Near(Px(*B, 15, 15), Rgb(128, 0, 127))) << std::hex << Px(*B, 15, 15);
}

TEST_F(DrawingWin, OtherGraphicsGoThroughAnAlphaCopy) {
  const TColor Blue = Rgb(0, 0, 255), White = Rgb(255, 255, 255);
  const auto Png = HalfTransparentPng(10, 11, Blue);
  auto B = Canvas24(20, 22, White);
  vex::DrawGraphicGP(B->Canvas(), TRect(0, 0, 20, 22), Png.get(), 255, false);
  EXPECT_EQ(Px(*B, 4, 4), Blue);
  EXPECT_EQ(Px(*B, 15, 4), White);
  // The half-transparent row, stretched with bilinear filtering: partly blue.
  const TColor Mid = Px(*B, 15, 11);
  EXPECT_EQ(Mid >> 16, 255u);
  EXPECT_GT(int(Mid & 0xFF), 60);
  EXPECT_LT(int(Mid & 0xFF), 230);

  auto C = Canvas24(10, 11, White);
  DrawGraphicOpacity(C->Canvas(), TRect(0, 0, 10, 11), Png.get(), 128);
  EXPECT_TRUE(Near(Px(*C, 2, 2), Rgb(127, 127, 255))) << std::hex << Px(*C, 2, 2);
  EXPECT_EQ(Px(*C, 8, 2), White);
}

TEST_F(DrawingWin, AssignPngAlphaMakesA32BitAlphaBitmap) {
  const auto Png = HalfTransparentPng(4, 3, Rgb(200, 100, 50));
  TBitmap B;
  AssignPngAlpha(B, Png.get(), true);
  ASSERT_EQ(B.Width(), 4);
  ASSERT_EQ(B.Height(), 3);
  EXPECT_EQ(B.PixelFormat(), plat::TPixelFormat::pf32bit);
  EXPECT_EQ(B.AlphaFormat(), plat::TAlphaFormat::afPremultiplied);
  const std::uint8_t* Row0 = B.ScanLine(0);
  const std::uint8_t* Row1 = B.ScanLine(1);
  EXPECT_EQ(std::vector<std::uint8_t>(Row0, Row0 + 16),
            (std::vector<std::uint8_t>{50, 100, 200, 255, 50, 100, 200, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(Row1, Row1 + 4), (std::vector<std::uint8_t>{25, 50, 100, 128}));

  AssignPngAlpha(B, Png.get(), false);
  EXPECT_EQ(B.AlphaFormat(), plat::TAlphaFormat::afDefined);
  EXPECT_EQ(std::vector<std::uint8_t>(B.ScanLine(1), B.ScanLine(1) + 4),
            (std::vector<std::uint8_t>{50, 100, 200, 128}));

  // Without partial transparency the platform's own conversion serves.
  plat::TRawImage Raw;
  Raw.Width = 2, Raw.Height = 1, Raw.Pixels = {1, 2, 3, 255, 4, 5, 6, 255};
  plat::TPngImage Opaque;
  ASSERT_TRUE(Opaque.SetRawImage(Raw));
  TBitmap Mine, Platform;
  AssignPngAlpha(Mine, &Opaque, true);
  Platform.Assign(Opaque);
  EXPECT_EQ(Mine.PixelFormat(), Platform.PixelFormat());
  EXPECT_EQ(Mine.AlphaFormat(), Platform.AlphaFormat());
  EXPECT_EQ(Px(Mine, 1, 0), Px(Platform, 1, 0));

  AssignPngAlpha(B, nullptr, true);
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 0);
}

TEST_F(DrawingWin, DrawGraphicInModeDrawsEveryTile) {
  const auto Tile = Solid(5, 5, Rgb(0, 128, 0));
  auto B = Canvas24(20, 20, Rgb(255, 255, 255));
  DrawGraphicInMode(B->Canvas(), TRect(0, 0, 20, 20), Tile.get(), TDrawMode::Tile, 1);
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Px(*B, 5 * I + 2, 5 * I + 2), Rgb(0, 128, 0)) << I;
    EXPECT_EQ(Px(*B, 5 * I, 2), Rgb(255, 255, 255)) << I; // the margin between tiles
  }
  DrawGraphicInMode(B->Canvas(), TRect(0, 0, 20, 20), nullptr, TDrawMode::Stretch, 0);
  EXPECT_TRUE(
      DrawModeRects(TRect(0, 0, 20, 20), static_cast<const plat::TGraphic*>(nullptr), TDrawMode::Fit, 0)
          .empty());
  TBitmap Empty;
  EXPECT_TRUE(vex::DrawModeRects(TRect(0, 0, 20, 20), &Empty, vex::TDrawMode::Fit, 0).empty());
  EXPECT_EQ(vex::DrawModeRects(TRect(0, 0, 20, 20), Tile.get(), vex::TDrawMode::Center, 0),
            std::vector<TRect>{TRect(8, 8, 12, 12)});
}

TEST_F(DrawingWin, GaussianBlurTakesOnly24BitBitmaps) {
  auto Wide = Solid(6, 6, Rgb(10, 20, 30), plat::TPixelFormat::pf32bit);
  Wide->ScanLine(2)[8] = 250;
  try {
    GaussianBlur(*Wide, 3);
    ADD_FAILURE() << "a 32-bit bitmap was blurred";
  } catch (const plat::Exception& E) {
    EXPECT_EQ(E.Message(), L"GaussianBlur only works for 24-bit bitmaps");
  }
  EXPECT_EQ(Wide->ScanLine(2)[8], 250);
  EXPECT_EQ(Wide->ScanLine(2)[12], 30);

  // Black above, white below: the blur makes a ramp across the edge and keeps the flat parts.
  auto B = Solid(12, 40, Rgb(0, 0, 0));
  for (int Y = 20; Y < 40; ++Y)
    std::memset(B->ScanLine(Y), 255, 36);
  GaussianBlur(*B, 3);
  EXPECT_EQ(Px(*B, 6, 0), Rgb(0, 0, 0));
  EXPECT_EQ(Px(*B, 6, 39), Rgb(255, 255, 255));
  const int Above = int(Px(*B, 6, 19) & 0xFF), Below = int(Px(*B, 6, 20) & 0xFF);
  EXPECT_GT(Above, 60);
  EXPECT_LT(Below, 200);
  EXPECT_LT(Above, Below);
}

TEST_F(DrawingWin, ScaledGaussianBlurKeepsFlatPicturesAndSkipsEmptyOnes) {
  TBitmap Empty;
  ScaledGaussianBlur(Empty, 3, 8, false);
  EXPECT_EQ(Empty.Width(), 0);
  for (bool High : {false, true})
    for (int Scale : {10, 0, -3}) {
      auto White = Solid(35, 20, Rgb(255, 255, 255));
      ScaledGaussianBlur(*White, 8, Scale, High);
      for (int Y = 0; Y < 20; Y += 3)
        for (int X = 0; X < 35; X += 3)
          ASSERT_EQ(Px(*White, X, Y), Rgb(255, 255, 255)) << X << "," << Y;
    }
  // A sharp edge is softened over about Scale times the radius.
  auto B = Solid(160, 40, Rgb(0, 0, 0));
  for (int Y = 0; Y < 40; ++Y)
    std::memset(B->ScanLine(Y) + 3 * 80, 255, 3 * 80);
  ScaledGaussianBlur(*B, 3, 8, false);
  EXPECT_LT(int(Px(*B, 2, 20) & 0xFF), 16);
  EXPECT_GT(int(Px(*B, 157, 20) & 0xFF), 240);
  EXPECT_GT(int(Px(*B, 76, 20) & 0xFF), 40);
  EXPECT_LT(int(Px(*B, 84, 20) & 0xFF), 215);
}

// Decoded files: a palette with partial transparency goes through the palette (an index past it is black),
// a 16-bit file through the platform's conversion; both come out 32-bit with their alpha.
TEST_F(DrawingWin, AssignPngAlphaTakesPaletteAndSixteenBitFiles) {
  using plat::test::MakePng;
  const auto Load = [](const plat::test::Bytes& File) {
    auto Png = std::make_unique<plat::TPngImage>();
    plat::TMemoryStream Stream(File);
    Png->LoadFromStream(Stream);
    return Png;
  };
  const plat::test::Bytes Plte = {255, 0, 0, 200, 100, 50, 10, 20, 30}, Trns = {0, 128};
  const auto Indexed = Load(MakePng(4, 1, 3, 8, {{0, 1, 2, 5}}, Plte, &Trns));
  ASSERT_EQ(Indexed->TransparencyMode(), plat::TPngTransparencyMode::ptmPartial);
  TBitmap B;
  AssignPngAlpha(B, Indexed.get(), true);
  ASSERT_EQ(B.Width(), 4);
  EXPECT_EQ(B.PixelFormat(), plat::TPixelFormat::pf32bit);
  EXPECT_EQ(B.AlphaFormat(), plat::TAlphaFormat::afPremultiplied);
  EXPECT_EQ(std::vector<std::uint8_t>(B.ScanLine(0), B.ScanLine(0) + 16),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 25, 50, 100, 128, 30, 20, 10, 255, 0, 0, 0, 255}));
  AssignPngAlpha(B, Indexed.get(), false);
  EXPECT_EQ(std::vector<std::uint8_t>(B.ScanLine(0) + 4, B.ScanLine(0) + 8),
            (std::vector<std::uint8_t>{50, 100, 200, 128}));

  // Red opaque, then green at half alpha, in 16-bit samples.
  const auto Deep =
      Load(MakePng(2, 1, 6, 16, {{0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0x80, 0x00}}));
  ASSERT_EQ(Deep->Header().BitDepth, 16);
  AssignPngAlpha(B, Deep.get(), true);
  ASSERT_EQ(B.Width(), 2);
  ASSERT_EQ(B.PixelFormat(), plat::TPixelFormat::pf32bit);
  const std::uint8_t* P = B.ScanLine(0);
  EXPECT_EQ(std::vector<std::uint8_t>(P, P + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(P[4], 0);
  EXPECT_EQ(P[6], 0);
  EXPECT_EQ(P[7], 128);
  // Green as the bitmap keeps it: whole when straight, halved when premultiplied.
  EXPECT_EQ(P[5], B.AlphaFormat() == plat::TAlphaFormat::afPremultiplied ? 128 : 255);
}

// Every helper on one picture, left as graphics-demo.png beside the test for a person to look at.
TEST_F(DrawingWin, DemoPictureOfTheHelpers) {
  const TColor Accent = Rgb(0, 120, 215), White = Rgb(255, 255, 255);
  auto B = Canvas24(320, 200, White);
  auto& C = B->Canvas();
  // A busy picture, blurred through a shrunk copy and tinted towards white, as the backdrop does it.
  for (int I = 0; I < 8; ++I) {
    C.Brush().SetColor(Rgb(40 * I, 255 - 30 * I, (97 * I) % 256));
    C.FillRect(TRect(I * 40, 0, I * 40 + 40, 200));
  }
  C.Brush().SetColor(Rgb(20, 20, 20));
  C.FillRect(TRect(60, 40, 120, 160));
  ScaledGaussianBlur(*B, 3, 8, false);
  FillRectAlpha(C, TRect(0, 0, 320, 200), White, 120);
  // A progress bar: a round-ended track and a round-ended bar over it.
  auto Track = MakeSolidBrush(ColorToArgb(Rgb(200, 200, 200), 255));
  auto Bar = MakeSolidBrush(ColorToArgb(Accent, 255));
  PaintRoundRect(C, TRoundedRect(TRect(20, 20, 300, 32), 12), Track.get(), nullptr);
  PaintRoundRect(C, TRoundedRect(TRect(20, 20, 200, 32), 12), Bar.get(), nullptr);
  // A focus ring around a button-sized box, and a translucent fill inside it.
  auto Ring = MakePen(ColorToArgb(Rgb(0, 0, 0), 255), 2);
  PaintRoundRect(C, TRoundedRect(TRect(20, 60, 141, 101), 8), nullptr, Ring.get());
  FillRectAlpha(C, TRect(24, 64, 137, 97), Accent, 128);
  // A glyph fitted to its box, and the box's inset border.
  C.Font().SetName(L"Tahoma");
  FitFontHeight(C, L"Ag", 100, 70);
  C.Brush().SetStyle(plat::TBrushStyle::bsClear);
  C.Font().SetColor(Rgb(0, 0, 0));
  C.TextOut(180, 70, L"Ag");
  DrawInsetBorder(C, TRect(0, 0, 320, 200), Accent, 3, 0);

  EXPECT_EQ(Px(*B, 100, 26), Accent);
  EXPECT_EQ(Px(*B, 250, 26), Rgb(200, 200, 200));
  const TColor Inside = Px(*B, 80, 80); // the accent at half strength over the dark block's blur
  EXPECT_GT(int((Inside >> 16) & 0xFF), int(Inside & 0xFF) + 40);
  EXPECT_EQ(Px(*B, 1, 100), Accent);

  plat::TRawImage Raw;
  ASSERT_TRUE(B->GetRawImage(Raw));
  plat::TPngImage Png;
  ASSERT_TRUE(Png.SetRawImage(Raw));
  Png.SaveToFile(L"graphics-demo.png");
}

} // namespace
} // namespace lum
