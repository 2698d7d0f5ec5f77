// The menu's windows under a real window manager (Wine's): opening, placement, keys, mouse, submenus,
// closing, and the painted face.

#include "overlays/Lum.PopupMenu.h"

#include "controls/Lum.Controls_testutil.h"
#include "graphics/Lum.BlurMaterial.h"
#include "graphics/Lum.Graphics.h"
#include "platform/win32/Forms_testutil.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace lum {
namespace {

using namespace plat;
using plat::test::PumpFor;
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
  Key(*Menu, VK_DOWN);
  auto Shot = plat::test::Snapshot(*Menu->Form());
  EXPECT_EQ(plat::test::PixelOf(*Shot, 0, 0), popup::KeyColor);
  ASSERT_NE(Menu->Glass(), nullptr);
  EXPECT_EQ(Menu->Glass()->Version(), FXBlurVersion::Screenshot);
  EXPECT_NE(plat::test::PixelOf(*Shot, 150, 5 + 3), plat::test::PixelOf(*Shot, 150, 41 + 3));
  if (const char* Dir = std::getenv("SIGROVE_SHOTS")) Shot->SaveToFile(Utf8ToWide(Dir) + L"\\popup-menu.bmp");
}

TEST_F(TMenuFixture, KeysWalkExecuteAndClose) {
  // The pointer away from where the menu opens: a row under it would take the highlight first.
  ::SetCursorPos(1000, 700);
  PumpFor(20);
  Menu->Popup(50, 50);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(Menu->HoverOver(), 0); // the first opening highlights the first row
  Key(*Menu, VK_UP);               // and the keys stop at the ends
  EXPECT_EQ(Menu->HoverOver(), 0);
  Key(*Menu, VK_DOWN); // over the separator
  EXPECT_EQ(Menu->HoverOver(), 2);
  Key(*Menu, VK_RETURN); // Enter on a row with a submenu does nothing
  PumpFor(50);
  EXPECT_FALSE(Theme->IsShown());
  EXPECT_TRUE(Menu->IsShown());
  Key(*Menu, VK_RIGHT); // Right opens it to the side, on its first row
  ASSERT_TRUE(Opened(*Theme));
  EXPECT_EQ(Theme->HoverOver(), 0);
  const RECT Parent = RectOf(*Menu), Sub = RectOf(*Theme);
  EXPECT_EQ(Sub.left, Parent.right - 10);
  EXPECT_EQ(Sub.top, Parent.top + Theme->FBounds.Top); // its top at the top of its row
  // In the submenu: Down to "Light", Enter checks it; a radio check leaves the menu open.
  Key(*Theme, VK_DOWN);
  Key(*Theme, VK_RETURN);
  EXPECT_TRUE(Theme->GetMenuItem(1)->Checked());
  EXPECT_TRUE(Theme->IsShown());
  Key(*Theme, VK_LEFT); // back to the top menu
  EXPECT_FALSE(Theme->IsShown());
  EXPECT_TRUE(Menu->IsShown());
  Key(*Menu, VK_DOWN);
  EXPECT_EQ(Menu->HoverOver(), 3);
  Key(*Menu, VK_DOWN); // the last row stays the last
  EXPECT_EQ(Menu->HoverOver(), 3);
  Key(*Menu, VK_UP);
  Key(*Menu, VK_UP);
  EXPECT_EQ(Menu->HoverOver(), 0);
  Key(*Menu, VK_RETURN); // a handler: CloseOnExecute closes the chain, then the handler runs
  EXPECT_EQ(Clicks, std::vector<String>{L"open"});
  EXPECT_FALSE(Menu->IsShown());
  // The highlight survives closing: each opening, by mouse and by keyboard, starts on the row the last
  // one was left on, and Enter acts on it.
  for (bool ByKeyboard : {false, true}) {
    if (ByKeyboard)
      Menu->PopupFromKeyboard(60, 60);
    else
      Menu->Popup(60, 60);
    ASSERT_TRUE(Opened(*Menu));
    EXPECT_EQ(Menu->HoverOver(), ByKeyboard ? 3 : 0) << ByKeyboard;
    EXPECT_EQ(Menu->KeyboardCues(), ByKeyboard);
    if (!ByKeyboard) {
      Key(*Menu, VK_END);
      Key(*Menu, VK_ESCAPE);
      continue;
    }
    Key(*Menu, VK_HOME);
    Key(*Menu, VK_RETURN);
    EXPECT_EQ(Clicks.size(), 2u);
    EXPECT_FALSE(Menu->IsShown());
  }
}

TEST_F(TMenuFixture, AccessKeysShowUnderlinedOnlyInAMenuOpenedFromTheKeyboard) {
  const auto FirstRow = [&](bool ByKeyboard) {
    if (ByKeyboard)
      Menu->PopupFromKeyboard(60, 60);
    else
      Menu->Popup(60, 60);
    std::vector<TColor> Pixels;
    if (!Opened(*Menu)) return Pixels;
    auto Shot = plat::test::Snapshot(*Menu->Form());
    for (int Y = 5; Y < 40; ++Y)
      for (int X = 20; X < 150; ++X)
        Pixels.push_back(plat::test::PixelOf(*Shot, X, Y));
    Key(*Menu, VK_ESCAPE);
    return Pixels;
  };
  const std::vector<TColor> Plain = FirstRow(false);
  ASSERT_FALSE(Plain.empty());
  Open->SetText(L"&Open a file\u2026");
  EXPECT_EQ(FirstRow(false), Plain) << "by mouse: no mark, no underline";
  EXPECT_NE(FirstRow(true), Plain) << "by keyboard: the O underlined";
}

TEST_F(TMenuFixture, AccessKeysRunOrOpenTheirRow) {
  Open->SetText(L"&Open a file\u2026");
  Theme->SetText(L"T&heme");
  OnTop->SetText(L"Always on &top");
  Menu->PopupFromKeyboard(60, 60);
  ASSERT_TRUE(Opened(*Menu));
  Key(*Menu, 'H'); // a submenu's row opens it
  ASSERT_TRUE(Opened(*Theme));
  Key(*Theme, VK_ESCAPE);
  Key(*Menu, 'T'); // a check item runs and, with CloseOnCheck off, the menu stays
  EXPECT_TRUE(OnTop->Checked());
  EXPECT_TRUE(Menu->IsShown());
  Key(*Menu, 'Q'); // no row has it
  EXPECT_TRUE(Menu->IsShown());
  Key(*Menu, 'O');
  EXPECT_EQ(Clicks, std::vector<String>{L"open"});
  EXPECT_FALSE(Menu->IsShown());
  // Two rows with one key take turns and run nothing.
  OnTop->SetText(L"&Once more");
  Menu->Popup(60, 60);
  ASSERT_TRUE(Opened(*Menu));
  Key(*Menu, 'O'); // on from the row left highlighted (the first)
  EXPECT_EQ(Menu->HoverOver(), 3);
  Key(*Menu, 'O');
  EXPECT_EQ(Menu->HoverOver(), 0);
  EXPECT_EQ(Clicks.size(), 1u);
  EXPECT_TRUE(OnTop->Checked());
  Key(*Menu, VK_ESCAPE);
}

TEST_F(TMenuFixture, GreyedAndHiddenRowsNeverRunByKeyOrMouse) {
  Open->SetText(L"&Open a file\u2026");
  Open->SetEnabled(false);
  OnTop->SetVisible(false);
  Menu->Popup(200, 200);
  ASSERT_TRUE(Opened(*Menu));
  Key(*Menu, VK_HOME); // the keys reach a greyed row
  EXPECT_EQ(Menu->HoverOver(), 0);
  Key(*Menu, VK_RETURN);
  Key(*Menu, VK_SPACE);
  Key(*Menu, 'O');
  EXPECT_TRUE(Clicks.empty());
  EXPECT_TRUE(Menu->IsShown());
  Key(*Menu, VK_END); // and a hidden one, which runs nothing either
  EXPECT_EQ(Menu->HoverOver(), 3);
  Key(*Menu, VK_RETURN);
  EXPECT_FALSE(OnTop->Checked());
  Key(*Menu, VK_UP);
  EXPECT_EQ(Menu->HoverOver(), 2);
  // The mouse: a click on the greyed row, and one where the hidden row would be.
  const HWND W = WindowOf(*Menu);
  for (int Y : {5 + 10, 41 + 35 + 10}) {
    plat::test::SendMouse(W, WM_MOUSEMOVE, 50, Y);
    plat::test::SendMouse(W, WM_LBUTTONDOWN, 50, Y, MK_LBUTTON);
    plat::test::SendMouse(W, WM_LBUTTONUP, 50, Y);
    Application->ProcessMessages();
  }
  EXPECT_TRUE(Clicks.empty());
  EXPECT_FALSE(OnTop->Checked());
  // Hidden rows: a hidden submenu row does not open by its key either.
  Theme->SetText(L"&Theme");
  Theme->SetEnabled(false);
  Key(*Menu, 'T');
  Key(*Menu, VK_RIGHT);
  EXPECT_FALSE(Theme->IsShown());
  Key(*Menu, VK_ESCAPE);
}

TEST_F(TMenuFixture, AHandlerMayFreeTheMenuByMouseAndByKey) {
  // The handler frees the menu, its windows and the glass that took the click or the key.
  struct TCase {
    const char* Way;
    bool InSubmenu;
  } Cases[] = {{"mouse", false}, {"key", false}, {"key in a submenu", true}, {"mouse in a submenu", true}};
  for (const TCase& C : Cases) {
    SetUp();
    bool Ran = false;
    FXPopupItem* Target = C.InSubmenu ? Theme->GetMenuItem(2) : Open;
    Target->OnClick = [this, &Ran](TPersistent*) {
      Ran = true;
      Menu.reset();
    };
    Menu->Popup(100, 100);
    ASSERT_TRUE(Opened(*Menu)) << C.Way;
    FXPopupComponent* Owner = Menu.get();
    if (C.InSubmenu) {
      Key(*Menu, VK_DOWN); // "Theme"
      Key(*Menu, VK_RIGHT);
      ASSERT_TRUE(Opened(*Theme)) << C.Way;
      Owner = Theme;
    }
    const HWND W = WindowOf(*Owner);
    const int Row = C.InSubmenu ? 5 + 2 * 35 + 10 : 5 + 10;
    if (std::string(C.Way).rfind("mouse", 0) == 0) {
      plat::test::SendMouse(W, WM_MOUSEMOVE, 50, Row);
      plat::test::SendMouse(W, WM_LBUTTONDOWN, 50, Row, MK_LBUTTON);
      plat::test::SendMouse(W, WM_LBUTTONUP, 50, Row);
    } else {
      if (C.InSubmenu) { // from the first row to the third
        Key(*Owner, VK_DOWN);
        Key(*Owner, VK_DOWN);
      }
      SendMessageW(W, WM_KEYDOWN, VK_RETURN, 0);
    }
    plat::test::PumpFor(50);
    EXPECT_TRUE(Ran) << C.Way;
    EXPECT_EQ(Menu, nullptr) << C.Way;
    EXPECT_FALSE(IsWindow(W)) << C.Way;
  }
}

// At every corner of the screen, by mouse and by keyboard, the menu and its submenu sit where the drop
// point, the cursor and the screen's edges put them, and whole inside the work area.
TEST_F(TMenuFixture, MenusAndSubmenusStayInsideTheWorkAreaAtTheScreensEdges) {
  const TRect D = Screen->DesktopRect();
  struct TCase {
    const char* Where;
    int X, Y;
  } Cases[] = {{"top left", D.Left, D.Top},
               {"top right", D.Right - 1, D.Top},
               {"bottom left", D.Left, D.Bottom - 1},
               {"bottom right", D.Right - 1, D.Bottom - 1}};
  const TPoint Cursor(D.Left + D.Width() / 2, D.Top + D.Height() / 2); // away from every corner
  Screen->SetCursorPos(Cursor);
  const auto Inside = [](const RECT& R, const TRect& Work) {
    return R.left >= Work.Left && R.right <= Work.Right && R.top >= Work.Top && R.bottom <= Work.Bottom;
  };
  const auto Expected = [&](int X, int Y, const RECT& R) {
    const TRect Work = Screen->MonitorFromPoint(TPoint(X, Y)).WorkareaRect;
    return popup::PlaceWindow(X, Y, R.right - R.left, R.bottom - R.top, {D.Left, D.Top, D.Right, D.Bottom},
                              Cursor.X, Cursor.Y, {Work.Left, Work.Top, Work.Right, Work.Bottom});
  };
  for (const TCase& C : Cases) {
    for (bool ByKeyboard : {false, true}) {
      if (ByKeyboard)
        Menu->PopupFromKeyboard(C.X, C.Y);
      else
        Menu->Popup(C.X, C.Y);
      ASSERT_TRUE(Opened(*Menu)) << C.Where;
      PumpFor(50);
      const RECT P = RectOf(*Menu);
      const TRect Work = Screen->MonitorFromPoint(TPoint(C.X, C.Y)).WorkareaRect;
      EXPECT_TRUE(Inside(P, Work)) << C.Where;
      const popup::TPlacement Want = Expected(C.X, C.Y, P);
      EXPECT_EQ(P.left, Want.Left) << C.Where;
      EXPECT_EQ(P.top, Want.Top) << C.Where;
      Key(*Menu, VK_HOME);
      Key(*Menu, VK_DOWN); // "Theme"
      Key(*Menu, VK_RIGHT);
      ASSERT_TRUE(Opened(*Theme)) << C.Where;
      PumpFor(50);
      // Asked for at the top of its row, over the parent's right edge by 10 pixels.
      const RECT S = RectOf(*Theme);
      EXPECT_TRUE(Inside(S, Work)) << C.Where;
      const popup::TPlacement WantSub = Expected(P.right - 10, P.top + Theme->FBounds.Top, S);
      EXPECT_EQ(S.left, WantSub.Left) << C.Where;
      EXPECT_EQ(S.top, WantSub.Top) << C.Where;
      if (const char* Dir = std::getenv("SIGROVE_SHOTS")) {
        PumpFor(100);
        TBitmap Shot(D.Width(), D.Height(), TPixelFormat::pf24bit);
        const HDC ScreenDC = GetDC(nullptr);
        BitBlt(Shot.Canvas().Handle(), 0, 0, D.Width(), D.Height(), ScreenDC, D.Left, D.Top, SRCCOPY);
        ReleaseDC(nullptr, ScreenDC);
        std::string Name = std::string("menu-") + C.Where + (ByKeyboard ? "-keyboard" : "-mouse");
        for (char& Ch : Name)
          if (Ch == ' ') Ch = '-';
        Shot.SaveToFile(Utf8ToWide(Dir) + L"\\" + Utf8ToWide(Name) + L".bmp");
      }
      Menu->CloseWindowsForward(true);
    }
  }
}

TEST_F(TMenuFixture, AClickOutsideTheMenuClosesIt) {
  auto Other = test::MakeForm(300, 200);
  Other->SetBounds(600, 400, 300, 200);
  Other->Show();
  Application->ProcessMessages();
  const auto Click = [](int X, int Y) {
    SetCursorPos(X, Y);
    INPUT In[2]{};
    In[0].type = In[1].type = INPUT_MOUSE;
    In[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    In[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, In, sizeof(INPUT));
    plat::test::PumpFor(150);
  };
  struct TCase {
    const char* Where;
    int X, Y;
    bool Keyboard;
  } Cases[] = {{"another window", 700, 500, false},
               {"another window, opened by key", 700, 500, true},
               {"nothing there", 1000, 100, false}};
  for (const TCase& C : Cases) {
    if (C.Keyboard)
      Menu->PopupFromKeyboard(100, 100);
    else
      Menu->Popup(100, 100);
    ASSERT_TRUE(Opened(*Menu)) << C.Where;
    Click(C.X, C.Y);
    EXPECT_FALSE(Menu->IsShown()) << C.Where;
  }
  // A click on the menu itself or on its open submenu keeps it.
  Menu->Popup(100, 100);
  ASSERT_TRUE(Opened(*Menu));
  Key(*Menu, VK_HOME);
  Key(*Menu, VK_DOWN);
  Key(*Menu, VK_RIGHT);
  ASSERT_TRUE(Opened(*Theme));
  const RECT S = RectOf(*Theme);
  Click(S.left + 50, S.bottom - 3); // the bottom margin, below the rows
  EXPECT_TRUE(Menu->IsShown());
  EXPECT_TRUE(Theme->IsShown());
  Click(700, 500);
  EXPECT_FALSE(Menu->IsShown());
  EXPECT_FALSE(Theme->IsShown());
}

TEST_F(TMenuFixture, TheOwnerCanStayOnTopAfterAnyNumberOfMenus) {
  // The program's arrangement: a main form that would own the program's other windows.
  Application->SetMainFormOnTaskBar(true);
  auto* Owner = Application->CreateForm<TForm>();
  Owner->SetBounds(300, 300, 300, 200);
  Owner->Show();
  Application->ProcessMessages();
  const HWND O = Owner->Handle();
  const auto Topmost = [](HWND W) { return (GetWindowLongW(W, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  for (int Round = 0; Round < 3; ++Round) {
    Menu->Popup(100, 100);
    ASSERT_TRUE(Opened(*Menu));
    EXPECT_TRUE(Topmost(WindowOf(*Menu))) << "above everything while it shows";
    // Made topmost while the menu shows, as the "Always on top" item does.
    SetWindowPos(O, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(Topmost(O)) << Round;
    Key(*Menu, VK_ESCAPE);
    SetWindowPos(O, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(Topmost(O));
    // And made topmost after the menu has gone.
    SetWindowPos(O, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(Topmost(O)) << Round;
    SetWindowPos(O, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  Menu.reset();
  delete Owner;
  Application->SetMainFormOnTaskBar(false);
}

TEST_F(TMenuFixture, TheMouseHoversAndClicks) {
  Menu->Popup(200, 200);
  ASSERT_TRUE(Opened(*Menu));
  const HWND W = WindowOf(*Menu);
  plat::test::SendMouse(W, WM_MOUSEMOVE, 50, 41 + 35 + 10); // "Always on top"
  EXPECT_EQ(Menu->HoverOver(), 3);
  plat::test::SendMouse(W, WM_LBUTTONDOWN, 50, 41 + 35 + 10, MK_LBUTTON);
  plat::test::SendMouse(W, WM_LBUTTONUP, 50, 41 + 35 + 10);
  Application->ProcessMessages(); // the item runs once the click has been handled
  EXPECT_TRUE(OnTop->Checked());
  EXPECT_TRUE(Menu->IsShown());                        // CloseOnCheck is off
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

// A menu taller than the room above and below its point (at 144 DPI the context menu is 442 pixels high;
// a right click at y 380 put its top at -62 and cut it) grows upwards inside the screen: its top at the
// work area's top, its bottom where the growth ends, by mouse and by keyboard, with every opening.
TEST_F(TMenuFixture, ATallMenuGrowsUpwardsInsideTheWorkArea) {
  for (int I = 0; I < 16; ++I)
    AddItem(*Menu, L"Row " + std::to_wstring(I));
  const TRect Work = Screen->MonitorFromPoint(TPoint(300, 380)).WorkareaRect;
  for (FXAnimateSelection Kind : {FXAnimateSelection::Linear, FXAnimateSelection::Square}) {
    Menu->SetAnimationType(Kind);
    for (bool ByKeyboard : {false, true}) {
      Screen->SetCursorPos(TPoint(300, 380));
      PumpFor(20);
      if (ByKeyboard)
        Menu->PopupFromKeyboard(300, 380);
      else
        Menu->Popup(300, 380);
      ASSERT_TRUE(Opened(*Menu));
      const int H = Menu->LaidOutHeight();
      ASSERT_GT(H, 380);
      ASSERT_GT(380 + H, Work.Bottom);
      int LowestTop = 1 << 30;
      ASSERT_TRUE(PumpUntil([&] {
        LowestTop = std::min(LowestTop, static_cast<int>(RectOf(*Menu).top));
        return RectOf(*Menu).bottom - RectOf(*Menu).top == H;
      }));
      PumpFor(100);
      const RECT R = RectOf(*Menu);
      EXPECT_EQ(R.top, Work.Top) << ByKeyboard;
      EXPECT_EQ(R.bottom, Work.Top + H) << ByKeyboard;
      EXPECT_GE(LowestTop, Work.Top) << ByKeyboard;
      Key(*Menu, VK_ESCAPE);
    }
  }
}

TEST_F(TMenuFixture, GrowingOpeningsReachTheirFullSizeEveryTime) {
  for (FXAnimateSelection Kind : {FXAnimateSelection::Linear, FXAnimateSelection::Square}) {
    Menu->SetAnimationType(Kind);
    for (int Round = 0; Round < 3; ++Round) {
      if (Round == 1)
        Menu->PopupFromKeyboard(900, 700); // flipped: grows upwards
      else
        Menu->Popup(200, 150);
      ASSERT_TRUE(Opened(*Menu));
      EXPECT_TRUE(PumpUntil([&] {
        const RECT R = RectOf(*Menu);
        return R.bottom - R.top == Menu->LaidOutHeight() && R.right - R.left == Menu->LaidOutWidth();
      })) << int(Kind)
          << " " << Round << " " << RectOf(*Menu).bottom - RectOf(*Menu).top;
      Key(*Menu, VK_ESCAPE);
    }
  }
}

TEST_F(TMenuFixture, AMenuFreedWhileOpeningIsNotTouched) {
  // The visible top-level windows of this thread.
  const auto Shown = [] {
    int N = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND W, LPARAM Count) -> BOOL {
          if (::IsWindowVisible(W)) ++*reinterpret_cast<int*>(Count);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&N));
    return N;
  };
  const int Before = Shown();
  Menu->SetAnimationType(FXAnimateSelection::Square);
  Menu->Popup(10, 10);
  const HWND W = WindowOf(*Menu);
  ASSERT_NE(W, nullptr);
  Menu.reset(); // the opening's pending steps are dropped with the window
  plat::test::PumpFor(100);
  EXPECT_FALSE(::IsWindow(W));
  EXPECT_EQ(Shown(), Before) << "a late step showed a window again";
}

TEST_F(TMenuFixture, AMenuClosedWhileOpeningIsNotTouchedByLateSteps) {
  Menu->SetAnimationType(FXAnimateSelection::Square);
  Menu->Popup(40, 40);
  Menu->CloseMenu(false); // before any step reached the window
  const RECT Closed = RectOf(*Menu);
  plat::test::PumpFor(150);
  const RECT After = RectOf(*Menu);
  EXPECT_FALSE(Menu->IsShown());
  EXPECT_EQ(After.bottom - After.top, Closed.bottom - Closed.top);
  EXPECT_EQ(After.right - After.left, Closed.right - Closed.left);
}

// A window of one flat colour over the whole screen, under the menus.
class TBackdrop : public TForm {
public:
  explicit TBackdrop(TColor Fill) : TForm(nullptr) {
    SetBorderStyle(TFormBorderStyle::bsNone);
    const TRect D = Screen->DesktopRect();
    SetBounds(D.Left, D.Top, D.Width(), D.Height());
    SetColor(Fill);
    Show();
    Update();
    Application->ProcessMessages();
  }
};

int Channel(TColor C, int Shift) {
  return static_cast<int>((C >> Shift) & 0xFF);
}

TColor Blend(TColor Under, TColor Over, int Alpha) {
  TColor R = 0;
  for (int Shift : {0, 8, 16})
    R |= static_cast<TColor>((Channel(Under, Shift) * (255 - Alpha) + Channel(Over, Shift) * Alpha + 127) /
                             255)
         << Shift;
  return R;
}

::testing::AssertionResult Near(TColor Actual, TColor Expected) {
  for (int Shift : {0, 8, 16})
    if (std::abs(Channel(Actual, Shift) - Channel(Expected, Shift)) > 3)
      return ::testing::AssertionFailure() << std::hex << "0x" << Actual << " is not near 0x" << Expected;
  return ::testing::AssertionSuccess();
}

TEST_F(TMenuFixture, TheFaceIsTheBlurredScreenBehindItTintedByTheMode) {
  constexpr TColor Fill = 0x204080;
  const TBackdrop Backdrop(Fill);
  struct Case {
    FXDarkSetting Mode;
    bool Flat;
    TColor Expected;
  } Cases[] = {
      {FXDarkSetting::ForceLight, false, Blend(Fill, 0xFFFFFF, 200)},
      {FXDarkSetting::ForceDark, false, Blend(Fill, 0, 75)},
      {FXDarkSetting::ForceLight, true, 0xFFFFFF},
      {FXDarkSetting::ForceDark, true, 0},
  };
  for (const Case& C : Cases) {
    ThemeManager->SetDarkThemeMode(C.Mode);
    Menu->CloseMenu(true); // a new window and glass for the mode
    PumpFor(100);          // the backdrop repaints where the last menu was: the new glass's picture
    Menu->SetFlatMenu(C.Flat);
    Menu->Popup(100, 120);
    ASSERT_TRUE(Opened(*Menu));
    Key(*Menu, VK_HOME); // the first row highlighted
    PumpFor(300);        // the opening's growth ends: the face is whole
    auto Shot = plat::test::Snapshot(*Menu->Form());
    // A blank part of a row that is not hovered, and of the separator's row beside its line.
    EXPECT_TRUE(Near(plat::test::PixelOf(*Shot, 150, 41 + 3), C.Expected)) << int(C.Mode) << C.Flat;
    EXPECT_TRUE(Near(plat::test::PixelOf(*Shot, 5, 40), C.Expected)) << int(C.Mode) << C.Flat;
    // The separator is the foreground over the glass, the hover too: both differ from the glass.
    EXPECT_FALSE(Near(plat::test::PixelOf(*Shot, 100, 40), C.Expected)) << int(C.Mode) << C.Flat;
    EXPECT_FALSE(Near(plat::test::PixelOf(*Shot, 150, 5 + 3), C.Expected)) << int(C.Mode) << C.Flat;
    if (const char* Dir = std::getenv("SIGROVE_SHOTS"))
      Shot->SaveToFile(Utf8ToWide(Dir) +
                       (C.Mode == FXDarkSetting::ForceDark ? L"\\popup-dark" : L"\\popup-light") +
                       (C.Flat ? L"-flat.bmp" : L".bmp"));
    Menu->CloseMenu(false);
  }
  ThemeManager->SetDarkThemeMode(FXDarkSetting::Auto);
}

TEST_F(TMenuFixture, AThemeChangeRetintsTheGlassAndRetakesItsPictureOnce) {
  constexpr TColor Fill = 0x204080;
  const TBackdrop Backdrop(Fill);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  Menu->CloseMenu(false);
  // The theme manager's update reaches the menu through its form; the window is hidden meanwhile.
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  Menu->UpdateTheme(true);
  EXPECT_EQ(Menu->Glass()->Background(), TColor(0));
  const unsigned Built = glass::RebuildCount();
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(glass::RebuildCount(), Built + 1);
  auto Shot = plat::test::Snapshot(*Menu->Form());
  EXPECT_TRUE(Near(plat::test::PixelOf(*Shot, 150, 41 + 3), Blend(Fill, 0, 75)));
  Menu->CloseMenu(false);
  // Without a change of colours a new opening shows the same picture.
  Menu->UpdateTheme(true);
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  EXPECT_EQ(glass::RebuildCount(), Built + 1);
  Menu->CloseMenu(false);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::Auto);
}

// Open during a theme change: the glass takes its picture again at once, the window behind in its new
// colour and the menu itself left out.
TEST_F(TMenuFixture, AnOpenMenusGlassRetakesItsPictureWhenTheThemeChanges) {
  constexpr TColor Light = 0xF3F3F3, Dark = 0x202020;
  TBackdrop Backdrop(Light);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
  Menu->CloseMenu(true);
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  auto Before = plat::test::Snapshot(*Menu->Form());
  ASSERT_TRUE(Near(plat::test::PixelOf(*Before, 150, 41 + 3), Blend(Light, 0xFFFFFF, 200)));
  // The program's window behind turns dark with the theme, the menu still open over it.
  const unsigned Built = glass::RebuildCount();
  Backdrop.SetColor(Dark);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  Menu->UpdateTheme(true);
  EXPECT_TRUE(Menu->IsShown());
  EXPECT_EQ(glass::RebuildCount(), Built + 1);
  Application->ProcessMessages();
  auto After = plat::test::Snapshot(*Menu->Form());
  EXPECT_TRUE(Near(plat::test::PixelOf(*After, 150, 41 + 3), Blend(Dark, 0, 75)))
      << "the glass shows the window behind in its new colour, not the old picture";
  Menu->CloseMenu(false);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::Auto);
}

// A windowless control of the pack that paints nothing of its own.
class TPlainGraphic : public FXBufferGraphicControl {
public:
  using FXBufferGraphicControl::FXBufferGraphicControl;
};

TEST_F(TMenuFixture, AControlsRightClickOpensItsPopupMenuAtThePoint) {
  auto Form = test::MakeForm(300, 200);
  auto* Graphic = new TPlainGraphic(Form.get());
  Graphic->SetParent(Form.get());
  Graphic->SetBounds(20, 20, 100, 60);
  auto* Windowed = new test::TBlockControl(Form.get(), TRect(150, 20, 250, 80), clRed, TRect(0, 0, 10, 10));
  Form->Show();
  Application->ProcessMessages();
  struct Case {
    TControl* Control;
    HWND Target; // the window that gets the mouse
    TPoint At;   // in the target's client coordinates
  } Cases[] = {
      {Graphic, Form->Handle(), TPoint(40, 50)},
      {Windowed, Windowed->Handle(), TPoint(30, 25)},
  };
  for (const Case& C : Cases) {
    if (auto* G = dynamic_cast<FXBufferGraphicControl*>(C.Control)) G->SetPopupMenu(Menu.get());
    if (auto* W = dynamic_cast<FXWindowsControl*>(C.Control)) W->SetPopupMenu(Menu.get());
    POINT Screen{C.At.X, C.At.Y};
    ClientToScreen(C.Target, &Screen);
    plat::test::SendMouse(C.Target, WM_RBUTTONDOWN, C.At.X, C.At.Y, MK_RBUTTON);
    plat::test::SendMouse(C.Target, WM_RBUTTONUP, C.At.X, C.At.Y);
    ASSERT_TRUE(Opened(*Menu));
    const RECT R = RectOf(*Menu);
    EXPECT_EQ(R.left, Screen.x);
    EXPECT_EQ(R.top, Screen.y);
    Key(*Menu, VK_ESCAPE);
    EXPECT_FALSE(Menu->IsShown());
  }
  // A left click opens nothing.
  plat::test::SendMouse(Form->Handle(), WM_LBUTTONDOWN, 40, 50, MK_LBUTTON);
  plat::test::SendMouse(Form->Handle(), WM_LBUTTONUP, 40, 50);
  Application->ProcessMessages();
  EXPECT_FALSE(Menu->IsShown());
  // A menu freed first is let go by the controls that named it.
  Menu.reset();
  EXPECT_EQ(Graphic->PopupMenu(), nullptr);
  EXPECT_EQ(Windowed->PopupMenu(), nullptr);
  plat::test::SendMouse(Form->Handle(), WM_RBUTTONUP, 40, 50);
}

TEST_F(TMenuFixture, ItemIconsTakeTheirColumnAndTravelInTheStream) {
  // A red bitmap icon on the first item: every caption moves to the column after the icons (the menu has
  // check items too, so the check column comes first: icons at 55, captions at 90 for an item with an icon).
  TBitmap Red(16, 16, TPixelFormat::pf24bit);
  Red.Canvas().Brush().SetColor(clRed);
  Red.Canvas().FillRect(TRect(0, 0, 16, 16));
  Open->Image()->SetIconType(FXIconType::BitMap);
  Open->Image()->SetSelectBitmap(&Red);
  Open->Image()->SetEnabled(true);
  Menu->SetHoverOver(-1);
  Menu->SetFlatMenu(true);
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  auto Shot = plat::test::Snapshot(*Menu->Form());
  EXPECT_EQ(plat::test::PixelOf(*Shot, 55 + 10, 5 + 17), clRed); // the icon box 55-75
  EXPECT_NE(plat::test::PixelOf(*Shot, 30, 5 + 17), clRed);      // the check column stays free
  Menu->CloseMenu(false);

  // The icon's settings travel under dotted names ("Image.Enabled"); the bitmap itself does not.
  OnTop->Image()->SetSelectSegoe(String(1, wchar_t(0xE8A7)));
  OnTop->Image()->SetEnabled(true);
  TMemoryStream Stream;
  Menu->SaveToStream(Stream);
  Stream.SetPosition(0);
  FXPopupMenu Copy;
  Copy.LoadFromStream(Stream);
  ASSERT_EQ(Copy.GetMenuItemCount(), 4);
  EXPECT_TRUE(Copy.GetMenuItem(0)->Image()->Enabled());
  EXPECT_EQ(Copy.GetMenuItem(0)->Image()->IconType(), FXIconType::BitMap);
  EXPECT_TRUE(Copy.GetMenuItem(3)->Image()->Enabled());
  EXPECT_EQ(Copy.GetMenuItem(3)->Image()->SelectSegoe(), String(1, wchar_t(0xE8A7)));
  EXPECT_FALSE(Copy.GetMenuItem(2)->Image()->Enabled());
}

// The check mark is fitted to its box (x 20 to 40, the row's height): the largest mark the box holds,
// drawn inside it.
TEST_F(TMenuFixture, TheCheckMarkFillsItsBox) {
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
  OnTop->SetChecked(true);
  Menu->SetFlatMenu(true); // a plain face: every pixel that is not white is ink
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  Key(*Menu, VK_HOME);
  PumpFor(200);
  auto Shot = plat::test::Snapshot(*Menu->Form());
  const int Top = OnTop->FBounds.Top;
  int Left = 1000, Right = -1, Rows = 0;
  for (int Y = Top; Y < Top + 35; ++Y) {
    bool Any = false;
    for (int X = 12; X < 48; ++X)
      if (plat::test::PixelOf(*Shot, X, Y) != plat::clWhite) {
        Left = std::min(Left, X);
        Right = std::max(Right, X);
        Any = true;
      }
    Rows += Any;
  }
  ASSERT_GE(Right, Left) << "a mark is drawn";
  EXPECT_GE(Left, 20);
  EXPECT_LT(Right, 40);
  // Larger than a mark whose height is only the box's width (20 pixels), which leaves room in the box.
  TBitmap Plain(60, 60, TPixelFormat::pf24bit);
  Plain.Canvas().Brush().SetColor(plat::clWhite);
  Plain.Canvas().FillRect(TRect(0, 0, 60, 60));
  Plain.Canvas().Font().SetName(ThemeManager->IconFont());
  Plain.Canvas().Font().SetHeight(-20);
  const String Mark(1, DrawableGlyph(Plain.Canvas().Font(), GlyphCheckMark));
  TRect Box(20, 0, 40, 35);
  Plain.Canvas().DrawText(Mark, Box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  int PlainRows = 0;
  for (int Y = 0; Y < 60; ++Y) {
    bool Any = false;
    for (int X = 0; X < 60; ++X)
      Any = Any || plat::test::PixelOf(Plain, X, Y) != plat::clWhite;
    PlainRows += Any;
  }
  EXPECT_GT(Rows, PlainRows) << "fitted to the box, not to its width";
  std::printf("check mark: x %d-%d, %d rows (%d at the box's width)\n", Left, Right, Rows, PlainRows);
  Key(*Menu, VK_ESCAPE);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::Auto);
}

// Custom colours reach the glass on every theme update, not only when its window is made.
TEST_F(TMenuFixture, CustomColoursReachTheGlassOnEveryThemeUpdate) {
  Menu->CustomColors()->SetEnabled(true);
  Menu->CustomColors()->SetLightBackGround(0x112233);
  Menu->UpdateTheme(true);
  Menu->Popup(100, 120);
  ASSERT_TRUE(Opened(*Menu));
  ASSERT_NE(Menu->Glass(), nullptr);
  EXPECT_EQ(Menu->Glass()->CustomColors()->LightBackGround(), 0x112233u);
  Key(*Menu, VK_ESCAPE);
  Menu->CustomColors()->SetLightBackGround(0x445566);
  Menu->UpdateTheme(true);
  EXPECT_EQ(Menu->Glass()->CustomColors()->LightBackGround(), 0x445566u);
  EXPECT_TRUE(Menu->Glass()->CustomColors()->Enabled());
}

} // namespace
} // namespace lum
