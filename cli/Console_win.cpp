// Standard streams on Windows: a console takes UTF-16, a pipe or file gets UTF-8.

#include "cli/Console.h"

#include "platform/SysUtils.h"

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
      Buffered);
}

// Lines typed at a console arrive as UTF-16; lines piped in are UTF-8 (a leading byte-order mark is
// dropped).
class TStdinLines : public TLineSource {
public:
  TStdinLines() : FHandle(::GetStdHandle(STD_INPUT_HANDLE)), FConsole(IsConsole(FHandle)) {}

  bool ReadLine(TNativeString& Line) override {
    for (;;) {
      const auto end = FPending.find(L'\n');
      if (end != std::wstring::npos) {
        Line = FPending.substr(0, end);
        FPending.erase(0, end + 1);
        break;
      }
      if (!Fill()) {
        if (FPending.empty()) return false;
        Line = std::move(FPending);
        FPending.clear();
        break;
      }
    }
    while (!Line.empty() && Line.back() == L'\r')
      Line.pop_back();
    return true;
  }

private:
  HANDLE FHandle;
  bool FConsole;
  bool FEnded = false;
  bool FFirst = true;
  std::string FBytes; // UTF-8 not yet decoded: a read may end inside a character
  std::wstring FPending;

  bool Fill() {
    if (FEnded || FHandle == nullptr || FHandle == INVALID_HANDLE_VALUE) return false;
    if (FConsole) {
      wchar_t buffer[4096];
      DWORD got = 0;
      if (!::ReadConsoleW(FHandle, buffer, 4096, &got, nullptr) || got == 0) {
        FEnded = true;
        return false;
      }
      FPending.append(buffer, got);
      // Ctrl+Z at the start of a line ends console input.
      const auto eof = FPending.find(L'\x1A');
      if (eof != std::wstring::npos) {
        FPending.resize(eof);
        FEnded = true;
      }
      return true;
    }
    char buffer[64 * 1024];
    DWORD got = 0;
    if (!::ReadFile(FHandle, buffer, sizeof buffer, &got, nullptr) || got == 0) {
      // The last line may lack its line break.
      FEnded = true;
      FPending += plat::Utf8ToWide(FBytes);
      FBytes.clear();
      return false;
    }
    FBytes.append(buffer, got);
    if (FFirst && FBytes.size() >= 3) {
      if (FBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) FBytes.erase(0, 3);
      FFirst = false;
    }
    // Decode up to the last line break only, so no character is cut in two.
    const auto lastBreak = FBytes.rfind('\n');
    if (lastBreak != std::string::npos) {
      FPending += plat::Utf8ToWide(std::string_view(FBytes).substr(0, lastBreak + 1));
      FBytes.erase(0, lastBreak + 1);
    }
    return true;
  }
};

} // namespace

TConsole OpenConsole() {
  return {HandleSink(STD_OUTPUT_HANDLE, true), HandleSink(STD_ERROR_HANDLE, false),
          std::make_unique<TStdinLines>()};
}

} // namespace cli
