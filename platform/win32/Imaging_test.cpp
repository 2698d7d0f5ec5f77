/*
 * Exercises the picture classes end to end: small PNG and GIF files are built byte by byte, icons
 * and metafiles through Win32, and each goes through a graphic by stream, handle or Assign before
 * pixels, header facts and events are compared. Pixels are read as blue, green, red, alpha, the
 * order of the raw rows. Broken input is loaded into an object whose earlier state is then checked
 * again, since a failed load must change nothing. The GIF clock factory is shared by the whole
 * program, so the test that replaces it also puts the default back. The timer test needs its own
 * message loop, because the default clock ticks through window messages.
 */
#include "platform/win32/Imaging.h"
#include "platform/win32/PngFile_testutil.h"

#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace plat;

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Writers of small image files, so that every fixture is made here ---------------------------------

using test::Chunk;
using test::Crc32;
using test::MakePng;
using test::Put32;
using test::PutLe16;

// One frame for MakeGif, with its numbers in the units and codes of the file format, not those of
// TGIFFrame.
struct GifFrame {
  int Left, Top, W, H;
  // Hundredths of a second; TGIFFrame::Delay holds ten times this, so 25 here reads back as 250.
  int DelayCs;
  // The disposal code as stored: 1 keeps the frame, 2 clears its area, 3 restores what was there
  // before it.
  int Disposal;
  int Transparent; // -1: none
  // W x H palette indices, row by row from the top. Each must be 0 to 3, because MakeGif uses 4
  // and 5 as its clear and end codes.
  Bytes Indices;
};

// A GIF with a four-colour global palette. The LZW stream sends a clear code before every pixel, so its
// code table never grows and every code is 3 bits: valid, if not small.
Bytes MakeGif(int w, int h, const Bytes& palette12, const std::vector<GifFrame>& frames, int loop) {
  // Signature first, then the screen descriptor: width and height in little-endian order, flags,
  // background index and aspect ratio.
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  PutLe16(g, unsigned(w));
  PutLe16(g, unsigned(h));
  // 0x81 sets the global palette flag and a size field of 1, which means 2^(1+1) = 4 colours, so
  // palette12 has to hold exactly 12 bytes or the blocks after it are misread.
  g.insert(g.end(), {0x81, 0, 0});
  g.insert(g.end(), palette12.begin(), palette12.end());
  // A negative loop leaves out the whole extension, which is how a file without a loop count is
  // made; 0 is written and means forever.
  if (loop >= 0) {
    g.insert(g.end(), {0x21, 0xFF, 11});
    for (char c : std::string("NETSCAPE2.0"))
      g.push_back(std::uint8_t(c));
    g.insert(g.end(), {3, 1});
    PutLe16(g, unsigned(loop));
    g.push_back(0);
  }
  for (const GifFrame& f : frames) {
    // Graphic control extension: the disposal code sits in bits 2 to 4 and bit 0 says whether the
    // transparent index counts. Disposal 2 with a see-through index gives (2 << 2) | 1 = 9.
    g.insert(g.end(), {0x21, 0xF9, 4, std::uint8_t((f.Disposal << 2) | (f.Transparent >= 0 ? 1 : 0))});
    PutLe16(g, unsigned(f.DelayCs));
    // With no transparent colour the index byte is still written as 0, and the cleared flag makes
    // readers ignore it. The next 0 ends the extension and 0x2C starts the image descriptor.
    g.insert(g.end(), {std::uint8_t(f.Transparent >= 0 ? f.Transparent : 0), 0, 0x2C});
    PutLe16(g, unsigned(f.Left));
    PutLe16(g, unsigned(f.Top));
    PutLe16(g, unsigned(f.W));
    PutLe16(g, unsigned(f.H));
    // No local palette and no interlacing, then an LZW minimum code size of 2. That size makes 4
    // the clear code and 5 the end code, with codes starting at 3 bits.
    g.insert(g.end(), {0, 2});
    Bytes data;
    std::uint32_t acc = 0;
    int bits = 0;
    // Packs 3-bit codes with the lowest bits first, as GIF requires. Fewer than 8 bits wait
    // between calls, so a call completes one byte at most.
    auto code = [&](unsigned c) {
      acc |= c << bits;
      bits += 3;
      while (bits >= 8)
        data.push_back(std::uint8_t(acc)), acc >>= 8, bits -= 8;
    };
    for (std::uint8_t index : f.Indices)
      code(4), code(index);
    // The end code, after which the leftover bits go out as a last byte padded with zeros. Sixteen
    // pixels make 33 codes or 99 bits: 12 full bytes and one holding the last 3 bits.
    code(5);
    if (bits) data.push_back(std::uint8_t(acc));
    // Image data is cut into sub-blocks, each led by a length byte, so 255 is the largest a block
    // can be. The zero length written after the loop ends the chain.
    for (std::size_t p = 0; p < data.size(); p += 255) {
      const std::size_t n = std::min<std::size_t>(255, data.size() - p);
      g.push_back(std::uint8_t(n));
      g.insert(g.end(), data.begin() + std::ptrdiff_t(p), data.begin() + std::ptrdiff_t(p + n));
    }
    g.push_back(0);
  }
  g.push_back(0x3B);
  return g;
}

// A template, so that it takes whichever concrete kind a test has. Exceptions from the load pass
// through to the caller.
template <class G> void LoadBytes(G& graphic, const Bytes& data) {
  TMemoryStream s(data);
  graphic.LoadFromStream(s);
}

Bytes SaveBytes(const TGraphic& graphic) {
  TMemoryStream s;
  graphic.SaveToStream(s);
  return s.Bytes();
}

// The channels are int rather than bytes, so that failure messages show numbers instead of
// characters and EXPECT_NEAR can subtract without wrapping.
struct Px {
  int B, G, R, A;
  bool operator==(const Px&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as Px;
// otherwise a mismatch is printed as raw bytes.
void PrintTo(const Px& c, std::ostream* os) {
  *os << "BGRA(" << c.B << "," << c.G << "," << c.R << "," << c.A << ")";
}
Px At(const std::uint8_t* row, int x) {
  return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
}
Px At(const TRawImage& img, int x, int y) {
  return At(img.Row(y), x);
}

// An icon made directly with Win32: 32-bit colour with the given straight alpha, or 24-bit colour with a
// mask whose set bits are see-through.
HICON MakeIcon(int size, bool withAlpha) {
  // A negative height makes the DIB top-down, so row 0 in memory is the top row and y below needs
  // no flipping.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = withAlpha ? 32 : 24;
  void* bits = nullptr;
  THBitmap color(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  // DIB rows are padded to 4 bytes, which matters for 24-bit colour alone: 5 pixels would take 15
  // bytes, rounded up to 16.
  const int stride = withAlpha ? size * 4 : ((size * 3 + 3) & ~3);
  auto* p = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint8_t* q = p + y * stride + x * (withAlpha ? 4 : 3);
      q[0] = 200, q[1] = 100, q[2] = 50;                        // blue-ish
      if (!withAlpha && x < size / 2) q[0] = q[1] = q[2] = 0;   // under the mask: black, so nothing is XORed
      // Alpha rises from 0 at the left edge to 255 at the right, so size must be at least 2. For
      // size 32, x = 10 gives 2550 / 31 = 82.
      if (withAlpha) q[3] = std::uint8_t(x * 255 / (size - 1)); // soft edge, left to right
    }
  // Mask: left half set (see-through) for the masked icon, nothing set for the alpha icon.
  const int maskStride = ((size + 15) / 16) * 2;
  Bytes maskBits(std::size_t(maskStride * size), 0);
  if (!withAlpha)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size / 2; ++x)
        maskBits[std::size_t(y * maskStride + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
  THBitmap mask(::CreateBitmap(size, size, 1, 1, maskBits.data()));
  // The hotspot zeros have no effect on an icon. The system copies both bitmaps, so the icon does
  // not depend on color and mask after the return; the caller owns it and hands it to
  // TIcon::SetHandle.
  ICONINFO ii{TRUE, 0, 0, mask.Get(), color.Get()};
  return ::CreateIconIndirect(&ii);
}

} // namespace

// ---- PNG -----------------------------------------------------------------------------------------------

TEST(Png, RgbaPixelsAlphaAndHeader) {
  // RGBA rows: red opaque, green half, blue clear, white quarter.
  const Bytes png =
      MakePng(2, 2, 6, 8, {{255, 0, 0, 255, 0, 255, 0, 128}, {0, 0, 255, 0, 255, 255, 255, 64}});
  TPngImage img;
  LoadBytes(img, png);
  EXPECT_EQ(img.Width(), 2);
  EXPECT_EQ(img.Header().ColorType, COLOR_RGBALPHA);
  EXPECT_EQ(img.Header().BitDepth, 8);
  EXPECT_EQ(img.TransparencyMode(), TPngTransparencyMode::ptmPartial);
  EXPECT_TRUE(img.Transparent());
  EXPECT_EQ(At(img.ScanLine(0), 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(At(img.ScanLine(0), 1), (Px{0, 255, 0, 128}));
  EXPECT_EQ(At(img.ScanLine(1), 0).A, 0);
  EXPECT_EQ(At(img.ScanLine(1), 1), (Px{255, 255, 255, 64}));

  // Drawn over black: the alpha shows.
  TBitmap canvas(2, 2, TPixelFormat::pf24bit);
  canvas.Canvas().Draw(0, 0, img);
  EXPECT_EQ(canvas.Canvas().Pixel(0, 0), clRed);
  // Green 255 at alpha 128 over black gives 255 x 128 / 255 = 128; the tolerance of 2 leaves room
  // for rounding in the blend.
  EXPECT_NEAR(ColorGreen(canvas.Canvas().Pixel(1, 0)), 128, 2);
  EXPECT_EQ(canvas.Canvas().Pixel(0, 1), clBlack);
  // And at half opacity over white, the opaque red becomes pink.
  canvas.Canvas().Brush().SetColor(clWhite);
  canvas.Canvas().FillRect(TRect(0, 0, 2, 2));
  canvas.Canvas().Draw(0, 0, img, 128);
  const TColor pink = canvas.Canvas().Pixel(0, 0);
  EXPECT_EQ(ColorRed(pink), 255);
  // Opacity 128 leaves 127/255 of the white, so green is about 127 while red stays full from both
  // sides.
  EXPECT_NEAR(ColorGreen(pink), 127, 2);

  // Unchanged, it saves byte for byte; changed, it is encoded afresh and reads back the same.
  EXPECT_EQ(SaveBytes(img), png);
  // Byte 3 is the alpha of the top left pixel. Writing through ScanLine does not announce itself,
  // so PixelsChanged must follow before saving; otherwise the stored file bytes could still be
  // taken as current.
  img.ScanLine(0)[3] = 200;
  img.PixelsChanged();
  TPngImage again;
  LoadBytes(again, SaveBytes(img));
  EXPECT_EQ(again.Header().ColorType, COLOR_RGBALPHA);
  EXPECT_EQ(At(again.ScanLine(0), 0).A, 200);
  EXPECT_EQ(At(again.ScanLine(1), 1), (Px{255, 255, 255, 64}));
}

TEST(Png, PaletteWithTransparencyChunk) {
  const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // Index 0 is clear and index 1 half clear. One alpha strictly between 0 and 255 is enough to
  // make the mode ptmPartial.
  const Bytes trns = {0, 128}; // index 2 is not listed: opaque
  struct Case {
    std::uint8_t Depth;
    Bytes Row;
  };
  // The same four pixels (indices 0, 1, 2, 1) at 8 and at 2 bits a pixel.
  for (const Case& c : {Case{8, {0, 1, 2, 1}}, Case{2, {0x19}}}) {
    SCOPED_TRACE(int(c.Depth));
    TPngImage img;
    // Samples are packed from the high bits down: 0x19 is 00 01 10 01 in binary, the indices 0, 1,
    // 2, 1. IndexScanLine must unpack them to one byte a pixel, so both cases share the same
    // expectations.
    LoadBytes(img, MakePng(4, 1, 3, c.Depth, {c.Row}, plte, &trns));
    EXPECT_EQ(img.Header().ColorType, COLOR_PALETTE);
    EXPECT_EQ(img.Header().BitDepth, c.Depth);
    ASSERT_EQ(img.Palette().size(), 3u);
    EXPECT_EQ(img.Palette()[1], (TPngPaletteEntry{0, 255, 0}));
    EXPECT_TRUE(img.HasTransparencyChunk());
    EXPECT_EQ(img.TransparencyChunk(), trns);
    EXPECT_EQ(img.PaletteAlpha(0), 0);
    EXPECT_EQ(img.PaletteAlpha(2), 255);
    EXPECT_EQ(img.TransparencyMode(), TPngTransparencyMode::ptmPartial);
    const std::uint8_t* idx = img.IndexScanLine(0);
    ASSERT_NE(idx, nullptr);
    EXPECT_EQ(Bytes(idx, idx + 4), (Bytes{0, 1, 2, 1}));
    EXPECT_EQ(At(img.ScanLine(0), 0).A, 0);
    EXPECT_EQ(At(img.ScanLine(0), 1), (Px{0, 255, 0, 128}));
    EXPECT_EQ(At(img.ScanLine(0), 2), (Px{255, 0, 0, 255}));
  }
  // Alphas of only 0 and 255 make a see-through colour, not partial transparency.
  const Bytes onOff = {0};
  TPngImage bit;
  LoadBytes(bit, MakePng(2, 1, 3, 8, {{0, 1}}, plte, &onOff));
  EXPECT_EQ(bit.TransparencyMode(), TPngTransparencyMode::ptmBit);
  EXPECT_EQ(At(bit.ScanLine(0), 0).A, 0);
}

TEST(Png, GreyKeyColourAndSixteenBitDepth) {
  // For a grey image tRNS holds one 16-bit big-endian sample, so these bytes mean grey level 7.
  // The pixel of value 7 becomes clear while its neighbour 8 stays opaque, which shows that the
  // match is exact.
  const Bytes key = {0, 7};
  TPngImage grey;
  LoadBytes(grey, MakePng(3, 1, 0, 8, {{7, 8, 255}}, {}, &key));
  EXPECT_EQ(grey.TransparencyMode(), TPngTransparencyMode::ptmBit);
  EXPECT_EQ(At(grey.ScanLine(0), 0).A, 0);
  EXPECT_EQ(At(grey.ScanLine(0), 1), (Px{8, 8, 8, 255}));
  EXPECT_EQ(grey.IndexScanLine(0), nullptr);

  TPngImage deep; // 16-bit RGBA, one pixel: red full, alpha about half
  LoadBytes(deep, MakePng(1, 1, 6, 16, {{0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00}}));
  EXPECT_EQ(deep.Header().BitDepth, 16);
  const Px p = At(deep.ScanLine(0), 0);
  EXPECT_EQ(p.R, 255);
  // The alpha sample 0x8000 of 0xFFFF scales to about 127.5, so either way of rounding to 8 bits
  // passes.
  EXPECT_NEAR(p.A, 128, 1);
}

TEST(Png, BrokenDataRaisesAndKeepsTheImage) {
  TPngImage img;
  LoadBytes(img, MakePng(1, 1, 2, 8, {{1, 2, 3}}));
  const Bytes good = MakePng(2, 2, 2, 8, {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
  Bytes badDepth = MakePng(1, 1, 2, 8, {{1, 2, 3}});
  // The signature takes 8 bytes and the IHDR length and type 8 more, so width is at 16, height at
  // 20 and bit depth at 24. IHDR ends with its checksum at 32, which puts the next chunk's length
  // at 33.
  badDepth[24] = 3; // RGB at 3 bits
  Bytes hugeLength = good;
  hugeLength[33] = 0x7F; // IDAT length far beyond the file
  // In order: a file cut inside the header of its second chunk, an illegal depth, an oversized
  // chunk, half a signature, and a width of zero.
  const std::vector<Bytes> cases = {Bytes(good.begin(), good.begin() + 40), badDepth, hugeLength,
                                    Bytes{0x89, 'P', 'N', 'G'}, MakePng(0, 1, 2, 8, {{}})};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TMemoryStream s(cases[i]);
    EXPECT_THROW(img.LoadFromStream(s), EInvalidGraphic);
    // The image held is 1 x 1 and the source of the damaged copies partly 2 x 2, so a
    // half-finished load would show in the width or in the pixel.
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(At(img.ScanLine(0), 0), (Px{3, 2, 1, 255}));
  }
}

TEST(Png, ConvertsToAndFromBitmaps) {
  TPngImage img;
  LoadBytes(img, MakePng(1, 1, 6, 8, {{200, 100, 0, 128}}));
  TBitmap bmp;
  bmp.Assign(img);
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(bmp.AlphaFormat(), TAlphaFormat::afPremultiplied);
  const std::uint8_t* p = bmp.ScanLine(0);
  EXPECT_EQ(p[3], 128);
  // Red 200 at alpha 128 is stored as 200 x 128 / 255, about 100.
  EXPECT_NEAR(p[2], 100, 1); // red premultiplied

  TBitmap opaque(2, 1, TPixelFormat::pf24bit);
  opaque.Canvas().SetPixel(1, 0, clLime);
  TPngImage fromBitmap;
  fromBitmap.Assign(opaque);
  EXPECT_EQ(fromBitmap.Header().ColorType, COLOR_RGB);
  EXPECT_EQ(fromBitmap.TransparencyMode(), TPngTransparencyMode::ptmNone);
  EXPECT_EQ(At(fromBitmap.ScanLine(0), 1), (Px{0, 255, 0, 255}));
}

// ---- Icons ---------------------------------------------------------------------------------------------

TEST(Icon, ToPngKeepsTheAlphaChannel) {
  TIcon icon;
  icon.SetHandle(MakeIcon(32, true));
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_TRUE(icon.Transparent());
  TPngImage png;
  png.Assign(icon);
  EXPECT_EQ(png.Header().ColorType, COLOR_RGBALPHA);
  EXPECT_EQ(png.Width(), 32);
  for (int x : {0, 10, 20, 31}) {
    const Px p = At(png.ScanLine(5), x);
    // The same integer formula as in MakeIcon for size 32, so an exact match is expected. Colour
    // is compared only where alpha is not 0, which skips x = 0.
    EXPECT_EQ(p.A, x * 255 / 31) << x; // the soft edge survives
    if (p.A) {
      EXPECT_EQ(p.R, 50) << x; // straight colour, not premultiplied
    }
  }
}

TEST(Icon, ToPngTakesTheMaskWithoutAlpha) {
  TIcon icon;
  icon.SetHandle(MakeIcon(16, false));
  TPngImage png;
  png.Assign(icon);
  EXPECT_EQ(png.TransparencyMode(), TPngTransparencyMode::ptmPartial);
  // MakeIcon masks the columns left of size / 2, here 0 to 7, so column 2 is see-through and
  // column 12 is not.
  EXPECT_EQ(At(png.ScanLine(3), 2).A, 0);                      // masked: fully transparent
  EXPECT_EQ(At(png.ScanLine(3), 12), (Px{200, 100, 50, 255})); // not masked: opaque colour
}

TEST(Icon, IcoFilesRoundTripAndBadDirectoriesRaise) {
  TIcon icon;
  icon.SetHandle(MakeIcon(24, true));
  const Bytes ico = SaveBytes(icon);
  TIcon loaded;
  LoadBytes(loaded, ico);
  EXPECT_EQ(loaded.Width(), 24);
  TRawImage raw;
  ASSERT_TRUE(loaded.GetRawImage(raw));
  EXPECT_EQ(At(raw, 23, 0).A, 255);
  EXPECT_EQ(At(raw, 0, 0).A, 0);

  Bytes pastEnd = ico;
  // The directory is 6 bytes and its one entry 16, so the image starts at 22. Raising the offset's
  // low byte to 240 with the length unchanged puts the image's end 218 bytes past the end of the
  // file.
  pastEnd[18] = 0xF0; // image offset beyond the file
  Bytes tooBig = ico;
  // The entry's length field starts at byte 14, in little-endian order, so these bytes make it
  // 65535.
  tooBig[14] = 0xFF, tooBig[15] = 0xFF, tooBig[16] = 0x00; // more bytes than there are
  Bytes lying = ico;
  // The DIB header begins at 22 and its width 4 bytes later; 00 04 in little-endian order is
  // 0x0400 = 1024. The last case below is a header cut off before its image count.
  lying[22 + 4] = 0x00, lying[22 + 5] = 0x04; // the DIB claims 1024 pixels wide
  for (const Bytes& bad : {pastEnd, tooBig, lying, Bytes{0, 0, 1, 0}}) {
    TMemoryStream s(bad);
    EXPECT_THROW(loaded.LoadFromStream(s), EInvalidGraphic);
    EXPECT_EQ(loaded.Width(), 24);
  }
}

TEST(Icon, OwnsItsHandleAndDrawsIt) {
  TIcon icon;
  icon.SetHandle(MakeIcon(16, false));
  TBitmap bmp(16, 16, TPixelFormat::pf24bit);
  bmp.Canvas().Brush().SetColor(clWhite);
  bmp.Canvas().FillRect(TRect(0, 0, 16, 16));
  bmp.Canvas().Draw(0, 0, icon);
  EXPECT_EQ(bmp.Canvas().Pixel(2, 2), clWhite);                  // masked
  EXPECT_EQ(bmp.Canvas().Pixel(12, 2), MakeColor(50, 100, 200)); // icon colour

  // From here the test owns the handle, so the DestroyIcon below is its duty and not just a check.
  HICON h = icon.ReleaseHandle();
  EXPECT_TRUE(icon.Empty());
  EXPECT_TRUE(::DestroyIcon(h)); // still valid: the object let go without destroying it
  TIcon copy;
  {
    TIcon original;
    original.SetHandle(MakeIcon(8, true));
    copy.Assign(original);
  }
  EXPECT_EQ(copy.Width(), 8); // an own copy outlives the original
}

TEST(Icon, AShellIconBecomesAPngWithItsTransparency) {
  // As the main window does for an executable: the file's own icon, made a PNG.
  wchar_t path[MAX_PATH] = L"C:\\windows\\notepad.exe";
  // ExtractAssociatedIconW may write to both the path and the index, which is why the path is an
  // array of MAX_PATH and not a literal. The icon it returns belongs to the caller, and SetHandle
  // takes it over.
  WORD index = 0;
  TIcon icon;
  icon.SetHandle(::ExtractAssociatedIconW(::GetModuleHandleW(nullptr), path, &index));
  ASSERT_FALSE(icon.Empty());
  TPngImage png;
  png.Assign(icon);
  EXPECT_EQ(png.Width(), icon.Width());
  int clear = 0, solid = 0;
  for (int y = 0; y < png.Height(); ++y)
    for (int x = 0; x < png.Width(); ++x) {
      const int a = At(png.ScanLine(y), x).A;
      clear += a == 0;
      solid += a == 255;
    }
  EXPECT_GT(clear, 0); // the corners around the picture
  EXPECT_GT(solid, 0);
}

TEST(Pictures, CreatingAndFreeingLeavesNoGdiObjects) {
  // 8 x 8 RGBA, so each row is 32 bytes.
  const Bytes png = MakePng(8, 8, 6, 8, std::vector<Bytes>(8, Bytes(32, 200)));
  auto gdi = [] { return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS); };
  // Everything made here is local, so its GDI objects should be gone when the lambda returns. The
  // steps take in loading, blending, conversion both ways between PNG and icon, and text with a
  // changed font.
  auto cycle = [&] {
    TBitmap target(16, 16);
    TPicture pic;
    TMemoryStream s(png);
    pic.LoadFromStream(s);
    target.Canvas().StretchDraw(TRect(0, 0, 16, 16), *pic.Graphic(), 128);
    TIcon icon;
    icon.Assign(*pic.Graphic());
    target.Canvas().Draw(0, 0, icon);
    TPngImage back;
    back.Assign(icon);
    target.Canvas().Font().SetHeight(-11);
    target.Canvas().TextOut(0, 0, L"x");
  };
  cycle(); // first use may set up caches
  const DWORD before = gdi();
  // The count covers the whole process; a single object left behind in each cycle would raise it
  // by 300.
  for (int i = 0; i < 300; ++i)
    cycle();
  EXPECT_EQ(gdi(), before);
}

// ---- JPEG ----------------------------------------------------------------------------------------------

TEST(Jpeg, EncodesAndDecodes) {
  TBitmap bmp(16, 16, TPixelFormat::pf24bit);
  bmp.Canvas().Brush().SetColor(clRed);
  bmp.Canvas().FillRect(TRect(0, 0, 8, 16));
  bmp.Canvas().Brush().SetColor(clBlue);
  bmp.Canvas().FillRect(TRect(8, 0, 16, 16));
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(95);
  jpeg.Assign(bmp);
  const Bytes data = SaveBytes(jpeg);
  ASSERT_GT(data.size(), 100u);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);
  TJPEGImage back;
  LoadBytes(back, data);
  EXPECT_EQ(back.Width(), 16);
  TRawImage raw;
  ASSERT_TRUE(back.GetRawImage(raw));
  // Columns 2 and 13 keep away from the colour edge at x = 8, where lossy coding can mix red and
  // blue. The wide limits below allow for the same loss.
  const Px left = At(raw, 2, 8), right = At(raw, 13, 8);
  EXPECT_GT(left.R, 200);
  EXPECT_LT(left.B, 60);
  EXPECT_GT(right.B, 200);
  EXPECT_LT(right.R, 60);
  // Twenty bytes keep the start marker FF D8, so the data still looks like a JPEG but ends before
  // any picture data.
  Bytes broken(data.begin(), data.begin() + 20);
  TMemoryStream s(broken);
  EXPECT_THROW(back.LoadFromStream(s), EInvalidGraphic);
  EXPECT_EQ(back.Width(), 16);
}

// ---- GIF -----------------------------------------------------------------------------------------------

namespace {

const Bytes GifPalette = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}; // red, blue, green, white

// Three frames on 4 x 4: all red; a blue 2 x 2 at (1, 1) with index 3 see-through, cleared after it; a
// green pixel at (0, 0) that is undone (restore previous) before the loop starts again.
Bytes ThreeFrameGif(int loop) {
  return MakeGif(4, 4, GifPalette,
                 {{0, 0, 4, 4, 10, 1, -1, Bytes(16, 0)},
                  {1, 1, 2, 2, 25, 2, 3, {1, 3, 1, 1}},
                  {0, 0, 1, 1, 0, 3, -1, {2}}},
                 loop);
}

// Stands in for the timer: it logs each requested delay and hands the tick to the test, which
// fires it by hand. Both references must outlive the clock.
class FakeClock : public TAnimationClock {
public:
  explicit FakeClock(std::vector<int>& log, std::function<void()>& pending) : FLog(log), FPending(pending) {}
  void Schedule(int delayMs, std::function<void()> tick) override {
    FLog.push_back(delayMs);
    FPending = std::move(tick);
  }
  void Cancel() noexcept override { FPending = nullptr; }

private:
  std::vector<int>& FLog;
  std::function<void()>& FPending;
};

} // namespace

TEST(Gif, FramesDelaysDisposalAndComposition) {
  TGIFImage gif;
  LoadBytes(gif, ThreeFrameGif(0));
  ASSERT_EQ(gif.FrameCount(), 3);
  EXPECT_EQ(gif.Width(), 4);
  EXPECT_EQ(gif.LoopCount(), 0);
  EXPECT_EQ(gif.Frame(0).Delay, 100);
  EXPECT_EQ(gif.Frame(1).Delay, 250);
  EXPECT_EQ(gif.Frame(1).Disposal, TGIFDisposal::dmBackground);
  EXPECT_EQ(gif.Frame(2).Disposal, TGIFDisposal::dmPrevious);
  EXPECT_EQ(gif.Frame(1).TransparentIndex, 3);
  EXPECT_EQ(gif.Frame(1).Bounds, TRect(1, 1, 3, 3));

  const Px red{0, 0, 255, 255}, blue{255, 0, 0, 255}, green{0, 255, 0, 255}, clear{0, 0, 0, 0};
  const TRawImage& f1 = gif.Frame(1).Image;
  EXPECT_EQ(At(f1, 1, 1), blue);
  // Frame 1's indices are 1, 3, 1, 1 from (1, 1), so the see-through one lands at (2, 1).
  EXPECT_EQ(At(f1, 2, 1), red); // see-through index shows the frame below
  EXPECT_EQ(At(f1, 0, 0), red);
  const TRawImage& f2 = gif.Frame(2).Image;
  EXPECT_EQ(At(f2, 0, 0), green);
  // Disposal 2 of frame 1 takes effect after it has been shown and before frame 2 is drawn, so the
  // red of frame 0 does not come back there.
  EXPECT_EQ(At(f2, 1, 1), clear); // frame 1's area was cleared to transparent
  EXPECT_EQ(At(f2, 3, 3), red);
  EXPECT_TRUE(gif.Transparent());
  EXPECT_THROW(gif.Frame(3), EInvalidOperation);

  // Drawing shows the current frame.
  TBitmap bmp(4, 4, TPixelFormat::pf24bit);
  gif.SetCurrentFrame(1);
  bmp.Canvas().Draw(0, 0, gif);
  EXPECT_EQ(bmp.Canvas().Pixel(1, 1), clBlue);
}

TEST(Gif, StepsAndLoopsAsConfigured) {
  TGIFImage gif;
  LoadBytes(gif, ThreeFrameGif(1)); // the file asks for one repeat
  int changes = 0;
  gif.OnChange = [&](TObject*) { ++changes; };
  std::vector<int> played;
  auto playAll = [&] {
    played = {gif.CurrentFrame()};
    // The limit of 20 steps ends the run when the animation loops forever; with the starting frame
    // that makes the 21 entries expected below.
    for (int i = 0; i < 20 && gif.StepAnimation(); ++i)
      played.push_back(gif.CurrentFrame());
  };
  gif.SetAnimateLoop(TGIFAnimationLoop::glEnabled);
  playAll();
  EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  // Six frames shown take five moves; the sixth step reports the end and fires no event.
  EXPECT_EQ(changes, 5);
  // The previous run stopped on the last frame, so each new run has to be put back to the start.
  gif.SetCurrentFrame(0);
  gif.SetAnimateLoop(TGIFAnimationLoop::glDisabled);
  playAll();
  EXPECT_EQ(played, (std::vector<int>{0, 1, 2}));
  gif.SetCurrentFrame(0);
  gif.SetAnimateLoop(TGIFAnimationLoop::glContinuously);
  playAll();
  EXPECT_EQ(played.size(), 21u);

  TGIFImage once; // no loop extension: played once
  LoadBytes(once, ThreeFrameGif(-1));
  EXPECT_EQ(once.LoopCount(), -1);
  EXPECT_TRUE(once.StepAnimation());
  EXPECT_TRUE(once.StepAnimation());
  EXPECT_FALSE(once.StepAnimation());
  EXPECT_EQ(once.CurrentFrame(), 2);
}

TEST(Gif, AnimationRunsOnTheClockAtItsSpeed) {
  std::vector<int> delays;
  std::function<void()> pending;
  SetAnimationClockFactory([&] { return std::make_unique<FakeClock>(delays, pending); });
  {
    TGIFImage gif;
    LoadBytes(gif, ThreeFrameGif(0));
    gif.SetAnimationSpeed(200);
    gif.SetAnimate(true);
    ASSERT_TRUE(pending);
    EXPECT_EQ(delays, (std::vector<int>{50})); // 100 ms at double speed
    pending();
    EXPECT_EQ(gif.CurrentFrame(), 1);
    // Frame 1 stores 250 ms, which is 250 x 100 / 200 = 125 at double speed.
    EXPECT_EQ(delays.back(), 125);
    pending();
    EXPECT_EQ(delays.back(), 50); // a stored delay of 0 counts as 100 ms
    pending();
    EXPECT_EQ(gif.CurrentFrame(), 0); // looped
    gif.SetAnimate(false);
    EXPECT_FALSE(pending);
    EXPECT_EQ(gif.CurrentFrame(), 0);
  }
  // The installed factory captures this test's local variables by reference, so it must not stay
  // in place after they are gone. It also gives the GIF below the real timer.
  SetAnimationClockFactory(nullptr);

  // The default clock is a thread timer: a message loop moves the picture on.
  TGIFImage gif;
  LoadBytes(gif, ThreeFrameGif(0));
  gif.SetAnimationSpeed(1000); // 10 ms a frame
  gif.SetAnimate(true);
  // A deadline, so that a timer that does not fire fails the test instead of hanging it. At speed
  // 1000 three moves need well under 100 ms.
  const DWORD until = ::GetTickCount() + 2000;
  int seen = 0;
  gif.OnChange = [&](TObject*) { ++seen; };
  MSG msg;
  while (seen < 3 && ::GetTickCount() < until) {
    // The tick arrives as a timer message and runs inside DispatchMessageW; without this loop the
    // frame would not move.
    if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      ::DispatchMessageW(&msg);
    else
      ::Sleep(1);
  }
  EXPECT_GE(seen, 3);
}

TEST(Gif, TruncatedOrForeignDataRaises) {
  const Bytes gif = ThreeFrameGif(0);
  TGIFImage img;
  // Thirty bytes end inside the loop extension: 13 of header, 12 of palette and 5 more. The other
  // two are a bare signature and an unknown version, 88a.
  for (const Bytes& bad : {Bytes(gif.begin(), gif.begin() + 30), Bytes{'G', 'I', 'F', '8', '9', 'a'},
                           Bytes{'G', 'I', 'F', '8', '8', 'a', 0, 0, 0, 0, 0, 0, 0}}) {
    TMemoryStream s(bad);
    EXPECT_THROW(img.LoadFromStream(s), EInvalidGraphic);
    EXPECT_EQ(img.FrameCount(), 0);
  }
  TBitmap bmp(1, 1);
  EXPECT_THROW(img.Assign(bmp), EConvertError);
}

// ---- Metafile ------------------------------------------------------------------------------------------

TEST(Metafile, PlaysSavesAndLoads) {
  // A frame is given in hundredths of a millimetre, 2540 to the inch. Integer division gives 529
  // and 264, slightly short of 20 and 10 pixels, hence the tolerance of 1 on the size.
  const RECT frame{0, 0, 20 * 2540 / 96, 10 * 2540 / 96}; // 20 x 10 pixels in hundredths of a mm
  HDC dc = ::CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  THBrush red(::CreateSolidBrush(RGB(255, 0, 0)));
  const RECT r{0, 0, 20, 10};
  ::FillRect(dc, &r, red.Get());
  TMetafile meta;
  // Closing the device context ends the recording and yields the metafile handle, which the object
  // then owns.
  meta.SetHandle(::CloseEnhMetaFile(dc));
  EXPECT_NEAR(meta.Width(), 20, 1);
  EXPECT_NEAR(meta.Height(), 10, 1);
  TBitmap bmp(40, 20, TPixelFormat::pf24bit);
  bmp.Canvas().StretchDraw(TRect(0, 0, 40, 20), meta);
  EXPECT_EQ(bmp.Canvas().Pixel(20, 10), clRed);

  TPicture pic;
  TMemoryStream s(SaveBytes(meta));
  pic.LoadFromStream(s);
  ASSERT_NE(dynamic_cast<TMetafile*>(pic.Graphic()), nullptr);
  EXPECT_NE(dynamic_cast<TMetafile*>(pic.Graphic()->Clone().get()), nullptr);
  TRawImage raw;
  ASSERT_TRUE(pic.Graphic()->GetRawImage(raw));
  // Opaque red: the recorded fill covers the white that the metafile is played onto.
  EXPECT_EQ(At(raw, 5, 5), (Px{0, 0, 255, 255}));
}

// ---- TPicture ------------------------------------------------------------------------------------------

TEST(Picture, LoadsEveryKindByItsLeadingBytes) {
  TBitmap bmp(3, 2, TPixelFormat::pf24bit);
  TIcon icon;
  icon.SetHandle(MakeIcon(16, true));
  TJPEGImage jpeg;
  jpeg.Assign(bmp);
  struct Case {
    Bytes Data;
    const char* Kind;
  };
  // The PNG rows are 15 bytes, 5 RGB pixels each. The kinds are compared by class name, so a class
  // that is renamed must be renamed here too.
  const Case cases[] = {{MakePng(5, 4, 2, 8, std::vector<Bytes>(4, Bytes(15, 9))), "TPngImage"},
                        {ThreeFrameGif(0), "TGIFImage"},
                        {SaveBytes(bmp), "TBitmap"},
                        {SaveBytes(icon), "TIcon"},
                        {SaveBytes(jpeg), "TJPEGImage"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    TPicture pic;
    TMemoryStream s(c.Data);
    pic.LoadFromStream(s);
    ASSERT_NE(pic.Graphic(), nullptr);
    EXPECT_EQ(pic.Graphic()->ClassName(), Utf8ToWide(c.Kind));
    EXPECT_GT(pic.Width(), 0);
    // A clone is of the same kind, with the same content.
    const auto copy = pic.Graphic()->Clone();
    EXPECT_EQ(copy->ClassName(), Utf8ToWide(c.Kind));
    EXPECT_EQ(copy->Width(), pic.Width());
    EXPECT_EQ(copy->Height(), pic.Height());
  }
}

TEST(Picture, ChangeEventsAssignAndFailures) {
  TPicture pic;
  int changes = 0;
  pic.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &pic);
    ++changes;
  };
  TPngImage png;
  LoadBytes(png, MakePng(2, 2, 6, 8, {Bytes(8, 255), Bytes(8, 255)}));
  // Passing a plain pointer picks the overload that copies; a unique_ptr would hand over the
  // graphic itself.
  pic.SetGraphic(&png);
  EXPECT_EQ(changes, 1);
  ASSERT_NE(pic.Graphic(), &png); // a copy
  pic.Graphic()->SetSize(3, 3);   // a change of the held graphic reaches the picture
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(png.Width(), 2);

  TPicture other;
  other.Assign(pic);
  EXPECT_EQ(other.Width(), 3);
  EXPECT_NE(other.Graphic(), pic.Graphic());
  other.Assign(png); // a graphic may be assigned too
  EXPECT_EQ(other.Width(), 2);

  // Unknown, broken or missing data: a clear error, and the picture keeps what it had.
  TMemoryStream junk(Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_THROW(pic.LoadFromStream(junk), EInvalidGraphic);
  // A complete PNG signature and one stray byte: the kind is recognised and the decoding then
  // fails, whereas the junk above matches no kind at all.
  TMemoryStream cut(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
  EXPECT_THROW(pic.LoadFromStream(cut), EInvalidGraphic);
  EXPECT_THROW(pic.LoadFromFile(L"C:\\no\\such\\picture.png"), EFOpenError);
  EXPECT_EQ(pic.Width(), 3);
  // Still 2 after three failed loads: a failure must not raise a change event either.
  EXPECT_EQ(changes, 2);

  TBitmap& bmp = pic.Bitmap(); // replaces the PNG with an empty bitmap
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(bmp.Empty());
  // The new bitmap must be hooked up to the picture like the PNG before it, or this resize would
  // go uncounted.
  bmp.SetSize(4, 4);
  EXPECT_EQ(changes, 4);
  // The picture owns the bitmap, so bmp refers to a destroyed object from here on and must not be
  // used.
  pic.Clear();
  EXPECT_EQ(pic.Graphic(), nullptr);
  TFont font;
  EXPECT_THROW(pic.Assign(font), EConvertError);
}
