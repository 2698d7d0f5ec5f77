#pragma once
// The pack's container panel: a platform panel without bevels or caption whose background and text follow
// the theme, with an optional accent line down its left side. FXPanelBase passes the pack's window-wide
// notifications (messages 0x600 to 0x7F4, among them the themed form's moved and resized messages) on to
// its children, so they reach controls inside nested panels.

#include "controls/Lum.Types.h"
#include "platform/win32/StdCtrls.h"
#include "theme/FXControl.h"
#include "theme/Lum.Colors.h"

#include <memory>

namespace lum {

// The range of message numbers a panel passes on to its children.
inline constexpr unsigned PanelBroadcastFirst = 0x600;
inline constexpr unsigned PanelBroadcastLast = 0x7F4;

class FXPanelBase : public plat::TPanel {
public:
  using plat::TPanel::TPanel;

protected:
  void WndProc(plat::TMessage& Message) override;
};

class FXPanel : public FXPanelBase, public FXControl {
public:
  explicit FXPanel(plat::TComponent* AOwner);
  ~FXPanel() override;

  const plat::TPropertyTable* PublishedProperties() const override { return &ClassProperties(); }
  static const plat::TPropertyTable& ClassProperties();

  FXCompleteColorSets& CustomColors() noexcept { return *FCustomColors; }
  FXCompleteColorSets* CustomColorsObject() const noexcept { return FCustomColors.get(); }
  void SetCustomColors(FXCompleteColorSets* Value);
  // The resolved colours the panel paints with.
  const FXCompleteColorSet& DrawColors() const noexcept { return *FDrawColors; }

  FXBackgroundColor BackgroundColor() const noexcept { return FBackground; }
  void SetBackgroundColor(FXBackgroundColor Value);
  bool AccentLine() const noexcept { return FAccentLine; }
  void SetAccentLine(bool Value);
  int AccentLineWidth() const noexcept { return FLineWidth; }
  void SetAccentLineWidth(int Value);
  // Where the accent line is drawn: 10 pixels in from the left, top and bottom edges.
  plat::TRect AccentLineRect() const noexcept;

  virtual void DrawAccentLine();

  bool IsContainer() override { return true; }
  void UpdateTheme(bool UpdateChildren) override;
  TColor Background() override;

protected:
  void Paint() override;
  void Resize() override;

private:
  void UpdateColors();

  std::unique_ptr<FXCompleteColorSets> FCustomColors;
  std::unique_ptr<FXCompleteColorSet> FDrawColors;
  FXBackgroundColor FBackground = FXBackgroundColor::Background;
  bool FAccentLine = false;
  std::int32_t FLineWidth = 8;
};

} // namespace lum
