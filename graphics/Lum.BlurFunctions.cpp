#include "graphics/Lum.BlurFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lum {

void BuildGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxData, double Granularity) noexcept {
  double Sum = 0;
  for (int J = -50; J <= 50; ++J) {
    // Below any positive radius the curve narrows to its centre; that limit also serves 0 and NaN.
    const double X = Radius > 0 ? J / Radius : (J == 0 ? 0.0 : INFINITY);
    Kernel.Weight(J) = float(std::exp(-(X * X) / 2));
    Sum += Kernel.Weight(J);
  }
  for (int J = -50; J <= 50; ++J) Kernel.Weight(J) = float(Kernel.Weight(J) / Sum);

  const double Delta = Granularity / (2 * MaxData);
  int Size = 50;
  double Cut = 0;
  while (Cut < Delta && Size > 1) {
    Cut += 2.0 * Kernel.Weight(Size);
    --Size;
  }
  Kernel.Size = std::uint8_t(Size);

  Sum = 0;
  for (int J = -Size; J <= Size; ++J) Sum += Kernel.Weight(J);
  for (int J = -Size; J <= Size; ++J) Kernel.Weight(J) = float(Kernel.Weight(J) / Sum);
  Kernel.Weight(0) += 1e-6f;
}

int ClampInt(int Lower, int Upper, int X) noexcept {
  if (X > Upper) return Upper;
  if (X < Lower) return Lower;
  return X;
}

int ClampReal(int Lower, int Upper, double X) noexcept {
  if (X >= Lower && X <= Upper) return int(X);
  if (X > Upper) return Upper;
  return Lower;
}

void BlurLine(std::uint8_t* Pixels, int LastIndex, const TGaussianKernel& Kernel, std::uint8_t* Scratch) noexcept {
  if (LastIndex < 0) return;
  const int Size = Kernel.Size;
  for (int J = 0; J <= LastIndex; ++J) {
    double Sum[3] = {0, 0, 0};
    for (int K = -Size; K <= Size; ++K) {
      const std::uint8_t* P = Pixels + 3 * ClampInt(0, LastIndex, J - K);
      const double W = Kernel.Weight(K);
      Sum[0] += W * P[0];
      Sum[1] += W * P[1];
      Sum[2] += W * P[2];
    }
    for (int C = 0; C < 3; ++C) Scratch[3 * J + C] = std::uint8_t(ClampReal(0, 255, Sum[C]));
  }
  std::copy(Scratch, Scratch + 3 * (std::size_t(LastIndex) + 1), Pixels);
}

namespace {

// The byte BlurLine stores for a sum (ClampReal(0, 255, X) for any sum the kernel can give).
inline std::uint8_t ToByte(double X) noexcept {
  return std::uint8_t(int(std::min(std::max(X, 0.0), 255.0)));
}

// The fast form of GaussianBlur. The kernel is symmetric, so each pair of taps at -k and +k costs one
// multiplication. A row is copied once into a line of doubles padded with copies of its end pixels, so the
// inner loops need no clamping and run over contiguous values of all three channels at once (the taps of a
// channel lie 3 values apart). The vertical pass keeps the rows it needs in a ring of doubles and works in
// strips of columns small enough to stay in the cache, also over contiguous values.
class TFastBlur {
public:
  TFastBlur(const TPixelBlock24& Block, const TGaussianKernel& Kernel)
      : FBlock(Block), FSize(Kernel.Size), FN(std::size_t(Block.Width) * 3) {
    for (int K = 0; K <= FSize; ++K) FW[K] = Kernel.Weight(K);
  }

  void Run() {
    Rows();
    for (std::size_t First = 0; First < FN; First += StripValues)
      Columns(First, std::min(FN, First + StripValues));
  }

private:
  static constexpr std::size_t StripValues = 1024;

  void Rows() {
    const std::size_t Pad = 3 * std::size_t(FSize);
    std::vector<double> Line(FN + 2 * Pad), Acc(FN);
    for (int Y = 0; Y < FBlock.Height; ++Y) {
      std::uint8_t* Row = FBlock.Row(Y);
      double* Mid = Line.data() + Pad;
      for (std::size_t I = 0; I < FN; ++I) Mid[I] = Row[I];
      for (std::size_t P = 0; P < Pad; P += 3)
        for (std::size_t C = 0; C < 3; ++C) {
          Line[P + C] = Row[C];
          Mid[FN + P + C] = Row[FN - 3 + C];
        }
      const double W0 = FW[0];
      double* A = Acc.data();
      for (std::size_t I = 0; I < FN; ++I) A[I] = W0 * Mid[I];
      for (int K = 1; K <= FSize; ++K) {
        const double W = FW[K];
        const double* Lo = Mid - 3 * K;
        const double* Hi = Mid + 3 * K;
        for (std::size_t I = 0; I < FN; ++I) A[I] += W * (Lo[I] + Hi[I]);
      }
      for (std::size_t I = 0; I < FN; ++I) Row[I] = ToByte(A[I]);
    }
  }

  // Values First..Last of every row (a strip of columns), top to bottom.
  void Columns(std::size_t First, std::size_t Last) {
    const std::size_t N = Last - First;
    const int H = FBlock.Height;
    const int Slots = 2 * FSize + 1;
    std::vector<double> Ring(std::size_t(Slots) * N), Acc(N);
    auto Slot = [&](int Row) { return Ring.data() + std::size_t(Row % Slots) * N; };
    int Loaded = 0; // rows 0..Loaded-1 are in the ring (as their values before this pass)
    for (int Y = 0; Y < H; ++Y) {
      for (const int Need = std::min(Y + FSize, H - 1); Loaded <= Need; ++Loaded) {
        const std::uint8_t* Src = FBlock.Row(Loaded) + First;
        double* Dst = Slot(Loaded);
        for (std::size_t I = 0; I < N; ++I) Dst[I] = Src[I];
      }
      const double* Mid = Slot(Y);
      double* A = Acc.data();
      const double W0 = FW[0];
      for (std::size_t I = 0; I < N; ++I) A[I] = W0 * Mid[I];
      for (int K = 1; K <= FSize; ++K) {
        const double W = FW[K];
        const double* Up = Slot(std::max(Y - K, 0));
        const double* Down = Slot(std::min(Y + K, H - 1));
        for (std::size_t I = 0; I < N; ++I) A[I] += W * (Up[I] + Down[I]);
      }
      std::uint8_t* Out = FBlock.Row(Y) + First;
      for (std::size_t I = 0; I < N; ++I) Out[I] = ToByte(A[I]);
    }
  }

  TPixelBlock24 FBlock;
  int FSize;
  std::size_t FN;
  double FW[51] = {};
};

} // namespace

void GaussianBlur(const TPixelBlock24& Block, double Radius) {
  if (!Block.Bits || Block.Width <= 0 || Block.Height <= 0) return;
  TGaussianKernel Kernel;
  BuildGaussianKernel(Kernel, Radius, 255, 1);
  TFastBlur(Block, Kernel).Run();
}

} // namespace lum
