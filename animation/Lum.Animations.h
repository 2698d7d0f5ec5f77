#pragma once
// The integer animation thread.
//
// TIntAni moves one integer from StartValue by DeltaValue over Duration milliseconds, in Step steps, on a
// thread of its own. Each value is handed to the main thread (OnSync) through the blocking hand-over, and
// OnDone follows last; the callbacks never run on the animation thread and never overlap. The shape of the
// motion is one of the easing curves of TIntAniCollection, picked by AniKind and AniFunctionKind.
//
//   auto* Fade = new lum::TIntAni(true, lum::TAniKind::akIn, lum::TAniFunctionKind::afkLinear, 25, 100,
//                                 [this](int V) { ... }, [this] { ... });
//   Fade->SetSyncTarget(this); // the component the callbacks act on
//   Fade->SetDuration(200);
//   Fade->SetStep(6);
//   Fade->Start(); // frees itself at the end: not touched again
//
// A run is never shortened: a terminate request is ignored, and WaitFor (or freeing a running animation)
// returns after the last value and OnDone have been delivered, serving hand-overs meanwhile on the main
// thread. The one exception is the sync target: once it is destroyed the animation delivers nothing more,
// not even OnDone, and ends.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/Threads.h"

namespace lum {

enum class TAniKind : std::uint8_t { akIn, akOut, akInOut };

enum class TAniFunctionKind : std::uint8_t {
  afkLinear,
  afkQuadratic,
  afkCubic,
  afkQuartic,
  afkQuintic,
  afkBack,
  afkBounce,
  afkExpo,
  afkSine,
  afkCircle
};

// Receives each value of the animation, on the main thread.
using TAniSyncProc = std::function<void(int)>;
// Told once, on the main thread, that the animation has ended.
using TAniDoneProc = std::function<void()>;
// An easing curve: fraction of time passed to fraction of the change made.
using TAniFunction = std::function<float(float)>;

class TIntAni : public plat::TThread {
public:
  // Suspended, with every default, not freeing itself.
  TIntAni();
  // Suspended, with the defaults and the given kinds, values and callbacks; frees itself when it has ended
  // exactly when FreeOnFinish is true.
  TIntAni(bool FreeOnFinish, TAniKind aAniKind, TAniFunctionKind aAniFunctionKind, int aStartValue,
          int aDeltaValue, TAniSyncProc aSyncProc, TAniDoneProc aDoneProc);
  // Waits for a running animation to deliver everything (serving hand-overs on the main thread).
  ~TIntAni() override;

  // The value of the latest step; written by the animation thread.
  std::atomic<std::int32_t> CurrentValue{0};

  // Number of steps.
  std::uint8_t Step() const { return FStep.load(); }
  void SetStep(std::uint8_t Value) { FStep.store(Value); }

  // Read at every hand-over, on the main thread: replacing them during a run affects the later steps.
  TAniSyncProc OnSync() const;
  void SetOnSync(TAniSyncProc Value);
  TAniDoneProc OnDone() const;
  void SetOnDone(TAniDoneProc Value);

  TAniKind AniKind() const { return FAniKind.load(); }
  void SetAniKind(TAniKind Value) { FAniKind.store(Value); }
  TAniFunctionKind AniFunctionKind() const { return FAniFunctionKind.load(); }
  void SetAniFunctionKind(TAniFunctionKind Value) { FAniFunctionKind.store(Value); }

  // Pause before the first step, in milliseconds.
  std::uint32_t DelayStartTime() const { return FDelayStartTime.load(); }
  void SetDelayStartTime(std::uint32_t Value) { FDelayStartTime.store(Value); }
  // Nominal length in milliseconds. Steps are Duration / Step apart, rounded to whole milliseconds, so
  // the last value lands exactly on EndValue only when Step divides Duration.
  std::uint32_t Duration() const { return FDuration.load(); }
  void SetDuration(std::uint32_t Value) { FDuration.store(Value); }

  std::int32_t StartValue() const { return FStartValue.load(); }
  void SetStartValue(std::int32_t Value) { FStartValue.store(Value); }
  std::int32_t DeltaValue() const { return FDeltaValue.load(); }
  void SetDeltaValue(std::int32_t Value) { FDeltaValue.store(Value); }
  // StartValue + DeltaValue. Writing it sets DeltaValue from the present StartValue: set StartValue first.
  std::int32_t EndValue() const;
  void SetEndValue(std::int32_t Value);

  // The time fraction of the latest step (0 to about 1; not a percentage).
  double Percent() const { return FPercent.load(); }
  // Started and not yet finished.
  bool Running() const { return Started() && !Finished(); }

  // The component the callbacks act on. When it is destroyed during a run, the pending value is dropped
  // and the animation ends without calling anything more. Set it on the main thread, before Start, while
  // the component is alive; nullptr (the default) ties the animation to nothing.
  void SetSyncTarget(plat::TComponent* Target);

protected:
  void Execute() override;

private:
  // Picks the curve for (AniKind, AniFunctionKind); false for a pair outside the two enumerations.
  bool UpdateFunction();
  // One blocking hand-over; false when the sync target is gone or the main thread stopped serving.
  bool Deliver(std::int32_t Value);
  bool DeliverDone();
  bool HandOver(const std::function<void()>& Proc);

  std::atomic<std::uint8_t> FStep{25};
  TAniFunction AniFunction;
  mutable std::mutex FLock; // the callbacks and the sync target
  TAniSyncProc FOnSync;
  TAniDoneProc FOnDone;
  plat::TComponentRef FSyncTarget;
  bool FHasSyncTarget = false;
  std::atomic<TAniKind> FAniKind{TAniKind::akIn};
  std::atomic<TAniFunctionKind> FAniFunctionKind{TAniFunctionKind::afkLinear};
  std::atomic<std::uint32_t> FDelayStartTime{0};
  std::atomic<std::uint32_t> FDuration{400};
  std::atomic<std::int32_t> FStartValue{0};
  std::atomic<std::int32_t> FDeltaValue{0};
  std::atomic<double> FPercent{0.0};
};

} // namespace lum
