/*
 * Reads a rename record back one line at a time, giving the two paths of each rename.
 * ParseRecordLine picks the form by how the line starts: a text line is cut at its tab and each
 * half goes through UnescapeName, while a JSON line goes through TJsonLine, which hands over its
 * top-level strings, with HexUnits decoding the exact names. A line that breaks its form yields
 * nothing rather than half a rename. No state outlives a call: TJsonLine holds a view of the line
 * and a position that only moves forward.
 */
#include "cli/Record.h"

#include "platform/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>

namespace cli {

namespace {

// Takes either case. Callers must test for -1 before combining digits.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The name a line holds as UTF-8 (or, on Linux, the name's bytes), as the system takes it.
TNativeString NativeOf(const std::string& Name) {
#ifdef _WIN32
  return plat::Utf8ToWide(Name);
#else
  return Name;
#endif
}

// A name's own units from the hex of "path_bytes": bytes on Linux, UTF-16 code units (little-endian) on
// Windows. Nothing when the hex is malformed.
std::optional<TNativeString> HexUnits(std::string_view Hex) {
  // Checked first, so that Hex[i + 1] below stays in range.
  if (Hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < Hex.size(); i += 2) {
    const int high = HexDigit(Hex[i]), low = HexDigit(Hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
#ifdef _WIN32
  // A unit takes two bytes, so four hex digits: "4100" is the bytes 41 00 and the unit 0x0041.
  if (bytes.size() % 2 != 0) return std::nullopt;
  TNativeString name;
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    name += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return name;
#else
  return bytes;
#endif
}

// A small reader of one JSON object a line: the string members at its top level, other values skipped.
class TJsonLine {
public:
  // Keeps a view, so the text must outlive the reader.
  explicit TJsonLine(std::string_view Text) : FText(Text) {}

  // Calls Member(key, value) for every string member; false when the line is no JSON object.
  template <class TMember> bool Members(TMember&& Member) {
    // Member may already have run for earlier strings when a later part turns out malformed, so a
    // caller must drop what it collected on false. Reading stops at the closing brace; what
    // follows it is not looked at.
    Space();
    if (!Take('{')) return false;
    Space();
    if (Take('}')) return true;
    for (;;) {
      std::string key, value;
      Space();
      if (!String(key)) return false;
      Space();
      if (!Take(':')) return false;
      Space();
      if (Peek() == '"') {
        if (!String(value)) return false;
        Member(key, value);
      } else if (!Skip()) {
        return false;
      }
      Space();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

private:
  std::string_view FText;
  std::size_t FAt = 0;

  // The end of the text reads as '\0', so Take fails there for any punctuation without a bounds
  // check of its own.
  char Peek() const { return FAt < FText.size() ? FText[FAt] : '\0'; }
  bool Take(char C) {
    if (Peek() != C) return false;
    ++FAt;
    return true;
  }
  void Space() {
    while (FAt < FText.size() &&
           (FText[FAt] == ' ' || FText[FAt] == '\t' || FText[FAt] == '\r' || FText[FAt] == '\n'))
      ++FAt;
  }

  bool Hex4(std::uint32_t& Unit) {
    if (FAt + 4 > FText.size()) return false;
    Unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(FText[FAt++]);
      if (digit < 0) return false;
      Unit = Unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // A string, its escapes undone: a \u pair of surrogates is one character, a lone surrogate U+FFFD.
  bool String(std::string& Out) {
    if (!Take('"')) return false;
    while (FAt < FText.size()) {
      const char c = FText[FAt++];
      if (c == '"') return true;
      if (c != '\\') {
        Out += c;
        continue;
      }
      if (FAt >= FText.size()) return false;
      switch (FText[FAt++]) {
      case '"':
        Out += '"';
        break;
      case '\\':
        Out += '\\';
        break;
      case '/':
        Out += '/';
        break;
      case 'b':
        Out += '\b';
        break;
      case 'f':
        Out += '\f';
        break;
      case 'n':
        Out += '\n';
        break;
      case 'r':
        Out += '\r';
        break;
      case 't':
        Out += '\t';
        break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!Hex4(unit)) return false;
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && FAt + 6 <= FText.size() && FText[FAt] == '\\' &&
            FText[FAt + 1] == 'u') {
          FAt += 2;
          std::uint32_t low = 0;
          if (!Hex4(low)) return false;
          code = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
          code = 0xFFFD;
        }
        plat::AppendUtf8(Out, code);
        break;
      }
      default:
        return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // Any other value: a number, true, false, null, an object or an array, strings inside it read whole.
  bool Skip() {
    // Stops on the comma or closer that ends the value without consuming it, since Members takes
    // that itself. In [1,{"a":2}], the depth goes 1, 2, 1, 0, and only the last comma ends the
    // value.
    int depth = 0;
    while (FAt < FText.size()) {
      const char c = Peek();
      if (c == '"') {
        // Read through String so that a bracket, comma or escaped quote inside it does not count.
        std::string ignored;
        if (!String(ignored)) return false;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (depth == 0) return true;
        --depth;
      }
      if (c == ',' && depth == 0) return true;
      ++FAt;
    }
    return depth == 0;
  }
};

} // namespace

std::optional<TNativeString> NativeOfHex(std::string_view Hex) {
  return HexUnits(Hex);
}

bool ForEachJsonString(std::string_view Line,
                       const std::function<void(const std::string& Key, const std::string& Value)>& Member) {
  return TJsonLine(Line).Members(Member);
}

std::string UnescapeName(std::string_view Escaped) {
  std::string out;
  for (std::size_t i = 0; i < Escaped.size(); ++i) {
    const char c = Escaped[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 == Escaped.size()) {
      out += c;
      continue;
    }
    const char e = Escaped[i + 1];
    // The length test comes before the digits are looked at, so a cut-off \x4 is not read past its
    // end.
    if (e == 'x' && i + 3 < Escaped.size() && HexDigit(Escaped[i + 2]) >= 0 &&
        HexDigit(Escaped[i + 3]) >= 0) {
      const int byte = HexDigit(Escaped[i + 2]) * 16 + HexDigit(Escaped[i + 3]);
#ifdef _WIN32
      // Here \x41 can be a folder separator and a name starting with x41, so the backslash is kept
      // and the rest follows as plain characters.
      if (byte < 0x7F) {
        out += c;
        continue;
      }
#endif
      out += static_cast<char>(byte);
      // With the loop's own step this passes all four characters of \xHH.
      i += 3;
      continue;
    }
#ifndef _WIN32
    // '\0' stands for no known escape; the backslash is then kept and the next character is read
    // on its own.
    const char plain = e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == '\\' ? '\\' : '\0';
    if (plain != '\0') {
      out += plain;
      // Passes the second character too: \\x41 must give \x41, not a backslash followed by a
      // decoded byte.
      ++i;
      continue;
    }
#endif
    out += c;
  }
  return out;
}

std::optional<TRecordedRename> ParseRecordLine(std::string_view Line) {
  // Left over when a file with CRLF line ends is split at LF; it would otherwise become part of
  // the new name.
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  constexpr std::string_view kText = "renamed\t";
  if (Line.starts_with(kText)) {
    Line.remove_prefix(kText.size());
    const auto tab = Line.find('\t');
    // Exactly two names, neither empty. A tab inside a name is written escaped, so a raw one can
    // only be the separator.
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == Line.size() ||
        Line.find('\t', tab + 1) != std::string_view::npos)
      return std::nullopt;
    // Unescaped only after the cut, or a tab belonging to a name would be taken for the separator.
    return TRecordedRename{NativeOf(UnescapeName(Line.substr(0, tab))),
                           NativeOf(UnescapeName(Line.substr(tab + 1)))};
  }
  if (!Line.starts_with('{')) return std::nullopt;
  std::optional<TNativeString> path, pathBytes, renamed, renamedBytes;
  TJsonLine json(Line);
  // A key that occurs twice keeps its last value. Malformed hex leaves the exact form unset, so
  // the plain one is used.
  const bool valid = json.Members([&](const std::string& Key, const std::string& Value) {
    if (Key == "path") path = NativeOf(Value);
    if (Key == "path_bytes") pathBytes = HexUnits(Value);
    if (Key == "renamed_to") renamed = NativeOf(Value);
    if (Key == "renamed_to_bytes") renamedBytes = HexUnits(Value);
  });
  if (!valid) return std::nullopt;
  // Applied after the whole line is read, so the order of the members does not matter.
  if (pathBytes) path = pathBytes;
  if (renamedBytes) renamed = renamedBytes;
  // Also turns away an empty "_bytes" string, which HexUnits decodes to an empty name.
  if (!path || !renamed || path->empty() || renamed->empty()) return std::nullopt;
  return TRecordedRename{*path, *renamed};
}

} // namespace cli
