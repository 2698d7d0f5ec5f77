// Standard streams on POSIX systems: bytes in, bytes out.

#include "cli/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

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

class TStdinLines : public TLineSource {
public:
  ~TStdinLines() override { std::free(FLine); }

  bool ReadLine(TNativeString& Line) override {
    const ssize_t n = ::getline(&FLine, &FCapacity, stdin);
    if (n < 0) return false;
    Line.assign(FLine, static_cast<std::size_t>(n));
    // A byte-order mark before the first path is no part of it (Windows editors write one).
    if (FFirst && Line.starts_with("\xEF\xBB\xBF")) Line.erase(0, 3);
    FFirst = false;
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
      Line.pop_back();
    return true;
  }

private:
  char* FLine = nullptr;
  bool FFirst = true;
  std::size_t FCapacity = 0;
};

} // namespace

TConsole OpenConsole() {
  return {FdSink(STDOUT_FILENO, true), FdSink(STDERR_FILENO, false), std::make_unique<TStdinLines>()};
}

} // namespace cli
