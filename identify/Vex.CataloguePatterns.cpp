/*
 * Turns the pattern text of catalogue rows into offset, byte and mask records. ReadMatch cuts a
 * field into alternatives and passes each to ReadTerms, which calls ReadValue once per
 * offset=value term. The two readers share one cursor, which ReadValue leaves on the blank after
 * its value or at the end. Unreadable text ends in BadRow's exception, so no partial result is
 * returned.
 */
#include "identify/Vex.CataloguePatterns.h"

#include <stdexcept>

namespace vex::catalogue {

[[noreturn]] void BadRow(std::string_view Text) {
  throw std::logic_error("catalogue row: cannot read \"" + std::string(Text) + "\"");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one value at Text[At...] up to a blank outside quotes: hex pairs (optionally "&mask" pairs after
// them), 'text', i'text', u'text', concatenated.
void ReadValue(std::string_view Text, std::size_t& At, TPattern& Pattern) {
  bool inMask = false;
  std::size_t maskAt = 0;
  while (At < Text.size() && Text[At] != ' ') {
    char c = Text[At];
    if (c == '&') {
      // The mask's bytes apply to the value's bytes from its first.
      inMask = true;
      maskAt = 0;
      ++At;
      continue;
    }
    // Neither i nor u is a hex digit, so without a quote right after it the letter falls through
    // to the hex check and throws.
    const bool caseless = c == 'i' && At + 1 < Text.size() && Text[At + 1] == '\'';
    const bool wide = c == 'u' && At + 1 < Text.size() && Text[At + 1] == '\'';
    if (caseless || wide) c = Text[++At];
    if (c == '\'') {
      ++At;
      while (At < Text.size() && Text[At] != '\'') {
        char ch = Text[At++];
        if (ch == '\\' && At < Text.size()) {
          const char e = Text[At++];
          if (e == 'n')
            ch = '\n';
          else if (e == 'r')
            ch = '\r';
          else if (e == 't')
            ch = '\t';
          else if (e == 'x' && At + 1 < Text.size() && HexDigit(Text[At]) >= 0 &&
                   HexDigit(Text[At + 1]) >= 0) {
            ch = static_cast<char>(HexDigit(Text[At]) * 16 + HexDigit(Text[At + 1]));
            At += 2;
          } else
            ch = e;
        }
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        Pattern.Bytes += ch;
        // DF clears bit 20: a (61) and A (41) both mask to 41. Bytes keeps the case as written, so
        // a comparison has to mask both sides.
        Pattern.Mask += caseless && letter ? '\xDF' : '\xFF';
        if (wide) {
          Pattern.Bytes += '\0';
          Pattern.Mask += '\xFF';
        }
      }
      if (At == Text.size()) BadRow(Text);
      ++At;
      continue;
    }
    if (At + 1 >= Text.size() || HexDigit(c) < 0 || HexDigit(Text[At + 1]) < 0) BadRow(Text);
    const auto byte = static_cast<char>(HexDigit(c) * 16 + HexDigit(Text[At + 1]));
    At += 2;
    if (inMask) {
      // A mask may be shorter than its value but not longer: 1234&F0 gives the masks F0 FF.
      if (maskAt >= Pattern.Mask.size()) BadRow(Text);
      Pattern.Mask[maskAt++] = byte;
    } else {
      Pattern.Bytes += byte;
      Pattern.Mask += '\xFF';
    }
  }
  if (Pattern.Bytes.empty()) BadRow(Text);
}

std::vector<TAlternative> ReadMatch(std::string_view Text) {
  std::vector<TAlternative> alternatives;
  while (!Text.empty()) {
    // " | " separates alternatives; a quoted bar is part of a value.
    std::size_t split = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      if (Text[i] == '\'' && (i == 0 || Text[i - 1] != '\\')) quoted = !quoted;
      if (!quoted && Text.substr(i, 3) == " | ") {
        split = i;
        break;
      }
    }
    // A size term throws here, since a match field has no use for one.
    alternatives.push_back(ReadTerms(Text.substr(0, split), [&](std::size_t) { BadRow(Text); }));
    // A trailing separator leaves Text empty, which adds no further alternative.
    Text = split == std::string_view::npos ? std::string_view{} : Text.substr(split + 3);
  }
  return alternatives;
}

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> parts;
  while (!Text.empty()) {
    const auto at = Text.find(Separator);
    parts.push_back(Text.substr(0, at));
    // "a||b" gives a, an empty part and b, while "a|" gives only a. The parts are views into the
    // caller's text, which must outlive them.
    Text = at == std::string_view::npos ? std::string_view{} : Text.substr(at + 1);
  }
  return parts;
}

} // namespace vex::catalogue
