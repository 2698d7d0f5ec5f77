#pragma once
// A form's own title bar and the panel that draws it.

#include "platform/win32/Controls.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Frame.h"

#include <atomic>
#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

namespace plat {

class TMonitor;
class TForm;
class TTitleBarPanel;

// The form's own title bar: while Enabled, the system caption is removed and the client area reaches the
// top of the window; the title bar panel (Control) lies over the top Height pixels, shows the caption and,
// without SystemButtons, draws the minimise / maximise / close buttons in the colours below. The rest of
// the strip drags the window like a caption.
class TTitleBar {
public:
  explicit TTitleBar(TForm& Form) : FForm(Form) {}
  TTitleBar(const TTitleBar&) = delete;
  TTitleBar& operator=(const TTitleBar&) = delete;

  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool v);
  // Pixels; with SystemHeight the system's caption height is used instead.
  int Height() const;
  void SetHeight(int v);
  TTitleBarPanel* Control() const noexcept { return FControl; }
  void SetControl(TTitleBarPanel* v);
  bool SystemButtons() const noexcept { return FSystemButtons; }
  void SetSystemButtons(bool v);
  // On: the system's caption colours; off: the twelve colours below.
  bool SystemColors() const noexcept { return FSystemColors; }
  void SetSystemColors(bool v);
  bool SystemHeight() const noexcept { return FSystemHeight; }
  void SetSystemHeight(bool v);
  // Whether the system keeps the side and bottom frame (the default) or the whole window is client area.
  TFrameKind FrameKind() const noexcept { return FFrameKind; }
  void SetFrameKind(TFrameKind v);

  enum TColorIndex : std::uint8_t {
    BackgroundColor,
    InactiveBackgroundColor,
    ButtonBackgroundColor,
    ButtonHoverBackgroundColor,
    ButtonInactiveBackgroundColor,
    ButtonPressedBackgroundColor,
    ForegroundColor,
    ButtonForegroundColor,
    ButtonHoverForegroundColor,
    InactiveForegroundColor,
    ButtonInactiveForegroundColor,
    ButtonPressedForegroundColor,
    ColorCount
  };
  TColor Color(TColorIndex i) const noexcept { return FColors[i]; }
  void SetColor(TColorIndex i, TColor v);
  // The colour in effect (the system's while SystemColors is on).
  TColor EffectiveColor(TColorIndex i) const;

  void SetBackgroundColor(TColor v) { SetColor(BackgroundColor, v); }
  void SetInactiveBackgroundColor(TColor v) { SetColor(InactiveBackgroundColor, v); }
  void SetButtonBackgroundColor(TColor v) { SetColor(ButtonBackgroundColor, v); }
  void SetButtonHoverBackgroundColor(TColor v) { SetColor(ButtonHoverBackgroundColor, v); }
  void SetButtonInactiveBackgroundColor(TColor v) { SetColor(ButtonInactiveBackgroundColor, v); }
  void SetButtonPressedBackgroundColor(TColor v) { SetColor(ButtonPressedBackgroundColor, v); }
  void SetForegroundColor(TColor v) { SetColor(ForegroundColor, v); }
  void SetButtonForegroundColor(TColor v) { SetColor(ButtonForegroundColor, v); }
  void SetButtonHoverForegroundColor(TColor v) { SetColor(ButtonHoverForegroundColor, v); }
  void SetInactiveForegroundColor(TColor v) { SetColor(InactiveForegroundColor, v); }
  void SetButtonInactiveForegroundColor(TColor v) { SetColor(ButtonInactiveForegroundColor, v); }
  void SetButtonPressedForegroundColor(TColor v) { SetColor(ButtonPressedForegroundColor, v); }

private:
  friend class TForm;
  friend class TTitleBarPanel;
  void Changed();

  TForm& FForm;
  bool FEnabled = false;
  int FHeight = 31;
  TTitleBarPanel* FControl = nullptr;
  bool FSystemButtons = true;
  bool FSystemColors = true;
  bool FSystemHeight = true;
  TFrameKind FFrameKind = TFrameKind::SystemSides;
  TColor FColors[ColorCount] = {clBtnFace, clBtnFace, clBtnFace, clBtnHighlight, clBtnFace,  clBtnShadow,
                                clBtnText, clBtnText, clBtnText, clGrayText,     clGrayText, clBtnText};
};

// The control shown in a form's custom title bar: caption, and the caption buttons when the title bar
// does not leave them to the system. Place it on the form; the form aligns it to the top.
class TTitleBarPanel : public TCustomControl {
public:
  explicit TTitleBarPanel(TComponent* AOwner);
  ~TTitleBarPanel() override;

  enum class TButton : std::uint8_t { None, Minimize, Maximize, Close };
  // The close button under the pointer (#C42B1C) and pressed, with a white glyph, whatever the colours.
  static constexpr TColor CloseButtonHoverColor = 0x1C2BC4, CloseButtonPressedColor = 0x1A26A3;
  // The caption button at a point of the panel (None outside them).
  TButton ButtonAt(TPoint p) const;
  TRect ButtonRect(TButton b) const;
  TButton HotButton() const noexcept { return FHot; }
  TButton PressedButton() const noexcept { return FPressed; }
  // Off, the close button takes the bar's own hover and pressed colours as the others do (a high-contrast
  // scheme has no red).
  bool RedCloseButton() const noexcept { return FRedCloseButton; }
  void SetRedCloseButton(bool Value);
  // Where the window's small icon is drawn; empty when the window has none.
  TRect IconRect() const;
  // What the strip is at a point of the panel, as the system names the parts of a caption: HTMINBUTTON,
  // HTMAXBUTTON, HTCLOSE, HTSYSMENU (the icon) or HTCAPTION.
  LRESULT HitTest(TPoint p) const;

  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;

private:
  TTitleBar* Bar() const;
  std::vector<TButton> Buttons() const;

  TButton FHot = TButton::None;
  TButton FPressed = TButton::None;
  bool FRedCloseButton = true;
};

} // namespace plat
