// Measures ScaledGaussianBlur on a 4K screen's picture (3840 x 2160, scale 8, radius 3), as the blurred
// backdrop does it, next to one copy of the same picture's bytes (memcpy) in the same run, and splits its
// time into the three steps it takes: shrink, blur, stretch back; the stretch is also timed as GDI+ draws it
// (the straightforward way, and the reference its result is compared with). Wall times, the least of the
// rounds.
//
//   sigrove-scaled-blur-bench.exe [--rounds R] [--high]

#include "graphics/Lum.BlurFunctions.h"
#include "graphics/Lum.VarHelpers.h"
#include "platform/win32/Graphics.h"
#include "platform/win32/SysWin.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

lum::TPixelBlock24 Block(plat::TBitmap& Bitmap) {
  return {Bitmap.ScanLine(0), Bitmap.Width(), Bitmap.Height(), -std::ptrdiff_t(Bitmap.BytesPerLine())};
}

double Since(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// A picture with detail everywhere, so no step meets a flat, easy image.
void Fill(plat::TBitmap& Bitmap) {
  std::mt19937 Random(7);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    auto* Line = Bitmap.ScanLine(Y);
    for (int X = 0; X < 3 * Bitmap.Width(); ++X)
      Line[X] = std::uint8_t(((X / 96 + Y / 64) * 37 + int(Random() & 31)) & 0xFF);
  }
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = 5;
  bool High = false;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--rounds" && I + 1 < argc)
      Rounds = std::max(1, std::atoi(argv[++I]));
    else if (Arg == "--high")
      High = true;
    else {
      std::fprintf(stderr, "usage: sigrove-scaled-blur-bench [--rounds R] [--high]\n");
      return 2;
    }
  }
  plat::TGdiPlusToken Gdi;
  constexpr int W = 3840, H = 2160, Scale = 8;
  constexpr double Radius = 3;
  plat::TBitmap Source(W, H, plat::TPixelFormat::pf24bit);
  Fill(Source);
  const std::size_t Bytes = std::size_t(Source.BytesPerLine()) * H;
  std::vector<std::uint8_t> Copy(Bytes);

  double BestCopy = 1e30, BestWhole = 1e30, BestShrink = 1e30, BestBlur = 1e30, BestStretch = 1e30,
         BestGdiPlus = 1e30;
  int Worst = 0;
  for (int R = 0; R < Rounds; ++R) {
    // The bits of a bottom-up DIB start at its last line.
    auto Start = Clock::now();
    std::memcpy(Copy.data(), Source.ScanLine(H - 1), Bytes);
    BestCopy = std::min(BestCopy, Since(Start));

    plat::TBitmap Picture(W, H, plat::TPixelFormat::pf24bit);
    std::memcpy(Picture.ScanLine(H - 1), Copy.data(), Bytes);
    Start = Clock::now();
    lum::ScaledGaussianBlur(Picture, Radius, Scale, High);
    BestWhole = std::min(BestWhole, Since(Start));

    // The same three steps one by one.
    std::memcpy(Picture.ScanLine(H - 1), Copy.data(), Bytes);
    Start = Clock::now();
    plat::TBitmap Small(W / Scale, H / Scale, plat::TPixelFormat::pf24bit);
    const auto Whole = plat::Bounds(0, 0, Small.Width(), Small.Height());
    if (High)
      lum::GPDrawBitmap(Small.Canvas().Handle(), Whole, Picture, 255, false, true);
    else
      Small.Canvas().StretchDraw(Whole, Picture);
    BestShrink = std::min(BestShrink, Since(Start));
    Start = Clock::now();
    lum::GaussianBlur(Small, Radius);
    BestBlur = std::min(BestBlur, Since(Start));
    Start = Clock::now();
    lum::StretchBilinear(Block(Small), Block(Picture));
    BestStretch = std::min(BestStretch, Since(Start));
    plat::TBitmap ByGdiPlus(W, H, plat::TPixelFormat::pf24bit);
    Start = Clock::now();
    lum::GPDrawBitmap(ByGdiPlus.Canvas().Handle(), plat::Bounds(0, 0, W, H), Small, 255, false, true);
    BestGdiPlus = std::min(BestGdiPlus, Since(Start));
    for (int Y = 0; Y < H; Y += 7) {
      const auto* A = Picture.ScanLine(Y);
      const auto* B = ByGdiPlus.ScanLine(Y);
      for (int X = 0; X < 3 * W; ++X)
        Worst = std::max(Worst, std::abs(int(A[X]) - int(B[X])));
    }
  }
  std::printf("ScaledGaussianBlur %dx%d, scale %d, radius %.0f, %s shrink, least of %d rounds\n", W, H, Scale,
              Radius, High ? "GDI+ high-quality" : "GDI", Rounds);
  std::printf("  %-34s %9.2f ms\n", "memcpy of the picture (24 MB)", BestCopy);
  std::printf("  %-34s %9.2f ms  (%.1fx the copy)\n", "ScaledGaussianBlur", BestWhole, BestWhole / BestCopy);
  std::printf("  %-34s %9.2f ms\n", "  shrink to 480x270", BestShrink);
  std::printf("  %-34s %9.2f ms\n", "  GaussianBlur of the small picture", BestBlur);
  std::printf("  %-34s %9.2f ms\n", "  stretch back", BestStretch);
  std::printf("  %-34s %9.2f ms  (largest difference from ours: %d)\n", "the same stretch by GDI+",
              BestGdiPlus, Worst);
  return 0;
}
