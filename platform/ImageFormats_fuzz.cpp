// Feeds arbitrary bytes to every picture-structure reader. Each either refuses them with EInvalidGraphic
// or answers a layout whose every offset, size and frame lies where the reader promises.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ImageFormats.h"

using namespace plat;

namespace {

// Uses std::abort instead of assert, so the checks also run in builds with NDEBUG, and a failed
// one stops the fuzzer at the input that caused it.
void Require(bool Condition) {
  if (!Condition) std::abort();
}

// Swallows only EInvalidGraphic; another exception, such as std::bad_alloc, leaves the entry point
// and ends the run as a failure.
template <class F> void Try(F&& Read) {
  try {
    Read();
  } catch (const EInvalidGraphic&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> Bytes(Data, Size);
  Try([&] {
    const TPngChunks Png = ReadPngChunks(Bytes);
    Require(Png.Header.Width > 0 && Png.Header.Height > 0 &&
            std::int64_t(Png.Header.Width) * Png.Header.Height <= MaxImagePixels);
    Require(Png.Palette.size() <= 256 && Png.Trns.size() <= 256);
    Require(Png.Header.ColorType != COLOR_PALETTE || !Png.Palette.empty());
  });
  Try([&] {
    const TGifLayout Gif = ReadGifLayout(Bytes);
    Require(!Gif.Frames.empty() && Gif.Width <= 65535 && Gif.Height <= 65535);
    for (const TGifBlock& Frame : Gif.Frames) {
      // Left and width are 16-bit fields in a GIF, so Right can reach 65535 + 65535.
      Require(Frame.Bounds.Left >= 0 && Frame.Bounds.Top >= 0 && Frame.Bounds.Width() >= 0 &&
              Frame.Bounds.Height() >= 0 && Frame.Bounds.Right <= 2 * 65535);
      Require(Frame.TransparentIndex >= -1 && Frame.TransparentIndex <= 255);
    }
  });
  Try([&] {
    const TBmpLayout Bmp = ReadBmpLayout(Bytes);
    Require(Bmp.Width > 0 && Bmp.Height > 0 && Bmp.Width <= 65535 && Bmp.Height <= 65535);
    Require(Bmp.BitsOffset <= Size && Bmp.BitsOffset + Bmp.BitsSize == Size);
    // A 40-byte header, at most 12 bytes of masks and at most 256 four-byte colours make 1076
    // bytes the upper limit.
    Require(Bmp.Info.size() >= 40 && Bmp.Info.size() <= 40 + 12 + 256 * 4 && Little32(Bmp.Info.data()) == 40);
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits and take 12 bytes. The size
    // of run-length data does not follow from the sides, so it is not checked here.
    if (Bmp.Compression == BMP_RGB || Bmp.Compression == BMP_BITFIELDS)
      Require((std::uint64_t(Bmp.Width) * Bmp.BitCount + 31) / 32 * 4 * std::uint64_t(Bmp.Height) <=
              Bmp.BitsSize);
  });
  Try([&] {
    const TIconEntry Icon = ReadIconDirectory(Bytes);
    // Offset < Size is tested first, so Size - Icon.Offset cannot wrap.
    Require(Icon.Offset < Size && Icon.Size >= 8 && Icon.Size <= Size - Icon.Offset);
    Require(Icon.Width >= 1 && Icon.Width <= 256 && Icon.Height >= 1 && Icon.Height <= 256);
  });
  Try([&] {
    const TMetafileLayout Meta = ReadMetafileLayout(Bytes);
    Require(Meta.BodyOffset < Size);
  });
  return 0;
}
