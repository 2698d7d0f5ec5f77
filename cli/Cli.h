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
};

// Where the "-" argument reads paths from, one per line, without the line break.
class TLineSource {
public:
  virtual ~TLineSource() = default;
  virtual bool ReadLine(TNativeString& Line) = 0;
};

enum TExitCode : int {
  ExitIdentified = 0, // every file was identified
  ExitUnknown = 1,    // some file matched no signature
  ExitUsage = 2,      // the command line was wrong
  ExitUnreadable = 3, // some file (or folder) could not be read
  ExitWriteFailed = 4, // the output could not be written (a full disk, a closed pipe); the run stopped
};

// A sink that cannot take its text raises this, once; later writes to it are dropped.
class EWriteFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The sizes a run works within; the defaults suit any tree, and tests make them tiny to reach their ends.
struct TCliLimits {
  // Answers the walk may have pending with several jobs before it waits for the oldest; 0 takes 1,024 or
  // 64 per job, whichever is more.
  std::size_t Window = 0;
};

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
