#pragma once
// The record a run that renames writes (its text or JSON lines), read back for --undo.

#include "cli/Cli.h"

#include <optional>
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

// A name as EscapeName wrote it, with its escapes undone. On Windows, where a backslash separates folders
// and is written as it is, only \xHH for a byte that no plain character gives (0x7F and up) is an escape:
// Windows names hold no control characters.
std::string UnescapeName(std::string_view Escaped);

} // namespace cli
