/*
 * Wraps GDI drawing: fonts, pens and brushes, the canvas that selects them into a device context,
 * and a bitmap held in a DIB section. Tools make their GDI handle on first use and drop it on a
 * change, after telling the owning canvas to deselect it. Canvas drawing goes through
 * RequireState, which obtains the DC and selects the tools that are missing. A bitmap draws
 * through a canvas of its own, which reports back so that the bitmap counts as modified. Different
 * kinds of graphic convert into one another through TRawImage.
 */
#include "platform/win32/Graphics.h"
#include "platform/win32/TextRuns.h"

#include "platform/Streams.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace plat {

TColor ColorToRGB(TColor color) noexcept {
  // The low byte of a system colour is the index GetSysColor takes; other colours just lose their
  // top byte.
  if (IsSystemColor(color)) return TColor(::GetSysColor(int(color & 0xFF)));
  return color & 0x00FFFFFFu;
}

// Scales the three colour bytes by alpha, rounded to nearest: 200 at alpha 128 gives (25600 + 127)
// / 255 = 100. Opaque pixels are left as they are.
void PremultiplyPixels(std::uint8_t* p, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    p[0] = std::uint8_t((p[0] * a + 127) / 255);
    p[1] = std::uint8_t((p[1] * a + 127) / 255);
    p[2] = std::uint8_t((p[2] * a + 127) / 255);
  }
}

// Reverses PremultiplyPixels as far as rounding allows: 100 at alpha 128 gives (25500 + 64) / 128
// = 199, not the 200 it began as. Colour under alpha 0 cannot be recovered and becomes black.
void UnpremultiplyPixels(std::uint8_t* p, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    // A colour byte larger than its alpha would come out above 255, hence the cap.
    for (int c = 0; c < 3; ++c)
      p[c] = std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
  }
}

// ---- GDI tools -----------------------------------------------------------------------------------------

void TGraphicsObject::Changed() {
  // The owner goes first: it puts the DC's old tool back, because a GDI object must not be deleted
  // while it is selected. OnChange comes last, so a handler that asks for the handle gets a new
  // one.
  if (OwnerNotify) OwnerNotify();
  FreeHandle();
  if (OnChange) OnChange(this);
}

TFont::TFont() : FName(L"Segoe UI"), FHeight(-12) {}
TFont::~TFont() {
  // A canvas that selected this font deselects it before its own tools die (members of the canvas).
}

void TFont::Assign(const TPersistent& other) {
  const auto* src = dynamic_cast<const TFont*>(&other);
  if (!src) return TPersistent::Assign(other);
  if (src == this) return;
  const TFont& source = *src;
  FName = source.FName;
  FHeight = source.FHeight;
  FStyle = source.FStyle;
  FColor = source.FColor;
  FQuality = source.FQuality;
  FOrientation = source.FOrientation;
  Changed();
}

void TFont::AssignLogFont(const LOGFONTW& lf) {
  // A face name may fill the whole array without a terminator, so the length is bounded.
  FName.assign(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
  FHeight = lf.lfHeight;
  // Weight shrinks to bold or not: 600 becomes normal, and 900 comes back from GetLogFont as
  // FW_BOLD, 700.
  FStyle = TFontStyles((lf.lfWeight >= FW_BOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                       (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
  FOrientation = lf.lfEscapement;
  switch (lf.lfQuality) {
  case DRAFT_QUALITY:
    FQuality = TFontQuality::fqDraft;
    break;
  case PROOF_QUALITY:
    FQuality = TFontQuality::fqProof;
    break;
  case NONANTIALIASED_QUALITY:
    FQuality = TFontQuality::fqNonAntialiased;
    break;
  case ANTIALIASED_QUALITY:
    FQuality = TFontQuality::fqAntialiased;
    break;
  case CLEARTYPE_QUALITY:
    FQuality = TFontQuality::fqClearType;
    break;
  default:
    FQuality = TFontQuality::fqDefault;
    break;
  }
  Changed();
}

LOGFONTW TFont::GetLogFont() const {
  LOGFONTW lf{};
  lf.lfHeight = FHeight;
  lf.lfEscapement = FOrientation;
  lf.lfOrientation = FOrientation;
  lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
  lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  // Indexed by TFontQuality, so the order here must follow the enum.
  static constexpr BYTE qualities[] = {DEFAULT_QUALITY,        DRAFT_QUALITY,       PROOF_QUALITY,
                                       NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY};
  lf.lfQuality = qualities[int(FQuality)];
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // One place is left for the terminator, which the zeroed structure supplies; longer names are
  // cut to 31 characters.
  const std::size_t n = std::min<std::size_t>(FName.size(), LF_FACESIZE - 1);
  std::copy_n(FName.c_str(), n, lf.lfFaceName);
  return lf;
}

void TFont::SetName(const String& value) {
  if (value.empty() || value == FName) return;
  FName = value;
  Changed();
}

void TFont::SetHeight(int value) {
  if (value == FHeight) return;
  FHeight = value;
  Changed();
}

// A negative height is the character height without internal leading, which is what a point size
// measures. Height -12 at 96 pixels per inch gives 9 points, and SetSize(9) gives -12 again. A
// positive height answers a negative size.
int TFont::Size() const noexcept {
  return -::MulDiv(FHeight, 72, FPixelsPerInch);
}

void TFont::SetSize(int points) {
  SetHeight(-::MulDiv(points, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

void TFont::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TFont::SetQuality(TFontQuality value) {
  if (value == FQuality) return;
  FQuality = value;
  Changed();
}

void TFont::SetOrientation(int value) {
  if (value == FOrientation) return;
  FOrientation = value;
  Changed();
}

// Only changes how Size and SetSize convert; the pixel height and the handle stay, so no change is
// announced.
void TFont::SetPixelsPerInch(int value) {
  if (value > 0) FPixelsPerInch = value;
}

// The handle is made on first use and reused until Changed frees it. Setters therefore have to
// call Changed, or drawing would go on with the old font.
HFONT TFont::Handle() const {
  if (!FHandle) {
    const LOGFONTW lf = GetLogFont();
    FHandle.Reset(::CreateFontIndirectW(&lf));
    if (!FHandle) throw Exception(L"Cannot create the font \"" + FName + L"\"");
  }
  return FHandle.Get();
}

// Pixels per inch take no part, nor does Assign copy them, so two equal fonts can answer different
// values from Size.
bool TFont::operator==(const TFont& o) const noexcept {
  return FName == o.FName && FHeight == o.FHeight && FStyle == o.FStyle && FColor == o.FColor &&
         FQuality == o.FQuality && FOrientation == o.FOrientation;
}

TPen::~TPen() = default;

void TPen::Assign(const TPersistent& other) {
  const auto* src = dynamic_cast<const TPen*>(&other);
  if (!src) return TPersistent::Assign(other);
  if (src == this) return;
  const TPen& source = *src;
  FColor = source.FColor;
  FWidth = source.FWidth;
  FStyle = source.FStyle;
  Changed();
}

void TPen::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TPen::SetWidth(int value) {
  value = std::max(value, 0);
  if (value == FWidth) return;
  FWidth = value;
  Changed();
}

void TPen::SetStyle(TPenStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

HPEN TPen::Handle() const {
  if (!FHandle) {
    // Indexed by TPenStyle, so the order here must follow the enum.
    static constexpr int styles[] = {PS_SOLID,      PS_DASH, PS_DOT,        PS_DASHDOT,
                                     PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    const int style = styles[int(FStyle)];
    // A system colour is looked up when the pen is made, and the cached handle keeps that value
    // until the next change.
    const COLORREF color = ColorToRGB(FColor);
    const bool dashed =
        FStyle != TPenStyle::psSolid && FStyle != TPenStyle::psClear && FStyle != TPenStyle::psInsideFrame;
    if (dashed && FWidth > 1) {
      // Cosmetic pens cannot be dashed and wide at once.
      LOGBRUSH lb{BS_SOLID, color, 0};
      FHandle.Reset(
          ::ExtCreatePen(DWORD(PS_GEOMETRIC | style | PS_ENDCAP_FLAT), DWORD(FWidth), &lb, 0, nullptr));
    } else {
      // Width 0 gives a pen one pixel wide whatever the DC's scaling.
      FHandle.Reset(::CreatePen(style, FWidth, color));
    }
    if (!FHandle) throw Exception(L"Cannot create a pen");
  }
  return FHandle.Get();
}

TBrush::~TBrush() = default;

void TBrush::Assign(const TPersistent& other) {
  const auto* src = dynamic_cast<const TBrush*>(&other);
  if (!src) return TPersistent::Assign(other);
  if (src == this) return;
  const TBrush& source = *src;
  FColor = source.FColor;
  FStyle = source.FStyle;
  Changed();
}

void TBrush::SetColor(TColor value) {
  // A clear brush goes on even when the colour is the same, since it still has to become solid.
  if (value == FColor && FStyle != TBrushStyle::bsClear) return;
  FColor = value;
  // Giving a hollow brush a colour makes it solid, which is what anyone setting a colour wants.
  if (FStyle == TBrushStyle::bsClear) FStyle = TBrushStyle::bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}

HBRUSH TBrush::Handle() const {
  // The stock brush belongs to the system, so it is returned directly and not put into FHandle.
  if (FStyle == TBrushStyle::bsClear) return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  if (!FHandle) {
    const COLORREF color = ColorToRGB(FColor);
    if (FStyle == TBrushStyle::bsSolid) {
      FHandle.Reset(::CreateSolidBrush(color));
    } else {
      // Indexed by TBrushStyle; clear and solid brushes have been dealt with before this point.
      static constexpr int hatches[] = {
          0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
      FHandle.Reset(::CreateHatchBrush(hatches[int(FStyle)], color));
    }
    if (!FHandle) throw Exception(L"Cannot create a brush");
  }
  return FHandle.Get();
}

// ---- TCanvas -------------------------------------------------------------------------------------------

TCanvas::TCanvas() {
  // Each tool tells the canvas before its handle goes away. The canvas selects the DC's original
  // object again and clears the flag, so the next RequireState selects the tool's new handle. The
  // flag and the saved old object belong together: the saved one counts only while the flag is
  // set.
  FPen.OwnerNotify = [this] {
    if (FHandle && (FState & csPenValid)) {
      ::SelectObject(FHandle, FOldPen);
      FOldPen = nullptr;
      FState &= ~unsigned(csPenValid);
    }
  };
  FBrush.OwnerNotify = [this] {
    if (FHandle && (FState & csBrushValid)) {
      ::SelectObject(FHandle, FOldBrush);
      FOldBrush = nullptr;
      FState &= ~unsigned(csBrushValid);
    }
  };
  FFont.OwnerNotify = [this] {
    if (FHandle && (FState & csFontValid)) {
      ::SelectObject(FHandle, FOldFont);
      FOldFont = nullptr;
      FState &= ~unsigned(csFontValid);
    }
  };
}

TCanvas::~TCanvas() {
  // Runs while the tool members are still alive, since they are destroyed after this body. The DC
  // itself is not released here.
  DeselectHandles();
}

HDC TCanvas::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

// Switches to another DC after restoring the tools of the current one; null detaches the canvas.
// The new DC gets its tools at the next drawing call.
void TCanvas::SetHandle(HDC dc) {
  if (dc == FHandle) return;
  DeselectHandles();
  FHandle = dc;
}

// A canvas without a DC can draw only if a derived class overrides this and calls SetHandle.
void TCanvas::CreateHandle() {
  throw EInvalidOperation(L"Canvas does not allow drawing");
}

void TCanvas::DeselectHandles() noexcept {
  if (FHandle) {
    if (FState & csPenValid) ::SelectObject(FHandle, FOldPen);
    if (FState & csBrushValid) ::SelectObject(FHandle, FOldBrush);
    if (FState & csFontValid) ::SelectObject(FHandle, FOldFont);
  }
  FOldPen = FOldBrush = FOldFont = nullptr;
  FState = 0;
}

// Readies the DC for a drawing call; state names the tools it uses, and 0 asks just for the DC.
void TCanvas::RequireState(unsigned state) {
  const HDC dc = Handle();
  // Only tools not yet selected are selected. Doing it twice would save the canvas's own pen as
  // the old one, and the DC could never get its original back.
  const unsigned need = state & ~FState;
  if (need & csPenValid) {
    FOldPen = ::SelectObject(dc, FPen.Handle());
    FState |= csPenValid;
  }
  if (need & csBrushValid) {
    ::UnrealizeObject(FBrush.Handle());
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    FOldBrush = ::SelectObject(dc, FBrush.Handle());
    FState |= csBrushValid;
  }
  if (need & csFontValid) {
    FOldFont = ::SelectObject(dc, FFont.Handle());
    FState |= csFontValid;
  }
  // Text colour is a setting of the DC and not part of the font handle, so it is set on each call
  // that needs the font, even one already selected.
  if (state & csFontValid) ::SetTextColor(dc, ColorToRGB(FFont.Color()));
  // Only a solid brush paints behind text and in the gaps of hatches and dashed lines; with the
  // other styles what lies beneath shows through.
  if (state & csBrushValid) {
    ::SetBkColor(dc, ColorToRGB(FBrush.Color()));
    ::SetBkMode(dc, FBrush.Style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT);
  }
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequireState(csBrushValid);
  const RECT rc = r;
  ::FillRect(FHandle, &rc, FBrush.Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequireState(csBrushValid);
  const RECT rc = r;
  ::FrameRect(FHandle, &rc, FBrush.Handle());
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  // The pen draws the outline and the brush fills the inside. As usual in GDI, x2 and y2 lie just
  // outside the shape.
  RequireState(csPenValid | csBrushValid);
  ::Rectangle(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  RequireState(csPenValid | csBrushValid);
  ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Ellipse(const TRect& r) {
  Changing();
  RequireState(csPenValid | csBrushValid);
  ::Ellipse(FHandle, r.Left, r.Top, r.Right, r.Bottom);
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  // Moving the pen position draws nothing, so no change is announced.
  RequireState(0);
  ::MoveToEx(FHandle, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush is needed too, because its colour and mode decide how the gaps of a dashed pen look.
  // GDI leaves out the end point itself.
  RequireState(csPenValid | csBrushValid);
  ::LineTo(FHandle, x, y);
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  Changing();
  RequireState(csPenValid | csBrushValid);
  std::vector<POINT> pts(points.begin(), points.end());
  ::Polygon(FHandle, pts.data(), int(pts.size()));
  Changed();
}

TColor TCanvas::Pixel(int x, int y) {
  RequireState(0);
  // Outside the clipping region GetPixel answers CLR_INVALID, which is passed on as if it were a
  // colour.
  return TColor(::GetPixel(FHandle, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  Changing();
  RequireState(0);
  ::SetPixelV(FHandle, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::TextOut(int x, int y, const String& text) {
  Changing();
  RequireState(csFontValid | csBrushValid);
  ::ExtTextOutW(FHandle, x, y, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
  Changed();
}

void TCanvas::TextRect(const TRect& r, int x, int y, const String& text) {
  Changing();
  RequireState(csFontValid | csBrushValid);
  const RECT rc = r;
  // With a solid brush the whole rectangle is filled, even where the text does not reach.
  const UINT opts = ETO_CLIPPED | (FBrush.Style() == TBrushStyle::bsSolid ? ETO_OPAQUE : 0);
  ::ExtTextOutW(FHandle, x, y, opts, &rc, text.c_str(), UINT(text.size()), nullptr);
  Changed();
}

int TCanvas::DrawText(const String& text, TRect& r, UINT flags) {
  // With DT_CALCRECT the call only measures, so neither Changing nor Changed is raised.
  if (!(flags & DT_CALCRECT)) Changing();
  RequireState(csFontValid | csBrushValid);
  // DT_MODIFYSTRING and DT_END_ELLIPSIS may write up to four characters more than the text.
  std::vector<wchar_t> buffer(text.begin(), text.end());
  buffer.resize(text.size() + 5, L'\0');
  RECT rc = r;
  // One line without a cut: characters the font lacks are drawn in a fallback face, run by run.
  constexpr UINT kWholeLine =
      DT_SINGLELINE | DT_WORDBREAK | DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS | DT_MODIFYSTRING;
  // DrawTextLine is used only when, of these flags, DT_SINGLELINE alone is set, and DT_NOPREFIX as
  // well. A text with ellipses, word breaks or ampersand prefixes stays with DrawTextW.
  const int height = (flags & kWholeLine) == DT_SINGLELINE && (flags & DT_NOPREFIX)
                         ? DrawTextLine(FHandle, text, rc, flags)
                         : ::DrawTextW(FHandle, buffer.data(), int(text.size()), &rc, flags);
  // The rectangle goes back to the caller, who reads the measured size from it after DT_CALCRECT.
  r = rc;
  if (!(flags & DT_CALCRECT)) Changed();
  return height;
}

TSize TCanvas::TextExtent(const String& text) {
  RequireState(csFontValid);
  SIZE s{};
  ::GetTextExtentPoint32W(FHandle, text.c_str(), int(text.size()), &s);
  return {s.cx, s.cy};
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  Changing();
  RequireState(0);
  graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
  Changed();
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic, std::uint8_t opacity) {
  StretchDraw(Bounds(x, y, graphic.Width(), graphic.Height()), graphic, opacity);
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  Changing();
  RequireState(0);
  graphic.Draw(*this, r);
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic, std::uint8_t opacity) {
  if (graphic.Empty()) return;
  Changing();
  RequireState(0);
  // Full opacity takes the ordinary path, where a bitmap still heeds its see-through colour and
  // the canvas's copy mode; blending uses neither.
  if (opacity == 255)
    graphic.Draw(*this, r);
  else
    graphic.DrawTransparent(*this, r, opacity);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  Changing();
  RequireState(0);
  // Asking the source for its handle may create its DC, as a bitmap's canvas does on first use.
  const HDC src = source.Handle();
  if (dest.Width() == sourceRect.Width() && dest.Height() == sourceRect.Height()) {
    ::BitBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), src, sourceRect.Left, sourceRect.Top,
             FCopyMode);
  } else {
    ::StretchBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), src, sourceRect.Left,
                 sourceRect.Top, sourceRect.Width(), sourceRect.Height(), FCopyMode);
  }
  Changed();
}

TRect TCanvas::ClipRect() {
  RequireState(0);
  RECT rc{};
  ::GetClipBox(FHandle, &rc);
  return rc;
}

// ---- TGraphic ------------------------------------------------------------------------------------------

void TGraphic::SetSize(int, int) {
  throw EInvalidOperation(L"A " + ClassName() + L" cannot be resized");
}

void TGraphic::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  Changed();
}

// Setting it counts as a change and raises OnChange; clearing it is silent.
void TGraphic::SetModified(bool value) {
  if (value)
    Changed();
  else
    FModified = false;
}

void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}

// Fallback for graphics without blending of their own: the pixels are copied into a temporary
// bitmap on every call. A graphic that offers no raw image draws nothing.
void TGraphic::DrawTransparent(TCanvas& canvas, const TRect& r, std::uint8_t opacity) const {
  TRawImage raw;
  if (!GetRawImage(raw)) return;
  TBitmap temp;
  temp.SetRawImage(raw);
  temp.DrawTransparent(canvas, r, opacity);
}

void TGraphic::Assign(const TPersistent& other) {
  const auto* source = dynamic_cast<const TGraphic*>(&other);
  if (!source) return TPersistent::Assign(other);
  if (source == this) return;
  TRawImage raw;
  // Any graphic that can give its pixels converts into any that can take them. The default
  // SetRawImage refuses, so an unsupported target ends in AssignError.
  if (!source->GetRawImage(raw) || !SetRawImage(raw)) AssignError(source);
  Changed();
}

bool TGraphic::SetRawImage(const TRawImage&) {
  return false;
}

void TGraphic::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

void TGraphic::SaveToFile(const String& fileName) const {
  // Encode first: a failure then leaves an existing file as it was.
  TMemoryStream encoded;
  SaveToStream(encoded);
  encoded.SaveToFile(fileName);
}

// ---- TBitmap -------------------------------------------------------------------------------------------

// The canvas of a bitmap: a memory DC with the DIB section selected, made when first needed and dropped
// whenever the bitmap makes a new DIB section.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& owner) : FOwner(owner) {
    // Drawing on the canvas thus marks the bitmap as modified and reaches its OnChange.
    OnChange = [this](TObject*) { FOwner.CanvasChanged(); };
  }
  ~TBitmapCanvas() override { FreeContext(); }

  // The order matters: tools out first, then the section, and the DC is deleted last. The bitmap
  // calls this before it replaces or gives away its section, which must not stay selected in a DC.
  void FreeContext() noexcept {
    if (!FDC) return;
    DeselectHandles();
    SetHandle(nullptr);
    if (FOldBitmap) ::SelectObject(FDC.Get(), FOldBitmap);
    FOldBitmap = nullptr;
    FDC.Reset();
  }

protected:
  void CreateHandle() override {
    THMemoryDC dc(::CreateCompatibleDC(nullptr));
    if (!dc) throw Exception(L"Cannot create a drawing context for a bitmap");
    // An empty bitmap has no section; the new DC then keeps its default one-pixel bitmap, and
    // there is nothing to restore later.
    FOldBitmap = FOwner.Handle() ? ::SelectObject(dc.Get(), FOwner.Handle()) : nullptr;
    FDC = std::move(dc);
    SetHandle(FDC.Get());
  }

private:
  TBitmap& FOwner;
  THMemoryDC FDC;
  HGDIOBJ FOldBitmap = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  FPixelFormat = format;
  Recreate(width, height, format, false);
}

TBitmap::~TBitmap() {
  // The canvas goes before the section, which is still selected in the canvas's DC.
  FCanvas.reset();
}

// Builds the new section completely before touching the members, so an exception leaves the bitmap
// as it was. Negative sides count as 0, and a side of 0 gives a bitmap without a section. Callers
// announce the change themselves, and FAlphaFormat is theirs to set.
void TBitmap::Recreate(int width, int height, TPixelFormat format, bool keepPixels) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Before any arithmetic on the sides: within the rule a row's bytes fit an int.
  CheckImageSize(width, height, L"Bitmap", TEmptyImage::Allowed);
  const int bpp = format == TPixelFormat::pf32bit ? 32 : 24;
  // DIB rows are padded to whole groups of 4 bytes: 5 pixels at 24 bits make 120 bits, (120 + 31)
  // / 32 = 4 groups, so 16 bytes for 15 in use.
  const int stride = ((width * bpp + 31) / 32) * 4;
  THBitmap handle;
  std::uint8_t* bits = nullptr;
  if (width > 0 && height > 0) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height; // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = WORD(bpp);
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    handle.Reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0));
    if (!handle || !p)
      throw EOutOfResources(L"Cannot create a bitmap of " + std::to_wstring(width) + L" x " +
                            std::to_wstring(height) + L" pixels");
    bits = static_cast<std::uint8_t*>(p);
    std::memset(bits, 0, std::size_t(stride) * std::size_t(height));
  }
  if (keepPixels && FBits && bits) {
    ::GdiFlush();
    // The part common to both sizes is kept, anchored at the top left; the rest stays zero.
    const int rows = std::min(height, FHeight);
    const int cols = std::min(width, FWidth);
    const int oldBpp = BytesPerPixel();
    const int newBpp = bpp / 8;
    for (int y = 0; y < rows; ++y) {
      // Row y from the top lives at (height - 1 - y) rows from the start of a bottom-up DIB.
      const std::uint8_t* src = FBits + std::size_t(FHeight - 1 - y) * std::size_t(FStride);
      std::uint8_t* dst = bits + std::size_t(height - 1 - y) * std::size_t(stride);
      if (oldBpp == newBpp) {
        std::memcpy(dst, src, std::size_t(cols) * std::size_t(newBpp));
      } else {
        for (int x = 0; x < cols; ++x) {
          dst[x * newBpp + 0] = src[x * oldBpp + 0];
          dst[x * newBpp + 1] = src[x * oldBpp + 1];
          dst[x * newBpp + 2] = src[x * oldBpp + 2];
          // A 24-bit source has no alpha, so its pixels become opaque.
          if (newBpp == 4) dst[x * 4 + 3] = 255;
        }
      }
    }
  }
  // Frees the DC first, since the assignment below gives up the old section. The canvas object
  // itself survives and makes a new DC when next used.
  if (FCanvas) FCanvas->FreeContext();
  FHandle = std::move(handle);
  FBits = bits;
  FWidth = width;
  FHeight = height;
  FStride = stride;
  FPixelFormat = format;
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  Recreate(width, height, FPixelFormat, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == FPixelFormat) return;
  Recreate(FWidth, FHeight, value, true);
  Changed();
}

// Converts the pixels in place when the format changes to or from premultiplied. Between the other
// formats only the label changes and the bytes stay.
void TBitmap::SetAlphaFormat(TAlphaFormat value) {
  if (value == FAlphaFormat) return;
  if (FPixelFormat == TPixelFormat::pf32bit && FBits) {
    ::GdiFlush();
    for (int y = 0; y < FHeight; ++y) {
      std::uint8_t* row = FBits + std::size_t(y) * std::size_t(FStride);
      if (value == TAlphaFormat::afPremultiplied)
        PremultiplyPixels(row, std::size_t(FWidth));
      else if (FAlphaFormat == TAlphaFormat::afPremultiplied)
        UnpremultiplyPixels(row, std::size_t(FWidth));
    }
  }
  FAlphaFormat = value;
  Changed();
}

// Counts y from the top although the section is stored bottom-up: with 10 rows, row 0 starts 9
// strides in. The pointer is valid only until the section is replaced, as SetSize and
// SetPixelFormat do.
std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= FHeight || !FBits)
    throw EInvalidOperation(L"Scan line index out of range: " + std::to_wstring(y));
  ::GdiFlush(); // GDI may still be drawing into the section
  return FBits + std::size_t(FHeight - 1 - y) * std::size_t(FStride);
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
  return const_cast<TBitmap*>(this)->ScanLine(y);
}

// Hands the section to the caller, who must delete it, and leaves this bitmap empty.
HBITMAP TBitmap::ReleaseHandle() {
  if (FCanvas) FCanvas->FreeContext();
  ::GdiFlush();
  HBITMAP h = FHandle.Release();
  FBits = nullptr;
  FWidth = FHeight = FStride = 0;
  Changed();
  return h;
}

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  return *FCanvas;
}

void TBitmap::CanvasChanged() {
  Changed();
}

void TBitmap::BlendInto(HDC dc, const TRect& r, std::uint8_t opacity) const {
  const bool alpha = FPixelFormat == TPixelFormat::pf32bit && FAlphaFormat != TAlphaFormat::afIgnored;
  // AlphaBlend expects colours already multiplied by alpha, so straight alpha goes through a
  // converted copy. The copy is premultiplied and cannot enter this branch again, so the recursion
  // ends after one step.
  if (FAlphaFormat == TAlphaFormat::afDefined && alpha) {
    TBitmap premultiplied;
    premultiplied.Assign(*this);
    premultiplied.SetAlphaFormat(TAlphaFormat::afPremultiplied);
    premultiplied.BlendInto(dc, r, opacity);
    return;
  }
  // The opacity applies to the whole picture, on top of each pixel's alpha when there is one;
  // without AC_SRC_ALPHA the fourth byte is ignored.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, opacity, BYTE(alpha ? AC_SRC_ALPHA : 0)};
  HDC src = const_cast<TBitmap*>(this)->Canvas().Handle();
  ::AlphaBlend(dc, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight, bf);
}

// Chooses among three ways: blending for a bitmap with usable alpha, a see-through colour when
// Transparent is set, and otherwise a plain copy with the canvas's copy mode.
void TBitmap::Draw(TCanvas& canvas, const TRect& r) const {
  if (Empty() || r.IsEmpty()) return;
  const HDC dc = canvas.Handle();
  if (SupportsPartialTransparency()) {
    BlendInto(dc, r, 255);
    return;
  }
  // Reading needs the bitmap's own DC, which may be made here; the cast is for that and the pixels
  // do not change.
  HDC src = const_cast<TBitmap*>(this)->Canvas().Handle();
  if (Transparent()) {
    // Without alpha, the colour of the bottom-left pixel marks what is see-through.
    const COLORREF key = ::GetPixel(src, 0, FHeight - 1);
    ::TransparentBlt(dc, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight, key);
    return;
  }
  if (r.Width() == FWidth && r.Height() == FHeight) {
    ::BitBlt(dc, r.Left, r.Top, FWidth, FHeight, src, 0, 0, canvas.CopyMode());
  } else {
    // The DC's own stretch mode applies; smooth scaling is the GDI+ helpers' business.
    ::StretchBlt(dc, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight, canvas.CopyMode());
  }
}

void TBitmap::DrawTransparent(TCanvas& canvas, const TRect& r, std::uint8_t opacity) const {
  if (Empty() || r.IsEmpty()) return;
  BlendInto(canvas.Handle(), r, opacity);
}

void TBitmap::Assign(const TPersistent& source) {
  if (&source == this) return;
  if (const auto* bmp = dynamic_cast<const TBitmap*>(&source)) {
    Recreate(bmp->FWidth, bmp->FHeight, bmp->FPixelFormat, false);
    if (FBits && bmp->FBits) {
      ::GdiFlush();
      // One block copy is enough because Recreate was given the same size and format, so both
      // strides agree.
      std::memcpy(FBits, bmp->FBits, std::size_t(FStride) * std::size_t(FHeight));
    }
    FAlphaFormat = bmp->FAlphaFormat;
    FIgnorePalette = bmp->FIgnorePalette;
    if (Transparent() != bmp->Transparent()) TGraphic::SetTransparent(bmp->Transparent());
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// Gives four bytes a pixel with straight alpha, rows counted from the top. An empty bitmap still
// answers true, with no pixels.
bool TBitmap::GetRawImage(TRawImage& image) const {
  image.Width = FWidth;
  image.Height = FHeight;
  image.HasAlpha = SupportsPartialTransparency();
  // Filling with 255 makes pixels opaque in advance; the loop overwrites alpha only when the
  // bitmap really has it.
  image.Pixels.assign(std::size_t(FWidth) * std::size_t(FHeight) * 4, 255);
  if (!FBits) return true;
  ::GdiFlush();
  const int bpp = BytesPerPixel();
  for (int y = 0; y < FHeight; ++y) {
    const std::uint8_t* src = ScanLine(y);
    std::uint8_t* dst = image.Row(y);
    for (int x = 0; x < FWidth; ++x) {
      dst[x * 4 + 0] = src[x * bpp + 0];
      dst[x * 4 + 1] = src[x * bpp + 1];
      dst[x * 4 + 2] = src[x * bpp + 2];
      if (image.HasAlpha) dst[x * 4 + 3] = src[x * bpp + 3];
    }
    if (FAlphaFormat == TAlphaFormat::afPremultiplied && image.HasAlpha)
      UnpremultiplyPixels(dst, std::size_t(FWidth));
  }
  return true;
}

// The counterpart of GetRawImage: an image with alpha becomes a 32-bit premultiplied bitmap, one
// without becomes 24-bit.
bool TBitmap::SetRawImage(const TRawImage& image) {
  const TPixelFormat format = image.HasAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
  Recreate(image.Width, image.Height, format, false);
  // Set directly, because SetAlphaFormat would convert pixels; the rows below are premultiplied as
  // they are copied in.
  FAlphaFormat = image.HasAlpha ? TAlphaFormat::afPremultiplied : TAlphaFormat::afIgnored;
  const int bpp = BytesPerPixel();
  for (int y = 0; y < FHeight && FBits; ++y) {
    const std::uint8_t* src = image.Row(y);
    std::uint8_t* dst = ScanLine(y);
    for (int x = 0; x < FWidth; ++x) {
      dst[x * bpp + 0] = src[x * 4 + 0];
      dst[x * bpp + 1] = src[x * 4 + 1];
      dst[x * bpp + 2] = src[x * 4 + 2];
      if (bpp == 4) dst[x * 4 + 3] = src[x * 4 + 3];
    }
    if (image.HasAlpha) PremultiplyPixels(dst, std::size_t(FWidth));
  }
  Changed();
  return true;
}

// Reads into a separate bitmap and assigns it only on success, so a bad file leaves this one
// unchanged.
void TBitmap::LoadFromStream(TStream& stream) {
  const std::vector<std::uint8_t> data = stream.ReadRest();
  const TBmpLayout bmp = ReadBmpLayout(data);
  const TPixelFormat format = bmp.BitCount == 32 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
  TBitmap loaded(bmp.Width, bmp.Height, format);
  const TWindowDC screen(nullptr);
  // GDI converts the file's pixels to the section's format here. SetDIBits requires a bitmap that
  // is not selected in a DC, which holds because loaded has not made a canvas yet. The result is
  // the number of rows copied.
  const int rows =
      ::SetDIBits(screen.Get(), loaded.FHandle.Get(), 0, UINT(bmp.Height), data.data() + bmp.BitsOffset,
                  reinterpret_cast<const BITMAPINFO*>(bmp.Info.data()), DIB_RGB_COLORS);
  if (rows <= 0) throw EInvalidGraphic(L"Bitmap image is not valid");
  Assign(loaded);
}

// Writes the two headers and then the section in one piece, as its rows are already bottom-up and
// padded the way a BMP file stores them. The alpha format is not recorded.
void TBitmap::SaveToStream(TStream& stream) const {
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = FWidth;
  ih.biHeight = FHeight;
  ih.biPlanes = 1;
  ih.biBitCount = WORD(BytesPerPixel() * 8);
  ih.biCompression = BI_RGB;
  ih.biSizeImage = DWORD(FStride) * DWORD(FHeight);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  // For 5 x 2 pixels at 24 bits the rows take 2 * 16 = 32 bytes and the headers 14 + 40 = 54, so
  // the file size is 86.
  fh.bfSize = fh.bfOffBits + ih.biSizeImage;
  stream.WriteBuffer(&fh, sizeof fh);
  stream.WriteBuffer(&ih, sizeof ih);
  if (FBits) {
    ::GdiFlush();
    stream.WriteBuffer(FBits, ih.biSizeImage);
  }
}

} // namespace plat
