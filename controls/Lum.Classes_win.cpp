/*
 * Holds an icon in one of several forms and draws the form that IconType selects. The setters
 * store a value whatever the selected kind, but ask the owner to repaint only when that kind is
 * the one shown. The picture and bitmap may be null after FreeUnusedAssets, so the setters and
 * Assign make them again before use, and DrawIcon draws nothing for a missing one. Glyphs are
 * drawn with the canvas's own font and brush, which are put back afterwards.
 */
#include "controls/Lum.Classes.h"

#include "graphics/Lum.Graphics.h"
#include "platform/ScopeExit.h"
#include "platform/win32/Controls.h"
#include "theme/Lum.ThemeManager.h"

namespace lum {

using namespace plat;

FXIconSelect::FXIconSelect(TPersistent* AOwner)
    : TMPersistent(AOwner), FPicture(std::make_unique<TPicture>()), FBitMap(std::make_unique<TBitmap>()) {}

FXIconSelect::~FXIconSelect() = default;

const TPropertyTable& FXIconSelect::ClassProperties() {
  using C = FXIconSelect;
  static const TPropertyTable Table(
      &TMPersistent::ClassProperties(),
      {
          TProp::Boolean(L"Enabled", &C::Enabled, &C::SetEnabled, false),
          TProp::Enum(L"IconType", &C::IconType, &C::SetIconType, static_cast<int>(FXIconType::SegoeIcon))
              .WithNames({L"Image", L"BitMap", L"ImageList", L"SegoeIcon"}),
          TProp::Object(L"SelectPicture", &C::SelectPicture, &C::SetSelectPicture),
          TProp::Object(L"SelectBitmap", &C::SelectBitmap, &C::SetSelectBitmap),
          TProp::Str(L"SelectSegoe", &C::SelectSegoe, &C::SetSelectSegoe),
          TProp::Integer(L"SelectImageIndex", &C::SelectImageIndex, &C::SetSelectImageIndex, -1),
      });
  return Table;
}

// Sets the fields directly and does not call OwnerRepaint; a caller that wants the new icon shown
// has to ask for the repaint.
void FXIconSelect::Assign(const TPersistent& Source) {
  const auto* From = dynamic_cast<const FXIconSelect*>(&Source);
  if (!From) {
    TMPersistent::Assign(Source);
    return;
  }
  if (From == this) return;
  FEnabled = From->FEnabled;
  FType = From->FType;
  // May have been released here while the source still has one. A source without a picture empties
  // this one instead of releasing it.
  if (!FPicture) FPicture = std::make_unique<TPicture>();
  if (From->FPicture)
    FPicture->Assign(*From->FPicture);
  else
    FPicture->Clear();
  if (!FBitMap) FBitMap = std::make_unique<TBitmap>();
  if (From->FBitMap)
    FBitMap->Assign(*From->FBitMap);
  else
    FBitMap->SetSize(0, 0);
  FSegoeText = From->FSegoeText;
  FImageIndex = From->FImageIndex;
}

void FXIconSelect::OwnerRepaint() {
  // An owner that is null or no control gives null here, and nothing is repainted.
  if (auto* Control = dynamic_cast<TControl*>(Owner())) Control->Invalidate();
}

void FXIconSelect::SetSelectPicture(TPicture* Value) {
  if (!FPicture) FPicture = std::make_unique<TPicture>();
  // Handing back the object SelectPicture returned must not assign it to itself. Null empties the
  // picture; any other value is assigned into the one held here, and the pointer is not kept.
  if (Value != FPicture.get()) {
    if (Value)
      FPicture->Assign(*Value);
    else
      FPicture->Clear();
  }
  if (FType == FXIconType::Image) OwnerRepaint();
}

void FXIconSelect::SetSelectBitmap(TBitmap* Value) {
  if (!FBitMap) FBitMap = std::make_unique<TBitmap>();
  if (Value != FBitMap.get()) {
    if (Value)
      FBitMap->Assign(*Value);
    else
      FBitMap->SetSize(0, 0);
  }
  if (FType == FXIconType::BitMap) OwnerRepaint();
}

void FXIconSelect::SetSelectSegoe(const String& Value) {
  FSegoeText = Value;
  if (FType == FXIconType::SegoeIcon) OwnerRepaint();
}

void FXIconSelect::SetSelectImageIndex(int Value) {
  FImageIndex = Value;
  if (FType == FXIconType::ImageList) OwnerRepaint();
}

// Only an asset with content is dropped; an empty one stays. The getters then return null until a
// setter or Assign makes the object again, so switching IconType back does not bring the image
// back.
void FXIconSelect::FreeUnusedAssets() {
  if (FType != FXIconType::Image && FPicture && FPicture->Graphic() && !FPicture->Graphic()->Empty())
    FPicture.reset();
  if (FType != FXIconType::BitMap && FBitMap && !FBitMap->Empty()) FBitMap.reset();
}

// Enabled is not consulted here: a caller that honours it must test it first.
void FXIconSelect::DrawIcon(TCanvas& Canvas, TRect ARectangle) {
  switch (FType) {
  case FXIconType::Image:
    if (FPicture) DrawGraphicInMode(Canvas, ARectangle, FPicture->Graphic(), TDrawMode::CenterFit, 0);
    return;
  case FXIconType::BitMap:
    if (FBitMap) DrawGraphicInMode(Canvas, ARectangle, FBitMap.get(), TDrawMode::CenterFit, 0);
    return;
  case FXIconType::SegoeIcon: {
    // Leaves before the canvas is touched, so there is nothing to restore.
    if (FSegoeText.empty()) return;
    TFont Saved;
    Saved.Assign(Canvas.Font());
    const TBrushStyle SavedBrush = Canvas.Brush().Style();
    // Declared after Saved, so it runs before Saved is destroyed and the reference it holds is
    // still good.
    const plat::TScopeExit Restore([&Canvas, &Saved, SavedBrush]() noexcept {
      // Also on the way out of an exception, where a second one must not escape: a restore that fails
      // leaves the canvas's tools as they are, and the next paint sets its own.
      try {
        Canvas.Font().Assign(Saved);
        Canvas.Brush().SetStyle(SavedBrush);
      } catch (...) {
      }
    });
    // Set before the loop below, since DrawableGlyph is asked about the font the canvas has at
    // that moment.
    Canvas.Font().SetName(ThemeManager->IconFont());
    // A glyph no installed font holds is drawn as the plain character that stands in for it.
    String Glyphs = FSegoeText;
    for (wchar_t& Glyph : Glyphs)
      Glyph = DrawableGlyph(Canvas.Font(), Glyph);
    // The first glyph, after any replacement, sets the height for all of them.
    FitFontHeight(Canvas, Glyphs.substr(0, 1), ARectangle.Width(), ARectangle.Height());
    // With a filled background each glyph would wipe out the ones drawn before it.
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    // Every glyph in the same box: several glyphs overlay into one icon.
    for (wchar_t Glyph : Glyphs) {
      TRect Box = ARectangle;
      // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand from
      // being taken as an underline mark.
      Canvas.DrawText(String(1, Glyph), Box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    return;
  }
  case FXIconType::ImageList:
    return;
  }
}

} // namespace lum
