#pragma once
// The Gaussian blur of 24-bit pixels (blue, green, red): a truncated, separable kernel run over rows and
// then columns, edges repeating the end pixel. The arithmetic is portable; the bitmap forms are Win32.

#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {
class TBitmap;
}

namespace lum {

struct TGaussianKernel {
  // 1..50: the weights -Size..Size are the ones in use.
  std::uint8_t Size = 1;
  // Indexed -50..50 through Weight(j).
  std::array<float, 101> Weights{};

  float& Weight(int J) noexcept { return Weights[std::size_t(J + 50)]; }
  float Weight(int J) const noexcept { return Weights[std::size_t(J + 50)]; }
};

// Builds the kernel of a radius: Gaussian weights, normalised, the tails whose total weight stays below
// Granularity / (2 MaxData) cut off, normalised again, and 1e-6 added to the centre so that a flat area
// keeps its exact value through truncation. Radius 8 gives Size 24, radius 3 Size 8, radius 1 Size 2. A
// radius of 0 or less (or not a number) gives the identity: weight 1 at the centre.
void BuildGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxData, double Granularity) noexcept;

// Upper when X > Upper, Lower when X < Lower, else X.
int ClampInt(int Lower, int Upper, int X) noexcept;
// The integer part of X when Lower <= X <= Upper, Upper above, Lower otherwise (NaN included).
int ClampReal(int Lower, int Upper, double X) noexcept;

// Blurs one line of LastIndex + 1 pixels of 3 bytes in place; Scratch has room for as many pixels. Pixels
// beyond either end repeat the end pixel. Nothing happens for LastIndex < 0.
void BlurLine(std::uint8_t* Pixels, int LastIndex, const TGaussianKernel& Kernel,
              std::uint8_t* Scratch) noexcept;

// A block of 24-bit pixels: row y (0 = top) starts at Bits + y * Stride; Stride may be negative (bottom-up).
struct TPixelBlock24 {
  std::uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;
  std::uint8_t* Row(int Y) const noexcept { return Bits + Y * Stride; }
};

// Blurs the block in place with the kernel of Radius (MaxData 255, Granularity 1): every row, then every
// column, each through BlurLine's rule. Uses work memory of about (2 Size + 2) rows, none per pixel.
void GaussianBlur(const TPixelBlock24& Block, double Radius);

// Stretches Source over the whole of Target with bilinear filtering: each target pixel samples the source
// at its centre's place, between the four nearest source pixel centres, the edge pixels repeating beyond the
// ends (as GDI+ draws with a flipping wrap mode). Weights have 8 bits; no memory per pixel. Nothing happens
// when either block is empty.
void StretchBilinear(const TPixelBlock24& Source, const TPixelBlock24& Target);

#ifdef _WIN32
// Blurs a 24-bit bitmap in place; any other bitmap raises plat::Exception "GaussianBlur only works for
// 24-bit bitmaps" and is left unchanged.
void GaussianBlur(plat::TBitmap& Bitmap, double Radius);
// Blurs through a copy shrunk Scale times (at least 4 x 4 pixels; Scale below 1 counts as 1), stretched
// back over the bitmap with bilinear filtering. Radius is measured in pixels of the shrunk copy. A bitmap
// of 0 x 0 is left as it is. Also the bitmap extension of Lum.Graphics.
void ScaledGaussianBlur(plat::TBitmap& Bitmap, double Radius, int Scale, bool HighQuality);
#endif

} // namespace lum
