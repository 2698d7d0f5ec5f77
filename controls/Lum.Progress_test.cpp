// The progress bar's motion: the arithmetic of a sweep step, the value slide as the main thread sees it,
// the pause of a sweep nobody sees, and the workers' end when the bar goes (also 1,000 times with both
// running). Portable: runs natively under ThreadSanitizer as well as under Wine.

#include "controls/Lum.Progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace lum;
using Seg = FXProgressMotion::TSegment;

namespace {

struct FakeBar : plat::TComponent, FXProgressMotion::THost {
  FakeBar() : plat::TComponent(nullptr) {}
  void MotionRepaint() override {
    Shown.push_back(Motion ? Motion->ShownValue() : 0);
    Segments.push_back(Motion ? Motion->Segment() : Seg{});
    if (OnRepaint) OnRepaint();
  }
  bool MotionVisible() override {
    ++VisibleAsked;
    return Visible;
  }
  FXProgressMotion* Motion = nullptr;
  std::vector<float> Shown;
  std::vector<Seg> Segments;
  std::function<void()> OnRepaint;
  bool Visible = true;
  int VisibleAsked = 0;
};

// Serves hand-overs on the main thread until Done() or the time is up.
bool Serve(const std::function<bool()>& Done, int TimeoutMs = 5000) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    plat::CheckSynchronize(5);
  }
  return true;
}

struct MotionTest : ::testing::Test {
  void SetUp() override { plat::SetMainThread(); }
  std::unique_ptr<FakeBar> Bar = std::make_unique<FakeBar>();
  std::unique_ptr<FXProgressMotion> Motion = Make();
  std::unique_ptr<FXProgressMotion> Make() {
    auto M = std::make_unique<FXProgressMotion>(*Bar, *Bar);
    Bar->Motion = M.get();
    return M;
  }
  void TearDown() override {
    Bar->Destroying();
    Motion.reset();
  }
};

} // namespace

TEST(SweepStep, AlternatesAShortSlowSegmentAndALongFastOne) {
  // The main window's bar: 310 pixels.
  Seg S{};
  S = FXProgressMotion::Step(S, 310);
  EXPECT_EQ(S, (Seg{10, 104, 0}));
  for (int I = 0; I < 29; ++I)
    S = FXProgressMotion::Step(S, 310);
  EXPECT_EQ(S, (Seg{300, 104, 0}));
  S = FXProgressMotion::Step(S, 310); // reaches the right edge: the long phase enters from the left
  EXPECT_EQ(S, (Seg{-141, 141, 1}));
  S = FXProgressMotion::Step(S, 310);
  EXPECT_EQ(S, (Seg{-126, 141, 1}));
  // Narrower than 30 pixels the short phase does not move.
  EXPECT_EQ(FXProgressMotion::Step(Seg{5, 10, 0}, 29), (Seg{5, 10, 0}));
  // No width at all: no division, no motion.
  EXPECT_EQ(FXProgressMotion::Step(Seg{}, 0).InterSize, 0);
}

TEST_F(MotionTest, AValueSlidesInTwentyFiveStepsAndAnEqualValueStartsNothing) {
  Motion->SetValue(0, true);
  EXPECT_FALSE(Motion->Sliding());
  Motion->SetValue(100, true);
  EXPECT_TRUE(Motion->Sliding());
  EXPECT_FLOAT_EQ(Motion->ShownValue(), 0);
  ASSERT_TRUE(Serve([&] { return !Motion->Sliding() && Bar->Shown.size() == 26; }));
  ASSERT_EQ(Bar->Shown.size(), 26u);
  for (size_t I = 0; I < 25; ++I)
    EXPECT_NEAR(Bar->Shown[I], 4.0f * static_cast<float>(I), 1e-3) << I;
  EXPECT_FLOAT_EQ(Bar->Shown.back(), 100);
  EXPECT_FLOAT_EQ(Motion->ValueAdd(), 0);

  // Without the slide the value jumps.
  Bar->Shown.clear();
  Motion->SetValue(30, false);
  EXPECT_FLOAT_EQ(Motion->ShownValue(), 30);
  EXPECT_FALSE(Motion->Sliding());
}

TEST_F(MotionTest, ASecondValueDuringASlideEndsThereStartingFromTheFirstTarget) {
  Motion->SetValue(50, true);
  ASSERT_TRUE(Serve([&] { return Bar->Shown.size() >= 5; }));
  Motion->SetValue(80, true);
  ASSERT_TRUE(Serve([&] { return !Motion->Sliding(); }));
  Serve([] { return false; }, 50);
  EXPECT_FLOAT_EQ(Bar->Shown.back(), 80);
  // After the turn the shown value starts at 50 and climbs to 80 without going back.
  size_t Turn = 0;
  for (size_t I = 1; I < Bar->Shown.size(); ++I)
    if (Bar->Shown[I] >= 50 - 1e-3f) {
      Turn = I;
      break;
    }
  ASSERT_GT(Turn, 0u);
  EXPECT_NEAR(Bar->Shown[Turn], 50, 1e-3);
  for (size_t I = Turn + 1; I < Bar->Shown.size(); ++I)
    EXPECT_GE(Bar->Shown[I], Bar->Shown[I - 1]);
}

TEST_F(MotionTest, TheSweepPausesWhileUnseenAndGoesOnFromWhereItWas) {
  Motion->SetWidth(310);
  Motion->SetIndeterminate(true);
  ASSERT_TRUE(Serve([&] { return Bar->Segments.size() >= 3; }));
  Bar->Visible = false;
  ASSERT_TRUE(Serve([&] { return Motion->Paused(); }));
  const Seg Kept = Motion->Segment();
  const int Asked = Bar->VisibleAsked;
  const size_t Repaints = Bar->Segments.size();
  Serve([] { return false; }, 200);
  EXPECT_EQ(Bar->VisibleAsked, Asked); // no wake-ups while nobody sees it
  EXPECT_EQ(Bar->Segments.size(), Repaints);
  EXPECT_EQ(Motion->Segment(), Kept);
  Bar->Visible = true;
  Motion->Resume();
  ASSERT_TRUE(Serve([&] { return Bar->Segments.size() > Repaints; }));
  EXPECT_EQ(Bar->Segments[Repaints], FXProgressMotion::Step(Kept, 310));
  Motion->SetIndeterminate(false);
  EXPECT_EQ(Motion->ThreadFinishedEvent().WaitFor(0), plat::TWaitResult::wrSignaled);
  const size_t After = Bar->Segments.size();
  Serve([] { return false; }, 50);
  EXPECT_EQ(Bar->Segments.size(), After);
}

TEST_F(MotionTest, AtDesignTimeTheSegmentIsStaticAndFullWidth) {
  Motion->SetWidth(200);
  Motion->SetIndeterminate(true, true);
  EXPECT_EQ(Motion->Segment(), (Seg{0, 200, 0}));
  Serve([] { return false; }, 30);
  EXPECT_TRUE(Bar->Segments.empty());
}

TEST_F(MotionTest, StoppingTheSweepFromItsOwnRepaintDoesNotDeadlock) {
  Motion->SetWidth(100);
  Bar->OnRepaint = [&] { Motion->SetIndeterminate(false); };
  Motion->SetIndeterminate(true);
  ASSERT_TRUE(Serve([&] { return !Bar->Segments.empty(); }));
  ASSERT_TRUE(
      Serve([&] { return Motion->ThreadFinishedEvent().WaitFor(0) == plat::TWaitResult::wrSignaled; }));
  Bar->OnRepaint = nullptr;
  // And it starts again.
  Motion->SetIndeterminate(true);
  ASSERT_TRUE(Serve([&] { return Bar->Segments.size() >= 3; }));
}

TEST(MotionLifetime, DestroyingTheBarWithBothWorkersRunningNeverTouchesItAfterwards) {
  plat::SetMainThread();
#ifdef _WIN32
  // WORKAROUND(wine): threads are slow to make under Wine; the control's own test does 1,000 there. Take
  // the native count when a Wine thread starts as fast as a native one.
  const int Rounds = 100;
#else
  const int Rounds = 1000;
#endif
  for (int I = 0; I < Rounds; ++I) {
    auto Bar = std::make_unique<FakeBar>();
    auto Motion = std::make_unique<FXProgressMotion>(*Bar, *Bar);
    Bar->Motion = Motion.get();
    Motion->SetWidth(300);
    Motion->SetIndeterminate(true);
    Motion->SetValue(static_cast<float>(I % 100 + 1), true);
    // Sometimes a hand-over is pending when the bar goes, sometimes one has run.
    if (I % 3 == 0) plat::CheckSynchronize(1);
    Bar->Destroying();
    const std::size_t Repaints = Bar->Shown.size();
    Motion.reset();
    // No repaint reached the bar once it was going, and nothing of its workers is left in the queue.
    ASSERT_EQ(Bar->Shown.size(), Repaints);
    ASSERT_FALSE(plat::CheckSynchronize());
    Bar.reset();
  }
}
