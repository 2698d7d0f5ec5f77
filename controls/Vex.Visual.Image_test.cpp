// The image control: placement by draw mode, mirroring, inflation, opacity, GIF settings, the cache, the
// bitmap canvas, and pictures that draw nothing.

#include "controls/Vex.Visual.Image.h"
#include "controls/Lum.Controls_testutil.h"

#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vex;
using namespace plat;
using namespace plat::test;
using lum::test::MakeForm;

namespace {

constexpr TColor Red = MakeColor(255, 0, 0);
constexpr TColor Blue = MakeColor(0, 0, 255);

// W x H pixels: the left half Left, the right half Right, opaque.
TRawImage TwoColours(int W, int H, TColor Left, TColor Right) {
  TRawImage Raw;
  Raw.Width = W;
  Raw.Height = H;
  Raw.HasAlpha = true;
  Raw.Pixels.resize(std::size_t(W) * std::size_t(H) * 4);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const TColor C = X < W / 2 ? Left : Right;
      std::uint8_t* P = Raw.Row(Y) + X * 4;
      P[0] = ColorBlue(C), P[1] = ColorGreen(C), P[2] = ColorRed(C), P[3] = 255;
    }
  return Raw;
}

template <class G> std::unique_ptr<G> Picture(const TRawImage& Raw) {
  auto Graphic = std::make_unique<G>();
  Graphic->SetRawImage(Raw);
  return Graphic;
}

// Two 1 x 1 frames, red then blue, 100 ms each, looping: the LZW data of each frame is a clear code, the
// index and the end code, 3 bits each.
const std::vector<std::uint8_t> TwoFrameGif = {
    'G', 'I',  'F',  '8',  '9',  'a',  1,   0,    1,    0,   0x80, 0,    0,    0xFF, 0,    0,   0,
    0,   0xFF, 0x21, 0xFF, 11,   'N',  'E', 'T',  'S',  'C', 'A',  'P',  'E',  '2',  '.',  '0', 3,
    1,   0,    0,    0,    0x21, 0xF9, 4,   0,    10,   0,   0,    0,    0x2C, 0,    0,    0,   0,
    1,   0,    1,    0,    0,    2,    2,   0x44, 0x01, 0,   0x21, 0xF9, 4,    0,    10,   0,   0,
    0,   0x2C, 0,    0,    0,    0,    1,   0,    1,    0,   0,    2,    2,    0x4C, 0x01, 0,   0x3B};

struct ImageTest : ::testing::Test {
  std::unique_ptr<TForm> Form = MakeForm(200, 200, clWhite);
  VImage* Image = nullptr;
  void SetUp() override {
    Image = new VImage(Form.get());
    Image->SetParent(Form.get());
    Image->SetBounds(0, 0, 57, 57);
    Form->HandleNeeded();
  }
  TColor At(int X, int Y) {
    auto Shot = Snapshot(*Form);
    return PixelOf(*Shot, X, Y);
  }
};

} // namespace

TEST_F(ImageTest, AnEmptyPictureDrawsNothingAndLeavesTheControlNotOpaque) {
  EXPECT_EQ(Image->DestRects(), std::vector<TRect>{Rect(0, 0, 57, 57)});
  EXPECT_FALSE(Image->ControlStyle() & csOpaque);
  EXPECT_EQ(At(28, 28), clWhite);
  // A 0 x 0 bitmap is no better.
  TBitmap Empty;
  Image->Picture().SetGraphic(&Empty);
  EXPECT_EQ(At(28, 28), clWhite);
  EXPECT_FALSE(Image->ControlStyle() & csOpaque);
}

TEST_F(ImageTest, CenterFitPlacesAWidePictureInTheMiddleAndCoveringMakesTheControlOpaque) {
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(40, 20, Red, Red)));
  // Fit: 57 / 40 x 20 = 28.5, kept 28 high, moved down by (57 - 28) div 2.
  EXPECT_EQ(Image->DestRects(), std::vector<TRect>{Rect(0, 14, 57, 42)});
  EXPECT_EQ(At(28, 10), clWhite);
  EXPECT_EQ(At(28, 28), Red);
  EXPECT_EQ(At(28, 45), clWhite);
  EXPECT_FALSE(Image->ControlStyle() & csOpaque);
  SetPublished(*Image, L"DrawMode", L"Stretch");
  EXPECT_EQ(At(28, 5), Red);
  EXPECT_FALSE(Image->ControlStyle() & csOpaque); // decided when the picture changes, and a PNG with alpha
  TBitmap Solid(8, 8, TPixelFormat::pf24bit);     // is transparent anyway
  Image->Picture().SetGraphic(&Solid);
  EXPECT_TRUE(Image->ControlStyle() & csOpaque);
  Image->SetTransparentGraphic(true);
  EXPECT_FALSE(Image->ControlStyle() & csOpaque);
  Image->SetTransparentGraphic(false);

  // The main window's case: a 32 x 32 icon in 57 x 57 under CenterFit fills the box.
  Image->SetDrawMode(TDrawMode::CenterFit);
  Image->Picture().SetGraphic(Picture<TIcon>(TwoColours(32, 32, Blue, Blue)));
  EXPECT_EQ(Image->DestRects(), std::vector<TRect>{Rect(0, 0, 57, 57)});
  EXPECT_EQ(At(3, 3), Blue);
  EXPECT_EQ(At(53, 53), Blue);
  EXPECT_EQ(At(60, 30), clWhite);
}

TEST_F(ImageTest, FlipXMirrorsInPlaceAndInflationGrowsEverySide) {
  Image->SetDrawMode(TDrawMode::Stretch);
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(20, 20, Red, Blue)));
  EXPECT_EQ(At(10, 28), Red);
  EXPECT_EQ(At(46, 28), Blue);
  Image->SetFlipX(true);
  EXPECT_EQ(At(10, 28), Blue);
  EXPECT_EQ(At(46, 28), Red);
  Image->SetFlipX(false);
  Image->SetFlipY(true); // left and right stay
  EXPECT_EQ(At(10, 28), Red);
  Image->SetFlipY(false);

  Image->SetBounds(0, 0, 60, 60);
  Image->SetDrawMode(TDrawMode::Center);
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(20, 20, Red, Red)));
  EXPECT_EQ(At(17, 30), clWhite);
  Image->SetInflationValue(5);
  EXPECT_EQ(At(17, 30), Red); // 15 .. 45 now
  EXPECT_EQ(At(30, 16), Red);
  EXPECT_EQ(At(13, 30), clWhite);
  EXPECT_EQ(At(46, 30), clWhite);
}

TEST_F(ImageTest, OpacityBlendsOverWhatLiesBeneath) {
  Image->SetDrawMode(TDrawMode::Stretch);
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(4, 4, clBlack, clBlack)));
  EXPECT_EQ(At(28, 28), clBlack);
  Image->SetOpacity(128);
  EXPECT_NEAR(ColorRed(At(28, 28)), 127, 2);
  Image->SetOpacity(0);
  EXPECT_EQ(At(28, 28), clWhite);
}

TEST_F(ImageTest, GifSettingsAnimateInAContinuousLoopOrShowTheFirstFrame) {
  TMemoryStream Data(TwoFrameGif);
  Image->SetDrawMode(TDrawMode::Normal); // the one pixel at the top-left corner, not interpolated
  Image->Picture().LoadFromStream(Data);
  auto* Gif = dynamic_cast<TGIFImage*>(Image->Picture().Graphic());
  ASSERT_NE(Gif, nullptr);
  EXPECT_FALSE(Gif->Animate());
  EXPECT_EQ(At(0, 0), Red);
  Image->GifSettings().SetEnable(true);
  EXPECT_TRUE(Gif->Animate());
  EXPECT_EQ(Gif->AnimateLoop(), TGIFAnimationLoop::glContinuously);
  Gif->StepAnimation();
  EXPECT_EQ(At(0, 0), Blue);
  Gif->StepAnimation();
  Gif->StepAnimation(); // past the end: round again
  EXPECT_EQ(At(0, 0), Blue);
  Image->GifSettings().SetAnimationSpeed(200);
  EXPECT_EQ(Gif->AnimationSpeed(), 200);
  EXPECT_TRUE(Gif->Animate());
  Image->GifSettings().SetEnable(false);
  EXPECT_FALSE(Gif->Animate());
  EXPECT_EQ(At(0, 0), Red);
  // On the real clock the picture moves by itself.
  Image->GifSettings().SetEnable(true);
  ASSERT_TRUE(PumpUntil([&] { return Gif->CurrentFrame() == 1; }, 2000));
  // Settings given as an object are taken over, not adopted.
  VImageGif Other;
  Other.SetEnable(false);
  SetPublished(*Image, L"GifSettings", static_cast<TPersistent*>(&Other));
  EXPECT_FALSE(Gif->Animate());
  EXPECT_NE(Image->GifSettingsObject(), &Other);
}

TEST_F(ImageTest, TheCanvasIsTheBitmapsAndAnyOtherPictureRefusesIt) {
  TCanvas& C = Image->Canvas(); // an empty picture gets a bitmap of the control's size
  ASSERT_NE(dynamic_cast<TBitmap*>(Image->Picture().Graphic()), nullptr);
  EXPECT_EQ(Image->Picture().Width(), 57);
  C.Brush().SetColor(Red);
  C.FillRect(Rect(0, 0, 57, 57));
  EXPECT_EQ(&Image->CachedCanvas(), &C);
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(4, 4, Red, Red)));
  try {
    Image->Canvas();
    FAIL() << "no exception";
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), L"Can only modify an image if it contains a bitmap");
  }
}

TEST_F(ImageTest, TurningTheCacheOffAndOnMakesAFreshOneThatFollowsTheSize) {
  Image->SetDrawMode(TDrawMode::Stretch);
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(4, 4, Red, Red)));
  Image->SetDrawCache(true);
  ASSERT_NE(Image->Cache(), nullptr);
  EXPECT_EQ(Image->Cache()->Width(), 57);
  (void)At(0, 0);
  EXPECT_EQ(PixelOf(*Image->Cache(), 28, 28), Red);
  EXPECT_EQ(&Image->CachedCanvas(), &Image->Cache()->Canvas());
  Image->SetDrawCache(false);
  EXPECT_EQ(Image->Cache(), nullptr);
  Image->SetDrawCache(true);
  EXPECT_EQ(PixelOf(*Image->Cache(), 28, 28), clBlack); // fresh: nothing drawn yet
  Image->SetBounds(0, 0, 80, 30);
  EXPECT_EQ(Image->Cache()->Width(), 80);
  EXPECT_EQ(Image->Cache()->Height(), 30);
}

TEST_F(ImageTest, AutoSizeTakesThePicturesSizeAndInflateGrowsTheBounds) {
  Image->SetBounds(10, 10, 57, 57);
  Image->SetAutoSize(true);
  Image->Picture().SetGraphic(Picture<TPngImage>(TwoColours(30, 12, Red, Red)));
  EXPECT_EQ(Image->BoundsRect(), Bounds(10, 10, 30, 12));
  Image->SetAutoSize(false);
  Image->Inflate(1, 2, 3, 4);
  EXPECT_EQ(Image->BoundsRect(), Rect(6, 9, 42, 25));
}
