// Runs the platform demo, takes screenshots of what the screen shows and checks pixels a person would see.

#include "platform/win32/Graphics.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Imaging.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace plat;

namespace {

// The test starts the demo program from its own directory, finds the window by its title and
// judges it by pixels copied from the screen. The waiting helper polls, because the demo runs as a
// separate process and shows its results in its own time. The green status box has to be awaited
// before the layout checks, since they all read the last screenshot taken by that wait. The
// process object is created first, so the demo is ended even when an assertion leaves the test
// early.
std::wstring DemoPath() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"sigrove_platform_demo.exe";
}

// The screen's pixels under the window's client area.
std::unique_ptr<TBitmap> ScreenShotOfClient(HWND wnd, TRect& clientOnScreen) {
  RECT c;
  ::GetClientRect(wnd, &c);
  POINT origin{0, 0};
  ::ClientToScreen(wnd, &origin);
  clientOnScreen = Bounds(origin.x, origin.y, c.right, c.bottom);
  auto bmp = std::make_unique<TBitmap>(c.right, c.bottom, TPixelFormat::pf24bit);
  // The screen is the source, so the copy starts at the client origin in screen coordinates, and a
  // window lying over the demo would be captured too.
  TWindowDC screen(nullptr);
  ::BitBlt(bmp->Canvas().Handle(), 0, 0, c.right, c.bottom, screen.Get(), origin.x, origin.y, SRCCOPY);
  return bmp;
}

TColor At(TBitmap& bmp, int x, int y) {
  return bmp.Canvas().Pixel(x, y) & 0xFFFFFF;
}

// Channels are widened to int so that a difference can be negative. The limit is inclusive: with
// tolerance 3, 127 matches 130 but not 131.
bool Near(TColor a, TColor b, int tolerance) {
  return std::abs(int(ColorRed(a)) - int(ColorRed(b))) <= tolerance &&
         std::abs(int(ColorGreen(a)) - int(ColorGreen(b))) <= tolerance &&
         std::abs(int(ColorBlue(a)) - int(ColorBlue(b))) <= tolerance;
}

// Pixels in r that are not the background colour.
int Ink(TBitmap& bmp, const TRect& r, TColor background) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (At(bmp, x, y) != background) ++n;
  return n;
}

// Owns the process handle, which stays empty when the start fails; the test checks that before
// anything else.
class TDemoProcess {
public:
  TDemoProcess() {
    std::wstring cmd = L"\"" + DemoPath() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so it gets the string's own mutable buffer.
    if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      Process.Reset(pi.hProcess);
      ::CloseHandle(pi.hThread);
    }
  }
  ~TDemoProcess() {
    if (!Process) return;
    // A wait of 0 ms only asks whether the process still runs.
    if (::WaitForSingleObject(Process.Get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(Process.Get(), 2);
  }
  THandle Process;
};

// The condition is tested before the deadline, so it runs at least once, even with ms at 0.
template <class F> bool WaitFor(F done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

} // namespace

TEST(PlatformDemo, ShowsItsFormAndCloses) {
  TDemoProcess demo;
  ASSERT_TRUE(demo.Process) << "the demo could not be started";
  HWND wnd = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        wnd = ::FindWindowW(nullptr, L"Sigrove platform demo");
        return wnd && ::IsWindowVisible(wnd);
      },
      20000))
      << "no demo window";
  RECT c;
  ::GetClientRect(wnd, &c);
  EXPECT_EQ(c.right, 400);
  EXPECT_EQ(c.bottom, 260);

  // The worker's hand-over turns the status box green.
  TRect onScreen;
  std::unique_ptr<TBitmap> shot;
  const TColor done = MakeColor(0, 160, 0);
  EXPECT_TRUE(WaitFor(
      [&] {
        // Each poll replaces the shot. After a timeout the last one is still there, so the picture
        // is saved and checked anyway.
        shot = ScreenShotOfClient(wnd, onScreen);
        return At(*shot, 36, 156) == done;
      },
      10000))
      << "the worker's result never reached the window";

  // Keep a picture for people to look at.
  {
    auto png = std::make_unique<TPngImage>();
    png->Assign(*shot);
    png->SaveToFile(L"demo-platform.png");
  }

  EXPECT_EQ(At(*shot, 5, 5), MakeColor(0, 120, 212)) << "header panel";
  EXPECT_EQ(At(*shot, 395, 55), MakeColor(0, 120, 212)) << "header aligned to the top, full width";
  EXPECT_EQ(At(*shot, 200, 250), clWhite) << "form background";
  EXPECT_GT(Ink(*shot, Rect(16, 12, 140, 50), MakeColor(0, 120, 212)), 40)
      << "white title text on the header";
  EXPECT_GT(Ink(*shot, Rect(16, 104, 216, 124), clWhite), 40) << "worker label text";
  EXPECT_GT(Ink(*shot, Rect(16, 206, 266, 240), clWhite), 20) << "the wrapped label's second line";

  // The PNG at (300, 80): opaque red centre, half-transparent ring over white, clear corners.
  EXPECT_EQ(At(*shot, 332, 112), clRed);
  // Red at half alpha over white leaves 255 in red and about 127 in green and blue; the tolerance
  // absorbs rounding.
  EXPECT_TRUE(Near(At(*shot, 332 + 25, 112), MakeColor(255, 127, 127), 3))
      << std::hex << At(*shot, 332 + 25, 112);
  EXPECT_EQ(At(*shot, 301, 81), clWhite);

  // The timer label changes by itself.
  const TRect ticks = Rect(16, 76, 216, 96);
  auto before = ScreenShotOfClient(wnd, onScreen);
  bool changed = WaitFor(
      [&] {
        auto now = ScreenShotOfClient(wnd, onScreen);
        for (int y = ticks.Top; y < ticks.Bottom; ++y)
          for (int x = ticks.Left; x < ticks.Right; ++x)
            if (At(*now, x, y) != At(*before, x, y)) return true;
        return false;
      },
      3000);
  EXPECT_TRUE(changed) << "the ticking label did not change";

  ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  ASSERT_EQ(::WaitForSingleObject(demo.Process.Get(), 10000), WAIT_OBJECT_0) << "the demo did not end";
  // Starts as a failure, so a failed query cannot pass for a clean exit.
  DWORD code = 1;
  ::GetExitCodeProcess(demo.Process.Get(), &code);
  EXPECT_EQ(code, 0u);
}
