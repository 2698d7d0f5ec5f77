#include "cli/Console.h"

#include <utility>

namespace cli {

TBufferedSink::TBufferedSink(TFinalWrite FinalWrite, bool Buffered)
    : FFinalWrite(std::move(FinalWrite)), FBuffered(Buffered) {}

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
    FFailed = true;
    FBuffer.clear();
    throw;
  }
  FBuffer.clear();
}

} // namespace cli
