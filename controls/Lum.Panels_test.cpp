/*
 * Checks the panels from the outside: pixels in a snapshot of the form, colours after a theme
 * switch, the background handed to children, and the messages passed down to them. Each test
 * builds its controls on the fixture's form, starting from the forced light theme. Recorder and
 * ThemedChild act as children that log what reaches them, and the tests read those logs.
 */
#include "controls/Lum.Panels.h"
#include "controls/Lum.Controls_testutil.h"

#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lum;
using namespace lum::test;
using namespace plat;
using namespace plat::test;

namespace {

// A child window that records the pack's messages it is given.
struct Recorder : TCustomControl {
  explicit Recorder(TWinControl* Parent) : TCustomControl(Parent) {
    SetParent(Parent);
    SetBounds(0, 0, 10, 10);
  }
  std::vector<UINT> Seen;
  void WndProc(TMessage& M) override {
    // The limit lies below the forwarded range, so a 0x5FF passed on by mistake would show up in
    // Seen too.
    if (M.Msg >= 0x400) Seen.push_back(M.Msg);
    TCustomControl::WndProc(M);
  }
};

struct ThemedChild : TBlockControl, FXControl {
  using TBlockControl::TBlockControl;
  bool IsContainer() override { return false; }
  // Keeps the flag of each call, so a test can tell both how often the update arrived and with
  // what value.
  void UpdateTheme(bool UpdateChildren) override { Updates.push_back(UpdateChildren); }
  TColor Background() override { return 0; }
  std::vector<bool> Updates;
};

struct PanelTest : ::testing::Test {
  // The theme manager is shared between tests and one of them switches it to dark, so the mode is
  // set again before each test.
  void SetUp() override { ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight); }
  std::unique_ptr<TForm> Form = MakeForm(400, 300);
};

} // namespace

TEST_F(PanelTest, TheAccentLineRunsTenPixelsInsideTheLeftTopAndBottomEdges) {
  auto* P = new FXPanel(Form.get());
  P->SetParent(Form.get());
  P->SetBounds(0, 0, 320, 261);
  P->SetAccentLine(true);
  Form->HandleNeeded();
  const TColor Accent = P->DrawColors().Accent() & 0xFFFFFF;
  const TColor Back = ColorToRGB(P->Color());
  auto Shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*Shot, 14, 130), Accent);
  EXPECT_EQ(PixelOf(*Shot, 14, 12), Accent);
  EXPECT_EQ(PixelOf(*Shot, 14, 248), Accent);
  EXPECT_EQ(PixelOf(*Shot, 14, 5), Back);
  EXPECT_EQ(PixelOf(*Shot, 14, 255), Back);
  EXPECT_EQ(PixelOf(*Shot, 5, 130), Back);
  EXPECT_EQ(PixelOf(*Shot, 22, 130), Back);
  // Ten pixels are kept free at the top and bottom: 261 - 10 gives the lower edge 251, and the bar
  // is 18 - 10 = 8 pixels wide.
  EXPECT_EQ(P->AccentLineRect(), Rect(10, 10, 18, 251));

  // At height 20 the bar has no length.
  P->SetHeight(20);
  Shot = Snapshot(*Form);
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 30; ++X)
      ASSERT_EQ(PixelOf(*Shot, X, Y), Back) << X << "," << Y;

  // The full height comes back together with the switch-off, so a missing bar can only be due to
  // the switch.
  P->SetAccentLine(false);
  P->SetHeight(261);
  Shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*Shot, 14, 130), Back);
}

TEST_F(PanelTest, AThemeSwitchRecoloursThePanelAndReachesThemedChildren) {
  auto* P = new FXPanel(Form.get());
  P->SetParent(Form.get());
  P->SetBounds(0, 0, 200, 200);
  auto* Child = new ThemedChild(P, Bounds(0, 0, 10, 10), clRed, Rect(0, 0, 1, 1));
  // A child without FXControl sits beside the themed one, so the update also has to get past a
  // child it cannot address.
  auto* Plain = new Recorder(P);
  (void)Plain;
  EXPECT_EQ(P->Color(), DefaultColors::LightBackground);
  EXPECT_EQ(P->Font().Color(), DefaultColors::LightForeground);
  EXPECT_EQ(P->Font().Name(), ThemeManager->FormFont());
  EXPECT_FALSE(P->ShowCaption());
  ThemeManager->SetDarkTheme(true);
  P->UpdateTheme(true);
  EXPECT_EQ(P->Color(), DefaultColors::DarkBackground);
  EXPECT_EQ(P->Font().Color(), DefaultColors::DarkForeground);
  EXPECT_EQ(Child->Updates, std::vector<bool>{true});
  P->UpdateTheme(false);
  // Still one entry: with false the panel recolours itself but leaves its children alone.
  EXPECT_EQ(Child->Updates.size(), 1u);
  ThemeManager->SetDarkTheme(false);

  // Custom colours take the place of the theme's, and changing them updates the panel.
  P->CustomColors().SetEnabled(true);
  P->CustomColors().SetLightBackGround(clYellow);
  EXPECT_EQ(P->Color(), clYellow);
}

TEST_F(PanelTest, ContentFillsWithTheInteriorColourAndChildrenTakeItAsBackground) {
  auto* P = new FXPanel(Form.get());
  P->SetParent(Form.get());
  P->SetBounds(0, 0, 200, 200);
  auto* Child = new TBlockControl(P, Bounds(0, 0, 10, 10), clRed, Rect(0, 0, 1, 1));
  EXPECT_EQ(P->Background(), DefaultColors::LightBackground);
  SetPublished(*P, L"BackgroundColor", L"Content");
  EXPECT_EQ(P->BackgroundColor(), FXBackgroundColor::Content);
  EXPECT_EQ(P->Color(), P->DrawColors().BackGroundInterior());
  EXPECT_EQ(P->Background(), P->DrawColors().BackGroundInterior());
  // The argument is only the fallback; getting the interior colour instead of red shows that the
  // panel answered.
  EXPECT_EQ(Child->GetParentBackgroundColor(clRed), P->DrawColors().BackGroundInterior());
  EXPECT_FALSE(P->ParentColor());
  // Outside a themed parent the default comes back.
  auto* Orphan = new TBlockControl(Form.get(), Bounds(0, 0, 10, 10), clRed, Rect(0, 0, 1, 1));
  EXPECT_EQ(Orphan->GetParentBackgroundColor(clRed), clRed);
}

TEST_F(PanelTest, MessagesOfThePacksRangeReachEveryChildAlsoThroughNestedPanels) {
  auto* Outer = new FXPanel(Form.get());
  Outer->SetParent(Form.get());
  auto* Inner = new FXPanelBase(Outer);
  Inner->SetParent(Outer);
  auto* A = new Recorder(Outer);
  auto* B = new Recorder(Inner);
  Form->HandleNeeded();
  // 0x600 and 0x7F4 are the ends of the forwarded range; 0x7F5 and 0x5FF lie just outside it.
  for (UINT Msg : {0x600u, 0x601u, 0x602u, 0x7F4u, 0x7F5u, 0x5FFu})
    Outer->Perform(Msg);
  EXPECT_EQ(A->Seen, (std::vector<UINT>{0x600, 0x601, 0x602, 0x7F4}));
  EXPECT_EQ(B->Seen, (std::vector<UINT>{0x600, 0x601, 0x602, 0x7F4}));
  // Through the window as the themed form sends them.
  ::SendMessageW(Outer->Handle(), 1538, 0, 0);
  // 1538 is 0x602; the last entry was 0x7F4 before, so this one must come from the new message.
  EXPECT_EQ(B->Seen.back(), 1538u);
}
