/*
 * Turns the raw bytes of a picture file into a small layout record, or throws when the structure
 * does not hold together. Each reader is a separate function that keeps no state between calls: it
 * checks a minimum length, reads fixed header fields, then tests the lengths and offsets found
 * there against the bytes available. Fields that could overflow are widened or clamped first, so a
 * huge value fails a comparison instead of wrapping. The PNG and GIF readers walk a chain of
 * blocks, while the others work from headers at known offsets.
 */
#include "platform/ImageFormats.h"

#include <algorithm>
#include <cstring>

namespace plat {

void CheckImageSize(std::int64_t width, std::int64_t height, const wchar_t* kind, TEmptyImage empty) {
  const bool isEmpty = width == 0 || height == 0;
  // The side limits come before the product, so both sides are at most 65535 when width * height
  // is evaluated and it cannot overflow. 65535 x 4096 is 268431360 pixels and passes; 65535 x 4097
  // is 268496895, above the limit of 268435456.
  if (width < 0 || height < 0 || (isEmpty && empty == TEmptyImage::Refused) || width > MaxImageSide ||
      height > MaxImageSide || width * height > MaxImagePixels)
    throw EInvalidGraphic(String(kind) + L" image has an unsupported size (" + std::to_wstring(width) +
                          L" x " + std::to_wstring(height) + L")");
}

// ---- PNG -----------------------------------------------------------------------------------------------

TPngChunks ReadPngChunks(std::span<const std::uint8_t> data) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 33 bytes are the signature plus a whole IHDR chunk: 13 bytes of data and 12 of length, type
  // and CRC. The loop below therefore runs at least once, and the header is either filled in or
  // refused.
  if (data.size() < 8 + 25 || std::memcmp(data.data(), signature, 8) != 0)
    throw EInvalidGraphic(L"PNG image is not valid");

  TPngChunks png;
  TPngHeader& header = png.Header;
  bool hasHeader = false;
  std::size_t pos = 8;
  // A chunk takes 12 bytes besides its data, and this condition keeps data.size() - pos - 12 from
  // wrapping. Leftover bytes too few for a chunk simply end the walk.
  while (pos + 12 <= data.size()) {
    const std::uint32_t length = BigEndian32(&data[pos]);
    if (length > data.size() - pos - 12) throw EInvalidGraphic(L"PNG image is truncated");
    const std::uint8_t* type = &data[pos + 4];
    const std::uint8_t* body = &data[pos + 8];
    if (!hasHeader) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) throw EInvalidGraphic(L"PNG image is not valid");
      // A value of 0x80000000 or more would turn negative as an int. Clamped, it is still far
      // above MaxImageSide, so CheckImageSize refuses it after the walk.
      header.Width = int(std::min<std::uint32_t>(BigEndian32(body), 0x7FFFFFFF));
      header.Height = int(std::min<std::uint32_t>(BigEndian32(body + 4), 0x7FFFFFFF));
      header.BitDepth = body[8];
      header.ColorType = body[9];
      header.CompressionMethod = body[10];
      header.FilterMethod = body[11];
      header.InterlaceMethod = body[12];
      hasHeader = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length > 768) throw EInvalidGraphic(L"PNG palette is not valid");
      // A later PLTE replaces an earlier one completely. Length 6 gives 2 entries; length 0 gives
      // an empty palette, which is refused at the end only for COLOR_PALETTE.
      png.Palette.resize(length / 3);
      for (std::size_t i = 0; i < png.Palette.size(); ++i)
        png.Palette[i] = {body[i * 3], body[i * 3 + 1], body[i * 3 + 2]};
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (length > 256) throw EInvalidGraphic(L"PNG transparency is not valid");
      png.Trns.assign(body, body + length);
      png.HasTrns = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    pos += 12 + length;
  }
  const int bits = header.BitDepth;
  const bool depthOk =
      (header.ColorType == COLOR_GRAYSCALE &&
       (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) ||
      (header.ColorType == COLOR_PALETTE && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
      ((header.ColorType == COLOR_RGB || header.ColorType == COLOR_GRAYSCALEALPHA ||
        header.ColorType == COLOR_RGBALPHA) &&
       (bits == 8 || bits == 16));
  if (!depthOk) throw EInvalidGraphic(L"PNG image has an unsupported colour type or bit depth");
  CheckImageSize(header.Width, header.Height, L"PNG");
  if (header.ColorType == COLOR_PALETTE && png.Palette.empty())
    throw EInvalidGraphic(L"PNG palette is missing");
  return png;
}

// ---- GIF -----------------------------------------------------------------------------------------------

TGifLayout ReadGifLayout(std::span<const std::uint8_t> d) {
  if (d.size() < 13 || std::memcmp(d.data(), "GIF8", 4) != 0 || (d[4] != '7' && d[4] != '9') || d[5] != 'a')
    throw EInvalidGraphic(L"GIF image is not valid");
  TGifLayout gif;
  gif.Width = Little16(&d[6]);
  gif.Height = Little16(&d[8]);
  std::size_t pos = 13;
  // The low three bits n mean 2^(n+1) colours of 3 bytes: n = 7 gives 3 * (2 << 7) = 768 bytes.
  // pos may now lie past the end, which the loop condition catches.
  if (d[10] & 0x80) pos += 3u * (2u << (d[10] & 7));
  // Moves p past a chain of length-prefixed sub-blocks and its zero terminator. False means the
  // bytes ran out first; p may then be beyond the end, so callers must stop.
  auto skipSubBlocks = [&](std::size_t& p) {
    while (p < d.size()) {
      const std::size_t n = d[p];
      ++p;
      if (n == 0) return true;
      p += n;
    }
    return false;
  };
  // A graphic control extension comes before the image it applies to, so its values wait here
  // until the next complete frame takes them, then return to the defaults. Of two in a row, the
  // later wins.
  TGifBlock pending;
  while (pos < d.size()) {
    const std::uint8_t kind = d[pos++];
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      if (pos >= d.size()) break;
      const std::uint8_t label = d[pos++];
      // The fields are read by offset while pos stays on the size byte, so skipSubBlocks below can
      // walk this extension like an unknown one. One that is too short is skipped without effect.
      if (label == 0xF9 && pos + 5 < d.size() && d[pos] >= 4) {
        const std::uint8_t flags = d[pos + 1];
        // Stored in hundredths of a second: 7 becomes 70 ms.
        pending.Delay = Little16(&d[pos + 2]) * 10;
        const int disposal = (flags >> 2) & 7;
        // Three bits hold 0 to 7 but the enum ends at 3, so 4 to 7 fall back to dmNone.
        pending.Disposal = disposal <= 3 ? TGIFDisposal(disposal) : TGIFDisposal::dmNone;
        pending.TransparentIndex = (flags & 1) ? d[pos + 4] : -1;
      } else if (label == 0xFF && pos + 12 <= d.size() && d[pos] == 11 &&
                 std::memcmp(&d[pos + 1], "NETSCAPE2.0", 11) == 0) {
        // After the size byte and the 11-byte identifier comes a sub-block of at least 3 bytes: an
        // id of 1, then the 16-bit loop count.
        const std::size_t sub = pos + 12;
        if (sub + 4 <= d.size() && d[sub] >= 3 && d[sub + 1] == 1) gif.LoopCount = Little16(&d[sub + 2]);
      }
      if (!skipSubBlocks(pos)) break;
    } else if (kind == 0x2C) {
      if (pos + 9 > d.size()) break;
      TGifBlock frame = pending;
      const int left = Little16(&d[pos]), top = Little16(&d[pos + 2]);
      frame.Bounds = Bounds(left, top, Little16(&d[pos + 4]), Little16(&d[pos + 6]));
      const std::uint8_t flags = d[pos + 8];
      pos += 9;
      if (flags & 0x80) pos += 3u * (2u << (flags & 7));
      pos += 1; // LZW minimum code size
      // The frame is added only after its terminator is found, so one with cut-off pixel data is
      // dropped and the earlier ones stay.
      if (pos > d.size() || !skipSubBlocks(pos)) break;
      gif.Frames.push_back(frame);
      pending = TGifBlock{};
    } else {
      break; // unknown block: what came before stands
    }
  }
  if (gif.Frames.empty()) throw EInvalidGraphic(L"GIF image has no frames");
  return gif;
}

// ---- BMP -----------------------------------------------------------------------------------------------

namespace {

constexpr std::size_t BmpFileHeaderSize = 14;
constexpr std::size_t BmpInfoHeaderSize = 40;

bool KnownBitCount(unsigned bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

} // namespace

TBmpLayout ReadBmpLayout(std::span<const std::uint8_t> data) {
  if (data.size() < BmpFileHeaderSize + BmpInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
    throw EInvalidGraphic(L"Bitmap image is not valid");
  const std::uint32_t offBits = Little32(&data[10]);
  // The upper bound also keeps the BitsSize subtraction below from wrapping.
  if (offBits < BmpFileHeaderSize + BmpInfoHeaderSize || offBits > data.size())
    throw EInvalidGraphic(L"Bitmap image is not valid");
  const std::uint8_t* ih = &data[BmpFileHeaderSize];
  const std::uint32_t infoSize = Little32(ih);
  const std::int32_t rawWidth = std::int32_t(Little32(ih + 4));
  const std::int32_t rawHeight = std::int32_t(Little32(ih + 8));
  const unsigned planes = Little16(ih + 12);
  const unsigned bpp = Little16(ih + 14);
  const std::uint32_t compression = Little32(ih + 16);
  const std::uint32_t sizeImage = Little32(ih + 20);
  const std::uint32_t clrUsed = Little32(ih + 32);

  const std::int64_t width = rawWidth;
  // Widened before negating, because the most negative 32-bit height has no positive counterpart
  // in 32 bits.
  const std::int64_t height = rawHeight < 0 ? -std::int64_t(rawHeight) : rawHeight;
  if (infoSize < BmpInfoHeaderSize || width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      !KnownBitCount(bpp) || planes != 1)
    throw EInvalidGraphic(L"Bitmap image is not valid");

  TBmpLayout bmp;
  bmp.Width = int(width);
  bmp.Height = int(height);
  bmp.TopDown = rawHeight < 0;
  bmp.BitCount = bpp;
  bmp.Compression = compression;
  bmp.BitsOffset = offBits;
  bmp.BitsSize = data.size() - offBits;
  if (compression == BMP_RGB || compression == BMP_BITFIELDS) {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    const std::uint64_t stride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
    if (stride * std::uint64_t(height) > bmp.BitsSize) throw EInvalidGraphic(L"Bitmap image is truncated");
  } else if (compression == BMP_RLE8 || compression == BMP_RLE4) {
    // The packed length does not follow from width and height, so the header has to state it.
    if (sizeImage == 0 || sizeImage > bmp.BitsSize) throw EInvalidGraphic(L"Bitmap image is truncated");
  } else {
    throw EInvalidGraphic(L"Bitmap compression is not supported");
  }
  // The colour table (and bit masks) lie between the header and the bits.
  const std::uint64_t colors = bpp <= 8 ? (clrUsed ? clrUsed : (1u << bpp)) : 0;
  const std::uint64_t masks = compression == BMP_BITFIELDS && infoSize == BmpInfoHeaderSize ? 12 : 0;
  if (colors > 256) throw EInvalidGraphic(L"Bitmap image is not valid");
  // Summed in 64 bits because infoSize may be close to 2^32. An 8-bit image with a 40-byte header
  // and clrUsed 0 gives 14 + 40 + 0 + 1024 = 1078, the smallest offBits it may have.
  const std::uint64_t tableEnd = BmpFileHeaderSize + std::uint64_t(infoSize) + masks + colors * 4;
  if (tableEnd > offBits) throw EInvalidGraphic(L"Bitmap image is not valid");
  // Keep only the classic header in front of the masks and the table.
  bmp.Info.assign(ih, ih + BmpInfoHeaderSize);
  // The size field has to match the shortened header; 40 fits in the low byte of the little-endian
  // value.
  bmp.Info[0] = std::uint8_t(BmpInfoHeaderSize), bmp.Info[1] = bmp.Info[2] = bmp.Info[3] = 0;
  bmp.Info.insert(bmp.Info.end(), ih + infoSize, &data[std::size_t(tableEnd)]);
  return bmp;
}

// ---- Icons ---------------------------------------------------------------------------------------------

TIconEntry ReadIconDirectory(std::span<const std::uint8_t> data) {
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  if (size < 6 || Little16(d) != 0 || Little16(d + 2) != 1 || Little16(d + 4) == 0)
    throw EInvalidGraphic(L"Icon image is not valid");
  const std::size_t count = Little16(d + 4);
  if (6 + 16 * count > size) throw EInvalidGraphic(L"Icon image is not valid");
  int best = -1;
  std::int64_t bestScore = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = d + 6 + 16 * i;
    const std::uint32_t bytes = Little32(e + 8), offset = Little32(e + 12);
    // offset is tested first so that size - offset cannot wrap, and 8 bytes are needed for the
    // signature comparison below. A bad entry is passed over; the file is refused only when no
    // entry is left.
    if (offset >= size || bytes > size - offset || bytes < 8) continue;
    const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const int bpp = Little16(e + 6);
    // Area outweighs depth as long as depths stay below 64: 48 x 48 at 8 bits scores 147464, 32 x
    // 32 at 32 bits 65568. On a tie the earlier entry stays, since the comparison is strict.
    const std::int64_t score = std::int64_t(w) * h * 64 + bpp;
    if (score > bestScore) bestScore = score, best = int(i);
  }
  if (best < 0) throw EInvalidGraphic(L"Icon image is not valid");
  const std::uint8_t* e = d + 6 + 16 * best;
  TIconEntry entry;
  entry.Width = e[0] ? e[0] : 256;
  entry.Height = e[1] ? e[1] : 256;
  entry.Size = Little32(e + 8);
  entry.Offset = Little32(e + 12);
  const std::uint8_t* res = d + entry.Offset;
  static const std::uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  entry.Png = std::memcmp(res, pngSig, 8) == 0;
  if (!entry.Png) {
    // A DIB: its header must describe no more than the entry holds.
    if (entry.Size < BmpInfoHeaderSize) throw EInvalidGraphic(L"Icon image is not valid");
    const std::uint32_t infoSize = Little32(res);
    const std::int64_t w = std::int32_t(Little32(res + 4)), h2 = std::int32_t(Little32(res + 8));
    const int bpp = Little16(res + 14);
    const std::uint32_t clrUsed = Little32(res + 32);
    if (infoSize < BmpInfoHeaderSize || !KnownBitCount(unsigned(bpp)) || w <= 0 || w > 1024 || h2 <= 0 ||
        h2 > 2048)
      throw EInvalidGraphic(L"Icon image is not valid");
    // An icon DIB states the height of the colour rows and the 1-bit mask together, so the picture
    // has half of it.
    const std::int64_t h = h2 / 2;
    const std::int64_t colors = bpp <= 8 ? (clrUsed ? std::int64_t(clrUsed) : (1 << bpp)) : 0;
    // Header, colour table, padded colour rows and padded mask rows. For 32 x 32 at 32 bits with a
    // 40-byte header: 40 + 0 + 128 * 32 + 4 * 32 = 4264 bytes.
    const std::int64_t need =
        std::int64_t(infoSize) + colors * 4 + ((w * bpp + 31) / 32) * 4 * h + ((w + 31) / 32) * 4 * h;
    if (colors > 256 || need > std::int64_t(entry.Size)) throw EInvalidGraphic(L"Icon image is truncated");
  }
  return entry;
}

// ---- Metafiles -----------------------------------------------------------------------------------------

TMetafileLayout ReadMetafileLayout(std::span<const std::uint8_t> data) {
  if (data.size() > 0x7FFFFFFF) throw EInvalidGraphic(L"Metafile is too large");
  TMetafileLayout meta;
  constexpr std::uint32_t emrHeader = 1;
  // The 88-byte minimum covers the signature at offset 40 and the stated file size at 48. Apart
  // from Enhanced the result keeps its defaults, so BodyOffset is 0 and the records start with the
  // header itself.
  if (data.size() >= 88 && Little32(data.data()) == emrHeader && std::memcmp(&data[40], " EMF", 4) == 0) {
    if (Little32(&data[48]) > data.size()) throw EInvalidGraphic(L"Metafile is truncated");
    meta.Enhanced = true;
    return meta;
  }
  // Asks for the 22-byte placeable header, the 18-byte standard header behind it and at least one
  // byte more.
  if (data.size() > 22 + 18 && Little32(data.data()) == 0x9AC6CDD7) {
    // A placeable Windows metafile: its bounding box in units of 1/inch.
    meta.UnitsPerInch = Little16(&data[14]);
    // The casts keep coordinates left of the origin negative: a left of 0xFFF6 is -10, so with a
    // right of 90 the width is 100.
    meta.Width = std::int16_t(Little16(&data[10])) - std::int16_t(Little16(&data[6]));
    meta.Height = std::int16_t(Little16(&data[12])) - std::int16_t(Little16(&data[8]));
    meta.BodyOffset = 22;
    return meta;
  }
  throw EInvalidGraphic(L"Metafile is not valid");
}

} // namespace plat
