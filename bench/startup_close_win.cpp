// Closes a top-level window by its title as a user would (WM_CLOSE) and waits until its process has ended:
// the start-up benchmark runs one program at a time.   sigrove-close-window TITLE [TIMEOUT_MS]

#include <windows.h>

#include <cwchar>
#include <cstdlib>

namespace {

// The visible top-level window of that exact title (a program may keep a hidden one of the same name).
HWND FindVisible(const wchar_t* Title) {
  struct TSearch {
    const wchar_t* Title;
    HWND Found;
  } search{Title, nullptr};
  ::EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(Param);
        wchar_t text[256];
        if (::IsWindowVisible(Window) && ::GetWindowTextW(Window, text, 256) > 0 &&
            std::wcscmp(text, s->Title) == 0) {
          s->Found = Window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const DWORD timeout = argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 10000;
  const ULONGLONG end = ::GetTickCount64() + timeout;
  HWND window = nullptr;
  while ((window = FindVisible(argv[1])) == nullptr) {
    if (::GetTickCount64() > end) return 1;
    ::Sleep(20);
  }
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  if (process == nullptr) return 0;
  const ULONGLONG now = ::GetTickCount64();
  const DWORD rc = ::WaitForSingleObject(process, now < end ? static_cast<DWORD>(end - now) : 0);
  ::CloseHandle(process);
  return rc == WAIT_OBJECT_0 ? 0 : 1;
}
