// Sigrove: tells what a file really is from its leading bytes.
//
// Sigrove.exe [FILE...] opens the first existing FILE at start, as Explorer's "Open with" and a drop on
// the program's icon pass it.

#include "app/Program.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace {

std::vector<plat::String> CommandLinePaths() {
  std::vector<plat::String> paths;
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
