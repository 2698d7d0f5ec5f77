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

// The final write of a standard stream: a failure (a full disk, a reader gone with SIGPIPE ignored) raises.
std::unique_ptr<TTextSink> FdSink(int Fd, bool Buffered) {
  return std::make_unique<TBufferedSink>(
      [Fd](std::string_view Text) {
        std::size_t done = 0;
        while (done < Text.size()) {
          const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0)
            throw EWriteFailure(n == 0         ? "nothing could be written"
                                : errno == EPIPE ? "the reader has gone (broken pipe)"
                                                 : std::generic_category().message(errno));
          done += static_cast<std::size_t>(n);
        }
      },
      Buffered);
}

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
    return NextInputLine(FSplitter, Line, [this] { Fill(); });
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
  return {FdSink(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 0), FdSink(STDERR_FILENO, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
