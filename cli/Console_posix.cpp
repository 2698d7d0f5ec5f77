// Standard streams on POSIX systems: bytes in, bytes out.

#include "cli/Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace cli {

namespace {

// SIGPIPE was left at its default when the run began: a broken pipe then ends the process by it, after the
// run has put its record right.
bool GPipeKills = false;
std::atomic<bool> GPipeBroke{false};

// The final write of a standard stream: a failure (a full disk, a reader gone with SIGPIPE ignored) raises.
std::unique_ptr<TTextSink> FdSink(int Fd, bool Buffered) {
  return std::make_unique<TBufferedSink>(
      [Fd](std::string_view Text) {
        std::size_t done = 0;
        while (done < Text.size()) {
          const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0 && errno == EPIPE) GPipeBroke = true;
          if (n <= 0)
            throw EWriteFailure(n == 0           ? "nothing could be written"
                                : errno == EPIPE ? "the reader has gone (broken pipe)"
                                                 : std::generic_category().message(errno));
          done += static_cast<std::size_t>(n);
        }
      },
      Buffered,
      [Fd] {
        // The write end of a pipe whose reader has gone reports an error without anything written.
        pollfd out{Fd, POLLOUT, 0};
        const bool gone = ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
        // What the next write would meet: the run ends as a broken pipe ends it.
        if (gone) GPipeBroke = true;
        return gone;
      });
}

extern "C" void OnStopSignal(int Signal) {
  RequestStop(Signal);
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

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    // A signal ignored by whoever started the run stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      ::sigaction(signal, &action, nullptr);
  }
  struct sigaction pipe {};
  if (::sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) {
    GPipeKills = true;
    ::signal(SIGPIPE, SIG_IGN);
  }
}

void EndAsSignalled() {
  int signal = StopRequested();
  if (signal == 0 && GPipeKills && GPipeBroke) signal = SIGPIPE;
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

TConsole OpenConsole() {
  // On a terminal each line shows at once; into a pipe or file, in large blocks.
  return {FdSink(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 0), FdSink(STDERR_FILENO, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
