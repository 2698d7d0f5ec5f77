// The blur material under Wine: what its buffer shows, read back by pixel. A backdrop window of two flat
// colours fills the screen; a blur material on a small window above it shows the part of the blurred
// screenshot that lies behind it, tinted by the theme's mode, and follows its window's moves.

#include "graphics/Lum.BlurMaterial.h"

#include "controls/Lum.Controls_testutil.h"
#include "controls/Lum.Forms.h"
#include "platform/win32/Forms_testutil.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace lum {
namespace {

using namespace plat;
using plat::test::PumpUntil;

// Flat areas keep their colour through the blur; the left and right halves of the screen differ.
constexpr TColor LeftColor = 0x204080;  // red 0x80, green 0x40, blue 0x20
constexpr TColor RightColor = 0x30C010; // red 0x10, green 0xC0, blue 0x30

int Channel(TColor C, int Shift) {
  return static_cast<int>((C >> Shift) & 0xFF);
}

// Every channel within Tolerance.
::testing::AssertionResult Near(TColor Actual, TColor Expected, int Tolerance = 3) {
  for (int Shift : {0, 8, 16})
    if (std::abs(Channel(Actual, Shift) - Channel(Expected, Shift)) > Tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << Actual << " is not near 0x" << Expected;
  return ::testing::AssertionSuccess();
}

// Over Under at Alpha of 255.
TColor Blend(TColor Under, TColor Over, int Alpha) {
  TColor R = 0;
  for (int Shift : {0, 8, 16}) {
    const int V = (Channel(Under, Shift) * (255 - Alpha) + Channel(Over, Shift) * Alpha + 127) / 255;
    R |= static_cast<TColor>(V) << Shift;
  }
  return R;
}

TColor Middle(FXBlurMaterial& Glass) {
  return Glass.BufferBitmap().Canvas().Pixel(Glass.Width() / 2, Glass.Height() / 2) & 0xFFFFFF;
}

// Paints two halves of its client area in the two colours.
class TBackdrop : public TForm {
public:
  TBackdrop() : TForm(nullptr) {
    SetBorderStyle(TFormBorderStyle::bsNone);
    const TRect D = Screen->DesktopRect();
    SetBounds(D.Left, D.Top, D.Width(), D.Height());
    OnPaint = [this](TObject*) {
      Canvas().Brush().SetColor(LeftColor);
      Canvas().FillRect(TRect(0, 0, Width() / 2, Height()));
      Canvas().Brush().SetColor(RightColor);
      Canvas().FillRect(TRect(Width() / 2, 0, Width(), Height()));
    };
  }
};

struct TGlassFixture : ::testing::Test {
  void SetUp() override {
    (void)test::GdiPlus();
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
    glass::ResetSharedPictures();
    Backdrop = std::make_unique<TBackdrop>();
    Backdrop->Show();
    Backdrop->Update();
    Application->ProcessMessages();
    Host = std::make_unique<TForm>(nullptr);
    Host->SetBorderStyle(TFormBorderStyle::bsNone);
    Host->SetFormStyle(TFormStyle::fsStayOnTop);
    Host->SetBounds(300, 200, 150, 120);
    Glass = new FXBlurMaterial(Host.get());
    Glass->SetParent(Host.get());
    Glass->SetAlign(TAlign::alClient);
    Glass->OnPaintBuffer = [this](TObject*) { ++PaintEvents; };
  }
  void TearDown() override {
    Host.reset();
    Backdrop.reset();
    ThemeManager->SetDarkThemeMode(FXDarkSetting::Auto);
    glass::ResetSharedPictures();
  }
  // The screenshot is taken before the glass's own window shows, as the popup menu does.
  void ShootThenShow() {
    Glass->SetVersion(FXBlurVersion::Screenshot);
    Glass->UpdateTheme(false);
    Host->Show();
    Application->ProcessMessages();
    Glass->ReDraw();
  }

  std::unique_ptr<TBackdrop> Backdrop;
  std::unique_ptr<TForm> Host;
  FXBlurMaterial* Glass = nullptr;
  int PaintEvents = 0;
};

TEST_F(TGlassFixture, NewControlHasItsDesignedDefaults) {
  EXPECT_EQ(Glass->Version(), FXBlurVersion::WallpaperBlurred);
  EXPECT_EQ(Glass->RefreshMode(), FXGlassRefreshMode::Manual);
  EXPECT_TRUE(Glass->EnableTinting());
  EXPECT_EQ(Glass->DarkTintOpacity(), 75);
  EXPECT_EQ(Glass->WhiteTintOpacity(), 200);
  EXPECT_FALSE(Glass->Tick().Enabled());
  EXPECT_FALSE(Glass->CustomColors()->Enabled());
  EXPECT_EQ(Glass->CustomColors()->LightBackGround(), TColor(0xFFFFFF));
  EXPECT_EQ(Glass->CustomColors()->DarkBackGround(), TColor(0));
  FXBlurMaterial Fresh(nullptr);
  EXPECT_EQ(Fresh.Width(), 150);
  EXPECT_EQ(Fresh.Height(), 200);
}

TEST_F(TGlassFixture, ShowsTheBlurredScreenBehindItTintedByTheMode) {
  ShootThenShow();
  ASSERT_NE(glass::SharedPicture(FXBlurVersion::Screenshot), nullptr);
  // Light mode: white at alpha 200 over the left half's colour.
  EXPECT_TRUE(Near(Middle(*Glass), Blend(LeftColor, 0xFFFFFF, 200)));

  Glass->SetEnableTinting(false);
  EXPECT_TRUE(Near(Middle(*Glass), LeftColor)) << "a flat area keeps its colour through the blur";
  // Moved over the right half: the picture's pixels from its new screen position on.
  Host->SetBounds(900, 200, 150, 120);
  Glass->ReDraw();
  EXPECT_TRUE(Near(Middle(*Glass), RightColor));

  // Dark mode: black at alpha 75; 300 is taken modulo 256 (44).
  Glass->SetEnableTinting(true);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  Glass->UpdateTheme(false);
  EXPECT_EQ(Glass->Background(), TColor(0));
  Glass->ReDraw();
  // The screenshot taken by the update shows this window itself; away from it, the backdrop again.
  Host->SetBounds(300, 500, 150, 120);
  Glass->ReDraw();
  EXPECT_TRUE(Near(Middle(*Glass), Blend(LeftColor, 0, 75)));
  Glass->SetDarkTintOpacity(300);
  EXPECT_TRUE(Near(Middle(*Glass), Blend(LeftColor, 0, 44)));
}

TEST_F(TGlassFixture, WithoutAPictureShowsThePlainColourAndStillFiresThePaintEvent) {
  // Version None never has a picture. WORKAROUND(wine): Wine has no window titled "Program Manager" and
  // no transcoded wallpaper file, so the wallpaper versions show the plain colour too (never black or stale
  // pixels). Check them by a backdrop of their own when Wine has either.
  for (FXBlurVersion V : {FXBlurVersion::None, FXBlurVersion::WallpaperBlurred, FXBlurVersion::Wallpaper}) {
    glass::ResetSharedPictures();
    Glass->SetVersion(V);
    Host->Show();
    const int Events = PaintEvents;
    Glass->SyncroniseImage();
    Glass->ReDraw();
    EXPECT_GT(PaintEvents, Events);
    if (glass::SharedPicture(V) == nullptr) {
      EXPECT_EQ(Middle(*Glass), TColor(0xFFFFFF)) << int(V);
    }
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
    Glass->UpdateTheme(false);
    if (glass::SharedPicture(V) == nullptr) {
      EXPECT_EQ(Middle(*Glass), TColor(0)) << int(V);
    }
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
    Glass->UpdateTheme(false);
  }
  // The first synchronisation of a wallpaper version built, and took the missing file's stamp.
  EXPECT_EQ(glass::WallpaperStamp(), -1);
}

TEST_F(TGlassFixture, PicturesAreSharedAndRebuiltByTheirRules) {
  ShootThenShow();
  const unsigned Built = glass::RebuildCount();
  const TBitmap* Picture = glass::SharedPicture(FXBlurVersion::Screenshot);
  ASSERT_NE(Picture, nullptr);
  // A second control shows the same picture without taking another.
  auto* Second = new FXBlurMaterial(Host.get());
  Second->SetParent(Host.get());
  Second->SetBounds(0, 0, 40, 40);
  Second->SetVersion(FXBlurVersion::Screenshot);
  const auto Start = std::chrono::steady_clock::now();
  Second->SyncroniseImage();
  Glass->SyncroniseImage();
  // Within two seconds a synchronisation reuses the picture (checked only when the machine kept up).
  if (std::chrono::steady_clock::now() - Start < std::chrono::seconds(1)) {
    EXPECT_EQ(glass::RebuildCount(), Built);
    EXPECT_EQ(glass::SharedPicture(FXBlurVersion::Screenshot), Picture);
  }
  // An explicit rebuild always builds.
  Second->RebuildImage();
  EXPECT_EQ(glass::RebuildCount(), Built + 1);
  // The wallpaper stamp starts at 0 and is read again only by wallpaper versions.
  EXPECT_EQ(glass::WallpaperStamp(), 0);
}

TEST_F(TGlassFixture, FollowsTheFormsMoveOnlyInAutomaticMode) {
  ShootThenShow();
  Glass->SetEnableTinting(false);
  ASSERT_TRUE(Near(Middle(*Glass), LeftColor));
  TMessage Move{WM_WINDOW_MOVE, 0, 0, 0};
  // Manual: the move is not its business; the buffer keeps the old place's picture.
  Host->SetBounds(900, 200, 150, 120);
  Host->Broadcast(Move);
  EXPECT_TRUE(Near(Middle(*Glass), LeftColor));
  Glass->SetRefreshMode(FXGlassRefreshMode::Automatic);
  Host->Broadcast(Move);
  EXPECT_TRUE(Near(Middle(*Glass), RightColor));
}

TEST_F(TGlassFixture, ThemedFormsMoveReachesIt) {
  // The real broadcast: a themed form sends it to its children after it moved.
  Host.reset();
  auto Form = std::make_unique<FXForm>(nullptr);
  Form->SetBorderStyle(TFormBorderStyle::bsNone);
  Form->SetFormStyle(TFormStyle::fsStayOnTop);
  Form->SetBounds(300, 200, 150, 120);
  auto* G = new FXBlurMaterial(Form.get());
  G->SetParent(Form.get());
  G->SetAlign(TAlign::alClient);
  G->SetVersion(FXBlurVersion::Screenshot);
  G->SetEnableTinting(false);
  G->UpdateTheme(false);
  G->SetRefreshMode(FXGlassRefreshMode::Automatic);
  Form->Show();
  Application->ProcessMessages();
  G->ReDraw();
  ASSERT_TRUE(Near(Middle(*G), LeftColor));
  Form->SetBounds(900, 200, 150, 120);
  EXPECT_TRUE(PumpUntil([&] { return Near(Middle(*G), RightColor); }));
}

TEST_F(TGlassFixture, TimerModeRunsTheTimerAndInflateGrowsOutward) {
  Glass->SetRefreshMode(FXGlassRefreshMode::Timer);
  EXPECT_TRUE(Glass->Tick().Enabled());
  Glass->SetRefreshMode(FXGlassRefreshMode::Manual);
  EXPECT_FALSE(Glass->Tick().Enabled());

  Glass->SetAlign(TAlign::alNone);
  Glass->SetBounds(20, 30, 50, 60);
  Glass->Inflate(1, 2, 3, 4);
  EXPECT_EQ(Glass->BoundsRect(), TRect(16, 29, 72, 93));
}

TEST_F(TGlassFixture, CustomColorsTintWhenEnabled) {
  FXColorSets Colors;
  Colors.SetLightBackGround(0x0000FF);
  Colors.SetDarkBackGround(0x00FF00);
  Colors.SetEnabled(true);
  Glass->SetVersion(FXBlurVersion::None);
  Glass->SetCustomColors(&Colors);
  EXPECT_EQ(Glass->Background(), TColor(0x0000FF));
  Host->Show();
  Glass->ReDraw();
  EXPECT_EQ(Middle(*Glass), TColor(0x0000FF));
}

} // namespace
} // namespace lum
