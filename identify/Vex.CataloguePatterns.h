#pragma once
// The byte patterns of the catalogue's rows, as their "match" and "sample" fields write them. Internal to the
// catalogue.
//
// Terms, all of which must hold, separated by blanks: "0='RIFF' 8='WAVE'". A term is offset=value; an
// offset below zero counts from the file's end. Values are hex pairs (with "&mask" pairs after them, applied
// from the value's first byte), 'text' with \n \r \t \xHH escapes, i'text' for any case of ASCII letters,
// u'text' for UTF-16LE, concatenated. Alternatives are separated by " | "; a quoted bar is part of a value.
// A row that cannot be read is a fault of the program, found by the first identification (and by the tests).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex::catalogue {

struct TPattern {
  std::int64_t Offset = 0; // below zero: from the end
  std::string Bytes;
  std::string Mask; // one byte per byte of Bytes
};
using TAlternative = std::vector<TPattern>;

// Throws std::logic_error naming the text.
[[noreturn]] void BadRow(std::string_view Text);

// 0-15 for a hex digit, else -1.
int HexDigit(char c);

// Reads one value at Text[At...] up to a blank outside quotes into Pattern, and moves At past it.
void ReadValue(std::string_view Text, std::size_t& At, TPattern& Pattern);

// "offset=value" terms separated by blanks; "#N" terms are handed to SizeTerm.
template <class TSizeTerm> std::vector<TPattern> ReadTerms(std::string_view Text, TSizeTerm SizeTerm) {
  std::vector<TPattern> terms;
  std::size_t at = 0;
  while (at < Text.size()) {
    if (Text[at] == ' ') {
      ++at;
      continue;
    }
    if (Text[at] == '#') {
      std::size_t n = 0;
      while (++at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
        n = n * 10 + static_cast<std::size_t>(Text[at] - '0');
      SizeTerm(n);
      continue;
    }
    TPattern pattern;
    const bool negative = Text[at] == '-';
    if (negative) ++at;
    std::int64_t offset = 0;
    const auto digits = at;
    while (at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
      offset = offset * 10 + (Text[at++] - '0');
    if (at == digits || at == Text.size() || Text[at] != '=') BadRow(Text);
    ++at;
    pattern.Offset = negative ? -offset : offset;
    ReadValue(Text, at, pattern);
    terms.push_back(std::move(pattern));
  }
  return terms;
}

// The alternatives of a "match" field; an empty field has none.
std::vector<TAlternative> ReadMatch(std::string_view Text);

// Text cut at each Separator.
std::vector<std::string_view> Split(std::string_view Text, char Separator);

} // namespace vex::catalogue
