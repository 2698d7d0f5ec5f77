#pragma once
// Small persistent objects of the Lum pack: sub-objects that know their owner, the inner margins of a
// control, and the choice of an icon source.
//
// TMPersistent records the object that holds it (never freed by it). TAssignPersistent copies another of
// its kind by published name, through this object's own setters, so notifying setters run. FXPadding
// holds four margins; a change asks an owner that implements FXControl to update (not while the owner is
// being read from its design) and then fires OnChange. FXIconSelect (Win32) draws a picture, a bitmap or
// glyphs of the icon font into a rectangle.

#include "controls/Lum.Types.h"
#include "graphics/Lum.Graphics.h"
#include "platform/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>

#ifdef _WIN32
#include "platform/win32/Graphics.h"
#include "platform/win32/Imaging.h"
#endif

namespace lum {

class TMPersistent : public plat::TPersistent {
public:
  explicit TMPersistent(plat::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}

  plat::TPersistent* Owner() const noexcept { return FOwner; }

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

private:
  plat::TPersistent* FOwner;
};

class TAssignPersistent : public TMPersistent {
public:
  using TMPersistent::TMPersistent;

  // From another TAssignPersistent: every value property its class publishes and that can be written is
  // read from it and written to the property of the same name here (a name this class lacks raises
  // plat::EPropertyError). Owner and the event handlers stay this object's. Any other source goes to the
  // platform's Assign.
  void Assign(const plat::TPersistent& Source) override;
};

// The callback a change of a persistent sub-object fires; Sender is the sub-object.
using TPersistentNotify = std::function<void(plat::TPersistent* Sender)>;

class FXPadding : public TAssignPersistent {
public:
  using TAssignPersistent::TAssignPersistent;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Right() const noexcept { return FRight; }
  int Bottom() const noexcept { return FBottom; }
  // Store, then notify (the owner's UpdateTheme(true) unless it is loading, then OnChange).
  void SetLeft(int Value);
  void SetTop(int Value);
  void SetRight(int Value);
  void SetBottom(int Value);

  int PadWidth() const noexcept { return FLeft + FRight; }
  int PadHeight() const noexcept { return FTop + FBottom; }
  // Each margin becomes margin x Scaling, truncated; one notification.
  void ScaleChanged(float Scaling);

  // ARect moved in by the four margins.
  plat::TRect ApplyTo(plat::TRect ARect) const noexcept {
    return plat::TRect(ARect.Left + FLeft, ARect.Top + FTop, ARect.Right - FRight, ARect.Bottom - FBottom);
  }

  TPersistentNotify OnChange;

private:
  void Changed();

  std::int32_t FLeft = 0;
  std::int32_t FTop = 0;
  std::int32_t FRight = 0;
  std::int32_t FBottom = 0;
};

#ifdef _WIN32
class FXIconSelect : public TMPersistent {
public:
  explicit FXIconSelect(plat::TPersistent* AOwner = nullptr);
  ~FXIconSelect() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  // Enabled, the kind, the picture, the bitmap, the glyph text and the image index of Source (another
  // FXIconSelect); any other source goes to the platform's Assign.
  void Assign(const plat::TPersistent& Source) override;

  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  FXIconType IconType() const noexcept { return FType; }
  void SetIconType(FXIconType Value) { FType = Value; }
  // The picture and the bitmap are made again when they were released (FreeUnusedAssets).
  plat::TPicture* SelectPicture() const noexcept { return FPicture.get(); }
  void SetSelectPicture(plat::TPicture* Value);
  plat::TBitmap* SelectBitmap() const noexcept { return FBitMap.get(); }
  void SetSelectBitmap(plat::TBitmap* Value);
  const plat::String& SelectSegoe() const noexcept { return FSegoeText; }
  void SetSelectSegoe(const plat::String& Value);
  int SelectImageIndex() const noexcept { return FImageIndex; }
  void SetSelectImageIndex(int Value);

  // Draws the selected icon centred into ARectangle: a picture or bitmap fitted, the glyphs of the icon
  // font sized to the box and drawn over each other. An image-list index draws nothing.
  void DrawIcon(plat::TCanvas& Canvas, plat::TRect ARectangle);
  // Lets go of a picture or bitmap that the selected kind does not use.
  void FreeUnusedAssets();

private:
  void OwnerRepaint();

  bool FEnabled = false;
  FXIconType FType = FXIconType::SegoeIcon;
  std::unique_ptr<plat::TPicture> FPicture;
  std::unique_ptr<plat::TBitmap> FBitMap;
  plat::String FSegoeText = plat::String(1, GlyphFavoriteStar);
  std::int32_t FImageIndex = 0;
};
#endif

} // namespace lum
