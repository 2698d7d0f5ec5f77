#pragma once
// The easing curves that shape every animation of the user interface.
//
// Each curve maps the fraction of an animation's time that has passed (nominally 0 to 1) to the fraction of
// the value change that should have happened by then. They are Penner's easing equations: ten families,
// each easing in (slow start), out (slow end) and in-out (slow at both ends). The curves keep no state and
// allocate nothing, so any thread may call them at any time.
//
// Arithmetic is done in double precision on the single-precision argument and the result is rounded to
// single precision. The mirrored argument (1 - P or P - 1), the doubled argument 2P and the Back constants
// are single-precision values, so the curves agree to the bit with the values the animations were tuned on.

namespace lum {

class TIntAniCollection {
public:
  TIntAniCollection() = delete;

  static float Linear(float P);

  static float Quadratic_In(float P);
  static float Quadratic_Out(float P);
  static float Quadratic_InOut(float P);

  static float Cubic_In(float P);
  static float Cubic_Out(float P);
  static float Cubic_InOut(float P);

  static float Quartic_In(float P);
  static float Quartic_Out(float P);
  static float Quartic_InOut(float P);

  static float Quintic_In(float P);
  static float Quintic_Out(float P);
  static float Quintic_InOut(float P);

  // Overshoot: In dips below 0 before rising, Out passes 1 before settling.
  static float Back_In(float P);
  static float Back_Out(float P);
  static float Back_InOut(float P);

  static float Bounce_In(float P);
  static float Bounce_Out(float P);
  static float Bounce_InOut(float P);

  // No special case at the ends: Expo_In(0) is 2^-10 and Expo_Out(1) is 1 - 2^-10.
  static float Expo_In(float P);
  static float Expo_Out(float P);
  static float Expo_InOut(float P);

  static float Sine_In(float P);
  static float Sine_Out(float P);
  static float Sine_InOut(float P);

  static float Circle_In(float P);
  static float Circle_Out(float P);
  static float Circle_InOut(float P);
};

} // namespace lum
