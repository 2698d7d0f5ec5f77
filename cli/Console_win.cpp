// Standard streams on Windows: a console takes UTF-16, a pipe or file gets UTF-8.

#include "cli/Console.h"

#include "platform/SysUtils.h"

#include <string>

#include <windows.h>

#include <algorithm>

namespace cli {

namespace {

bool IsConsole(HANDLE Handle) {
  DWORD mode = 0;
  return Handle != nullptr && Handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(Handle, &mode);
}

// The reason of a failed write, for the one line that reports it.
std::string WriteFailureReason(DWORD Error) {
  if (Error == ERROR_BROKEN_PIPE || Error == ERROR_NO_DATA || Error == ERROR_PIPE_NOT_CONNECTED)
    return "the reader has gone (broken pipe)";
  return plat::WideToUtf8(plat::SystemErrorText(Error));
}

// The final write of a standard stream: a console takes UTF-16 (WriteConsoleW), a pipe or file the UTF-8
// bytes; a failure (a full disk, a reader gone) raises. A process without the stream drops the text.
std::unique_ptr<TTextSink> HandleSink(DWORD Which, bool Buffered) {
  const HANDLE handle = ::GetStdHandle(Which);
  const bool console = IsConsole(handle);
  return std::make_unique<TBufferedSink>(
      [handle, console](std::string_view Text) {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
        if (console) {
          const std::wstring wide = plat::Utf8ToWide(Text);
          std::size_t done = 0;
          while (done < wide.size()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
            if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0)
              throw EWriteFailure(WriteFailureReason(::GetLastError()));
            done += written;
          }
          return;
        }
        std::size_t done = 0;
        while (done < Text.size()) {
          DWORD written = 0;
          const auto chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - done, 1u << 20));
          if (!::WriteFile(handle, Text.data() + done, chunk, &written, nullptr) || written == 0)
            throw EWriteFailure(WriteFailureReason(::GetLastError()));
          done += written;
        }
      },
      // On a console each line shows at once.
      Buffered && !console);
}

// Lines typed at a console arrive as UTF-16; lines piped in are UTF-8 (a leading byte-order mark is
// dropped). Both are cut into lines as UTF-8, and only a line taken is converted.
class TStdinLines : public TLineSource {
public:
  TStdinLines()
      : FHandle(::GetStdHandle(STD_INPUT_HANDLE)), FConsole(IsConsole(FHandle)),
        FPipe(!FConsole && FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE &&
              ::GetFileType(FHandle) == FILE_TYPE_PIPE) {}

  bool ReadLine(TNativeString& Line) override {
    if (!NextInputLine(FSplitter, FLine, [this] { Fill(); })) return false;
    Line = plat::Utf8ToWide(FLine);
    return true;
  }

  bool WouldWait() override {
    if (FSplitter.HasLine()) return false;
    if (FConsole) return true;
    if (!FPipe) return false;
    // WORKAROUND(wine): a pipe that cannot be asked (Wine's view of a Unix pipe) is taken to make the run
    // wait: the answers are then written once per block of input. Remove when Wine's PeekNamedPipe answers
    // for every pipe.
    DWORD available = 0;
    return !::PeekNamedPipe(FHandle, nullptr, 0, nullptr, &available, nullptr) || available == 0;
  }

private:
  HANDLE FHandle;
  bool FConsole;
  bool FPipe;
  TLineSplitter FSplitter;
  std::string FLine;
  wchar_t FHeldUnit = 0; // a high surrogate whose pair the next console read brings

  void Fill() {
    if (FHandle == nullptr || FHandle == INVALID_HANDLE_VALUE) {
      FSplitter.End();
      throw EInputFailure("standard input could not be read: it is not open");
    }
    if (FConsole) {
      wchar_t buffer[4096];
      DWORD got = 0;
      if (!::ReadConsoleW(FHandle, buffer + 1, 4095, &got, nullptr) || got == 0) return FSplitter.End();
      std::wstring_view typed(buffer + 1, got);
      if (FHeldUnit != 0) {
        buffer[0] = FHeldUnit;
        typed = std::wstring_view(buffer, got + 1);
        FHeldUnit = 0;
      }
      // Ctrl+Z at the start of a line ends console input.
      const auto eof = typed.find(L'\x1A');
      if (eof != std::wstring_view::npos) typed = typed.substr(0, eof);
      if (eof == std::wstring_view::npos && !typed.empty() && typed.back() >= 0xD800 &&
          typed.back() <= 0xDBFF) {
        FHeldUnit = typed.back();
        typed.remove_suffix(1);
      }
      FSplitter.Feed(plat::WideToUtf8(std::wstring(typed)));
      if (eof != std::wstring_view::npos) FSplitter.End();
      return;
    }
    DWORD got = 0;
    if (!::ReadFile(FHandle, FBlock, sizeof FBlock, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      FSplitter.End();
      // The writer of a pipe closing its end is the end of the input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return;
      throw EInputFailure("standard input could not be read: " +
                          (error == ERROR_ACCESS_DENIED ? std::string("Access is denied")
                                                        : plat::WideToUtf8(plat::SystemErrorText(error))));
    }
    if (got == 0) return FSplitter.End();
    FSplitter.Feed({FBlock, got});
  }

  char FBlock[64 * 1024];
};

} // namespace

namespace {

BOOL WINAPI OnConsoleStop(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT) return FALSE;
  RequestStop(static_cast<int>(Event) + 1);
  return TRUE;
}

} // namespace

void CatchStopSignals() {
  ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

void EndAsSignalled() {
  // What a console program stopped by Ctrl+C ends with.
  if (StopRequested() != 0) ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

TConsole OpenConsole() {
  return {HandleSink(STD_OUTPUT_HANDLE, true), HandleSink(STD_ERROR_HANDLE, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
