#include "graphics/Lum.BlurMaterial.h"

#include "graphics/Lum.BlurFunctions.h"
#include "graphics/Lum.VarHelpers.h"
#include "platform/ScopeExit.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "theme/Lum.Files.h"
#include "theme/Lum.ThemeManager.h"
#include "theme/Lum.Utilities.h"

#include <chrono>

namespace lum {

using namespace plat;

namespace {

// The pictures every blur material of the process shares. They are made and read on the main thread only.
struct TSharedPictures {
  std::unique_ptr<TBitmap> WallpaperBlurredImage;
  std::unique_ptr<TBitmap> WallpaperImage;
  std::unique_ptr<TBitmap> ScreenshotImage;
  // The screenshot as it was taken, before the blur: what a retake finds under the windows it leaves out.
  std::unique_ptr<TBitmap> ScreenshotTaken;
  bool ImagesBuilding = false;
  std::int32_t WallpaperStamp = 0;
  std::int64_t LastImageBuild = 0; // milliseconds of the steady clock
  unsigned Rebuilds = 0;
};

TSharedPictures& Shared() {
  static TSharedPictures Pictures;
  return Pictures;
}

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TBitmap* Available(const std::unique_ptr<TBitmap>& Picture) {
  return Picture && !Picture->Empty() ? Picture.get() : nullptr;
}

TBitmap* PictureOf(FXBlurVersion Version) {
  TSharedPictures& S = Shared();
  switch (Version) {
  case FXBlurVersion::WallpaperBlurred:
    return Available(S.WallpaperBlurredImage);
  case FXBlurVersion::Wallpaper:
    return Available(S.WallpaperImage);
  case FXBlurVersion::Screenshot:
    return Available(S.ScreenshotImage);
  case FXBlurVersion::None:
    break;
  }
  return nullptr;
}

std::int32_t WallpaperFileStamp() {
  try {
    const String Path = glass::WallpaperPath(
        GetUserShellFolder(FXUserFolder::AppData), WindowsVersion(), 999, false,
        [](const String& Name) { return ::GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; });
    return glass::FileStamp(FileSizeOf(Path));
  } catch (const plat::Exception&) {
    return -1; // no folder to look in: as a missing file
  }
}

// A blur that fails leaves no picture: the materials then show their plain colour, never half a picture.
void BlurOrDrop(std::unique_ptr<TBitmap>& Picture, double Radius, int Scale) {
  if (!Available(Picture)) return;
  try {
    ScaledGaussianBlur(*Picture, Radius, Scale, false);
  } catch (const plat::Exception&) {
    Picture.reset();
  }
}

void RebuildWallpaper() {
  TSharedPictures& S = Shared();
  S.ImagesBuilding = true;
  const TScopeExit Done([&S]() noexcept { S.ImagesBuilding = false; });
  // The window that shows the wallpaper. Without one (Wine has none of that title), or when it cannot be
  // copied, the picture is empty and the materials show their plain colour.
  try {
    CaptureWindow(S.WallpaperBlurredImage, glass::DesktopWindowTitle);
  } catch (const plat::Exception&) {
    S.WallpaperBlurredImage.reset();
  }
  if (Available(S.WallpaperBlurredImage)) {
    S.WallpaperImage = std::make_unique<TBitmap>();
    S.WallpaperImage->Assign(*S.WallpaperBlurredImage);
  } else {
    S.WallpaperImage.reset();
  }
  BlurOrDrop(S.WallpaperBlurredImage, glass::WallpaperRadius, glass::WallpaperScale);
  S.WallpaperStamp = WallpaperFileStamp();
  S.LastImageBuild = NowMs();
  ++S.Rebuilds;
}

void RebuildScreenshot() {
  TSharedPictures& S = Shared();
  S.ImagesBuilding = true;
  const TScopeExit Done([&S]() noexcept { S.ImagesBuilding = false; });
  S.ScreenshotImage.reset();
  S.ScreenshotTaken.reset();
  auto Shot = std::make_unique<TBitmap>(0, 0, TPixelFormat::pf24bit);
  try {
    CaptureMonitor(*Shot, -2); // the whole virtual screen, its top-left corner at the picture's
    S.ScreenshotTaken = std::make_unique<TBitmap>();
    S.ScreenshotTaken->Assign(*Shot);
    S.ScreenshotImage = std::move(Shot);
  } catch (const plat::Exception&) {
    // The screen could not be read: no picture rather than an unfilled one.
  }
  BlurOrDrop(S.ScreenshotImage, glass::ScreenshotRadius, glass::ScreenshotScale);
  S.LastImageBuild = NowMs();
  ++S.Rebuilds;
}

// The screenshot taken again while Lowest and the windows above it are on the screen: where they lie, the
// picture keeps what the previous one showed there, and this program's windows below them are painted
// over it as they are now (a theme change recolours them while the menu covers them).
void RetakeScreenshotBehind(TForm& Lowest) {
  TSharedPictures& S = Shared();
  std::unique_ptr<TBitmap> Previous = std::move(S.ScreenshotTaken);
  auto Shot = std::make_unique<TBitmap>(0, 0, TPixelFormat::pf24bit);
  try {
    CaptureMonitor(*Shot, -2);
  } catch (const plat::Exception&) {
    S.ScreenshotTaken = std::move(Previous);
    return; // the screen could not be read: the picture stays as it was
  }
  const TRect Desk = Screen->DesktopRect();
  std::vector<TForm*> Above, Below;
  bool Reached = false;
  for (int I = 0; I < Screen->FormCount(); ++I) { // topmost first
    TForm* F = Screen->Forms(I);
    if (!F->Visible() || F->Parent() || !F->HandleAllocated()) continue;
    (Reached ? Below : Above).push_back(F);
    Reached = Reached || F == &Lowest;
  }
  if (!Reached) return;
  HDC DC = Shot->Canvas().Handle();
  const bool Same = Previous && Previous->Width() == Shot->Width() && Previous->Height() == Shot->Height();
  for (TForm* Cover : Above) {
    TRect R = Cover->BoundsRect();
    R.Offset(-Desk.Left, -Desk.Top);
    if (Same)
      ::BitBlt(DC, R.Left, R.Top, R.Width(), R.Height(), Previous->Canvas().Handle(), R.Left, R.Top, SRCCOPY);
  }
  // This program's windows below, whole, as they are now: the screen may still show them in the colours
  // they had (a theme fade has not reached its end).
  for (auto It = Below.rbegin(); It != Below.rend(); ++It) { // lowest first
    const TPoint Origin = (*It)->ClientToScreen(TPoint(0, 0));
    (*It)->PaintTo(DC, Origin.X - Desk.Left, Origin.Y - Desk.Top);
  }
  Shot->CanvasChanged();
  S.ImagesBuilding = true;
  const TScopeExit Done([&S]() noexcept { S.ImagesBuilding = false; });
  S.ScreenshotTaken = std::make_unique<TBitmap>();
  S.ScreenshotTaken->Assign(*Shot);
  S.ScreenshotImage = std::move(Shot);
  BlurOrDrop(S.ScreenshotImage, glass::ScreenshotRadius, glass::ScreenshotScale);
  S.LastImageBuild = NowMs();
  ++S.Rebuilds;
}

} // namespace

namespace glass {

const TBitmap* SharedPicture(FXBlurVersion Version) {
  return PictureOf(Version);
}
bool ImagesBuilding() {
  return Shared().ImagesBuilding;
}
std::int32_t WallpaperStamp() {
  return Shared().WallpaperStamp;
}
unsigned RebuildCount() {
  return Shared().Rebuilds;
}
void ResetSharedPictures() {
  Shared() = TSharedPictures{};
}

} // namespace glass

// ---- FXBlurMaterial -----------------------------------------------------------------------------------

FXBlurMaterial::FXBlurMaterial(TComponent* AOwner)
    : FXBufferGraphicControl(AOwner), FCustomColors(std::make_unique<FXColorSets>()),
      FDrawColors(std::make_unique<FXColorSet>(this)) {
  // The custom set's defaults go in before it knows its owner: construction rebuilds nothing.
  FCustomColors->SetAccent(ThemeManager->AccentColor());
  FCustomColors->SetLightBackGround(0xFFFFFF);
  FCustomColors->SetDarkBackGround(0);
  FCustomColors->Owner = this;
  FTick = new TTimer(this);
  FTick->SetEnabled(false);
  FTick->SetInterval(1);
  FTick->OnTimer = [this](TObject*) {
    if (!ComponentState().Contains(csDesigning)) SyncroniseImage();
  };
  SetBounds(Left(), Top(), 150, 200);
  UpdateDrawColors();
}

FXBlurMaterial::~FXBlurMaterial() {
  Destroying();
  FTick->SetEnabled(false);
}

const TPropertyTable& FXBlurMaterial::ClassProperties() {
  using C = FXBlurMaterial;
  static const TPropertyTable Table(
      &FXBufferGraphicControl::ClassProperties(),
      {
          TProp::Enum(L"Version", &C::Version, &C::SetVersion,
                      static_cast<int>(FXBlurVersion::WallpaperBlurred))
              .WithNames({L"WallpaperBlurred", L"Wallpaper", L"Screenshot", L"None"}),
          TProp::Enum(L"RefreshMode", &C::RefreshMode, &C::SetRefreshMode,
                      static_cast<int>(FXGlassRefreshMode::Manual))
              .WithNames({L"Automatic", L"Manual", L"Timer"}),
          TProp::Boolean(L"InvalidateAbove", &C::InvalidateAbove, &C::SetInvalidateAbove, false),
          TProp::Boolean(L"EnableTinting", &C::EnableTinting, &C::SetEnableTinting, true),
          TProp::Integer(L"DarkTintOpacity", &C::DarkTintOpacity, &C::SetDarkTintOpacity, 75),
          TProp::Integer(L"WhiteTintOpacity", &C::WhiteTintOpacity, &C::SetWhiteTintOpacity, 200),
          TProp::Object(L"CustomColors", &C::CustomColors, &C::SetCustomColors),
      });
  return Table;
}

void FXBlurMaterial::UpdateDrawColors() {
  const bool Dark = ThemeManager->DarkTheme();
  if (FCustomColors->Enabled()) {
    FDrawColors->LoadFrom(*FCustomColors, Dark);
  } else {
    FDrawColors->SetAccent(ThemeManager->AccentColor());
    FDrawColors->SetBackGround(ThemeManager->GetThemePrimaryColor());
  }
}

bool FXBlurMaterial::UpdateColors() {
  const TColor Before = FDrawColors->BackGround(), BeforeAccent = FDrawColors->Accent();
  UpdateDrawColors();
  ReDraw();
  return FDrawColors->BackGround() != Before || FDrawColors->Accent() != BeforeAccent;
}

void FXBlurMaterial::UpdateTheme(bool) {
  UpdateDrawColors();
  if (ComponentState().Contains(csReading)) return;
  RebuildImage();
  // The new tint shows at once rather than at the next invalidation.
  ReDraw();
}

void FXBlurMaterial::RetakePictureBehind(TForm& Lowest) {
  if (FVersion == FXBlurVersion::Screenshot)
    RetakeScreenshotBehind(Lowest);
  else
    RebuildImage();
  ReDraw();
}

void FXBlurMaterial::RebuildImage() {
  if (glass::IsWallpaperVersion(FVersion))
    RebuildWallpaper();
  else if (FVersion == FXBlurVersion::Screenshot)
    RebuildScreenshot();
}

void FXBlurMaterial::SyncroniseImage() {
  ReDraw();
  const TSharedPictures& S = Shared();
  glass::TSyncState State;
  State.WallpaperStamp = S.WallpaperStamp;
  State.HaveScreenshot = Available(S.ScreenshotImage) != nullptr;
  State.LastBuildMs = S.LastImageBuild;
  State.NowMs = NowMs();
  // One file-size query per synchronisation, and only for the versions that look at the file.
  if (glass::IsWallpaperVersion(FVersion)) State.FileStamp = WallpaperFileStamp();
  if (glass::SyncRebuilds(FVersion, State)) RebuildImage();
  if (FInvalidateAbove) Invalidate();
}

void FXBlurMaterial::Inflate(int Up, int Right, int Down, int Left) {
  SetBoundsRect(glass::InflateBounds(BoundsRect(), Up, Right, Down, Left));
}

void FXBlurMaterial::PropertyChanged() {
  if (!IsLoading()) ReDraw();
}

void FXBlurMaterial::SetVersion(FXBlurVersion Value) {
  FVersion = Value;
  PropertyChanged();
}

void FXBlurMaterial::SetRefreshMode(FXGlassRefreshMode Value) {
  FRefreshMode = Value;
  if (!ComponentState().Contains(csDesigning)) FTick->SetEnabled(Value == FXGlassRefreshMode::Timer);
}

void FXBlurMaterial::SetEnableTinting(bool Value) {
  FEnableTinting = Value;
  PropertyChanged();
}

void FXBlurMaterial::SetDarkTintOpacity(int Value) {
  FDarkTintOpacity = Value;
  PropertyChanged();
}

void FXBlurMaterial::SetWhiteTintOpacity(int Value) {
  FWhiteTintOpacity = Value;
  PropertyChanged();
}

void FXBlurMaterial::SetCustomColors(FXColorSets* Value) {
  if (Value && Value != FCustomColors.get()) {
    // One update for the whole copy, not one (with a new picture) per colour.
    FCustomColors->Owner = nullptr;
    const TScopeExit Reattach([this]() noexcept { FCustomColors->Owner = this; });
    FCustomColors->Assign(*Value);
  }
  UpdateTheme(false);
}

void FXBlurMaterial::PaintBuffer() {
  const bool Designing = ComponentState().Contains(csDesigning);
  TBitmap* Picture = PictureOf(FVersion);
  if (!Picture && !Designing) FTick->SetEnabled(FRefreshMode == FXGlassRefreshMode::Timer);
  TCanvas& C = Buffer();
  const TRect Client(0, 0, Width(), Height());
  if (Designing) {
    C.Pen().SetColor(0xFFFF00);
    C.Pen().SetStyle(TPenStyle::psDash);
    C.Brush().SetStyle(TBrushStyle::bsSolid);
    C.Rectangle(Client);
    return;
  }
  {
    FDrawing = true;
    const TScopeExit Done([this]() noexcept { FDrawing = false; });
    // The plain colour first: all of it while a picture is missing or being built, and whatever part of
    // the control lies outside the picture otherwise.
    C.Brush().SetStyle(TBrushStyle::bsSolid);
    C.Brush().SetColor(FDrawColors->BackGround());
    C.FillRect(Client);
    if (Picture && !Shared().ImagesBuilding) {
      const TPoint Origin = Screen->DesktopRect().TopLeft();
      const TPoint OnScreen = ClientToScreen(TPoint(0, 0));
      const glass::TCopyRects R =
          glass::PictureCopy(TRect(OnScreen.X, OnScreen.Y, OnScreen.X + Width(), OnScreen.Y + Height()),
                             Origin, Picture->Width(), Picture->Height());
      if (!R.Empty()) C.CopyRect(R.Dest, Picture->Canvas(), R.Source);
      if (FEnableTinting) {
        const std::uint8_t Alpha =
            glass::TintAlpha(ThemeManager->DarkTheme(), FDarkTintOpacity, FWhiteTintOpacity);
        TBitmap& Bits = BufferBitmap();
        if (Bits.HandleType() == TBitmapHandleType::bmDIB && !Bits.Empty()) {
          // The whole buffer, straight on its pixels: the translucent fill through GDI+ costs about ten
          // times as much, and the opening animation repaints the face at every step.
          glass::TintPixels(Bits.ScanLine(0), Bits.Width(), Bits.Height(),
                            -std::ptrdiff_t(Bits.BytesPerLine()), Bits.BytesPerPixel(),
                            ColorToRGB(FDrawColors->BackGround()), Alpha);
        } else {
          TRect Tint = Client;
          Tint.Inflate(1, 1);
          FillRectAlpha(C, Tint, FDrawColors->BackGround(), Alpha);
        }
      }
    }
  }
  FXBufferGraphicControl::PaintBuffer();
}

void FXBlurMaterial::WndProc(TMessage& Message) {
  FXBufferGraphicControl::WndProc(Message);
  if (Message.Msg == WM_WINDOW_MOVE && FRefreshMode == FXGlassRefreshMode::Automatic) SyncroniseImage();
}

void FXBlurMaterial::VisibleChanged() {
  // The base still runs: a hidden control has to leave the screen, and what lay above it is repainted.
  FXBufferGraphicControl::VisibleChanged();
  if (Visible()) SyncroniseImage();
}

} // namespace lum
