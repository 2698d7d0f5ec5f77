// Standard streams on POSIX systems: bytes in, bytes out.

#include "cli/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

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
  return {std::make_unique<TFdSink>(STDOUT_FILENO, true), std::make_unique<TFdSink>(STDERR_FILENO, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
