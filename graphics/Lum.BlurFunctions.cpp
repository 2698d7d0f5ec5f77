#include "graphics/Lum.BlurFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
// With GCC or Clang on x86-64, a form twice as wide runs where the processor has AVX. Not on Windows, where
// GCC does not align the stack for AVX values it may spill.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define SIGROVE_BLUR_AVX 1
#include <immintrin.h>
#else
#define SIGROVE_BLUR_AVX 0
#endif

namespace lum {

void BuildGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxData,
                         double Granularity) noexcept {
  double Sum = 0;
  for (int J = -50; J <= 50; ++J) {
    // Below any positive radius the curve narrows to its centre; that limit also serves 0 and NaN.
    const double X = Radius > 0 ? J / Radius : (J == 0 ? 0.0 : INFINITY);
    Kernel.Weight(J) = float(std::exp(-(X * X) / 2));
    Sum += Kernel.Weight(J);
  }
  for (int J = -50; J <= 50; ++J)
    Kernel.Weight(J) = float(Kernel.Weight(J) / Sum);

  const double Delta = Granularity / (2 * MaxData);
  int Size = 50;
  double Cut = 0;
  while (Cut < Delta && Size > 1) {
    Cut += 2.0 * Kernel.Weight(Size);
    --Size;
  }
  Kernel.Size = std::uint8_t(Size);

  Sum = 0;
  for (int J = -Size; J <= Size; ++J)
    Sum += Kernel.Weight(J);
  for (int J = -Size; J <= Size; ++J)
    Kernel.Weight(J) = float(Kernel.Weight(J) / Sum);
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

void BlurLine(std::uint8_t* Pixels, int LastIndex, const TGaussianKernel& Kernel,
              std::uint8_t* Scratch) noexcept {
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
    for (int C = 0; C < 3; ++C)
      Scratch[3 * J + C] = std::uint8_t(ClampReal(0, 255, Sum[C]));
  }
  std::copy(Scratch, Scratch + 3 * (std::size_t(LastIndex) + 1), Pixels);
}

namespace {

// The byte BlurLine stores for a sum (ClampReal(0, 255, X) for any sum the kernel can give).
inline std::uint8_t ToByte(double X) noexcept {
  return std::uint8_t(int(std::min(std::max(X, 0.0), 255.0)));
}

#if SIGROVE_BLUR_AVX
// Convolve's first values, 16 at a time; answers how many it did.
__attribute__((target("avx"))) std::size_t ConvolveAvx(const float* C, const float* const* Lo,
                                                       const float* const* Hi, const double* W, int Size,
                                                       std::size_t N, std::uint8_t* Out) noexcept {
  const __m256d Zero = _mm256_setzero_pd(), Full = _mm256_set1_pd(255.0);
  std::size_t I = 0;
  for (; I + 16 <= N; I += 16) {
    const __m256d W0 = _mm256_set1_pd(W[0]);
    __m256d A[4];
    for (int J = 0; J < 4; ++J)
      A[J] = _mm256_mul_pd(W0, _mm256_cvtps_pd(_mm_loadu_ps(C + I + 4 * J)));
    for (int K = 1; K <= Size; ++K) {
      const __m256d Wk = _mm256_set1_pd(W[K]);
      const float* P = Lo[K] + I;
      const float* Q = Hi[K] + I;
      const __m256 S0 = _mm256_add_ps(_mm256_loadu_ps(P), _mm256_loadu_ps(Q));
      const __m256 S1 = _mm256_add_ps(_mm256_loadu_ps(P + 8), _mm256_loadu_ps(Q + 8));
      A[0] = _mm256_add_pd(A[0], _mm256_mul_pd(Wk, _mm256_cvtps_pd(_mm256_castps256_ps128(S0))));
      A[1] = _mm256_add_pd(A[1], _mm256_mul_pd(Wk, _mm256_cvtps_pd(_mm256_extractf128_ps(S0, 1))));
      A[2] = _mm256_add_pd(A[2], _mm256_mul_pd(Wk, _mm256_cvtps_pd(_mm256_castps256_ps128(S1))));
      A[3] = _mm256_add_pd(A[3], _mm256_mul_pd(Wk, _mm256_cvtps_pd(_mm256_extractf128_ps(S1, 1))));
    }
    __m128i Ints[4];
    for (int J = 0; J < 4; ++J)
      Ints[J] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(A[J], Zero), Full));
    const __m128i Bytes =
        _mm_packus_epi16(_mm_packs_epi32(Ints[0], Ints[1]), _mm_packs_epi32(Ints[2], Ints[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), Bytes);
  }
  return I;
}

bool HasAvx() noexcept {
  static const bool Has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return Has;
}
#endif

// Out[i] = the clamped byte of W[0] C[i] + sum over k = 1..Size of W[k] (Lo[k][i] + Hi[k][i]), for i < N.
// The values are whole numbers 0..255 kept as floats: a pair's sum (at most 510) is exact in single
// precision, so only the products and the running sums need doubles, and memory holds half as much. Eight
// sums at a time stay in registers while the taps run, and nothing is stored until they are done. The
// operations are those of the plain loop at the end, in the same order, so both give the same bytes.
void Convolve(const float* C, const float* const* Lo, const float* const* Hi, const double* W, int Size,
              std::size_t N, std::uint8_t* Out) noexcept {
  std::size_t I = 0;
#if SIGROVE_BLUR_AVX
  if (HasAvx()) I = ConvolveAvx(C, Lo, Hi, W, Size, N, Out);
#endif
#if defined(__SSE2__) || defined(_M_X64)
  const __m128d Zero = _mm_setzero_pd(), Full = _mm_set1_pd(255.0);
  for (; I + 8 <= N; I += 8) {
    const __m128d W0 = _mm_set1_pd(W[0]);
    const __m128 C0 = _mm_loadu_ps(C + I), C1 = _mm_loadu_ps(C + I + 4);
    __m128d A0 = _mm_mul_pd(W0, _mm_cvtps_pd(C0));
    __m128d A1 = _mm_mul_pd(W0, _mm_cvtps_pd(_mm_movehl_ps(C0, C0)));
    __m128d A2 = _mm_mul_pd(W0, _mm_cvtps_pd(C1));
    __m128d A3 = _mm_mul_pd(W0, _mm_cvtps_pd(_mm_movehl_ps(C1, C1)));
    for (int K = 1; K <= Size; ++K) {
      const __m128d Wk = _mm_set1_pd(W[K]);
      const float* P = Lo[K] + I;
      const float* Q = Hi[K] + I;
      const __m128 S0 = _mm_add_ps(_mm_loadu_ps(P), _mm_loadu_ps(Q));
      const __m128 S1 = _mm_add_ps(_mm_loadu_ps(P + 4), _mm_loadu_ps(Q + 4));
      A0 = _mm_add_pd(A0, _mm_mul_pd(Wk, _mm_cvtps_pd(S0)));
      A1 = _mm_add_pd(A1, _mm_mul_pd(Wk, _mm_cvtps_pd(_mm_movehl_ps(S0, S0))));
      A2 = _mm_add_pd(A2, _mm_mul_pd(Wk, _mm_cvtps_pd(S1)));
      A3 = _mm_add_pd(A3, _mm_mul_pd(Wk, _mm_cvtps_pd(_mm_movehl_ps(S1, S1))));
    }
    auto Ints = [&](__m128d A) { return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(A, Zero), Full)); };
    const __m128i Lo4 = _mm_unpacklo_epi64(Ints(A0), Ints(A1));
    const __m128i Hi4 = _mm_unpacklo_epi64(Ints(A2), Ints(A3));
    const __m128i Bytes = _mm_packus_epi16(_mm_packs_epi32(Lo4, Hi4), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + I), Bytes);
  }
#endif
  for (; I < N; ++I) {
    double A = W[0] * double(C[I]);
    for (int K = 1; K <= Size; ++K)
      A += W[K] * double(Lo[K][I] + Hi[K][I]);
    Out[I] = ToByte(A);
  }
}

// The fast form of GaussianBlur. The kernel is symmetric, so each pair of taps at -k and +k costs one
// multiplication. A row is copied once into a line of doubles padded with copies of its end pixels, so the
// inner loops need no clamping and run over contiguous values of all three channels at once (the taps of a
// channel lie 3 values apart). The vertical pass keeps the rows it needs in a ring of doubles and works in
// strips of columns small enough to stay in the cache, also over contiguous values. Rows, and strips of
// columns, are independent of each other: Run can share them out between threads.
class TFastBlur {
public:
  TFastBlur(const TPixelBlock24& Block, const TGaussianKernel& Kernel)
      : FBlock(Block), FSize(Kernel.Size), FN(std::size_t(Block.Width) * 3) {
    for (int K = 0; K <= FSize; ++K)
      FW[K] = Kernel.Weight(K);
  }

  std::size_t Strips() const noexcept { return (FN + StripValues - 1) / StripValues; }

  // Rows First..Last - 1 through the horizontal pass.
  void Rows(int First, int Last) const {
    const std::size_t Pad = 3 * std::size_t(FSize);
    std::vector<float> Line(FN + 2 * Pad);
    const float* Lo[51];
    const float* Hi[51];
    float* Mid = Line.data() + Pad;
    for (int K = 1; K <= FSize; ++K) {
      Lo[K] = Mid - 3 * K;
      Hi[K] = Mid + 3 * K;
    }
    for (int Y = First; Y < Last; ++Y) {
      std::uint8_t* Row = FBlock.Row(Y);
      for (std::size_t I = 0; I < FN; ++I)
        Mid[I] = Row[I];
      for (std::size_t P = 0; P < Pad; P += 3)
        for (std::size_t C = 0; C < 3; ++C) {
          Line[P + C] = Row[C];
          Mid[FN + P + C] = Row[FN - 3 + C];
        }
      Convolve(Mid, Lo, Hi, FW, FSize, FN, Row);
    }
  }

  // Strips First..Last - 1 of columns through the vertical pass, top to bottom.
  void Columns(std::size_t First, std::size_t Last) const {
    for (std::size_t S = First; S < Last; ++S)
      Strip(S * StripValues, std::min(FN, (S + 1) * StripValues));
  }

private:
  static constexpr std::size_t StripValues = 768;

  // Values First..Last - 1 of every row.
  void Strip(std::size_t First, std::size_t Last) const {
    const std::size_t N = Last - First;
    const int H = FBlock.Height;
    const int Slots = 2 * FSize + 1;
    std::vector<float> Ring(std::size_t(Slots) * N);
    auto Slot = [&](int Row) -> float* { return Ring.data() + std::size_t(Row % Slots) * N; };
    const float* Lo[51];
    const float* Hi[51];
    int Loaded = 0; // rows 0..Loaded - 1 have been in the ring (as their values before this pass)
    for (int Y = 0; Y < H; ++Y) {
      for (const int Need = std::min(Y + FSize, H - 1); Loaded <= Need; ++Loaded) {
        const std::uint8_t* Src = FBlock.Row(Loaded) + First;
        float* Dst = Slot(Loaded);
        for (std::size_t I = 0; I < N; ++I)
          Dst[I] = Src[I];
      }
      for (int K = 1; K <= FSize; ++K) {
        Lo[K] = Slot(std::max(Y - K, 0));
        Hi[K] = Slot(std::min(Y + K, H - 1));
      }
      Convolve(Slot(Y), Lo, Hi, FW, FSize, N, FBlock.Row(Y) + First);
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
  const TFastBlur Blur(Block, Kernel);
  Blur.Rows(0, Block.Height);
  Blur.Columns(0, Blur.Strips());
}

namespace {

// Where target pixel I of Count samples a line of From pixels: the source pixel at or left of its centre
// and the weight (0..256) of the one after it.
struct TTap {
  int First, Second;
  int Weight;
};

std::vector<TTap> Taps(int From, int Count) {
  std::vector<TTap> taps(static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i) {
    // (i + 1/2) From / Count - 1/2 in 1/256ths, rounded down; before the first centre the first pixel holds.
    const std::int64_t at = ((2 * std::int64_t(i) + 1) * From - Count) * 256 / (2 * std::int64_t(Count));
    auto& tap = taps[static_cast<std::size_t>(i)];
    if (at <= 0) {
      tap = {0, 0, 0};
    } else if (at >= std::int64_t(From - 1) * 256) {
      tap = {From - 1, From - 1, 0};
    } else {
      tap.First = int(at >> 8);
      tap.Second = tap.First + 1;
      tap.Weight = int(at & 255);
    }
  }
  return taps;
}

} // namespace

void StretchBilinear(const TPixelBlock24& Source, const TPixelBlock24& Target) {
  if (!Source.Bits || !Target.Bits || Source.Width <= 0 || Source.Height <= 0 || Target.Width <= 0 ||
      Target.Height <= 0)
    return;
  const auto columns = Taps(Source.Width, Target.Width), rows = Taps(Source.Height, Target.Height);
  const std::size_t n = 3 * static_cast<std::size_t>(Target.Width);
  // Source rows stretched across, in 1/256ths (at most 255 * 256, so 16 bits hold them). Neighbouring
  // target rows share their two source rows, so each source row is stretched once.
  std::vector<std::uint16_t> upper(n), lower(n);
  int upperRow = -1, lowerRow = -1;
  const auto across = [&](int Row, std::vector<std::uint16_t>& Out) {
    const std::uint8_t* line = Source.Row(Row);
    for (std::size_t x = 0; x < columns.size(); ++x) {
      const auto& tap = columns[x];
      const std::uint8_t* a = line + 3 * tap.First;
      const std::uint8_t* b = line + 3 * tap.Second;
      const int wb = tap.Weight, wa = 256 - wb;
      for (int c = 0; c < 3; ++c)
        Out[3 * x + std::size_t(c)] = static_cast<std::uint16_t>(a[c] * wa + b[c] * wb);
    }
  };
  for (int y = 0; y < Target.Height; ++y) {
    const auto& tap = rows[static_cast<std::size_t>(y)];
    if (tap.First != upperRow) {
      if (tap.First == lowerRow) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        across(tap.First, upper);
        upperRow = tap.First;
      }
    }
    if (tap.Second != lowerRow) {
      across(tap.Second, lower);
      lowerRow = tap.Second;
    }
    const std::uint32_t wb = std::uint32_t(tap.Weight), wa = 256 - wb;
    std::uint8_t* out = Target.Row(y);
    const std::uint16_t* a = upper.data();
    const std::uint16_t* b = lower.data();
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb + 32768) >> 16);
  }
}

} // namespace lum
