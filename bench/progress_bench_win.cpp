// What an indeterminate progress bar that nobody can see costs the main thread. Three spans of the same
// length, in one run, on a shown form whose panel hides the bars:
//   paused      the bar as it is: its sweep notices it is hidden and waits;
//   repainting  a bar that takes itself for visible, so its sweep goes on repainting unseen (the
//               straightforward design, the reference);
//   no bar      the message loop alone, the floor.
// CPU time of the main thread and the repaints in each span. Compare the lines of one run: the machine is
// shared, and absolute times drift.
//
//   sigrove-progress-bench.exe [--seconds S]

#include "controls/Lum.Panels.h"
#include "controls/Lum.Progress.h"
#include "platform/win32/Forms.h"
#include "platform/win32/SysWin.h"
#include "theme/Lum.ThemeManager.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A bar that takes itself for visible whatever its parents do.
struct TAlwaysSeenProgress : lum::FXProgress {
  using lum::FXProgress::FXProgress;
  bool MotionVisible() override { return true; }
};

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  FILETIME C, E, K, U;
  ::GetThreadTimes(::GetCurrentThread(), &C, &E, &K, &U);
  auto Ms = [](FILETIME F) {
    return double((ULONGLONG(F.dwHighDateTime) << 32) | F.dwLowDateTime) / 10000.0;
  };
  return Ms(K) + Ms(U);
}

// Handles messages for Ms milliseconds; answers the main thread's CPU time meanwhile.
double PumpMeasured(int Ms) {
  const double Start = ThreadCpuMs();
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < End) {
    plat::Application->ProcessMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return ThreadCpuMs() - Start;
}

} // namespace

int main(int argc, char** argv) {
  int Seconds = 2;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--seconds" && I + 1 < argc) {
      Seconds = std::max(1, std::atoi(argv[++I]));
    } else {
      std::fprintf(stderr, "usage: sigrove-progress-bench [--seconds S]\n");
      return 2;
    }
  }
  const plat::TComScope Com;
  const plat::TGdiPlusToken GdiPlus;
  plat::Application->Initialize();
  lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::ForceLight);
  plat::TForm Form(nullptr);
  Form.SetBorderStyle(plat::TFormBorderStyle::bsNone);
  Form.SetBounds(0, 0, 300, 200);
  auto* Panel = new lum::FXPanel(&Form);
  Panel->SetParent(&Form);
  Panel->SetBounds(0, 0, 300, 200);
  auto* Bar = new lum::FXProgress(&Form);
  auto* Seen = new TAlwaysSeenProgress(&Form);
  int BarPaints = 0, SeenPaints = 0;
  for (lum::FXProgress* P : {static_cast<lum::FXProgress*>(Bar), static_cast<lum::FXProgress*>(Seen)}) {
    P->SetParent(Panel);
    P->SetBounds(10, P == Bar ? 10 : 40, 200, 20);
    P->SetAnimations(false);
  }
  Bar->OnPaintBuffer = [&](plat::TObject*) { ++BarPaints; };
  Seen->OnPaintBuffer = [&](plat::TObject*) { ++SeenPaints; };
  Form.Show();
  Bar->SetProgressKind(lum::FXProgressKind::Intermediate);
  PumpMeasured(100);
  Panel->Hide();
  PumpMeasured(100);

  const int Ms = Seconds * 1000;
  BarPaints = 0;
  const double Paused = PumpMeasured(Ms);
  const int PausedPaints = BarPaints;
  Bar->SetProgressKind(lum::FXProgressKind::Normal);
  const double Floor = PumpMeasured(Ms);
  Seen->SetProgressKind(lum::FXProgressKind::Intermediate);
  SeenPaints = 0;
  const double Repainting = PumpMeasured(Ms);
  const int RepaintingPaints = SeenPaints;
  Seen->SetProgressKind(lum::FXProgressKind::Normal);

  std::printf("hidden indeterminate bar, %d s of the main thread each:\n", Seconds);
  std::printf("  paused      %8.1f ms CPU  %5d repaints\n", Paused, PausedPaints);
  std::printf("  repainting  %8.1f ms CPU  %5d repaints  (reference)\n", Repainting, RepaintingPaints);
  std::printf("  no bar      %8.1f ms CPU                 (floor)\n", Floor);
  std::printf("  paused over the floor: %.1f ms; repainting over the floor: %.1f ms\n", Paused - Floor,
              Repainting - Floor);
  return 0;
}
