#include "controls/Lum.Forms.h"

#include "graphics/Lum.ColorFunctions.h"
#include "platform/win32/Forms_testutil.h"
#include "platform/win32/Imaging.h"
#include "platform/win32/StdCtrls.h"
#include "theme/Lum.Utilities.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace lum {
namespace {

using plat::test::PumpFor;
using plat::test::PumpUntil;

// What the system would call the point X, Y of Wnd's client area: the window under the point first, then
// the form where that one lets it through.
LRESULT HitTestAt(HWND Wnd, int X, int Y) {
  POINT P{X, Y};
  ::ClientToScreen(Wnd, &P);
  HWND Target = ::ChildWindowFromPointEx(Wnd, POINT{X, Y}, CWP_SKIPINVISIBLE);
  LRESULT R = ::SendMessageW(Target ? Target : Wnd, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
  if (R == HTTRANSPARENT) R = ::SendMessageW(Wnd, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
  return R;
}

constexpr TColor Rgb(int R, int G, int B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr TColor LightBack = Rgb(0xF3, 0xF3, 0xF3);
constexpr TColor DarkBack = Rgb(0x20, 0x20, 0x20);

// A child control that counts the form's broadcasts.
class TCounter : public plat::TCustomControl {
public:
  using plat::TCustomControl::TCustomControl;
  int Moves = 0, Resizes = 0;
  void WndProc(plat::TMessage& M) override {
    if (M.Msg == WM_WINDOW_MOVE) ++Moves;
    if (M.Msg == WM_WINDOW_RESIZE) ++Resizes;
    plat::TCustomControl::WndProc(M);
  }
};

// A form built from its design, as the program's windows are: a title bar panel of its own and stored
// custom colours.
class TDesignedForm : public FXForm {
public:
  plat::TTitleBarPanel* Bar = nullptr;
  int ThemeCallsWhileReading = 0;
  explicit TDesignedForm(plat::TComponent* AOwner) : FXForm(AOwner, TFromDesign{}) {
    plat::TLoadScope Scope(*this);
    SetCaption(L"Designed");
    SetBorderStyle(plat::TFormBorderStyle::bsSingle);
    SetBorderIcons(plat::biSystemMenu | plat::biMinimize);
    SetClientSize(300, 200);
    Bar = new plat::TTitleBarPanel(this);
    Bar->SetParent(this);
    CustomColors().SetDarkBackGround(Rgb(1, 2, 3));
    Scope.Finish();
  }
};

class FXFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
    Form = std::make_unique<FXForm>(nullptr);
    Form->SetCaption(L"Sigrove test");
    Form->SetBorderStyle(plat::TFormBorderStyle::bsSingle);
    Form->SetBorderIcons(plat::biSystemMenu | plat::biMinimize);
    Form->SetBounds(100, 100, 400, 300);
  }
  void TearDown() override {
    Form.reset();
    ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
  }
  void ShowAndSettle() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Active(); }));
    WaitForFades();
  }
  // Lets running fades deliver their last steps: no step for longer than a fade's step interval.
  void WaitForFades() {
    for (int Round = 0; Round < 50; ++Round) {
      const int Before = FXForm::ThemeFadeStepsApplied();
      PumpFor(120);
      if (FXForm::ThemeFadeStepsApplied() == Before && !Form->DrawingLocked()) return;
    }
    ADD_FAILURE() << "the fades never ended";
  }
  plat::TPoint Center(const plat::TRect& R) {
    return plat::TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }
  std::unique_ptr<FXForm> Form;
};

TEST_F(FXFormTest, InitialisationTakesTheThemeBeforeTheFirstShow) {
  EXPECT_EQ(Form->Font().Name(), ThemeManager->FormFont());
  EXPECT_EQ(Form->Font().Height(), ThemeManager->FormFontHeight());
  EXPECT_TRUE(Form->MicaEffect());
  EXPECT_TRUE(Form->AlphaBlend());
  EXPECT_EQ(Form->AlphaBlendValue(), 251);
  EXPECT_TRUE(Form->AllowThemeChangeAnimation());
  ASSERT_NE(Form->SmokeForm(), nullptr);
  EXPECT_FALSE(Form->SmokeForm()->Visible());
  EXPECT_EQ(Form->SmokeForm()->AlphaBlendValue(), 150);
  EXPECT_EQ(Form->SmokeForm()->Parent(), Form.get());
  // Hidden: the colours are set at once, no fade.
  EXPECT_EQ(Form->Color(), LightBack);
  EXPECT_EQ(Form->DestColor(), LightBack);
  EXPECT_FALSE(Form->DrawingLocked());
  EXPECT_EQ(Form->Font().Color(), ThemeManager->SystemColor->ForeGround());
  ASSERT_TRUE(Form->TitlebarEnabled());
  ASSERT_NE(Form->TitleBarPanel(), nullptr);
  EXPECT_EQ(Form->CustomTitleBar().Control(), Form->TitleBarPanel());
  EXPECT_EQ(Form->CustomTitleBar().Color(plat::TTitleBar::BackgroundColor), LightBack);
  EXPECT_EQ(Form->GetTitlebarHeight(), Form->TitleBarPanel()->Height());
  // The title bar is switched on when the form is first shown.
  EXPECT_FALSE(Form->CustomTitleBar().Enabled());
  EXPECT_EQ(Form->Background(), LightBack);
  EXPECT_TRUE(Form->IsContainer());
}

TEST_F(FXFormTest, ADesignedFormUsesItsOwnTitleBarPanelAndTakesItsColoursQuietly) {
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  TDesignedForm Designed(nullptr);
  EXPECT_EQ(Designed.TitleBarPanel(), Designed.Bar);
  int Panels = 0;
  for (int I = 0; I < Designed.ControlCount(); ++I)
    if (dynamic_cast<plat::TTitleBarPanel*>(Designed.Controls(I))) ++Panels;
  EXPECT_EQ(Panels, 1);
  EXPECT_EQ(Designed.CustomColors().DarkBackGround(), Rgb(1, 2, 3));
  EXPECT_EQ(Designed.Color(), DarkBack);
  // Enabled, the custom set replaces the theme's colours, resolved for the theme's mode.
  Designed.CustomColors().SetEnabled(true);
  EXPECT_EQ(Designed.Color(), Rgb(1, 2, 3));
  EXPECT_EQ(Designed.DrawColors().ForeGround(), Designed.CustomColors().DarkForeGround());
}

TEST_F(FXFormTest, ShownItHasNoSystemFrameAndItsStripActsAsTheCaption) {
  const plat::TRect ClientBefore = Form->ClientRect();
  ShowAndSettle();
  HWND Wnd = Form->Handle();
  auto& Bar = Form->CustomTitleBar();
  EXPECT_TRUE(Bar.Enabled());
  EXPECT_FALSE(Bar.SystemButtons());
  EXPECT_FALSE(Bar.SystemColors());
  const int Strip = Bar.Height();
  EXPECT_EQ(Strip, Form->TitleBarPanel()->Height());
  EXPECT_GT(Strip, 20);

  RECT W, C;
  ::GetWindowRect(Wnd, &W);
  ::GetClientRect(Wnd, &C);
  EXPECT_EQ(W.right - W.left, C.right) << "no side frame";
  EXPECT_EQ(W.bottom - W.top, C.bottom) << "no caption or bottom frame";
  // The content keeps its size below the strip.
  EXPECT_EQ(C.right, ClientBefore.Width());
  EXPECT_EQ(C.bottom, ClientBefore.Height() + Strip);

  const auto HitAt = [Wnd](int X, int Y) { return HitTestAt(Wnd, X, Y); };
  EXPECT_EQ(HitAt(30, Strip / 2), HTCAPTION);
  EXPECT_EQ(HitAt(C.right / 2, Strip / 2), HTCAPTION);
  EXPECT_EQ(HitAt(C.right / 2, Strip + 20), HTCLIENT);
  EXPECT_EQ(HitAt(2, C.bottom - 2), HTCLIENT) << "not resizable";

  // Minimise and close; no maximise for a window that cannot be resized.
  auto* Panel = Form->TitleBarPanel();
  using B = plat::TTitleBarPanel::TButton;
  EXPECT_TRUE(Panel->ButtonRect(B::Maximize).IsEmpty());
  const plat::TRect Close = Panel->ButtonRect(B::Close), Min = Panel->ButtonRect(B::Minimize);
  EXPECT_EQ(Close.Right, Panel->Width());
  EXPECT_EQ(Min.Right, Close.Left);
  EXPECT_EQ(HitAt(Center(Close).X, Center(Close).Y), HTCLIENT) << "the panel takes its buttons' clicks";
  // Asked itself, the window names the drawn parts as a system caption would: the buttons, the icon (the
  // window menu), the rest of the strip.
  ::SendMessageW(Wnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(::LoadIconW(nullptr, IDI_APPLICATION)));
  auto FormHit = [&](plat::TPoint At) {
    POINT P{At.X, At.Y};
    ::ClientToScreen(Wnd, &P);
    return ::SendMessageW(Wnd, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
  };
  const plat::TRect Icon = Panel->IconRect();
  ASSERT_FALSE(Icon.IsEmpty());
  EXPECT_EQ(FormHit(Center(Close)), HTCLOSE);
  EXPECT_EQ(FormHit(Center(Min)), HTMINBUTTON);
  EXPECT_EQ(FormHit(Center(Icon)), HTSYSMENU);
  EXPECT_EQ(HitAt(Center(Icon).X, Center(Icon).Y), HTSYSMENU) << "the panel leaves the icon to the window";
  EXPECT_EQ(FormHit(plat::TPoint(C.right / 2, Strip / 2)), HTCAPTION);
  EXPECT_EQ(FormHit(plat::TPoint(C.right / 2, Strip + 20)), HTCLIENT);

  // The minimise button minimises; the window comes back restored.
  const plat::TPoint M = Center(Min);
  ::SendMessageW(Panel->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(M.X, M.Y));
  ::SendMessageW(Panel->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(M.X, M.Y));
  EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(Wnd) != FALSE; }));
  ::ShowWindow(Wnd, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return !::IsIconic(Wnd); }));
  ::GetWindowRect(Wnd, &W);
  EXPECT_EQ(W.right - W.left, ClientBefore.Width());
  EXPECT_FALSE(::GetWindowLongW(Wnd, GWL_STYLE) & (WS_MAXIMIZEBOX | WS_THICKFRAME));
}

// A resizable window without a system frame answers for its edges as the sizing frame would, so it can
// be resized from every edge and corner; maximised it has none.
TEST_F(FXFormTest, AResizableWindowCanBeResizedFromEveryEdge) {
  Form->SetBorderStyle(plat::TFormBorderStyle::bsSizeable);
  Form->SetBorderIcons(plat::biSystemMenu | plat::biMinimize | plat::biMaximize);
  ShowAndSettle();
  HWND Wnd = Form->Handle();
  const int W = Form->ClientWidth(), H = Form->ClientHeight(), Strip = Form->CustomTitleBar().Height();
  const int Band = plat::FrameMetricsForDpi(Form->PixelsPerInch()).FrameY;
  ASSERT_GT(Band, 1);
  const auto HitAt = [Wnd](int X, int Y) { return HitTestAt(Wnd, X, Y); };
  const struct {
    int X, Y;
    LRESULT Hit;
  } Cases[] = {
      {0, H / 2, HTLEFT},
      {W - 1, H / 2, HTRIGHT},
      {W / 2, H - 1, HTBOTTOM},
      {W / 2, 0, HTTOP},
      {0, 0, HTTOPLEFT},
      {W - 1, 0, HTTOPRIGHT},
      {0, H - 1, HTBOTTOMLEFT},
      {W - 1, H - 1, HTBOTTOMRIGHT},
      {Band, H / 2, HTCLIENT},
      {W - 1 - Band, H / 2, HTCLIENT},
      {W / 2, H - 1 - Band, HTCLIENT},
      {W / 2, Band, HTCAPTION},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(HitAt(C.X, C.Y), C.Hit) << "at " << C.X << ", " << C.Y;
  EXPECT_GT(Strip, Band);

  ::ShowWindow(Wnd, SW_MAXIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return ::IsZoomed(Wnd) != FALSE; }));
  EXPECT_EQ(HitAt(0, Form->ClientHeight() / 2), HTCLIENT) << "a maximised window is not resized";
  EXPECT_EQ(HitAt(Form->ClientWidth() / 2, 0), HTCAPTION);
  ::ShowWindow(Wnd, SW_RESTORE);
}

// Maximised, whatever its frame (the fixed one here is narrower than a sizing frame), the window fills
// the work area with its own face: no strip of frame at an edge of the screen.
TEST_F(FXFormTest, MaximisedItFillsTheWorkAreaWithNoFrameAtTheEdges) {
  for (const auto Style : {plat::TFormBorderStyle::bsSingle, plat::TFormBorderStyle::bsSizeable}) {
    SCOPED_TRACE(int(Style));
    Form->SetBorderStyle(Style);
    ShowAndSettle();
    HWND Wnd = Form->Handle();
    ::ShowWindow(Wnd, SW_MAXIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ::IsZoomed(Wnd) != FALSE; }));
    PumpFor(150);
    MONITORINFO Info{};
    Info.cbSize = sizeof(Info);
    ::GetMonitorInfoW(::MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST), &Info);
    EXPECT_EQ(Form->ClientToScreen(plat::TPoint(0, 0)), plat::TPoint(Info.rcWork.left, Info.rcWork.top));
    EXPECT_EQ(Form->ClientWidth(), Info.rcWork.right - Info.rcWork.left);
    EXPECT_EQ(Form->ClientHeight(), Info.rcWork.bottom - Info.rcWork.top);
    plat::TBitmap Shot;
    CaptureMonitor(Shot, -1);
    const plat::TRect W(Info.rcWork);
    auto ScreenPixel = [&](int X, int Y) { return Shot.Canvas().Pixel(X, Y) & 0xFFFFFF; };
    const int MidX = (W.Left + W.Right) / 2, MidY = (W.Top + W.Bottom) / 2;
    EXPECT_EQ(ScreenPixel(MidX, W.Top), LightBack) << "top edge";
    EXPECT_EQ(ScreenPixel(W.Left, MidY), LightBack) << "left edge";
    EXPECT_EQ(ScreenPixel(W.Right - 1, MidY), LightBack) << "right edge";
    EXPECT_EQ(ScreenPixel(MidX, W.Bottom - 1), LightBack) << "bottom edge";
    ::ShowWindow(Wnd, SW_RESTORE);
    Form->Hide();
  }
}

TEST_F(FXFormTest, TheButtonsShowHoverAndPressAndDimWhileInactive) {
  ShowAndSettle();
  auto* Panel = Form->TitleBarPanel();
  auto& Bar = Form->CustomTitleBar();
  using B = plat::TTitleBarPanel::TButton;
  const plat::TRect Close = Panel->ButtonRect(B::Close);
  const plat::TPoint C = Center(Close);
  // A pixel of the button away from its cross, and one on the cross.
  auto Background = [&] {
    auto Shot = plat::test::Snapshot(*Panel);
    return plat::test::PixelOf(*Shot, Close.Left + 3, Close.Top + 3);
  };
  auto Glyph = [&] {
    auto Shot = plat::test::Snapshot(*Panel);
    return plat::test::PixelOf(*Shot, C.X, C.Y);
  };
  EXPECT_EQ(Background(), Bar.Color(plat::TTitleBar::ButtonBackgroundColor));
  EXPECT_EQ(Glyph(), Bar.Color(plat::TTitleBar::ButtonForegroundColor));

  // The close button: red under the pointer and darker red while pressed, with a white cross, in both
  // modes; the other buttons take the bar's colours.
  for (FXDarkSetting Mode : {FXDarkSetting::ForceLight, FXDarkSetting::ForceDark}) {
    ThemeManager->SetDarkThemeMode(Mode);
    WaitForFades(); // the fade to the mode's colours
    ::SendMessageW(Panel->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(C.X, C.Y));
    EXPECT_EQ(Panel->HotButton(), B::Close);
    EXPECT_EQ(Background(), Rgb(0xC4, 0x2B, 0x1C)) << int(Mode);
    EXPECT_EQ(Glyph(), plat::clWhite) << int(Mode);
    ::SendMessageW(Panel->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(C.X, C.Y));
    const TColor Pressed = Background();
    EXPECT_EQ(Pressed, plat::TTitleBarPanel::CloseButtonPressedColor) << int(Mode);
    EXPECT_LT(ColorGrayLevel(Pressed), ColorGrayLevel(Rgb(0xC4, 0x2B, 0x1C))) << "darker";
    EXPECT_EQ(Glyph(), plat::clWhite) << int(Mode);
    // Released outside the button: nothing happens.
    ::SendMessageW(Panel->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(Panel->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(Form->Visible());
    EXPECT_EQ(Background(), Bar.Color(plat::TTitleBar::ButtonBackgroundColor));
  }
  const plat::TRect Min = Panel->ButtonRect(B::Minimize);
  ::SendMessageW(Panel->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(Center(Min).X, Center(Min).Y));
  {
    auto Shot = plat::test::Snapshot(*Panel);
    EXPECT_EQ(plat::test::PixelOf(*Shot, Min.Left + 3, Min.Top + 3),
              Bar.Color(plat::TTitleBar::ButtonHoverBackgroundColor));
  }
  ::SendMessageW(Panel->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));

  // Inactive: the glyph and the caption take the foreground shaded by 30 toward the middle (dark mode
  // here: white becomes 225 gray), on the same background.
  ::SendMessageW(Form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(Form->Active());
  EXPECT_EQ(Glyph(), Rgb(225, 225, 225));
  EXPECT_EQ(Background(), Bar.Color(plat::TTitleBar::ButtonBackgroundColor));
  for (auto I : {plat::TTitleBar::InactiveForegroundColor, plat::TTitleBar::ButtonInactiveForegroundColor})
    EXPECT_EQ(Bar.Color(I), Rgb(225, 225, 225)) << int(I);
  {
    // The caption's text: its brightest pixel is the shaded foreground, never the active white.
    auto Shot = plat::test::Snapshot(*Panel);
    int Brightest = 0;
    for (int Y = 0; Y < Panel->Height(); ++Y)
      for (int X = 0; X < Min.Left; ++X)
        Brightest = std::max(Brightest, ColorGrayLevel(plat::test::PixelOf(*Shot, X, Y)));
    EXPECT_EQ(Brightest, 225);
  }
  if (const char* Dir = std::getenv("SIGROVE_SHOTS")) {
    auto Shot = plat::test::Snapshot(*Panel);
    Shot->SaveToFile(plat::Utf8ToWide(Dir) + L"\\caption-inactive.bmp");
  }
  ::SendMessageW(Form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(Glyph(), Bar.Color(plat::TTitleBar::ButtonForegroundColor));
  ::SendMessageW(Panel->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(C.X, C.Y));
  if (const char* Dir = std::getenv("SIGROVE_SHOTS")) {
    auto Shot = plat::test::Snapshot(*Panel);
    Shot->SaveToFile(plat::Utf8ToWide(Dir) + L"\\caption-close-hover.bmp");
  }
}

// Watches for the system menu from another thread and closes it with Escape. A menu opened from the
// keyboard takes two Escapes (the popup, then the menu mode), one opened by a click takes one, so Escape is
// posted for as long as the menu loop runs; Seen() ends the watch and drops the Escapes the loop left
// unread, so none of them closes the next menu as it opens.
class TMenuWatch {
public:
  explicit TMenuWatch(HWND Owner)
      : FOwner(Owner), FThread([this] {
          for (int I = 0; I < 1000 && !FDone; ++I) {
            HWND Menu = ::FindWindowW(L"#32768", nullptr);
            if (Menu && ::IsWindowVisible(Menu)) FSeen = true;
            // Never seen after 4 s: release the menu loop anyway, so a failure cannot hang the test.
            if (FSeen || I >= 400) ::PostMessageW(FOwner, WM_KEYDOWN, VK_ESCAPE, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(FSeen ? 30 : 10));
          }
        }) {}
  ~TMenuWatch() { Seen(); }
  bool Seen() {
    FDone = true;
    if (FThread.joinable()) FThread.join();
    MSG M;
    while (::PeekMessageW(&M, FOwner, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    return FSeen;
  }

private:
  HWND FOwner;
  std::atomic<bool> FSeen{false};
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

TEST_F(FXFormTest, ARightClickOnTheStripAndAltSpaceOpenTheSystemMenu) {
  ShowAndSettle();
  HWND Wnd = Form->Handle();
  POINT P{40, Form->CustomTitleBar().Height() / 2};
  ::ClientToScreen(Wnd, &P);
  {
    TMenuWatch Watch(Wnd);
    ::SendMessageW(Wnd, WM_NCRBUTTONUP, HTCAPTION, MAKELPARAM(P.x, P.y));
    EXPECT_TRUE(Watch.Seen()) << "right click";
  }
  {
    TMenuWatch Watch(Wnd);
    ::SendMessageW(Wnd, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    EXPECT_TRUE(Watch.Seen()) << "Alt+Space";
  }
  HMENU Menu = ::GetSystemMenu(Wnd, FALSE);
  ASSERT_NE(Menu, nullptr);
  EXPECT_TRUE(::GetMenuState(Menu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(::GetMenuState(Menu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(::GetMenuState(Menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(::GetMenuState(Menu, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(Form->Visible());
}

TEST_F(FXFormTest, ARealRightClickOnTheStripOpensTheWindowMenu) {
  // Through the input queue, as a user's click comes: the system's own handling of the press would wait
  // for the release and then find client area there.
  ShowAndSettle();
  HWND Wnd = Form->Handle();
  POINT P{120, Form->CustomTitleBar().Height() / 2};
  ::ClientToScreen(Wnd, &P);
  ::SetCursorPos(P.x, P.y);
  TMenuWatch Watch(Wnd);
  INPUT In[2]{};
  In[0].type = In[1].type = INPUT_MOUSE;
  In[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  In[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  ::SendInput(2, In, sizeof(INPUT));
  PumpFor(300);
  EXPECT_TRUE(Watch.Seen());
  EXPECT_TRUE(Form->Visible());
}

// A pixel of the window as its frames show it (its own DC, children included).
TColor WindowPixel(HWND Wnd, int X, int Y) {
  HDC DC = ::GetDCEx(Wnd, nullptr, DCX_CACHE);
  const COLORREF C = ::GetPixel(DC, X, Y);
  ::ReleaseDC(Wnd, DC);
  return C;
}

TEST_F(FXFormTest, AThemeChangeFadesTheBackgroundAndTheTitleBar) {
  // A child panel of the theme's colour: it blends with the form, in the same frames.
  auto* Panel = new plat::TPanel(Form.get());
  Panel->SetParent(Form.get());
  Panel->SetBevelOuter(plat::TBevelCut::bvNone);
  Panel->SetBounds(20, 60, 100, 80);
  Panel->SetColor(LightBack);
  ShowAndSettle();
  const HWND Wnd = Form->Handle();
  const int BarY = Form->CustomTitleBar().Height() / 2, BarX = 30 + Form->ClientWidth() / 3;
  ASSERT_EQ(WindowPixel(Wnd, BarX, BarY), LightBack);
  std::vector<FXThemeType> Changes;
  Form->OnThemeChange = [&](plat::TObject* Sender, FXThemeType Kind, bool Dark, TColor) {
    EXPECT_EQ(Sender, Form.get());
    EXPECT_EQ(Dark, ThemeManager->DarkTheme());
    Changes.push_back(Kind);
    Panel->SetColor(ThemeManager->SystemColor->BackGround());
  };
  const int StepsBefore = FXForm::ThemeFadeStepsApplied();
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  ASSERT_EQ(Changes, std::vector<FXThemeType>{FXThemeType::AppTheme});
  // The new colours are in place off screen; the window still shows the old frame until the first step.
  EXPECT_EQ(Form->Color(), DarkBack);
  EXPECT_EQ(Form->DestColor(), DarkBack);
  EXPECT_EQ(Form->FadeColor(), LightBack);
  ::UpdateWindow(Wnd);
  EXPECT_EQ(WindowPixel(Wnd, BarX, BarY), LightBack);
  EXPECT_EQ(WindowPixel(Wnd, 60, 100), LightBack);
  // Every step is one whole frame: title bar, body and panel show the same blend.
  std::vector<TColor> Seen{LightBack};
  int Torn = 0;
  PumpUntil(
      [&] {
        ::UpdateWindow(Wnd);
        const TColor Bar = WindowPixel(Wnd, BarX, BarY),
                     Body = WindowPixel(Wnd, Form->ClientWidth() - 8, Form->ClientHeight() - 8),
                     Inside = WindowPixel(Wnd, 60, 100);
        if (Bar != Body || Bar != Inside) ++Torn;
        if (Bar != Seen.back()) Seen.push_back(Bar);
        return Bar == DarkBack && Form->FadeColor() == DarkBack;
      },
      3000);
  WaitForFades();
  EXPECT_EQ(Torn, 0) << "frames showed the title bar, body and panel in different colours";
  EXPECT_EQ(Form->CustomTitleBar().Color(plat::TTitleBar::BackgroundColor), DarkBack);
  EXPECT_EQ(Form->CustomTitleBar().Color(plat::TTitleBar::ForegroundColor),
            ThemeManager->SystemColor->ForeGround());
  // Six steps and the final value again; the k-th step shows k/6 of the way, the last the new colour
  // exactly, with no jump after it.
  EXPECT_EQ(FXForm::ThemeFadeStepsApplied() - StepsBefore, 7);
  std::vector<TColor> Steps{LightBack};
  for (int K = 1; K <= 6; ++K)
    Steps.push_back(BlendColors(LightBack, DarkBack, 255 * K / 6));
  for (TColor C : Seen)
    EXPECT_NE(std::find(Steps.begin(), Steps.end(), C), Steps.end()) << std::hex << C;
  EXPECT_GE(Seen.size(), 4u) << "the steps shown: " << ::testing::PrintToString(Seen);
  EXPECT_EQ(Seen.back(), DarkBack);
  EXPECT_EQ(Steps[6], DarkBack);
  EXPECT_EQ(Form->FadeColor(), DarkBack);

  // Only the accent changes: the background stays, the change is a redraw.
  Changes.clear();
  ThemeManager->SetAccentColor(Rgb(200, 30, 30));
  ThemeManager->SetAutoAccentColor(true);
  WaitForFades();
  ASSERT_FALSE(Changes.empty());
  EXPECT_EQ(Changes.front(), FXThemeType::Redraw);
  EXPECT_EQ(Form->Color(), DarkBack);
}

TEST_F(FXFormTest, WithoutAnimationOrHiddenTheColoursChangeAtOnce) {
  ShowAndSettle();
  Form->SetAllowThemeChangeAnimation(false);
  const int StepsBefore = FXForm::ThemeFadeStepsApplied();
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  EXPECT_EQ(Form->Color(), DarkBack);
  EXPECT_EQ(Form->CustomTitleBar().Color(plat::TTitleBar::BackgroundColor), DarkBack);
  EXPECT_FALSE(Form->DrawingLocked());
  Form->SetAllowThemeChangeAnimation(true);
  Form->Hide();
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
  EXPECT_EQ(Form->Color(), LightBack);
  EXPECT_FALSE(Form->DrawingLocked());
  PumpFor(300);
  EXPECT_EQ(FXForm::ThemeFadeStepsApplied(), StepsBefore);
}

TEST_F(FXFormTest, AFormClosedDuringItsFadeIsNeverTouchedByIt) {
  for (int Round = 0; Round < 20; ++Round) {
    auto* F = new FXForm(nullptr);
    F->SetBounds(120, 120, 300, 200);
    F->Show();
    PumpFor(20);
    ThemeManager->SetDarkThemeMode(Round % 2 ? FXDarkSetting::ForceLight : FXDarkSetting::ForceDark);
    PumpFor(Round % 4 * 20); // before the first step, and between steps
    const int Steps = FXForm::ThemeFadeStepsApplied();
    ::SendMessageW(F->Handle(), WM_CLOSE, 0, 0);
    delete F;
    PumpFor(300);
    EXPECT_EQ(FXForm::ThemeFadeStepsApplied(), Steps) << "round " << Round;
  }
}

TEST_F(FXFormTest, TheOverlayShowsAtOnceAndFadesOut) {
  ShowAndSettle();
  auto* Smoke = Form->SmokeForm();
  Form->SetSmokeEffect(true);
  Form->SetSmokeEffect(true);
  EXPECT_TRUE(Smoke->Visible());
  EXPECT_EQ(Smoke->AlphaBlendValue(), 150);
  EXPECT_EQ(Smoke->BoundsRect(), Form->ClientRect());
  // The overlay refuses to close, and the window keeps its size while it is on.
  EXPECT_FALSE(Smoke->CloseQuery());
  MINMAXINFO Info{};
  ::SendMessageW(Form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&Info));
  EXPECT_EQ(Info.ptMaxTrackSize.x, Form->Width());
  EXPECT_EQ(Info.ptMinTrackSize.y, Form->Height());

  Form->SetSmokeEffect(false);
  EXPECT_TRUE(Smoke->CloseQuery());
  EXPECT_TRUE(Smoke->Visible());
  // Off again during the fade-out: it waits for that fade, then runs a new one from 0.
  Form->SetSmokeEffect(false);
  EXPECT_EQ(Smoke->AlphaBlendValue(), 0);
  ASSERT_TRUE(PumpUntil([&] { return !Smoke->Visible(); }));
  EXPECT_EQ(Smoke->AlphaBlendValue(), 0);
  // Shown again at full overlay alpha.
  Form->SetSmokeEffect(true);
  EXPECT_EQ(Smoke->AlphaBlendValue(), 150);
  EXPECT_TRUE(Smoke->Visible());
  Form->SetSmokeEffect(false);
  ASSERT_TRUE(PumpUntil([&] { return !Smoke->Visible(); }));
}

TEST_F(FXFormTest, FullScreenComesBackToTheExactBoundsAndBorder) {
  ShowAndSettle();
  const plat::TRect Before = Form->BoundsRect();
  Form->SetFullScreen(true);
  Form->SetFullScreen(true);
  EXPECT_EQ(Form->BorderStyle(), plat::TFormBorderStyle::bsNone);
  EXPECT_FALSE(Form->CustomTitleBar().Enabled());
  EXPECT_EQ(Form->BoundsRect(), Form->Monitor().BoundsRect);
  Form->SetFullScreen(false);
  Form->SetFullScreen(false);
  EXPECT_EQ(Form->BorderStyle(), plat::TFormBorderStyle::bsSingle);
  EXPECT_TRUE(Form->CustomTitleBar().Enabled());
  EXPECT_EQ(Form->BoundsRect(), Before);
}

TEST_F(FXFormTest, UpdateLockAndPublishedProperties) {
  ShowAndSettle();
  Form->SetWindowUpdateLocked(true);
  Form->SetWindowUpdateLocked(true);
  EXPECT_TRUE(Form->DrawingLocked());
  Form->SetWindowUpdateLocked(false);
  EXPECT_FALSE(Form->DrawingLocked());

  plat::SetPublished(*Form, L"MicaEffect", false);
  EXPECT_FALSE(Form->AlphaBlend());
  EXPECT_EQ(plat::GetPublished(*Form, L"FullScreen"), plat::TValue(false));
  EXPECT_EQ(plat::GetPublished(*Form, L"customcolors").AsObject(), &Form->CustomColors());
  FXColorSets Other;
  Other.SetLightBackGround(Rgb(9, 9, 9));
  plat::SetPublished(*Form, L"CustomColors", static_cast<plat::TPersistent*>(&Other));
  EXPECT_EQ(Form->CustomColors().LightBackGround(), Rgb(9, 9, 9));
}

TEST_F(FXFormTest, MovesAndResizesReachEveryDirectChildOnce) {
  auto* A = new TCounter(Form.get());
  A->SetParent(Form.get());
  auto* B = new TCounter(Form.get());
  B->SetParent(Form.get());
  int Moves = 0;
  Form->OnMove = [&](plat::TObject* Sender) {
    EXPECT_EQ(Sender, Form.get());
    ++Moves;
  };
  ShowAndSettle();
  A->Moves = B->Moves = Moves = 0;
  ::SetWindowPos(Form->Handle(), nullptr, 150, 140, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(Moves, 1);
  EXPECT_EQ(A->Moves, 1);
  EXPECT_EQ(B->Moves, 1);
  A->Resizes = B->Resizes = 0;
  ::SetWindowPos(Form->Handle(), nullptr, 0, 0, 420, 330, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(A->Resizes, 1);
  EXPECT_EQ(B->Resizes, 1);
}

TEST_F(FXFormTest, TheColorizationMessageUpdatesTheTheme) {
  ShowAndSettle();
  int Calls = 0;
  Form->OnThemeChange = [&](plat::TObject*, FXThemeType, bool, TColor) { ++Calls; };
  ::SendMessageW(Form->Handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  EXPECT_GE(Calls, 1);
  WaitForFades();
}

// Screenshots of the themed window in both modes, kept in the test's folder for a person to look at; the
// caption strip and the body are checked by their pixels on the screen.
TEST_F(FXFormTest, OnScreenTheTitleBarAndBodyShowTheThemesColours) {
  auto* Label = new plat::TLabel(Form.get());
  Label->SetParent(Form.get());
  Label->SetCaption(L"Body text");
  Label->SetBounds(20, 60, 200, 30);
  ShowAndSettle();
  for (bool Dark : {false, true}) {
    ThemeManager->SetDarkThemeMode(Dark ? FXDarkSetting::ForceDark : FXDarkSetting::ForceLight);
    Label->Font().SetColor(ThemeManager->SystemColor->ForeGround());
    WaitForFades();
    ::RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(150);
    plat::TBitmap Shot;
    CaptureMonitor(Shot, -1);
    plat::TPngImage Png;
    Png.Assign(Shot);
    Png.SaveToFile(Dark ? L"fxform-dark.png" : L"fxform-light.png");
    const plat::TRect B = Form->BoundsRect();
    const TColor Back = Dark ? DarkBack : LightBack;
    auto ScreenPixel = [&](int X, int Y) { return Shot.Canvas().Pixel(B.Left + X, B.Top + Y) & 0xFFFFFF; };
    EXPECT_EQ(ScreenPixel(Form->Width() / 2, 3), Back) << "title bar";
    EXPECT_EQ(ScreenPixel(Form->Width() / 2, Form->Height() - 10), Back) << "body";
    EXPECT_EQ(ScreenPixel(0, Form->Height() / 2), Back) << "no frame at the left edge";
  }
}

} // namespace
} // namespace lum
