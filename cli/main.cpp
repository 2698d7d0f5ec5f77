// sigrove-cli's entry: the arguments as the system gives them (UTF-16 on Windows) and the standard streams.

#include "cli/Cli.h"
#include "cli/Console.h"

#include <exception>

namespace {

int Run(std::vector<cli::TNativeString> Args) {
  auto console = cli::OpenConsole();
  try {
    cli::TCliLimits limits;
    limits.Renaming = cli::CatchStopSignals;
    const int code = cli::RunCli(Args, *console.In, *console.Out, *console.Err, limits);
    console.Out->Flush();
    cli::EndAsSignalled();
    return code;
  } catch (const std::exception& e) {
    try {
      console.Out->Flush();
      console.Err->Write(std::string("sigrove-cli: ") + e.what() + "\n");
    } catch (const std::exception&) {
    }
    return cli::ExitUnreadable;
  }
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return Run({argv + 1, argv + argc});
}
#else
int main(int argc, char** argv) {
  return Run({argv + 1, argv + argc});
}
#endif
