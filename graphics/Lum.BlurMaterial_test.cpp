// The blur material's rules: when a synchronisation rebuilds the shared picture, which part of it a
// control shows, the tint's strength, growing a control, and the wallpaper file's place.

#include "graphics/Lum.BlurMaterial.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace lum::glass {
namespace {

using plat::TPoint;
using plat::TRect;

TEST(BlurMaterialRules, SynchronisationRebuildsByStampAndAge) {
  struct Case {
    FXBlurVersion Version;
    TSyncState State;
    bool Rebuilds;
    const char* Why;
  } Cases[] = {
      // The stamp starts at 0 and a missing file gives -1: the first synchronisation builds.
      {FXBlurVersion::WallpaperBlurred, {-1, 0, false, 0, 0}, true, "first, no wallpaper file"},
      {FXBlurVersion::Wallpaper, {-1, -1, false, 0, 99000}, false, "still no file, however old"},
      {FXBlurVersion::Wallpaper, {4096, -1, false, 0, 0}, true, "a file appeared"},
      {FXBlurVersion::WallpaperBlurred, {4096, 4096, true, 0, 99000}, false, "same size"},
      {FXBlurVersion::WallpaperBlurred, {4097, 4096, true, 0, 0}, true, "size changed"},
      {FXBlurVersion::Screenshot, {0, 0, false, 5000, 5000}, true, "no screenshot yet"},
      {FXBlurVersion::Screenshot, {0, 0, true, 5000, 5000}, false, "just taken"},
      {FXBlurVersion::Screenshot, {0, 0, true, 5000, 6999}, false, "one whole second"},
      {FXBlurVersion::Screenshot, {0, 0, true, 5000, 7000}, true, "two whole seconds"},
      {FXBlurVersion::Screenshot, {0, 0, true, 7000, 5000}, true, "the clock went back two seconds"},
      {FXBlurVersion::Screenshot, {7, 3, true, 5000, 5100}, false, "the wallpaper stamp is not its rule"},
      {FXBlurVersion::None, {-1, 0, false, 0, 99000}, false, "None has no picture to build"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(SyncRebuilds(C.Version, C.State), C.Rebuilds) << C.Why;
}

TEST(BlurMaterialRules, StampIsTheLow32BitsOfTheFileSize) {
  EXPECT_EQ(FileStamp(-1), -1);
  EXPECT_EQ(FileStamp(123456), 123456);
  // 0x100000005 is 4 GiB plus 5 bytes; the upper half is dropped, so sizes a multiple of 4 GiB
  // apart share a stamp.
  EXPECT_EQ(FileStamp(0x100000005LL), 5);
  // A file of this size has the same stamp as a missing one.
  EXPECT_EQ(FileStamp(0xFFFFFFFFLL), -1);
}

TEST(BlurMaterialRules, TintAlphaIsTheLowByteOfTheModesOpacity) {
  EXPECT_EQ(TintAlpha(true, 75, 200), 75);
  EXPECT_EQ(TintAlpha(false, 75, 200), 200);
  // 300 - 256 = 44: the opacity wraps around and is not capped at 255.
  EXPECT_EQ(TintAlpha(true, 300, 200), 44);
  // The low byte of -1 is 0xFF, so a negative opacity can give a full tint.
  EXPECT_EQ(TintAlpha(false, 75, -1), 255);
}

TEST(BlurMaterialRules, ControlShowsThePictureBehindIt) {
  struct Case {
    TRect OnScreen;
    TPoint Origin;
    int PicW, PicH;
    TRect Source, Dest;
    const char* Why;
  } Cases[] = {
      {{300, 200, 450, 400}, {0, 0}, 1280, 800, {300, 200, 450, 400}, {0, 0, 150, 200}, "single monitor"},
      // A monitor left of the primary one: the picture starts at the virtual screen's left.
      {{-100, 50, 50, 250},
       {-1920, 0},
       3200,
       1080,
       {1820, 50, 1970, 250},
       {0, 0, 150, 200},
       "second monitor"},
      {{-20, -10, 130, 190}, {0, 0}, 1280, 800, {0, 0, 130, 190}, {20, 10, 150, 200}, "over the top left"},
      {{1200, 700, 1350, 900},
       {0, 0},
       1280,
       800,
       {1200, 700, 1280, 800},
       {0, 0, 80, 100},
       "over the bottom right"},
      {{2000, 10, 2150, 210}, {0, 0}, 1280, 800, {}, {}, "wholly outside"},
      {{10, 10, 160, 210}, {0, 0}, 0, 0, {}, {}, "empty picture"},
      {{10, 10, 10, 210}, {0, 0}, 1280, 800, {}, {}, "no width"},
      {{INT_MAX - 10, 0, INT_MAX, 10}, {INT_MIN + 5, 0}, 1280, 800, {}, {}, "far away, no wrap-around"},
  };
  for (const Case& C : Cases) {
    const TCopyRects R = PictureCopy(C.OnScreen, C.Origin, C.PicW, C.PicH);
    EXPECT_EQ(R.Source, C.Source) << C.Why;
    if (!C.Source.IsEmpty()) {
      EXPECT_EQ(R.Dest, C.Dest) << C.Why;
      EXPECT_EQ(R.Source.Width(), R.Dest.Width()) << C.Why;
      EXPECT_EQ(R.Source.Height(), R.Dest.Height()) << C.Why;
    }
    EXPECT_EQ(R.Empty(), C.Source.IsEmpty()) << C.Why;
  }
}

TEST(BlurMaterialRules, TintBlendsEveryPixelAndKeepsTheFourthByte) {
  // Two rows of two 24-bit pixels with a padded, bottom-up stride; a row of two 32-bit pixels.
  std::vector<std::uint8_t> Rows24 = {10, 20, 30, 200, 100, 0,   0xEE, 0xEE, //
                                      0,  0,  0,  255, 255, 255, 0xEE, 0xEE};
  // Red 0x80, green 0x40, blue 0x20 at alpha 200: c (55) + t (200), over 255, rounded.
  const auto Expect = [](int C, int T) { return std::uint8_t((C * 55 + T * 200 + 127) / 255); };
  TintPixels(Rows24.data() + 8, 2, 2, -8, 3, 0x204080, 200);
  const std::vector<std::uint8_t> Want24 = {Expect(10, 0x20),
                                            Expect(20, 0x40),
                                            Expect(30, 0x80),
                                            Expect(200, 0x20),
                                            Expect(100, 0x40),
                                            Expect(0, 0x80),
                                            0xEE,
                                            0xEE,
                                            Expect(0, 0x20),
                                            Expect(0, 0x40),
                                            Expect(0, 0x80),
                                            Expect(255, 0x20),
                                            Expect(255, 0x40),
                                            Expect(255, 0x80),
                                            0xEE,
                                            0xEE};
  EXPECT_EQ(Rows24, Want24);

  std::vector<std::uint8_t> Row32 = {1, 2, 3, 0x55, 250, 251, 252, 0x66};
  TintPixels(Row32.data(), 2, 1, 8, 4, 0xFFFFFF, 255);
  EXPECT_EQ(Row32, (std::vector<std::uint8_t>{255, 255, 255, 0x55, 255, 255, 255, 0x66}));
  TintPixels(Row32.data(), 2, 1, 8, 4, 0, 0); // alpha 0 changes nothing
  EXPECT_EQ(Row32, (std::vector<std::uint8_t>{255, 255, 255, 0x55, 255, 255, 255, 0x66}));
  TintPixels(Row32.data(), 2, 1, 8, 2, 0, 255); // not a pixel size it knows: nothing
  EXPECT_EQ(Row32[0], 255);
}

TEST(BlurMaterialRules, InflateGrowsEachSideOutward) {
  // The arguments run clockwise from the top, unlike the rectangle's left, top, right, bottom:
  // left 10 - 4, top 20 - 1, right 160 + 2, bottom 220 + 3.
  EXPECT_EQ(InflateBounds(TRect(10, 20, 160, 220), 1, 2, 3, 4), TRect(6, 19, 162, 223));
  // Negative amounts move a side inward: the top goes from 20 to 25 and the left from 10 to 15,
  // while the other two stay.
  EXPECT_EQ(InflateBounds(TRect(10, 20, 160, 220), -5, 0, 0, -5), TRect(15, 25, 160, 220));
}

TEST(BlurMaterialRules, WallpaperPathByVersionAndFile) {
  const String A = L"C:\\Users\\u\\AppData\\Roaming";
  const String Themes = A + L"\\Microsoft\\Windows\\Themes\\";
  String Asked;
  // Records the last name it was asked about, so the test can check which file was looked for as
  // well as the path returned.
  const auto Exists = [&Asked](const String& Name) {
    Asked = Name;
    return true;
  };
  const auto Missing = [](const String&) { return false; };
  // 6.1 itself still belongs to the old naming, and the index plays no part there.
  EXPECT_EQ(WallpaperPath(A, 6.1f, 999, false, Exists), Themes + L"TranscodedWallpaper.jpg");
  EXPECT_EQ(WallpaperPath(A, 10.0f, 999, false, Exists), Themes + L"Transcoded_999");
  // The probe must be for the per-monitor file, not for the shared one used as a fallback.
  EXPECT_EQ(Asked, Themes + L"Transcoded_999");
  EXPECT_EQ(WallpaperPath(A, 10.0f, 7, false, Exists), Themes + L"Transcoded_007");
  EXPECT_EQ(WallpaperPath(A, 10.0f, 7, false, Missing), Themes + L"TranscodedWallpaper");
  // UseDefault wins although Exists would confirm the per-monitor file, and 6.2 is already past
  // the limit, so the name has no extension.
  EXPECT_EQ(WallpaperPath(A, 6.2f, 7, true, Exists), Themes + L"TranscodedWallpaper");
}

} // namespace
} // namespace lum::glass
