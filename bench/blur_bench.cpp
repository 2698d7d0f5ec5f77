// Measures the Gaussian blur against a straightforward transcription of its steps, in one run, on the two
// pictures the blurred backdrop meets: a 1920 x 1080 screen at radius 8, and a 4K screen shrunk by 8
// (480 x 270) at radius 3. Both versions blur the same bytes; the run also reports the largest difference
// between their results (at most 1 is the target). Times are CPU times of the blurring thread, the least
// of the rounds.
//
//   sigrove-blur-bench [--rounds R]

#include "graphics/Lum.BlurFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <time.h>

namespace {

// CPU time of this thread: six builds share two cores here, so wall time mostly measures the wait for a
// core. Both versions run on one thread, so their CPU times compare like with like.
double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}
using lum::TGaussianKernel;

// ---- The reference: the steps as written, one pixel and one tap at a time ----

int RefClampInt(int Lower, int Upper, int X) {
  return X > Upper ? Upper : X < Lower ? Lower : X;
}

int RefClampReal(int Lower, int Upper, double X) {
  if (X >= Lower && X <= Upper) return int(X);
  return X > Upper ? Upper : Lower;
}

struct TRgb {
  std::uint8_t B, G, R;
};

void RefBlurLine(TRgb* Pixels, int LastIndex, const TGaussianKernel& Kernel, TRgb* Scratch) {
  for (int J = 0; J <= LastIndex; ++J) {
    double B = 0, G = 0, R = 0;
    for (int K = -Kernel.Size; K <= Kernel.Size; ++K) {
      const TRgb& P = Pixels[RefClampInt(0, LastIndex, J - K)];
      B += Kernel.Weight(K) * P.B;
      G += Kernel.Weight(K) * P.G;
      R += Kernel.Weight(K) * P.R;
    }
    Scratch[J] = {std::uint8_t(RefClampReal(0, 255, B)), std::uint8_t(RefClampReal(0, 255, G)),
                  std::uint8_t(RefClampReal(0, 255, R))};
  }
  std::memcpy(Pixels, Scratch, sizeof(TRgb) * (std::size_t(LastIndex) + 1));
}

void ReferenceBlur(const lum::TPixelBlock24& Block, double Radius) {
  TGaussianKernel Kernel;
  lum::BuildGaussianKernel(Kernel, Radius, 255, 1);
  const int W = Block.Width, H = Block.Height;
  std::vector<TRgb*> Rows(std::size_t(H), nullptr);
  for (int Y = 0; Y < H; ++Y)
    Rows[std::size_t(Y)] = reinterpret_cast<TRgb*>(Block.Row(Y));
  std::vector<TRgb> Column(static_cast<std::size_t>(H)), Scratch(static_cast<std::size_t>(W));
  for (int Y = 0; Y < H; ++Y)
    RefBlurLine(Rows[std::size_t(Y)], W - 1, Kernel, Scratch.data());
  Scratch.resize(std::size_t(H));
  for (int X = 0; X < W; ++X) {
    for (int Y = 0; Y < H; ++Y)
      Column[std::size_t(Y)] = Rows[std::size_t(Y)][X];
    RefBlurLine(Column.data(), H - 1, Kernel, Scratch.data());
    for (int Y = 0; Y < H; ++Y)
      Rows[std::size_t(Y)][X] = Column[std::size_t(Y)];
  }
}

// ---- The harness ----

// A screen-like picture: flat areas, gradients, sharp edges, some noise; rows bottom-up and padded to 4
// bytes, as a device-independent bitmap lies.
struct TPicture {
  int Width, Height;
  std::ptrdiff_t Pitch;
  std::vector<std::uint8_t> Bytes;
  TPicture(int W, int H)
      : Width(W), Height(H), Pitch((3 * W + 3) & ~3), Bytes(std::size_t(Pitch) * std::size_t(H)) {
    std::mt19937 Rng(1);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        std::uint8_t* P = Block().Row(Y) + 3 * X;
        const bool Window = (X / 97 + Y / 61) % 3 == 0;
        P[0] = Window ? 243 : std::uint8_t(X * 255 / W);
        P[1] = Window ? 243 : std::uint8_t(Y * 255 / H);
        P[2] = Window ? 243 : std::uint8_t((Rng() & 63) + 96);
      }
  }
  lum::TPixelBlock24 Block() { return {Bytes.data() + (Height - 1) * Pitch, Width, Height, -Pitch}; }
};

// The machine is shared: the least of several rounds is the time the work itself takes.
double Least(const std::vector<double>& V) {
  return *std::min_element(V.begin(), V.end());
}

template <class F> double TimeOn(const TPicture& Source, int Rounds, F&& Blur, TPicture& Result) {
  std::vector<double> Times;
  for (int I = 0; I < Rounds; ++I) {
    Result = Source;
    const double Start = ThreadSeconds();
    Blur(Result.Block());
    Times.push_back(ThreadSeconds() - Start);
  }
  return Least(Times);
}

void Run(int W, int H, double Radius, int Rounds) {
  const TPicture Source(W, H);
  TPicture Ref = Source, Fast = Source;
  // Interleaved so that a change in the machine's load touches both alike.
  std::vector<double> RefTimes, FastTimes;
  for (int I = 0; I < Rounds; ++I) {
    RefTimes.push_back(TimeOn(
        Source, 1, [&](const lum::TPixelBlock24& B) { ReferenceBlur(B, Radius); }, Ref));
    FastTimes.push_back(TimeOn(
        Source, 1, [&](const lum::TPixelBlock24& B) { lum::GaussianBlur(B, Radius); }, Fast));
  }
  int Worst = 0;
  std::size_t Differ = 0;
  for (std::size_t I = 0; I < Ref.Bytes.size(); ++I) {
    const int D = std::abs(int(Ref.Bytes[I]) - int(Fast.Bytes[I]));
    Worst = std::max(Worst, D);
    Differ += D != 0;
  }
  const double R = Least(RefTimes), F = Least(FastTimes);
  std::printf("%4d x %4d radius %g: reference %8.2f ms, GaussianBlur %7.2f ms, %5.1fx faster; "
              "largest difference %d (%zu of %zu bytes differ)\n",
              W, H, Radius, R * 1e3, F * 1e3, R / F, Worst, Differ, Ref.Bytes.size());
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = 5;
  for (int I = 1; I + 1 < argc; ++I)
    if (std::strcmp(argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(argv[I + 1]));
  Run(1920, 1080, 8, Rounds);
  Run(480, 270, 3, Rounds * 4);
  return 0;
}
