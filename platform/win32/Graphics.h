#pragma once
// Colours, geometry, GDI drawing tools, the canvas, and the bitmap.
//
// A TCanvas draws on whatever HDC it is given or creates; its pen, brush and font are selected into the DC
// only while drawing needs them, and are deselected before any of them changes its GDI object, so a GDI
// object is never deleted while selected. TBitmap is always a DIB section (24 or 32 bits, bottom-up rows),
// so its pixels can be read and written directly and handed to GDI+ without copying.

#include "platform/Classes.h"
#include "platform/ImageFormats.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"
#include "platform/win32/Handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class TStream;
class TCanvas;
class TGraphic;
class TBitmap;

// The system refused a GDI object or a bitmap of the asked size.
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

// ---- System colours, and the geometry as the system takes it (the types: platform/Types.h) -----------

// The plain RGB value (top byte 0) of any colour, system colours resolved for the current theme.
TColor ColorToRGB(TColor color) noexcept;

// System colours: the low byte is a GetSysColor index.
constexpr TColor clScrollBar = 0xFF000000 | COLOR_SCROLLBAR;
constexpr TColor clBackground = 0xFF000000 | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = 0xFF000000 | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = 0xFF000000 | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = 0xFF000000 | COLOR_MENU;
constexpr TColor clWindow = 0xFF000000 | COLOR_WINDOW;
constexpr TColor clWindowFrame = 0xFF000000 | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = 0xFF000000 | COLOR_MENUTEXT;
constexpr TColor clWindowText = 0xFF000000 | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = 0xFF000000 | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = 0xFF000000 | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = 0xFF000000 | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = 0xFF000000 | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = 0xFF000000 | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = 0xFF000000 | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = 0xFF000000 | COLOR_BTNFACE;
constexpr TColor clBtnShadow = 0xFF000000 | COLOR_BTNSHADOW;
constexpr TColor clGrayText = 0xFF000000 | COLOR_GRAYTEXT;
constexpr TColor clBtnText = 0xFF000000 | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = 0xFF000000 | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = 0xFF000000 | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = 0xFF000000 | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = 0xFF000000 | COLOR_3DLIGHT;
constexpr TColor clInfoText = 0xFF000000 | COLOR_INFOTEXT;
constexpr TColor clInfoBk = 0xFF000000 | COLOR_INFOBK;
constexpr TColor clHotLight = 0xFF000000 | COLOR_HOTLIGHT;

constexpr TPoint::TPoint(const POINT& p) noexcept : X(p.x), Y(p.y) {}
constexpr TPoint::operator POINT() const noexcept {
  return POINT{X, Y};
}
constexpr TRect::TRect(const RECT& r) noexcept : Left(r.left), Top(r.top), Right(r.right), Bottom(r.bottom) {}
constexpr TRect::operator RECT() const noexcept {
  return RECT{Left, Top, Right, Bottom};
}

// ---- GDI tools -----------------------------------------------------------------------------------------

// The common part of TFont, TPen and TBrush: a lazily made GDI object and two change notifications. The
// owner hook (used by a canvas to deselect the object from its DC) runs before the public OnChange and
// before the old GDI object is freed.
class TGraphicsObject : public TPersistent, public TObject {
public:
  TGraphicsObject() = default;
  TGraphicsObject(const TGraphicsObject&) = delete;
  TGraphicsObject& operator=(const TGraphicsObject&) = delete;

  TNotifyEvent OnChange;
  std::function<void()> OwnerNotify;

protected:
  void Changed();
  virtual void FreeHandle() noexcept = 0;
};

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t; // a combination of TFontStyle bits

enum class TFontQuality : std::uint8_t {
  fqDefault,
  fqDraft,
  fqProof,
  fqNonAntialiased,
  fqAntialiased,
  fqClearType
};

class TFont : public TGraphicsObject {
public:
  TFont();
  ~TFont() override;

  // Copies name, height, style, colour, quality and orientation; keeps this font's PixelsPerInch.
  void Assign(const TPersistent& source) override;
  // Takes the description of a GDI font (as SystemParametersInfo or GetObject give it).
  void AssignLogFont(const LOGFONTW& lf);
  LOGFONTW GetLogFont() const;

  const String& Name() const noexcept { return FName; }
  void SetName(const String& value);
  // Negative: character height in pixels; positive: cell height. Size is in points at PixelsPerInch.
  int Height() const noexcept { return FHeight; }
  void SetHeight(int value);
  int Size() const noexcept;
  void SetSize(int points);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor value);
  TFontQuality Quality() const noexcept { return FQuality; }
  void SetQuality(TFontQuality value);
  // Tenths of a degree, anticlockwise.
  int Orientation() const noexcept { return FOrientation; }
  void SetOrientation(int value);
  // The DPI that Size is measured against; changing it keeps the pixel height.
  int PixelsPerInch() const noexcept { return FPixelsPerInch; }
  void SetPixelsPerInch(int value);

  HFONT Handle() const;
  bool operator==(const TFont& other) const noexcept;

protected:
  void FreeHandle() noexcept override { FHandle.Reset(); }

private:
  String FName;
  int FHeight;
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
  TFontQuality FQuality = TFontQuality::fqDefault;
  int FOrientation = 0;
  int FPixelsPerInch = 96;
  mutable THFont FHandle;
};

enum class TPenStyle : std::uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame
};

class TPen : public TGraphicsObject {
public:
  TPen() = default;
  ~TPen() override;
  void Assign(const TPersistent& source) override;

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor value);
  int Width() const noexcept { return FWidth; }
  void SetWidth(int value);
  TPenStyle Style() const noexcept { return FStyle; }
  void SetStyle(TPenStyle value);

  HPEN Handle() const;

protected:
  void FreeHandle() noexcept override { FHandle.Reset(); }

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
  mutable THPen FHandle;
};

enum class TBrushStyle : std::uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

class TBrush : public TGraphicsObject {
public:
  TBrush() = default;
  ~TBrush() override;
  void Assign(const TPersistent& source) override;

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor value);
  TBrushStyle Style() const noexcept { return FStyle; }
  void SetStyle(TBrushStyle value);

  // bsClear gives the stock hollow brush, which nobody frees.
  HBRUSH Handle() const;

protected:
  void FreeHandle() noexcept override { FHandle.Reset(); }

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
  mutable THBrush FHandle;
};

// ---- Canvas --------------------------------------------------------------------------------------------

class TCanvas : public TObject {
public:
  TCanvas();
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The DC to draw on (also for GDI+); made on first use by CreateHandle when the canvas has none.
  HDC Handle();
  // Attaches a DC that someone else owns (a paint DC, a window DC); null detaches.
  void SetHandle(HDC dc);
  bool HandleAllocated() const noexcept { return FHandle != nullptr; }

  TPen& Pen() noexcept { return FPen; }
  TBrush& Brush() noexcept { return FBrush; }
  TFont& Font() noexcept { return FFont; }
  void SetFont(const TFont& font) { FFont.Assign(font); }
  DWORD CopyMode() const noexcept { return FCopyMode; }
  void SetCopyMode(DWORD rop) noexcept { FCopyMode = rop; }

  // Fills with the brush, no outline.
  void FillRect(const TRect& r);
  // A one-pixel frame in the brush's colour.
  void FrameRect(const TRect& r);
  // Outline with the pen, interior with the brush.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  // x3, y3: width and height of the corner ellipse.
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void RoundRect(const TRect& r, int cx, int cy) { RoundRect(r.Left, r.Top, r.Right, r.Bottom, cx, cy); }
  void Ellipse(const TRect& r);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polygon(const std::vector<TPoint>& points);
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);

  // Text in the font's colour; the background is the brush's unless the brush is bsClear.
  void TextOut(int x, int y, const String& text);
  void TextRect(const TRect& r, int x, int y, const String& text);
  // DrawTextW with its DT_ flags; with DT_CALCRECT r receives the measured bounds. Returns the text height.
  int DrawText(const String& text, TRect& r, UINT flags);
  TSize TextExtent(const String& text);
  int TextWidth(const String& text) { return TextExtent(text).cx; }
  int TextHeight(const String& text) { return TextExtent(text).cy; }

  // A graphic at its own size, or stretched into a rectangle; with an opacity below 255 blended at that
  // constant opacity (combined with its own alpha, if it has one).
  void Draw(int x, int y, const TGraphic& graphic);
  void Draw(int x, int y, const TGraphic& graphic, std::uint8_t opacity);
  void StretchDraw(const TRect& r, const TGraphic& graphic);
  void StretchDraw(const TRect& r, const TGraphic& graphic, std::uint8_t opacity);
  // Copies a part of another canvas with the copy mode, stretching as needed.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

  // The part of the canvas that drawing can reach (the DC's clip box).
  TRect ClipRect();

  // Before and after each drawing operation.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;
  void Changing();
  void Changed();

protected:
  // Makes a DC for a canvas that has none; the default raises EInvalidOperation.
  virtual void CreateHandle();
  // Puts the DC's original objects back; called before the DC goes away or a tool changes.
  void DeselectHandles() noexcept;

private:
  enum : unsigned { csPenValid = 1, csBrushValid = 2, csFontValid = 4 };
  void RequireState(unsigned state);

  HDC FHandle = nullptr;
  unsigned FState = 0;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  DWORD FCopyMode = SRCCOPY;
  HGDIOBJ FOldPen = nullptr;
  HGDIOBJ FOldBrush = nullptr;
  HGDIOBJ FOldFont = nullptr;
};

// ---- Graphics ------------------------------------------------------------------------------------------

// Straight (not premultiplied) 32-bit pixels, blue-green-red-alpha, top row first, no padding: the common
// form through which the graphic kinds convert into one another.
struct TRawImage {
  int Width = 0;
  int Height = 0;
  bool HasAlpha = false; // false: every alpha is 255
  std::vector<std::uint8_t> Pixels;

  std::uint8_t* Row(int y) noexcept { return Pixels.data() + std::size_t(y) * std::size_t(Width) * 4; }
  const std::uint8_t* Row(int y) const noexcept {
    return Pixels.data() + std::size_t(y) * std::size_t(Width) * 4;
  }
};

class TGraphic : public TPersistent, public TObject {
public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
  // Graphics that cannot be resized raise EInvalidOperation.
  virtual void SetSize(int width, int height);
  void SetWidth(int w) { SetSize(w, Height()); }
  void SetHeight(int h) { SetSize(Width(), h); }

  // Whether the graphic is drawn with its transparent parts showing what lies beneath.
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool value);
  // Whether the graphic can carry alpha between 0 and 255 (not just on/off).
  virtual bool SupportsPartialTransparency() const { return false; }

  // Draws the whole graphic stretched into r.
  virtual void Draw(TCanvas& canvas, const TRect& r) const = 0;
  // As Draw, at a constant opacity; the default goes through a premultiplied 32-bit copy.
  virtual void DrawTransparent(TCanvas& canvas, const TRect& r, std::uint8_t opacity) const;

  // Takes the content of another graphic, converting kinds where possible; raises EConvertError otherwise.
  void Assign(const TPersistent& source) override;
  // A new graphic of the same kind and content (TCloneByAssign, for every kind that Assign copies whole).
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
  // The pixels of the graphic; false when it has none to give.
  virtual bool GetRawImage(TRawImage& image) const = 0;
  // Replaces the content with these pixels; false when the kind cannot hold them.
  virtual bool SetRawImage(const TRawImage& image);

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const = 0;
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;

  bool Modified() const noexcept { return FModified; }
  void SetModified(bool value);
  TNotifyEvent OnChange;

protected:
  // Marks the graphic modified and fires OnChange.
  void Changed();

private:
  bool FTransparent = false;
  bool FModified = false;
};

// The base of a graphic of kind Self whose Clone is a new, empty Self that takes the content through Assign.
template <class Self> class TCloneByAssign : public TGraphic {
public:
  std::unique_ptr<TGraphic> Clone() const override {
    auto copy = std::make_unique<Self>();
    copy->Assign(static_cast<const Self&>(*this));
    return copy;
  }

protected:
  TCloneByAssign() = default;
};

enum class TPixelFormat : std::uint8_t { pf24bit, pf32bit };
enum class TAlphaFormat : std::uint8_t {
  afIgnored,      // the fourth byte is not alpha: drawn opaque
  afDefined,      // straight alpha
  afPremultiplied // colour bytes already multiplied by alpha / 255
};
enum class TBitmapHandleType : std::uint8_t { bmDIB, bmDDB };

class TBitmapCanvas;

class TBitmap : public TCloneByAssign<TBitmap> {
public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf32bit);
  ~TBitmap() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Keeps the pixels that still fit (top-left anchored); new pixels are zero.
  void SetSize(int width, int height) override;
  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat value);
  TAlphaFormat AlphaFormat() const noexcept { return FAlphaFormat; }
  // Moving to afPremultiplied multiplies the pixels; moving away from it divides them again.
  void SetAlphaFormat(TAlphaFormat value);
  // Always a DIB section; bmDDB is accepted and kept as a DIB.
  TBitmapHandleType HandleType() const noexcept { return TBitmapHandleType::bmDIB; }
  void SetHandleType(TBitmapHandleType) noexcept {}
  bool IgnorePalette() const noexcept { return FIgnorePalette; }
  void SetIgnorePalette(bool value) noexcept { FIgnorePalette = value; }
  bool SupportsPartialTransparency() const override {
    return FPixelFormat == TPixelFormat::pf32bit && FAlphaFormat != TAlphaFormat::afIgnored;
  }

  // Row y (0 = top) of the pixels; rows lie bottom-up in memory, each padded to 4 bytes.
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;
  int BytesPerLine() const noexcept { return FStride; }
  // Bytes of one pixel: 3 or 4.
  int BytesPerPixel() const noexcept { return FPixelFormat == TPixelFormat::pf32bit ? 4 : 3; }

  HBITMAP Handle() const noexcept { return FHandle.Get(); }
  // Gives up the DIB section to the caller; the bitmap becomes empty.
  [[nodiscard]] HBITMAP ReleaseHandle();
  TCanvas& Canvas();

  void Draw(TCanvas& canvas, const TRect& r) const override;
  void DrawTransparent(TCanvas& canvas, const TRect& r, std::uint8_t opacity) const override;
  void Assign(const TPersistent& source) override;
  bool GetRawImage(TRawImage& image) const override;
  bool SetRawImage(const TRawImage& image) override;
  // Windows bitmap files (BMP): reads 1- to 32-bit uncompressed and RLE images, writes 24 or 32 bits.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // Called by the canvas after drawing so that observers of the bitmap see the change.
  void CanvasChanged();

private:
  friend class TBitmapCanvas;
  void Recreate(int width, int height, TPixelFormat format, bool keepPixels);
  void BlendInto(HDC dc, const TRect& r, std::uint8_t opacity) const;

  int FWidth = 0;
  int FHeight = 0;
  int FStride = 0;
  TPixelFormat FPixelFormat = TPixelFormat::pf32bit;
  TAlphaFormat FAlphaFormat = TAlphaFormat::afIgnored;
  bool FIgnorePalette = false;
  THBitmap FHandle;
  std::uint8_t* FBits = nullptr;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// Premultiplies / un-premultiplies 32-bit BGRA pixels in place.
void PremultiplyPixels(std::uint8_t* bgra, std::size_t count) noexcept;
void UnpremultiplyPixels(std::uint8_t* bgra, std::size_t count) noexcept;

} // namespace plat
