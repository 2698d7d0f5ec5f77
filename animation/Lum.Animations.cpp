#include "animation/Lum.Animations.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "animation/Lum.AnimColection.h"

namespace lum {

namespace {

using C = TIntAniCollection;
using Curve = float (*)(float);

// Rows by TAniKind, columns by TAniFunctionKind; the linear curve serves all three variants.
constexpr Curve kCurves[3][10] = {
    {&C::Linear, &C::Quadratic_In, &C::Cubic_In, &C::Quartic_In, &C::Quintic_In, &C::Back_In, &C::Bounce_In,
     &C::Expo_In, &C::Sine_In, &C::Circle_In},
    {&C::Linear, &C::Quadratic_Out, &C::Cubic_Out, &C::Quartic_Out, &C::Quintic_Out, &C::Back_Out,
     &C::Bounce_Out, &C::Expo_Out, &C::Sine_Out, &C::Circle_Out},
    {&C::Linear, &C::Quadratic_InOut, &C::Cubic_InOut, &C::Quartic_InOut, &C::Quintic_InOut, &C::Back_InOut,
     &C::Bounce_InOut, &C::Expo_InOut, &C::Sine_InOut, &C::Circle_InOut},
};

// Whole milliseconds between steps: D / N to the nearest integer, exact halves to the even neighbour.
std::uint32_t StepInterval(std::uint32_t D, std::uint32_t N) {
  std::uint32_t q = D / N;
  const std::uint32_t r = D % N;
  if (2ull * r > N || (2ull * r == N && (q & 1u))) ++q;
  return q;
}

// S plus the eased share of the change, rounded half to even. A start or change near the ends of the
// integer range stops at the end instead of wrapping round.
std::int32_t ValueAt(std::int32_t S, std::int32_t Delta, float Eased) {
  const double v = static_cast<double>(S) + std::nearbyint(static_cast<double>(Delta) * Eased);
  if (std::isnan(v)) return S;
  if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

} // namespace

TIntAni::TIntAni() : plat::TThread(true) {
  UpdateFunction();
}

TIntAni::TIntAni(bool FreeOnFinish, TAniKind aAniKind, TAniFunctionKind aAniFunctionKind, int aStartValue,
                 int aDeltaValue, TAniSyncProc aSyncProc, TAniDoneProc aDoneProc)
    : plat::TThread(true) {
  SetAniKind(aAniKind);
  SetAniFunctionKind(aAniFunctionKind);
  SetStartValue(aStartValue);
  SetDeltaValue(aDeltaValue);
  SetOnDone(std::move(aDoneProc));
  SetOnSync(std::move(aSyncProc));
  SetFreeOnTerminate(FreeOnFinish);
  UpdateFunction();
}

// The body reads this object's own fields to the end, so the wait cannot be left to the base destructor.
TIntAni::~TIntAni() {
  WaitForExit();
}

TAniSyncProc TIntAni::OnSync() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FOnSync;
}

void TIntAni::SetOnSync(TAniSyncProc Value) {
  std::lock_guard<std::mutex> Guard(FLock);
  FOnSync = std::move(Value);
}

TAniDoneProc TIntAni::OnDone() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FOnDone;
}

void TIntAni::SetOnDone(TAniDoneProc Value) {
  std::lock_guard<std::mutex> Guard(FLock);
  FOnDone = std::move(Value);
}

std::int32_t TIntAni::EndValue() const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(StartValue()) +
                                   static_cast<std::uint32_t>(DeltaValue()));
}

void TIntAni::SetEndValue(std::int32_t Value) {
  SetDeltaValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(Value) -
                                          static_cast<std::uint32_t>(StartValue())));
}

void TIntAni::SetSyncTarget(plat::TComponent* Target) {
  std::lock_guard<std::mutex> Guard(FLock);
  FSyncTarget = plat::TComponentRef(Target);
  FHasSyncTarget = Target != nullptr;
}

bool TIntAni::UpdateFunction() {
  const auto Kind = static_cast<std::size_t>(AniKind());
  const auto Family = static_cast<std::size_t>(AniFunctionKind());
  if (Kind >= std::size(kCurves) || Family >= std::size(kCurves[0])) return false;
  AniFunction = kCurves[Kind][Family];
  return true;
}

bool TIntAni::HandOver(const std::function<void()>& Proc) {
  plat::TComponentRef Target;
  bool Targeted;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Target = FSyncTarget;
    Targeted = FHasSyncTarget;
  }
  const plat::TSyncResult Result = Targeted ? Synchronize(Target, Proc) : Synchronize(Proc);
  return Result == plat::TSyncResult::Ran;
}

bool TIntAni::Deliver(std::int32_t Value) {
  return HandOver([this, Value] {
    if (const TAniSyncProc Proc = OnSync()) Proc(Value);
  });
}

bool TIntAni::DeliverDone() {
  return HandOver([this] {
    if (const TAniDoneProc Proc = OnDone()) Proc();
  });
}

void TIntAni::Execute() {
  // Kinds may have changed since construction.
  if (!UpdateFunction()) return;

  // One run works with the values it started with.
  const std::uint32_t D = Duration();
  const std::int32_t S = StartValue();
  const std::int32_t Delta = DeltaValue();

  if (const std::uint32_t Delay = DelayStartTime()) Sleep(Delay);

  const std::uint32_t N = Step();
  if (N == 0 || D == 0) {
    // Nothing to spread over time: the value jumps to its end.
    FPercent.store(1.0);
    CurrentValue.store(ValueAt(S, Delta, 1.0f));
  } else {
    const std::uint32_t T = StepInterval(D, N);
    for (std::uint32_t i = 1; i <= N; ++i) {
      // Under half a millisecond a step the interval rounds to 0; the steps then run back to back and
      // share the time evenly, instead of all landing on the start.
      const double Fraction =
          T == 0 ? static_cast<double>(i) / N : static_cast<double>(static_cast<std::uint64_t>(i) * T) / D;
      FPercent.store(Fraction);
      CurrentValue.store(ValueAt(S, Delta, AniFunction(static_cast<float>(Fraction))));
      if (!Deliver(CurrentValue.load())) return;
      if (T != 0) Sleep(T);
    }
  }

  // The last value once more, then the end.
  if (!Deliver(CurrentValue.load())) return;
  DeliverDone();
}

} // namespace lum
