// Standard streams on POSIX systems: bytes in, bytes out.

#include "cli/Console.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

class TFdSink : public TTextSink {
public:
  TFdSink(int Fd, bool Buffered) : FFd(Fd), FBuffered(Buffered) {}
  ~TFdSink() override {
    try {
      Flush();
    } catch (const EWriteFailure&) {
    }
  }

  void Write(std::string_view Text) override {
    if (FFailed) return;
    FBuffer.append(Text);
    if (!FBuffered || FBuffer.size() >= 64 * 1024) Flush();
  }

  // A failed write (a full disk, a reader gone with SIGPIPE ignored) is raised once; the rest is dropped.
  void Flush() override {
    std::size_t done = 0;
    while (!FFailed && done < FBuffer.size()) {
      const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        FFailed = true;
        FBuffer.clear();
        throw EWriteFailure(n == 0         ? "nothing could be written"
                            : errno == EPIPE ? "the reader has gone (broken pipe)"
                                             : std::generic_category().message(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    FBuffer.clear();
  }

private:
  int FFd;
  bool FBuffered;
  bool FFailed = false;
  std::string FBuffer;
};

// Why standard input cannot be read, in a person's words.
std::string InputFailure(int Error) {
  switch (Error) {
  case EBADF:
    return "standard input could not be read: it is not open";
  case EISDIR:
    return "standard input could not be read: it is a folder";
  case EACCES:
  case EPERM:
    return "standard input could not be read: Access is denied";
  default:
    return "standard input could not be read: " + std::generic_category().message(Error);
  }
}

// Reads standard input straight from its descriptor in large blocks, so that the run can tell when the next
// line would make it wait.
class TStdinLines : public TLineSource {
public:
  bool ReadLine(TNativeString& Line) override {
    for (;;) {
      switch (FSplitter.Next(Line)) {
      case TLineSplitter::TNext::Line:
        return true;
      case TLineSplitter::TNext::TooLong:
        throw ELineTooLong("a line of standard input longer than any path (over " + std::to_string(kMaxInputLine) +
                           " bytes) was skipped");
      case TLineSplitter::TNext::Ended:
        return false;
      case TLineSplitter::TNext::NeedMore:
        Fill();
        break;
      }
    }
  }

  bool WouldWait() override {
    if (FSplitter.HasLine()) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) == 0;
  }

private:
  TLineSplitter FSplitter;
  char FBlock[64 * 1024];

  void Fill() {
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, FBlock, sizeof FBlock);
      if (got > 0) return FSplitter.Feed({FBlock, static_cast<std::size_t>(got)});
      if (got == 0) return FSplitter.End();
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EAGAIN) { // a descriptor left non-blocking by whoever shares it
        pollfd input{STDIN_FILENO, POLLIN, 0};
        ::poll(&input, 1, -1);
        continue;
      }
      FSplitter.End(); // nothing more comes from it

      throw EInputFailure(InputFailure(error));
    }
  }
};

} // namespace

TConsole OpenConsole() {
  // On a terminal each line shows at once; into a pipe or file, in large blocks.
  return {std::make_unique<TFdSink>(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 0),
          std::make_unique<TFdSink>(STDERR_FILENO, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
