/*
 * Assembles a whole PNG in memory without a compression library: MakePng joins the rows, wraps
 * them in a zlib stream and emits each part through Chunk, which adds length and checksum. Nothing
 * compares the rows with the stated width, height, depth or colour type, so callers must keep them
 * consistent.
 */
#pragma once
// Writers of small PNG files for tests, so that every fixture is made by the tests themselves.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plat::test {

using Bytes = std::vector<std::uint8_t>;

// PNG integers are big-endian: 258 is written as 00 00 01 02.
inline void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    b.push_back(std::uint8_t(v >> s));
}
inline void PutLe16(Bytes& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

inline std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so the
    // polynomial is applied only for set bits.
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

inline void Chunk(Bytes& png, const char* type, const Bytes& body) {
  Put32(png, std::uint32_t(body.size()));
  // The checksum covers the type and body but not the length, hence the joined copy.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  Put32(png, Crc32(typed.data(), typed.size()));
}

// A PNG from rows of raw samples (the filter byte 0 is added), compressed with stored deflate blocks.
inline Bytes MakePng(int w, int h, std::uint8_t colorType, std::uint8_t depth, const std::vector<Bytes>& rows,
                     const Bytes& plte = {}, const Bytes* trns = nullptr) {
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Bytes z = {0x78, 0x01};
  std::size_t pos = 0;
  do {
    // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465, with
    // only the last flagged final. Empty input still yields one final block.
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    PutLe16(z, unsigned(n));
    PutLe16(z, unsigned(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  } while (pos < raw.size());
  // The zlib trailer is an Adler-32 of the uncompressed bytes, not of the blocks.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : raw)
    a = (a + v) % 65521, b = (b + a) % 65521;
  Put32(z, (b << 16) | a);

  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Put32(ihdr, std::uint32_t(w));
  Put32(ihdr, std::uint32_t(h));
  ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  // The palette must precede the transparency chunk, and both must precede the image data.
  if (!plte.empty()) Chunk(png, "PLTE", plte);
  if (trns) Chunk(png, "tRNS", *trns);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

} // namespace plat::test
