/*
 * Resolves a panel's colours from the theme or from its own custom set, and paints an optional
 * accent line over the platform panel. UpdateColors fills FDrawColors first, then derives the font
 * and control colours from it; painting reads only those resolved colours. A theme change enters
 * through UpdateTheme, which refreshes this panel and can then walk down through its children.
 * Property setters store their value and hold back repaints or colour updates while the component
 * is loading.
 */
#include "controls/Lum.Panels.h"

#include "theme/Lum.ThemeManager.h"

namespace lum {

using namespace plat;

void FXPanelBase::WndProc(TMessage& Message) {
  TPanel::WndProc(Message);
  // The panel handles the message itself before its children get it; both ends of the range belong
  // to it.
  if (Message.Msg >= PanelBroadcastFirst && Message.Msg <= PanelBroadcastLast) Broadcast(Message);
}

FXPanel::FXPanel(TComponent* AOwner)
    : FXPanelBase(AOwner), FCustomColors(std::make_unique<FXCompleteColorSets>(this)),
      FDrawColors(std::make_unique<FXCompleteColorSet>()) {
  SetFullRepaint(false);
  SetParentBackground(false);
  SetParentColor(true);
  SetShowCaption(false);
  Font().SetName(ThemeManager->FormFont());
  FLineWidth = 8;
  FBackground = FXBackgroundColor::Background;
  SetBevelInner(TBevelCut::bvNone);
  SetBevelOuter(TBevelCut::bvNone);
  // The virtual Background() reached from here is FXPanel's own, even when a derived class
  // overrides it, because the object is still under construction.
  UpdateColors();
}

FXPanel::~FXPanel() = default;

const TPropertyTable& FXPanel::ClassProperties() {
  using C = FXPanel;
  static const TPropertyTable Table(
      nullptr, {
                   TProp::Object(L"CustomColors", &C::CustomColorsObject, &C::SetCustomColors),
                   TProp::Enum(L"BackgroundColor", &C::BackgroundColor, &C::SetBackgroundColor,
                               static_cast<int>(FXBackgroundColor::Background))
                       .WithNames({L"Background", L"Content"}),
                   TProp::Boolean(L"AccentLine", &C::AccentLine, &C::SetAccentLine, false),
                   TProp::Integer(L"AccentLineWidth", &C::AccentLineWidth, &C::SetAccentLineWidth, 8),
                   TProp::Boolean(L"ShowCaption", &TPanel::ShowCaption, &TPanel::SetShowCaption, false),
                   TProp::Boolean(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor, true),
               });
  return Table;
}

void FXPanel::SetCustomColors(FXCompleteColorSets* Value) {
  // The panel keeps its own set object and only assigns into it, so pointers from
  // CustomColorsObject stay valid. Null or the panel's own set changes nothing.
  if (Value && Value != FCustomColors.get()) FCustomColors->Assign(*Value);
}

void FXPanel::UpdateColors() {
  const bool Dark = ThemeManager->DarkTheme();
  if (FCustomColors->Enabled())
    FDrawColors->LoadFrom(*FCustomColors, Dark);
  else
    FDrawColors->Assign(*ThemeManager->SystemColor);
  Font().SetColor(FDrawColors->ForeGround());
  SetColor(Background());
}

TColor FXPanel::Background() {
  return FBackground == FXBackgroundColor::Content ? FDrawColors->BackGroundInterior()
                                                   : FDrawColors->BackGround();
}

void FXPanel::UpdateTheme(bool UpdateChildren) {
  UpdateColors();
  Invalidate();
  // The flag is handed on to each themed child, so one call with true goes down through nested
  // panels.
  if (!UpdateChildren) return;
  // Taken first: an update may add or remove children.
  std::vector<TComponentRef> Children;
  for (int I = 0; I < ControlCount(); ++I)
    Children.emplace_back(Controls(I));
  for (const TComponentRef& Ref : Children)
    if (auto* Themed = Supports<FXControl>(Ref.Get())) Themed->UpdateTheme(UpdateChildren);
}

void FXPanel::SetBackgroundColor(FXBackgroundColor Value) {
  if (Value == FBackground) return;
  FBackground = Value;
  Invalidate();
  // During loading only the field is stored, so ParentColor, a property of its own, is not
  // switched off here.
  if (!IsLoading()) {
    SetParentColor(false);
    UpdateColors();
  }
}

void FXPanel::SetAccentLine(bool Value) {
  FAccentLine = Value;
  if (!IsLoading()) Repaint();
}

void FXPanel::SetAccentLineWidth(int Value) {
  FLineWidth = Value;
  if (!IsLoading()) Repaint();
}

TRect FXPanel::AccentLineRect() const noexcept {
  // With the width at 8 and a panel 100 high this gives left 10, top 10, right 18, bottom 90.
  return TRect(10, 10, FLineWidth + 10, Height() - 10);
}

void FXPanel::DrawAccentLine() {
  if (!FAccentLine) return;
  TCanvas& C = Canvas();
  C.Brush().SetStyle(TBrushStyle::bsSolid);
  C.Brush().SetColor(FDrawColors->Accent());
  C.Pen().SetStyle(TPenStyle::psClear);
  C.RoundRect(AccentLineRect(), 8, 8);
}

void FXPanel::Paint() {
  // The base paints first; the other way round its background would cover the line.
  FXPanelBase::Paint();
  DrawAccentLine();
}

void FXPanel::Resize() {
  FXPanelBase::Resize();
  // Without a full repaint only the uncovered parts are painted again, but the line's end moves with the
  // height: its column is painted again too.
  if (FAccentLine && !FullRepaint()) InvalidateRect(TRect(0, 0, FLineWidth + 20, Height()));
}

} // namespace lum
