/*
 * Checks how a tree of controls behaves, using real windows. Each fixture test builds children
 * owned by a form, drives them by direct calls or by messages sent to window handles, and compares
 * bounds, focus, pixels or recorded events. Two helper controls do the recording, one windowless
 * and one with its own window. Handles come into being on demand, so a test that needs a window
 * asks for it or shows the form first. The owning form frees the children still alive when the
 * test ends.
 */
#include "platform/win32/Controls.h"

#include "platform/win32/Forms.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/StdCtrls.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace plat;
using namespace plat::test;

namespace {

// A windowless control that fills itself with one colour and records what reaches it.
class TSwatch : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  std::vector<UINT> Messages;
  // The inherited procedure is not called, so a message has no effect here beyond being recorded.
  // An Answer of zero counts as no answer and lets a broadcast go on.
  void WndProc(TMessage& M) override {
    Messages.push_back(M.Msg);
    if (M.Msg == WM_APP + 7) M.Result = Answer;
  }
  LRESULT Answer = 0;

protected:
  void Paint() override {
    Canvas().Brush().SetColor(Color());
    Canvas().FillRect(ClientRect());
  }
};

// A windowed control that records messages from the window procedure.
class TProbe : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  std::vector<UINT> Messages;
  std::vector<std::wstring> Events;
  bool SwallowLeft = false;
  // Records first and then passes the message on, so focus, keys and clicks work as in a plain
  // TCustomControl.
  void WndProc(TMessage& M) override {
    Messages.push_back(M.Msg);
    TCustomControl::WndProc(M);
  }

protected:
  void DoEnter() override {
    Events.push_back(L"enter:" + Name());
    TCustomControl::DoEnter();
  }
  // Returning without the inherited call is how a control keeps a key for itself: the focus move
  // is made by the base, so the other keys still navigate.
  void NavigationKey(WORD Key, TShiftState Shift) override {
    if (SwallowLeft && Key == VK_LEFT) return;
    TCustomControl::NavigationKey(Key, Shift);
  }
};

// googletest makes a new fixture for each test, so no test sees another's form. Without a border
// the client area equals the bounds, and the white background gives the pixel tests a known
// colour.
struct Fixture : ::testing::Test {
  std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
  void SetUp() override {
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(0, 0, 200, 150);
    Form->SetColor(clWhite);
  }
};

} // namespace

// Computes v * m / d with exact halves moved away from zero: 3 * 144 / 96 is 4.5 and gives 5, -3
// gives -5, and 118 * 120 / 96 is 147.5 and gives 148. A zero divisor returns the value unchanged.
TEST(ControlsMath, ScaleValueRoundsHalvesAwayFromZero) {
  struct Case {
    int v, m, d, want;
  } cases[] = {{10, 144, 96, 15}, {3, 144, 96, 5}, {-3, 144, 96, -5}, {118, 120, 96, 148},
               {7, 96, 144, 5},   {1, 1, 2, 1},    {-1, 1, 2, -1},    {5, 7, 0, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(ScaleValue(c.v, c.m, c.d), c.want) << c.v << "*" << c.m << "/" << c.d;
}

// Two relations are at work: the form owns the panel and both labels, while the panel is the
// parent of the labels. Hence three components but two controls.
TEST_F(Fixture, OwnerAndParentTreesFreeEachOtherInAnyOrder) {
  auto* panel = new TPanel(Form.get());
  panel->SetParent(Form.get());
  auto* a = new TLabel(Form.get());
  a->SetParent(panel);
  auto* b = new TLabel(Form.get());
  b->SetParent(panel);
  ASSERT_EQ(Form->ComponentCount(), 3);
  ASSERT_EQ(panel->ControlCount(), 2);

  delete a; // a child freed first leaves both lists
  EXPECT_EQ(panel->ControlCount(), 1);
  EXPECT_EQ(Form->ComponentCount(), 2);

  // This frees b as well, so the pointer must not be followed afterwards. The owner's count drops
  // from 2 to 0.
  delete panel; // a parent frees its children, which leave their owner
  EXPECT_EQ(Form->ComponentCount(), 0);
  EXPECT_EQ(Form->ControlCount(), 0);

  // A control placed inside its own child is refused.
  auto* outer = new TPanel(Form.get());
  auto* inner = new TPanel(Form.get());
  inner->SetParent(outer);
  // Without this refusal the parent chain would form a loop, and a walk up to the root would never
  // end.
  EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
  EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
  (void)b;
}

TEST_F(Fixture, WindowsAreMadeLazilyAndMapBackToTheirControls) {
  auto* first = new TProbe(Form.get());
  first->SetParent(Form.get());
  first->SetBounds(10, 10, 50, 50);
  auto* second = new TProbe(Form.get());
  second->SetParent(Form.get());
  second->SetBounds(30, 30, 50, 50);
  EXPECT_FALSE(Form->HandleAllocated());
  EXPECT_FALSE(first->HandleAllocated());
  // Messages reach the control without a window too.
  EXPECT_EQ(first->Perform(WM_APP + 1), 0);
  EXPECT_EQ(first->Messages.back(), UINT(WM_APP + 1));

  HWND h = Form->Handle();
  ASSERT_TRUE(h);
  ASSERT_TRUE(first->HandleAllocated());
  EXPECT_EQ(TWinControl::FromHandle(h), Form.get());
  EXPECT_EQ(TWinControl::FromHandle(second->Handle()), second);
  EXPECT_EQ(::GetParent(second->Handle()), h);
  // A later sibling lies above an earlier one.
  EXPECT_EQ(::GetWindow(h, GW_CHILD), second->Handle());

  ::SendMessageW(first->Handle(), WM_APP + 2, 0, 0);
  EXPECT_EQ(first->Messages.back(), UINT(WM_APP + 2));

  // Destroying the form's window lets go of the children's too; asking again makes new ones.
  Form->DestroyHandle();
  // The old handle is tested before second->Handle() makes new windows, since Windows may reuse a
  // handle value. That call also brings back the form's window, which the child needs as its
  // parent.
  EXPECT_FALSE(first->HandleAllocated());
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_TRUE(::IsWindow(second->Handle()));
  EXPECT_TRUE(Form->HandleAllocated());
}

TEST_F(Fixture, BroadcastReachesChildrenInOrderUntilOneAnswers) {
  std::vector<TSwatch*> s;
  for (int i = 0; i < 3; ++i) {
    s.push_back(new TSwatch(Form.get()));
    s.back()->SetParent(Form.get());
  }
  TMessage m{WM_APP + 7, 0, 0, 0};
  Form->Broadcast(m);
  for (auto* c : s)
    EXPECT_EQ(c->Messages.size(), 1u);
  s[1]->Answer = 5;
  // A fresh message makes Result start at zero again. s[0] answers 0 and s[1] answers 5, so s[2]
  // is not reached.
  TMessage n{WM_APP + 7, 0, 0, 0};
  Form->Broadcast(n);
  EXPECT_EQ(n.Result, 5);
  EXPECT_EQ(s[0]->Messages.size(), 2u);
  EXPECT_EQ(s[1]->Messages.size(), 2u);
  EXPECT_EQ(s[2]->Messages.size(), 1u) << "the broadcast stops at the first non-zero result";
}

TEST_F(Fixture, AlignmentStacksWithMarginsAndFollowsResize) {
  Form->SetBounds(0, 0, 384, 261);
  // The parent is set last, so size, margins and alignment are in place when the label first joins
  // the layout.
  auto make = [&](TAlign a, int w, int h) {
    auto* l = new TLabel(Form.get());
    l->SetAutoSize(false);
    l->SetBounds(0, 0, w, h);
    l->SetAlignWithMargins(true);
    l->SetMargins({3, 3, 3, 3});
    l->SetAlign(a);
    l->SetParent(Form.get());
    return l;
  };
  auto* l1 = make(TAlign::alTop, 378, 118);
  auto* l2 = make(TAlign::alTop, 378, 30);
  auto* l3 = make(TAlign::alTop, 378, 21);
  // Neighbouring margins add up: l1 ends at 3 + 118 = 121, and two margins of 3 put l2 at 127. l2
  // ends at 157, so l3 starts at 163.
  EXPECT_EQ(l1->BoundsRect(), Bounds(3, 3, 378, 118));
  EXPECT_EQ(l2->Top(), 127);
  EXPECT_EQ(l3->Top(), 163);

  auto* bottom = new TPanel(Form.get());
  bottom->SetBounds(0, 0, 10, 20);
  bottom->SetAlign(TAlign::alBottom);
  bottom->SetParent(Form.get());
  auto* client = new TPanel(Form.get());
  client->SetAlign(TAlign::alClient);
  client->SetParent(Form.get());
  // The bottom panel takes 20 pixels from 261, leaving 241. The client panel starts below l3 and
  // its margin, at 163 + 21 + 3 = 187.
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 241, 384, 261));
  EXPECT_EQ(client->BoundsRect(), Rect(0, 187, 384, 241));

  Form->SetBounds(0, 0, 300, 300);
  EXPECT_EQ(l1->Width(), 294);
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 280, 300, 300));
  l2->Hide(); // hidden controls take no room
  EXPECT_EQ(l3->Top(), 127);
}

// The swatches have no windows, so they appear as part of the form's own painting. Red covers 10
// to 50 and blue 30 to 70 in both directions, so (35, 35) lies in both and shows which was drawn
// last.
TEST_F(Fixture, WindowlessChildrenPaintOverTheParentInChildOrder) {
  auto* red = new TSwatch(Form.get());
  red->SetColor(clRed);
  red->SetBounds(10, 10, 40, 40);
  red->SetParent(Form.get());
  auto* blue = new TSwatch(Form.get());
  blue->SetColor(clBlue);
  blue->SetBounds(30, 30, 40, 40);
  blue->SetParent(Form.get());
  auto* hidden = new TSwatch(Form.get());
  hidden->SetColor(clLime);
  hidden->SetBounds(100, 10, 20, 20);
  hidden->SetVisible(false);
  hidden->SetParent(Form.get());
  Form->HandleNeeded();

  auto shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*shot, 5, 5), clWhite);
  EXPECT_EQ(PixelOf(*shot, 15, 15), clRed);
  EXPECT_EQ(PixelOf(*shot, 35, 35), clBlue) << "the later sibling lies above";
  EXPECT_EQ(PixelOf(*shot, 65, 65), clBlue);
  EXPECT_EQ(PixelOf(*shot, 110, 15), clWhite) << "hidden children are not painted";

  hidden->Show();
  red->Hide();
  shot = Snapshot(*Form);
  EXPECT_EQ(PixelOf(*shot, 110, 15), clLime);
  EXPECT_EQ(PixelOf(*shot, 15, 15), clWhite);
}

TEST_F(Fixture, MouseGoesToTheWindowlessChildUnderItAndClicksStayInside) {
  auto* panel = new TPanel(Form.get());
  panel->SetBounds(0, 0, 200, 150);
  panel->SetParent(Form.get());
  auto* label = new TLabel(Form.get());
  label->SetAutoSize(false);
  label->SetBounds(20, 20, 50, 20);
  label->SetParent(panel);
  std::vector<std::wstring> log;
  label->OnClick = [&](TObject*) { log.push_back(L"label click"); };
  panel->OnClick = [&](TObject*) { log.push_back(L"panel click"); };
  label->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back(L"label down " + std::to_wstring(x) + L"," + std::to_wstring(y));
  };
  label->OnMouseEnter = [&](TObject*) { log.push_back(L"label enter"); };
  label->OnMouseLeave = [&](TObject*) { log.push_back(L"label leave"); };
  panel->OnMouseEnter = [&](TObject*) { log.push_back(L"panel enter"); };
  panel->OnMouseLeave = [&](TObject*) { log.push_back(L"panel leave"); };
  // The label has no window, so its mouse messages arrive here in panel coordinates. (25, 25) less
  // the label's origin (20, 20) gives the 5,5 expected in the log.
  HWND h = panel->Handle();

  SendMouse(h, WM_MOUSEMOVE, 5, 5);
  SendMouse(h, WM_MOUSEMOVE, 25, 25);
  SendMouse(h, WM_LBUTTONDOWN, 25, 25, MK_LBUTTON);
  SendMouse(h, WM_LBUTTONUP, 26, 26);
  SendMouse(h, WM_MOUSEMOVE, 100, 100);
  SendMouse(h, WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
  SendMouse(h, WM_LBUTTONUP, 100, 100);
  // Pressed inside, released outside: no click.
  SendMouse(h, WM_LBUTTONDOWN, 100, 100, MK_LBUTTON);
  // The panel is 200 wide, so x = 250 lies outside it, and this release must add nothing to the
  // log.
  SendMouse(h, WM_LBUTTONUP, 250, 100);
  ::SendMessageW(h, WM_MOUSELEAVE, 0, 0);

  const std::vector<std::wstring> want = {L"panel enter",    L"panel leave", L"label enter",
                                          L"label down 5,5", L"label click", L"label leave",
                                          L"panel enter",    L"panel click", L"panel leave"};
  EXPECT_EQ(log, want);

  label->SetEnabled(false); // a disabled windowless child lets the parent have the mouse
  log.clear();
  SendMouse(h, WM_LBUTTONDOWN, 25, 25, MK_LBUTTON);
  SendMouse(h, WM_LBUTTONUP, 25, 25);
  EXPECT_EQ(log.back(), L"panel click");
}

TEST_F(Fixture, ColourAndFontFollowTheParentUntilSetOwnValues) {
  auto* panel = new TPanel(Form.get());
  panel->SetParentColor(true);
  panel->SetParent(Form.get());
  auto* label = new TLabel(Form.get());
  label->SetParent(panel);
  EXPECT_EQ(panel->Color(), clWhite);
  EXPECT_EQ(label->Color(), clWhite);

  Form->Font().SetName(L"DejaVu Sans");
  Form->Font().SetHeight(-20);
  EXPECT_EQ(label->Font().Height(), -20);
  EXPECT_TRUE(label->ParentFont());

  Form->SetColor(clYellow);
  EXPECT_EQ(label->Color(), clYellow);

  // Setting a value of its own ends the following: both parent flags turn false, and later changes
  // on the form pass the label by.
  label->SetColor(clRed);
  label->Font().SetHeight(-9);
  EXPECT_FALSE(label->ParentColor());
  EXPECT_FALSE(label->ParentFont());
  Form->SetColor(clAqua);
  Form->Font().SetHeight(-30);
  EXPECT_EQ(label->Color(), clRed);
  EXPECT_EQ(label->Font().Height(), -9);
  EXPECT_EQ(panel->Color(), clAqua);
}

TEST_F(Fixture, TabAndArrowsMoveTheFocusInTabOrder) {
  std::vector<TProbe*> p;
  for (int i = 0; i < 3; ++i) {
    p.push_back(new TProbe(Form.get()));
    p.back()->SetName(L"P" + std::to_wstring(i));
    p.back()->SetTabStop(true);
    p.back()->SetBounds(10 + 40 * i, 10, 30, 30);
    p.back()->SetParent(Form.get());
  }
  p[2]->SetTabOrder(0); // tab order: P2, P0, P1
  // The form is shown first so that the probes' windows exist and are visible when the focus
  // moves.
  Form->Show();
  p[2]->SetFocus();
  EXPECT_TRUE(p[2]->Focused());
  ::SendMessageW(p[2]->Handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(p[0]->Focused());
  ::SendMessageW(p[0]->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(p[1]->Focused());
  ::SendMessageW(p[1]->Handle(), WM_KEYDOWN, VK_TAB, 0); // wraps around
  EXPECT_TRUE(p[2]->Focused());

  // A control that keeps the Left key for itself stays focused; Right still moves on.
  p[2]->SwallowLeft = true;
  ::SendMessageW(p[2]->Handle(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(p[2]->Focused());
  ::SendMessageW(p[2]->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(p[0]->Focused());

  // A key handler that takes the key stops the navigation.
  p[0]->OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 0; };
  ::SendMessageW(p[0]->Handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(p[0]->Focused());
  EXPECT_EQ(p[1]->Events.back(), L"enter:P1");
}

TEST_F(Fixture, ChangeScaleRescalesTheDesignedTree) {
  auto* panel = new TPanel(Form.get());
  panel->SetBounds(10, 20, 100, 40);
  panel->SetParent(Form.get());
  auto* label = new TLabel(Form.get());
  label->SetAutoSize(false);
  label->SetBounds(3, 5, 50, 21);
  label->SetMargins({3, 3, 3, 3});
  label->SetParentFont(false);
  label->Font().SetHeight(-16);
  label->SetParent(panel);
  Form->Font().SetHeight(-12);

  // The factor is 144 / 96 = 1.5, with halves rounded away from zero: the label's left goes from 3
  // to 4.5 to 5, its top from 5 to 7.5 to 8, its height from 21 to 31.5 to 32.
  Form->ChangeScale(144, 96);
  EXPECT_EQ(panel->BoundsRect(), Bounds(15, 30, 150, 60));
  EXPECT_EQ(label->BoundsRect(), Bounds(5, 8, 75, 32));
  EXPECT_EQ(label->Margins(), (TMargins{5, 5, 5, 5}));
  // -16 * 1.5 is -24; a height of -18 would mean the label had taken the form's font.
  EXPECT_EQ(label->Font().Height(), -24);
  EXPECT_EQ(Form->Font().Height(), -18);
  EXPECT_FALSE(label->ParentFont()) << "scaling keeps a control's own font its own";
  EXPECT_EQ(Form->PixelsPerInch(), 144);
  EXPECT_EQ(Form->ClientWidth(), 300);

  // A move to a monitor of another DPI: the window is told with WM_DPICHANGED.
  Form->HandleNeeded();
  RECT suggested{0, 0, 200, 150};
  ::SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  // Scaling back by 96 / 144 restores the panel exactly, 15 to 10 and 150 to 100. The form takes
  // the suggested rectangle as its bounds.
  EXPECT_EQ(Form->PixelsPerInch(), 96);
  EXPECT_EQ(panel->BoundsRect(), Bounds(10, 20, 100, 40));
  EXPECT_EQ(label->Font().Height(), -16);
  EXPECT_EQ(Form->BoundsRect(), Rect(0, 0, 200, 150));
}

TEST_F(Fixture, AnExceptionInAnEventIsReportedAndTheProgramGoesOn) {
  std::vector<std::wstring> reported;
  // The exception arrives as an exception_ptr, so it has to be rethrown to get at its message. The
  // handler catches Exception and the types derived from it.
  Application->OnException = [&](TObject* sender, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& x) {
      reported.push_back(x.Message() + (sender ? L" (with sender)" : L""));
    }
  };
  auto* probe = new TProbe(Form.get());
  probe->SetParent(Form.get());
  probe->SetBounds(0, 0, 50, 50);
  probe->OnClick = [](TObject*) { throw EInvalidOperation(L"boom"); };
  HWND h = probe->Handle();
  SendMouse(h, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  SendMouse(h, WM_LBUTTONUP, 5, 5);
  SendMouse(h, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  SendMouse(h, WM_LBUTTONUP, 5, 5);
  // Application outlives this test and the lambda refers to a local vector, so the handler is
  // removed before the vector goes away.
  Application->OnException = nullptr;
  EXPECT_EQ(reported, (std::vector<std::wstring>{L"boom (with sender)", L"boom (with sender)"}));
  EXPECT_TRUE(::IsWindow(h));
}

TEST_F(Fixture, CanvasesDrawOutsidePaintingOntoTheWindow) {
  auto* custom = new TProbe(Form.get());
  custom->SetBounds(0, 0, 60, 60);
  custom->SetParent(Form.get());
  auto* swatch = new TSwatch(Form.get());
  swatch->SetBounds(100, 20, 40, 40);
  swatch->SetParent(Form.get());
  Form->Show();
  PumpFor(200); // the window is on screen and has painted

  custom->Canvas().Brush().SetColor(clRed);
  custom->Canvas().FillRect(Rect(10, 10, 20, 20));
  swatch->Canvas().Brush().SetColor(clBlue);
  swatch->Canvas().FillRect(Rect(-50, -50, 100, 100)); // clipped to the swatch
  ::GdiFlush();
  {
    TWindowDC dc(custom->Handle());
    // A COLORREF holds red in its low byte, so red reads 0x0000FF and blue 0xFF0000. The mask
    // drops the top byte.
    EXPECT_EQ(::GetPixel(dc.Get(), 15, 15) & 0xFFFFFF, COLORREF(0x0000FF));
  }
  {
    TWindowDC dc(Form->Handle());
    EXPECT_EQ(::GetPixel(dc.Get(), 110, 30) & 0xFFFFFF, COLORREF(0xFF0000));
    // Unclipped, the fill would span x from 50 to 200 in the form and colour this point too; the
    // swatch itself starts at 100.
    EXPECT_EQ(::GetPixel(dc.Get(), 95, 30) & 0xFFFFFF, COLORREF(0xFFFFFF)) << "clipped to its bounds";
  }
  // The borrowed DCs go back when the loop falls idle; drawing again borrows anew.
  Application->ProcessMessages();
  custom->Canvas().Brush().SetColor(clLime);
  custom->Canvas().FillRect(Rect(10, 10, 20, 20));
  ::GdiFlush();
  TWindowDC dc(custom->Handle());
  EXPECT_EQ(::GetPixel(dc.Get(), 15, 15) & 0xFFFFFF, COLORREF(0x00FF00));
}
