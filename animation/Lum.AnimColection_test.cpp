#include "animation/Lum.AnimColection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lum {
namespace {

using Curve = float (*)(float);
using C = TIntAniCollection;

struct Named {
  const char* name;
  Curve fn;
};

#define CURVE(f)                                                                                             \
  Named {                                                                                                    \
#f, &C::f                                                                                                \
  }

const Named kInOut[] = {
    CURVE(Linear),     CURVE(Quadratic_InOut), CURVE(Cubic_InOut), CURVE(Quartic_InOut), CURVE(Quintic_InOut),
    CURVE(Back_InOut), CURVE(Bounce_InOut),    CURVE(Expo_InOut),  CURVE(Sine_InOut),    CURVE(Circle_InOut),
};

// Every curve that starts at exactly 0 and ends at exactly 1 (all but the Expo family).
const Named kExactEnds[] = {
    CURVE(Linear),        CURVE(Quadratic_In),  CURVE(Quadratic_Out), CURVE(Quadratic_InOut),
    CURVE(Cubic_In),      CURVE(Cubic_Out),     CURVE(Cubic_InOut),   CURVE(Quartic_In),
    CURVE(Quartic_Out),   CURVE(Quartic_InOut), CURVE(Quintic_In),    CURVE(Quintic_Out),
    CURVE(Quintic_InOut), CURVE(Back_In),       CURVE(Back_Out),      CURVE(Back_InOut),
    CURVE(Bounce_In),     CURVE(Bounce_Out),    CURVE(Bounce_InOut),  CURVE(Sine_In),
    CURVE(Sine_Out),      CURVE(Sine_InOut),    CURVE(Circle_In),     CURVE(Circle_Out),
    CURVE(Circle_InOut),
};

#undef CURVE

TEST(EasingCurves, StartAtZeroAndEndAtOne) {
  for (const auto& c : kExactEnds) {
    EXPECT_NEAR(c.fn(0.0f), 0.0f, 1e-7f) << c.name;
    EXPECT_NEAR(c.fn(1.0f), 1.0f, 1e-7f) << c.name;
  }
}

TEST(EasingCurves, LinearGivesItsArgumentBack) {
  for (float p : {0.0f, 0.1f, 0.37f, 0.5f, 1.0f, 1.02f, -0.25f})
    EXPECT_EQ(C::Linear(p), p);
}

TEST(EasingCurves, InOutCurvesMeetAtTheMiddleWithoutAJump) {
  const float justBelow = std::nextafter(0.5f, 0.0f);
  for (const auto& c : kInOut) {
    EXPECT_FLOAT_EQ(c.fn(0.5f), 0.5f) << c.name;
    // The circle is vertical at the joint, so its first branch creeps up on 0.5 more slowly.
    EXPECT_NEAR(c.fn(justBelow), 0.5f, 1e-3f) << c.name;
    EXPECT_LE(c.fn(justBelow), c.fn(0.5f)) << c.name;
  }
}

TEST(EasingCurves, KnownValues) {
  struct Case {
    const char* what;
    float got;
    double expected;
  };
  const Case cases[] = {
      {"Expo_In(0)", C::Expo_In(0.0f), 0.0009765625},
      {"Expo_Out(1)", C::Expo_Out(1.0f), 0.9990234375},
      {"Expo_InOut(0)", C::Expo_InOut(0.0f), 0.00048828125},
      {"Expo_InOut(1)", C::Expo_InOut(1.0f), 0.99951171875},
      {"Expo_In(1)", C::Expo_In(1.0f), 1.0},
      {"Expo_Out(0)", C::Expo_Out(0.0f), 0.0},
      {"Quartic_InOut(0.25)", C::Quartic_InOut(0.25f), 8 * 0.25 * 0.25 * 0.25 * 0.25},
      {"Quadratic_In(0.5)", C::Quadratic_In(0.5f), 0.25},
      {"Cubic_Out(0.5)", C::Cubic_Out(0.5f), 0.875},
      {"Quintic_InOut(0.75)", C::Quintic_InOut(0.75f), 1.0 - 16 * std::pow(0.25, 5)},
      {"Sine_Out(1)", C::Sine_Out(1.0f), 1.0},
      {"Sine_In(0)", C::Sine_In(0.0f), 0.0},
      {"Sine_In(0.5)", C::Sine_In(0.5f), 1.0 - std::sqrt(0.5)},
      {"Circle_In(1)", C::Circle_In(1.0f), 1.0},
      {"Circle_Out(0.5)", C::Circle_Out(0.5f), std::sqrt(0.75)},
      // s = 1.70158 as a float: 0.25 * (2.7015800476074219 * 0.5 - 1.7015800476074219).
      {"Back_In(0.5)", C::Back_In(0.5f), -0.08769750595092773},
      // t = s * 1.525 as a float (2.59490966796875): 0.25 * (3.59490966796875 * 0.5 - t) / 2.
      {"Back_InOut(0.25)", C::Back_InOut(0.25f), -0.099681854248046875},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(c.got, static_cast<float>(c.expected)) << c.what;
  // Either side of the second bound of BounceOut, and the same arc seen through In and InOut.
  EXPECT_NEAR(C::Bounce_Out(0.73f), 1.00756, 5e-6);
  EXPECT_NEAR(C::Bounce_Out(0.7353f), 0.98945, 5e-6);
  EXPECT_NEAR(C::Bounce_In(0.27f), 1.0 - 1.00756, 5e-6);
  EXPECT_NEAR(C::Bounce_InOut(0.865f), (1.0 + 1.00756) / 2.0, 5e-6);
  // The in-out Back constant is the float t, not 1.70158 * 1.525 carried in double precision.
  EXPECT_EQ(C::Back_InOut(0.25f), -0.099681854248046875f);
}

TEST(EasingCurves, MirroredArgumentIsSinglePrecision) {
  // 1 - 1e-8 rounds to 1 as a float, so nothing has moved yet at this tiny fraction.
  EXPECT_EQ(C::Quadratic_Out(1e-8f), 0.0f);
  EXPECT_EQ(C::Cubic_Out(1e-8f), 0.0f);
}

// Minimum or maximum of a curve on a fine grid of [0, 1], with where it happens.
struct Extreme {
  double at;
  double value;
};

Extreme Find(Curve fn, bool lowest) {
  Extreme e{0.0, fn(0.0f)};
  for (int i = 1; i <= 100000; ++i) {
    const float p = static_cast<float>(i / 100000.0);
    const double v = fn(p);
    if (lowest ? v < e.value : v > e.value) e = {p, v};
  }
  return e;
}

TEST(EasingCurves, BackOvershootsBothWays) {
  const Extreme low = Find(&C::Back_In, true);
  EXPECT_NEAR(low.at, 0.42, 0.005);
  EXPECT_NEAR(low.value, -0.1000, 0.0005);
  const Extreme high = Find(&C::Back_Out, false);
  EXPECT_NEAR(high.at, 0.58, 0.005);
  EXPECT_NEAR(high.value, 1.1000, 0.0005);
  const Extreme inOutLow = Find(&C::Back_InOut, true);
  EXPECT_LT(inOutLow.value, -0.09);
  EXPECT_LT(inOutLow.at, 0.5);
}

TEST(EasingCurves, BounceOutRunsPastOneOnlyBeforeItsSecondBound) {
  const Extreme high = Find(&C::Bounce_Out, false);
  EXPECT_NEAR(high.value, 1.0225, 0.0005);
  EXPECT_GT(high.at, 1 / 2.75 * 2);
  EXPECT_LT(high.at, 0.7352941176470588);
  // The third arc starts just past the bound.
  EXPECT_NEAR(C::Bounce_Out(0.73529416f), 0.9894, 0.0005);
  for (int i = 0; i <= 1000; ++i) {
    const float p = i / 1000.0f;
    if (p >= 0.7272f && p < 0.7353f) continue;
    EXPECT_GE(C::Bounce_Out(p), 0.0f) << p;
    EXPECT_LE(C::Bounce_Out(p), 1.0f) << p;
  }
}

TEST(EasingCurves, StayFinitePastTheEnds) {
  // An animation whose steps do not divide its duration evenly asks for fractions a little past 1.
  for (const auto& c : kExactEnds) {
    for (float p : {1.02f, 1.5f, 2.0f})
      EXPECT_TRUE(std::isfinite(c.fn(p))) << c.name << " at " << p;
  }
  EXPECT_EQ(C::Circle_In(1.02f), 1.0f);
  EXPECT_TRUE(std::isfinite(C::Expo_InOut(2.0f)));
}

} // namespace
} // namespace lum
