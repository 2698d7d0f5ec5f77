#include "graphics/Lum.BlurMaterial.h"

#include "theme/Lum.Utilities.h"

#include <algorithm>

namespace lum::glass {

bool SyncRebuilds(FXBlurVersion Version, const TSyncState& State) noexcept {
  switch (Version) {
  case FXBlurVersion::WallpaperBlurred:
  case FXBlurVersion::Wallpaper:
    // A difference in either direction counts, so a file that shrank or vanished (-1) rebuilds as
    // well.
    return State.FileStamp != State.WallpaperStamp;
  case FXBlurVersion::Screenshot:
    // The missing picture is tested first, because a failed capture also renews LastBuildMs and
    // would otherwise look fresh.
    return !State.HaveScreenshot ||
           WholeSecondsBetween(State.LastBuildMs, State.NowMs) >= ScreenshotMaxAgeSeconds;
  case FXBlurVersion::None:
    break;
  }
  return false;
}

TCopyRects PictureCopy(const plat::TRect& ControlOnScreen, const plat::TPoint& DesktopOrigin,
                       int PictureWidth, int PictureHeight) noexcept {
  // The control in the picture's coordinates, then cut to the picture; the cut moves the destination alike.
  // Differences are taken in 64 bits: a control far outside the screen must not wrap around into it.
  const auto Clamp = [](long long V) {
    return static_cast<int>(std::clamp<long long>(V, -0x40000000LL, 0x40000000LL));
  };
  const long long L = static_cast<long long>(ControlOnScreen.Left) - DesktopOrigin.X;
  const long long T = static_cast<long long>(ControlOnScreen.Top) - DesktopOrigin.Y;
  const long long W = std::max(0, ControlOnScreen.Width()), H = std::max(0, ControlOnScreen.Height());
  const long long SL = std::max(L, 0LL), ST = std::max(T, 0LL);
  const long long SR = std::min(L + W, static_cast<long long>(std::max(PictureWidth, 0)));
  const long long SB = std::min(T + H, static_cast<long long>(std::max(PictureHeight, 0)));
  TCopyRects R;
  if (SR <= SL || SB <= ST) return R;
  R.Source = plat::TRect(Clamp(SL), Clamp(ST), Clamp(SR), Clamp(SB));
  R.Dest = plat::TRect(Clamp(SL - L), Clamp(ST - T), Clamp(SR - L), Clamp(SB - T));
  return R;
}

void TintPixels(std::uint8_t* Bits, int Width, int Height, std::ptrdiff_t Stride, int BytesPerPixel,
                plat::TColor Color, std::uint8_t Alpha) noexcept {
  if (!Bits || Width <= 0 || Height <= 0 || (BytesPerPixel != 3 && BytesPerPixel != 4)) return;
  // One table per channel: every pixel is then three look-ups.
  std::uint8_t Table[3][256];
  // The two weights add up to 255, so with the rounding term no table entry can exceed 255.
  const unsigned Keep = 255u - Alpha;
  const unsigned Tint[3] = {(Color >> 16) & 0xFFu, (Color >> 8) & 0xFFu, Color & 0xFFu}; // blue, green, red
  for (int Ch = 0; Ch < 3; ++Ch)
    for (unsigned C = 0; C < 256; ++C)
      Table[Ch][C] = static_cast<std::uint8_t>((C * Keep + Tint[Ch] * Alpha + 127u) / 255u);
  for (int Y = 0; Y < Height; ++Y) {
    // Bits is the top row even when Stride is negative; stepping by Stride from there leaves row
    // padding untouched.
    std::uint8_t* P = Bits + Y * Stride;
    for (int X = 0; X < Width; ++X, P += BytesPerPixel) {
      P[0] = Table[0][P[0]];
      P[1] = Table[1][P[1]];
      P[2] = Table[2][P[2]];
    }
  }
}

plat::TRect InflateBounds(const plat::TRect& Bounds, int Up, int Right, int Down, int Left) noexcept {
  plat::TRect R = Bounds;
  R.Inflate(Up, Right, Down, Left);
  return R;
}

String WallpaperPath(const String& AppData, float WindowsVersion, int Index, bool UseDefault,
                     const std::function<bool(const String&)>& FileExists) {
  const String Themes = AppData + L"\\Microsoft\\Windows\\Themes\\";
  if (WindowsVersion <= 6.1f) return Themes + L"TranscodedWallpaper.jpg";
  const String PerMonitor = Themes + L"Transcoded_" + ZeroPadInteger(Index, 3);
  // The order matters: UseDefault and an empty function are settled before the call, since calling
  // an empty std::function throws. The shared file is returned without a check that it exists.
  if (UseDefault || !FileExists || !FileExists(PerMonitor)) return Themes + L"TranscodedWallpaper";
  return PerMonitor;
}

} // namespace lum::glass
