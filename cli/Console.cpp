/*
 * Gathers output text and passes it on to a caller-supplied final write, and turns blocks of input
 * into lines. The platform code supplies both ends: the final write, and a Fill that feeds the
 * splitter. A sink belongs to one stream and remembers its first failure, which turns later writes
 * and flushes into no-ops.
 */
#include "cli/Console.h"

#include <string>
#include <utility>

namespace cli {

TBufferedSink::TBufferedSink(TFinalWrite FinalWrite, bool Buffered, std::function<bool()> Gone)
    : FFinalWrite(std::move(FinalWrite)), FGone(std::move(Gone)), FBuffered(Buffered) {}

TBufferedSink::~TBufferedSink() {
  try {
    Flush();
  } catch (const EWriteFailure&) {
  }
}

// Callers write whole lines, so a flush never splits a character.
void TBufferedSink::Write(std::string_view Text) {
  if (FFailed) return;
  FBuffer.append(Text);
  if (!FBuffered || FBuffer.size() >= 64 * 1024) Flush();
}

void TBufferedSink::Flush() {
  if (FFailed || FBuffer.empty()) return;
  try {
    FFinalWrite(FBuffer);
  } catch (const EWriteFailure&) {
    // Set before rethrowing, so that the destructor's Flush returns at once instead of trying the
    // dead stream again.
    FFailed = true;
    FBuffer.clear();
    throw;
  }
  FBuffer.clear();
}

bool NextInputLine(TLineSplitter& Splitter, std::string& Line, const std::function<void()>& Fill) {
  for (;;) {
    switch (Splitter.Next(Line)) {
    case TLineSplitter::TNext::Line:
      return true;
    case TLineSplitter::TNext::TooLong:
      throw ELineTooLong("a line of standard input longer than any path (over " +
                         std::to_string(kMaxInputLine) + " bytes) was skipped");
    case TLineSplitter::TNext::Ended:
      return false;
    case TLineSplitter::TNext::NeedMore:
      // Fill has to feed the splitter, end it or throw; if it did none of these, the loop would
      // spin on NeedMore.
      Fill();
      break;
    }
  }
}

} // namespace cli
