#include "controls/Lum.Controls.h"

#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.VarHelpers.h"
#include "theme/FXControl.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lum {

using namespace plat;

namespace {

// Publishes a pointer to a popup menu; the value travels as the pointer itself.
template <class C> TPropInfo PopupMenuProperty() {
  return TProp::Make(TPropKind::pkObject, L"PopupMenu", &C::PopupMenu, &C::SetPopupMenu);
}

// Copies the part of Source's buffer that lies under Self into Target (both in the parent's coordinates).
void CopyOverlap(TBitmap& Target, const TControl& Self, TBitmap& Source, const TControl& Sibling) {
  TRect Overlap = IntersectRect(Self.BoundsRect(), Sibling.BoundsRect());
  if (Overlap.IsEmpty() || Source.Empty() || Target.Empty()) return;
  TRect Dest = Overlap;
  Dest.Offset(-Self.Left(), -Self.Top());
  TRect Src = Overlap;
  Src.Offset(-Sibling.Left(), -Sibling.Top());
  ::BitBlt(Target.Canvas().Handle(), Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Source.Canvas().Handle(),
           Src.Left, Src.Top, SRCCOPY);
  Target.CanvasChanged();
}

TColor ParentBackground(const TControl& Self, TColor Default) {
  if (auto* Themed = Supports<FXControl>(static_cast<TComponent*>(Self.Parent()))) return Themed->Background();
  return Default;
}

} // namespace

// ---- FXWindowsControl ----------------------------------------------------------------------------------

FXWindowsControl::FXWindowsControl(TComponent* AOwner)
    : FXCustomControl(AOwner), FBuffer(std::make_unique<TBitmap>()), FBackground(std::make_unique<TBitmap>()),
      FPadding(std::make_unique<FXPadding>(this)), FTextFont(std::make_unique<TFont>()) {
  FTextFont->SetName(L"Segoe UI");
  FTextFont->SetHeight(ThemeManager->FormFontHeight());
  SetTabStop(true);
  SetParentColor(false);
  SetControlStyle(ControlStyle() | csCaptureMouse | csOpaque);
  Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  ResizeBuffer();
  FTextFont->OnChange = [this](TObject*) { TextFontChanged(); };
}

FXWindowsControl::~FXWindowsControl() {
  FTextFont->OnChange = nullptr;
}

const TPropertyTable& FXWindowsControl::ClassProperties() {
  using C = FXWindowsControl;
  static const TPropertyTable Table(
      nullptr, {
                   PopupMenuProperty<C>(),
                   TProp::Str(L"Hint", &TControl::Hint, &TControl::SetHint),
                   TProp::Boolean(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true),
                   TProp::Boolean(L"Enabled", &TControl::Enabled, &TControl::SetEnabled, true),
                   TProp::Boolean(L"Visible", &TControl::Visible, &TControl::SetVisible, true),
                   TProp::Integer(L"Tag", &TComponent::Tag, &TComponent::SetTag, 0),
                   TProp::Boolean(L"Transparent", &C::Transparent, &C::SetTransparent, true),
                   TProp::Integer(L"Opacity", &C::Opacity, &C::SetOpacity, 255),
                   TProp::Object(L"PaddingFill", &C::PaddingFillObject, &C::SetPaddingFill),
                   TProp::Object(L"Font", &C::TextFontObject, &C::SetTextFont),
                   TProp::Set(L"FocusFlags", &C::FocusFlags, &C::SetFocusFlags, 0)
                       .WithNames({L"CatchTab", L"CatchLeft", L"CatchUp", L"CatchRight", L"CatchDown"}),
                   TProp::Event(L"OnPaint", &C::OnPaint, &C::OnPaint),
                   TProp::Event(L"OnPaintBuffer", &C::OnPaintBuffer, &C::OnPaintBuffer),
               });
  return Table;
}

TColor FXWindowsControl::GetParentBackgroundColor(TColor Default) const {
  return ParentBackground(*this, Default);
}

TRect FXWindowsControl::GetClientRect() const noexcept {
  return FPadding->ApplyTo(TRect(0, 0, Width(), Height()));
}

void FXWindowsControl::SetPopupMenu(FXPopup* Value) {
  if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
  FPopupMenu = Value;
  FPopupComponent = dynamic_cast<TComponent*>(Value);
  if (FPopupComponent) FreeNotification(FPopupComponent);
}

void FXWindowsControl::Notification(TComponent* AComponent, TOperation Operation) {
  FXCustomControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent && AComponent == FPopupComponent) {
    FPopupMenu = nullptr;
    FPopupComponent = nullptr;
  }
}

void FXWindowsControl::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  if (!IsDesigning()) Invalidate();
}

void FXWindowsControl::SetOpacity(std::uint8_t Value) {
  if (Value == FOpacity) return;
  FOpacity = Value;
  Invalidate();
}

void FXWindowsControl::SetPaddingFill(FXPadding* Value) {
  if (Value && Value != FPadding.get()) FPadding->Assign(*Value);
}

void FXWindowsControl::SetTextFont(TFont* Value) {
  if (Value && Value != FTextFont.get()) FTextFont->Assign(*Value);
}

void FXWindowsControl::ResizeBuffer() {
  if (!FBufferedComponent) return;
  const int W = std::max(Width(), 0);
  const int H = std::max(Height(), 0);
  if (FBuffer->Width() != W || FBuffer->Height() != H) {
    FBuffer->SetSize(W, H);
    FBackground->SetSize(W, H);
  }
}

void FXWindowsControl::ClearBuffer() {
  TCanvas& C = FBuffer->Canvas();
  C.Brush().SetStyle(TBrushStyle::bsSolid);
  C.Brush().SetColor(Color());
  C.FillRect(TRect(0, 0, FBuffer->Width(), FBuffer->Height()));
}

void FXWindowsControl::PaintBuffer() {
  if (OnPaintBuffer) OnPaintBuffer(this);
}

void FXWindowsControl::Invalidate() {
  if (IsDestroying()) return;
  if (FBufferedComponent && Parent()) {
    ResizeBuffer();
    ClearBuffer();
    PaintBuffer();
  }
  FXCustomControl::Invalidate();
}

void FXWindowsControl::CaptureBackground(TBitmap& Target) {
  TCanvas& C = Target.Canvas();
  C.Brush().SetStyle(TBrushStyle::bsSolid);
  C.Brush().SetColor(Color());
  C.FillRect(C.ClipRect());
  if (!FTransparent || !Parent()) return;
  TWinControl& Owner = *Parent();
  const int Mine = ComponentIndex();
  const TRect Bounds = BoundsRect();
  for (int I = 0; I < Owner.ControlCount(); ++I) {
    TControl* Sibling = Owner.Controls(I);
    if (Sibling == this || !Sibling->Visible() || IntersectRect(Sibling->BoundsRect(), Bounds).IsEmpty()) continue;
    if (auto* W = dynamic_cast<FXWindowsControl*>(Sibling); W && W->ComponentIndex() < Mine)
      CopyOverlap(Target, *this, *W->FBuffer, *W);
    else if (auto* G = dynamic_cast<FXBufferGraphicControl*>(Sibling); G && G->ComponentIndex() < Mine)
      CopyOverlap(Target, *this, G->BufferBitmap(), *G);
  }
}

void FXWindowsControl::DrawBackground() {
  CaptureBackground(*FBackground);
  FBuffer->Canvas().Draw(0, 0, *FBackground);
}

void FXWindowsControl::InvalidateControlsAbove() {
  if (!Parent()) return;
  TWinControl& Owner = *Parent();
  const int Mine = ComponentIndex();
  const TRect Bounds = BoundsRect();
  std::vector<FXWindowsControl*> Above;
  for (int I = 0; I < Owner.ControlCount(); ++I) {
    auto* W = dynamic_cast<FXWindowsControl*>(Owner.Controls(I));
    if (W && W != this && W->ComponentIndex() > Mine && W->FTransparent &&
        !IntersectRect(W->BoundsRect(), Bounds).IsEmpty())
      Above.push_back(W);
  }
  for (FXWindowsControl* W : Above)
    W->Invalidate();
}

void FXWindowsControl::Paint() {
  FXCustomControl::Paint();
  if (FBufferedComponent && Width() > 0 && Height() > 0) {
    FBuffer->Canvas().Brush().SetColor(Color());
    if (FOpacity == 255) {
      Canvas().Draw(0, 0, *FBuffer);
    } else {
      TBitmap Blend(Width(), Height());
      Blend.Canvas().Draw(0, 0, *FBackground);
      FBuffer->DrawTransparent(Blend.Canvas(), TRect(0, 0, Width(), Height()), FOpacity);
      Canvas().Draw(0, 0, Blend);
    }
  }
  if (FAutoFocusLine && FHasEnteredTab && !IsDesigning() && Focused()) {
    UpdateFocusRect();
    DrawFocusLine();
  }
  if (!IsLoading()) InvalidateControlsAbove();
  if (OnPaint) OnPaint(this);
}

void FXWindowsControl::UpdateFocusRect() {
  FFocusRect = GetClientRect();
  FFocusRect.Right -= 2;
  FFocusRect.Bottom -= 2;
}

void FXWindowsControl::DrawFocusLine() {
  TRect R = FFocusRect;
  R.Right += 1;
  R.Bottom += 1;
  const auto Pen = MakePen(ColorToArgb(ThemeManager->SystemColor->ForeGround(), 255), 2);
  PaintRoundRect(Canvas(), TRoundedRect(R, 8), nullptr, Pen.get());
}

void FXWindowsControl::TextFontChanged() {
  Invalidate();
}

void FXWindowsControl::ShowPopupMenu(int X, int Y) {
  if (FPopupMenu) FPopupMenu->PopupAtPoint(ClientToScreen(TPoint(X, Y)));
}

void FXWindowsControl::ScaleChanged(float Scaling) {
  FTextFont->SetHeight(static_cast<int>(std::lround(static_cast<float>(FTextFont->Height()) * Scaling)));
  FPadding->ScaleChanged(Scaling);
}

void FXWindowsControl::CatchNavigationKey(bool& Pass, WORD Key, TShiftState) {
  FXFocusFlag Flag;
  switch (Key) {
  case VK_TAB:
    Flag = FXFocusFlag::CatchTab;
    break;
  case VK_LEFT:
    Flag = FXFocusFlag::CatchLeft;
    break;
  case VK_UP:
    Flag = FXFocusFlag::CatchUp;
    break;
  case VK_RIGHT:
    Flag = FXFocusFlag::CatchRight;
    break;
  case VK_DOWN:
    Flag = FXFocusFlag::CatchDown;
    break;
  default:
    return;
  }
  if (HasFocusFlag(FFocusFlags, Flag)) Pass = false;
}

void FXWindowsControl::InteractionChanged(FXControlState) {
  // The buffer is as it was: only the window is painted again from it.
  FXCustomControl::Invalidate();
}

void FXWindowsControl::SetInteraction(FXControlState State) {
  if (State == FInteraction) return;
  FPreviousInteraction = FInteraction;
  FInteraction = State;
  InteractionChanged(State);
}

void FXWindowsControl::CreateWnd() {
  FCreated = true;
  FXCustomControl::CreateWnd();
  WindowCreated();
}

void FXWindowsControl::ChangeScale(int M, int D) {
  if (M == D || D == 0) return;
  FXCustomControl::ChangeScale(M, D);
  ScaleChanged(static_cast<float>(M) / static_cast<float>(D));
  Invalidate();
}

void FXWindowsControl::DoEnter() {
  FXCustomControl::DoEnter();
  if (FAutoFocusLine && FInteraction != FXControlState::Press) {
    FHasEnteredTab = true;
    FXCustomControl::Invalidate();
  }
}

void FXWindowsControl::DoExit() {
  FXCustomControl::DoExit();
  if (FAutoFocusLine) {
    FHasEnteredTab = false;
    FXCustomControl::Invalidate();
  }
}

void FXWindowsControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  FXCustomControl::MouseDown(Button, Shift, X, Y);
  if (FInteraction == FXControlState::Hover && Button == TMouseButton::mbLeft) SetInteraction(FXControlState::Press);
  if (FInteraction == FXControlState::Press && CanFocus() && !Focused()) SetFocus();
  FHasEnteredTab = false;
  if (FAutoFocusLine) FXCustomControl::Invalidate();
}

void FXWindowsControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  FXCustomControl::MouseUp(Button, Shift, X, Y);
  SetInteraction(FXControlState::Hover);
  if (Button == TMouseButton::mbRight) ShowPopupMenu(X, Y);
}

void FXWindowsControl::MouseEnter() {
  SetInteraction(FXControlState::Hover);
  FXCustomControl::MouseEnter();
}

void FXWindowsControl::MouseLeave() {
  SetInteraction(FXControlState::None);
  FXCustomControl::MouseLeave();
}

void FXWindowsControl::NavigationKey(WORD Key, TShiftState Shift) {
  bool Pass = true;
  CatchNavigationKey(Pass, Key, Shift);
  if (Pass) FXCustomControl::NavigationKey(Key, Shift);
}

void FXWindowsControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_NCHITTEST && !FHitTest && !IsDesigning()) {
    Message.Result = HTTRANSPARENT;
    return;
  }
  FXCustomControl::WndProc(Message);
}

void FXWindowsControl::EnabledChanged() {
  FXCustomControl::EnabledChanged();
  if (FBufferedComponent)
    if (auto* Themed = Supports<FXControl>(static_cast<TComponent*>(this))) Themed->UpdateTheme(false);
  Invalidate();
}

void FXWindowsControl::VisibleChanged() {
  FXCustomControl::VisibleChanged();
  InvalidateControlsAbove();
}

void FXWindowsControl::Resize() {
  FXCustomControl::Resize();
  Invalidate();
}

// ---- FXBufferGraphicControl ----------------------------------------------------------------------------

FXBufferGraphicControl::FXBufferGraphicControl(TComponent* AOwner)
    : TGraphicControl(AOwner), FBuffer(std::make_unique<TBitmap>()) {
  ResizeBuffer();
}

FXBufferGraphicControl::~FXBufferGraphicControl() = default;

const TPropertyTable& FXBufferGraphicControl::ClassProperties() {
  using C = FXBufferGraphicControl;
  static const TPropertyTable Table(nullptr, {
                                                 PopupMenuProperty<C>(),
                                                 TProp::Event(L"OnPaint", &C::OnPaint, &C::OnPaint),
                                                 TProp::Event(L"OnPaintBuffer", &C::OnPaintBuffer, &C::OnPaintBuffer),
                                             });
  return Table;
}

TColor FXBufferGraphicControl::GetParentBackgroundColor(TColor Default) const {
  return ParentBackground(*this, Default);
}

void FXBufferGraphicControl::SetPopupMenu(FXPopup* Value) {
  if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
  FPopupMenu = Value;
  FPopupComponent = dynamic_cast<TComponent*>(Value);
  if (FPopupComponent) FreeNotification(FPopupComponent);
}

void FXBufferGraphicControl::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent && AComponent == FPopupComponent) {
    FPopupMenu = nullptr;
    FPopupComponent = nullptr;
  }
}

void FXBufferGraphicControl::ResizeBuffer() {
  const int W = std::max(Width(), 0);
  const int H = std::max(Height(), 0);
  if (FBuffer->Width() != W || FBuffer->Height() != H) FBuffer->SetSize(W, H);
}

void FXBufferGraphicControl::PaintBuffer() {
  if (OnPaintBuffer) OnPaintBuffer(this);
}

void FXBufferGraphicControl::Invalidate() {
  if (IsDestroying()) return;
  if (Parent()) {
    ResizeBuffer();
    PaintBuffer();
  }
  TGraphicControl::Invalidate();
}

void FXBufferGraphicControl::InvalidateControlsAbove() {
  if (!Parent()) return;
  TWinControl& Owner = *Parent();
  const TRect Bounds = BoundsRect();
  std::vector<FXWindowsControl*> Above;
  for (int I = 0; I < Owner.ControlCount(); ++I) {
    auto* W = dynamic_cast<FXWindowsControl*>(Owner.Controls(I));
    if (W && W->Transparent() && !IntersectRect(W->BoundsRect(), Bounds).IsEmpty()) Above.push_back(W);
  }
  for (FXWindowsControl* W : Above)
    W->Invalidate();
}

void FXBufferGraphicControl::Paint() {
  TGraphicControl::Paint();
  if (!FBuffer->Empty()) {
    FBuffer->Canvas().Brush().SetColor(Color());
    Canvas().Draw(0, 0, *FBuffer);
  }
  if (!IsLoading()) InvalidateControlsAbove();
  if (OnPaint) OnPaint(this);
}

void FXBufferGraphicControl::Loaded() {
  TGraphicControl::Loaded();
  AfterLoad();
}

void FXBufferGraphicControl::SetInteraction(FXControlState State) {
  if (State == FInteraction) return;
  FPreviousInteraction = FInteraction;
  FInteraction = State;
  InteractionChanged(State);
}

void FXBufferGraphicControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (FInteraction == FXControlState::Hover && Button == TMouseButton::mbLeft) SetInteraction(FXControlState::Press);
}

void FXBufferGraphicControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  SetInteraction(FXControlState::Hover);
  if (Button == TMouseButton::mbRight && FPopupMenu) FPopupMenu->PopupAtPoint(ClientToScreen(TPoint(X, Y)));
}

void FXBufferGraphicControl::MouseEnter() {
  SetInteraction(FXControlState::Hover);
  TGraphicControl::MouseEnter();
}

void FXBufferGraphicControl::MouseLeave() {
  SetInteraction(FXControlState::None);
  TGraphicControl::MouseLeave();
}

void FXBufferGraphicControl::Resize() {
  TGraphicControl::Resize();
  Invalidate();
}

void FXBufferGraphicControl::VisibleChanged() {
  TGraphicControl::VisibleChanged();
  InvalidateControlsAbove();
}

} // namespace lum
