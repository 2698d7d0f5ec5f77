/*
 * Every pixel leaves as four bytes, and palette pixels pass through the same conversion as direct
 * ones, so premultiplying is done in one place.
 */
#include "graphics/Lum.VarHelpers.h"

namespace lum {

void ConvertAlphaPixels(const std::uint8_t* Source, int Count, bool Premultiply,
                        std::uint8_t* Dest) noexcept {
  for (int I = 0; I < Count; ++I, Source += 4, Dest += 4) {
    // Alpha is read before the writes, so converting in place works. Premultiplied, colour 200 at
    // alpha 128 becomes 100.
    const std::uint8_t A = Source[3];
    for (int C = 0; C < 3; ++C)
      Dest[C] = Premultiply ? PremultiplyByte(Source[C], A) : Source[C];
    Dest[3] = A;
  }
}

void ConvertPalettePixels(const std::uint8_t* Indices, int Count,
                          const std::array<std::uint32_t, 256>& Palette, bool Premultiply,
                          std::uint8_t* Dest) noexcept {
  for (int I = 0; I < Count; ++I, Dest += 4) {
    const std::uint32_t P = Palette[Indices[I]];
    const std::uint8_t Px[4] = {std::uint8_t(P), std::uint8_t(P >> 8), std::uint8_t(P >> 16),
                                std::uint8_t(P >> 24)};
    ConvertAlphaPixels(Px, 1, Premultiply, Dest);
  }
}

} // namespace lum
