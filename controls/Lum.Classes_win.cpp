#include "controls/Lum.Classes.h"

#include "platform/win32/Controls.h"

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

void FXIconSelect::Assign(const TPersistent& Source) {
  const auto* From = dynamic_cast<const FXIconSelect*>(&Source);
  if (!From) {
    TMPersistent::Assign(Source);
    return;
  }
  if (From == this) return;
  FEnabled = From->FEnabled;
  FType = From->FType;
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
  if (auto* Control = dynamic_cast<TControl*>(Owner())) Control->Invalidate();
}

void FXIconSelect::SetSelectPicture(TPicture* Value) {
  if (!FPicture) FPicture = std::make_unique<TPicture>();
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

void FXIconSelect::FreeUnusedAssets() {
  if (FType != FXIconType::Image && FPicture && FPicture->Graphic() && !FPicture->Graphic()->Empty())
    FPicture.reset();
  if (FType != FXIconType::BitMap && FBitMap && !FBitMap->Empty()) FBitMap.reset();
}

} // namespace lum
