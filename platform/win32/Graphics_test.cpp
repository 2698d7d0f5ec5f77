/*
 * Checks the colour, drawing tool, canvas and bitmap classes against real GDI, along with the
 * memory and file streams that bitmaps load from and save to. Most cases draw through a canvas
 * onto a small TBitmap and then read the pixels back, either through the DC with TCanvas::Pixel or
 * straight from the DIB section with PixelAt. The CanvasTest fixture gives each of its tests a
 * fresh bitmap, so tool settings do not carry over. The tests that write files put them in the
 * temp directory and delete them before checking what was loaded.
 */
#include "platform/win32/Graphics.h"

#include "platform/Streams.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/SysWin.h"

#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstdio>

using namespace plat;

namespace {

// Pixel (x, y) of a 32- or 24-bit bitmap as blue, green, red, alpha.
struct Bgra {
  int B, G, R, A;
  bool operator==(const Bgra&) const = default;
};
// ScanLine already counts rows from the top, so y needs no flipping here. A 24-bit pixel has no
// fourth byte and reports alpha 255, while a 32-bit one reports the stored byte, which is why
// expected values differ between the two formats.
Bgra PixelAt(const TBitmap& bmp, int x, int y) {
  const std::uint8_t* p = bmp.ScanLine(y) + x * bmp.BytesPerPixel();
  return {p[0], p[1], p[2], bmp.BytesPerPixel() == 4 ? p[3] : 255};
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Bgra.
void PrintTo(const Bgra& c, std::ostream* os) {
  *os << "BGRA(" << c.B << "," << c.G << "," << c.R << "," << c.A << ")";
}

// The count covers the whole process, so it is only meaningful as a difference between two calls.
DWORD GdiObjects() {
  return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
}

String TempFile(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  // GetTempPathW ends its result with a backslash, so the name can be appended directly.
  return String(dir) + name;
}

} // namespace

TEST(Colors, SystemColorsResolve) {
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(clBtnFace), TColor(::GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(ColorToRGB(clWindowText), TColor(::GetSysColor(COLOR_WINDOWTEXT)));
}

TEST(Geometry, ConvertsToAndFromTheSystemTypes) {
  const RECT w = TRect(1, 2, 3, 4);
  EXPECT_EQ(TRect(w), TRect(1, 2, 3, 4));
  const POINT p = TPoint(5, -6);
  EXPECT_EQ(TPoint(p), TPoint(5, -6));
}

TEST(Font, SizeHeightAndChangeEvents) {
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &f);
    ++changes;
  };
  f.SetSize(12);
  // At the default 96 DPI, 12 points are 12 * 96 / 72 = 16 pixels; the minus sign marks a
  // character height rather than a cell height.
  EXPECT_EQ(f.Height(), -16);
  EXPECT_EQ(f.Size(), 12);
  f.SetPixelsPerInch(144); // a font moved to a 150% monitor keeps its pixels; its point size shrinks
  EXPECT_EQ(f.Height(), -16);
  // The same 16 pixels at 144 DPI: 16 * 72 / 144 = 8 points.
  EXPECT_EQ(f.Size(), 8);
  f.SetStyle(fsBold | fsItalic);
  f.SetStyle(fsBold | fsItalic); // no change, no event
  f.SetName(L"Courier New");
  // Five setter calls but three events: the repeated style is silent, and so is one other call.
  EXPECT_EQ(changes, 3);
  const LOGFONTW lf = f.GetLogFont();
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_STREQ(lf.lfFaceName, L"Courier New");
  TFont g;
  g.AssignLogFont(lf);
  EXPECT_EQ(g.Style(), fsBold | fsItalic);
  EXPECT_EQ(g.Height(), -16);
  EXPECT_NE(f.Handle(), nullptr);
  TPen pen;
  EXPECT_THROW(g.Assign(pen), EConvertError); // tools of another kind do not assign
}

class CanvasTest : public ::testing::Test {
protected:
  // Must be declared before C, which is bound to this bitmap's own canvas during construction.
  TBitmap Bmp{40, 30, TPixelFormat::pf32bit};
  TCanvas& C = Bmp.Canvas();
};

TEST_F(CanvasTest, FillFrameAndRectangle) {
  C.Brush().SetColor(clRed);
  C.FillRect(TRect(0, 0, 40, 30));
  C.Brush().SetColor(clBlue);
  C.FrameRect(TRect(5, 5, 15, 15));
  C.Pen().SetColor(clLime);
  C.Brush().SetColor(clWhite);
  C.Rectangle(20, 5, 30, 15);
  EXPECT_EQ(PixelAt(Bmp, 0, 0), (Bgra{0, 0, 255, 0}));   // GDI leaves the fourth byte alone
  EXPECT_EQ(PixelAt(Bmp, 5, 5).B, 255);                  // frame
  // FrameRect paints only the border, so the red of the first fill is still here.
  EXPECT_EQ(PixelAt(Bmp, 10, 10).R, 255);                // inside the frame: untouched
  // GDI leaves out the right and bottom edges, so the rectangle covers x 20 to 29 and y 5 to 14; x
  // = 20 is its left outline.
  EXPECT_EQ(PixelAt(Bmp, 20, 10), (Bgra{0, 255, 0, 0})); // pen outline
  EXPECT_EQ(PixelAt(Bmp, 25, 10), (Bgra{255, 255, 255, 0}));
  EXPECT_EQ(C.Pixel(25, 10), clWhite);
}

TEST_F(CanvasTest, HollowBrushAndRoundRectAndClipRect) {
  C.Brush().SetColor(clBlack);
  C.FillRect(TRect(0, 0, 40, 30));
  C.Brush().SetStyle(TBrushStyle::bsClear);
  C.Pen().SetColor(clWhite);
  C.RoundRect(0, 0, 40, 30, 10, 10);
  EXPECT_EQ(C.Pixel(20, 15), clBlack); // not filled
  EXPECT_EQ(C.Pixel(20, 0), clWhite);  // straight part of the outline
  EXPECT_EQ(C.Pixel(0, 0), clBlack);   // corner cut off
  EXPECT_EQ(C.ClipRect(), TRect(0, 0, 40, 30));
  // SelectClipRgn works with a copy of the region, so the handle can be deleted straight away. The
  // clip is set on the DC behind the canvas's back, and ClipRect must still report it.
  const HRGN rgn = ::CreateRectRgn(5, 6, 15, 16);
  ::SelectClipRgn(C.Handle(), rgn);
  ::DeleteObject(rgn);
  EXPECT_EQ(C.ClipRect(), TRect(5, 6, 15, 16));
}

TEST_F(CanvasTest, TextIsDrawnInTheFontColourAndMeasured) {
  C.Brush().SetColor(clWhite);
  C.FillRect(TRect(0, 0, 40, 30));
  C.Font().SetColor(clRed);
  C.Font().SetHeight(-20);
  C.Brush().SetStyle(TBrushStyle::bsClear);
  const TSize ext = C.TextExtent(L"W");
  EXPECT_GT(ext.cx, 5);
  EXPECT_GE(ext.cy, 20);
  EXPECT_GT(C.TextWidth(L"WW"), ext.cx);
  C.TextOut(2, 2, L"W");
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (C.Pixel(x, y) == clRed) ++red;
  // Only exact red is counted. Smoothed glyph edges may be blended with white, so the threshold is
  // kept far below the area of the letter.
  EXPECT_GT(red, 10);

  // A bigger font after a change is really used: the GDI font was reselected.
  C.Font().SetHeight(-10);
  EXPECT_LT(C.TextExtent(L"W").cy, ext.cy);
}

TEST_F(CanvasTest, DrawTextFlags) {
  C.Font().SetHeight(-12);
  TRect calc(0, 0, 1000, 0);
  const int h = C.DrawText(L"One\nTwo", calc, DT_CALCRECT);
  // With DT_CALCRECT nothing is drawn; the rectangle started at top 0, so its new height equals
  // the returned text height.
  EXPECT_EQ(calc.Height(), h);
  TRect single(0, 0, 1000, 0);
  C.DrawText(L"One", single, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.Height(), 2 * single.Height());

  // Centred text leaves both side margins blank.
  C.Brush().SetColor(clWhite);
  C.FillRect(TRect(0, 0, 40, 30));
  C.Font().SetColor(clBlack);
  TRect box(0, 0, 40, 30);
  C.DrawText(L"i", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  bool leftBlank = true, middleInk = false;
  for (int y = 0; y < 30; ++y) {
    // The narrow letter is centred on x = 20, so columns 0 to 11 must stay white and its ink must
    // show up in columns 15 to 24.
    for (int x = 0; x < 12; ++x)
      leftBlank &= C.Pixel(x, y) == clWhite;
    for (int x = 15; x < 25; ++x)
      middleInk |= C.Pixel(x, y) != clWhite;
  }
  EXPECT_TRUE(leftBlank);
  EXPECT_TRUE(middleInk);
}

TEST_F(CanvasTest, ChangingToolsWhileSelectedLeaksNothing) {
  C.Brush().SetColor(clWhite);
  C.FillRect(TRect(0, 0, 40, 30));
  // Counted after a first fill, so the DC, the DIB section and the white brush are already
  // included.
  const DWORD before = GdiObjects();
  // Each round ends with the tools in use by the DC, and the next one changes them. If old objects
  // were not freed, 500 rounds would add far more than the three allowed below.
  for (int i = 0; i < 500; ++i) {
    C.Pen().SetColor(TColor(i));
    C.Brush().SetColor(TColor(i * 3));
    C.Font().SetHeight(-10 - i % 5);
    C.Rectangle(0, 0, 10, 10);
    C.TextOut(0, 0, L"x");
  }
  EXPECT_LE(GdiObjects(), before + 3); // the three tools in use, at most
}

TEST_F(CanvasTest, CanvasEventsFireAroundDrawing) {
  std::vector<char> seen;
  C.OnChanging = [&](TObject*) { seen.push_back('<'); };
  int bitmapChanges = 0;
  Bmp.OnChange = [&](TObject*) { ++bitmapChanges; };
  C.FillRect(TRect(0, 0, 5, 5));
  // One drawing call gives one notification before it, and one change event on the bitmap that
  // owns the canvas.
  EXPECT_EQ(seen, std::vector<char>{'<'});
  EXPECT_EQ(bitmapChanges, 1);
}

TEST_F(CanvasTest, ItsDcServesGdiPlus) {
  // Declared first so that GDI+ outlives the Graphics and brush objects made below.
  TGdiPlusToken gdiplus;
  C.Brush().SetColor(clWhite);
  C.FillRect(TRect(0, 0, 40, 30));
  C.Font().SetHeight(-14); // a selected GDI font must not disturb GDI+
  C.TextOut(0, 0, L" ");
  {
    // The inner scope destroys the Graphics before GDI touches the DC again; the two must not use
    // one DC at the same time.
    Gdiplus::Graphics g(C.Handle());
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    g.FillRectangle(&red, 10, 10, 10, 10);
  }
  EXPECT_EQ(C.Pixel(15, 15), clRed);
  EXPECT_EQ(C.Pixel(5, 15), clWhite);
  C.Brush().SetColor(clBlue); // and GDI drawing goes on afterwards
  C.FillRect(TRect(0, 0, 2, 2));
  EXPECT_EQ(C.Pixel(1, 1), clBlue);
}

TEST(Canvas, WithoutAHandleDrawingRaises) {
  // A plain TCanvas has no way to make a DC, so the default CreateHandle raises on first use.
  TCanvas c;
  EXPECT_THROW(c.FillRect(TRect(0, 0, 1, 1)), EInvalidOperation);
  // With a DC from elsewhere it draws there.
  TBitmap bmp(4, 4, TPixelFormat::pf24bit);
  THMemoryDC dc(::CreateCompatibleDC(nullptr));
  const HGDIOBJ old = ::SelectObject(dc.Get(), bmp.Handle());
  c.SetHandle(dc.Get());
  c.Brush().SetColor(clLime);
  c.FillRect(TRect(0, 0, 4, 4));
  // c is declared before dc and so is destroyed after it. Detaching here lets the canvas put the
  // DC's original objects back while the DC still exists.
  c.SetHandle(nullptr);
  ::SelectObject(dc.Get(), old);
  EXPECT_EQ(PixelAt(bmp, 3, 3), (Bgra{0, 255, 0, 255}));
}

TEST(Bitmap, ScanLinesAreTopDownOverBottomUpMemory) {
  TBitmap bmp(3, 2, TPixelFormat::pf24bit);
  EXPECT_EQ(bmp.BytesPerLine(), 12);                // 9 bytes padded to 4
  EXPECT_EQ(bmp.ScanLine(0) - bmp.ScanLine(1), 12); // the top row has the highest address
  // Byte 0 of a pixel is blue, hence the third argument of MakeColor below. The write goes to the
  // memory GDI itself reads, so no copying step is needed.
  bmp.ScanLine(0)[0] = 0xAA;
  EXPECT_EQ(bmp.Canvas().Pixel(0, 0), MakeColor(0, 0, 0xAA));
  EXPECT_THROW(bmp.ScanLine(2), EInvalidOperation);
  EXPECT_THROW(bmp.ScanLine(-1), EInvalidOperation);
}

TEST(Bitmap, ResizeAndFormatChangesKeepPixels) {
  TBitmap bmp(4, 4, TPixelFormat::pf24bit);
  bmp.Canvas().Brush().SetColor(clRed);
  bmp.Canvas().FillRect(TRect(0, 0, 4, 4));
  // Going from 4 x 4 to 6 x 2 keeps columns 0 to 3 of the top two rows; columns 4 and 5 are new.
  bmp.SetSize(6, 2);
  EXPECT_EQ(bmp.Width(), 6);
  EXPECT_EQ(PixelAt(bmp, 3, 1), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(bmp, 5, 1), (Bgra{0, 0, 0, 255})); // new pixels are zero
  bmp.SetPixelFormat(TPixelFormat::pf32bit);
  // The 255 is now a stored byte: widening from 24 to 32 bits has to fill in opaque alpha.
  EXPECT_EQ(PixelAt(bmp, 0, 0), (Bgra{0, 0, 255, 255}));
  // The canvas follows the new DIB section.
  bmp.Canvas().Brush().SetColor(clBlue);
  bmp.Canvas().FillRect(TRect(5, 0, 6, 1));
  EXPECT_EQ(PixelAt(bmp, 5, 0).B, 255);
  bmp.SetSize(-3, 5);
  // A negative side is taken as 0 rather than refused, and the other side is kept.
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Height(), 5);
  EXPECT_TRUE(bmp.Empty());
}

// Every bitmap size goes through the one image-size rule: a side above 65535 is refused like too many
// pixels, before the row length is worked out (70,000,000 x 1 is few pixels, but its row overflows an int).
TEST(Bitmap, SizesOutsideTheImageRuleAreRefusedAndChangeNothing) {
  // The last pair has both sides within 65535, so its pixel count is what gets it refused: 16385 *
  // 16384 = 268,451,840.
  struct Case {
    int Width, Height;
  } const refused[] = {{70'000'000, 1}, {1, 70'000'000}, {65536, 1}, {1, 65536}, {16385, 16384}};
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap bmp(3, 2, format);
    for (const Case& c : refused) {
      SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
      EXPECT_THROW(bmp.SetSize(c.Width, c.Height), EInvalidGraphic);
      EXPECT_THROW(TBitmap(c.Width, c.Height, format), EInvalidGraphic);
      // The size has to be checked before the old DIB section is given up, so a refused resize
      // leaves both dimensions and pixels usable.
      EXPECT_EQ(bmp.Width(), 3);
      EXPECT_EQ(bmp.Height(), 2);
      EXPECT_NE(bmp.ScanLine(1), nullptr);
    }
  }
  TBitmap wide(65535, 1, TPixelFormat::pf32bit);
  EXPECT_EQ(wide.Width(), 65535);
  // Offset 65534 * 4 + 3 = 262,139 is the last byte of a row of 65535 * 4 = 262,140 bytes.
  wide.ScanLine(0)[65534 * 4 + 3] = 7; // the whole row is there
  TPngImage png;
  EXPECT_THROW(png.SetSize(70'000'000, 1), EInvalidGraphic);
  EXPECT_TRUE(png.Empty());
}

TEST(Bitmap, AlphaFormatPremultipliesAndBack) {
  TBitmap bmp(1, 1, TPixelFormat::pf32bit);
  std::uint8_t* p = bmp.ScanLine(0);
  p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 128;
  bmp.SetAlphaFormat(TAlphaFormat::afDefined);
  EXPECT_EQ(PixelAt(bmp, 0, 0), (Bgra{200, 100, 50, 128}));
  bmp.SetAlphaFormat(TAlphaFormat::afPremultiplied);
  // Each colour is scaled by 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50 gives 25.1, each
  // rounded to the nearest whole number. Alpha itself is unchanged.
  EXPECT_EQ(PixelAt(bmp, 0, 0), (Bgra{100, 50, 25, 128}));
  bmp.SetAlphaFormat(TAlphaFormat::afDefined);
  const Bgra back = PixelAt(bmp, 0, 0); // rounding may cost one step
  EXPECT_NEAR(back.B, 200, 1);
  EXPECT_NEAR(back.G, 100, 1);
  EXPECT_NEAR(back.R, 50, 1);
}

TEST(Bitmap, DrawingHonoursAlphaAndOpacity) {
  // Each of the four pixels takes one case: a transparent source, an opaque one, one at half
  // opacity and one at opacity 0.
  TBitmap dst(4, 1, TPixelFormat::pf24bit);
  dst.Canvas().Brush().SetColor(clWhite);
  dst.Canvas().FillRect(TRect(0, 0, 4, 1));

  TBitmap src(1, 1, TPixelFormat::pf32bit);
  std::uint8_t* p = src.ScanLine(0);
  p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 0; // fully transparent red
  // Without this the fourth byte would be ignored and the pixel drawn as solid red.
  src.SetAlphaFormat(TAlphaFormat::afDefined);
  dst.Canvas().Draw(0, 0, src);
  EXPECT_EQ(PixelAt(dst, 0, 0), (Bgra{255, 255, 255, 255}));

  TBitmap opaque(1, 1, TPixelFormat::pf24bit);
  opaque.Canvas().Brush().SetColor(clBlack);
  opaque.Canvas().FillRect(TRect(0, 0, 1, 1));
  dst.Canvas().Draw(1, 0, opaque);
  dst.Canvas().Draw(2, 0, opaque, 128);
  dst.Canvas().StretchDraw(TRect(3, 0, 4, 1), opaque, 0);
  EXPECT_EQ(PixelAt(dst, 1, 0), (Bgra{0, 0, 0, 255}));
  // Black at opacity 128 over white leaves 255 * (255 - 128) / 255 = 127; the tolerance allows for
  // rounding in the blend.
  EXPECT_NEAR(PixelAt(dst, 2, 0).G, 127, 2);
  EXPECT_EQ(PixelAt(dst, 3, 0), (Bgra{255, 255, 255, 255}));
}

TEST(Bitmap, StretchDrawAndCopyRect) {
  TBitmap src(2, 2, TPixelFormat::pf24bit);
  src.Canvas().Brush().SetColor(clRed);
  src.Canvas().FillRect(TRect(0, 0, 1, 2));
  src.Canvas().Brush().SetColor(clBlue);
  src.Canvas().FillRect(TRect(1, 0, 2, 2));
  TBitmap dst(8, 8, TPixelFormat::pf24bit);
  dst.Canvas().StretchDraw(TRect(0, 0, 8, 8), src);
  // Each source pixel becomes a 4 x 4 block, so red fills columns 0 to 3 and blue 4 to 7; both
  // samples lie away from the seam.
  EXPECT_EQ(dst.Canvas().Pixel(1, 4), clRed);
  EXPECT_EQ(dst.Canvas().Pixel(6, 4), clBlue);
  TBitmap part(2, 2, TPixelFormat::pf24bit);
  part.Canvas().CopyRect(TRect(0, 0, 2, 2), dst.Canvas(), TRect(5, 5, 7, 7));
  EXPECT_EQ(part.Canvas().Pixel(0, 0), clBlue);
}

TEST(Bitmap, AssignCopiesPixelsAndFormat) {
  TBitmap a(3, 3, TPixelFormat::pf32bit);
  // Offset 4 + 3 is the alpha byte of the second pixel in the row.
  a.ScanLine(1)[4 + 3] = 77;
  a.SetAlphaFormat(TAlphaFormat::afDefined);
  TBitmap b;
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.Assign(a);
  // Size, format and pixels all change, yet observers must hear of it just once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.AlphaFormat(), TAlphaFormat::afDefined);
  EXPECT_EQ(PixelAt(b, 1, 1).A, 77);
  a.ScanLine(1)[4 + 3] = 1; // a deep copy
  EXPECT_EQ(PixelAt(b, 1, 1).A, 77);
  auto c = b.Clone();
  EXPECT_EQ(c->ClassName(), L"TBitmap");
  EXPECT_EQ(c->Height(), 3);
}

TEST(Bitmap, BmpFilesRoundTripAndBadDataRaises) {
  TBitmap a(5, 3, TPixelFormat::pf24bit);
  a.Canvas().Brush().SetColor(MakeColor(10, 20, 30));
  a.Canvas().FillRect(TRect(0, 0, 5, 3));
  // A single white pixel in the top right corner makes a file read back upside down or mirrored
  // show up.
  a.Canvas().SetPixel(4, 0, clWhite);
  const String file = TempFile(L"sigrove-gfx-test.bmp");
  a.SaveToFile(file);
  TBitmap b;
  b.LoadFromFile(file);
  std::remove(WideToUtf8(file).c_str());
  ::DeleteFileW(file.c_str());
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.Canvas().Pixel(4, 0), clWhite);
  EXPECT_EQ(b.Canvas().Pixel(0, 2), MakeColor(10, 20, 30));

  TMemoryStream good;
  a.SaveToStream(good);
  const std::vector<std::uint8_t> bytes = good.Bytes();
  // Cut short, a wrong signature, a huge size: each fails clearly and leaves the target alone.
  std::vector<std::vector<std::uint8_t>> bad = {{bytes.begin(), bytes.begin() + 60}, {'X', 'M'}, {}, bytes};
  // The width is stored little-endian from byte 18, so these three bytes make it 0x00FFFFFF =
  // 16,777,215, far above the 65535 limit on a side.
  bad[3][18] = 0xFF, bad[3][19] = 0xFF, bad[3][20] = 0xFF; // width 16M
  for (auto& data : bad) {
    TMemoryStream s(data);
    EXPECT_ANY_THROW(b.LoadFromStream(s));
    // b still holds the picture loaded above, so a failed load must not have replaced it.
    EXPECT_EQ(b.Width(), 5);
  }
  EXPECT_THROW(b.LoadFromFile(L"C:\\no\\such\\file.bmp"), EFOpenError);
}

TEST(Streams, MemoryAndFileStreams) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(2);
  char buf[4] = {};
  m.ReadBuffer(buf, 3);
  // Three bytes are read into a zeroed array of four, which leaves the terminator the string
  // comparison needs.
  EXPECT_STREQ(buf, "cde");
  EXPECT_THROW(m.ReadBuffer(buf, 2), EReadError); // one byte left
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  m.SetSize(3);
  // The position lay beyond the new end, so shrinking the stream pulls it back to 3.
  EXPECT_EQ(m.Position(), 3);

  const String file = TempFile(L"sigrove-gfx-stream.bin");
  m.SaveToFile(file);
  {
    TFileStream f(file, TFileMode::fmOpenReadWrite);
    EXPECT_EQ(f.Size(), 3);
    // Opening for read and write keeps the three bytes and does not start at the end, so the seek
    // is what turns the write into an append.
    f.Seek(0, TSeekOrigin::soEnd);
    f.WriteBuffer("Z", 1);
  }
  TMemoryStream back;
  back.LoadFromFile(file);
  ::DeleteFileW(file.c_str());
  EXPECT_EQ(back.Bytes(), (std::vector<std::uint8_t>{'a', 'b', 'c', 'Z'}));
  TMemoryStream copy;
  // A count of 0 asks for the whole source stream, not for nothing.
  EXPECT_EQ(copy.CopyFrom(back, 0), 4);
  EXPECT_EQ(copy.Bytes(), back.Bytes());
}
