/*
 * Builds small PNG, GIF, BMP, icon and metafile images byte by byte in memory and checks what the
 * layout readers report or refuse. The Put helpers append to a growing vector, so the order of
 * calls in a builder is the order of fields in the file. Most refusal tests start from bytes the
 * reader accepts and then damage them: they patch a field at a fixed offset, shorten the vector or
 * announce a false length. Adding or moving a field in a builder therefore shifts the offsets that
 * the tests patch. Refusals are expected as EInvalidGraphic.
 */
#include "platform/ImageFormats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {
namespace {

using Bytes = std::vector<std::uint8_t>;

// High byte first, the order of PNG integers; Put16, Put32 and Set32 write low byte first for the
// other formats.
void Put32Be(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    b.push_back(std::uint8_t(v >> s));
}
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites four bytes already there and does not grow the vector, so at + 4 must not exceed its
// size.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// ---- PNG -----------------------------------------------------------------------------------------------

void Chunk(Bytes& png, const char* type, const Bytes& body, std::uint32_t length) {
  // The length is written as given, not taken from the body, so a test can announce more data than
  // it appends.
  Put32Be(png, length);
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  Put32Be(png, 0); // the CRC is the decoder's business
}
void Chunk(Bytes& png, const char* type, const Bytes& body) {
  Chunk(png, type, body, std::uint32_t(body.size()));
}

// Makes the 13 bytes of an IHDR body: two sides of 4 bytes, then five single bytes. The last is
// the interlace method, set to 1 so that a test can tell it was read and not left at zero.
Bytes Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colorType) {
  Bytes b;
  Put32Be(b, w);
  Put32Be(b, h);
  b.insert(b.end(), {depth, colorType, 0, 0, 1});
  return b;
}

// The callback adds its chunks between IHDR and IEND. Without one the file is 45 bytes: 8 of
// signature, 25 of IHDR and 12 of IEND.
Bytes Png(const Bytes& ihdr, const std::function<void(Bytes&)>& more = {}) {
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(png, "IHDR", ihdr);
  if (more) more(png);
  Chunk(png, "IEND", {});
  return png;
}

TEST(ImageSize, OneRuleForSidesPixelsAndEmptySizes) {
  struct Case {
    std::int64_t W, H;
    TEmptyImage Empty;
    bool Ok;
  } const cases[] = {
      {1, 1, TEmptyImage::Refused, true},           {65535, 1, TEmptyImage::Refused, true},
      {16384, 16384, TEmptyImage::Refused, true},   {0, 5, TEmptyImage::Allowed, true},
      {0, 0, TEmptyImage::Allowed, true},           {0, 5, TEmptyImage::Refused, false},
      {-1, 5, TEmptyImage::Allowed, false},         {65536, 1, TEmptyImage::Refused, false},
      {70'000'000, 1, TEmptyImage::Allowed, false}, {1, 70'000'000, TEmptyImage::Allowed, false},
      {16385, 16384, TEmptyImage::Refused, false},  {65536, 0, TEmptyImage::Allowed, false},
  };
  // The cases sit on both sides of each limit. 16384 x 16384 is 268,435,456 pixels and passes,
  // while one more column is refused. 65536 x 0 has no pixels and empty sizes are allowed there,
  // yet it fails because the side limit holds on its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H));
    if (c.Ok)
      EXPECT_NO_THROW(CheckImageSize(c.W, c.H, L"Test", c.Empty));
    else
      EXPECT_THROW(CheckImageSize(c.W, c.H, L"Test", c.Empty), EInvalidGraphic);
  }
}

TEST(PngChunks, ReadsTheHeaderPaletteAndTransparency) {
  // Six PLTE bytes give two entries of three. The IDAT body is not valid compressed data, which
  // shows that reading the chunks does not decode the pixels.
  const Bytes png = Png(Ihdr(3, 2, 4, COLOR_PALETTE), [](Bytes& b) {
    Chunk(b, "PLTE", {1, 2, 3, 4, 5, 6});
    Chunk(b, "tRNS", {0, 128});
    Chunk(b, "IDAT", {9, 9, 9});
  });
  const TPngChunks c = ReadPngChunks(png);
  EXPECT_EQ(c.Header.Width, 3);
  EXPECT_EQ(c.Header.Height, 2);
  EXPECT_EQ(c.Header.BitDepth, 4);
  EXPECT_EQ(c.Header.InterlaceMethod, 1);
  EXPECT_EQ(c.Palette, (std::vector<TPngPaletteEntry>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_TRUE(c.HasTrns);
  EXPECT_EQ(c.Trns, (Bytes{0, 128}));

  // Chunks after IEND are not read, even broken ones.
  Bytes tail = Png(Ihdr(1, 1, 8, COLOR_RGB));
  // Announces nearly 4 GB with one byte present. Had the reader gone past IEND, it would have met
  // a length that does not fit or a palette that is not empty.
  Chunk(tail, "PLTE", {1}, 0xFFFFFFF0u);
  EXPECT_TRUE(ReadPngChunks(tail).Palette.empty());
}

TEST(PngChunks, RefusesWhatDoesNotHold) {
  Bytes badSignature = Png(Ihdr(1, 1, 8, COLOR_RGB));
  badSignature[1] = 'Q';
  Bytes cut = Png(Ihdr(1, 1, 8, COLOR_RGB), [](Bytes& b) { Chunk(b, "IDAT", {1, 2, 3, 4}); });
  // IEND takes 12 of the 14 bytes: length, type and CRC with no body. The other two come off the
  // CRC of IDAT, so its four data bytes are still whole.
  cut.resize(cut.size() - 14); // the IEND and the end of IDAT are gone
  Bytes notFirst{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(notFirst, "PLTE", {1, 2, 3});
  Chunk(notFirst, "IHDR", Ihdr(1, 1, 8, COLOR_RGB));
  // Some values are picked to get past a weaker check. A length of 0xFFFFFFFF plus the 12 bytes
  // around a body wraps to 11 in 32 bits, so a sum of that width would seem to fit. A palette of
  // 771 bytes is a multiple of 3, which leaves its 257 entries as the reason to refuse it.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"bad signature", badSignature},
      {"too short for a header", Bytes(badSignature.begin(), badSignature.begin() + 32)},
      {"IHDR not first", notFirst},
      {"chunk longer than the file", cut},
      {"length near 2^32",
       Png(Ihdr(1, 1, 8, COLOR_RGB), [](Bytes& b) { Chunk(b, "tEXt", {}, 0xFFFFFFFFu); })},
      {"palette not a multiple of 3", Png(Ihdr(1, 1, 8, 3),
                                          [](Bytes& b) {
                                            Chunk(b, "PLTE", {1, 2});
                                          })},
      {"palette over 256 entries", Png(Ihdr(1, 1, 8, 3), [](Bytes& b) { Chunk(b, "PLTE", Bytes(771)); })},
      {"tRNS over 256 bytes", Png(Ihdr(1, 1, 8, 3), [](Bytes& b) { Chunk(b, "tRNS", Bytes(257)); })},
      {"palette image without palette", Png(Ihdr(1, 1, 8, COLOR_PALETTE))},
      {"16-bit palette", Png(Ihdr(1, 1, 16, 3),
                             [](Bytes& b) {
                               // One whole entry is present, so the depth of 16 is what is wrong,
                               // not a missing palette.
                               Chunk(b, "PLTE", {1, 2, 3});
                             })},
      {"4-bit RGB", Png(Ihdr(1, 1, 4, COLOR_RGB))},
      {"unknown colour type", Png(Ihdr(1, 1, 8, 5))},
      {"zero width", Png(Ihdr(0, 1, 8, COLOR_RGB))},
      {"side over 65535", Png(Ihdr(65536, 1, 8, COLOR_RGB))},
      {"width 2^31 and more", Png(Ihdr(0xFFFFFFFFu, 1, 8, COLOR_RGB))},
      {"over MaxImagePixels", Png(Ihdr(65535, 65535, 8, COLOR_RGB))},
  };
  for (const auto& c : cases)
    EXPECT_THROW(ReadPngChunks(c.bytes), EInvalidGraphic) << c.what;
  // There is no IDAT here: the size limit is tested with 45 bytes instead of 268 million pixels.
  EXPECT_NO_THROW(ReadPngChunks(Png(Ihdr(16384, 16384, 8, COLOR_RGB)))) << "exactly MaxImagePixels";
}

// ---- GIF -----------------------------------------------------------------------------------------------

Bytes GifHeader(int w, int h, std::uint8_t flags = 0) {
  Bytes g{'G', 'I', 'F', '8', '9', 'a'};
  Put16(g, std::uint32_t(w));
  Put16(g, std::uint32_t(h));
  g.insert(g.end(), {flags, 0, 0});
  // Bit 7 announces a global colour table and the low three bits give its size as 2^(n+1) entries
  // of 3 bytes. Flags 0x81 thus add 4 entries, 12 zero bytes.
  if (flags & 0x80) g.resize(g.size() + 3u * (2u << (flags & 7)));
  return g;
}
// A negative transparent index means none: the flag bit stays clear and the index byte is 0. The
// delay is in hundredths of a second, so a 7 here is read back as 70 milliseconds.
void GifControl(Bytes& g, int delay, int disposal, int transparent) {
  g.insert(g.end(), {0x21, 0xF9, 4, std::uint8_t((disposal << 2) | (transparent >= 0 ? 1 : 0))});
  Put16(g, std::uint32_t(delay));
  g.insert(g.end(), {std::uint8_t(transparent >= 0 ? transparent : 0), 0});
}
void GifFrame(Bytes& g, int l, int t, int w, int h) {
  g.push_back(0x2C);
  Put16(g, std::uint32_t(l));
  Put16(g, std::uint32_t(t));
  Put16(g, std::uint32_t(w));
  Put16(g, std::uint32_t(h));
  // The same two data bytes serve every frame size, since the layout reader walks the sub-blocks
  // without decoding them.
  g.insert(g.end(), {0, 2, 2, 0x4C, 0x01, 0}); // no local table, code size 2, one sub-block, terminator
}

TEST(GifLayout, ReadsFramesControlsAndLoopCount) {
  Bytes g = GifHeader(10, 8, 0x81);
  // After the 11-byte application name comes a sub-block of 3 bytes: a 1, then the loop count 5
  // with its low byte first.
  g.insert(g.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0});
  GifControl(g, 7, 2, 3);
  GifFrame(g, 1, 2, 4, 5);
  g.insert(g.end(), {0x21, 0xFE, 2, 'h', 'i', 0}); // a comment
  // This frame takes 15 bytes and the trailer one more, so the cuts at the end of the test keep
  // from 4 to 14 bytes of it.
  GifFrame(g, 0, 0, 10, 8);
  g.push_back(0x3B);
  const TGifLayout l = ReadGifLayout(g);
  EXPECT_EQ(l.Width, 10);
  EXPECT_EQ(l.Height, 8);
  EXPECT_EQ(l.LoopCount, 5);
  // Must be an ASSERT: the lines below index Frames, which is out of range if a frame is missing.
  ASSERT_EQ(l.Frames.size(), 2u);
  EXPECT_EQ(l.Frames[0].Bounds, Bounds(1, 2, 4, 5));
  EXPECT_EQ(l.Frames[0].Delay, 70);
  EXPECT_EQ(l.Frames[0].Disposal, TGIFDisposal::dmBackground);
  EXPECT_EQ(l.Frames[0].TransparentIndex, 3);
  // A control block applies to the next frame only.
  EXPECT_EQ(l.Frames[1].Delay, 0);
  EXPECT_EQ(l.Frames[1].TransparentIndex, -1);

  // Cut anywhere inside the second frame: the first stands.
  for (std::size_t cut = g.size() - 12; cut < g.size() - 1; ++cut)
    EXPECT_EQ(ReadGifLayout(Bytes(g.begin(), g.begin() + std::ptrdiff_t(cut))).Frames.size(), 1u) << cut;
}

TEST(GifLayout, RefusesWhatHasNoCompleteFrame) {
  Bytes oneFrame = GifHeader(4, 4);
  GifFrame(oneFrame, 0, 0, 4, 4);
  Bytes badVersion = oneFrame;
  badVersion[4] = '8';
  Bytes tableBeyondEnd = GifHeader(4, 4);
  tableBeyondEnd[10] = 0x87; // a global table of 768 bytes that is not there
  tableBeyondEnd.push_back(0x2C);
  Bytes endless = GifHeader(4, 4);
  endless.insert(endless.end(), {0x21, 0x01, 200, 1, 2}); // a sub-block longer than the file
  // The 12-byte case is one short of the 13-byte header. The last case loses just the zero that
  // ends the sub-blocks, and that is enough to make its only frame incomplete.
  const Bytes cases[] = {{},      Bytes(oneFrame.begin(), oneFrame.begin() + 12), badVersion, tableBeyondEnd,
                         endless, Bytes(oneFrame.begin(), oneFrame.end() - 1)};
  for (const Bytes& c : cases)
    EXPECT_THROW(ReadGifLayout(c), EInvalidGraphic) << c.size();
  // The file has no trailer byte either, so a complete frame is enough to be accepted.
  EXPECT_EQ(ReadGifLayout(oneFrame).Frames.size(), 1u);
}

// ---- BMP -----------------------------------------------------------------------------------------------

Bytes Bmp(int w, int h, int bpp, std::uint32_t compression = BMP_RGB, std::uint32_t infoSize = 40,
          std::uint32_t colors = 0) {
  // Up to 8 bits, a colour count of 0 means the full table of 2^bpp entries, 4 bytes each. The 12
  // bytes of BITFIELDS masks follow a 40-byte header only; longer headers hold them inside.
  const std::uint32_t table = (bpp <= 8 ? (colors ? colors : (1u << bpp)) : 0) * 4 +
                              (compression == BMP_BITFIELDS && infoSize == 40 ? 12 : 0);
  // Rows are padded to 4 bytes: 3 pixels of 8 bits are 24 bits, which round up to one 32-bit unit,
  // a stride of 4.
  const std::uint32_t stride = ((std::uint32_t(w) * std::uint32_t(bpp) + 31) / 32) * 4;
  // A negative height marks rows stored from the top down, so the size needs its absolute value
  // while the header keeps the sign.
  const std::uint32_t bits = stride * std::uint32_t(h < 0 ? -h : h);
  Bytes b{'B', 'M'};
  Put32(b, 14 + infoSize + table + bits);
  Put32(b, 0);
  Put32(b, 14 + infoSize + table);
  Put32(b, infoSize);
  Put32(b, std::uint32_t(w));
  Put32(b, std::uint32_t(h));
  Put16(b, 1);
  Put16(b, std::uint32_t(bpp));
  Put32(b, compression);
  Put32(b, compression == BMP_RLE8 || compression == BMP_RLE4 ? bits : 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, colors);
  Put32(b, 0);
  b.resize(14 + infoSize, 0xEE); // a later header version's fields
  // The bytes count upward so that a test can recognise the table after it has been moved.
  for (std::uint32_t i = 0; i < table; ++i)
    b.push_back(std::uint8_t(i));
  b.resize(b.size() + bits, 0x55);
  return b;
}

TEST(BmpLayout, CutsTheInfoHeaderAndKeepsTheTable) {
  const Bytes v5 = Bmp(3, -2, 8, BMP_RGB, 124, 2);
  const TBmpLayout l = ReadBmpLayout(v5);
  EXPECT_EQ(l.Width, 3);
  EXPECT_EQ(l.Height, 2);
  EXPECT_TRUE(l.TopDown);
  EXPECT_EQ(l.BitCount, 8u);
  EXPECT_EQ(l.BitsOffset, 14u + 124 + 8);
  EXPECT_EQ(l.BitsSize, 8u);
  ASSERT_EQ(l.Info.size(), 40u + 8);
  EXPECT_EQ(Little32(l.Info.data()), 40u);
  // Everything in the first 40 bytes except the size field is copied unchanged; the size becomes
  // 40 because the longer header is cut. The negative height therefore stays in Info, while Height
  // is reported as 2.
  EXPECT_EQ(Bytes(l.Info.begin() + 4, l.Info.begin() + 40), Bytes(v5.begin() + 18, v5.begin() + 54));
  EXPECT_EQ(Bytes(l.Info.begin() + 40, l.Info.end()), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));

  EXPECT_EQ(ReadBmpLayout(Bmp(2, 2, 32, BMP_BITFIELDS)).Info.size(), 40u + 12); // masks after a v1 header
  EXPECT_EQ(ReadBmpLayout(Bmp(2, 2, 24)).Info.size(), 40u);
}

TEST(BmpLayout, RefusesWhatDoesNotHold) {
  // Takes the bytes by value, so each case damages its own copy and ok stays intact for the check
  // at the end.
  auto with = [](Bytes b, std::size_t at, std::uint32_t v) {
    Set32(b, at, v);
    return b;
  };
  const Bytes ok = Bmp(4, 4, 24);
  Bytes notBm = ok;
  notBm[1] = 'A';
  Bytes badPlanes = ok;
  badPlanes[26] = 2;
  // The offsets count from the start of the file: 10 is the bits offset, 14 the info header size,
  // 18 and 22 the sides, 28 the bit count, 30 the compression, 34 the image size and 46 the colour
  // count. The height of -2^31 has no positive counterpart in 32 bits. The RLE8 size of 1000 is
  // below the file's 1094 bytes but above the 16 that follow the bits offset. A count of 200
  // colours is within 256, but its 800 bytes run past the bits offset of 62.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"only the file header", Bytes(ok.begin(), ok.begin() + 14)},
      {"not BM", notBm},
      {"bits offset past the end", with(ok, 10, std::uint32_t(ok.size() + 1))},
      {"bits offset inside the header", with(ok, 10, 20)},
      {"info header too small", with(ok, 14, 12)},
      {"info header past the bits", with(ok, 14, 0xFFFFFFF0u)},
      {"zero width", with(ok, 18, 0)},
      {"negative width", with(ok, 18, 0xFFFFFFFCu)},
      {"height over 65535", with(ok, 22, 65536)},
      {"height -2^31", with(ok, 22, 0x80000000u)},
      {"two planes", badPlanes},
      {"7 bits", with(ok, 28, 7)},
      {"pixels cut", Bytes(ok.begin(), ok.end() - 1)},
      {"JPEG inside", with(ok, 30, 4)},
      {"RLE8 larger than the file", with(Bmp(4, 4, 8, BMP_RLE8), 34, 1000)},
      {"RLE8 of no size", with(Bmp(4, 4, 8, BMP_RLE8), 34, 0)},
      {"over 256 colours", with(Bmp(4, 4, 8), 46, 257)},
      {"colour count near 2^32", with(Bmp(4, 4, 8), 46, 0xFFFFFFFFu)},
      {"table past the bits", with(Bmp(4, 4, 8, BMP_RGB, 40, 2), 46, 200)},
  };
  for (const auto& c : cases)
    EXPECT_THROW(ReadBmpLayout(c.bytes), EInvalidGraphic) << c.what;
  EXPECT_NO_THROW(ReadBmpLayout(ok));
}

// ---- Icons ---------------------------------------------------------------------------------------------

// An icon directory over the given images (width byte, bit count, image bytes).
struct TIconImage {
  // 0 stands for 256, which does not fit in a byte.
  std::uint8_t Width;
  std::uint16_t BitCount;
  Bytes Data;
};
Bytes Ico(const std::vector<TIconImage>& images) {
  Bytes b{0, 0, 1, 0};
  Put16(b, std::uint32_t(images.size()));
  // Image data starts after the 6-byte header and all the 16-byte entries. The offsets add up in
  // the order of images, so the second loop must append the data in that same order.
  std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
  for (const TIconImage& i : images) {
    b.insert(b.end(), {i.Width, i.Width, 0, 0, 1, 0});
    Put16(b, i.BitCount);
    Put32(b, std::uint32_t(i.Data.size()));
    Put32(b, offset);
    offset += std::uint32_t(i.Data.size());
  }
  for (const TIconImage& i : images)
    b.insert(b.end(), i.Data.begin(), i.Data.end());
  return b;
}
Bytes IconDib(int w, int bpp) {
  Bytes d;
  Put32(d, 40);
  Put32(d, std::uint32_t(w));
  // An icon's DIB declares twice its height, because the colour rows are followed by a one-bit
  // mask of the same size. For 16 pixels at 32 bits that makes 40 + 1024 + 64 = 1128 bytes.
  Put32(d, std::uint32_t(w * 2));
  Put16(d, 1);
  Put16(d, std::uint32_t(bpp));
  d.resize(40);
  const std::size_t colors = bpp <= 8 ? (1u << bpp) : 0;
  d.resize(40 + colors * 4 + std::size_t((w * bpp + 31) / 32 * 4 * w) + std::size_t((w + 31) / 32 * 4 * w));
  return d;
}

TEST(IconDirectory, TakesTheLargestDeepestImageThatLiesInTheFile) {
  // Just the signature and one more byte: it is enough to be recognised as PNG, and the width of
  // 256 comes from the directory entry.
  const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  const Bytes ico =
      Ico({{16, 32, IconDib(16, 32)}, {32, 8, IconDib(32, 8)}, {32, 32, IconDib(32, 32)}, {0, 32, png}});
  const TIconEntry e = ReadIconDirectory(ico);
  EXPECT_EQ(e.Width, 256);
  EXPECT_TRUE(e.Png);
  EXPECT_EQ(e.Size, png.size());
  EXPECT_EQ(e.Offset + e.Size, ico.size());

  // The 256-pixel entry pointing outside the file is passed over.
  Bytes outside = ico;
  // Byte 66 is the offset field of the fourth entry: 6 for the header, 48 for three entries and 12
  // within its own.
  Set32(outside, 6 + 16 * 3 + 12, std::uint32_t(ico.size()));
  const TIconEntry dib = ReadIconDirectory(outside);
  EXPECT_EQ(dib.Width, 32);
  EXPECT_FALSE(dib.Png);
  // The size tells the two 32-pixel images apart: 4264 bytes at 32 bits against 2216 at 8 bits, so
  // the deeper one was taken.
  EXPECT_EQ(dib.Size, IconDib(32, 32).size());
}

TEST(IconDirectory, RefusesWhatDoesNotHold) {
  Bytes shortDib = IconDib(16, 32);
  // Ico records the shortened length, so the entry still lies inside the file and it is the DIB
  // that lacks its last mask byte.
  shortDib.pop_back();
  Bytes wide = IconDib(16, 32);
  Set32(wide, 4, 2000);
  Bytes manyColors = IconDib(16, 8);
  Set32(manyColors, 32, 300);
  Bytes badBits = IconDib(16, 32);
  badBits[14] = 3;
  const Bytes good = Ico({{16, 32, IconDib(16, 32)}});
  Bytes countPastEnd(good.begin(), good.begin() + 6 + 16); // two entries announced, one there
  countPastEnd[4] = 2;
  const Bytes cases[] = {{},
                         Bytes{0, 0, 2, 0, 1, 0},
                         Bytes{0, 0, 1, 0, 0, 0},
                         countPastEnd,
                         Ico({{16, 32, Bytes(7)}}),
                         Ico({{16, 32, Bytes(39)}}),
                         Ico({{16, 32, shortDib}}),
                         Ico({{16, 32, wide}}),
                         Ico({{16, 8, manyColors}}),
                         Ico({{16, 32, badBits}})};
  // The cases have no names, so a failure prints the index. Bytes(39) is one short of the 40-byte
  // info header.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_THROW(ReadIconDirectory(cases[i]), EInvalidGraphic) << i;
  EXPECT_NO_THROW(ReadIconDirectory(good));
}

// ---- Metafiles -----------------------------------------------------------------------------------------

TEST(MetafileLayout, TellsTheKindAndChecksTheHeader) {
  Bytes emf(100);
  Set32(emf, 0, 1);
  emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
  Set32(emf, 48, 100);
  EXPECT_TRUE(ReadMetafileLayout(emf).Enhanced);
  // The header now claims one byte more than the 100 present.
  Set32(emf, 48, 101);
  EXPECT_THROW(ReadMetafileLayout(emf), EInvalidGraphic);

  Bytes wmf(60);
  Set32(wmf, 0, 0x9AC6CDD7);
  // The box holds signed 16-bit values. Width is 90 - (-10) = 100 and height 45 - (-5) = 50; read
  // as unsigned, the left and top edges would give wrong sizes.
  const std::uint16_t box[] = {0xFFF6, 0xFFFB, 90, 45}; // -10, -5 to 90, 45
  for (std::size_t i = 0; i < 4; ++i)
    wmf[6 + 2 * i] = std::uint8_t(box[i]), wmf[7 + 2 * i] = std::uint8_t(box[i] >> 8);
  wmf[14] = 100;
  const TMetafileLayout l = ReadMetafileLayout(wmf);
  EXPECT_FALSE(l.Enhanced);
  EXPECT_EQ(l.Width, 100);
  EXPECT_EQ(l.Height, 50);
  EXPECT_EQ(l.UnitsPerInch, 100);
  EXPECT_EQ(l.BodyOffset, 22u);
  // Of these 40 bytes 18 remain after the body offset of 22, which is too few; the 60 bytes above
  // leave 38 and pass.
  EXPECT_THROW(ReadMetafileLayout(Bytes(wmf.begin(), wmf.begin() + 40)), EInvalidGraphic);
  EXPECT_THROW(ReadMetafileLayout(Bytes(87, 0)), EInvalidGraphic);
}

} // namespace
} // namespace plat
