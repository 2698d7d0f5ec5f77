/*
 * Pins down the colour byte order and the half-open rectangle arithmetic that the shared value
 * types promise, with small numbers that can be checked by hand.
 */
#include "platform/Types.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Colors, Components) {
  EXPECT_EQ(MakeColor(1, 2, 3), 0x030201u);
  EXPECT_EQ(ColorRed(clRed), 255);
  EXPECT_EQ(ColorBlue(clRed), 0);
  EXPECT_EQ(ColorGreen(MakeColor(0, 0x7F, 0)), 0x7F);
  EXPECT_TRUE(IsSystemColor(0xFF00000Fu));
  EXPECT_FALSE(IsSystemColor(clWhite));
  // The top byte of clNone is 0x1F; only 0xFF marks a system colour.
  EXPECT_FALSE(IsSystemColor(clNone));
}

TEST(Geometry, RectOperations) {
  TRect r = Bounds(10, 20, 30, 40);
  EXPECT_EQ(r, TRect(10, 20, 40, 60));
  EXPECT_EQ(r.Width(), 30);
  EXPECT_EQ(r.Height(), 40);
  // (10 + 40) / 2 = 25 and (20 + 60) / 2 = 40.
  EXPECT_EQ(r.CenterPoint(), TPoint(25, 40));
  EXPECT_TRUE(r.Contains({10, 20}));
  EXPECT_FALSE(r.Contains({40, 20})); // right edge is outside
  EXPECT_FALSE(r.Contains({10, 60})); // bottom edge is outside
  r.Inflate(5, 5);
  EXPECT_EQ(r, TRect(5, 15, 45, 65));
  r.Offset(-5, -15);
  EXPECT_EQ(r.TopLeft(), TPoint(0, 0));
  // Zero width is enough to be empty, whatever the height.
  EXPECT_TRUE(TRect(3, 3, 3, 10).IsEmpty());
}

TEST(Geometry, IntersectRect) {
  struct Case {
    TRect a, b, expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {}}, // touching edges do not overlap
      {{0, 0, 10, 10}, {2, 2, 4, 4}, {2, 2, 4, 4}},
      {{0, 0, 10, 10}, {-5, -5, -1, -1}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntersectRect(c.a, c.b), c.expected);
    // The order of the arguments must not matter.
    EXPECT_EQ(IntersectRect(c.b, c.a), c.expected);
  }
  // Also proves that the overlap can be computed at compile time.
  static_assert(IntersectRect({0, 0, 4, 4}, {2, 2, 8, 8}) == TRect(2, 2, 4, 4));
}

} // namespace
} // namespace plat
