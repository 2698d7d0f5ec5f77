/*
 * Lays out, colours and paints the progress bar, and ties the control to the FXProgressMotion that
 * moves it. Setters, resizing and the motion's repaints all go through UpdateRects, which turns
 * the shown value or the sweep's segment into rectangles; PaintBuffer later draws from these
 * stored rectangles and the resolved colours. The workers reach the control only through
 * MotionRepaint and MotionVisible, both run on the main thread. UpdateRects and the value methods
 * use FMotion, so it must exist before the first of them is called.
 */
#include "controls/Lum.Progress.h"

#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.VarHelpers.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>

#include <gdiplus.h>

#include <cmath>

namespace lum {

using namespace plat;

namespace {
// The stock colours of the paused and error kinds, and of the track without custom colours.
constexpr TColor DarkErrorColor = 10787327;  // 255, 153, 164
// A TColor holds red in its lowest byte, then green, then blue: 252 + 225 * 256 + 0 * 65536 =
// 57852.
constexpr TColor DarkPausedColor = 57852;    // 252, 225, 0
constexpr TColor LightErrorColor = 1846212;  // 196, 43, 28
constexpr TColor LightPausedColor = 23965;   // 157, 93, 0
constexpr TColor DarkTrackColor = 0xFBFBFB;  // a light track on dark
constexpr TColor LightTrackColor = 0x2B2B2B; // a dark track on light
constexpr TColor DisabledForeground = 0x808080;

// Round half to even, as the platform's Round does.
int RoundEven(double Value) {
  // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2 and
  // 3.5 gives 4.
  return static_cast<int>(std::nearbyint(Value));
}

void PaintRoundedBar(TCanvas& Canvas, const TRect& R, TColor Color) {
  // A bar at 0 percent has no width, so nothing is drawn for it.
  if (R.Width() <= 0 || R.Height() <= 0) return;
  const auto Brush = MakeSolidBrush(ColorToArgb(Color, 255));
  PaintRoundRect(Canvas, TRoundedRect(R, R.Height()), Brush.get(), nullptr);
}
} // namespace

FXProgress::FXProgress(TComponent* AOwner)
    : FXWindowsControl(AOwner), FDrawColors(std::make_unique<FXCompleteColorSet>()),
      FCustomColors(std::make_unique<FXCompleteColorSets>(this)),
      FOtherColors(std::make_unique<FXColorSet>()), FCustomOtherColors(std::make_unique<FXColorSets>(this)),
      FMotion(std::make_unique<FXProgressMotion>(*this, static_cast<FXProgressMotion::THost&>(*this))) {
  SetAutoFocusLine(true);
  SetBufferedComponent(true);
  SetTabStop(false);
  SetValue(0);
  FAnimations = true;
  FProgressHeight = 4;
  FProgressLineHeight = 2;
  SetBounds(Left(), Top(), 200, 20);
  UpdateRects();
  UpdateColors();
}

FXProgress::~FXProgress() {
  // Pending repaints of the workers are dropped from here on; then both workers are waited for.
  Destroying();
  // Done in the destructor's body, while the object is still a whole FXProgress: the workers call
  // it as their THost, and the layout they ask for uses its other members.
  FMotion.reset();
}

const TPropertyTable& FXProgress::ClassProperties() {
  using C = FXProgress;
  static const TPropertyTable Table(
      &FXWindowsControl::ClassProperties(),
      {
          TProp::Object(L"CustomColors", &C::CustomColorsObject, &C::SetCustomColors),
          TProp::Object(L"CustomOtherColors", &C::CustomOtherColorsObject, &C::SetCustomOtherColors),
          TProp::Float(L"Value", &C::Value, &C::SetValue, 0.0),
          TProp::Boolean(L"Animations", &C::Animations, &C::SetAnimations),
          TProp::Enum(L"ProgressKind", &C::ProgressKind, &C::SetProgressKind,
                      static_cast<int>(FXProgressKind::Normal))
              .WithNames({L"Normal", L"Intermediate", L"Paused", L"Error"}),
          TProp::Integer(L"ProgressHeight", &C::ProgressHeight, &C::SetProgressHeight, 4),
          TProp::Integer(L"ProgressLineHeight", &C::ProgressLineHeight, &C::SetProgressLineHeight, 2),
          TProp::Boolean(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, false),
          TProp::Integer(L"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder),
          TProp::Boolean(L"ShowHint", &TControl::ShowHint, &TControl::SetShowHint),
          TProp::Boolean(L"ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint, true),
          TProp::Enum(L"Align", &TControl::Align, &TControl::SetAlign, 0)
              .WithNames({L"alNone", L"alTop", L"alBottom", L"alLeft", L"alRight", L"alClient"}),
      });
  return Table;
}

void FXProgress::SetCustomColors(FXCompleteColorSets* Value) {
  // The control's own set object stays in place and is assigned into; null or that same set is
  // ignored.
  if (Value && Value != FCustomColors.get()) FCustomColors->Assign(*Value);
}

void FXProgress::SetCustomOtherColors(FXColorSets* Value) {
  if (Value && Value != FCustomOtherColors.get()) FCustomOtherColors->Assign(*Value);
}

void FXProgress::SetValue(float Value) {
  if (Value == FMotion->Value()) return;
  // A value read during loading is shown at once instead of sliding. With a new slide from 20 to
  // 60 the motion starts with an offset of -40, so the layout below still shows 20 and the
  // worker's repaints move it on.
  FMotion->SetValue(Value, FAnimations && !IsLoading());
  UpdateRects();
  Invalidate();
}

void FXProgress::SetProgressKind(FXProgressKind Value) {
  if (Value == FProgressKind) return;
  // Stored before the motion is told: stopping the sweep can serve a pending repaint, whose
  // UpdateRects reads the kind.
  FProgressKind = Value;
  // Changes among the other three kinds leave the sweep as it is, since the motion returns early
  // when its state already matches.
  FMotion->SetIndeterminate(Value == FXProgressKind::Intermediate, IsDesigning());
  UpdateRects();
  Invalidate();
}

void FXProgress::SetProgressHeight(int Value) {
  if (Value == FProgressHeight) return;
  FProgressHeight = Value;
  UpdateRects();
  Invalidate();
}

void FXProgress::SetProgressLineHeight(int Value) {
  if (Value == FProgressLineHeight) return;
  FProgressLineHeight = Value;
  UpdateRects();
  Invalidate();
}

void FXProgress::Reset() {
  UpdateRects();
  Invalidate();
}

TColor FXProgress::BarColor() const noexcept {
  // FOtherColors is a pair used by position: its foreground is the paused colour and its
  // background the error colour. UpdateColors fills it in the same way.
  switch (FProgressKind) {
  case FXProgressKind::Paused:
    return FOtherColors->ForeGround();
  case FXProgressKind::Error:
    return FOtherColors->BackGround();
  default:
    return FDrawColors->Accent();
  }
}

void FXProgress::UpdateRects() {
  FDrawRect = GetClientRect();
  const int H = FDrawRect.Height();
  const int W = FDrawRect.Width();
  // The sweep's worker picks this width up at its next step, so a resize needs no restart.
  FMotion->SetWidth(W);

  FFilledRect = FDrawRect;
  FFilledRect.SetHeight(FProgressHeight);
  FFilledRect.SetWidth(W - 1);
  FFilledRect.Offset(0, (H - FProgressHeight) / 2);
  // In a control of 200 by 20 with a bar height of 4, the bar is 199 wide at most and starts 8
  // down; a shown value of 50 gives 99.5, rounded to 100.
  FFilledRect.SetWidth(RoundEven(FMotion->ShownValue() / 100.0 * FFilledRect.Width()));

  FLineRect = FDrawRect;
  FLineRect.SetHeight(FProgressLineHeight);
  FLineRect.SetWidth(W - 1);
  FLineRect.Offset(0, (H - FProgressLineHeight) / 2);

  // The sweep replaces the percentage width but keeps the vertical place. The offset can be
  // negative: at width 200 the long segment starts at -91 and is 91 wide, so it lies just outside
  // the left edge and slides in.
  if (FProgressKind == FXProgressKind::Intermediate) {
    const FXProgressMotion::TSegment S = FMotion->Segment();
    FFilledRect.Offset(S.Offset, 0);
    FFilledRect.SetWidth(S.InterSize);
  }
}

void FXProgress::UpdateColors() {
  const bool Dark = ThemeManager->DarkTheme();
  FDrawColors->Assign(*ThemeManager->SystemColor);
  // The disabled state goes before custom colours: the system colours assigned above stay, apart
  // from the foreground.
  if (!Enabled()) {
    FDrawColors->SetForeGround(DisabledForeground);
  } else if (FCustomColors->Enabled()) {
    FDrawColors->LoadFrom(*FCustomColors, Dark);
  } else {
    FDrawColors->LoadFrom(*ThemeManager->SystemColorSet, Dark);
    // High contrast: the track in the scheme's text colour under a highlight bar.
    FDrawColors->SetBackGroundInterior(ThemeManager->HighContrast()
                                           ? ThemeManager->HighContrastColors().WindowText
                                       : Dark ? DarkTrackColor
                                              : LightTrackColor);
    // Must follow LoadFrom, which supplies the background passed in here. Custom colours skip this
    // branch and keep their own track and background.
    FDrawColors->SetBackGround(GetParentBackgroundColor(FDrawColors->BackGround()));
  }
  // Chosen separately from the main colours, so custom paused and error colours also hold while
  // the control is disabled.
  if (FCustomOtherColors->Enabled()) {
    FOtherColors->LoadFrom(*FCustomOtherColors, Dark);
  } else {
    FOtherColors->SetBackGround(Dark ? DarkErrorColor : LightErrorColor);
    FOtherColors->SetForeGround(Dark ? DarkPausedColor : LightPausedColor);
  }
}

// The flag is ignored because the bar is no container and has no children to pass the theme to.
void FXProgress::UpdateTheme(bool) {
  UpdateColors();
  UpdateRects();
  Invalidate();
}

void FXProgress::PaintBuffer() {
  // Setting a different colour invalidates once more, which paints the buffer with it; then this paint
  // goes on with the same colour.
  if (Color() != FDrawColors->BackGround()) SetColor(FDrawColors->BackGround());
  DrawBackground();
  // The sweep has no track behind it. For the other kinds the track goes first, so that the bar
  // covers it.
  if (FProgressKind != FXProgressKind::Intermediate)
    PaintRoundedBar(Buffer(), FLineRect, FDrawColors->BackGroundInterior());
  PaintRoundedBar(Buffer(), FFilledRect, BarColor());
  FXWindowsControl::PaintBuffer();
}

void FXProgress::Paint() {
  // A sweep that paused while the bar could not be seen goes on now that it is painted.
  FMotion->Resume();
  FXWindowsControl::Paint();
}

void FXProgress::InteractionChanged(FXControlState AState) {
  FXWindowsControl::InteractionChanged(AState);
  Invalidate();
}

void FXProgress::Resize() {
  // Laid out first, so that the repaint the base asks for shows the new layout.
  UpdateRects();
  FXWindowsControl::Resize();
}

void FXProgress::MotionRepaint() {
  // The shown value or the segment has moved since the last layout, so the rectangles are worked
  // out again before the repaint is asked for.
  UpdateRects();
  Invalidate();
}

bool FXProgress::MotionVisible() {
  // Without a window there is nothing to see. Each false returned here makes a sweep take back its
  // last step and sleep until Paint calls Resume.
  if (!HandleAllocated()) return false;
  const HWND Wnd = Handle();
  if (!::IsWindowVisible(Wnd)) return false; // the bar or one of its parents is hidden
  // A minimised form still counts as visible for IsWindowVisible, so the top-level window is asked
  // separately. A bar merely covered by another window passes both tests and keeps moving.
  const HWND Root = ::GetAncestor(Wnd, GA_ROOT);
  return !(Root && ::IsIconic(Root));
}

} // namespace lum
