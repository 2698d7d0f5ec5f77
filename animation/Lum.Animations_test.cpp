/*
 * Runs real animation threads against the easing and timing rules of TIntAni, checking the exact
 * values delivered, their order and how a run ends. The test body plays the main thread: the
 * animation blocks in each hand-over until that thread serves it, through WaitFor, the destructor
 * or ServeUntil. Callbacks record into locals of the test, so those locals have to outlive the
 * animation. Most expectations count one value more than the steps, because Execute delivers the
 * last value again before OnDone.
 */
#include "animation/Lum.Animations.h"

#include <gtest/gtest.h>

#include "platform/Classes.h"

#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace lum {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the main thread was handed, in order. Callbacks run on the main thread only, so no lock.
struct Log {
  std::vector<int> Values;
  int Done = 0;
  bool OffMainThread = false;
  bool ValueAfterDone = false;

  // The closure keeps a pointer to this Log, so the Log must be declared before the animation:
  // locals are destroyed in reverse order.
  TAniSyncProc Sync() {
    return [this](int V) {
      if (!plat::IsMainThread()) OffMainThread = true;
      // Execute delivers OnDone last, so a value arriving with Done already counted means the
      // order was broken.
      if (Done) ValueAfterDone = true;
      Values.push_back(V);
    };
  }
  TAniDoneProc Finish() {
    return [this] {
      if (!plat::IsMainThread()) OffMainThread = true;
      ++Done;
    };
  }
};

// Serves hand-overs until Ready() holds; gives up after a few seconds so a fault fails instead of hanging.
template <class Pred> bool ServeUntil(Pred Ready) {
  const auto Deadline = Clock::now() + 10s;
  while (!Ready()) {
    if (Clock::now() > Deadline) return false;
    // Serving is what lets the animation advance; merely sleeping here would leave its thread
    // blocked in the first hand-over.
    plat::CheckSynchronize(10);
  }
  return true;
}

class IntAni : public ::testing::Test {
protected:
  // Makes the thread running the test the main one, which Log checks for with IsMainThread.
  void SetUp() override { plat::SetMainThread(); }
};

TEST_F(IntAni, DeliversTheStepsOfItsCurve) {
  struct Case {
    const char* what;
    TAniKind Kind;
    TAniFunctionKind Family;
    int Start, Delta;
    std::uint32_t Duration;
    std::uint8_t Step;
    std::vector<int> Expected; // the final value comes twice
    // The time fraction of the last step, steps * interval / Duration: 6 * 33 / 200 = 0.99, or 4 *
    // 8 / 30, which is above 1.
    double LastPercent;
  };
  // Halves depend on the fraction being rounded to a float. In the first case step 1 is at 33 /
  // 200 = 0.165, slightly more as a float, so 16.5 becomes 17 and the value is 42. Step 5 is at
  // 0.825, slightly less as a float, so 82.5 becomes 82 and the value is 107.
  const Case cases[] = {
      {"theme fade: 6 steps of 33 ms stop short of 125",
       TAniKind::akIn,
       TAniFunctionKind::afkLinear,
       25,
       100,
       200,
       6,
       {42, 58, 75, 91, 107, 124, 124},
       0.99},
      {"linear with the defaults",
       TAniKind::akIn,
       TAniFunctionKind::afkLinear,
       0,
       255,
       400,
       25,
       {10,  20,  31,  41,  51,  61,  71,  82,  92,  102, 112, 122, 133,
        143, 153, 163, 173, 184, 194, 204, 214, 224, 235, 245, 255, 255},
       1.0},
      {"quadratic in, 10 steps of 1 ms",
       TAniKind::akIn,
       TAniFunctionKind::afkQuadratic,
       0,
       255,
       10,
       10,
       {3, 10, 23, 41, 64, 92, 125, 163, 207, 255, 255},
       1.0},
      {"out and downwards",
       TAniKind::akOut,
       TAniFunctionKind::afkQuadratic,
       100,
       -100,
       4,
       4,
       {56, 25, 6, 0, 0},
       1.0},
      {"25 / 10 rounds down to an even 2 ms and stops short",
       TAniKind::akIn,
       TAniFunctionKind::afkLinear,
       0,
       100,
       25,
       10,
       {8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 80},
       0.8},
      {"30 / 4 rounds up to an even 8 ms and runs past the end",
       TAniKind::akIn,
       TAniFunctionKind::afkLinear,
       0,
       30,
       30,
       4,
       {8, 16, 24, 32, 32},
       32.0 / 30},
      {"halts at the end of the integer range",
       TAniKind::akIn,
       TAniFunctionKind::afkLinear,
       std::numeric_limits<int>::max() - 10,
       100,
       2,
       2,
       {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
       1.0},
  };
  for (const auto& c : cases) {
    Log L;
    TIntAni Ani(false, c.Kind, c.Family, c.Start, c.Delta, L.Sync(), L.Finish());
    Ani.SetDuration(c.Duration);
    Ani.SetStep(c.Step);
    Ani.Start();
    // Called on the main thread, so it serves the hand-overs itself while it waits.
    Ani.WaitFor();
    EXPECT_EQ(L.Values, c.Expected) << c.what;
    EXPECT_EQ(L.Done, 1) << c.what;
    EXPECT_FALSE(L.ValueAfterDone) << c.what;
    EXPECT_FALSE(L.OffMainThread) << c.what;
    EXPECT_EQ(Ani.CurrentValue.load(), c.Expected.back()) << c.what;
    EXPECT_DOUBLE_EQ(Ani.Percent(), c.LastPercent) << c.what;
    EXPECT_FALSE(Ani.Running()) << c.what;
  }
}

TEST_F(IntAni, DefaultsAndEndValue) {
  TIntAni Ani;
  EXPECT_EQ(Ani.Step(), 25);
  EXPECT_EQ(Ani.Duration(), 400u);
  EXPECT_EQ(Ani.DelayStartTime(), 0u);
  EXPECT_EQ(Ani.AniKind(), TAniKind::akIn);
  EXPECT_EQ(Ani.AniFunctionKind(), TAniFunctionKind::afkLinear);
  EXPECT_EQ(Ani.StartValue(), 0);
  EXPECT_EQ(Ani.DeltaValue(), 0);
  EXPECT_EQ(Ani.CurrentValue.load(), 0);
  EXPECT_EQ(Ani.Percent(), 0.0);
  EXPECT_FALSE(Ani.OnSync());
  EXPECT_FALSE(Ani.OnDone());
  EXPECT_FALSE(Ani.FreeOnTerminate());
  EXPECT_FALSE(Ani.Running());

  Ani.SetStartValue(100);
  // Stored as a change of 300 - 100 = 200, which is why the start has to be set first.
  Ani.SetEndValue(300);
  EXPECT_EQ(Ani.DeltaValue(), 200);
  EXPECT_EQ(Ani.EndValue(), 300);
  // EndValue follows StartValue: the change is what is kept.
  Ani.SetStartValue(50);
  EXPECT_EQ(Ani.EndValue(), 250);

  // Never started: it is set to free itself when it ends, which an object on the stack must not
  // do.
  TIntAni Own(true, TAniKind::akOut, TAniFunctionKind::afkBack, 1, 2, nullptr, nullptr);
  EXPECT_TRUE(Own.FreeOnTerminate());
  EXPECT_EQ(Own.AniKind(), TAniKind::akOut);
  EXPECT_EQ(Own.AniFunctionKind(), TAniFunctionKind::afkBack);
  EXPECT_EQ(Own.EndValue(), 3);
  EXPECT_EQ(Own.Step(), 25);
  EXPECT_EQ(Own.Duration(), 400u);
}

// The constructor has already picked the bounce curve; Execute picks again, so the later kinds
// win. Step 1 then gives 0.1 * 0.1 * 255 = 2.55, rounded to 3.
TEST_F(IntAni, KindsChangedBeforeTheStartTakeEffect) {
  Log L;
  TIntAni Ani(false, TAniKind::akOut, TAniFunctionKind::afkBounce, 0, 255, L.Sync(), L.Finish());
  Ani.SetAniKind(TAniKind::akIn);
  Ani.SetAniFunctionKind(TAniFunctionKind::afkQuadratic);
  Ani.SetDuration(10);
  Ani.SetStep(10);
  Ani.Start();
  Ani.WaitFor();
  EXPECT_EQ(L.Values, (std::vector<int>{3, 10, 23, 41, 64, 92, 125, 163, 207, 255, 255}));
}

TEST_F(IntAni, AnInvalidKindEndsAtOnceWithoutCallbacks) {
  Log L;
  TIntAni Ani(false, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 10, L.Sync(), L.Finish());
  // One past afkCircle, which is 9. UpdateFunction rejects it before indexing the curve table, and
  // Execute returns without even calling OnDone.
  Ani.SetAniFunctionKind(static_cast<TAniFunctionKind>(10));
  Ani.Start();
  Ani.WaitFor();
  EXPECT_TRUE(L.Values.empty());
  EXPECT_EQ(L.Done, 0);
}

TEST_F(IntAni, DelayStartTimeHoldsBackTheFirstValue) {
  Clock::time_point First{};
  int Done = 0;
  TIntAni Ani(
      false, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 10,
      [&](int) {
        // A default time_point stands for "nothing yet", so only the first of the three deliveries
        // is timed.
        if (First == Clock::time_point{}) First = Clock::now();
      },
      [&] { ++Done; });
  Ani.SetDelayStartTime(500);
  Ani.SetDuration(4);
  Ani.SetStep(2);
  // Taken before Start, so the measured time includes the whole delay.
  const auto Started = Clock::now();
  Ani.Start();
  Ani.WaitFor();
  EXPECT_EQ(Done, 1);
  EXPECT_GE(First - Started, 495ms);
}

TEST_F(IntAni, TerminateDoesNotShortenARun) {
  Log L;
  TIntAni Ani(false, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 255, L.Sync(), L.Finish());
  Ani.SetDuration(100);
  Ani.SetStep(10);
  Ani.Start();
  // Waits for a first value so that Terminate hits a run already under way.
  ASSERT_TRUE(ServeUntil([&] { return !L.Values.empty(); }));
  Ani.Terminate();
  Ani.WaitFor();
  EXPECT_EQ(L.Values.size(), 11u);
  EXPECT_EQ(L.Values.back(), 255);
  EXPECT_EQ(L.Done, 1);
}

TEST_F(IntAni, FreeingARunningAnimationWaitsForEveryValue) {
  Log L;
  auto Ani = std::make_unique<TIntAni>(false, TAniKind::akIn, TAniFunctionKind::afkSine, 0, 90, L.Sync(),
                                       L.Finish());
  Ani->SetDuration(50);
  Ani->SetStep(5);
  Ani->Start();
  // The destructor waits for the thread and serves its hand-overs, so everything has arrived when
  // reset returns.
  Ani.reset();
  EXPECT_EQ(L.Values.size(), 6u);
  EXPECT_EQ(L.Values.back(), 90);
  EXPECT_EQ(L.Done, 1);
}

TEST_F(IntAni, RunsItsStepsWithoutCallbacks) {
  TIntAni Ani;
  Ani.SetDeltaValue(255);
  Ani.SetDuration(20);
  Ani.SetStep(4);
  Ani.Start();
  Ani.WaitFor();
  EXPECT_EQ(Ani.CurrentValue.load(), 255);
  EXPECT_DOUBLE_EQ(Ani.Percent(), 1.0);
  // Calling an empty std::function throws, so Deliver and DeliverDone test the callback first.
  EXPECT_FALSE(Ani.FatalException());
}

TEST_F(IntAni, CallbacksAreReadAtEachHandOver) {
  std::vector<int> First, Second;
  TIntAni Ani(false, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 4, nullptr, nullptr);
  Ani.SetOnSync([&](int V) {
    First.push_back(V);
    // Replaces the callback while it is running. That works because Deliver calls a copy, and
    // OnSync has released the lock by then; the new one gets the values from the next hand-over
    // on.
    Ani.SetOnSync([&](int W) { Second.push_back(W); });
  });
  Ani.SetDuration(4);
  Ani.SetStep(4);
  Ani.Start();
  Ani.WaitFor();
  EXPECT_EQ(First, std::vector<int>{1});
  EXPECT_EQ(Second, (std::vector<int>{2, 3, 4, 4}));
}

TEST_F(IntAni, ZeroStepsOrDurationJumpToTheEnd) {
  struct Case {
    std::uint8_t Step;
    std::uint32_t Duration;
  };
  // With no steps there is only the final delivery, so 20 + 30 = 50 arrives once and not twice.
  for (const Case c : {Case{0, 400}, Case{25, 0}, Case{0, 0}}) {
    Log L;
    TIntAni Ani(false, TAniKind::akOut, TAniFunctionKind::afkExpo, 20, 30, L.Sync(), L.Finish());
    Ani.SetStep(c.Step);
    Ani.SetDuration(c.Duration);
    Ani.Start();
    Ani.WaitFor();
    // The cast prints Step as a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(L.Values, std::vector<int>{50}) << int(c.Step) << " steps, " << c.Duration << " ms";
    EXPECT_EQ(L.Done, 1);
    EXPECT_EQ(Ani.Percent(), 1.0);
  }
}

TEST_F(IntAni, StepsShorterThanHalfAMillisecondStillReachTheEnd) {
  Log L;
  TIntAni Ani(false, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 100, L.Sync(), L.Finish());
  Ani.SetDuration(10);
  // 10 / 25 rounds to an interval of 0 ms, so fractions are i / 25: step 1 gives 4 and step 13, at
  // index 12, gives 52.
  Ani.SetStep(25);
  Ani.Start();
  Ani.WaitFor();
  ASSERT_EQ(L.Values.size(), 26u);
  EXPECT_EQ(L.Values.front(), 4);
  EXPECT_EQ(L.Values[12], 52);
  EXPECT_EQ(L.Values.back(), 100);
}

TEST_F(IntAni, FreesItselfAndReleasesItsCallbacks) {
  auto Token = std::make_shared<int>(0);
  std::weak_ptr<int> Watch = Token;
  std::vector<int> Values;
  bool Done = false;
  auto* Ani = new TIntAni(
      true, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 3, [&, Token](int V) { Values.push_back(V); },
      [&, Token] { Done = true; });
  // From here only the copies inside the two callbacks keep the token alive, so Watch expires once
  // the animation has released both.
  Token.reset();
  Ani->SetDuration(3);
  Ani->SetStep(3);
  Ani->Start();
  Ani = nullptr; // it is its own now
  ASSERT_TRUE(ServeUntil([&] { return Done; }));
  EXPECT_EQ(Values, (std::vector<int>{1, 2, 3, 3}));
  // Done is set inside the last callback, before the thread has finished, so the release needs a
  // wait of its own.
  EXPECT_TRUE(ServeUntil([&] { return Watch.expired(); }));
}

// The component a fade works on: it may be destroyed while its animation runs.
class Owner : public plat::TComponent {
public:
  Owner(std::vector<int>& Seen, bool& Done) : plat::TComponent(nullptr), FSeen(Seen), FDone(Done) {}
  ~Owner() override { Gone = true; }
  void Take(int V) {
    EXPECT_FALSE(Gone);
    FSeen.push_back(V);
  }
  void Finish() { FDone = true; }
  // Static, so that it outlives the object whose destruction it records.
  static inline bool Gone = false;

private:
  std::vector<int>& FSeen;
  bool& FDone;
};

TEST_F(IntAni, StopsCallingAnOwnerThatIsGone) {
  std::vector<int> Seen;
  bool Done = false;
  auto Form = std::make_unique<Owner>(Seen, Done);
  // The flag is shared by all Owners and stays set after a run, so it is cleared for a repeated
  // one.
  Owner::Gone = false;
  auto Token = std::make_shared<int>(0);
  std::weak_ptr<int> Watch = Token;
  Owner* Raw = Form.get();
  auto* Ani = new TIntAni(
      true, TAniKind::akIn, TAniFunctionKind::afkLinear, 0, 100, [Raw, Token](int V) { Raw->Take(V); },
      [Raw, Token] { Raw->Finish(); });
  Token.reset();
  // The callbacks hold a raw pointer; this link is what stops them being called after the owner is
  // destroyed.
  Ani->SetSyncTarget(Form.get());
  Ani->SetDuration(200);
  Ani->SetStep(20);
  Ani->Start();
  ASSERT_TRUE(ServeUntil([&] { return Seen.size() >= 2; }));
  // Destroyed on the thread that runs the callbacks, so none can be halfway through Take.
  Form.reset();
  // The animation ends early, freeing itself and its callbacks, without a word to the owner.
  EXPECT_TRUE(ServeUntil([&] { return Watch.expired(); }));
  EXPECT_FALSE(Done);
  // A full run would deliver 21 values, 20 steps and the repeat.
  EXPECT_LT(Seen.size(), 20u);
}

} // namespace
} // namespace lum
