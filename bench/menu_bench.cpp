// How fast Sigrove's context menu opens, and what it costs while it stays open. Runs the real main window
// under Wine (on a display) and clicks it with the right button through the system's input queue.
//
//   first opening   right click to the menu's first complete frame (the window at its full size with its
//                   face painted on the screen) when its window is made: the screenshot, its blur and
//                   the window itself;
//   second opening  the same with the window kept from the previous opening (no screenshot);
//   flat first      a first opening of the same menu with FlatMenu (no screenshot, no blur), the
//                   reference for what the backdrop adds;
//   backdrop alone  one screenshot of the virtual screen and its blur, as the first opening takes it;
//   one repaint     the open menu's face painted again (what a hover change costs), with the glass and
//                   flat;
//   idle CPU        the main thread's CPU time over a few seconds with the menu open and untouched,
//                   next to the same span with the menu closed.
// Each opening is the median of the rounds. Times are wall times of this process on a shared machine:
// compare the lines of one run, not runs of different days.
//
//   sigrove-menu-bench [--rounds R] [--idle-seconds S]

#include "app/RavovudeUI.h"
#include "graphics/Lum.BlurMaterial.h"
#include "platform/win32/Forms.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

// Handles messages as the program's loop does until Done() or the limit; answers Done().
bool Pump(const std::function<bool()>& Done, int LimitMs) {
  const auto End = Clock::now() + std::chrono::milliseconds(LimitMs);
  while (!Done()) {
    if (Clock::now() >= End) return false;
    plat::Application->ProcessMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  return true;
}

void Idle(int Ms) {
  const auto End = Clock::now() + std::chrono::milliseconds(Ms);
  while (Clock::now() < End) {
    plat::Application->ProcessMessages();
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - Clock::now()).count();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::max<long long>(Left, 0)),
                                QS_ALLINPUT);
  }
}

double ThreadCpuMs() {
  FILETIME Created, Exited, Kernel, User;
  ::GetThreadTimes(::GetCurrentThread(), &Created, &Exited, &Kernel, &User);
  const auto Ticks = [](FILETIME F) { return (ULONGLONG(F.dwHighDateTime) << 32) | F.dwLowDateTime; };
  return double(Ticks(Kernel) + Ticks(User)) / 10000.0;
}

void RightClick() {
  INPUT In[2]{};
  In[0].type = In[1].type = INPUT_MOUSE;
  In[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  In[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  ::SendInput(2, In, sizeof(INPUT));
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = 5, IdleSeconds = 3;
  for (int I = 1; I + 1 < argc; I += 2) {
    if (std::strcmp(argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(argv[I + 1]));
    if (std::strcmp(argv[I], "--idle-seconds") == 0) IdleSeconds = std::max(1, std::atoi(argv[I + 1]));
  }
  plat::Application->Initialize();
  auto Form = std::make_unique<app::TForm1>(nullptr);
  Form->DoCreate();
  Form->SetBounds(100, 100, 600, 400);
  Form->Show();
  if (!Pump([&] { return Form->Showing(); }, 10000)) {
    std::fprintf(stderr, "the window did not show\n");
    return 1;
  }
  Idle(500);
  lum::FXPopupMenu& Menu = Form->ContextMenu->Menu();
  const plat::TPoint At = Form->ClientToScreen(plat::TPoint(200, 150));

  // Right click to the first complete frame: shown, grown to its laid-out size (the opening animation's
  // last step), and painted on the screen.
  const auto Open = [&]() -> double {
    plat::Screen->SetCursorPos(At);
    Idle(100);
    const auto Start = Clock::now();
    RightClick();
    const bool Done = Pump(
        [&] {
          plat::TForm* W = Menu.Form();
          return Menu.IsShown() && W && W->Height() == Menu.LaidOutHeight() &&
                 W->Width() == Menu.LaidOutWidth();
        },
        10000);
    if (!Done) return -1;
    ::UpdateWindow(Menu.Form()->Handle());
    return MsSince(Start);
  };
  const auto Close = [&] {
    ::SendMessageW(Menu.Form()->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Pump([&] { return !Menu.IsShown(); }, 5000);
    Idle(100);
  };

  std::vector<double> First, Second, Flat, Backdrop, Repaint, FlatRepaint;
  const auto Repaints = [&](std::vector<double>& Into) {
    for (int I = 0; I < 10; ++I) {
      const auto Start = Clock::now();
      Menu.Glass()->ReDraw();
      Into.push_back(MsSince(Start));
    }
  };
  for (int R = 0; R < Rounds; ++R) {
    Menu.CloseMenu(true); // the window goes: the next opening makes it, with a new screenshot
    First.push_back(Open());
    Close();
    Second.push_back(Open());
    Repaints(Repaint);
    Close();
    Menu.CloseMenu(true);
    Menu.SetFlatMenu(true);
    Flat.push_back(Open());
    Repaints(FlatRepaint);
    Close();
    Menu.SetFlatMenu(false);
    lum::FXBlurMaterial Glass(nullptr);
    Glass.SetVersion(lum::FXBlurVersion::Screenshot);
    const auto Start = Clock::now();
    Glass.RebuildImage();
    Backdrop.push_back(MsSince(Start));
  }
  const bool Failed = std::any_of(First.begin(), First.end(), [](double V) { return V < 0; }) ||
                      std::any_of(Second.begin(), Second.end(), [](double V) { return V < 0; });
  if (Failed) std::fprintf(stderr, "a menu did not open within 10 s\n");

  // The main thread's CPU, menu closed and then open, the pointer resting where it clicked.
  const auto CpuOver = [&](int Seconds) {
    const double Cpu0 = ThreadCpuMs();
    const auto Start = Clock::now();
    Idle(Seconds * 1000);
    return 100.0 * (ThreadCpuMs() - Cpu0) / MsSince(Start);
  };
  plat::Screen->SetCursorPos(At);
  const double ClosedCpu = CpuOver(IdleSeconds);
  Open();
  Idle(300);
  const double OpenCpu = CpuOver(IdleSeconds);
  Close();

  const plat::TRect D = plat::Screen->DesktopRect();
  std::printf("screen %d x %d, menu %d x %d, %d rounds (medians)\n", D.Width(), D.Height(),
              Menu.LaidOutWidth(), Menu.LaidOutHeight(), Rounds);
  std::printf("first opening (screenshot + blur)  %8.1f ms\n", Median(First));
  std::printf("second opening (window kept)       %8.1f ms\n", Median(Second));
  std::printf("flat first opening (reference)     %8.1f ms\n", Median(Flat));
  std::printf("screenshot + blur alone            %8.1f ms\n", Median(Backdrop));
  std::printf("one repaint of the open menu       %8.2f ms (flat: %.2f ms)\n", Median(Repaint),
              Median(FlatRepaint));
  std::printf("main thread CPU, menu open, idle   %8.2f %% of a core over %d s\n", OpenCpu, IdleSeconds);
  std::printf("main thread CPU, menu closed       %8.2f %% of a core over %d s\n", ClosedCpu, IdleSeconds);
  Form.reset();
  return Failed ? 1 : 0;
}
