#pragma once
// The bases of the pack's controls.
//
// FXWindowsControl (windowed) and FXBufferGraphicControl (windowless) draw their whole content into an
// off-screen bitmap, the buffer, whenever they are invalidated, and a paint of the screen is one copy of
// it. A windowed control can take on what lies beneath it: its background is its own colour (descendants
// set it to the parent's Background) plus the buffers of the pack's controls that its parent paints before
// it and that overlap it; below full opacity the buffer is blended over that background. It keeps
// an interaction state from the mouse, draws a focus line when the keyboard brought the focus, may keep
// navigation keys for itself, may let the mouse through, and scales its text font and padding with the
// DPI.
//
// PopupMenu refers to a popup menu through FXPopup, the one thing a control asks of it.
//
// Everything here runs on the main thread.

#include "controls/Lum.Classes.h"
#include "controls/Lum.Types.h"
#include "platform/win32/Controls.h"
#include "platform/win32/Graphics.h"
#include "platform/win32/SysWin.h"

#include <cstdint>
#include <memory>

namespace lum {

using plat::TColor;

// What a control needs of its popup menu: to open at a point of the screen. The popup menu implements it;
// a control never frees it, and lets go of it when the menu (a component) is destroyed first.
class FXPopup {
public:
  virtual void PopupAtPoint(plat::TPoint ScreenPoint) = 0;

protected:
  FXPopup() = default;
  FXPopup(const FXPopup&) = default;
  FXPopup& operator=(const FXPopup&) = default;
  virtual ~FXPopup() = default;
};

// The base of the pack's non-visual components; nothing added.
class FXComponent : public plat::TComponent {
public:
  using plat::TComponent::TComponent;
};

// A window with a canvas; nothing added.
class FXCustomControl : public plat::TCustomControl {
public:
  using plat::TCustomControl::TCustomControl;
};

// What the two buffered bases share: the buffer the control draws its whole content into, its popup menu,
// its interaction state from the mouse, the paint events, and keeping the transparent controls above it
// right. Base is the platform's windowed (FXCustomControl) or windowless (TGraphicControl) control.
//
// "Above" is the order the parent paints in: its windowless children first, then its windowed ones, each
// kind in child order. A control whose buffer changes repaints, in the same frame, every transparent
// windowed control of the pack above it that overlaps it or another control so repainted.
template <class Base> class FXBufferedControl : public Base {
public:
  explicit FXBufferedControl(plat::TComponent* AOwner);
  ~FXBufferedControl() override;
  FXBufferedControl(const FXBufferedControl&) = delete;
  FXBufferedControl& operator=(const FXBufferedControl&) = delete;

  // The parent's Background when the parent implements FXControl, else Default.
  TColor GetParentBackgroundColor(TColor Default) const;
  // Rebuilds the buffer (with a parent), asks for a repaint, and repaints the transparent controls above.
  void Invalidate() override;
  // Repaints the transparent windowed controls of the pack above this one that its change shows through.
  void InvalidateControlsAbove();

  // The buffer's canvas, for descendants and OnPaintBuffer handlers.
  plat::TCanvas& Buffer() { return FBuffer->Canvas(); }
  plat::TBitmap& BufferBitmap() noexcept { return *FBuffer; }

  FXPopup* PopupMenu() const noexcept { return FPopupMenu; }
  void SetPopupMenu(FXPopup* Value);
  FXControlState Interaction() const noexcept { return FInteraction; }
  FXControlState PreviousInteraction() const noexcept { return FPreviousInteraction; }
  void SetInteraction(FXControlState State);

  FXControlOnPaint OnPaint;
  FXControlOnPaint OnPaintBuffer;

protected:
  // Draws the content into the buffer; descendants draw, then call the base (fires OnPaintBuffer).
  virtual void PaintBuffer();
  // Brings the buffer to the control's size.
  virtual void ResizeBuffer();
  // Draws the whole content into the buffer again (Invalidate without the repaint).
  virtual void RebuildBuffer();
  // At the end of loading from the design.
  virtual void AfterLoad() {}
  virtual void InteractionChanged(FXControlState) {}
  // Opens the popup menu at a point in client coordinates.
  virtual void ShowPopupMenu(int X, int Y);
  bool IsDesigning() const { return this->ComponentState().Contains(plat::csDesigning); }

  void Loaded() override;
  void MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
  void MouseUp(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void VisibleChanged() override;
  void Resize() override;
  void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
  // GDI+ runs while any control that draws with it lives.
  plat::TGdiPlusToken FGdiPlus;
  FXPopup* FPopupMenu = nullptr;
  plat::TComponent* FPopupComponent = nullptr; // the menu as a component, to hear of its destruction
  FXControlState FInteraction = FXControlState::None;
  FXControlState FPreviousInteraction = FXControlState::None;
  std::unique_ptr<plat::TBitmap> FBuffer;
};

extern template class FXBufferedControl<FXCustomControl>;
extern template class FXBufferedControl<plat::TGraphicControl>;

class FXWindowsControl : public FXBufferedControl<FXCustomControl> {
public:
  explicit FXWindowsControl(plat::TComponent* AOwner);
  ~FXWindowsControl() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  plat::TBitmap& BackgroundBitmap() noexcept { return *FBackground; }
  // What lies beneath changed: the buffer is drawn again over a new background and the window repainted,
  // without passing it on (the caller walks the controls above).
  void BeneathChanged();

  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  std::uint8_t Opacity() const noexcept { return FOpacity; }
  void SetOpacity(std::uint8_t Value);
  FXPadding& PaddingFill() noexcept { return *FPadding; }
  FXPadding* PaddingFillObject() const noexcept { return FPadding.get(); }
  void SetPaddingFill(FXPadding* Value);
  // The font the control draws its text with (published as Font).
  plat::TFont& TextFont() noexcept { return *FTextFont; }
  plat::TFont* TextFontObject() const noexcept { return FTextFont.get(); }
  void SetTextFont(plat::TFont* Value);
  FXFocusFlags FocusFlags() const noexcept { return FFocusFlags; }
  void SetFocusFlags(FXFocusFlags Value) noexcept { FFocusFlags = Value; }
  bool HitTest() const noexcept { return FHitTest; }
  void SetHitTest(bool Value) noexcept { FHitTest = Value; }
  bool AutoFocusLine() const noexcept { return FAutoFocusLine; }
  void SetAutoFocusLine(bool Value) noexcept { FAutoFocusLine = Value; }
  bool BufferedComponent() const noexcept { return FBufferedComponent; }
  void SetBufferedComponent(bool Value) noexcept { FBufferedComponent = Value; }
  bool Created() const noexcept { return FCreated; }
  bool HasEnteredTab() const noexcept { return FHasEnteredTab; }
  const plat::TRect& FocusRect() const noexcept { return FFocusRect; }
  // (0, 0, Width, Height) with the padding applied. The platform's ClientRect stays the whole window, so
  // painting and child alignment are not cut by the padding.
  plat::TRect GetClientRect() const noexcept;

protected:
  // Draws what lies beneath the control into Target: its own colour, and where the pack's buffered
  // controls that the parent paints before it overlap it, their buffers.
  virtual void CaptureBackground(plat::TBitmap& Target);
  virtual void WindowCreated() {}
  virtual void UpdateFocusRect();
  virtual void TextFontChanged();
  virtual void ScaleChanged(float Scaling);
  // Pass starts true; setting it false keeps the key from moving the focus.
  virtual void CatchNavigationKey(bool& Pass, WORD Key, plat::TShiftState Shift);
  // The base repaints the window from the buffer as it is.
  void InteractionChanged(FXControlState AState) override;

  void ResizeBuffer() override;
  void RebuildBuffer() override;
  void ClearBuffer();
  void DrawBackground();

  void CreateWnd() override;
  void Paint() override;
  void ChangeScale(int M, int D) override;
  void DoEnter() override;
  void DoExit() override;
  void MouseDown(plat::TMouseButton Button, plat::TShiftState Shift, int X, int Y) override;
  void NavigationKey(WORD Key, plat::TShiftState Shift) override;
  void WndProc(plat::TMessage& Message) override;
  void EnabledChanged() override;

private:
  // The rounded focus outline on the window canvas, inside FFocusRect.
  void DrawFocusLine();

  bool FBufferedComponent = true;
  plat::TRect FFocusRect;
  bool FAutoFocusLine = false;
  bool FHasEnteredTab = false;
  bool FCreated = false;
  bool FTransparent = true;
  std::uint8_t FOpacity = 255;
  std::unique_ptr<plat::TBitmap> FBackground;
  std::unique_ptr<FXPadding> FPadding;
  std::unique_ptr<plat::TFont> FTextFont;
  FXFocusFlags FFocusFlags = 0;
  bool FHitTest = true;
};

class FXBufferGraphicControl : public FXBufferedControl<plat::TGraphicControl> {
public:
  explicit FXBufferGraphicControl(plat::TComponent* AOwner);
  ~FXBufferGraphicControl() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  // The control's own canvas (on the parent's device context).
  plat::TCanvas& GetCanvas() noexcept { return Canvas(); }
  using FXBufferedControl::ResizeBuffer;

protected:
  void Paint() override;
};

} // namespace lum
