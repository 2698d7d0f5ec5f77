#pragma once
// The blur material: a windowless control whose face is the part of a blurred picture of the desktop that
// lies behind it on the screen, tinted towards white in light mode and towards black in dark mode.
//
// The pictures (the desktop window's picture, blurred and as it is, and a blurred screenshot of the whole
// virtual screen) are shared by every blur material of the process and rebuilt only when the wallpaper
// file's size changes or the screenshot is two whole seconds old. The decisions and the rectangle
// arithmetic are portable (namespace lum::glass, tested natively); the control and the captures are
// Win32. Everything runs on the main thread: captures, blurs and paints.

#include "platform/SysUtils.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lum {

using plat::String;

// Which shared picture a blur material shows.
enum class FXBlurVersion : std::uint8_t { WallpaperBlurred = 0, Wallpaper = 1, Screenshot = 2, None = 3 };
// When a blur material synchronises its picture: on every move of its themed form, only when asked, or on
// every timer tick.
enum class FXGlassRefreshMode : std::uint8_t { Automatic = 0, Manual = 1, Timer = 2 };

namespace glass {

// The screenshot is taken again once the last build is this many whole seconds old.
inline constexpr int ScreenshotMaxAgeSeconds = 2;
// How each picture is blurred: the radius in pixels of a copy shrunk Scale times.
inline constexpr double WallpaperRadius = 8, ScreenshotRadius = 3;
inline constexpr int WallpaperScale = 10, ScreenshotScale = 8;
// The title of the window that shows the wallpaper.
inline constexpr const wchar_t* DesktopWindowTitle = L"Program Manager";

constexpr bool IsWallpaperVersion(FXBlurVersion V) noexcept {
  return V == FXBlurVersion::WallpaperBlurred || V == FXBlurVersion::Wallpaper;
}

// The stamp of the wallpaper file: the low 32 bits of its size, so a missing file (-1) gives -1.
constexpr std::int32_t FileStamp(std::int64_t FileSize) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(FileSize)));
}

// Whole seconds between two instants in milliseconds, whichever comes first.
constexpr std::int64_t WholeSecondsBetween(std::int64_t AMs, std::int64_t BMs) noexcept {
  return (AMs > BMs ? AMs - BMs : BMs - AMs) / 1000;
}

// What a synchronisation looks at.
struct TSyncState {
  std::int32_t FileStamp = 0;      // the wallpaper file's stamp now
  std::int32_t WallpaperStamp = 0; // the stamp when the wallpaper pictures were built (0 before)
  bool HaveScreenshot = false;     // the screenshot exists and is not empty
  std::int64_t LastBuildMs = 0;    // when the last rebuild of either kind finished
  std::int64_t NowMs = 0;
};

// Whether a synchronisation of Version rebuilds its picture: a wallpaper version when the file's stamp
// differs from the one it was built with; the screenshot when there is none or the last build is two whole
// seconds old; None never.
bool SyncRebuilds(FXBlurVersion Version, const TSyncState& State) noexcept;

// The tint's alpha: the low 8 bits of the opacity of the mode in force (300 gives 44).
constexpr std::uint8_t TintAlpha(bool Dark, int DarkOpacity, int WhiteOpacity) noexcept {
  return static_cast<std::uint8_t>(static_cast<unsigned>(Dark ? DarkOpacity : WhiteOpacity) & 0xFFu);
}

// The part of a shared picture behind a control, and where it goes in the control's buffer. The picture's
// top-left pixel is the virtual screen's top-left corner; only the part that lies inside the picture is
// copied (Dest is then smaller than the control and the rest keeps the plain colour), and nothing when
// the control lies wholly outside it.
struct TCopyRects {
  plat::TRect Source; // in the picture
  plat::TRect Dest;   // in the control's buffer
  bool Empty() const noexcept { return Source.IsEmpty(); }
};
TCopyRects PictureCopy(const plat::TRect& ControlOnScreen, const plat::TPoint& DesktopOrigin,
                       int PictureWidth, int PictureHeight) noexcept;

// Lays Color (red in the low byte) at Alpha over a block of 24- or 32-bit pixels stored blue, green, red,
// as a translucent fill does: each channel becomes (c (255 - Alpha) + t Alpha) / 255, rounded. Row y starts
// at Bits + y * Stride (Stride may be negative); a 32-bit pixel's fourth byte is left as it is.
void TintPixels(std::uint8_t* Bits, int Width, int Height, std::ptrdiff_t Stride, int BytesPerPixel,
                plat::TColor Color, std::uint8_t Alpha) noexcept;

// The control's bounds grown outward: Up, Right, Down and Left pixels on each side.
plat::TRect InflateBounds(const plat::TRect& Bounds, int Up, int Right, int Down, int Left) noexcept;

// The wallpaper file the system keeps under the user's application-data folder AppData. Up to version 6.1
// one JPEG; later one file per monitor ("Transcoded_" and Index with at least three digits), and the
// shared "TranscodedWallpaper" when UseDefault is set or the per-monitor file does not exist.
String WallpaperPath(const String& AppData, float WindowsVersion, int Index, bool UseDefault,
                     const std::function<bool(const String&)>& FileExists);

} // namespace glass
} // namespace lum

#ifdef _WIN32

#include "controls/Lum.Controls.h"
#include "theme/FXControl.h"
#include "theme/Lum.Colors.h"

#include <memory>

namespace plat {
class TForm;
}

namespace plat {
class TTimer;
}

namespace lum {

class FXBlurMaterial : public FXBufferGraphicControl, public FXControl {
public:
  explicit FXBlurMaterial(plat::TComponent* AOwner);
  ~FXBlurMaterial() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  // Repaints with the picture as it is, then rebuilds the shared picture when it is stale (the rebuilt
  // picture shows at the next repaint); with InvalidateAbove the control is invalidated once more.
  void SyncroniseImage();
  // The same, for owners that move the control's window.
  void FormMoveSync() { SyncroniseImage(); }
  // Rebuilds the shared picture of the current version now.
  void RebuildImage();
  // Takes the picture again while Lowest (a window of this program, with the ones above it) covers part
  // of the screen: what they cover is taken from the previous picture and from this program's windows
  // below them as they are now. For a glass on a window that shows while the screen behind it changes.
  void RetakePictureBehind(plat::TForm& Lowest);
  void ReDraw() { Invalidate(); }
  // Grows the control outward by the given pixels on each side.
  void Inflate(int Up, int Right, int Down, int Left);

  // FXControl: no children; a theme update loads the colours and, unless the control is being read from
  // its design, rebuilds the picture and repaints.
  bool IsContainer() override { return false; }
  void UpdateTheme(bool UpdateChildren) override;
  // Loads the colours of the mode in force and repaints, keeping the picture as it is (for owners whose
  // own theme update must not take a screenshot with their window on the screen). Answers whether the
  // colours changed.
  bool UpdateColors();
  TColor Background() override { return FDrawColors->BackGround(); }
  const FXColorSet& DrawColors() const noexcept { return *FDrawColors; }

  FXBlurVersion Version() const noexcept { return FVersion; }
  void SetVersion(FXBlurVersion Value);
  FXGlassRefreshMode RefreshMode() const noexcept { return FRefreshMode; }
  void SetRefreshMode(FXGlassRefreshMode Value);
  bool InvalidateAbove() const noexcept { return FInvalidateAbove; }
  void SetInvalidateAbove(bool Value) noexcept { FInvalidateAbove = Value; }
  bool EnableTinting() const noexcept { return FEnableTinting; }
  void SetEnableTinting(bool Value);
  int DarkTintOpacity() const noexcept { return FDarkTintOpacity; }
  void SetDarkTintOpacity(int Value);
  int WhiteTintOpacity() const noexcept { return FWhiteTintOpacity; }
  void SetWhiteTintOpacity(int Value);
  // Custom colours (used when enabled). Writing copies the values, then updates the theme once.
  FXColorSets* CustomColors() const noexcept { return FCustomColors.get(); }
  void SetCustomColors(FXColorSets* Value);

  // The timer of the Timer mode (enabled only in that mode, or while no picture is available in it).
  const plat::TTimer& Tick() const noexcept { return *FTick; }
  // True while the buffer is being painted.
  bool Drawing() const noexcept { return FDrawing; }

protected:
  void PaintBuffer() override;
  void InteractionChanged(FXControlState) override {}
  void WndProc(plat::TMessage& Message) override;
  void VisibleChanged() override;

private:
  void UpdateDrawColors();
  void PropertyChanged();

  FXGlassRefreshMode FRefreshMode = FXGlassRefreshMode::Manual;
  plat::TTimer* FTick = nullptr; // owned as a component
  bool FDrawing = false;
  bool FInvalidateAbove = false;
  FXBlurVersion FVersion = FXBlurVersion::WallpaperBlurred;
  std::int32_t FDarkTintOpacity = 75;
  std::int32_t FWhiteTintOpacity = 200;
  std::unique_ptr<FXColorSets> FCustomColors;
  std::unique_ptr<FXColorSet> FDrawColors;
  bool FEnableTinting = true;
};

// The shared pictures, for the tests and the benchmarks.
namespace glass {
// The picture a version shows; nullptr when it has none (None never has one). Empty pictures count as none.
const plat::TBitmap* SharedPicture(FXBlurVersion Version);
bool ImagesBuilding();
std::int32_t WallpaperStamp();
// How many rebuilds of either kind have finished in this process.
unsigned RebuildCount();
// Releases every shared picture and starts again as a new process would (stamp 0, no build).
void ResetSharedPictures();
} // namespace glass

} // namespace lum

#endif // _WIN32
