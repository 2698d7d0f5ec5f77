#include "platform/win32/StdCtrls.h"
#include "platform/win32/TextRuns.h"

#include <algorithm>

namespace plat {

namespace {

// Draws one bevel ring inside r and moves r inwards by its width.
void DrawBevel(TCanvas& canvas, TRect& r, TBevelCut cut, int width) {
  // Leaves r untouched, in step with BevelSize, which counts nothing for bvNone.
  if (cut == TBevelCut::bvNone) return;
  TColor topLeft = clBtnHighlight, bottomRight = clBtnShadow;
  // Light is taken to fall from the top left, so swapping the two colours turns a raised edge into
  // a sunken one.
  if (cut == TBevelCut::bvLowered) std::swap(topLeft, bottomRight);
  for (int i = 0; i < width; ++i) {
    // bvSpace draws nothing but still moves r inwards, leaving a plain margin as wide as a bevel.
    if (cut != TBevelCut::bvSpace) {
      canvas.Brush().SetStyle(TBrushStyle::bsSolid);
      canvas.Brush().SetColor(topLeft);
      canvas.FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
      canvas.FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
      // Drawn second, so the shadow colour wins the top-right and bottom-left corner pixels that
      // both pairs of lines share.
      canvas.Brush().SetColor(bottomRight);
      canvas.FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
      canvas.FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
    }
    r.Inflate(-1, -1);
  }
}

UINT HorizontalFlags(TAlignment a) {
  switch (a) {
  case TAlignment::taRightJustify:
    return DT_RIGHT;
  case TAlignment::taCenter:
    return DT_CENTER;
  default:
    return DT_LEFT;
  }
}

} // namespace

// ---- TPanel --------------------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle |= csOpaque;
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut v) {
  if (v == FBevelOuter) return;
  FBevelOuter = v;
  // AlignRect depends on the bevels, so aligned children must be placed again; a repaint alone
  // would leave them on the old inset.
  Realign();
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut v) {
  if (v == FBevelInner) return;
  FBevelInner = v;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int v) {
  // Zero and negative widths become 1; a bevel is removed with bvNone, not with width 0.
  v = std::max(v, 1);
  if (v == FBevelWidth) return;
  FBevelWidth = v;
  Realign();
  Invalidate();
}
void TPanel::SetShowCaption(bool v) {
  if (v == FShowCaption) return;
  FShowCaption = v;
  Invalidate();
}
void TPanel::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Invalidate();
}
void TPanel::SetVerticalAlignment(TVerticalAlignment v) {
  if (v == FVerticalAlignment) return;
  FVerticalAlignment = v;
  Invalidate();
}
void TPanel::SetParentBackground(bool v) {
  if (v == FParentBackground) return;
  FParentBackground = v;
  Invalidate();
}

TColor TPanel::BackgroundColor() const {
  return FParentBackground && Parent() ? Parent()->Color() : Color();
}

// A panel showing its parent's colour must repaint here even when its own Color is unchanged.
void TPanel::ParentColorChanged() {
  TCustomControl::ParentColorChanged();
  if (FParentBackground) Invalidate();
}

// Thickness on one side. With both bevels on and FBevelWidth 2 it is 4, so AlignRect cuts a 200 by
// 100 client area to 192 by 92.
int TPanel::BevelSize() const {
  return (FBevelOuter != TBevelCut::bvNone ? FBevelWidth : 0) +
         (FBevelInner != TBevelCut::bvNone ? FBevelWidth : 0);
}

TRect TPanel::AlignRect() const {
  TRect r = ClientRect();
  const int b = BevelSize();
  r.Inflate(-b, -b);
  return r;
}

void TPanel::Resize() {
  TCustomControl::Resize();
  // The right and bottom bevels and a centred caption move with the size, so repainting just the
  // uncovered strip would leave their old pixels behind.
  if (FFullRepaint) Invalidate();
}

void TPanel::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  c.Brush().SetStyle(TBrushStyle::bsSolid);
  c.Brush().SetColor(BackgroundColor());
  c.FillRect(r);
  // Each call shrinks r, so the order counts: the inner ring lands inside the outer one, and the
  // caption gets what remains.
  DrawBevel(c, r, FBevelOuter, FBevelWidth);
  DrawBevel(c, r, FBevelInner, FBevelWidth);
  if (!FShowCaption || Caption().empty()) return;
  c.Brush().SetStyle(TBrushStyle::bsClear);
  // Assigned afresh on each paint and before the grey below, so a disabled panel's text colour
  // does not linger once it is enabled.
  c.Font().Assign(Font());
  // DT_VCENTER and DT_BOTTOM work only together with DT_SINGLELINE. DT_NOPREFIX shows an ampersand
  // as it is.
  UINT flags = HorizontalFlags(FAlignment) | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  flags |= FVerticalAlignment == TVerticalAlignment::taAlignTop      ? DT_TOP
           : FVerticalAlignment == TVerticalAlignment::taAlignBottom ? DT_BOTTOM
                                                                     : DT_VCENTER;
  if (!Enabled()) c.Font().SetColor(clGrayText);
  c.DrawText(Caption(), r, flags);
}

// ---- TLabel --------------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TLabel::SetAutoSize(bool v) {
  if (v == FAutoSize) return;
  FAutoSize = v;
  // Switching off makes this return at once, so the label keeps the size it has.
  AdjustSize();
}
void TLabel::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout v) {
  if (v == FLayout) return;
  FLayout = v;
  Invalidate();
}
void TLabel::SetWordWrap(bool v) {
  if (v == FWordWrap) return;
  FWordWrap = v;
  AdjustSize();
  Invalidate();
}
void TLabel::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  Invalidate();
}
void TLabel::SetShowAccelChar(bool v) {
  if (v == FShowAccelChar) return;
  FShowAccelChar = v;
  AdjustSize();
  Invalidate();
}

UINT TLabel::TextFlags() const {
  UINT flags = HorizontalFlags(FAlignment) | DT_EXPANDTABS;
  flags |= FWordWrap ? DT_WORDBREAK : DT_SINGLELINE;
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  return flags;
}

TRect TLabel::MeasureText(int Width) const {
  TWindowDC dc(nullptr);
  TSelectObject font(dc.Get(), Font().Handle());
  // An empty caption still measures one line, so an empty auto-sized label keeps its height.
  String text = Caption();
  if (text.empty() || (FShowAccelChar && text == L"&")) text += L' ';
  RECT r{0, 0, FWordWrap ? std::max(Width, 1) : 0, 0};
  if (!FWordWrap &&
      !FShowAccelChar) // measured as drawn: with the fallback faces of characters the font lacks
    DrawTextLine(dc.Get(), text, r, TextFlags() | DT_CALCRECT);
  else
    ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &r, TextFlags() | DT_CALCRECT);
  return r;
}

// Replaces just the dimensions that neither wrapping nor alignment fixes. An alTop label 300 wide
// whose text measures 40 by 19 stays 300 wide and becomes 19 high; under alClient both inputs come
// back unchanged.
bool TLabel::CanAutoSize(int& NewWidth, int& NewHeight) {
  if (!FAutoSize) return false;
  const TRect r = MeasureText(NewWidth);
  const bool fixedWidth =
      FWordWrap || Align() == TAlign::alTop || Align() == TAlign::alBottom || Align() == TAlign::alClient;
  const bool fixedHeight =
      Align() == TAlign::alLeft || Align() == TAlign::alRight || Align() == TAlign::alClient;
  if (!fixedWidth) NewWidth = r.Width();
  if (!fixedHeight) NewHeight = r.Height();
  return true;
}

void TLabel::AdjustSize() {
  // Sizing is put off while properties are being loaded; Loaded makes up for it.
  if (IsLoading() || IsDestroying() || !FAutoSize) return;
  int w = Width(), h = Height();
  if (!CanAutoSize(w, h)) return;
  // A right-aligned single line keeps its right edge, so the text stays where it was.
  int left = Left();
  // A label at 100 with width 80 whose text now needs 50 moves to 130, so its right edge stays at
  // 180. Aligned labels are left out because their position comes from the parent.
  if (FAlignment == TAlignment::taRightJustify && !FWordWrap && Align() == TAlign::alNone)
    left += Width() - w;
  SetBounds(left, Top(), w, h);
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustSize();
}

void TLabel::Paint() {
  TCanvas& c = Canvas();
  TRect r = ClientRect();
  if (!FTransparent) {
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(r);
  }
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.Font().Assign(Font());
  if (!Enabled()) c.Font().SetColor(clGrayText);
  const UINT flags = TextFlags();
  // DrawText centres vertically only for single lines, so the offset is worked out here for
  // wrapped text too. In a height of 100, text 20 high moves down 40 for tlCenter and 80 for
  // tlBottom. Text taller than the label gives a negative offset, so its top is cut off.
  if (FLayout != TTextLayout::tlTop) {
    // Measured in a copy, because DT_CALCRECT overwrites the rectangle and r is still needed for
    // drawing.
    TRect m = r;
    String text = Caption().empty() ? String(L" ") : Caption();
    c.DrawText(text, m, flags | DT_CALCRECT);
    const int offset =
        FLayout == TTextLayout::tlBottom ? r.Height() - m.Height() : (r.Height() - m.Height()) / 2;
    r.Top += offset;
  }
  String text = Caption();
  c.DrawText(text, r, flags);
}

} // namespace plat
