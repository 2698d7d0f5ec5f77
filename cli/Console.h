#pragma once
// The process's own standard streams as the portable part of sigrove-cli sees them.

#include "cli/Cli.h"

#include <memory>

namespace cli {

struct TConsole {
  std::unique_ptr<TTextSink> Out; // buffered; flushed at the end and before any diagnostic
  std::unique_ptr<TTextSink> Err; // written at once
  std::unique_ptr<TLineSource> In;
};

TConsole OpenConsole();

} // namespace cli
