// The gallery on screen in both modes: screenshots for people to look at (gallery-light.png,
// gallery-dark.png in the test's build folder) and the pixels a person would check, then the system's own
// light/dark switch followed through the theme manager's poll.

#include "demo/controls/Gallery.h"

#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Handles.h"
#include "theme/Lum.Probes_testutil.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace gallery;
using namespace lum;
using namespace plat;
using namespace plat::test;

namespace {

// The screen's pixels under the form's client area.
std::unique_ptr<TBitmap> ScreenShot(TGalleryForm& Form) {
  const TRect C = Form.ClientRect();
  const TPoint Origin = Form.ClientToScreen(TPoint(0, 0));
  auto Shot = std::make_unique<TBitmap>(C.Width(), C.Height(), TPixelFormat::pf24bit);
  // Copies from the screen itself, so the form must be visible with nothing in front of it. Shot
  // pixel (0, 0) is the client area's corner, which lets the checks use the form's own
  // coordinates.
  TWindowDC Screen(nullptr);
  ::BitBlt(Shot->Canvas().Handle(), 0, 0, C.Width(), C.Height(), Screen.Get(), Origin.X, Origin.Y, SRCCOPY);
  return Shot;
}

// The gallery shown, its slide and fades over, the focus brought to the last swatch by Tab.
std::unique_ptr<TGalleryForm> ShowGallery() {
  auto Form = std::make_unique<TGalleryForm>(nullptr);
  Form->Show();
  EXPECT_TRUE(PumpUntil([&] { return !Form->Sliding->Motion().Sliding(); }, 5000));
  // HalfSeen is made just before Focusable, so one Tab from it should land there. The key goes
  // straight to the window, without the real keyboard.
  Form->HalfSeen->SetFocus();
  ::SendMessageW(Form->HalfSeen->Handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(Form->Focusable->Focused());
  PumpFor(400);
  return Form;
}

// The colours that differ between light and dark; the accent and the pictures are checked against
// the same values in both.
struct TExpected {
  TColor Back, Interior, Track, Paused;
};

void CheckPixels(TGalleryForm& Form, TBitmap& Shot, const TExpected& E) {
  // The mask drops the top byte, leaving just the three colour channels to compare with a pixel.
  const TColor Accent = ThemeManager->AccentColor() & 0xFFFFFF;
  EXPECT_EQ(PixelOf(Shot, 150, 250), E.Back) << "panel";
  EXPECT_EQ(PixelOf(Shot, 14, 130), Accent) << "accent line";
  EXPECT_EQ(PixelOf(Shot, 5, 130), E.Back) << "left of the accent line";
  EXPECT_EQ(PixelOf(Shot, 150, 50), Accent) << "the slid bar at 100";
  // The bar runs from 40 to 290, so 60 percent ends at 40 + 150 = 190: x = 100 lies in the filled
  // part and x = 270 in the track.
  EXPECT_EQ(PixelOf(Shot, 100, 150), E.Paused) << "paused bar";
  EXPECT_EQ(PixelOf(Shot, 270, 150), E.Track) << "track beyond the paused bar";
  EXPECT_EQ(PixelOf(Shot, 630, 250), E.Interior) << "Content panel";
  const TRect Png = Form.PngPlace();
  // The height limits the scale: 80 / 48 is about 1.67, less than 140 / 64. The width becomes
  // about 106, leaving 17 on each side, and 340 + 17 gives the left edge 357.
  EXPECT_EQ(Png, Rect(357, 20, 463, 100)) << "CenterFit of 64 x 48 in 140 x 80";
  EXPECT_EQ(PixelOf(Shot, (Png.Left + Png.Right) / 2, (Png.Top + Png.Bottom) / 2), MakeColor(255, 140, 0))
      << "the opaque middle of the PNG";
  // PngFit starts at 340, so x = 354 is still inside the control but outside its picture, and the
  // panel's colour must show there.
  EXPECT_EQ(PixelOf(Shot, Png.Left - 3, (Png.Top + Png.Bottom) / 2), E.Interior) << "beside the picture";
  EXPECT_EQ(PixelOf(Shot, Png.Left + 1, Png.Top + 1), E.Interior) << "the PNG's transparent corner";
  // The transparent swatch above shows the accent swatch beneath it where they overlap.
  EXPECT_EQ(PixelOf(Shot, 100, 320), DefaultColors::Accent) << "overlap";
  // This point lies past Lower, which ends at 150 across and 370 down, and past Upper's block,
  // which ends at 190 and 370.
  EXPECT_EQ(PixelOf(Shot, 210, 380), E.Back) << "the upper swatch's own field";
}

} // namespace

TEST(Gallery, LightAndDarkScreenshotsShowEveryControlInTheThemesColours) {
  struct Mode {
    FXDarkSetting Setting;
    const wchar_t* File;
    TExpected Expected;
  } Modes[] = {
      {FXDarkSetting::ForceLight,
       L"gallery-light.png",
       {DefaultColors::LightBackground, DefaultColors::LightBackgroundFocus, 0x2B2B2B, 23965}},
      {FXDarkSetting::ForceDark,
       L"gallery-dark.png",
       {DefaultColors::DarkBackground, DefaultColors::DarkBackgroundFocus, 0xFBFBFB, 57852}},
  };
  for (const Mode& M : Modes) {
    // The mode is set before the form is made, so the gallery is built in its colours and no
    // switch is under way when the picture is taken.
    ThemeManager->SetDarkThemeMode(M.Setting);
    auto Form = ShowGallery();
    auto Shot = ScreenShot(*Form);
    TPngImage Png;
    Png.Assign(*Shot);
    // Saved before the checks, so that a failed check still leaves a picture to look at.
    Png.SaveToFile(M.File);
    SCOPED_TRACE(::testing::PrintToString(std::wstring(M.File)));
    CheckPixels(*Form, *Shot, M.Expected);
  }
}

TEST(Gallery, ASystemSwitchRecoloursTheGalleryWithinThePoll) {
  lum::testing::TSavedRegistryValue Light(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme");
  Light.Write([](TRegistry& R, const String& Name) { R.WriteInteger(Name, 1); });
  ThemeManager->SetDarkThemeMode(FXDarkSetting::Auto);
  // Waits until the manager has seen the light setting; otherwise the gallery could start dark and
  // the switch below would prove nothing.
  ASSERT_TRUE(PumpUntil([] { return !ThemeManager->DarkTheme(); }, 3000));
  auto Form = ShowGallery();
  EXPECT_EQ(Form->AccentPanel->Color(), DefaultColors::LightBackground);
  Light.Write([](TRegistry& R, const String& Name) { R.WriteInteger(Name, 0); });
  // Nothing tells the form about the registry change directly: messages are pumped until the
  // manager's poll has noticed it and recoloured the panel, for 3 seconds at most.
  EXPECT_TRUE(PumpUntil([&] { return Form->AccentPanel->Color() == DefaultColors::DarkBackground; }, 3000));
  EXPECT_EQ(Form->Paused->DrawColors().BackGroundInterior(), TColor(0xFBFBFB));
  PumpFor(400); // the form's fade
  auto Shot = ScreenShot(*Form);
  EXPECT_EQ(PixelOf(*Shot, 150, 250), DefaultColors::DarkBackground);
  EXPECT_EQ(PixelOf(*Shot, 270, 150), TColor(0xFBFBFB));
  // The form goes first, so the change back to a forced mode has no gallery to recolour. Leaving
  // Auto also keeps later tests from depending on the system's setting.
  Form.reset();
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
}
