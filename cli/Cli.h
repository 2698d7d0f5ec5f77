#pragma once
// sigrove-cli: names the type of each file it is given, one line per file, for scripts.
// The console itself (arguments, standard streams, code pages) stays in Console_*.cpp; this part is
// portable and is driven with in-memory streams by its tests.

#include "identify/Vex.Types.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A path or argument as the system hands it over: UTF-16 on Windows, bytes elsewhere.
using TNativeString = std::filesystem::path::string_type;

// Where text goes; always UTF-8 (on Linux, path bytes are passed through as they are).
class TTextSink {
public:
  virtual ~TTextSink() = default;
  virtual void Write(std::string_view Text) = 0;
  virtual void Flush() {}
  // Whether nothing written could arrive any more (the reader of a pipe has gone), as far as the system
  // tells without writing.
  virtual bool Gone() { return false; }
};

// Standard input could not be read (not open, a folder, a device that failed): no more lines come from it.
class EInputFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A line of standard input longer than any path: skipped, converting nothing; the lines after it follow.
class ELineTooLong : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where the "-" argument reads paths from, one per line, without the line break. Raises EInputFailure
// when the input cannot be read, ELineTooLong for a line it skipped.
class TLineSource {
public:
  virtual ~TLineSource() = default;
  virtual bool ReadLine(TNativeString& Line) = 0;
  // Whether the next ReadLine would wait for more input (a slow producer, a person typing): the run then
  // writes every answer it has first.
  virtual bool WouldWait() { return false; }
};

// The longest line of standard input taken as a path (a Windows path of 32,767 UTF-16 units in UTF-8).
inline constexpr std::size_t kMaxInputLine = 128 * 1024;

// Cuts bytes read from standard input into lines: a byte-order mark before the first line is dropped
// (however the reads cut it), a line ends at LF (a CR just before it belongs to a CRLF line end), the
// last line may lack its LF, and a line longer than MaxLine is skipped as it arrives, never held whole.
class TLineSplitter {
public:
  explicit TLineSplitter(std::size_t MaxLine = kMaxInputLine) : FMaxLine(MaxLine) {}
  enum class TNext { Line, TooLong, NeedMore, Ended };
  // Bytes as read; End() once the input has ended.
  void Feed(std::string_view Bytes);
  void End() { FEnded = true; }
  // The next line (UTF-8 or the system's bytes, without its line end), or what stops one.
  TNext Next(std::string& Line);
  // Whether a whole line (or the end) waits in the buffer, so that Next answers without more input.
  bool HasLine() const;

private:
  std::size_t FMaxLine;
  std::string FBuffer;
  std::size_t FStart = 0; // the first byte not yet handed out
  bool FFirst = true;     // the byte-order mark is still to be looked for
  bool FSkipping = false; // inside an over-long line, dropping bytes up to its LF
  bool FTooLong = false;  // an over-long line is still to be reported
  bool FEnded = false;
};

enum TExitCode : int {
  ExitIdentified = 0,  // every file was identified
  ExitUnknown = 1,     // some file matched no signature
  ExitUsage = 2,       // the command line was wrong
  ExitUnreadable = 3,  // some file (or folder) could not be read
  ExitWriteFailed = 4, // the output could not be written (a full disk, a closed pipe); the run stopped
};

// A sink that cannot take its text raises this, once; later writes to it are dropped.
class EWriteFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The sizes a run works within; the defaults suit any tree, and tests make them tiny to reach their ends.
struct TCliLimits {
  // Answers the walk may have pending with several jobs before it waits for the oldest; 0 takes 4,096 (a
  // file that takes milliseconds to read holds up no job meanwhile) or 8 per job (what a worker takes at
  // least), whichever is more.
  std::size_t Window = 0;
  // The most bytes of entries a folder listed ahead of the walk may hold; a wider folder is listed by the
  // walk when it gets there. 0 takes 512 KiB.
  std::size_t ListingBytes = 0;
  // Called once before a run that renames begins: the console then takes the signals to stop (SIGINT,
  // SIGTERM, Ctrl+C) for RequestStop, so that a rename under way and its line are finished first.
  void (*Renaming)() = nullptr;
};

// Asks the run to stop before its next rename; safe in a signal handler. The run then ends with the
// lines of every rename it made written.
void RequestStop(int Signal) noexcept;
// The signal that asked to stop, or 0.
int StopRequested() noexcept;

// Runs the program on the arguments after the program's name and answers its exit code.
int RunCli(const std::vector<TNativeString>& Args, TLineSource& Input, TTextSink& Out, TTextSink& Err,
           const TCliLimits& Limits = {});

// A JSON string literal, quotes included; invalid UTF-8 becomes U+FFFD so the line stays valid JSON.
std::string JsonString(std::string_view Utf8);

// A name for a line of text: a control character becomes \t, \n, \r or \xHH, and a backslash that
// cannot separate folders (any backslash but on Windows) becomes \\, so that every name stays on one line
// and can be told back. Other bytes pass as they are.
std::string EscapeName(std::string_view Name);
// The same, appended to Out.
void AppendEscapedName(std::string& Out, std::string_view Name);

} // namespace cli
