#include "animation/Lum.AnimColection.h"

#include <algorithm>
#include <cmath>

namespace lum {

namespace {

// The Back overshoot. Both constants are single-precision numbers: s is 1.70158 as a float, and the in-out
// variant's t is s * 1.525 rounded to a float.
constexpr float kBackS = 1.70158f;
constexpr float kBackT = static_cast<float>(static_cast<double>(kBackS) * 1.525);

constexpr double kPi = 3.141592653589793;

float Single(double value) {
  return static_cast<float>(value);
}

// 1 - P and P - 1 are rounded to single precision before the curve is applied to them.
float Mirror(float P) {
  return Single(1.0 - P);
}
float Less1(float P) {
  return Single(P - 1.0);
}
float Twice(float P) {
  return Single(2.0 * P);
}

double Pow(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i)
    r *= x;
  return r;
}

// An animation can step a little past its end, where 1 - x^2 turns negative; the circle then stays flat
// rather than giving a NaN that no integer can hold.
double Root(double radicand) {
  return std::sqrt(std::max(0.0, radicand));
}

double BounceOut(float x) {
  const double v = x;
  // The second bound is 2/2.72, not 2/2.75: between the two the second arc runs on past 1 (up to about
  // 1.0225) before the third arc starts at about 0.9894. The animations were tuned with that shape.
  if (v < 0.36363636363636365) return 7.5625 * v * v;
  if (v < 0.7352941176470588) {
    const double d = v - 0.5454545454545454;
    return 7.5625 * d * d + 0.75;
  }
  if (v < 0.9090909090909091) {
    const double d = v - 0.8181818181818182;
    return 7.5625 * d * d + 0.9375;
  }
  const double d = v - 0.9545454545454546;
  return 7.5625 * d * d + 0.984375;
}

// The in-out variants take their first branch for the first half of the time.
bool FirstHalf(float A) {
  return A / 2.0 < 0.5;
}

double BackInShape(double x, double k) {
  return x * x * ((k + 1.0) * x - k);
}
double BackOutShape(double x, double k) {
  return x * x * ((k + 1.0) * x + k);
}

} // namespace

float TIntAniCollection::Linear(float P) {
  return P;
}

float TIntAniCollection::Quadratic_In(float P) {
  return Single(Pow(P, 2));
}
float TIntAniCollection::Quadratic_Out(float P) {
  return Single(1.0 - Pow(Mirror(P), 2));
}
float TIntAniCollection::Quadratic_InOut(float P) {
  if (FirstHalf(Twice(P))) return Single(2.0 * Pow(P, 2));
  return Single(1.0 - 2.0 * Pow(Less1(P), 2));
}

float TIntAniCollection::Cubic_In(float P) {
  return Single(Pow(P, 3));
}
float TIntAniCollection::Cubic_Out(float P) {
  return Single(1.0 - Pow(Mirror(P), 3));
}
float TIntAniCollection::Cubic_InOut(float P) {
  if (FirstHalf(Twice(P))) return Single(4.0 * Pow(P, 3));
  return Single(4.0 * Pow(Less1(P), 3) + 1.0);
}

float TIntAniCollection::Quartic_In(float P) {
  return Single(Pow(P, 4));
}
float TIntAniCollection::Quartic_Out(float P) {
  return Single(1.0 - Pow(Mirror(P), 4));
}
float TIntAniCollection::Quartic_InOut(float P) {
  if (FirstHalf(Twice(P))) return Single(8.0 * Pow(P, 4));
  return Single(1.0 - 8.0 * Pow(Less1(P), 4));
}

float TIntAniCollection::Quintic_In(float P) {
  return Single(Pow(P, 5));
}
float TIntAniCollection::Quintic_Out(float P) {
  return Single(1.0 - Pow(Mirror(P), 5));
}
float TIntAniCollection::Quintic_InOut(float P) {
  if (FirstHalf(Twice(P))) return Single(16.0 * Pow(P, 5));
  return Single(16.0 * Pow(Less1(P), 5) + 1.0);
}

float TIntAniCollection::Back_In(float P) {
  return Single(BackInShape(P, kBackS));
}
float TIntAniCollection::Back_Out(float P) {
  return Single(BackOutShape(Less1(P), kBackS) + 1.0);
}
float TIntAniCollection::Back_InOut(float P) {
  const float A = Twice(P);
  if (FirstHalf(A)) return Single(BackInShape(A, kBackT) / 2.0);
  return Single(BackOutShape(Single(A - 2.0), kBackT) / 2.0 + 1.0);
}

float TIntAniCollection::Bounce_In(float P) {
  return Single(1.0 - BounceOut(Mirror(P)));
}
float TIntAniCollection::Bounce_Out(float P) {
  return Single(BounceOut(P));
}
float TIntAniCollection::Bounce_InOut(float P) {
  const float A = Twice(P);
  if (FirstHalf(A)) return Single((1.0 - BounceOut(Mirror(A))) / 2.0);
  return Single((1.0 + BounceOut(Less1(A))) / 2.0);
}

float TIntAniCollection::Expo_In(float P) {
  return Single(std::pow(2.0, 10.0 * (P - 1.0)));
}
float TIntAniCollection::Expo_Out(float P) {
  return Single(1.0 - std::pow(2.0, -10.0 * P));
}
float TIntAniCollection::Expo_InOut(float P) {
  const float A = Twice(P);
  if (FirstHalf(A)) return Single(std::pow(2.0, 10.0 * (A - 1.0)) / 2.0);
  return Single((2.0 - std::pow(2.0, -10.0 * (A - 1.0))) / 2.0);
}

float TIntAniCollection::Sine_In(float P) {
  return Single(1.0 - std::cos(P * kPi / 2.0));
}
float TIntAniCollection::Sine_Out(float P) {
  return Single(std::sin(P * kPi / 2.0));
}
float TIntAniCollection::Sine_InOut(float P) {
  return Single((1.0 - std::cos(P * kPi)) / 2.0);
}

float TIntAniCollection::Circle_In(float P) {
  return Single(1.0 - Root(1.0 - Pow(P, 2)));
}
float TIntAniCollection::Circle_Out(float P) {
  return Single(Root(1.0 - Pow(Less1(P), 2)));
}
float TIntAniCollection::Circle_InOut(float P) {
  const float A = Twice(P);
  if (FirstHalf(A)) return Single((1.0 - Root(1.0 - Pow(A, 2))) / 2.0);
  return Single((Root(1.0 - Pow(Single(A - 2.0), 2)) + 1.0) / 2.0);
}

} // namespace lum
