#pragma once
// The structure of picture files, read from untrusted bytes without any system call: the PNG chunk walk,
// the GIF block walk, the BMP and icon headers, and the metafile headers. The Win32 picture kinds
// (platform/win32/Imaging.h) check every file with these before a system decoder sees a byte, so the
// checks run, are tested and are fuzzed on every platform.
//
// Every reader takes the whole file and either answers what the pixel decoder needs or raises
// EInvalidGraphic; no offset it answers points outside the bytes it was given.

#include "platform/SysUtils.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plat {

// Image data that cannot be read, or a graphic kind that is not known.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// Pictures larger than this are refused before any memory is taken for them (1 GiB of pixels).
inline constexpr std::int64_t MaxImagePixels = std::int64_t(1) << 28;
inline constexpr std::int64_t MaxImageSide = 65535;

// Whether an empty size (a side of 0) passes: an empty bitmap is a valid object, a decoded image is not.
enum class TEmptyImage { Refused, Allowed };

// The one size rule for every picture the library reads or allocates: refuses a negative side, a side
// above MaxImageSide, more than MaxImagePixels pixels, and an empty size unless Empty allows it. Within it
// a row of 32-bit pixels and the whole buffer fit an int. Kind names the picture in the message ("PNG").
void CheckImageSize(std::int64_t width, std::int64_t height, const wchar_t* kind,
                    TEmptyImage empty = TEmptyImage::Refused);

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint16_t Little16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t Little32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// ---- PNG -----------------------------------------------------------------------------------------------

// Colour types of the PNG header.
constexpr std::uint8_t COLOR_GRAYSCALE = 0;
constexpr std::uint8_t COLOR_RGB = 2;
constexpr std::uint8_t COLOR_PALETTE = 3;
constexpr std::uint8_t COLOR_GRAYSCALEALPHA = 4;
constexpr std::uint8_t COLOR_RGBALPHA = 6;

struct TPngHeader {
  int Width = 0;
  int Height = 0;
  std::uint8_t BitDepth = 0;
  std::uint8_t ColorType = 0;
  std::uint8_t CompressionMethod = 0;
  std::uint8_t FilterMethod = 0;
  std::uint8_t InterlaceMethod = 0;
};

struct TPngPaletteEntry {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  bool operator==(const TPngPaletteEntry&) const = default;
};

// What the chunks say; the pixels are the decoder's.
struct TPngChunks {
  TPngHeader Header;
  std::vector<TPngPaletteEntry> Palette; // PLTE, at most 256 entries
  std::vector<std::uint8_t> Trns;        // tRNS as stored, at most 256 bytes
  bool HasTrns = false;
};

// Walks the chunks up to IEND (or the end of the bytes): the signature, IHDR first with 13 bytes, every
// chunk length inside the file, PLTE and tRNS within their limits, a colour type and bit depth the format
// allows, a size CheckImageSize accepts, and a palette for a palette image.
TPngChunks ReadPngChunks(std::span<const std::uint8_t> data);

// ---- GIF -----------------------------------------------------------------------------------------------

enum class TGIFDisposal : std::uint8_t {
  dmNone,       // not specified: left as it is
  dmNoDisposal, // left in place for the next frame to draw over
  dmBackground, // its area is cleared to transparent before the next frame
  dmPrevious    // the picture before this frame is restored
};

struct TGifBlock {
  TRect Bounds;
  int Delay = 0; // milliseconds
  TGIFDisposal Disposal = TGIFDisposal::dmNone;
  int TransparentIndex = -1;
};

struct TGifLayout {
  int Width = 0;
  int Height = 0;
  int LoopCount = -1; // the NETSCAPE2.0 loop count; -1 when the file has none
  std::vector<TGifBlock> Frames;
};

// Walks the block structure (no pixel data) with every length checked. A file cut short keeps the frames
// that were complete; a file without a complete frame is refused.
TGifLayout ReadGifLayout(std::span<const std::uint8_t> data);

// ---- BMP -----------------------------------------------------------------------------------------------

// Compression values of the bitmap info header.
constexpr std::uint32_t BMP_RGB = 0;
constexpr std::uint32_t BMP_RLE8 = 1;
constexpr std::uint32_t BMP_RLE4 = 2;
constexpr std::uint32_t BMP_BITFIELDS = 3;

struct TBmpLayout {
  int Width = 0;
  int Height = 0; // always positive; TopDown tells the row order
  bool TopDown = false;
  unsigned BitCount = 0;
  std::uint32_t Compression = BMP_RGB;
  // The classic 40-byte info header (later header versions cut down to it), the bit masks and the colour
  // table, ready for the system's DIB calls.
  std::vector<std::uint8_t> Info;
  std::size_t BitsOffset = 0; // where the pixel bits start in the file
  std::size_t BitsSize = 0;   // the bytes from there to the end of the file
};

// A .bmp file: the "BM" file header, an info header of a known bit count and one plane, a size of at
// most 65535 a side, pixel bits (uncompressed, or RLE of the stated size) that fit in the file, and a
// colour table of at most 256 entries between the header and the bits.
TBmpLayout ReadBmpLayout(std::span<const std::uint8_t> data);

// ---- Icons ---------------------------------------------------------------------------------------------

struct TIconEntry {
  int Width = 0; // as the directory says (0 there is 256)
  int Height = 0;
  std::size_t Offset = 0; // the image's bytes in the file
  std::size_t Size = 0;
  bool Png = false; // a PNG image rather than a DIB
};

// A .ico file: the directory, and the entry of the largest image of the deepest colour among those that
// lie inside the file. A DIB entry's header must describe no more bytes than the entry holds.
TIconEntry ReadIconDirectory(std::span<const std::uint8_t> data);

// ---- Metafiles -----------------------------------------------------------------------------------------

struct TMetafileLayout {
  bool Enhanced = false; // an EMF; otherwise a placeable Windows metafile
  // A placeable metafile's bounding box in its own units, and the units per inch (0: not stated).
  int Width = 0;
  int Height = 0;
  int UnitsPerInch = 0;
  std::size_t BodyOffset = 0; // where the records the system reads start
};

// An EMF whose header's size lies inside the bytes, or a placeable WMF with its 22-byte header and a body.
TMetafileLayout ReadMetafileLayout(std::span<const std::uint8_t> data);

} // namespace plat
