/*
 * Keeps the content of windowed and windowless controls in off-screen bitmaps and copies these to
 * the screen when a paint is due. Invalidate redraws the buffer through RebuildBuffer and
 * PaintBuffer, asks the platform for a repaint, then walks the siblings painted later so that
 * transparent ones redraw over the new pixels. The walk goes from the lowest up, because a control
 * builds its background from the finished buffers of the siblings beneath it. Mouse, focus and
 * window messages set the interaction state and focus flags, and these mostly repaint the window
 * from the buffer as it stands.
 */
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
  // With Self at (60, 60, 160, 160) and Sibling at (10, 10, 110, 110) the overlap is (60, 60, 110,
  // 110). It becomes (0, 0, 50, 50) in Target and (50, 50, 100, 100) in Source.
  TRect Overlap = IntersectRect(Self.BoundsRect(), Sibling.BoundsRect());
  if (Overlap.IsEmpty() || Source.Empty() || Target.Empty()) return;
  TRect Dest = Overlap;
  Dest.Offset(-Self.Left(), -Self.Top());
  TRect Src = Overlap;
  Src.Offset(-Sibling.Left(), -Sibling.Top());
  ::BitBlt(Target.Canvas().Handle(), Dest.Left, Dest.Top, Dest.Width(), Dest.Height(),
           Source.Canvas().Handle(), Src.Left, Src.Top, SRCCOPY);
  // BitBlt writes through the raw handle, past the canvas's own drawing methods, so the canvas has
  // to be told that its pixels changed.
  Target.CanvasChanged();
}

TColor ParentBackground(const TControl& Self, TColor Default) {
  if (auto* Themed = Supports<FXControl>(static_cast<TComponent*>(Self.Parent())))
    return Themed->Background();
  return Default;
}

// The children of Container in the order it paints them: the windowless ones first, then the windowed
// ones, each kind in child order.
std::vector<TControl*> PaintOrder(const TWinControl& Container) {
  // Children added as window A, graphic B, window C, graphic D come out as B, D, A, C.
  // CaptureBackground and RepaintTransparentAbove both rely on this order, so "beneath" and
  // "above" mean the same in both.
  std::vector<TControl*> Order;
  for (int Pass = 0; Pass < 2; ++Pass)
    for (int I = 0; I < Container.ControlCount(); ++I) {
      TControl* C = Container.Controls(I);
      if ((dynamic_cast<TWinControl*>(C) != nullptr) == (Pass == 1)) Order.push_back(C);
    }
  return Order;
}

// The buffer of a buffered control of the pack, or null.
TBitmap* PackBuffer(TControl* C) {
  // The two bases come from different instantiations of the template and share no type that has
  // BufferBitmap, hence one cast for each.
  if (auto* W = dynamic_cast<FXWindowsControl*>(C)) return &W->BufferBitmap();
  if (auto* G = dynamic_cast<FXBufferGraphicControl*>(C)) return &G->BufferBitmap();
  return nullptr;
}

bool Overlaps(const TRect& A, const TRect& B) {
  return !IntersectRect(A, B).IsEmpty();
}

// Changed's buffer (or visibility) changed: every transparent windowed control of the pack above it that
// overlaps it, or overlaps a control repainted for it, is repainted over its new background, lowest first.
void RepaintTransparentAbove(TControl& Changed) {
  TWinControl* Container = Changed.Parent();
  if (!Container) return;
  const std::vector<TControl*> Order = PaintOrder(*Container);
  const auto Mine = std::find(Order.begin(), Order.end(), &Changed);
  if (Mine == Order.end()) return;
  // Grows with every control redrawn below, so a change spreads along a chain. If A spans 0 to 50,
  // B 40 to 90 and C 80 to 130 on the same row, a change in A redraws B, and B's rectangle then
  // brings in C.
  std::vector<TRect> Repainted{Changed.BoundsRect()};
  // BeneathChanged can run OnPaintBuffer handlers, and a handler may free a sibling. The list
  // therefore holds references, and each is resolved and checked again just before its use.
  std::vector<TComponentRef> Above;
  for (auto It = Mine + 1; It != Order.end(); ++It)
    Above.emplace_back(*It);
  for (const TComponentRef& Ref : Above) {
    auto* W = dynamic_cast<FXWindowsControl*>(Ref.Get());
    // A control that is hidden or not transparent shows nothing from beneath, so it is left alone
    // and does not carry the change further up.
    if (!W || !W->Visible() || !W->Transparent()) continue;
    const TRect B = W->BoundsRect();
    if (std::none_of(Repainted.begin(), Repainted.end(), [&](const TRect& R) { return Overlaps(R, B); }))
      continue;
    // BeneathChanged and not Invalidate: the latter would start a walk of its own for each control
    // met here.
    W->BeneathChanged();
    Repainted.push_back(B);
  }
}

} // namespace

// ---- Shared by both bases ------------------------------------------------------------------------------

template <class Base>
FXBufferedControl<Base>::FXBufferedControl(TComponent* AOwner)
    : Base(AOwner), FBuffer(std::make_unique<TBitmap>()) {}

template <class Base> FXBufferedControl<Base>::~FXBufferedControl() = default;

template <class Base> TColor FXBufferedControl<Base>::GetParentBackgroundColor(TColor Default) const {
  return ParentBackground(*this, Default);
}

template <class Base> void FXBufferedControl<Base>::SetPopupMenu(FXPopup* Value) {
  // The old menu is let go before the fields change. Setting the same menu again drops the
  // registration and makes it anew.
  if (FPopupComponent) this->RemoveFreeNotification(FPopupComponent);
  FPopupMenu = Value;
  // A cross cast, since FXPopup is not itself a component. For a menu that is no component this
  // gives null, no notification is asked for, and the owner of the menu has to clear the property
  // before freeing it.
  FPopupComponent = dynamic_cast<TComponent*>(Value);
  if (FPopupComponent) this->FreeNotification(FPopupComponent);
}

// Clears both pointers together when the menu goes. The match is made on the component pointer
// kept by SetPopupMenu, so no cast is needed on an object that is being destroyed.
template <class Base>
void FXBufferedControl<Base>::Notification(TComponent* AComponent, TOperation Operation) {
  Base::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent && AComponent == FPopupComponent) {
    FPopupMenu = nullptr;
    FPopupComponent = nullptr;
  }
}

template <class Base> void FXBufferedControl<Base>::ResizeBuffer() {
  // A control may be given a negative width or height, but a bitmap may not: -5 by -7 becomes 0 by
  // 0.
  const int W = std::max(this->Width(), 0);
  const int H = std::max(this->Height(), 0);
  if (FBuffer->Width() != W || FBuffer->Height() != H) FBuffer->SetSize(W, H);
}

template <class Base> void FXBufferedControl<Base>::PaintBuffer() {
  if (OnPaintBuffer) OnPaintBuffer(this);
}

// Without a parent nothing is drawn, so changes made before the control is placed leave the buffer
// as it was.
template <class Base> void FXBufferedControl<Base>::RebuildBuffer() {
  if (!this->Parent()) return;
  ResizeBuffer();
  PaintBuffer();
}

// The buffer is brought up to date first, because the controls above copy from it in the walk at
// the end. The walk is left out while loading, and Loaded makes up for it with a single one.
template <class Base> void FXBufferedControl<Base>::Invalidate() {
  if (this->IsDestroying()) return;
  RebuildBuffer();
  Base::Invalidate();
  // Before the frame is painted, so the controls above show the change in the same frame.
  if (!this->IsLoading()) InvalidateControlsAbove();
}

template <class Base> void FXBufferedControl<Base>::InvalidateControlsAbove() {
  RepaintTransparentAbove(*this);
}

template <class Base> void FXBufferedControl<Base>::Loaded() {
  Base::Loaded();
  // Runs before the walk, so that whatever a descendant redraws here is what the controls above
  // copy.
  AfterLoad();
  // Controls above that were painted while the design loaded take this one in now.
  InvalidateControlsAbove();
}

// Setting the current state again changes nothing, so the previous state is always a different one
// once a change has happened. After Hover, Press, Hover it reads Press, and another Hover leaves
// it so. Both fields are set before the hook runs.
template <class Base> void FXBufferedControl<Base>::SetInteraction(FXControlState State) {
  if (State == FInteraction) return;
  FPreviousInteraction = FInteraction;
  FInteraction = State;
  InteractionChanged(State);
}

template <class Base> void FXBufferedControl<Base>::ShowPopupMenu(int X, int Y) {
  if (FPopupMenu) FPopupMenu->PopupAtPoint(this->ClientToScreen(TPoint(X, Y)));
}

template <class Base>
void FXBufferedControl<Base>::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  Base::MouseDown(Button, Shift, X, Y);
  // A press starts only from Hover. A button other than the left, or a press without a MouseEnter
  // before it, leaves the state alone.
  if (FInteraction == FXControlState::Hover && Button == TMouseButton::mbLeft)
    SetInteraction(FXControlState::Press);
}

template <class Base>
void FXBufferedControl<Base>::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  Base::MouseUp(Button, Shift, X, Y);
  // The state changes before the menu opens, so the control does not look pressed while the menu
  // is up.
  SetInteraction(FXControlState::Hover);
  if (Button == TMouseButton::mbRight) ShowPopupMenu(X, Y);
}

template <class Base> void FXBufferedControl<Base>::MouseEnter() {
  // Set ahead of the base call, so code that the base runs already reads the new state. MouseLeave
  // keeps the same order.
  SetInteraction(FXControlState::Hover);
  Base::MouseEnter();
}

template <class Base> void FXBufferedControl<Base>::MouseLeave() {
  SetInteraction(FXControlState::None);
  Base::MouseLeave();
}

// CaptureBackground skips hidden siblings, so the controls above need a new background both when
// this one appears and when it goes. Its own buffer is unaffected.
template <class Base> void FXBufferedControl<Base>::VisibleChanged() {
  Base::VisibleChanged();
  InvalidateControlsAbove();
}

template <class Base> void FXBufferedControl<Base>::Resize() {
  Base::Resize();
  Invalidate();
}

// The member bodies live in this source file and the header declares these two instantiations
// extern, so a further Base needs a line here and one there.
template class FXBufferedControl<FXCustomControl>;
template class FXBufferedControl<TGraphicControl>;

// ---- FXWindowsControl ----------------------------------------------------------------------------------

FXWindowsControl::FXWindowsControl(TComponent* AOwner)
    : FXBufferedControl(AOwner), FBackground(std::make_unique<TBitmap>()),
      FPadding(std::make_unique<FXPadding>(this)), FTextFont(std::make_unique<TFont>()) {
  FTextFont->SetName(L"Segoe UI");
  FTextFont->SetHeight(ThemeManager->FormFontHeight());
  SetTabStop(true);
  SetParentColor(false);
  // csOpaque tells the platform that the control covers its whole rectangle by itself, which the
  // copy of the buffer does.
  SetControlStyle(ControlStyle() | csCaptureMouse | csOpaque);
  Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  ResizeBuffer();
  // Attached last, so that setting the name and height above does not call TextFontChanged on an
  // object still under construction.
  FTextFont->OnChange = [this](TObject*) { TextFontChanged(); };
}

FXWindowsControl::~FXWindowsControl() {
  // The handler captures this, and the font is destroyed only after this body has run, so it is
  // detached first.
  FTextFont->OnChange = nullptr;
}

const TPropertyTable& FXWindowsControl::ClassProperties() {
  using C = FXWindowsControl;
  // Built once, at the first call, and shared by all instances. The values given for Transparent,
  // Opacity and FocusFlags equal the initial values of their fields in the header.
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

TRect FXWindowsControl::GetClientRect() const noexcept {
  return FPadding->ApplyTo(TRect(0, 0, Width(), Height()));
}

void FXWindowsControl::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  // At design time the flag is only stored, and the picture stays as it was.
  if (!IsDesigning()) Invalidate();
}

void FXWindowsControl::SetOpacity(std::uint8_t Value) {
  if (Value == FOpacity) return;
  FOpacity = Value;
  Invalidate();
}

// The content is assigned to the owned object, which is never replaced, so references handed out
// by PaddingFill stay valid. Null and the own object are ignored. SetTextFont works the same way.
void FXWindowsControl::SetPaddingFill(FXPadding* Value) {
  if (Value && Value != FPadding.get()) FPadding->Assign(*Value);
}

void FXWindowsControl::SetTextFont(TFont* Value) {
  if (Value && Value != FTextFont.get()) FTextFont->Assign(*Value);
}

// Keeps the background at the size of the buffer, since DrawBackground copies one onto the other
// from the top left corner. An unbuffered control leaves both bitmaps alone.
void FXWindowsControl::ResizeBuffer() {
  if (!FBufferedComponent) return;
  FXBufferedControl::ResizeBuffer();
  const int W = BufferBitmap().Width(), H = BufferBitmap().Height();
  if (FBackground->Width() != W || FBackground->Height() != H) FBackground->SetSize(W, H);
}

void FXWindowsControl::ClearBuffer() {
  TCanvas& C = Buffer();
  // Drawing code may have left the brush clear, and a clear brush would fill nothing.
  C.Brush().SetStyle(TBrushStyle::bsSolid);
  C.Brush().SetColor(Color());
  C.FillRect(TRect(0, 0, BufferBitmap().Width(), BufferBitmap().Height()));
}

// Replaces the base version to lay the control's own colour down first. The siblings beneath are
// not drawn here: DrawBackground does that, and it is for a PaintBuffer override to call it.
void FXWindowsControl::RebuildBuffer() {
  if (!FBufferedComponent || !Parent()) return;
  ResizeBuffer();
  ClearBuffer();
  PaintBuffer();
}

void FXWindowsControl::BeneathChanged() {
  if (IsDestroying()) return;
  RebuildBuffer();
  // The qualified call only asks for a paint. The class's own Invalidate would rebuild the buffer
  // a second time and walk the controls above.
  FXCustomControl::Invalidate();
}

void FXWindowsControl::CaptureBackground(TBitmap& Target) {
  TCanvas& C = Target.Canvas();
  C.Brush().SetStyle(TBrushStyle::bsSolid);
  C.Brush().SetColor(Color());
  // Laid down first, so parts that no sibling covers keep this colour. Without transparency or a
  // parent it is the whole background.
  C.FillRect(C.ClipRect());
  if (!FTransparent || !Parent()) return;
  const TRect Bounds = BoundsRect();
  for (TControl* Sibling : PaintOrder(*Parent())) {
    if (Sibling == this) break; // the rest lies above
    if (!Sibling->Visible() || !Overlaps(Sibling->BoundsRect(), Bounds)) continue;
    // Siblings come lowest first, so a higher one covers a lower one as on the screen. Siblings
    // without a buffer of the pack add nothing.
    if (TBitmap* Source = PackBuffer(Sibling)) CopyOverlap(Target, *this, *Source, *Sibling);
  }
}

void FXWindowsControl::DrawBackground() {
  // The background is also kept apart from the buffer, because Paint needs it without the content
  // when it blends.
  CaptureBackground(*FBackground);
  Buffer().Draw(0, 0, *FBackground);
}

void FXWindowsControl::Paint() {
  FXCustomControl::Paint();
  if (FBufferedComponent && Width() > 0 && Height() > 0) {
    Buffer().Brush().SetColor(Color());
    if (FOpacity == 255) {
      Canvas().Draw(0, 0, BufferBitmap());
    } else {
      // The blend is made in a bitmap of its own, which leaves the buffer and the background
      // untouched, so repeated paints give the same result. At opacity 128 a white pixel over
      // black comes out near 128.
      TBitmap Blend(Width(), Height());
      Blend.Canvas().Draw(0, 0, *FBackground);
      BufferBitmap().DrawTransparent(Blend.Canvas(), TRect(0, 0, Width(), Height()), FOpacity);
      Canvas().Draw(0, 0, Blend);
    }
  }
  // Drawn on the window and not into the buffer, so a plain repaint is enough to show or remove
  // it.
  if (FAutoFocusLine && FHasEnteredTab && !IsDesigning() && Focused()) {
    UpdateFocusRect();
    DrawFocusLine();
  }
  if (OnPaint) OnPaint(this);
}

void FXWindowsControl::UpdateFocusRect() {
  // The right and bottom edges are drawn in to leave room for the pen. At 60 by 40 with a left
  // padding of 4 the result is (4, 0, 58, 38).
  FFocusRect = GetClientRect();
  FFocusRect.Right -= 2;
  FFocusRect.Bottom -= 2;
}

void FXWindowsControl::DrawFocusLine() {
  // Widens a copy, so FocusRect keeps reporting the value from UpdateFocusRect: (4, 0, 58, 38) is
  // outlined as (4, 0, 59, 39).
  TRect R = FFocusRect;
  R.Right += 1;
  R.Bottom += 1;
  const auto Pen = MakePen(ColorToArgb(ThemeManager->SystemColor->ForeGround(), 255), 2);
  PaintRoundRect(Canvas(), TRoundedRect(R, 8), nullptr, Pen.get());
}

void FXWindowsControl::TextFontChanged() {
  Invalidate();
}

void FXWindowsControl::ScaleChanged(float Scaling) {
  // lround rounds halves away from zero, so a height of -15 scaled by 1.5 goes from -22.5 to -23.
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
    // Other keys leave here, before Flag, which has no value yet, could be read.
    return;
  }
  // Pass is only ever cleared, so an override can call this and still keep its own refusal.
  if (HasFocusFlag(FFocusFlags, Flag)) Pass = false;
}

void FXWindowsControl::InteractionChanged(FXControlState) {
  // The buffer is as it was: only the window is painted again from it.
  FXCustomControl::Invalidate();
}

void FXWindowsControl::CreateWnd() {
  // Set before the base call, so Created already reads true for messages handled while the window
  // is being made. WindowCreated runs after it.
  FCreated = true;
  FXCustomControl::CreateWnd();
  WindowCreated();
}

void FXWindowsControl::ChangeScale(int M, int D) {
  // An equal ratio changes nothing, and a zero divisor would give no usable factor.
  if (M == D || D == 0) return;
  FXCustomControl::ChangeScale(M, D);
  // Divided as floats: 144 over 96 is 1.5, where integers would give 1. The buffer is redrawn
  // last, with size, font and padding all scaled.
  ScaleChanged(static_cast<float>(M) / static_cast<float>(D));
  Invalidate();
}

void FXWindowsControl::DoEnter() {
  FXCustomControl::DoEnter();
  // Press means that the focus came from a click, as MouseDown sets that state before it takes the
  // focus. Any other arrival counts as the keyboard's, including a call of SetFocus.
  if (FAutoFocusLine && Interaction() != FXControlState::Press) {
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
  // Has to come first: it sets Press, which DoEnter reads when SetFocus below brings the focus.
  FXBufferedControl::MouseDown(Button, Shift, X, Y);
  if (Interaction() == FXControlState::Press && CanFocus() && !Focused()) SetFocus();
  // Also covers a click on a control that already has the focus, where DoEnter does not run.
  FHasEnteredTab = false;
  if (FAutoFocusLine) FXCustomControl::Invalidate();
}

void FXWindowsControl::NavigationKey(WORD Key, TShiftState Shift) {
  bool Pass = true;
  CatchNavigationKey(Pass, Key, Shift);
  if (Pass) FXCustomControl::NavigationKey(Key, Shift);
}

void FXWindowsControl::WndProc(TMessage& Message) {
  // HTTRANSPARENT makes Windows go on to the windows beneath in the same thread. At design time
  // the control still answers the mouse.
  if (Message.Msg == WM_NCHITTEST && !FHitTest && !IsDesigning()) {
    Message.Result = HTTRANSPARENT;
    return;
  }
  // Keyboard navigation after the mouse hid the focus line: it shows again.
  if (Message.Msg == WM_UPDATEUISTATE && LOWORD(Message.WParam) == UIS_CLEAR &&
      (HIWORD(Message.WParam) & UISF_HIDEFOCUS) != 0 && FAutoFocusLine && Focused() && !FHasEnteredTab) {
    FHasEnteredTab = true;
    FXCustomControl::Invalidate();
  }
  FXCustomControl::WndProc(Message);
}

void FXWindowsControl::EnabledChanged() {
  FXCustomControl::EnabledChanged();
  // The theme update comes before Invalidate, so the buffer is drawn with the colours it sets. The
  // argument false leaves the children out.
  if (FBufferedComponent)
    if (auto* Themed = Supports<FXControl>(static_cast<TComponent*>(this))) Themed->UpdateTheme(false);
  Invalidate();
}

// ---- FXBufferGraphicControl ----------------------------------------------------------------------------

FXBufferGraphicControl::FXBufferGraphicControl(TComponent* AOwner) : FXBufferedControl(AOwner) {
  ResizeBuffer();
}

FXBufferGraphicControl::~FXBufferGraphicControl() = default;

const TPropertyTable& FXBufferGraphicControl::ClassProperties() {
  using C = FXBufferGraphicControl;
  static const TPropertyTable Table(nullptr,
                                    {
                                        PopupMenuProperty<C>(),
                                        TProp::Event(L"OnPaint", &C::OnPaint, &C::OnPaint),
                                        TProp::Event(L"OnPaintBuffer", &C::OnPaintBuffer, &C::OnPaintBuffer),
                                    });
  return Table;
}

// No blending here: the buffer goes straight onto the canvas. OnPaint runs last, so a handler
// draws over it, and it runs even when the buffer is empty.
void FXBufferGraphicControl::Paint() {
  TGraphicControl::Paint();
  if (!BufferBitmap().Empty()) {
    Buffer().Brush().SetColor(Color());
    Canvas().Draw(0, 0, BufferBitmap());
  }
  if (OnPaint) OnPaint(this);
}

} // namespace lum
