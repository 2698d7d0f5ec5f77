// The menu's windows under a real window manager (Wine's): opening, placement, keys, mouse, submenus,
// closing, and the painted face.

#include "overlays/Lum.PopupMenu.h"

#include "controls/Lum.Controls_testutil.h"
#include "platform/win32/Forms_testutil.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lum {
namespace {

using namespace plat;
using plat::test::PumpUntil;

FXPopupItem* AddItem(FXPopupContainer& To, const String& Text) {
  auto* I = new FXPopupItem();
  I->SetText(Text);
  To.Items()->Add(I);
  return I;
}

HWND WindowOf(const FXPopupComponent& C) {
  return C.Form() ? C.Form()->Handle() : nullptr;
}

RECT RectOf(const FXPopupComponent& C) {
  RECT R{};
  GetWindowRect(WindowOf(C), &R);
  return R;
}

void Key(const FXPopupComponent& C, WORD Vk) {
  SendMessageW(WindowOf(C), WM_KEYDOWN, Vk, 0);
  Application->ProcessMessages();
}

struct TMenuFixture : ::testing::Test {
  void SetUp() override {
    (void)test::GdiPlus();
    Menu = std::make_unique<FXPopupMenu>();
    Menu->SetAnimationType(FXAnimateSelection::Instant);
    Open = AddItem(*Menu, L"Open a file\u2026");
    Open->SetShortcut(L"Ctrl+O");
    Open->OnClick = [this](TPersistent*) { Clicks.push_back(L"open"); };
    AddItem(*Menu, L"-");
    Theme = AddItem(*Menu, L"Theme");
    for (const wchar_t* T : {L"Use system setting", L"Light", L"Dark"}) {
      auto* R = AddItem(*Theme, T);
      R->SetRadioItem(true);
      R->SetAutoCheck(true);
    }
    OnTop = AddItem(*Menu, L"Always on top");
    OnTop->SetAutoCheck(true);
  }
  bool Opened(const FXPopupComponent& C) {
    return PumpUntil([&] { return C.IsShown(); });
  }

  std::unique_ptr<FXPopupMenu> Menu;
  FXPopupItem *Open = nullptr, *Theme = nullptr, *OnTop = nullptr;
  std::vector<String> Clicks;
};

TEST_F(TMenuFixture, OpensLaidOutAtThePointWithRoundedCorners) {
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  const RECT R = RectOf(*Menu);
  EXPECT_EQ(R.left, 100);
  EXPECT_EQ(R.top, 120);
  EXPECT_EQ(R.bottom - R.top, 5 + 35 + 1 + 35 + 35 + 5);
  EXPECT_GE(R.right - R.left, 215);
  EXPECT_EQ(Menu->LaidOutHeight(), R.bottom - R.top);
  // Rows as laid out: the separator has no row to hover.
  EXPECT_EQ(Open->FBounds.Top, 5);
  EXPECT_EQ(Theme->FBounds.Top, 41);
  EXPECT_EQ(Menu->GetMenuItem(1)->FBounds, TItemBounds{});

  // The face: the corners carry the see-through key colour, the hovered first row differs from the rest.
  auto Shot = plat::test::Snapshot(*Menu->Form());
  EXPECT_EQ(plat::test::PixelOf(*Shot, 0, 0), popup::KeyColor);
  const TColor Background = Menu->DrawColors().BackGround() & 0xFFFFFF;
  EXPECT_EQ(plat::test::PixelOf(*Shot, 150, 41 + 3), Background); // the third row, not hovered, blank area
  EXPECT_NE(plat::test::PixelOf(*Shot, 150, 5 + 3), Background);  // the hover highlight
  if (const char* Dir = std::getenv("SIGROVE_SHOTS")) Shot->SaveToFile(Utf8ToWide(Dir) + L"\\popup-menu.bmp");
}

TEST_F(TMenuFixture, KeysWalkExecuteAndClose) {
  Menu->Popup(50, 50);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(Menu->HoverOver(), 0);
  Key(*Menu, VK_DOWN); // over the separator
  EXPECT_EQ(Menu->HoverOver(), 2);
  Key(*Menu, VK_RIGHT); // the submenu opens to the side
  ASSERT_TRUE(Opened(*Theme));
  const RECT Parent = RectOf(*Menu), Sub = RectOf(*Theme);
  EXPECT_EQ(Sub.left, Parent.right - 10);
  // In the submenu: Down to "Light", Enter checks it; a radio check leaves the menu open.
  Key(*Theme, VK_DOWN);
  Key(*Theme, VK_RETURN);
  EXPECT_TRUE(Theme->GetMenuItem(1)->Checked());
  EXPECT_TRUE(Theme->IsShown());
  Key(*Theme, VK_LEFT); // back to the top menu
  EXPECT_FALSE(Theme->IsShown());
  EXPECT_TRUE(Menu->IsShown());
  Key(*Menu, VK_UP);
  Key(*Menu, VK_UP);
  EXPECT_EQ(Menu->HoverOver(), 0);
  Key(*Menu, VK_RETURN); // a handler: CloseOnExecute closes the chain, then the handler runs
  EXPECT_EQ(Clicks, std::vector<String>{L"open"});
  EXPECT_FALSE(Menu->IsShown());
  // A second opening reuses the window and keeps the highlight.
  Menu->Popup(60, 60);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(Menu->HoverOver(), 0);
  Key(*Menu, VK_ESCAPE);
  EXPECT_FALSE(Menu->IsShown());
}

TEST_F(TMenuFixture, TheMouseHoversAndClicks) {
  Menu->Popup(200, 200);
  ASSERT_TRUE(Opened(*Menu));
  const HWND W = WindowOf(*Menu);
  plat::test::SendMouse(W, WM_MOUSEMOVE, 50, 41 + 35 + 10); // "Always on top"
  EXPECT_EQ(Menu->HoverOver(), 3);
  plat::test::SendMouse(W, WM_LBUTTONDOWN, 50, 41 + 35 + 10, MK_LBUTTON);
  plat::test::SendMouse(W, WM_LBUTTONUP, 50, 41 + 35 + 10);
  EXPECT_TRUE(OnTop->Checked());
  EXPECT_TRUE(Menu->IsShown()); // CloseOnCheck is off
  plat::test::SendMouse(W, WM_MOUSEMOVE, 50, 41 + 10); // "Theme" opens its submenu on hover
  EXPECT_TRUE(Opened(*Theme));
  plat::test::SendMouse(W, WM_MOUSEMOVE, 50, 5 + 10); // another row closes it
  EXPECT_FALSE(Theme->IsShown());
  // A disabled row is not hovered by the mouse.
  Open->SetEnabled(false);
  plat::test::SendMouse(W, WM_MOUSEMOVE, 50, 5 + 12);
  EXPECT_EQ(Menu->HoverOver(), -1);
}

TEST_F(TMenuFixture, FlipsAtTheScreensEdgesAndRefusesWhenAsked) {
  const TRect D = Screen->DesktopRect();
  Screen->SetCursorPos(TPoint(D.Right - 5, D.Bottom - 5));
  Menu->Popup(D.Right - 5, D.Bottom - 5);
  ASSERT_TRUE(Opened(*Menu));
  const RECT R = RectOf(*Menu);
  EXPECT_EQ(R.right, D.Right - 5);
  EXPECT_EQ(R.bottom, D.Bottom - 5);
  Menu->CloseMenu(false);

  bool Fired = false;
  Menu->OnBeforePopup = [](TPersistent*, bool& CanPopup, int&, int&) { CanPopup = false; };
  Menu->OnPopup = [&](TPersistent*) { Fired = true; };
  Menu->Popup(10, 10);
  EXPECT_FALSE(Menu->IsShown());
  EXPECT_FALSE(Fired);
}

TEST_F(TMenuFixture, AMenuFreedWhileOpeningIsNotTouched) {
  Menu->SetAnimationType(FXAnimateSelection::Square);
  Menu->Popup(10, 10);
  Menu.reset(); // the opening's pending steps are dropped with the window
  plat::test::PumpFor(100);
  SUCCEED();
}

} // namespace
} // namespace lum
