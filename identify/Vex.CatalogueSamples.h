#pragma once
// The minimal file of a format that its row's "sample" field describes, so that every row can be shown to
// recognise its own. Internal to the catalogue.
//
//   patterns as in a "match" field, laid on zero bytes; "#N" makes the file at least N bytes long
//   "@zip entry;entry=stored data"   a Zip archive of stored entries, with its central directory
//   "@cfb clsid=hex;Stream;..."      a compound file whose root has that class, with the named streams

#include <cstdint>
#include <string_view>
#include <vector>

namespace vex::catalogue {

std::vector<std::uint8_t> BuildSample(std::string_view Recipe);

} // namespace vex::catalogue
