#pragma once
// VImage: a windowless image control. It holds a picture of any kind the platform knows (bitmap, icon, PNG,
// JPEG, GIF, metafile) and draws it into its bounds under a draw mode, at an opacity, optionally mirrored,
// grown by a margin, with smooth interpolation, and animates GIF pictures (VImageGif). A picture that cannot
// be drawn (a corrupt or empty one) leaves the control drawing nothing; a paint never raises.

#include "controls/Vex.Components.h"
#include "graphics/Vex.Graphics.h"
#include "platform/win32/Controls.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/SysWin.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vex {

class VImage;

// The GIF animation settings of a VImage.
class VImageGif : public TMPersistent {
public:
  explicit VImageGif(plat::TPersistent* AOwner = nullptr) : TMPersistent(AOwner) {}

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  bool Enable() const noexcept { return FEnable; }
  // Stores; when the owner shows a GIF, its animation follows at once.
  void SetEnable(bool Value);
  // Percent of the GIF's own speed.
  int AnimationSpeed() const noexcept { return FSpeed; }
  // Stores; a running animation of the owner's GIF restarts at the new speed.
  void SetAnimationSpeed(int Value);

private:
  VImage* OwnerImage() const;

  bool FEnable = false;
  std::int32_t FSpeed = 100;
};

class VImage : public plat::TGraphicControl {
public:
  explicit VImage(plat::TComponent* AOwner);
  ~VImage() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  plat::TPicture& Picture() noexcept { return *FPicture; }
  plat::TPicture* PictureObject() const noexcept { return FPicture.get(); }
  // The picture copies Value.
  void SetPicture(plat::TPicture* Value);
  VImageGif& GifSettings() noexcept { return *FGifSettings; }
  VImageGif* GifSettingsObject() const noexcept { return FGifSettings.get(); }
  // Takes Value's settings (the control keeps its own object) and applies them.
  void SetGifSettings(VImageGif* Value);

  TDrawMode DrawMode() const noexcept { return FDrawMode; }
  void SetDrawMode(TDrawMode Value);
  bool FlipX() const noexcept { return FFlipX; }
  void SetFlipX(bool Value);
  bool FlipY() const noexcept { return FFlipY; }
  void SetFlipY(bool Value);
  bool Smooth() const noexcept { return FSmoothPicure; }
  void SetSmooth(bool Value);
  std::uint8_t Opacity() const noexcept { return FOpacity; }
  void SetOpacity(std::uint8_t Value);
  int InflationValue() const noexcept { return FInflationValue; }
  void SetInflationValue(int Value);
  // Kept, but not used by the drawing.
  int RotationAngle() const noexcept { return FRotationValue; }
  void SetRotationAngle(int Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  bool TransparentGraphic() const noexcept { return FTransparentGraphic; }
  void SetTransparentGraphic(bool Value);
  bool DrawCache() const noexcept { return FDrawCache; }
  void SetDrawCache(bool Value);
  bool IncrementalDisplay() const noexcept { return FIncrementalDisplay; }
  void SetIncrementalDisplay(bool Value) noexcept { FIncrementalDisplay = Value; }
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);

  // The picture's bitmap canvas; an empty picture first gets a bitmap of the control's size. Any other
  // kind of picture raises plat::EInvalidOperation.
  plat::TCanvas& Canvas();
  // The cache's canvas while the cache exists, else Canvas().
  plat::TCanvas& CachedCanvas();
  plat::TBitmap* Cache() const noexcept { return FCached.get(); }
  // Invalidate, then paint at once.
  void InvalidateControl();
  // Grows the bounds: up on top, right, down at the bottom, lft on the left.
  void Inflate(int up, int right, int down, int lft);
  // Where the picture is drawn, before inflation and flips: the whole box when there is nothing to place.
  std::vector<plat::TRect> DestRects() const;
  bool Drawing() const noexcept { return FDrawing; }

  void ApplyGifSettings();

protected:
  void Paint() override;
  void Resize() override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;

private:
  void PictureChanged();
  void UpdateCache();
  void DrawPicture(plat::TCanvas& Target);

  plat::TGdiPlusToken FGdiPlus; // GDI+ runs while the control lives
  std::unique_ptr<plat::TPicture> FPicture;
  bool FIncrementalDisplay = false;
  bool FTransparent = true;
  bool FDrawing = false;
  TDrawMode FDrawMode = TDrawMode::CenterFit;
  std::unique_ptr<VImageGif> FGifSettings;
  std::uint8_t FOpacity = 255;
  bool FSmoothPicure = true;
  bool FTransparentGraphic = false;
  std::int32_t FInflationValue = 0;
  std::int32_t FRotationAngle = 0;
  std::int32_t FRotationValue = 0;
  bool FDrawCache = false;
  std::unique_ptr<plat::TBitmap> FCached;
  bool FCacheCreated = false;
  bool FFlipX = false;
  bool FFlipY = false;
  bool FAutoSize = false;
  bool FInPictureChanged = false;
};

} // namespace vex
