#pragma once
// The process's own standard streams as the portable part of sigrove-cli sees them.

#include "cli/Cli.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cli {

// A standard stream as a sink: text gathers here and goes to the system through FinalWrite, at once or,
// when Buffered, at 64 KiB and on Flush. FinalWrite writes all it is given or raises EWriteFailure; a
// failure is raised once and the text after it is dropped. Only the final write differs between systems
// and between a console and a pipe.
class TBufferedSink : public TTextSink {
public:
  using TFinalWrite = std::function<void(std::string_view Text)>;
  TBufferedSink(TFinalWrite FinalWrite, bool Buffered, std::function<bool()> Gone = {});
  // Writes what is left; a failure then has nobody left to report to.
  ~TBufferedSink() override;

  void Write(std::string_view Text) override;
  void Flush() override;
  bool Gone() override { return FGone && FGone(); }

private:
  TFinalWrite FFinalWrite;
  std::function<bool()> FGone;
  bool FBuffered;
  bool FFailed = false;
  std::string FBuffer;
};

// The next line Splitter gives, reading more input with Fill whenever it asks for it; false at the end of the
// input. A line longer than any path is skipped and raises ELineTooLong. Both systems' standard input.
bool NextInputLine(TLineSplitter& Splitter, std::string& Line, const std::function<void()>& Fill);

struct TConsole {
  std::unique_ptr<TTextSink> Out; // buffered; flushed at the end and before any diagnostic
  std::unique_ptr<TTextSink> Err; // written at once
  std::unique_ptr<TLineSource> In;
};

TConsole OpenConsole();

// Takes the signals that stop a run (SIGINT and SIGTERM, Ctrl+C and Ctrl+Break) for RequestStop, and a
// broken pipe as a failed write rather than the end of the process: a run that renames stops between two
// renames, with its output true. For TCliLimits::Renaming.
void CatchStopSignals();
// Ends the process as the signal it caught would have ended it, if one did (after the run wrote what it
// had); returns otherwise.
void EndAsSignalled();

} // namespace cli
