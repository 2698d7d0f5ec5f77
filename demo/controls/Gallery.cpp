/*
 * Draws sample pictures in memory, defines a swatch control and lays out one form that shows them
 * beside panels and progress bars. The form's constructor makes each panel before the bars or
 * images that take it as parent, and the first form also makes the pictures, which later forms
 * reuse. Positions are fixed client coordinates at which the tests read pixels, so a control that
 * moves may need new numbers there. On a theme change a swatch's field is coloured anew, while its
 * block keeps the colour it was given.
 */
#include "demo/controls/Gallery.h"

#include "graphics/Lum.ColorFunctions.h"
#include "graphics/Lum.VarHelpers.h"
#include "platform/Streams.h"
#include "theme/Lum.ThemeManager.h"

#include <gdiplus.h>

#include <cmath>

namespace gallery {

using namespace plat;

// ---- Pictures ------------------------------------------------------------------------------------------

std::unique_ptr<TPngImage> MakeAlphaPng(int Width, int Height) {
  // An orange disc that fades out towards its rim, on a transparent field.
  TRawImage Raw;
  Raw.Width = Width;
  Raw.Height = Height;
  Raw.HasAlpha = true;
  // The buffer must have its size before Row is used. Zero alpha throughout leaves the pixels that
  // the loop skips transparent.
  Raw.Pixels.assign(std::size_t(Width) * std::size_t(Height) * 4, 0);
  const double Cx = Width / 2.0, Cy = Height / 2.0, R = std::min(Width, Height) / 2.0;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      // The half pixel measures from the pixel's centre, and dividing by R puts the rim at 1 for
      // every size.
      const double D = std::hypot(X + 0.5 - Cx, Y + 0.5 - Cy) / R;
      if (D > 1) continue;
      std::uint8_t* P = Raw.Row(Y) + X * 4;
      // The bytes run blue, green, red, alpha. Alpha stays 255 up to 0.6 of the radius, then falls
      // in a straight line: at D = 0.8 it is 255 * 0.5, cut to 127.
      P[0] = 0, P[1] = 140, P[2] = 255;
      P[3] = static_cast<std::uint8_t>(D < 0.6 ? 255 : 255 * (1 - (D - 0.6) / 0.4));
    }
  auto Png = std::make_unique<TPngImage>();
  Png->SetRawImage(Raw);
  return Png;
}

std::unique_ptr<TIcon> MakeIcon(int Size) {
  // A green square with a white cross, its corners transparent.
  TRawImage Raw;
  Raw.Width = Raw.Height = Size;
  Raw.HasAlpha = true;
  Raw.Pixels.assign(std::size_t(Size) * std::size_t(Size) * 4, 0);
  for (int Y = 2; Y < Size - 2; ++Y)
    for (int X = 2; X < Size - 2; ++X) {
      std::uint8_t* P = Raw.Row(Y) + X * 4;
      // For Size 32 the limit is 3 and the middle 16, so each bar covers 14 to 18, five pixels.
      // Below Size 10 the limit is 0 and no cross appears.
      const bool Cross = std::abs(X - Size / 2) < Size / 10 || std::abs(Y - Size / 2) < Size / 10;
      P[0] = Cross ? 255 : 60, P[1] = Cross ? 255 : 170, P[2] = Cross ? 255 : 40, P[3] = 255;
    }
  auto Icon = std::make_unique<TIcon>();
  Icon->SetRawImage(Raw);
  return Icon;
}

std::unique_ptr<TGIFImage> MakeGif() {
  // Four frames of 2 x 2 pixels in a four-colour palette, 250 ms each; each frame's LZW data sends a clear
  // code before every pixel, so every code is 3 bits.
  std::vector<std::uint8_t> G = {'G',  'I',  'F',  '8',  '9',  'a',  2,    0,    2,    0,    0x81, 0,   0,
                                 0xE8, 0x11, 0x23, 0x00, 0x78, 0xD4, 0x10, 0x7C, 0x10, 0xFF, 0xB9, 0x00};
  const char* Netscape = "NETSCAPE2.0";
  G.insert(G.end(), {0x21, 0xFF, 11});
  G.insert(G.end(), Netscape, Netscape + 11);
  G.insert(G.end(), {3, 1, 0, 0, 0});
  for (int Frame = 0; Frame < 4; ++Frame) {
    G.insert(G.end(), {0x21, 0xF9, 4, 0, 25, 0, 0, 0, 0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2});
    std::vector<std::uint8_t> Data;
    std::uint32_t Acc = 0;
    int Bits = 0;
    // Packs the codes lowest bits first and moves out each full byte. Codes 4, 0, 4 put 260 in Acc
    // with 9 bits: byte 4 goes out, and one bit of value 1 stays.
    const auto Code = [&](unsigned C) {
      Acc |= C << Bits;
      for (Bits += 3; Bits >= 8; Bits -= 8, Acc >>= 8)
        Data.push_back(static_cast<std::uint8_t>(Acc));
    };
    // Code 4 clears and 5 ends the data. Clearing before each pixel keeps the decoder's table from
    // growing, which would widen the codes. Each frame starts one colour further on: frame 1 holds
    // 1, 2, 3, 0.
    for (int Pixel = 0; Pixel < 4; ++Pixel)
      Code(4), Code(static_cast<unsigned>((Frame + Pixel) % 4));
    Code(5);
    // Nine codes make 27 bits: three full bytes and 3 bits over, which are the end code and would
    // be lost without this fourth byte.
    if (Bits) Data.push_back(static_cast<std::uint8_t>(Acc));
    G.push_back(static_cast<std::uint8_t>(Data.size()));
    G.insert(G.end(), Data.begin(), Data.end());
    G.push_back(0);
  }
  G.push_back(0x3B);
  auto Gif = std::make_unique<TGIFImage>();
  TMemoryStream Stream(G);
  Gif->LoadFromStream(Stream);
  return Gif;
}

// ---- TSwatch -------------------------------------------------------------------------------------------

TSwatch::TSwatch(TWinControl* Parent, TRect Bounds, TColor Block, TRect BlockRect)
    : FXWindowsControl(Parent->Owner() ? Parent->Owner() : Parent), FBlock(Block), FBlockRect(BlockRect) {
  // The parent must be set before UpdateTheme, which takes the field's colour from it.
  SetParent(Parent);
  SetBoundsRect(Bounds);
  UpdateTheme(false);
}

void TSwatch::UpdateTheme(bool) {
  SetColor(GetParentBackgroundColor(Color()));
  Invalidate();
}

// The order decides what covers what: the field, then the block, then whatever the base draws.
// FBlockRect counts from the swatch's own corner.
void TSwatch::PaintBuffer() {
  DrawBackground();
  const auto Brush = lum::MakeSolidBrush(lum::ColorToArgb(FBlock, 255));
  lum::PaintRoundRect(Buffer(), lum::TRoundedRect(FBlockRect, 12), Brush.get(), nullptr);
  FXWindowsControl::PaintBuffer();
}

// ---- TGalleryForm --------------------------------------------------------------------------------------

TGalleryForm::TGalleryForm(TComponent* AOwner) : lum::FXForm(AOwner) {
  SetCaption(L"Sigrove controls gallery");
  SetPosition(TPosition::poDesigned);
  SetBounds(20, 20, 660, 420);
  // Set after the outer bounds, so that the inside is 640 x 400 however wide the frame is; the two
  // 320-wide panels then fill it from side to side.
  SetClientWidth(640);
  SetClientHeight(400);

  AccentPanel = new lum::FXPanel(this);
  AccentPanel->SetParent(this);
  AccentPanel->SetBounds(0, 0, 320, 261);
  AccentPanel->SetAccentLine(true);

  // The value is set with animations off so that the bar stands there at once. They are on again
  // afterwards, so that the later SetValue in DoShow slides.
  const auto Bar = [&](int Top, lum::FXProgressKind Kind, float Value) {
    auto* P = new lum::FXProgress(this);
    P->SetParent(AccentPanel);
    P->SetBounds(40, Top, 250, 20);
    P->SetAnimations(false);
    P->SetValue(Value);
    P->SetAnimations(true);
    P->SetProgressKind(Kind);
    return P;
  };
  Sliding = Bar(40, lum::FXProgressKind::Normal, 0);
  Sweeping = Bar(90, lum::FXProgressKind::Intermediate, 0);
  Paused = Bar(140, lum::FXProgressKind::Paused, 60);
  Failed = Bar(190, lum::FXProgressKind::Error, 35);

  ContentPanel = new lum::FXPanel(this);
  ContentPanel->SetParent(this);
  ContentPanel->SetBounds(320, 0, 320, 261);
  ContentPanel->SetBackgroundColor(lum::FXBackgroundColor::Content);

  const auto Image = [&](TRect Bounds, vex::TDrawMode Mode) {
    auto* I = new vex::VImage(this);
    I->SetParent(ContentPanel);
    I->SetBoundsRect(Bounds);
    I->SetDrawMode(Mode);
    return I;
  };
  // Made once: every gallery shows copies.
  static const std::unique_ptr<TGraphic> Disc = MakeAlphaPng(64, 48), SmallDisc = MakeAlphaPng(40, 40),
                                         Icon = MakeIcon(32), Frames = MakeGif();
  PngFit = Image(Bounds(20, 20, 140, 80), vex::TDrawMode::CenterFit);
  PngFit->Picture().SetGraphic(Disc.get());
  IconFit = Image(Bounds(180, 20, 57, 57), vex::TDrawMode::CenterFit);
  IconFit->Picture().SetGraphic(Icon.get());
  Gif = Image(Bounds(250, 20, 50, 50), vex::TDrawMode::Stretch);
  Gif->Picture().SetGraphic(Frames.get());
  // Without smoothing, the GIF's 2 x 2 pixels stretch to plain blocks of 25 x 25 instead of
  // blurring into each other.
  Gif->SetSmooth(false);
  Gif->GifSettings().SetEnable(true);
  Tiles = Image(Bounds(20, 130, 280, 100), vex::TDrawMode::Tile);
  Tiles->Picture().SetGraphic(SmallDisc.get());
  Tiles->SetFlipX(true);
  Tiles->SetOpacity(200);

  // Bounds takes a width and height, Rect a right and bottom edge. Upper covers 90 to 220 across
  // and Lower 20 to 150, so they share 90 to 150, and Upper's block starts only at 120.
  Lower = new TSwatch(this, Bounds(20, 280, 130, 90), lum::DefaultColors::Accent, Rect(0, 0, 130, 90));
  Upper = new TSwatch(this, Bounds(90, 310, 130, 80), MakeColor(232, 17, 35), Rect(30, 20, 100, 60));
  Stripes = new TSwatch(this, Bounds(250, 280, 160, 90), MakeColor(16, 124, 16), Rect(0, 0, 60, 90));
  HalfSeen = new TSwatch(this, Bounds(280, 300, 120, 60), MakeColor(0, 0, 0), Rect(0, 0, 120, 60));
  HalfSeen->SetOpacity(128);
  Focusable = new TSwatch(this, Bounds(450, 290, 150, 70), MakeColor(136, 23, 152), Rect(10, 10, 140, 60));
  Focusable->SetAutoFocusLine(true);
}

TRect TGalleryForm::PngPlace() const {
  TRect R = PngFit->DestRects().front();
  // DestRects counts from PngFit's corner, so the offsets of both PngFit and its panel are added:
  // 17 + 20 + 320 = 357. Another parent in between would need its offset too.
  R.Offset(PngFit->Left() + ContentPanel->Left(), PngFit->Top() + ContentPanel->Top());
  return R;
}

void TGalleryForm::DoShow() {
  lum::FXForm::DoShow();
  Sliding->SetValue(100);
}

} // namespace gallery
