/*
 * Checks label sizing, text placement and panel painting on real forms, partly by reading bounds
 * after property changes and partly by inspecting pixels of a rendered snapshot. InkBox reduces a
 * picture to the rectangle its text covers, so positions are compared within tolerances instead of
 * by glyph shape. The label tests share a fixture with a white form and one label, while the panel
 * test builds its own. Steps inside a test build on the state left by earlier ones, so their order
 * matters.
 */
#include "platform/win32/StdCtrls.h"

#include "platform/win32/Forms.h"
#include "platform/win32/Forms_testutil.h"

#include <gtest/gtest.h>

#include <climits>

using namespace plat;
using namespace plat::test;

namespace {

// The bounding box of the pixels in r that differ from the background colour.
TRect InkBox(TBitmap& bmp, const TRect& r, TColor background) {
  // Starts inside out, so the first differing pixel sets all four sides. If there is none, Left
  // stays greater than Right, which callers use as the sign of no ink.
  TRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (PixelOf(bmp, x, y) != background) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        // The extra 1 makes Right and Bottom exclusive: a single pixel at (5, 7) gives the box 5,
        // 7, 6, 8.
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

struct Labels : ::testing::Test {
  std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
  TLabel* Label = nullptr;
  void SetUp() override {
    // Without a border the client area equals the bounds, so the tests can count on a width of 300
    // and on coordinates starting at 0.
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(0, 0, 300, 200);
    Form->SetColor(clWhite);
    // A set face and height keep the pixel limits in the tests from hinging on the system's
    // default font.
    Form->Font().SetName(L"DejaVu Sans");
    Form->Font().SetHeight(-16);
    Form->Font().SetColor(clBlack);
    Label = new TLabel(Form.get());
    Label->SetParent(Form.get());
    Label->SetBounds(10, 10, 50, 20);
  }
};

} // namespace

TEST_F(Labels, AutoSizeFitsTheTextAndWordWrapKeepsTheWidth) {
  Label->SetCaption(L"Hi");
  const int shortWidth = Label->Width();
  const int lineHeight = Label->Height();
  EXPECT_GT(shortWidth, 5);
  EXPECT_GT(lineHeight, 10);
  Label->SetCaption(L"Hello, wide world");
  // 17 characters against 2; a factor of 3 leaves room for narrow letters.
  EXPECT_GT(Label->Width(), shortWidth * 3);
  EXPECT_EQ(Label->Height(), lineHeight);

  // An empty caption keeps one line's height.
  Label->SetCaption(L"");
  EXPECT_EQ(Label->Height(), lineHeight);

  Label->SetWordWrap(true);
  // AutoSize is off while the width is set, so 60 is taken as given. Switching it on again
  // measures the text against that width and changes only the height.
  Label->SetAutoSize(false);
  Label->SetWidth(60);
  Label->SetAutoSize(true);
  Label->SetCaption(L"one two three four five six");
  EXPECT_EQ(Label->Width(), 60);
  EXPECT_GE(Label->Height(), lineHeight * 3);

  // Fixed size: nothing moves when the text changes.
  Label->SetAutoSize(false);
  Label->SetBounds(10, 10, 40, 15);
  Label->SetCaption(L"a much longer caption than before");
  EXPECT_EQ(Label->BoundsRect(), Bounds(10, 10, 40, 15));

  // Aligned to the top, only the height follows the text.
  Label->SetAutoSize(true);
  Label->SetWordWrap(false);
  Label->SetAlign(TAlign::alTop);
  // The width comes from the form's client area, not from the caption.
  EXPECT_EQ(Label->Width(), 300);
  EXPECT_EQ(Label->Height(), lineHeight);
}

TEST_F(Labels, AlignmentAndLayoutPlaceTheText) {
  Label->SetAutoSize(false);
  Label->SetBounds(0, 0, 300, 100);
  Label->SetCaption(L"MMM");
  // White on a white form, so the text is all that InkBox can find.
  Label->SetColor(clWhite);
  Form->HandleNeeded();
  struct Case {
    TAlignment a;
    TTextLayout l;
    bool left, right, top, bottom; // where the ink must be
  } cases[] = {
      {TAlignment::taLeftJustify, TTextLayout::tlTop, true, false, true, false},
      {TAlignment::taRightJustify, TTextLayout::tlBottom, false, true, false, true},
      {TAlignment::taCenter, TTextLayout::tlCenter, false, false, false, false},
  };
  for (const Case& c : cases) {
    Label->SetAlignment(c.a);
    Label->SetLayout(c.l);
    auto shot = Snapshot(*Form);
    const TRect ink = InkBox(*shot, Rect(0, 0, 300, 100), clWhite);
    // An ASSERT, because the position checks below mean nothing for an inside-out box.
    ASSERT_LT(ink.Left, ink.Right) << "no text painted";
    EXPECT_EQ(ink.Left < 10, c.left) << int(c.a);
    EXPECT_EQ(ink.Right > 290, c.right) << int(c.a);
    EXPECT_EQ(ink.Top < 10, c.top) << int(c.l);
    // The limit lies 12 pixels above the bottom edge, not 10 as on the other sides: capitals have
    // no descenders, so their ink ends above the bottom of the text line.
    EXPECT_EQ(ink.Bottom > 88, c.bottom) << int(c.l);
    if (c.a == TAlignment::taCenter) {
      EXPECT_NEAR((ink.Left + ink.Right) / 2, 150, 3);
      // Looser than the horizontal check, since centring applies to the whole line with its ascent
      // and descent, not to the ink of the capitals.
      EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 50, 6);
    }
  }
}

TEST_F(Labels, AnOpaqueLabelFillsWithItsColourATransparentOneDoesNot) {
  Label->SetAutoSize(false);
  Label->SetBounds(10, 10, 100, 30);
  // With no text, the pixel at (50, 20) inside the label can show only its fill or the form behind
  // it.
  Label->SetCaption(L"");
  Label->SetColor(clRed);
  Form->HandleNeeded();
  auto shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*shot, 50, 20), clRed);
  Label->SetTransparent(true);
  shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*shot, 50, 20), clWhite);
}

// Relies on AutoSize being on by default: the width follows the measured text, which grows from
// one ampersand to two when prefixes are turned off.
TEST_F(Labels, AmpersandsAreMnemonicsUnlessTurnedOff) {
  Label->SetCaption(L"&&");
  const int withPrefix = Label->Width(); // "&&" draws one ampersand
  Label->SetShowAccelChar(false);
  EXPECT_GT(Label->Width(), withPrefix);
}

TEST(Panels, PaintTheirBevelsCaptionAndParentBackground) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(0, 0, 200, 100);
  form->SetColor(clWhite);
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(0, 0, 200, 100);
  // On by default, it would fill the panel with the form's white instead of silver.
  panel->SetParentBackground(false);
  panel->SetColor(clSilver);
  panel->Font().SetColor(clBlack);
  panel->SetCaption(L"XXXX");
  form->HandleNeeded();

  auto shot = Snapshot(*form);
  // The bevel is one pixel wide, so columns 0 and 199 are its left and right edges; row 50 keeps
  // clear of the corners.
  EXPECT_EQ(PixelOf(*shot, 0, 50), ColorToRGB(clBtnHighlight)) << "raised: light left edge";
  EXPECT_EQ(PixelOf(*shot, 199, 50), ColorToRGB(clBtnShadow)) << "raised: dark right edge";
  EXPECT_EQ(PixelOf(*shot, 10, 10), clSilver);
  // Starts 2 pixels in, so the bevel does not count as ink.
  TRect ink = InkBox(*shot, Rect(2, 2, 198, 98), clSilver);
  EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 3) << "the caption is centred";

  panel->SetBevelOuter(TBevelCut::bvLowered);
  panel->SetShowCaption(false);
  shot = Snapshot(*form);
  EXPECT_EQ(PixelOf(*shot, 0, 50), ColorToRGB(clBtnShadow));
  ink = InkBox(*shot, Rect(2, 2, 198, 98), clSilver);
  EXPECT_GE(ink.Left, ink.Right) << "no caption";

  // With the parent's background the panel blends into its parent.
  panel->SetBevelOuter(TBevelCut::bvNone);
  panel->SetParentBackground(true);
  shot = Snapshot(*form);
  // Column 0 held the bevel before; now it shows the form's colour as well.
  EXPECT_EQ(PixelOf(*shot, 0, 50), clWhite);
  EXPECT_EQ(PixelOf(*shot, 100, 50), clWhite);

  // Children are aligned inside the bevels.
  panel->SetBevelOuter(TBevelCut::bvRaised);
  panel->SetBevelWidth(2);
  auto* inner = new TPanel(form.get());
  inner->SetAlign(TAlign::alClient);
  inner->SetParent(panel);
  // One ring of width 2 and no inner bevel take 2 pixels from each side of the 200 by 100 panel.
  EXPECT_EQ(inner->BoundsRect(), Rect(2, 2, 198, 98));
}
