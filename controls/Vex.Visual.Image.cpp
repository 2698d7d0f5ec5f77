#include "controls/Vex.Visual.Image.h"

#include "graphics/Vex.GDI.h"
#include "platform/ScopeExit.h"

#include <utility>

namespace vex {

using namespace plat;

// ---- VImageGif -----------------------------------------------------------------------------------------

const TPropertyTable& VImageGif::ClassProperties() {
  static const TPropertyTable Table(
      &TMPersistent::ClassProperties(),
      {
          TProp::Boolean(L"Enable", &VImageGif::Enable, &VImageGif::SetEnable, false),
          TProp::Integer(L"AnimationSpeed", &VImageGif::AnimationSpeed, &VImageGif::SetAnimationSpeed, 100),
      });
  return Table;
}

// Gives null unless the owner is a VImage that holds a GIF right now, so the setters merely store
// their value in the other cases.
VImage* VImageGif::OwnerImage() const {
  auto* Image = dynamic_cast<VImage*>(Owner());
  if (Image && dynamic_cast<TGIFImage*>(Image->Picture().Graphic())) return Image;
  return nullptr;
}

void VImageGif::SetEnable(bool Value) {
  FEnable = Value;
  if (VImage* Image = OwnerImage()) Image->ApplyGifSettings();
}

void VImageGif::SetAnimationSpeed(int Value) {
  FSpeed = Value;
  VImage* Image = OwnerImage();
  if (!Image || !FEnable) return;
  // Enable is dropped for one pass so that the GIF is told to stop, then to animate again, which
  // restarts it at the new speed. FEnable must be true again at the end, since it is also the
  // published value.
  FEnable = false;
  Image->ApplyGifSettings();
  FEnable = true;
  Image->ApplyGifSettings();
}

// ---- VImage --------------------------------------------------------------------------------------------

VImage::VImage(TComponent* AOwner)
    : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()),
      FGifSettings(std::make_unique<VImageGif>(this)) {
  FPicture->OnChange = [this](TObject*) { PictureChanged(); };
  SetBounds(Left(), Top(), 150, 100);
}

VImage::~VImage() {
  // The picture goes first: its GIF clock must not tick into a control that is going.
  FPicture->OnChange = nullptr;
  FPicture.reset();
  FCached.reset();
}

const TPropertyTable& VImage::ClassProperties() {
  using C = VImage;
  // The parent table is null, so the TControl properties and events to publish are listed here as
  // well.
  static const TPropertyTable Table(
      nullptr,
      {
          TProp::Enum(L"Align", &TControl::Align, &TControl::SetAlign, 0)
              .WithNames({L"alNone", L"alTop", L"alBottom", L"alLeft", L"alRight", L"alClient"}),
          TProp::Boolean(L"AutoSize", &C::AutoSize, &C::SetAutoSize, false),
          TProp::Boolean(L"Enabled", &TControl::Enabled, &TControl::SetEnabled, true),
          TProp::Boolean(L"FlipX", &C::FlipX, &C::SetFlipX, false),
          TProp::Boolean(L"FlipY", &C::FlipY, &C::SetFlipY, false),
          TProp::Boolean(L"DrawCache", &C::DrawCache, &C::SetDrawCache, false),
          TProp::Boolean(L"TransparentGraphic", &C::TransparentGraphic, &C::SetTransparentGraphic, false),
          TProp::Boolean(L"Smooth", &C::Smooth, &C::SetSmooth, true),
          TProp::Integer(L"Opacity", &C::Opacity, &C::SetOpacity, 255),
          TProp::Integer(L"RotationAngle", &C::RotationAngle, &C::SetRotationAngle, 0),
          TProp::Integer(L"InflationValue", &C::InflationValue, &C::SetInflationValue, 0),
          TProp::Object(L"GifSettings", &C::GifSettingsObject, &C::SetGifSettings),
          TProp::Enum(L"DrawMode", &C::DrawMode, &C::SetDrawMode, static_cast<int>(TDrawMode::CenterFit))
              .WithNames({L"Fill", L"Fit", L"Stretch", L"Center", L"CenterFill", L"Center3Fill", L"CenterFit",
                          L"Normal", L"Tile"}),
          TProp::Boolean(L"IncrementalDisplay", &C::IncrementalDisplay, &C::SetIncrementalDisplay, false),
          TProp::Boolean(L"ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint, true),
          TProp::Object(L"Picture", &C::PictureObject, &C::SetPicture),
          TProp::Boolean(L"ShowHint", &TControl::ShowHint, &TControl::SetShowHint),
          TProp::Boolean(L"Transparent", &C::Transparent, &C::SetTransparent, true),
          TProp::Boolean(L"Visible", &TControl::Visible, &TControl::SetVisible, true),
          TProp::Event(L"OnClick", &TControl::OnClick, &TControl::OnClick),
          TProp::Event(L"OnDblClick", &TControl::OnDblClick, &TControl::OnDblClick),
          TProp::Event(L"OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown),
          TProp::Event(L"OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp),
          TProp::Event(L"OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove),
          TProp::Event(L"OnMouseEnter", &TControl::OnMouseEnter, &TControl::OnMouseEnter),
          TProp::Event(L"OnMouseLeave", &TControl::OnMouseLeave, &TControl::OnMouseLeave),
      });
  return Table;
}

void VImage::SetPicture(TPicture* Value) {
  if (!Value) {
    FPicture->Clear();
  } else if (Value != FPicture.get()) {
    FPicture->Assign(*Value);
  }
}

void VImage::SetGifSettings(VImageGif* Value) {
  // The control keeps its own settings object (it owns it); the values come over.
  if (Value && Value != FGifSettings.get()) {
    // Both setters apply their value at once. With a running GIF and a source of speed 200 and
    // Enable false, the GIF first restarts at 200 and then stops.
    FGifSettings->SetAnimationSpeed(Value->AnimationSpeed());
    FGifSettings->SetEnable(Value->Enable());
  }
  // Reached for null and for the control's own object too: nothing is copied, and the current
  // settings are applied again.
  ApplyGifSettings();
}

void VImage::ApplyGifSettings() {
  if (!FPicture) return;
  auto* Gif = dynamic_cast<TGIFImage*>(FPicture->Graphic());
  if (!Gif) return;
  // Loop and speed go in before SetAnimate, so an animation that starts here already has them.
  Gif->SetAnimateLoop(TGIFAnimationLoop::glContinuously);
  Gif->SetAnimationSpeed(FGifSettings->AnimationSpeed());
  Gif->SetAnimate(FGifSettings->Enable());
}

std::vector<TRect> VImage::DestRects() const {
  const TRect Box(0, 0, Width(), Height());
  const TGraphic* Graphic = FPicture ? FPicture->Graphic() : nullptr;
  if (!Graphic || Graphic->Empty() || Graphic->Width() <= 0 || Graphic->Height() <= 0) return {Box};
  // A failure to place the picture falls back to the whole box. The result therefore has at least
  // one rectangle, which PictureChanged relies on when it takes front().
  try {
    std::vector<TRect> Rects = DrawModeRects(Box, Graphic, FDrawMode, 0);
    if (Rects.empty()) return {Box};
    return Rects;
  } catch (...) {
    return {Box};
  }
}

void VImage::DrawPicture(TCanvas& Target) {
  const TGraphic* Graphic = FPicture->Graphic();
  if (!Graphic || Graphic->Empty()) return;
  std::vector<TRect> Rects = DestRects();
  for (TRect& R : Rects) {
    // Inflation must come before the flips. A span of 20 to 40 inflated by 5 becomes 15 to 45, and
    // FlipX turns it into Left 45, Right 15, which draws mirrored. Inflating after the swap would
    // shrink it to Left 35, Right 25.
    R.Inflate(FInflationValue, FInflationValue);
    if (FFlipX) std::swap(R.Left, R.Right);
    if (FFlipY) std::swap(R.Top, R.Bottom);
  }
  for (const TRect& R : Rects) {
    // The setting alone picks the route, whatever kind of picture is held; the smoothing flag is
    // passed only on the other one.
    if (FGifSettings->Enable())
      DrawGraphicOpacity(Target, R, Graphic, FOpacity);
    else
      DrawGraphicGP(Target, R, Graphic, FOpacity, !FSmoothPicure);
    if (FDrawCache && FCached) DrawGraphicGP(FCached->Canvas(), R, Graphic, FOpacity, !FSmoothPicure);
  }
}

void VImage::Paint() {
  TCanvas& Own = TGraphicControl::Canvas();
  if (ComponentState().Contains(csDesigning)) {
    Own.Pen().SetStyle(TPenStyle::psDash);
    Own.Brush().SetStyle(TBrushStyle::bsClear);
    Own.Rectangle(0, 0, Width(), Height());
  }
  // While FDrawing is set, PictureChanged does not invalidate, so a change raised by the drawing
  // itself cannot ask for paint after paint. Restoring the old value keeps the flag set for an
  // outer call.
  const bool Was = FDrawing;
  FDrawing = true;
  try {
    DrawPicture(Own);
  } catch (const std::exception&) {
    // A picture that cannot be drawn (corrupt, or refused by the system) shows nothing; a paint never
    // raises out of the window's message.
  }
  FDrawing = Was;
}

void VImage::PictureChanged() {
  if (FInPictureChanged) return;
  FInPictureChanged = true;
  const plat::TScopeExit Leave([this]() noexcept { FInPictureChanged = false; });

  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  if (TGraphic* Graphic = FPicture->Graphic()) {
    if (!dynamic_cast<TMetafile*>(Graphic) && !dynamic_cast<TIcon*>(Graphic))
      Graphic->SetTransparent(FTransparentGraphic);
    const std::vector<TRect> Rects = DestRects();
    const TRect& First = Rects.front();
    const bool Covers =
        First.Left <= 0 && First.Top <= 0 && First.Right >= Width() && First.Bottom >= Height();
    // An empty graphic draws nothing, so it covers nothing either.
    if (Graphic->Transparent() || !Covers || Graphic->Empty())
      SetControlStyle(static_cast<plat::TControlStyle>(ControlStyle() & ~csOpaque));
    else
      SetControlStyle(ControlStyle() | csOpaque);
  } else {
    SetControlStyle(static_cast<plat::TControlStyle>(ControlStyle() & ~csOpaque));
  }
  if (!FDrawing) Invalidate();
  ApplyGifSettings();
}

void VImage::UpdateCache() {
  if (FDrawCache) {
    if (!FCached) FCached = std::make_unique<TBitmap>();
    // Negative sizes are clamped to 0 before they reach the bitmap.
    FCached->SetSize(std::max(Width(), 0), std::max(Height(), 0));
    FCacheCreated = true;
  } else {
    FCached.reset();
    FCacheCreated = false;
  }
}

void VImage::Resize() {
  TGraphicControl::Resize();
  if (FDrawCache) UpdateCache();
}

bool VImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  if (!FAutoSize) return false;
  if (ComponentState().Contains(csDesigning) && FPicture->Width() <= 0 && FPicture->Height() <= 0)
    return true;
  const TAlign A = Align();
  if (A == TAlign::alNone || A == TAlign::alLeft || A == TAlign::alRight) NewWidth = FPicture->Width();
  if (A == TAlign::alNone || A == TAlign::alTop || A == TAlign::alBottom) NewHeight = FPicture->Height();
  return true;
}

TCanvas& VImage::Canvas() {
  if (!FPicture->Graphic()) {
    // The new bitmap becomes the control's picture, so what is drawn on this canvas is what the
    // control shows.
    auto Bitmap = std::make_unique<TBitmap>(std::max(Width(), 0), std::max(Height(), 0));
    FPicture->SetGraphic(std::move(Bitmap));
  }
  if (auto* Bitmap = dynamic_cast<TBitmap*>(FPicture->Graphic())) return Bitmap->Canvas();
  throw EInvalidOperation(L"Can only modify an image if it contains a bitmap");
}

TCanvas& VImage::CachedCanvas() {
  if (FCached) return FCached->Canvas();
  return Canvas();
}

void VImage::InvalidateControl() {
  Invalidate();
  Update();
}

void VImage::Inflate(int up, int right, int down, int lft) {
  plat::TRect R = BoundsRect();
  // The arguments run clockwise from the top. Bounds of (10, 10, 40, 22) grown by 1, 2, 3, 4
  // become (6, 9, 42, 25).
  R.Inflate(up, right, down, lft);
  SetBoundsRect(R);
}

void VImage::SetDrawMode(TDrawMode Value) {
  FDrawMode = Value;
  Repaint();
}

void VImage::SetFlipX(bool Value) {
  FFlipX = Value;
  Invalidate();
}

void VImage::SetFlipY(bool Value) {
  FFlipY = Value;
  Invalidate();
}

void VImage::SetSmooth(bool Value) {
  FSmoothPicure = Value;
  Invalidate();
}

void VImage::SetOpacity(std::uint8_t Value) {
  FOpacity = Value;
  Repaint();
}

void VImage::SetInflationValue(int Value) {
  FInflationValue = Value;
  Repaint();
}

void VImage::SetRotationAngle(int Value) {
  FRotationAngle = Value;
  FRotationValue = Value;
  Repaint();
}

void VImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  PictureChanged();
}

void VImage::SetTransparentGraphic(bool Value) {
  FTransparentGraphic = Value;
  // The flag takes effect in there: it is handed to the graphic, and the opaque style is then
  // decided afresh.
  PictureChanged();
}

void VImage::SetDrawCache(bool Value) {
  if (Value == FDrawCache) return;
  FDrawCache = Value;
  // Must follow the store, since UpdateCache reads FDrawCache to choose between creating and
  // freeing the bitmap.
  UpdateCache();
}

void VImage::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // CanAutoSize refuses while FAutoSize is false, so the flag is stored first. Turning it off
  // keeps the current bounds.
  if (Value) AdjustSize();
}

} // namespace vex
