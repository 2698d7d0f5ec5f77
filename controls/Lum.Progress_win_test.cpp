// The progress bar as a window: layout, colours by kind, mode and state, the value slide and the sweep on
// screen, the pause of a hidden sweep, and destruction with both workers running. The main thread's cost
// of a hidden sweep is measured in bench/progress_bench_win.cpp.

#include "controls/Lum.Panels.h"
#include "controls/Lum.Progress.h"
#include "controls/Lum.Controls_testutil.h"

#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <set>

using namespace lum;
using namespace lum::test;
using namespace plat;
using namespace plat::test;

namespace {

struct ProgressTest : ::testing::Test {
  void SetUp() override {
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
    Panel = new FXPanel(Form.get());
    Panel->SetParent(Form.get());
    Panel->SetBounds(0, 0, 300, 200);
    Bar = new FXProgress(Form.get());
    Bar->SetParent(Panel);
    Bar->SetBounds(10, 10, 200, 20);
    Bar->SetAnimations(false);
    Form->HandleNeeded();
  }
  void TearDown() override { ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight); }
  TColor At(int X, int Y) { return PixelOf(Bar->BufferBitmap(), X, Y); }
  std::unique_ptr<TForm> Form = MakeForm(300, 200);
  FXPanel* Panel = nullptr;
  FXProgress* Bar = nullptr;
};

} // namespace

TEST_F(ProgressTest, LayoutCentresTrackAndBarAndSizesTheBarByTheValue) {
  EXPECT_EQ(Bar->DrawRect(), Rect(0, 0, 200, 20));
  EXPECT_EQ(Bar->LineRect(), Rect(0, 9, 199, 11));
  EXPECT_EQ(Bar->FilledRect(), Rect(0, 8, 0, 12));
  Bar->SetValue(50); // 99.5 rounds to even
  EXPECT_EQ(Bar->FilledRect(), Rect(0, 8, 100, 12));
  Bar->PaddingFill().SetLeft(10);
  Bar->SetProgressHeight(6);
  Bar->SetValue(100);
  EXPECT_EQ(Bar->FilledRect(), Rect(10, 7, 199, 13));
  EXPECT_EQ(GetPublished(*Bar, L"ProgressHeight").AsInteger(), 6);
  SetPublished(*Bar, L"Value", 25.0);
  EXPECT_FLOAT_EQ(Bar->Value(), 25);
  EXPECT_FALSE(Bar->TabStop());
  EXPECT_FALSE(DiffersFromDefault(*Bar, L"TabStop"));
}

TEST_F(ProgressTest, TrackAndBarColoursFollowKindModeAndState) {
  Bar->SetValue(50);
  const TColor Accent = ThemeManager->AccentColor();
  const TColor Back = Panel->Background();
  // Light: a dark track, the accent bar, the panel's colour around them.
  EXPECT_EQ(At(50, 10), Accent);
  EXPECT_EQ(At(150, 10), TColor(0x2B2B2B));
  EXPECT_EQ(At(150, 3), Back);
  EXPECT_EQ(Bar->Background(), Back);
  struct Case {
    FXProgressKind Kind;
    TColor Bar;
    bool Track;
  } Cases[] = {{FXProgressKind::Paused, 23965, true}, {FXProgressKind::Error, 1846212, true}};
  for (const Case& K : Cases) {
    Bar->SetProgressKind(K.Kind);
    EXPECT_EQ(At(50, 10), K.Bar) << int(K.Kind);
    EXPECT_EQ(At(150, 10), TColor(0x2B2B2B)) << int(K.Kind);
  }
  // Dark: a light track and the dark stock colours.
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  Panel->UpdateTheme(true);
  EXPECT_EQ(At(150, 10), TColor(0xFBFBFB));
  EXPECT_EQ(At(50, 10), TColor(10787327));
  EXPECT_EQ(At(150, 3), Panel->Background());
  // Disabled: the system's colours with a gray foreground.
  Bar->SetEnabled(false);
  EXPECT_EQ(Bar->DrawColors().ForeGround(), TColor(0x808080));
  EXPECT_EQ(Bar->DrawColors().BackGround(), ThemeManager->SystemColor->BackGround());
  // Custom other colours replace the stock ones.
  Bar->SetEnabled(true);
  Bar->CustomOtherColors().SetEnabled(true);
  Bar->CustomOtherColors().SetDarkBackGround(clLime);
  EXPECT_EQ(At(50, 10), clLime);
}

TEST_F(ProgressTest, TheIndeterminateKindDrawsOnlyTheMovingSegment) {
  Form->Show();
  Bar->SetProgressKind(FXProgressKind::Intermediate);
  EXPECT_TRUE(Bar->Motion().Indeterminate());
  std::set<int> Lefts;
  ASSERT_TRUE(PumpUntil([&] {
    Lefts.insert(Bar->FilledRect().Left);
    return Lefts.size() >= 4;
  }));
  EXPECT_EQ(Bar->FilledRect().Width(), 67); // Ceil(199 / 3)
  // No track outside the segment.
  const TRect F = Bar->FilledRect();
  const int X = F.Right + 5 < 195 ? F.Right + 5 : F.Left - 5;
  if (X > 0) {
    EXPECT_EQ(At(X, 10), Panel->Background());
  }
  // Changing the kind waits for the worker.
  Bar->SetProgressKind(FXProgressKind::Normal);
  EXPECT_EQ(Bar->Motion().ThreadFinishedEvent().WaitFor(0), TWaitResult::wrSignaled);
}

TEST_F(ProgressTest, AValueSlidesThroughIntermediateWidthsOrJumpsWithoutAnimations) {
  Form->Show();
  Bar->SetValue(100);
  EXPECT_EQ(Bar->FilledRect().Width(), 199);
  Bar->SetValue(0);
  Bar->SetAnimations(true);
  std::set<int> Widths;
  Bar->OnPaintBuffer = [&](TObject*) { Widths.insert(Bar->FilledRect().Width()); };
  Bar->SetValue(100);
  ASSERT_TRUE(PumpUntil([&] { return !Bar->Motion().Sliding(); }));
  PumpFor(30);
  EXPECT_GE(Widths.size(), 10u);
  EXPECT_EQ(Bar->FilledRect().Width(), 199);
}

TEST_F(ProgressTest, AHiddenSweepPausesAndResumesWhereItWasWhenShown) {
  Form->Show();
  Bar->SetProgressKind(FXProgressKind::Intermediate);
  ASSERT_TRUE(PumpUntil([&] { return Bar->FilledRect().Left > 20; }));
  struct Case {
    const char* What;
    std::function<void()> Hide, Show;
  } Cases[] = {
      {"bar", [&] { Bar->Hide(); }, [&] { Bar->Show(); }},
      {"parent", [&] { Panel->Hide(); }, [&] { Panel->Show(); }},
      {"minimised form", [&] { ::ShowWindow(Form->Handle(), SW_MINIMIZE); },
       [&] { ::ShowWindow(Form->Handle(), SW_RESTORE); }},
  };
  for (const Case& K : Cases) {
    K.Hide();
    ASSERT_TRUE(PumpUntil([&] { return Bar->Motion().Paused(); })) << K.What;
    const auto Kept = Bar->Motion().Segment();
    int Paints = 0;
    Bar->OnPaintBuffer = [&](TObject*) { ++Paints; };
    PumpFor(200);
    EXPECT_EQ(Paints, 0) << K.What;
    EXPECT_EQ(Bar->Motion().Segment(), Kept) << K.What;
    K.Show();
    ASSERT_TRUE(PumpUntil([&] { return Paints > 0 && !Bar->Motion().Paused(); })) << K.What;
    Bar->OnPaintBuffer = nullptr;
  }
}

TEST(ProgressLifetime, DestroyedAThousandTimesWithBothWorkersRunning) {
  auto Form = MakeForm(300, 100);
  Form->Show();
  const int Components = Form->ComponentCount(), Controls = Form->ControlCount();
  const TRect Bounds = Form->BoundsRect();
  int Paints = 0, LatePaints = 0;
  bool AllGone = false;
  for (int I = 0; I < 1000; ++I) {
    auto* Bar = new FXProgress(Form.get());
    Bar->SetParent(Form.get());
    Bar->OnPaintBuffer = [&](TObject*) { ++(AllGone ? LatePaints : Paints); };
    Bar->SetProgressKind(FXProgressKind::Intermediate);
    Bar->SetValue(static_cast<float>(I % 100 + 1)); // slides: Animations is on
    ASSERT_TRUE(Bar->Motion().Sliding());
    ASSERT_TRUE(Bar->Motion().Indeterminate());
    // Sometimes the workers' first repaints have run, sometimes they are still queued.
    if (I % 4 == 0) Application->ProcessMessages();
    delete Bar;
  }
  AllGone = true;
  PumpFor(100);
  // The workers painted while their bars lived; nothing they queued ran once the bars were gone, and the
  // form is as it was.
  EXPECT_GT(Paints, 0);
  EXPECT_EQ(LatePaints, 0);
  EXPECT_EQ(Form->ComponentCount(), Components);
  EXPECT_EQ(Form->ControlCount(), Controls);
  EXPECT_EQ(Form->BoundsRect(), Bounds);
}
