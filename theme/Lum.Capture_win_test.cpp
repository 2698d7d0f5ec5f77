/*
 * Checks screen capture against a real window of known colour, position and size. The fixture
 * creates that window before each test and destroys it afterwards, so the tests need a display.
 * One test captures the window by its title; the other captures the desktop and monitors and
 * translates the window's screen position into bitmap coordinates before reading pixels.
 */
#include "theme/Lum.Utilities.h"

#include "platform/win32/Forms.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SysWin.h"

#include <gtest/gtest.h>

namespace lum {
namespace {

// Three different channel values, so a capture that swapped red and blue would not match.
constexpr COLORREF Fill = RGB(10, 200, 30);
constexpr int Left = 50, Top = 60, Width = 120, Height = 80;

// A plain top-level window filled with one colour, placed where the screen shows it.
class CaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    FBrush.Reset(::CreateSolidBrush(Fill));
    WNDCLASSW cls{};
    cls.lpfnWndProc = ::DefWindowProcW;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.hbrBackground = FBrush.Get();
    cls.lpszClassName = L"SigroveCaptureTest";
    ::RegisterClassW(&cls);
    Title = L"Sigrove capture " + std::to_wstring(::GetCurrentProcessId());
    // WS_POPUP has no caption or border, so the fill covers the full 120 by 80, and WS_EX_TOPMOST
    // keeps ordinary windows from covering it. The process id in the title separates runs that
    // overlap.
    FWindow.Reset(::CreateWindowExW(WS_EX_TOPMOST, cls.lpszClassName, Title.c_str(), WS_POPUP | WS_VISIBLE,
                                    Left, Top, Width, Height, nullptr, nullptr, cls.hInstance, nullptr));
    ASSERT_TRUE(FWindow) << "no display";
    ::UpdateWindow(FWindow.Get());
    Pump();
  }
  void TearDown() override {
    // A class cannot be unregistered while a window of it exists.
    FWindow.Reset();
    // The class keeps the brush: it goes with it, and the next test registers both anew.
    ::UnregisterClassW(L"SigroveCaptureTest", ::GetModuleHandleW(nullptr));
  }
  static void Pump() {
    // Twenty rounds of at least 10 ms give the screen some 200 ms to show the window before a test
    // captures it.
    for (int i = 0; i < 20; ++i) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
      ::Sleep(10);
    }
  }
  static COLORREF PixelOf(plat::TBitmap& bitmap, int x, int y) {
    // GetPixel returns CLR_INVALID outside the bitmap, which differs from Fill, so a misplaced
    // read fails the comparison.
    return ::GetPixel(bitmap.Canvas().Handle(), x, y);
  }

  String Title;

private:
  plat::THBrush FBrush;
  plat::THWnd FWindow;
};

TEST_F(CaptureTest, WindowByItsExactTitle) {
  std::unique_ptr<plat::TBitmap> bitmap;
  CaptureWindow(bitmap, Title);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Width(), Width);
  EXPECT_EQ(bitmap->Height(), Height);
  EXPECT_EQ(PixelOf(*bitmap, Width / 2, Height / 2), Fill);
  // A point next to the corner shows that the capture starts at the window's own edge.
  EXPECT_EQ(PixelOf(*bitmap, 1, 1), Fill);

  // Another spelling of the title is another title; what the variable held is replaced.
  for (const String& other : {plat::AnsiUpperCase(Title), Title + L" ", String(L"Sigrove no such window")}) {
    CaptureWindow(bitmap, other);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), 0);
    EXPECT_EQ(bitmap->Height(), 0);
  }
}

TEST_F(CaptureTest, MonitorsAndTheWholeDesktop) {
  plat::TBitmap bitmap;
  const plat::TRect desktop = plat::Screen->DesktopRect();
  CaptureMonitor(bitmap, -2);
  EXPECT_EQ(bitmap.Width(), desktop.Width());
  EXPECT_EQ(bitmap.Height(), desktop.Height());
  // The desktop's origin is negative when a monitor lies left of or above the primary one. With
  // desktop.Left at -1920 the centre column is 50 + 1920 + 60 = 2030.
  EXPECT_EQ(PixelOf(bitmap, Left - desktop.Left + Width / 2, Top - desktop.Top + Height / 2), Fill);

  const plat::TRect primary = plat::Screen->PrimaryMonitor().BoundsRect;
  CaptureMonitor(bitmap, -1);
  EXPECT_EQ(bitmap.Width(), primary.Width());
  EXPECT_EQ(bitmap.Height(), primary.Height());
  EXPECT_EQ(PixelOf(bitmap, Left - primary.Left + 5, Top - primary.Top + 5), Fill);

  const plat::TRect first = plat::Screen->Monitors(0).BoundsRect;
  CaptureMonitor(bitmap, 0);
  // Monitor 0 need not be the one showing the window, so only the size is compared.
  EXPECT_EQ(bitmap.Width(), first.Width());
  EXPECT_EQ(bitmap.Height(), first.Height());

  // The count is the first index past the last monitor.
  EXPECT_THROW(CaptureMonitor(bitmap, plat::Screen->MonitorCount()), plat::EListError);
}

} // namespace
} // namespace lum
