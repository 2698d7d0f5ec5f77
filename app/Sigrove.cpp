// Sigrove: tells what a file really is from its leading bytes.
//
// Sigrove.exe [FILE...] opens the first existing FILE at start, as Explorer's "Open with" and a drop on
// the program's icon pass it. Sigrove.exe --folder PATH opens the folder window on PATH as well.

#include "app/Program.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace {

// Whether anything follows the program's own name on the command line (which CommandLineToArgvW takes as
// it is up to the first space, or up to the closing quote when it starts with one).
bool HasArguments(const wchar_t* Line) {
  if (*Line == L'"') {
    for (++Line; *Line != 0 && *Line != L'"'; ++Line) {
    }
    if (*Line == L'"') ++Line;
  } else {
    while (*Line != 0 && *Line != L' ' && *Line != L'\t')
      ++Line;
  }
  while (*Line == L' ' || *Line == L'\t')
    ++Line;
  return *Line != 0;
}

std::vector<plat::String> CommandLinePaths() {
  std::vector<plat::String> paths;
  // Started with no file: the shell's library, which parses the line, is not loaded before the first frame.
  if (!HasArguments(::GetCommandLineW())) return paths;
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr) return paths;
  for (int i = 1; i < count; ++i)
    paths.emplace_back(args[i]);
  ::LocalFree(args);
  return paths;
}

} // namespace

int main() {
  return app::RunProgram(CommandLinePaths());
}
