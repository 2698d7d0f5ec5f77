#pragma once
// TPanel (a windowed container that paints its bevels and caption) and TLabel (windowless text).

#include "platform/win32/Controls.h"

namespace plat {

enum class TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum class TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };

class TPanel : public TCustomControl {
public:
  explicit TPanel(TComponent* AOwner);

  TBevelCut BevelOuter() const noexcept { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  TBevelCut BevelInner() const noexcept { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  int BevelWidth() const noexcept { return FBevelWidth; }
  void SetBevelWidth(int v);
  bool ShowCaption() const noexcept { return FShowCaption; }
  void SetShowCaption(bool v);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment v);
  TVerticalAlignment VerticalAlignment() const noexcept { return FVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment v);
  // Off: a resize repaints only the uncovered parts.
  bool FullRepaint() const noexcept { return FFullRepaint; }
  void SetFullRepaint(bool v) { FFullRepaint = v; }
  // On: the panel is filled with its parent's colour instead of its own, so it blends into the parent.
  bool ParentBackground() const noexcept { return FParentBackground; }
  void SetParentBackground(bool v);
  // The colour the panel fills with.
  TColor BackgroundColor() const;

protected:
  void Paint() override;
  void Resize() override;
  void ParentColorChanged() override;
  // The client area inside the bevels.
  TRect AlignRect() const override;

private:
  int BevelSize() const;

  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  TBevelCut FBevelInner = TBevelCut::bvNone;
  int FBevelWidth = 1;
  bool FShowCaption = true;
  TAlignment FAlignment = TAlignment::taCenter;
  TVerticalAlignment FVerticalAlignment = TVerticalAlignment::taVerticalCenter;
  bool FFullRepaint = true;
  bool FParentBackground = true;
};

class TLabel : public TGraphicControl {
public:
  explicit TLabel(TComponent* AOwner);

  // On: the label sizes itself to its text (its width stays while WordWrap is on; an aligned label keeps
  // the size its alignment gives).
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool v);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment v);
  TTextLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TTextLayout v);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool v);
  // On: only the text is painted; off: the label's area is filled with Color first.
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool v);
  // On: "&" marks the next character as a mnemonic (underlined); "&&" is a literal ampersand.
  bool ShowAccelChar() const noexcept { return FShowAccelChar; }
  void SetShowAccelChar(bool v);

  // DrawText flags for the label's settings (without the vertical layout).
  UINT TextFlags() const;

  // The text's size for a given width (word wrap) with the label's font.
  TRect MeasureText(int Width) const;

protected:
  void Paint() override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  void AdjustSize() override;
  void Loaded() override;

private:
  bool FAutoSize = true;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  TTextLayout FLayout = TTextLayout::tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  bool FShowAccelChar = true;
};

} // namespace plat
