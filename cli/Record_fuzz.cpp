// Feeds arbitrary lines to the reader of a record (--undo takes any file it is given): a line is a rename or
// nothing, never a crash; a name read back is never empty; and a name a text line escapes reads back as it
// was.

#include "cli/Cli.h"
#include "cli/Record.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  if (const auto rename = cli::ParseRecordLine(bytes)) Require(!rename->From.empty() && !rename->To.empty());
  // Whatever a name holds, its escaped form has no line break or tab and reads back byte for byte.
  const auto escaped = cli::EscapeName(bytes);
  Require(escaped.find_first_of("\n\r\t") == std::string::npos);
  Require(cli::UnescapeName(escaped) == bytes);
  // A record line made of it is read back as the same two names.
  if (!bytes.empty()) {
    const auto line = "renamed\t" + escaped + "\t" + escaped + ".gif";
    const auto rename = cli::ParseRecordLine(line);
    Require(rename && rename->From == std::string(bytes) && rename->To == std::string(bytes) + ".gif");
  }
  return 0;
}
