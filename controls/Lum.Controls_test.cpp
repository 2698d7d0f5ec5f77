/*
 * Checks the buffered controls on a real form, mostly by reading pixels back from a snapshot of
 * the form or directly from the buffers. The pixel positions follow from the geometry of each
 * test: Bounds takes left, top, width and height, while Rect takes the four edges. Mouse events
 * are dispatched straight to the control and keys are sent to its window, so the results can be
 * checked on the next line. Repaints are found by comparing a control's Paints counter before and
 * after a change. The last test covers the icon type by itself, without a form.
 */
#include "controls/Lum.Controls.h"
#include "controls/Lum.Controls_testutil.h"

#include "theme/FXControl.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lum;
using namespace lum::test;
using namespace plat;
using namespace plat::test;

namespace {

constexpr TColor Red = MakeColor(255, 0, 0);
constexpr TColor Blue = MakeColor(0, 0, 255);
constexpr TColor Gray = MakeColor(128, 128, 128);
constexpr TColor Green = MakeColor(0, 160, 0);

// A component and a popup in one, so SetPopupMenu finds the component by its cast and hears of the
// destruction. It records the points it is asked to open at.
struct FakeMenu : TComponent, FXPopup {
  FakeMenu() : TComponent(nullptr) {}
  void PopupAtPoint(TPoint P) override { Points.push_back(P); }
  std::vector<TPoint> Points;
};

// A themed control that counts its updates.
struct ThemedBlock : TBlockControl, FXControl {
  using TBlockControl::TBlockControl;
  bool IsContainer() override { return false; }
  // Keeps the argument of every call, so a test can tell an update of the control alone from one
  // that includes its children.
  void UpdateTheme(bool UpdateChildren) override { Updates.push_back(UpdateChildren); }
  TColor Background() override { return 0; }
  std::vector<bool> Updates;
};

// A windowless control filled with one colour. FFill can be changed without a redraw, which leaves
// the moment of the change to the test.
struct GraphicBlock : FXBufferGraphicControl {
  GraphicBlock(TWinControl* Parent, TRect Bounds, TColor Fill) : FXBufferGraphicControl(Parent), FFill(Fill) {
    // The parent is set before the bounds, because RebuildBuffer does nothing without one.
    SetParent(Parent);
    SetBoundsRect(Bounds);
  }
  TColor FFill;
  void PaintBuffer() override {
    Buffer().Brush().SetColor(FFill);
    Buffer().FillRect(TRect(0, 0, Width(), Height()));
    // The fill comes first, since the base call fires OnPaintBuffer and a handler has to draw on
    // top.
    FXBufferGraphicControl::PaintBuffer();
  }
};

} // namespace

TEST(WindowsControl, TransparencyShowsOwnColourAndTheBuffersOfEarlierOverlappingSiblingsOnly) {
  auto Form = MakeForm();
  // Alone: a plain field of its own colour around the block.
  auto* Alone = new TBlockControl(Form.get(), Bounds(200, 10, 60, 60), Blue, Rect(20, 20, 40, 40));
  Alone->SetColor(Gray);
  // Two that overlap: the earlier is all red, the later paints a blue centre only.
  auto* Lower = new TBlockControl(Form.get(), Bounds(10, 10, 100, 100), Red, Rect(0, 0, 100, 100));
  // Upper covers (60, 60) to (160, 160) of the form with its blue square at (100, 100) to (120,
  // 120), and Lower ends at (110, 110). So (70, 70) lies in the overlap, (150, 70) beyond it and
  // (110, 110) in the square.
  auto* Upper = new TBlockControl(Form.get(), Bounds(60, 60, 100, 100), Blue, Rect(40, 40, 60, 60));
  Upper->SetColor(Gray);
  Lower->SetColor(Gray);
  Form->HandleNeeded();
  Lower->Invalidate();
  Upper->Invalidate();
  Alone->Invalidate();
  auto Shot = Snapshot(*Form);
  // This is (5, 5) inside Alone, outside its blue square. The next point is (30, 30), inside it.
  EXPECT_EQ(PixelOf(*Shot, 205, 15), Gray);
  EXPECT_EQ(PixelOf(*Shot, 230, 40), Blue);
  // The later control shows the earlier one's buffer where they overlap, its own colour elsewhere.
  EXPECT_EQ(PixelOf(*Shot, 70, 70), Red);
  EXPECT_EQ(PixelOf(*Shot, 150, 70), Gray);
  EXPECT_EQ(PixelOf(*Shot, 110, 110), Blue);
  // The earlier one never takes the later one in.
  EXPECT_EQ(PixelOf(Lower->BackgroundBitmap(), 80, 80) & 0xFFFFFF, Gray);

  // Not transparent: only the own colour.
  Upper->SetTransparent(false);
  // Position (5, 5) in Upper is (65, 65) on the form, within the overlap. The buffer is read with
  // no paint in between, so the setter itself has to redraw it.
  EXPECT_EQ(PixelOf(Upper->BufferBitmap(), 5, 5), Gray);
  Upper->SetTransparent(true);
  EXPECT_EQ(PixelOf(Upper->BufferBitmap(), 5, 5), Red);

  // A painting of the lower control repaints the transparent one above it, which picks up the change.
  Form->Show();
  PumpFor(50);
  // Taken after the form is shown and its messages are handled, so the first paints are not
  // counted.
  const int Before = Upper->Paints;
  Lower->Invalidate();
  Lower->Update();
  EXPECT_GT(Upper->Paints, Before);
}

// What lies beneath is the parent's order of painting, whoever owns the controls and whenever they were
// made: a control placed later lies above, and a change below shows in the control above at once, in the
// same frame.
TEST(WindowsControl, WhatLiesBeneathFollowsThePlacingOrderWhateverTheOwner) {
  auto Form = MakeForm();
  TComponent Other(nullptr);
  struct Case {
    const char* What;
    TComponent* UpperOwner; // the upper control is made first
    TComponent* LowerOwner;
  };
  for (const Case& K : {Case{"both owned by the form", Form.get(), Form.get()},
                        Case{"the upper one owned by nothing", nullptr, Form.get()},
                        Case{"another owner for the upper one", &Other, Form.get()},
                        Case{"the lower one owned by another", Form.get(), &Other}}) {
    SCOPED_TRACE(K.What);
    // Made without a parent, so neither control has a place in the painting order until SetParent
    // is called.
    auto* Upper =
        new TBlockControl(K.UpperOwner, nullptr, Bounds(60, 60, 100, 100), Blue, Rect(40, 40, 60, 60));
    auto* Lower =
        new TBlockControl(K.LowerOwner, nullptr, Bounds(10, 10, 100, 100), Red, Rect(0, 0, 100, 100));
    Upper->SetColor(Gray);
    Lower->SetColor(Gray);
    // Lower is placed first although it was made second. An order by creation or by owner would
    // put it on top and fail the checks below.
    Lower->SetParent(Form.get());
    Upper->SetParent(Form.get());
    Form->HandleNeeded();
    // Only Lower is invalidated. Upper's buffer can turn red only through the walk over the
    // controls above.
    Lower->Invalidate();
    EXPECT_EQ(PixelOf(Upper->BufferBitmap(), 5, 5), Red) << "the control above shows the one beneath";
    // Position (95, 5) in Upper is (155, 65) on the form, to the right of Lower's edge at 110.
    EXPECT_EQ(PixelOf(Upper->BufferBitmap(), 95, 5), Gray);
    Upper->Invalidate();
    EXPECT_EQ(PixelOf(Lower->BackgroundBitmap(), 80, 80) & 0xFFFFFF, Gray) << "never the one above";
    // A change below is in the buffer above before any paint.
    const int Before = Upper->Paints;
    Lower->SetFill(Green);
    // Exactly one more: a second redraw would mean that the change reached Upper twice.
    EXPECT_EQ(Upper->Paints, Before + 1);
    EXPECT_EQ(PixelOf(Upper->BufferBitmap(), 5, 5), Green);
    auto Shot = Snapshot(*Form);
    EXPECT_EQ(PixelOf(*Shot, 70, 70), Green);
    EXPECT_EQ(PixelOf(*Shot, 110, 110), Blue);
    // Deleted by hand, as one case has no owner to do it, and the next case needs a form without
    // these two.
    delete Upper;
    delete Lower;
  }
}

TEST(WindowsControl, OpacityBlendsTheBufferOverTheCapturedBackground) {
  auto Form = MakeForm();
  auto* C = new TBlockControl(Form.get(), Bounds(0, 0, 50, 50), MakeColor(255, 255, 255), Rect(0, 0, 50, 50));
  C->SetColor(clBlack);
  Form->HandleNeeded();
  struct Case {
    std::uint8_t Opacity;
    // White at opacity A over black gives A itself in each channel, so the expected values equal
    // the opacities.
    int Expected; // the red channel of a white block over black
  } Cases[] = {{0, 0}, {128, 128}, {255, 255}};
  for (const Case& K : Cases) {
    C->SetOpacity(K.Opacity);
    auto Shot = Snapshot(*Form);
    // The tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(ColorRed(PixelOf(*Shot, 25, 25)), K.Expected, 1) << int(K.Opacity);
  }
  // The loop ended at 255, which the published property has to report.
  EXPECT_EQ(GetPublished(*C, L"Opacity").AsInteger(), 255);
  // The name is written in lower case on purpose: properties are found without regard to case.
  SetPublished(*C, L"opacity", 0);
  EXPECT_EQ(C->Opacity(), 0);
}

TEST(WindowsControl, ANegativeSizeGivesAnEmptyBufferAndPaintsNothing) {
  auto Form = MakeForm();
  auto* C = new TBlockControl(Form.get(), Bounds(0, 0, 40, 40), Red, Rect(0, 0, 40, 40));
  Form->HandleNeeded();
  // Both sizes are negative, so the buffer and the background have to shrink to nothing and not
  // keep the 40 by 40 from before.
  C->SetBounds(0, 0, -5, -7);
  C->Invalidate();
  EXPECT_EQ(C->BufferBitmap().Width(), 0);
  EXPECT_EQ(C->BufferBitmap().Height(), 0);
  EXPECT_EQ(C->BackgroundBitmap().Height(), 0);
  auto Shot = Snapshot(*Form);
  // This point was inside the red block before the resize. Now the form's own white shows.
  EXPECT_EQ(PixelOf(*Shot, 5, 5), clWhite);
}

TEST(WindowsControl, InteractionStatesFollowTheMouseAndRecordThePreviousState) {
  auto Form = MakeForm();
  auto* C = new TBlockControl(Form.get(), Bounds(0, 0, 40, 40), Red, Rect(0, 0, 40, 40));
  // Collects the events in order, to show that the handlers still run besides the change of state.
  std::vector<String> Events;
  C->OnMouseEnter = [&](TObject*) { Events.push_back(L"enter"); };
  C->OnMouseLeave = [&](TObject*) { Events.push_back(L"leave"); };
  C->DispatchMouseEnter();
  EXPECT_EQ(C->Interaction(), FXControlState::Hover);
  C->DispatchMouseDown(TMouseButton::mbRight, 0, 5, 5); // only the left button presses
  EXPECT_EQ(C->Interaction(), FXControlState::Hover);
  C->DispatchMouseDown(TMouseButton::mbLeft, 0, 5, 5);
  EXPECT_EQ(C->Interaction(), FXControlState::Press);
  // The previous state is Hover although a right press came in between, because that press changed
  // nothing.
  EXPECT_EQ(C->PreviousInteraction(), FXControlState::Hover);
  C->DispatchMouseUp(TMouseButton::mbLeft, 0, 5, 5);
  EXPECT_EQ(C->Interaction(), FXControlState::Hover);
  EXPECT_EQ(C->PreviousInteraction(), FXControlState::Press);
  C->DispatchMouseLeave();
  EXPECT_EQ(C->Interaction(), FXControlState::None);
  EXPECT_EQ(Events, (std::vector<String>{L"enter", L"leave"}));

  // The windowless base: the same machine, and leaving fires OnMouseLeave.
  auto* G = new GraphicBlock(Form.get(), Bounds(100, 0, 20, 20), Red);
  // Emptied, so that the final comparison sees the windowless control's events alone.
  Events.clear();
  G->OnMouseEnter = [&](TObject*) { Events.push_back(L"enter"); };
  G->OnMouseLeave = [&](TObject*) { Events.push_back(L"leave"); };
  G->DispatchMouseEnter();
  G->DispatchMouseDown(TMouseButton::mbLeft, 0, 1, 1);
  EXPECT_EQ(G->Interaction(), FXControlState::Press);
  G->DispatchMouseUp(TMouseButton::mbLeft, 0, 1, 1);
  EXPECT_EQ(G->Interaction(), FXControlState::Hover);
  G->DispatchMouseLeave();
  EXPECT_EQ(G->Interaction(), FXControlState::None);
  EXPECT_EQ(Events, (std::vector<String>{L"enter", L"leave"}));
}

TEST(WindowsControl, ARightReleaseOpensThePopupMenuAtTheScreenPointAndAGoneMenuIsForgotten) {
  auto Form = MakeForm();
  // The form is moved away from the screen's origin, so a point left in client coordinates would
  // differ from the expected one.
  Form->SetBounds(100, 50, 300, 200);
  auto* C = new TBlockControl(Form.get(), Bounds(10, 20, 40, 40), Red, Rect(0, 0, 40, 40));
  auto* G = new GraphicBlock(Form.get(), Bounds(100, 0, 20, 20), Red);
  Form->HandleNeeded();
  // No menu: nothing happens.
  C->DispatchMouseUp(TMouseButton::mbRight, 0, 3, 4);
  auto Menu = std::make_unique<FakeMenu>();
  C->SetPopupMenu(Menu.get());
  G->SetPopupMenu(Menu.get());
  // A left release with a menu set must not open it.
  C->DispatchMouseUp(TMouseButton::mbLeft, 0, 3, 4);
  EXPECT_TRUE(Menu->Points.empty());
  C->DispatchMouseUp(TMouseButton::mbRight, 0, 3, 4);
  G->DispatchMouseUp(TMouseButton::mbRight, 0, 1, 2);
  ASSERT_EQ(Menu->Points.size(), 2u);
  EXPECT_EQ(Menu->Points[0], C->ClientToScreen(TPoint(3, 4)));
  // The windowless control has no window of its own, so its place within the parent has to enter
  // the conversion.
  EXPECT_EQ(Menu->Points[1], G->ClientToScreen(TPoint(1, 2)));
  EXPECT_EQ(GetPublished(*C, L"PopupMenu").AsAny().has_value(), true);
  // Destroys the menu while both controls refer to it, and each has to drop its pointer.
  Menu.reset();
  EXPECT_EQ(C->PopupMenu(), nullptr);
  EXPECT_EQ(G->PopupMenu(), nullptr);
  // Would reach the destroyed menu if either control had kept its pointer.
  C->DispatchMouseUp(TMouseButton::mbRight, 0, 3, 4);
  G->DispatchMouseUp(TMouseButton::mbRight, 0, 3, 4);
}

TEST(WindowsControl, CaughtNavigationKeysKeepTheFocusOthersMoveIt) {
  auto Form = MakeForm();
  auto* A = new TBlockControl(Form.get(), Bounds(0, 0, 30, 30), Red, Rect(0, 0, 1, 1));
  auto* B = new TBlockControl(Form.get(), Bounds(40, 0, 30, 30), Red, Rect(0, 0, 1, 1));
  auto* C = new TBlockControl(Form.get(), Bounds(80, 0, 30, 30), Red, Rect(0, 0, 1, 1));
  Form->Show();
  // B stands between A and C, so a key that is not caught has a neighbour to move to on either
  // side.
  B->SetFocusFlags(FocusFlagBit(FXFocusFlag::CatchLeft));
  B->SetFocus();
  ASSERT_TRUE(B->Focused());
  ::SendMessageW(B->Handle(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(B->Focused());
  ::SendMessageW(B->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(C->Focused());
  // Nothing is caught in C, so the same left key that B kept now moves the focus back to B.
  C->SetFocusFlags(0);
  ::SendMessageW(C->Handle(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(B->Focused());
  // Replaces the whole set, so CatchLeft is gone and only Tab and right are kept. The up key
  // further down is not in the set and moves on to A.
  SetPublished(*B, L"FocusFlags",
               int(FocusFlagBit(FXFocusFlag::CatchTab) | FocusFlagBit(FXFocusFlag::CatchRight)));
  ::SendMessageW(B->Handle(), WM_KEYDOWN, VK_TAB, 0);
  ::SendMessageW(B->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(B->Focused());
  ::SendMessageW(B->Handle(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_TRUE(A->Focused());
}

TEST(WindowsControl, TheFocusLineFollowsAKeyboardArrivalAndGoesWithAPress) {
  auto Form = MakeForm();
  auto* A = new TBlockControl(Form.get(), Bounds(0, 0, 60, 40), Red, Rect(0, 0, 1, 1));
  auto* B =
      new TBlockControl(Form.get(), Bounds(100, 0, 60, 40), MakeColor(200, 200, 200), Rect(0, 0, 60, 40));
  B->SetAutoFocusLine(true);
  // Padding on one side only, so the outline has to follow the padded rectangle and not the
  // window: (4, 0, 60, 40) less 2 at the right and bottom.
  B->PaddingFill().SetLeft(4);
  Form->Show();
  // The focus starts on A, so the Tab that follows brings it to B by way of the keyboard.
  A->SetFocus();
  ::SendMessageW(A->Handle(), WM_KEYDOWN, VK_TAB, 0);
  ASSERT_TRUE(B->Focused());
  EXPECT_TRUE(B->HasEnteredTab());
  // The mask leaves the three colour channels, which is what the pixels are compared by.
  const TColor Ring = ThemeManager->SystemColor->ForeGround() & 0xFFFFFF;
  const TColor Block = MakeColor(200, 200, 200);
  auto Shot = Snapshot(*Form);
  EXPECT_EQ(B->FocusRect(), Rect(4, 0, 58, 38));
  // The ring runs round (4, 0, 59, 39) with a 2-pixel pen, its corners rounded.
  EXPECT_TRUE(PixelOf(*Shot, 104, 20) == Ring || PixelOf(*Shot, 105, 20) == Ring);
  EXPECT_TRUE(PixelOf(*Shot, 130, 0) == Ring || PixelOf(*Shot, 130, 1) == Ring);
  // The middle of the block lies well inside the outline and keeps its fill.
  EXPECT_EQ(PixelOf(*Shot, 130, 20), Block);
  // The entry is needed first, as a press counts only from Hover.
  B->DispatchMouseEnter();
  B->DispatchMouseDown(TMouseButton::mbLeft, 0, 5, 5);
  EXPECT_FALSE(B->HasEnteredTab());
  Shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*Shot, 104, 20), Block);
  EXPECT_EQ(PixelOf(*Shot, 105, 20), Block);
  B->DispatchMouseUp(TMouseButton::mbLeft, 0, 5, 5);
  // A press on an unfocused control takes the focus without the line.
  A->DispatchMouseEnter();
  A->SetAutoFocusLine(true);
  // Press is set before the focus is taken, so DoEnter does not take this for a keyboard arrival.
  A->DispatchMouseDown(TMouseButton::mbLeft, 0, 5, 5);
  EXPECT_TRUE(A->Focused());
  EXPECT_FALSE(A->HasEnteredTab());
}

TEST(WindowsControl, WithoutHitTestTheMouseFallsThroughToTheControlBeneath) {
  auto Form = MakeForm();
  auto* Below = new TBlockControl(Form.get(), Bounds(10, 10, 100, 100), Red, Rect(0, 0, 1, 1));
  auto* Above = new TBlockControl(Form.get(), Bounds(10, 10, 100, 100), Blue, Rect(0, 0, 1, 1));
  Form->Show();
  const TPoint P = Above->ClientToScreen(TPoint(50, 50));
  // Above was made later and covers the same rectangle, so the system finds it first.
  EXPECT_EQ(::WindowFromPoint(POINT(P)), Above->Handle());
  Above->SetHitTest(false);
  // The message carries its point in screen coordinates, hence the conversion of P above.
  EXPECT_EQ(::SendMessageW(Above->Handle(), WM_NCHITTEST, 0, MAKELPARAM(P.X, P.Y)), HTTRANSPARENT);
  EXPECT_EQ(::WindowFromPoint(POINT(P)), Below->Handle());
}

TEST(WindowsControl, ScalingScalesTheTextFontRoundedAndThePaddingTruncated) {
  auto Form = MakeForm();
  auto* C = new TBlockControl(Form.get(), Bounds(0, 0, 40, 40), Red, Rect(0, 0, 1, 1));
  EXPECT_EQ(C->TextFont().Name(), L"Segoe UI");
  EXPECT_EQ(C->TextFont().Height(), ThemeManager->FormFontHeight());
  C->TextFont().SetHeight(-15);
  C->PaddingFill().SetLeft(3);
  C->PaddingFill().SetBottom(5);
  // The factor is 1.5. Left padding goes from 3 to 4.5, cut to 4, and the bottom from 5 to 7.5,
  // cut to 7. The width goes from 40 to 60, and the client rectangle ends at 60 - 7 = 53.
  Form->ChangeScale(144, 96);
  // Compared with lround itself, which takes the half away from zero to -23.
  EXPECT_EQ(C->TextFont().Height(), static_cast<int>(std::lround(-22.5f)));
  EXPECT_EQ(C->PaddingFill().Left(), 4);
  EXPECT_EQ(C->PaddingFill().Bottom(), 7);
  EXPECT_EQ(C->Width(), 60);
  EXPECT_EQ(C->GetClientRect(), Rect(4, 0, 60, 53));
}

TEST(WindowsControl, EnablingCallsItsOwnThemeUpdateWithoutChildren) {
  auto Form = MakeForm();
  auto* C = new ThemedBlock(Form.get(), Bounds(0, 0, 40, 40), Red, Rect(0, 0, 1, 1));
  // Two real changes, so two updates are expected. Both carry false, as a control's enabling does
  // not concern its children's theme.
  C->SetEnabled(false);
  C->SetEnabled(true);
  EXPECT_EQ(C->Updates, (std::vector<bool>{false, false}));
  // A padding change asks for a full update.
  C->PaddingFill().SetTop(2);
  EXPECT_EQ(C->Updates.back(), true);
}

TEST(BufferGraphicControl, PaintsItsBufferAndRepaintsTransparentWindowedControlsOverIt) {
  auto Form = MakeForm();
  auto* G = new GraphicBlock(Form.get(), Bounds(0, 0, 50, 50), Red);
  // W covers (25, 25) to (75, 75) and G ends at 50, so (30, 30) is in the overlap and (60, 30) is
  // not. The blue square of W starts at 65 and stays clear of both points.
  auto* W = new TBlockControl(Form.get(), Bounds(25, 25, 50, 50), Blue, Rect(40, 40, 50, 50));
  W->SetColor(Gray);
  Form->HandleNeeded();
  G->Invalidate();
  W->Invalidate();
  auto Shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*Shot, 10, 10), Red);
  EXPECT_EQ(PixelOf(*Shot, 30, 30), Red);  // the windowed one shows the windowless buffer beneath
  EXPECT_EQ(PixelOf(*Shot, 60, 30), Gray); // its own colour beyond it
  Form->Show();
  PumpFor(50);
  const int Before = W->Paints;
  // Changes the colour without drawing. The Invalidate that follows has to redraw G and carry the
  // blue into W.
  G->FFill = Blue;
  G->Invalidate();
  Form->Update();
  EXPECT_GT(W->Paints, Before);
  // Position (5, 5) in W is (30, 30) on the form, where G lies beneath.
  EXPECT_EQ(PixelOf(W->BufferBitmap(), 5, 5), Blue);
}

TEST(IconSelect, GlyphsOverlayInOneBoxPicturesAreFittedAndUnusedAssetsGo) {
  (void)GdiPlus();
  FXIconSelect Icon;
  EXPECT_EQ(Icon.IconType(), FXIconType::SegoeIcon);
  EXPECT_EQ(Icon.SelectSegoe(), String(1, wchar_t(0xE734)));
  // The ink of a glyph drawn into a white 60 x 60 box.
  const auto Ink = [&](const String& Glyphs) {
    TBitmap Bmp(60, 60, TPixelFormat::pf24bit);
    Bmp.Canvas().Brush().SetColor(clWhite);
    Bmp.Canvas().FillRect(Rect(0, 0, 60, 60));
    Bmp.Canvas().Font().SetColor(clBlack);
    Icon.SetSelectSegoe(Glyphs);
    Icon.DrawIcon(Bmp.Canvas(), Rect(0, 0, 60, 60));
    // One entry for each of the 60 times 60 pixels, row by row. Anything not purely white counts
    // as ink, smoothed edges included.
    std::vector<bool> Mask(3600);
    for (int Y = 0; Y < 60; ++Y)
      for (int X = 0; X < 60; ++X)
        Mask[std::size_t(Y * 60 + X)] = PixelOf(Bmp, X, Y) != clWhite;
    return Mask;
  };
  // The size comes from the first glyph, so "|-" draws the same bar with a centred dash over it.
  const auto Bar = Ink(L"|"), Both = Ink(L"|-");
  int BarInk = 0, Left = 0, Right = 0;
  for (std::size_t I = 0; I < 3600; ++I) {
    BarInk += Bar[I];
    // All the ink of the bar has to be there again when the dash is added, which fails if the
    // second glyph moves or resizes the first.
    if (Bar[I]) {
      EXPECT_TRUE(Both[I]) << I;
    }
    // The index modulo 60 is the column, so the ink added by the dash is counted separately for
    // the left and right halves.
    if (Both[I] && !Bar[I]) (I % 60 < 30 ? Left : Right) += 1;
  }
  // Guards against a blank drawing, which would pass the comparison above without testing
  // anything.
  EXPECT_GT(BarInk, 20);
  // Ink on both sides of the bar shows that the dash lies across it and not next to it.
  EXPECT_GT(Left, 3);
  EXPECT_GT(Right, 3);

  // A picture is fitted and centred.
  TRawImage Raw;
  // Fitting 40 by 20 into a box of 100 by 100 gives a factor of 2.5, so 100 by 50, centred between
  // rows 25 and 75. Row 50 is inside, and rows 20 and 80 keep the black of the new bitmap.
  Raw.Width = 40;
  Raw.Height = 20;
  // Four bytes a pixel, all at their maximum: opaque white.
  Raw.Pixels.assign(40 * 20 * 4, 0xFF);
  auto Png = std::make_unique<TPngImage>();
  Png->SetRawImage(Raw);
  TPicture Picture;
  Picture.SetGraphic(std::move(Png));
  Icon.SetSelectPicture(&Picture);
  Icon.SetIconType(FXIconType::Image);
  TBitmap Bmp(100, 100, TPixelFormat::pf24bit);
  Icon.DrawIcon(Bmp.Canvas(), Rect(0, 0, 100, 100));
  EXPECT_EQ(PixelOf(Bmp, 50, 20), clBlack);
  EXPECT_EQ(PixelOf(Bmp, 50, 50), clWhite);
  EXPECT_EQ(PixelOf(Bmp, 50, 80), clBlack);

  // Assign copies everything; unused assets are released and made again on demand.
  FXIconSelect Copy;
  // Made from an icon of type Image that also has glyphs set, so both the part in use and the idle
  // one have to come across.
  Copy.Assign(Icon);
  EXPECT_EQ(Copy.IconType(), FXIconType::Image);
  EXPECT_EQ(Copy.SelectPicture()->Width(), 40);
  EXPECT_EQ(Copy.SelectSegoe(), L"|-");
  // With the type back at glyphs the picture is no longer in use, so the release below has to drop
  // it.
  Copy.SetIconType(FXIconType::SegoeIcon);
  Copy.FreeUnusedAssets();
  EXPECT_EQ(Copy.SelectPicture(), nullptr);
  Copy.SetSelectPicture(&Picture);
  // An assertion, as setting a picture after the release has to make the holder again.
  ASSERT_NE(Copy.SelectPicture(), nullptr);
  EXPECT_EQ(GetPublished(Copy, L"SelectImageIndex").AsInteger(), 0);
}
