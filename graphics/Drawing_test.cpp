// The portable arithmetic of the drawing helpers: placement under the draw modes, rounded-rectangle
// geometry, the font-fitting search, the inset border's rectangle and the PNG pixel conversion.
#include "graphics/Lum.GDI.h"
#include "graphics/Lum.Graphics.h"
#include "graphics/Lum.RoundedRect.h"
#include "graphics/Lum.VarHelpers.h"
#include "graphics/Vex.Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <vector>

namespace plat {
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in TRect's own
// namespace; a failed comparison then prints the four edges instead of raw bytes.
void PrintTo(const TRect& R, std::ostream* Os) {
  *Os << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}
} // namespace plat

namespace lum {
namespace {

using plat::TRect;

TEST(DrawModeRects, PlacesOneGraphicUnderEachMode) {
  // A 200x100 graphic filling a 100x100 box sticks out by 100 pixels: CenterFill puts half of them
  // on the left (-50), Center3Fill a third, truncated (-33). Center measures half the size both
  // ways from the box's middle, so a 7x7 graphic in a 20x20 box runs from 10 - 3 to 10 + 3 and
  // comes out 6 pixels wide.
  struct Case {
    TRect Box;
    int Gw, Gh;
    TDrawMode Mode;
    TRect Expected;
  } Cases[] = {
      {{0, 0, 100, 100}, 200, 100, TDrawMode::Fit, {0, 0, 100, 50}},
      {{0, 0, 100, 100}, 200, 100, TDrawMode::CenterFit, {0, 25, 100, 75}},
      {{0, 0, 100, 100}, 200, 100, TDrawMode::Fill, {0, 0, 200, 100}},
      {{0, 0, 100, 100}, 200, 100, TDrawMode::CenterFill, {-50, 0, 150, 100}},
      {{0, 0, 100, 100}, 200, 100, TDrawMode::Center3Fill, {-33, 0, 167, 100}},
      {{0, 0, 100, 100}, 100, 200, TDrawMode::Fit, {0, 0, 50, 100}},
      {{0, 0, 100, 100}, 100, 200, TDrawMode::Fill, {0, 0, 100, 200}},
      {{0, 0, 100, 100}, 100, 200, TDrawMode::CenterFill, {0, -50, 100, 150}},
      {{0, 0, 100, 100}, 100, 200, TDrawMode::CenterFit, {25, 0, 75, 100}},
      {{10, 20, 110, 70}, 30, 40, TDrawMode::Stretch, {10, 20, 110, 70}},
      {{0, 0, 20, 20}, 7, 7, TDrawMode::Center, {7, 7, 13, 13}},
      {{10, 10, 30, 30}, 8, 6, TDrawMode::Center, {16, 17, 24, 23}},
      {{10, 20, 110, 70}, 30, 40, TDrawMode::Normal, {10, 20, 40, 60}},
      {{0, 0, 100, 100}, 300, 300, TDrawMode::Tile, {0, 0, 300, 300}},
      {{0, 0, 100, 100}, 3, 7, TDrawMode::Fit, {0, 0, 42, 100}}, // 100 / 7 * 3 = 42.86, truncated
  };
  for (const auto& C : Cases) {
    const auto Lum = DrawModeRects(C.Box, C.Gw, C.Gh, C.Mode, 0);
    // The cast carries the mode over by its number, so both enums must give a mode the same value.
    // With margin 0 the two functions have to agree.
    const auto Vex = vex::DrawModeRects(C.Box, C.Gw, C.Gh, vex::TDrawMode(C.Mode), 0);
    // This ends the test on a wrong count, because the next line reads element 0.
    ASSERT_EQ(Lum.size(), 1u) << int(C.Mode);
    EXPECT_EQ(Lum[0], C.Expected) << "mode " << int(C.Mode) << " graphic " << C.Gw << "x" << C.Gh;
    EXPECT_EQ(Vex, Lum) << int(C.Mode);
  }
}

TEST(DrawModeRects, LumShrinksTheResultsAndVexTheBox) {
  const TRect Box(0, 0, 100, 100);
  EXPECT_EQ(DrawModeRects(Box, 30, 40, TDrawMode::Stretch, 4), std::vector<TRect>{TRect(4, 4, 96, 96)});
  EXPECT_EQ(vex::DrawModeRects(Box, 30, 40, vex::TDrawMode::Stretch, 4),
            std::vector<TRect>{TRect(4, 4, 96, 96)});
  // Where the rules differ: Normal keeps the graphic's size in the shrunk box (Vex) but shrinks the
  // graphic's own rectangle (Lum).
  EXPECT_EQ(DrawModeRects(Box, 30, 40, TDrawMode::Normal, 4), std::vector<TRect>{TRect(4, 4, 26, 36)});
  // Vex shrinks the box to (4, 4, 96, 96) and sets 30x40 at its corner, ending at (34, 44). Lum
  // places (0, 0, 30, 40) and takes 4 off each side, ending at (26, 36).
  EXPECT_EQ(vex::DrawModeRects(Box, 30, 40, vex::TDrawMode::Normal, 4),
            std::vector<TRect>{TRect(4, 4, 34, 44)});
  // A negative margin grows.
  EXPECT_EQ(DrawModeRects(Box, 30, 40, TDrawMode::Stretch, -2), std::vector<TRect>{TRect(-2, -2, 102, 102)});
}

TEST(DrawModeRects, TileCoversTheBoxRowByRow) {
  // The 25x20 box needs three columns and three rows of 10x8 tiles. The last ones end at 40 and
  // 44, past the box's 35 and 40: tiles are not cut to the box. Comparing whole vectors fixes the
  // order too.
  const auto Tiles = DrawModeRects(TRect(10, 20, 35, 40), 10, 8, TDrawMode::Tile, 0);
  const std::vector<TRect> Expected = {{10, 20, 20, 28}, {20, 20, 30, 28}, {30, 20, 40, 28},
                                       {10, 28, 20, 36}, {20, 28, 30, 36}, {30, 28, 40, 36},
                                       {10, 36, 20, 44}, {20, 36, 30, 44}, {30, 36, 40, 44}};
  EXPECT_EQ(Tiles, Expected);
  // Lum shrinks every tile; an empty box still has its one tile.
  EXPECT_EQ(DrawModeRects(TRect(0, 0, 20, 10), 10, 10, TDrawMode::Tile, 1),
            (std::vector<TRect>{{1, 1, 9, 9}, {11, 1, 19, 9}}));
  EXPECT_EQ(DrawModeRects(TRect(5, 5, 5, 5), 10, 10, TDrawMode::Tile, 0),
            std::vector<TRect>{TRect(5, 5, 15, 15)});
}

TEST(DrawModeRects, GraphicWithoutAreaGivesNothing) {
  for (int M = 0; M <= int(TDrawMode::Tile); ++M)
    for (auto [Gw, Gh] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -1}, {0, 0}}) {
      EXPECT_TRUE(DrawModeRects(TRect(0, 0, 100, 100), Gw, Gh, TDrawMode(M), 0).empty()) << M;
      EXPECT_TRUE(vex::DrawModeRects(TRect(0, 0, 100, 100), Gw, Gh, vex::TDrawMode(M), 3).empty()) << M;
    }
}

TEST(DrawModeRects, TilingAHugeBoxWithOnePixelIsCapped) {
  const auto Tiles = DrawModeRects(TRect(0, 0, 100000, 100000), 1, 1, TDrawMode::Tile, 0);
  EXPECT_LE(Tiles.size(), vex::MaxTiles);
  // 83 rows make 8300000 tiles and an 84th would pass the cap, so it is dropped whole. The rows
  // are numbered 0 to 82, hence the last tile's top.
  ASSERT_EQ(Tiles.size(), 83u * 100000u); // whole rows only
  EXPECT_EQ(Tiles.back(), TRect(99999, 82, 100000, 83));
  // A whole 4K screen of 1-pixel tiles is not cut.
  EXPECT_EQ(DrawModeRects(TRect(0, 0, 3840, 2160), 1, 1, TDrawMode::Tile, 0).size(), 3840u * 2160u);
  // One row wider than the cap keeps the cap's number of tiles.
  EXPECT_EQ(DrawModeRects(TRect(INT_MIN, 0, INT_MAX, 1), 1, 1, TDrawMode::Tile, 0).size(), vex::MaxTiles);
}

TEST(DrawModeRects, ExtremeCoordinatesStayInRange) {
  // The width of this box is 2^32 - 1, which an int cannot hold, so sizes have to be worked out in
  // a wider type.
  const TRect Huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  // The strict comparison leaves out Tile, which may give more than one rectangle. A margin of
  // INT_MIN has no positive counterpart in an int, so plain negation would overflow.
  for (int M = 0; M < int(TDrawMode::Tile); ++M) {
    const auto L = DrawModeRects(Huge, 1, INT_MAX, TDrawMode(M), INT_MIN);
    ASSERT_EQ(L.size(), 1u);
    const auto V = vex::DrawModeRects(Huge, INT_MAX, 1, vex::TDrawMode(M), INT_MAX);
    ASSERT_EQ(V.size(), 1u);
  }
  // Tiles start at INT_MAX - 5 and INT_MAX - 1; the second would end at INT_MAX + 3 and is held at
  // INT_MAX.
  const auto Tiles = DrawModeRects(TRect(INT_MAX - 5, 0, INT_MAX, 1), 4, 1, TDrawMode::Tile, 0);
  ASSERT_EQ(Tiles.size(), 2u);
  EXPECT_EQ(Tiles[1].Right, INT_MAX);
}

TEST(RoundedRect, ConstructorsShareOrAverageTheCornerSize) {
  const TRoundedRect A(TRect(1, 2, 31, 12), 10);
  EXPECT_EQ(A.CornerTopLeft, 10);
  EXPECT_EQ(A.CornerTopRight, 10);
  EXPECT_EQ(A.CornerBottomLeft, 10);
  EXPECT_EQ(A.CornerBottomRight, 10);
  // The average of 5 and 10 is 7.5, truncated to 7.
  EXPECT_EQ(TRoundedRect(TRect(1, 2, 31, 12), 5, 10), TRoundedRect(TRect(1, 2, 31, 12), 7));
  // Adding the two sizes as ints would overflow before the halving.
  EXPECT_EQ(TRoundedRect(TRect(), INT_MAX, INT_MAX).CornerTopLeft, INT_MAX);
  EXPECT_EQ(A.Left(), 1);
  EXPECT_EQ(A.Top(), 2);
  EXPECT_EQ(A.Width(), 30);
  EXPECT_EQ(A.Height(), 10);
  TRoundedRect B = A;
  B.Offset(-1, 3);
  EXPECT_EQ(B.Rect, TRect(0, 5, 30, 15));
}

TEST(RoundedRect, ArcsRunClockwiseFromTheTopLeft) {
  // Corners equal to the height: half-circle ends, as the progress bar draws them.
  TRoundedRect Bar(TRect(10, 20, 110, 30), 10);
  // The corner size is the full width of the arc's box, not a radius: the right arcs start at 110
  // - 10 = 100. The lower arcs start at 30 - 10 = 20, the same as the upper ones.
  const auto Arcs = RoundRectArcs(Bar);
  EXPECT_EQ(Arcs[0], (TCornerArc{10, 20, 10, 180, 90}));
  EXPECT_EQ(Arcs[1], (TCornerArc{100, 20, 10, 270, 90}));
  EXPECT_EQ(Arcs[2], (TCornerArc{100, 20, 10, 0, 90}));
  EXPECT_EQ(Arcs[3], (TCornerArc{10, 20, 10, 90, 90}));

  TRoundedRect Mixed(TRect(0, 0, 50, 40), 0);
  Mixed.CornerTopRight = 8;
  // A negative size counts as 0, so this corner gives the same kind of arc as a square one.
  Mixed.CornerBottomRight = -3;
  const auto M = RoundRectArcs(Mixed);
  EXPECT_EQ(M[0], (TCornerArc{0, 0, 0, 180, 90}));
  EXPECT_EQ(M[1], (TCornerArc{42, 0, 8, 270, 90}));
  EXPECT_EQ(M[2], (TCornerArc{50, 40, 0, 0, 90})); // a square corner sits at the corner point
  EXPECT_EQ(M[3], (TCornerArc{0, 40, 0, 90, 90}));
}

TEST(RoundedRect, ThroughBitmapMakesRoomForThePen) {
  const TRoundedRect R(TRect(10, 20, 60, 50), 8);
  const auto NoPen = RoundRectThroughBitmap(R, false, 5);
  EXPECT_EQ(NoPen.Width, 50);
  EXPECT_EQ(NoPen.Height, 30);
  EXPECT_EQ(NoPen.Local.Rect, TRect(0, 0, 50, 30));
  EXPECT_EQ(NoPen.At, plat::TPoint(10, 20));

  // The bitmap gains 2 pixels on each side (50 + 4 by 30 + 4). The shape moves in by 2 and the
  // bitmap's position moves out by 2, so the shape still lands at (10, 20).
  const auto Pen = RoundRectThroughBitmap(R, true, 2.6f);
  EXPECT_EQ(Pen.Width, 54);
  EXPECT_EQ(Pen.Height, 34);
  EXPECT_EQ(Pen.Local.Rect, TRect(2, 2, 52, 32));
  EXPECT_EQ(Pen.Local.CornerBottomLeft, 8);
  EXPECT_EQ(Pen.At, plat::TPoint(8, 18));
}

// A font whose text is 3 pixels wide per pixel of height, and at least 1 pixel high.
struct TFakeFont {
  int Height = 0;
  // Every height the search tries, in order, so that the test can check where it started.
  std::vector<int> Set;
  plat::TSize Measure() const {
    const int H = std::max(Height < 0 ? -Height : Height, 1);
    return {H * 3, H};
  }
};

TEST(FitFontHeight, GrowsThenShrinksToTheLargestFit) {
  // At 90 wide, height 30 measures exactly 90, which ends the growing, and the step back gives 29.
  // At 91 wide, 30 is still inside and 31 (93) is not, so 30 remains. Later shrinking steps do
  // accept an exact fit: 30 wide ends at 10.
  struct Case {
    int MaxWidth, MaxHeight, Expected;
  } Cases[] = {
      // Growing stops at the first size that is not strictly inside, and shrinking takes one step back
      // even when that size fits exactly.
      {300, 40, -39}, {90, 100, -29}, // width bound: 3 px per pixel of height
      {91, 100, -30}, {33, 11, -10},  {30, 100, -10},
      {6, 100, -2},   {0, 0, 1}, // nothing fits: the search stops at height 1
  };
  for (const auto& C : Cases) {
    TFakeFont F;
    // The search sees the font only through these two callbacks, so a measurement must reflect the
    // height set just before it.
    const int Result = FitFontHeight(
        C.MaxWidth, C.MaxHeight, [&](int H) { F.Height = H, F.Set.push_back(H); },
        [&] { return F.Measure(); });
    EXPECT_EQ(Result, C.Expected) << C.MaxWidth << "x" << C.MaxHeight;
    // The font is left at the returned height, so a caller need not set it again.
    EXPECT_EQ(F.Height, Result);
    EXPECT_EQ(F.Set.front(), -11);
  }
}

TEST(FitFontHeight, AnUnboundedBoxEndsTheSearch) {
  int Calls = 0;
  const int Result = FitFontHeight(
      INT_MAX, INT_MAX, [&](int) { ++Calls; },
      [] {
        return plat::TSize{1, 1};
      });
  // The text never outgrows the box, so only the limit ends the growing; the usual step back then
  // adds 1.
  EXPECT_EQ(Result, MaxFontHeight + 1);
  EXPECT_LT(Calls, 20000);
}

TEST(DrawInsetBorder, RectangleKeepsAWidePenInside) {
  // Left and top are Thickness / 2, right and bottom move in by (Thickness - 1) / 2. A thickness
  // of 255 gives 80 - 127 = -47: an inverted rectangle is returned as it is, not clamped.
  struct Case {
    int Thickness;
    TRect Expected;
  } Cases[] = {{1, {0, 0, 80, 30}}, {2, {1, 1, 80, 30}}, {3, {1, 1, 79, 29}},
               {4, {2, 2, 79, 29}}, {5, {2, 2, 78, 28}}, {255, {127, 127, -47, -97}}};
  for (const auto& C : Cases)
    EXPECT_EQ(InsetBorderRect(80, 30, std::uint8_t(C.Thickness)), C.Expected) << C.Thickness;
}

TEST(AssignPngAlpha, PremultipliesEachColourByItsAlpha) {
  // Four bytes a pixel, alpha last. In the third pixel 200 * 128 / 255 = 100.4 becomes 100.
  const std::uint8_t Straight[] = {255, 128, 1, 255, 255, 128, 1, 0, 200, 100, 50, 128, 255, 255, 255, 1};
  std::uint8_t Out[16];
  ConvertAlphaPixels(Straight, 4, true, Out);
  const std::uint8_t Premultiplied[] = {255, 128, 1, 255, 0, 0, 0, 0, 100, 50, 25, 128, 1, 1, 1, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(Out, Out + 16),
            std::vector<std::uint8_t>(Premultiplied, Premultiplied + 16));
  // Without premultiplying, the colour under alpha 0 survives as well.
  ConvertAlphaPixels(Straight, 4, false, Out);
  EXPECT_EQ(std::vector<std::uint8_t>(Out, Out + 16), std::vector<std::uint8_t>(Straight, Straight + 16));
  // Dividing by 256 with a shift would give 252 here.
  EXPECT_EQ(PremultiplyByte(254, 254), 253); // 64516 div 255
}

TEST(AssignPngAlpha, PaletteIndicesTakeTheirEntryAndItsAlpha) {
  std::array<std::uint32_t, 256> Palette{};
  Palette[7] = 0x00FF8040u; // blue 0x40, green 0x80, red 0xFF, alpha 0
  Palette[9] = 0x80FF8040u; // alpha 128
  const std::uint8_t Indices[] = {7, 9, 0};
  std::uint8_t Out[12];
  // Entry 9 has alpha 128, so 0x40, 0x80 and 0xFF become 0x20, 0x40 and 0x80. Index 0 meets a
  // zeroed entry and gives four zero bytes.
  ConvertPalettePixels(Indices, 3, Palette, true, Out);
  EXPECT_EQ(std::vector<std::uint8_t>(Out, Out + 12),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0x20, 0x40, 0x80, 0x80, 0, 0, 0, 0}));
  ConvertPalettePixels(Indices, 3, Palette, false, Out);
  EXPECT_EQ(std::vector<std::uint8_t>(Out, Out + 4), (std::vector<std::uint8_t>{0x40, 0x80, 0xFF, 0}));
}

} // namespace
} // namespace lum
