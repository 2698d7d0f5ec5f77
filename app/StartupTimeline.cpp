#include "app/StartupTimeline.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace app {

namespace {

struct TTimeline {
  bool Enabled = false;
  HANDLE Out = INVALID_HANDLE_VALUE;
  ULONGLONG Created = 0; // the process's creation, in 100 ns units of the system clock

  TTimeline() {
    wchar_t target[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"SIGROVE_STARTUP_TIMELINE", target, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    if (std::wstring(target) == L"-")
      Out = ::GetStdHandle(STD_ERROR_HANDLE);
    else
      Out = ::CreateFileW(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Out == nullptr || Out == INVALID_HANDLE_VALUE) return;
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user)) return;
    Created = ULARGE_INTEGER{{creation.dwLowDateTime, creation.dwHighDateTime}}.QuadPart;
    Enabled = true;
    Write("process start", Created);
  }

  void Write(const char* Step, ULONGLONG At) const {
    char line[160];
    const double ms = static_cast<double>(static_cast<long long>(At - Created)) / 10000.0;
    const int n = std::snprintf(line, sizeof line, "%9.1f ms  %s\r\n", ms, Step);
    DWORD written = 0;
    if (n > 0) ::WriteFile(Out, line, static_cast<DWORD>(n), &written, nullptr);
  }
};

} // namespace

void StartupMark(const char* Step) {
  static const TTimeline timeline;
  if (!timeline.Enabled) return;
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  timeline.Write(Step, ULARGE_INTEGER{{now.dwLowDateTime, now.dwHighDateTime}}.QuadPart);
}

} // namespace app

#ifdef __GNUC__
namespace {
// Before any other static object of the program is made: the time the system took to load it and the
// libraries it imports, apart from the program's own static set-up.
struct TLoadedMark {
  TLoadedMark() { app::StartupMark("libraries loaded"); }
};
__attribute__((init_priority(101))) const TLoadedMark LoadedMark;
} // namespace
#endif
