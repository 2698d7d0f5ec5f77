#include "graphics/Lum.BlurMaterial.h"

#include "theme/Lum.Utilities.h"

#include <algorithm>

namespace lum::glass {

bool SyncRebuilds(FXBlurVersion Version, const TSyncState& State) noexcept {
  switch (Version) {
  case FXBlurVersion::WallpaperBlurred:
  case FXBlurVersion::Wallpaper:
    return State.FileStamp != State.WallpaperStamp;
  case FXBlurVersion::Screenshot:
    return !State.HaveScreenshot ||
           WholeSecondsBetween(State.LastBuildMs, State.NowMs) >= ScreenshotMaxAgeSeconds;
  case FXBlurVersion::None:
    break;
  }
  return false;
}

TCopyRects PictureCopy(const plat::TRect& ControlOnScreen, const plat::TPoint& DesktopOrigin, int PictureWidth,
                       int PictureHeight) noexcept {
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

plat::TRect InflateBounds(const plat::TRect& Bounds, int Up, int Right, int Down, int Left) noexcept {
  plat::TRect R = Bounds;
  R.Top -= Up;
  R.Right += Right;
  R.Bottom += Down;
  R.Left -= Left;
  return R;
}

String WallpaperPath(const String& AppData, float WindowsVersion, int Index, bool UseDefault,
                     const std::function<bool(const String&)>& FileExists) {
  const String Themes = AppData + L"\\Microsoft\\Windows\\Themes\\";
  if (WindowsVersion <= 6.1f) return Themes + L"TranscodedWallpaper.jpg";
  const String PerMonitor = Themes + L"Transcoded_" + ZeroPadInteger(Index, 3);
  if (UseDefault || !FileExists || !FileExists(PerMonitor)) return Themes + L"TranscodedWallpaper";
  return PerMonitor;
}

} // namespace lum::glass
