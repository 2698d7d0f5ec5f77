#pragma once
// The record a run that renames writes (its text or JSON lines), read back for --undo.

#include "cli/Cli.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// One rename a record tells: the file's path before and after.
struct TRecordedRename {
  TNativeString From;
  TNativeString To;
};

// The rename a line of a record tells: a text line "renamed<TAB>OLD<TAB>NEW" (names escaped as EscapeName
// writes them), or a JSON line with "path" and "renamed_to" (their "_bytes" forms, when there, taking
// precedence: they hold the name exactly). Nothing for any other line: a file's own line, a dry run's,
// a file that was not renamed.
std::optional<TRecordedRename> ParseRecordLine(std::string_view Line);

// The string members at the top level of the one JSON object a line holds (sigrove-cli's own lines), each
// handed to Member with its escapes undone; other values (numbers, literals, the evidence) are skipped.
// False when the line is no such object.
bool ForEachJsonString(std::string_view Line,
                       const std::function<void(const std::string& Key, const std::string& Value)>& Member);

// A name's own units from the hex of a "_bytes" member: bytes on Linux, UTF-16 code units (little-endian) on
// Windows. Nothing when the hex is malformed.
std::optional<TNativeString> NativeOfHex(std::string_view Hex);

// A name as EscapeName wrote it, with its escapes undone. On Windows, where a backslash separates folders
// and is written as it is, only \xHH for a byte that no plain character gives (0x7F and up) is an escape:
// Windows names hold no control characters.
std::string UnescapeName(std::string_view Escaped);

} // namespace cli
