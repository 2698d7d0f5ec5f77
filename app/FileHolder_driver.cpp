// Holds a file open for writing, as another program would, until its standard input ends; for the
// end-to-end checks of files other programs hold.
//
//   sigrove-file-holder FILE none|read
//
// "none" lets other programs do nothing with the file; "read" lets them read and write it (an editor, a
// logger). Prints "holding" once the file is open; exits 1 when it cannot open it, 2 on a wrong command line.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr || count != 3 ||
      (std::wcscmp(args[2], L"none") != 0 && std::wcscmp(args[2], L"read") != 0)) {
    std::fprintf(stderr, "usage: sigrove-file-holder FILE none|read\n");
    return 2;
  }
  const DWORD share = std::wcscmp(args[2], L"read") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  const HANDLE file =
      ::CreateFileW(args[1], GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ::LocalFree(args);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "sigrove-file-holder: cannot open the file (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  char buffer[256];
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
