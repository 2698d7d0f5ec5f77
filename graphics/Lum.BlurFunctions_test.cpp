/*
 * Checks the blur and stretch arithmetic from the bottom up: the kernel's shape and sum, the
 * clamps, one blurred line, then whole pixel blocks. The block tests run the fast routine and a
 * slow, plain reference on the same seeded noise and bound the largest byte difference.
 * ReferenceBlur is itself built on BlurLine, so it is only as good as the single-line tests before
 * it. TImage supplies bottom-up blocks, so the negative stride is exercised throughout.
 */
#include "graphics/Lum.BlurFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace lum {
namespace {

TEST(GaussianKernel, TruncatesTheTailsBelowOnePartIn510) {
  // The cut runs inward from tap 50, adding both sides' weights until they reach 1/510, about
  // 0.00196, and the pair that reaches it is dropped too. For radius 1 the pair at 4 adds about
  // 0.00027 and the pair at 3 another 0.0089, so Size ends at 2. Radius 100 is nearly flat over
  // the window and stops after one step; radius 0.3 runs down to the floor of 1.
  struct Case {
    double Radius;
    int Size;
  } Cases[] = {{8, 24}, {3, 8}, {1, 2}, {100, 49}, {0.3, 1}};
  for (const auto& C : Cases) {
    TGaussianKernel K;
    BuildGaussianKernel(K, C.Radius, 255, 1);
    EXPECT_EQ(K.Size, C.Size) << C.Radius;
    double Sum = 0;
    for (int J = -K.Size; J <= K.Size; ++J) {
      Sum += K.Weight(J);
      EXPECT_EQ(K.Weight(J), K.Weight(-J)) << C.Radius << " " << J;
    }
    EXPECT_NEAR(Sum, 1.000001, 2e-7) << C.Radius;
    // The sum must exceed 1 because results are truncated: 255 times a sum just under 1 would be
    // stored as 254.
    EXPECT_GT(Sum, 1.0) << C.Radius;
    for (int J = 1; J <= K.Size; ++J)
      EXPECT_LE(K.Weight(J), K.Weight(J - 1));
  }
}

TEST(GaussianKernel, NoRadiusIsTheIdentity) {
  // None of these passes the Radius > 0 test, so every weight but the centre is exp of minus
  // infinity, which is 0. Zero tails never reach the cut limit, and Size stops at its floor.
  for (double Radius : {0.0, -3.0, std::nan("")}) {
    TGaussianKernel K;
    BuildGaussianKernel(K, Radius, 255, 1);
    EXPECT_EQ(K.Size, 1);
    EXPECT_FLOAT_EQ(K.Weight(0), 1.000001f);
    EXPECT_EQ(K.Weight(1), 0.0f);
    std::vector<std::uint8_t> Line = {1, 2, 3, 250, 251, 252, 9, 8, 7}, Scratch(9);
    const auto Before = Line;
    BlurLine(Line.data(), 2, K, Scratch.data());
    EXPECT_EQ(Line, Before);
  }
}

TEST(Clamps, FollowTheirBounds) {
  EXPECT_EQ(ClampInt(0, 9, -1), 0);
  EXPECT_EQ(ClampInt(0, 9, 10), 9);
  EXPECT_EQ(ClampInt(0, 9, 4), 4);
  EXPECT_EQ(ClampReal(0, 255, 254.999), 254);
  EXPECT_EQ(ClampReal(0, 255, 255.0), 255);
  EXPECT_EQ(ClampReal(0, 255, 255.0003), 255);
  EXPECT_EQ(ClampReal(0, 255, -0.5), 0);
  // Values out of range are answered before the conversion to int, which is undefined for a double
  // that does not fit. NaN fails both comparisons and ends at Lower.
  EXPECT_EQ(ClampReal(0, 255, 1e300), 255);
  EXPECT_EQ(ClampReal(0, 255, std::nan("")), 0);
}

TEST(BlurLine, KeepsFlatLinesAndSpreadsAnImpulseEvenly) {
  TGaussianKernel K;
  BuildGaussianKernel(K, 3, 255, 1);
  for (std::uint8_t V : {0, 1, 128, 254, 255}) {
    std::vector<std::uint8_t> Line(3 * 40, V), Scratch(3 * 40);
    BlurLine(Line.data(), 39, K, Scratch.data());
    EXPECT_EQ(Line, std::vector<std::uint8_t>(3 * 40, V)) << int(V);
  }
  std::vector<std::uint8_t> Line(3 * 41, 0), Scratch(3 * 41, 0xCC);
  Line[3 * 20 + 1] = 255; // green only
  BlurLine(Line.data(), 40, K, Scratch.data());
  for (std::size_t J = 0; J <= 40; ++J) {
    EXPECT_EQ(Line[3 * J], 0);
    EXPECT_EQ(Line[3 * J + 2], 0);
    EXPECT_EQ(Line[3 * J + 1], Line[3 * (40 - J) + 1]) << J;
    // Only the tap that lands on pixel 20 contributes. The builder does not clear weights past
    // Size, yet the comparison holds there: radius 3 has Size 8, and weight 9, about 0.0015, gives
    // 0.38 and so 0.
    EXPECT_EQ(Line[3 * J + 1], std::uint8_t(ClampReal(0, 255, 255.0 * K.Weight(std::abs(int(J) - 20))))) << J;
  }
  EXPECT_GT(Line[3 * 20 + 1], Line[3 * 21 + 1]);
}

TEST(BlurLine, RepeatsTheEndPixels) {
  TGaussianKernel K;
  BuildGaussianKernel(K, 8, 255, 1);
  // Shorter than the kernel: every tap beyond the ends reads an end pixel.
  std::vector<std::uint8_t> Line = {0, 0, 0, 255, 255, 255}, Scratch(6);
  BlurLine(Line.data(), 1, K, Scratch.data());
  double Left = 0;
  // Pixel 0 reads index 0 - Kk clamped to 0..1, so taps of -1 and below find white. That makes
  // about 121.1 on the left and 133.9 on the right, stored as 121 and 133.
  for (int Kk = -K.Size; Kk <= K.Size; ++Kk)
    Left += K.Weight(Kk) * (Kk <= -1 ? 255.0 : 0.0);
  EXPECT_EQ(Line[0], std::uint8_t(Left));
  EXPECT_NEAR(Line[0] + Line[3], 254.5, 0.5); // mirror images of each other, each truncated
  std::vector<std::uint8_t> One = {10, 20, 30}, S1(3);
  BlurLine(One.data(), 0, K, S1.data());
  EXPECT_EQ(One, (std::vector<std::uint8_t>{10, 20, 30}));
  BlurLine(nullptr, -1, K, nullptr);
}

// The blur in its plain form: every row through BlurLine, then every column gathered, blurred and written
// back.
void ReferenceBlur(const TPixelBlock24& B, double Radius) {
  TGaussianKernel K;
  BuildGaussianKernel(K, Radius, 255, 1);
  std::vector<std::uint8_t> Scratch(3 * std::size_t(std::max(B.Width, B.Height))),
      Column(3 * std::size_t(B.Height));
  for (int Y = 0; Y < B.Height; ++Y)
    BlurLine(B.Row(Y), B.Width - 1, K, Scratch.data());
  for (int X = 0; X < B.Width; ++X) {
    // BlurLine needs pixels 3 bytes apart, so a column is packed first. All rows must be done by
    // now, since this pass works on their truncated bytes.
    for (int Y = 0; Y < B.Height; ++Y)
      for (int C = 0; C < 3; ++C)
        Column[std::size_t(3 * Y + C)] = B.Row(Y)[3 * X + C];
    BlurLine(Column.data(), B.Height - 1, K, Scratch.data());
    for (int Y = 0; Y < B.Height; ++Y)
      for (int C = 0; C < 3; ++C)
        B.Row(Y)[3 * X + C] = Column[std::size_t(3 * Y + C)];
  }
}

// A copy has its own bytes; a Block() points into the image it came from and must not outlive it.
struct TImage {
  int Width, Height;
  std::ptrdiff_t Pitch; // bytes a row, padded
  std::vector<std::uint8_t> Bytes;
  // Pitch rounds 3 * W up to a multiple of 4: 37 pixels take 111 bytes and get 112. Bytes is sized
  // from Pitch, so Pitch has to be declared first. The padding checks rely on the bytes starting
  // at zero.
  TImage(int W, int H)
      : Width(W), Height(H), Pitch((3 * W + 3) & ~3), Bytes(std::size_t(Pitch) * std::size_t(H)) {}
  // Bottom-up, as a device-independent bitmap lies: row 0 is the last in memory.
  TPixelBlock24 Block() { return {Bytes.data() + (Height - 1) * Pitch, Width, Height, -Pitch}; }
};

TEST(GaussianBlur, MatchesTheReferenceStepsOnAnyShape) {
  std::mt19937 Rng(7);
  struct Case {
    int W, H;
    double Radius;
  } Cases[] = {{64, 48, 8}, {37, 5, 3}, {1, 30, 3},    {30, 1, 8},
               {1, 1, 3},   {5, 3, 8},  {200, 120, 1}, {23, 19, 0}};
  for (const auto& C : Cases) {
    TImage Fast(C.W, C.H);
    // Noise over a few smooth features, so that both near-flat and busy areas are exercised.
    for (int Y = 0; Y < C.H; ++Y)
      for (int X = 0; X < 3 * C.W; ++X)
        Fast.Block().Row(Y)[X] = std::uint8_t((X * 7 + Y * 3) % 256 / 2 + int(Rng() % 128));
    TImage Ref = Fast;
    GaussianBlur(Fast.Block(), C.Radius);
    ReferenceBlur(Ref.Block(), C.Radius);
    // The fast form adds mirrored taps in pairs, so its sums round differently; one close to a
    // whole number can truncate to the neighbouring byte.
    int Worst = 0;
    for (std::size_t I = 0; I < Fast.Bytes.size(); ++I)
      Worst = std::max(Worst, std::abs(int(Fast.Bytes[I]) - int(Ref.Bytes[I])));
    EXPECT_LE(Worst, 1) << C.W << "x" << C.H << " r" << C.Radius;
    // The padding between rows is not touched.
    for (int Y = 0; Y < C.H; ++Y)
      for (std::ptrdiff_t P = 3 * C.W; P < Fast.Pitch; ++P)
        EXPECT_EQ(Fast.Bytes[std::size_t(Y * Fast.Pitch + P)], 0);
  }
}

TEST(GaussianBlur, FlatAreasKeepTheirColourWhiteIncluded) {
  for (std::uint8_t V : {0, 1, 77, 254, 255}) {
    // Green holds V and the other channels 255 - V, so a tap straying into another channel would
    // show.
    TImage Img(50, 40);
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 150; ++X)
        Img.Block().Row(Y)[X] = X % 3 == 1 ? V : std::uint8_t(255 - V);
    const auto Before = Img.Bytes;
    GaussianBlur(Img.Block(), 8);
    EXPECT_EQ(Img.Bytes, Before) << int(V);
  }
}

TEST(GaussianBlur, AnEmptyBlockIsLeftAlone) {
  GaussianBlur(TPixelBlock24{}, 8);
  std::uint8_t Byte = 9;
  GaussianBlur(TPixelBlock24{&Byte, 0, 5, 3}, 8);
  GaussianBlur(TPixelBlock24{&Byte, 5, 0, 15}, 8);
  EXPECT_EQ(Byte, 9);
}

// Bilinear sampling written out in doubles: the target pixel's centre mapped into the source, clamped to
// the outer pixel centres, and the four neighbours weighed.
void ReferenceStretch(const TPixelBlock24& S, const TPixelBlock24& T) {
  // For target pixel 2 when 2 pixels become 8, this gives 2.5 * 2 / 8 - 0.5 = 0.125. The clamp
  // keeps it from going negative, so int() below rounds down.
  const auto Place = [](int I, int From, int To) {
    return std::clamp((I + 0.5) * From / To - 0.5, 0.0, double(From - 1));
  };
  for (int Y = 0; Y < T.Height; ++Y) {
    const double Sy = Place(Y, S.Height, T.Height);
    const int Y0 = int(Sy), Y1 = std::min(Y0 + 1, S.Height - 1);
    for (int X = 0; X < T.Width; ++X) {
      const double Sx = Place(X, S.Width, T.Width);
      const int X0 = int(Sx), X1 = std::min(X0 + 1, S.Width - 1);
      for (int C = 0; C < 3; ++C) {
        const auto P = [&](int Row, int Col) { return double(S.Row(Row)[3 * Col + C]); };
        const double Top = P(Y0, X0) + (P(Y0, X1) - P(Y0, X0)) * (Sx - X0);
        const double Bottom = P(Y1, X0) + (P(Y1, X1) - P(Y1, X0)) * (Sx - X0);
        T.Row(Y)[3 * X + C] = std::uint8_t(std::lround(Top + (Bottom - Top) * (Sy - Y0)));
      }
    }
  }
}

TEST(StretchBilinear, SamplesBetweenPixelCentresAndRepeatsTheEdges) {
  // Two pixels, black and white, over eight: flat quarter-pixel steps between the two centres.
  TImage Two(2, 1), Eight(8, 1);
  std::fill_n(Two.Block().Row(0) + 3, 3, std::uint8_t(255));
  StretchBilinear(Two.Block(), Eight.Block());
  const std::uint8_t Expected[] = {0, 0, 32, 96, 159, 223, 255, 255};
  for (int X = 0; X < 8; ++X)
    for (int C = 0; C < 3; ++C)
      EXPECT_EQ(Eight.Block().Row(0)[3 * X + C], Expected[X]) << X;

  std::mt19937 Rng(3);
  // Enlarging lets neighbouring target rows share stretched source rows, while 20 rows to 9 skips
  // some and refills both buffers.
  struct Case {
    int Sw, Sh, Tw, Th;
  } Cases[] = {{48, 27, 384, 216}, {7, 5, 50, 33},  {1, 1, 9, 4},
               {5, 1, 40, 3},      {30, 20, 12, 9}, {3, 3, 3, 3}};
  for (const auto& C : Cases) {
    TImage Source(C.Sw, C.Sh), Fast(C.Tw, C.Th), Ref(C.Tw, C.Th);
    for (auto& B : Source.Bytes)
      B = std::uint8_t(Rng());
    StretchBilinear(Source.Block(), Fast.Block());
    ReferenceStretch(Source.Block(), Ref.Block());
    // Each axis rounds its weight down by less than 1/256, which moves a value by less than 1, so
    // both together can shift a byte by up to 2.
    int Worst = 0;
    for (int Y = 0; Y < C.Th; ++Y)
      for (int X = 0; X < 3 * C.Tw; ++X)
        Worst = std::max(Worst, std::abs(int(Fast.Block().Row(Y)[X]) - int(Ref.Block().Row(Y)[X])));
    // 8-bit weights against exact ones.
    EXPECT_LE(Worst, 2) << C.Sw << "x" << C.Sh << " to " << C.Tw << "x" << C.Th;
    // The padding between rows is not touched.
    for (int Y = 0; Y < C.Th; ++Y)
      for (auto I = std::ptrdiff_t(3 * C.Tw); I < Fast.Pitch; ++I)
        ASSERT_EQ(Fast.Bytes[std::size_t(Y * Fast.Pitch + I)], 0);
  }
  // A flat picture stays exactly flat; empty blocks change nothing.
  TImage Grey(6, 4), Big(31, 17);
  // The two weights of each axis add up to 256, so 173 becomes 173 * 65536 + 32768, which shifts
  // back to 173.
  std::fill(Grey.Bytes.begin(), Grey.Bytes.end(), std::uint8_t(173));
  StretchBilinear(Grey.Block(), Big.Block());
  for (int Y = 0; Y < 17; ++Y)
    for (int X = 0; X < 3 * 31; ++X)
      ASSERT_EQ(Big.Block().Row(Y)[X], 173);
  StretchBilinear(TPixelBlock24{}, Big.Block());
  StretchBilinear(Grey.Block(), TPixelBlock24{});
  EXPECT_EQ(Big.Block().Row(0)[0], 173);
}

} // namespace
} // namespace lum
