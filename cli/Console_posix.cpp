// Standard streams on POSIX systems: bytes in, bytes out.

#include "cli/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace cli {

namespace {

class TFdSink : public TTextSink {
public:
  TFdSink(int Fd, bool Buffered) : FFd(Fd), FBuffered(Buffered) {}
  ~TFdSink() override { Flush(); }

  void Write(std::string_view Text) override {
    FBuffer.append(Text);
    if (!FBuffered || FBuffer.size() >= 64 * 1024) Flush();
  }

  void Flush() override {
    std::size_t done = 0;
    while (done < FBuffer.size()) {
      const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break; // the reader went away; nothing more can be said
      done += static_cast<std::size_t>(n);
    }
    FBuffer.clear();
  }

private:
  int FFd;
  bool FBuffered;
  std::string FBuffer;
};

class TStdinLines : public TLineSource {
public:
  ~TStdinLines() override { std::free(FLine); }

  bool ReadLine(TNativeString& Line) override {
    const ssize_t n = ::getline(&FLine, &FCapacity, stdin);
    if (n < 0) return false;
    Line.assign(FLine, static_cast<std::size_t>(n));
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
      Line.pop_back();
    return true;
  }

private:
  char* FLine = nullptr;
  std::size_t FCapacity = 0;
};

} // namespace

TConsole OpenConsole() {
  return {std::make_unique<TFdSink>(STDOUT_FILENO, true), std::make_unique<TFdSink>(STDERR_FILENO, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
