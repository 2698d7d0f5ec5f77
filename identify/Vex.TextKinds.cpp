#include "identify/Vex.TextKinds.h"

#include "identify/Vex.Files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace vex {

namespace {

using SV = std::string_view;

// ---- Decoding --------------------------------------------------------------------------------------------

// The control characters text holds; any other, and NUL, make a block binary.
bool TextControl(std::uint32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1B;
}

char* AppendUtf8(char* Out, std::uint32_t c) {
  if (c < 0x80) {
    *Out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *Out++ = static_cast<char>(0xC0 | (c >> 6));
    *Out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *Out++ = static_cast<char>(0xE0 | (c >> 12));
    *Out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *Out++ = static_cast<char>(0xF0 | (c >> 18));
    *Out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *Out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return Out;
}

// How many of eight bytes, from the first, are printable ASCII (no high bit, nothing below blank, no DEL):
// most of a text. The borrow of the test may mark bytes after the first that fails, never one before it.
std::size_t PrintablePrefix(const std::uint8_t* Bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  std::uint64_t word;
  std::memcpy(&word, Bytes, 8);
  const std::uint64_t del = word ^ (0x7F * kOnes);
  const std::uint64_t bad = (word | ((word - 0x20 * kOnes) & ~word) | ((del - kOnes) & ~del)) & kHigh;
  return bad == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(bad)) / 8;
}

// Line ends, counted while decoding: a printable stretch holds none, so only the characters looked at one
// by one are counted.
struct TLineCount {
  std::size_t LF = 0, CR = 0, CRLF = 0;
  bool LastCR = false; // the last character counted was a CR

  void Add(std::uint32_t c) {
    if (c == '\n') {
      ++LF;
      if (LastCR) ++CRLF;
    }
    if (c == '\r') ++CR;
    LastCR = c == '\r';
  }
};

// Valid UTF-8 of text characters; a character cut at the end is dropped when Cut, else it is a fault.
// Answers how many bytes hold whole characters, or nullopt.
std::optional<std::size_t> CheckUtf8(std::span<const std::uint8_t> Bytes, bool Cut, TLineCount& Lines) {
  std::size_t at = 0;
  while (at < Bytes.size()) {
    if (at + 8 <= Bytes.size()) {
      if (const auto printable = PrintablePrefix(Bytes.data() + at); printable > 0) {
        at += printable;
        Lines.LastCR = false;
        continue;
      }
    }
    const std::uint8_t b = Bytes[at];
    if (b < 0x80) {
      if (b < 0x20 && !TextControl(b)) return std::nullopt;
      if (b == 0x7F) return std::nullopt;
      Lines.Add(b);
      ++at;
      continue;
    }
    Lines.LastCR = false;
    std::size_t length = 0;
    std::uint32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      c = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      c = b & 0x07u;
    } else {
      return std::nullopt;
    }
    if (at + length > Bytes.size()) {
      // Cut by the block's end: whole as far as it goes, and the file goes on.
      for (std::size_t i = at + 1; i < Bytes.size(); ++i)
        if ((Bytes[i] & 0xC0) != 0x80) return std::nullopt;
      if (!Cut) return std::nullopt;
      return at;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if ((Bytes[at + i] & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (Bytes[at + i] & 0x3Fu);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    if (c >= 0x80 && c < 0xA0) return std::nullopt; // C1 controls
    at += length;
  }
  return at;
}

bool Decodable(std::uint32_t c) {
  if (c == 0 || (c < 0x20 && !TextControl(c)) || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// UTF-16 or UTF-32 code units into UTF-8; a surrogate pair cut by the block's end is dropped.
template <std::size_t UnitSize, bool Big> std::uint32_t UnitAt(const std::uint8_t* Data, std::size_t I) {
  const std::uint8_t* unit = Data + I * UnitSize;
  if constexpr (UnitSize == 2)
    return Big ? std::uint32_t{unit[0]} << 8 | unit[1] : std::uint32_t{unit[1]} << 8 | unit[0];
  else
    return Big ? std::uint32_t{unit[0]} << 24 | std::uint32_t{unit[1]} << 16 | std::uint32_t{unit[2]} << 8 |
                     unit[3]
               : std::uint32_t{unit[3]} << 24 | std::uint32_t{unit[2]} << 16 | std::uint32_t{unit[1]} << 8 |
                     unit[0];
}

template <std::size_t UnitSize, bool Big>
bool DecodeUnitsAs(std::span<const std::uint8_t> Bytes, bool Cut, std::string& Out, TLineCount& Lines) {
  const std::size_t count = Bytes.size() / UnitSize;
  if (Bytes.size() % UnitSize != 0 && !Cut) return false;
  // At most three bytes of UTF-8 for each UTF-16 unit (four for a pair) and four for each UTF-32 one; the
  // block is at most LeadingBlockSize units.
  std::array<char, 4 * LeadingBlockSize> buffer;
  if (count > LeadingBlockSize) return false;
  char* out = buffer.data();
  const auto* data = Bytes.data();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = UnitAt<UnitSize, Big>(data, i);
    if (c >= 0x20 && c < 0x7F) {
      *out++ = static_cast<char>(c);
      Lines.LastCR = false;
      continue;
    }
    Lines.Add(c);
    if (UnitSize == 2 && c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == count) {
        if (!Cut) return false;
        break; // a pair cut by the block's end
      }
      const std::uint32_t low = UnitAt<UnitSize, Big>(data, i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (!Decodable(c)) return false;
    out = AppendUtf8(out, c);
  }
  Out.assign(buffer.data(), out);
  return true;
}

// UTF-16 or UTF-32 code units into UTF-8; a surrogate pair cut by the block's end is dropped.
bool DecodeUnits(std::span<const std::uint8_t> Bytes, std::size_t UnitSize, bool Big, bool Cut,
                 std::string& Out, TLineCount& Lines) {
  if (UnitSize == 2)
    return Big ? DecodeUnitsAs<2, true>(Bytes, Cut, Out, Lines)
               : DecodeUnitsAs<2, false>(Bytes, Cut, Out, Lines);
  return Big ? DecodeUnitsAs<4, true>(Bytes, Cut, Out, Lines)
             : DecodeUnitsAs<4, false>(Bytes, Cut, Out, Lines);
}

// Every other byte zero and the others ASCII text: UTF-16 without a byte-order mark, in the order whose
// zero bytes come second (LE) or first (BE).
std::optional<bool> BomlessUtf16(std::span<const std::uint8_t> Bytes) {
  if (Bytes.size() < 8) return std::nullopt;
  for (const bool big : {false, true}) {
    bool all = true;
    for (std::size_t i = 0; i + 1 < Bytes.size() && all; i += 2) {
      const auto text = Bytes[big ? i + 1 : i], zero = Bytes[big ? i : i + 1];
      all = zero == 0 && ((text >= 0x20 && text < 0x7F) || TextControl(text));
    }
    if (all) return big;
  }
  return std::nullopt;
}

TLineEnds LineEndsOf(const TLineCount& Lines, bool Cut) {
  std::size_t lf = Lines.LF - Lines.CRLF, cr = Lines.CR - Lines.CRLF;
  const std::size_t crlf = Lines.CRLF;
  if (Cut && Lines.LastCR) --cr; // a CR at the block's end may be half of a CRLF
  const int kinds = (lf > 0) + (crlf > 0) + (cr > 0);
  if (kinds == 0) return TLineEnds::None;
  if (kinds > 1) return TLineEnds::Mixed;
  return lf ? TLineEnds::LF : crlf ? TLineEnds::CRLF : TLineEnds::CR;
}

// ---- Lines and small tests of characters ------------------------------------------------------------------

// The first character of Text from From on that is (FindAny) or is not (FindNot) one of Set: the standard
// forms call memchr once for every character of the text.
std::size_t FindAny(SV Text, SV Set, std::size_t From = 0) {
  for (std::size_t i = From; i < Text.size(); ++i)
    for (const char c : Set)
      if (Text[i] == c) return i;
  return SV::npos;
}
std::size_t FindNot(SV Text, SV Set, std::size_t From = 0) {
  for (std::size_t i = From; i < Text.size(); ++i) {
    bool in = false;
    for (const char c : Set)
      in = in || Text[i] == c;
    if (!in) return i;
  }
  return SV::npos;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

SV Trim(SV Text) {
  while (!Text.empty() && IsSpace(Text.front()))
    Text.remove_prefix(1);
  while (!Text.empty() && IsSpace(Text.back()))
    Text.remove_suffix(1);
  return Text;
}

bool StartsCaseless(SV Text, SV Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (Lower(Text[i]) != Lower(Prefix[i])) return false;
  return true;
}

bool EqualsCaseless(SV A, SV B) {
  return A.size() == B.size() && StartsCaseless(A, B);
}

bool AllDigits(SV Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), IsDigit);
}

// A name taken from the file, as the evidence shows it: at most Most bytes (whole characters), then "…".
std::string Shown(SV Name, std::size_t Most = 64) {
  if (Name.size() <= Most) return std::string(Name);
  std::size_t cut = Most;
  while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80)
    --cut;
  return std::string(Name.substr(0, cut)) + "\xE2\x80\xA6";
}

std::string LowerCopy(SV Text) {
  std::string out(Text);
  for (auto& c : out)
    c = Lower(c);
  return out;
}

// The block's lines without their line ends. The last is marked when the block cuts it (it may go on).
// Every rule decides within the first lines; a block of more very short lines is read as far as these.
struct TLines {
  std::array<SV, 64> Items;
  std::size_t Count = 0;
  bool LastCut = false; // the last line has no line end and the file goes on

  std::span<const SV> All() const { return {Items.data(), Count}; }
};

// CRs tells whether the text holds a CR at all: most text has none, and is split at its LFs alone.
TLines SplitLines(SV Text, bool Cut, std::size_t Most, bool CRs) {
  TLines lines;
  std::size_t at = 0;
  Most = std::min(Most, lines.Items.size());
  while (at < Text.size() && lines.Count < Most) {
    const SV rest = Text.substr(at);
    const auto* lf = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
    const std::size_t end = lf != nullptr ? static_cast<std::size_t>(lf - rest.data()) : rest.size();
    // A lone CR ends a line too; one just before the LF is part of a CRLF.
    const auto* cr = CRs ? static_cast<const char*>(std::memchr(rest.data(), '\r', end)) : nullptr;
    std::size_t lineEnd = end, next = end + 1;
    if (cr != nullptr) {
      lineEnd = static_cast<std::size_t>(cr - rest.data());
      next = lf != nullptr && lineEnd + 1 == end ? end + 1 : lineEnd + 1;
    }
    lines.Items[lines.Count++] = rest.substr(0, lineEnd);
    if (lf == nullptr && cr == nullptr) {
      lines.LastCut = Cut;
      return lines;
    }
    at += next;
  }
  return lines;
}

// The lines that are whole: a cut last line is left out.
std::span<const SV> WholeLines(const TLines& Lines) {
  const auto all = Lines.All();
  return Lines.LastCut && !all.empty() ? all.first(all.size() - 1) : all;
}

TTextMatch Matched(TTextKind Kind, std::string Why) {
  TTextMatch match;
  match.Kind = Kind;
  match.Why = std::move(Why);
  return match;
}

// ---- Self-declared programs
// --------------------------------------------------------------------------------

// "#!/usr/bin/env -S python3 -u": the program the kernel or env runs.
std::optional<std::string> InterpreterLine(SV FirstLine) {
  if (!FirstLine.starts_with("#!")) return std::nullopt;
  SV line = FirstLine.substr(2);
  auto word = [&line]() {
    const auto start = FindNot(line, " \t");
    if (start == SV::npos) return SV{};
    line.remove_prefix(start);
    const auto end = FindAny(line, " \t");
    const auto w = line.substr(0, end);
    line.remove_prefix(w.size());
    return w;
  };
  SV program = word();
  // "#![allow(…)]" opens a Rust file, not a script.
  if (program.empty() || program.front() == '[') return std::nullopt;
  program = program.substr(program.rfind('/') == SV::npos ? 0 : program.rfind('/') + 1);
  if (program == "env") do
      program = word();
    while (program.starts_with('-'));
  if (program.empty()) return std::nullopt;
  return std::string(program);
}

// The language an editor's mode line names: Emacs' "-*- mode: python -*-" (or "-*- python -*-") on the
// first line or the second after an interpreter line, Vim's "vim: set ft=python:" within the first five.
std::optional<std::string> ModeLine(std::span<const SV> Lines) {
  for (std::size_t i = 0; i < Lines.size() && i < 2; ++i) {
    const SV line = Lines[i];
    const auto open = line.find("-*-");
    if (open != SV::npos) {
      const auto close = line.find("-*-", open + 3);
      if (close == SV::npos) continue;
      const SV inner = Trim(line.substr(open + 3, close - open - 3));
      if (inner.find(':') == SV::npos) {
        if (!inner.empty() && FindAny(inner, " \t;") == SV::npos) return LowerCopy(inner);
        continue;
      }
      for (SV rest = inner; !rest.empty();) {
        const auto semicolon = rest.find(';');
        const SV pair = rest.substr(0, semicolon);
        const auto colon = pair.find(':');
        if (colon != SV::npos && EqualsCaseless(Trim(pair.substr(0, colon)), "mode")) {
          const SV value = Trim(pair.substr(colon + 1));
          if (!value.empty()) return LowerCopy(value);
        }
        rest = semicolon == SV::npos ? SV{} : rest.substr(semicolon + 1);
      }
    }
  }
  for (std::size_t i = 0; i < Lines.size() && i < 5; ++i) {
    const SV line = Lines[i];
    for (const SV marker : {SV("vim:"), SV("vi:"), SV("ex:")}) {
      const auto at = line.find(marker);
      if (at == SV::npos || (at > 0 && !IsSpace(line[at - 1]))) continue;
      SV rest = line.substr(at + marker.size());
      for (const SV key : {SV("filetype="), SV("ft="), SV("syntax=")}) {
        const auto k = rest.find(key);
        if (k == SV::npos || (k > 0 && rest[k - 1] != ' ' && rest[k - 1] != ':' && rest[k - 1] != '\t'))
          continue;
        SV value = rest.substr(k + key.size());
        value = value.substr(0, FindAny(value, " \t:"));
        if (!value.empty()) return LowerCopy(value);
      }
    }
  }
  return std::nullopt;
}

// The interpreter a mode line's language stands for, as an interpreter line would name it; empty when no
// row of the catalogue is a script of that language.
std::string_view ModeProgram(SV Mode) {
  struct TMode {
    SV Mode, Program;
  };
  static constexpr TMode kModes[] = {
      {"python", "python"}, {"py", "python"},       {"perl", "perl"},       {"cperl", "perl"},
      {"ruby", "ruby"},     {"sh", "sh"},           {"bash", "bash"},       {"zsh", "zsh"},
      {"ksh", "ksh"},       {"shell-script", "sh"}, {"javascript", "node"}, {"js", "node"},
      {"php", "php"},       {"awk", "awk"},         {"tcl", "tclsh"},       {"lua", "lua"},
  };
  for (const auto& mode : kModes)
    if (mode.Mode == Mode) return mode.Program;
  return {};
}

// ---- JSON ----------------------------------------------------------------------------------------------

enum class TParse { Invalid, Complete, Truncated };

class TJson {
public:
  explicit TJson(SV Text) : FText(Text) {}

  TParse Value(std::size_t& At, int Depth = 0) {
    SkipSpace(At);
    if (At == FText.size()) return TParse::Truncated;
    if (Depth > 256) return TParse::Invalid;
    const char c = FText[At];
    if (c == '{' || c == '[') return Container(At, Depth);
    if (c == '"') return String(At);
    if (c == '-' || IsDigit(c)) return Number(At);
    for (const SV word : {SV("true"), SV("false"), SV("null")}) {
      const SV rest = FText.substr(At, word.size());
      if (word.starts_with(rest) && rest.size() > 0 && c == word[0]) {
        At += rest.size();
        return rest.size() == word.size() ? TParse::Complete : TParse::Truncated;
      }
    }
    return TParse::Invalid;
  }

  void SkipSpace(std::size_t& At) const {
    while (At < FText.size() &&
           (FText[At] == ' ' || FText[At] == '\t' || FText[At] == '\n' || FText[At] == '\r'))
      ++At;
  }

private:
  SV FText;

  TParse Container(std::size_t& At, int Depth) {
    const bool object = FText[At] == '{';
    const char close = object ? '}' : ']';
    ++At;
    SkipSpace(At);
    if (At == FText.size()) return TParse::Truncated;
    if (FText[At] == close) {
      ++At;
      return TParse::Complete;
    }
    while (true) {
      if (object) {
        SkipSpace(At);
        if (At == FText.size()) return TParse::Truncated;
        if (FText[At] != '"') return TParse::Invalid;
        if (const auto key = String(At); key != TParse::Complete) return key;
        SkipSpace(At);
        if (At == FText.size()) return TParse::Truncated;
        if (FText[At++] != ':') return TParse::Invalid;
      }
      if (const auto value = Value(At, Depth + 1); value != TParse::Complete) return value;
      SkipSpace(At);
      if (At == FText.size()) return TParse::Truncated;
      if (FText[At] == close) {
        ++At;
        return TParse::Complete;
      }
      if (FText[At++] != ',') return TParse::Invalid;
    }
  }

  TParse String(std::size_t& At) {
    ++At;
    while (At < FText.size()) {
      const auto c = static_cast<unsigned char>(FText[At]);
      if (c == '"') {
        ++At;
        return TParse::Complete;
      }
      if (c < 0x20) return TParse::Invalid;
      if (c == '\\') {
        if (++At == FText.size()) return TParse::Truncated;
        const char e = FText[At];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (++At == FText.size()) return TParse::Truncated;
            const char h = FText[At];
            if (!IsDigit(h) && !((h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return TParse::Invalid;
          }
        } else if (SV("\"\\/bfnrt").find(e) == SV::npos) {
          return TParse::Invalid;
        }
      }
      ++At;
    }
    return TParse::Truncated;
  }

  TParse Number(std::size_t& At) {
    auto digits = [&]() {
      const auto start = At;
      while (At < FText.size() && IsDigit(FText[At]))
        ++At;
      return At - start;
    };
    auto end = [&]() { return At == FText.size(); };
    if (FText[At] == '-') ++At;
    if (end()) return TParse::Truncated;
    if (FText[At] == '0') {
      ++At;
    } else if (digits() == 0) {
      return TParse::Invalid;
    }
    if (end()) return TParse::Truncated;
    if (FText[At] == '.') {
      ++At;
      if (digits() == 0) return end() ? TParse::Truncated : TParse::Invalid;
      if (end()) return TParse::Truncated;
    }
    if (FText[At] == 'e' || FText[At] == 'E') {
      ++At;
      if (!end() && (FText[At] == '+' || FText[At] == '-')) ++At;
      if (digits() == 0) return end() ? TParse::Truncated : TParse::Invalid;
      if (end()) return TParse::Truncated;
    }
    // A number ends at a delimiter; "12abc" is no number.
    const char c = FText[At];
    return IsSpace(c) || c == ',' || c == ']' || c == '}' || c == ':' ? TParse::Complete : TParse::Invalid;
  }
};

std::optional<TTextMatch> Json(SV Text, bool Cut) {
  TJson json(Text);
  std::size_t at = 0;
  json.SkipSpace(at);
  if (at == Text.size() || (Text[at] != '{' && Text[at] != '[')) return std::nullopt;
  const bool object = Text[at] == '{';
  const auto start = at;
  const auto first = json.Value(at);
  if (first == TParse::Invalid) return std::nullopt;
  if (first == TParse::Truncated) {
    // The block ends inside the value: JSON as far as read when the file goes on and something follows the
    // opening bracket.
    std::size_t inner = start + 1;
    json.SkipSpace(inner);
    if (!Cut || inner == Text.size()) return std::nullopt;
    return Matched(TTextKind::Json, object ? "JSON object that parses" : "JSON array that parses");
  }
  std::size_t rest = at;
  json.SkipSpace(rest);
  if (rest == Text.size())
    return Matched(TTextKind::Json, object ? "JSON object that parses" : "JSON array that parses");
  // More after a whole value: JSON Lines when every value keeps to a line of its own.
  int whole = 1;
  std::size_t valueStart = start;
  while (true) {
    if (FindAny(Text.substr(valueStart, at - valueStart), "\r\n") != SV::npos) return std::nullopt;
    std::size_t gap = at;
    while (gap < Text.size() && (Text[gap] == ' ' || Text[gap] == '\t'))
      ++gap;
    if (gap == Text.size()) break;
    if (Text[gap] != '\n' && Text[gap] != '\r') return std::nullopt;
    json.SkipSpace(gap);
    if (gap == Text.size()) break;
    valueStart = gap;
    at = gap;
    const auto next = json.Value(at);
    if (next == TParse::Invalid) return std::nullopt;
    if (next == TParse::Truncated) {
      if (!Cut) return std::nullopt;
      break;
    }
    ++whole;
  }
  if (whole < 2) return std::nullopt;
  return Matched(TTextKind::JsonLines, std::to_string(whole) + " JSON values, one per line");
}

// ---- XML and HTML --------------------------------------------------------------------------------------

bool NameStart(char c) {
  return IsAlpha(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool NameChar(char c) {
  return NameStart(c) || IsDigit(c) || c == '-' || c == '.';
}

struct TXml {
  bool Declaration = false;
  bool RootSeen = false;
  std::string RootName;      // as written, with its prefix
  std::string RootNamespace; // the namespace its prefix (or the default) is bound to on the root
  std::string DoctypeName;
  // An element ended inside the root, or the root itself: markup that proves itself beyond a tag in angle
  // brackets ("<CONFIG>_POSTFIX" heads a page of reStructuredText).
  bool ElementClosed = false;
};

// Whether Text is well-formed XML as far as it goes (to its end when the file ends there).
std::optional<TXml> ParseXml(SV Text, bool Cut) {
  TXml xml;
  std::size_t at = 0;
  const std::size_t n = Text.size();
  std::vector<SV> open;
  bool rootClosed = false;
  auto skipSpace = [&]() {
    while (at < n && IsSpace(Text[at]))
      ++at;
  };
  auto name = [&]() {
    const auto start = at;
    if (at < n && NameStart(Text[at]))
      while (at < n && NameChar(Text[at]))
        ++at;
    return Text.substr(start, at - start);
  };
  // Skips to Terminator; false when the block ends first (a fault unless the file goes on).
  auto skipPast = [&](SV Terminator) {
    const auto end = Text.find(Terminator, at);
    if (end == SV::npos) {
      at = n;
      return false;
    }
    at = end + Terminator.size();
    return true;
  };
  auto truncated = [&]() -> std::optional<TXml> {
    if (Cut) return xml;
    return std::nullopt;
  };
  skipSpace();
  if (Text.substr(at).starts_with("<?xml") && (at + 5 == n || IsSpace(Text[at + 5]) || Text[at + 5] == '?')) {
    const auto end = Text.find("?>", at);
    const SV declaration = Text.substr(at, end == SV::npos ? SV::npos : end - at);
    if (declaration.find("version") == SV::npos && end != SV::npos) return std::nullopt;
    xml.Declaration = true;
    if (!skipPast("?>")) return truncated();
  }
  while (true) {
    if (!open.empty() || xml.RootSeen) {
      // Character data up to the next markup; outside the root only blanks.
      const auto start = at;
      const auto* markup = static_cast<const char*>(std::memchr(Text.data() + at, '<', n - at));
      at = markup != nullptr ? static_cast<std::size_t>(markup - Text.data()) : n;
      const SV data = Text.substr(start, at - start);
      if (open.empty() && !Trim(data).empty()) return std::nullopt;
      for (std::size_t amp = data.find('&'); amp != SV::npos; amp = data.find('&', amp + 1)) {
        const SV entity = data.substr(amp + 1);
        const auto semicolon = entity.find(';');
        if (semicolon == SV::npos) {
          if (at == n && Cut && entity.size() < 12) break;
          return std::nullopt;
        }
        const SV body = entity.substr(0, semicolon);
        if (body.empty() || !(body[0] == '#' || NameStart(body[0]))) return std::nullopt;
      }
    } else {
      skipSpace();
    }
    if (at == n) {
      if (rootClosed) return xml;
      return truncated();
    }
    const SV rest = Text.substr(at);
    const char after = rest.size() > 1 ? rest[1] : '\0';
    if (after == '!' && rest.starts_with("<!--")) {
      at += 4;
      if (!skipPast("-->")) return truncated();
      continue;
    }
    if (after == '?') {
      if (!skipPast("?>")) return truncated();
      continue;
    }
    if (after == '!' && rest.starts_with("<![CDATA[")) {
      if (open.empty()) return std::nullopt;
      if (!skipPast("]]>")) return truncated();
      continue;
    }
    if (after == '!') {
      if (xml.RootSeen || !StartsCaseless(rest, "<!DOCTYPE")) return std::nullopt;
      at += 9;
      skipSpace();
      xml.DoctypeName = std::string(name());
      if (xml.DoctypeName.empty()) return at == n ? truncated() : std::nullopt;
      // Up to the closing '>', past quoted literals and an internal subset in brackets.
      int depth = 0;
      char quote = 0;
      for (; at < n; ++at) {
        const char c = Text[at];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (at == n) return truncated();
      ++at;
      continue;
    }
    if (after == '/') {
      at += 2;
      const SV closing = name();
      skipSpace();
      if (at == n) return truncated();
      if (open.empty() || closing != open.back() || Text[at] != '>') return std::nullopt;
      ++at;
      open.pop_back();
      xml.ElementClosed = true;
      if (open.empty()) rootClosed = true;
      continue;
    }
    // A start tag.
    if (rootClosed || Text[at] != '<') return std::nullopt;
    ++at;
    const SV element = name();
    if (element.empty()) return at == n ? truncated() : std::nullopt;
    const bool root = !xml.RootSeen;
    if (root) {
      xml.RootSeen = true;
      xml.RootName = std::string(element);
    }
    const auto colon = element.find(':');
    const SV prefix = colon == SV::npos ? SV{} : element.substr(0, colon);
    while (true) {
      const auto before = at;
      skipSpace();
      if (at == n) return truncated();
      if (Text[at] == '>' || Text.substr(at).starts_with("/>")) break;
      if (at == before) return std::nullopt; // attributes are separated by blanks
      const SV attribute = name();
      if (attribute.empty()) return at == n ? truncated() : std::nullopt;
      skipSpace();
      if (at == n) return truncated();
      if (Text[at] != '=') return std::nullopt;
      ++at;
      skipSpace();
      if (at == n) return truncated();
      const char quote = Text[at];
      if (quote != '"' && quote != '\'') return std::nullopt;
      const auto end = Text.find(quote, at + 1);
      if (end == SV::npos) return truncated();
      const SV value = Text.substr(at + 1, end - at - 1);
      if (value.find('<') != SV::npos) return std::nullopt;
      at = end + 1;
      if (root && (prefix.empty() ? attribute == "xmlns"
                                  : attribute.starts_with("xmlns:") && attribute.substr(6) == prefix))
        xml.RootNamespace = std::string(value);
    }
    if (Text[at] == '/') {
      at += 2;
      xml.ElementClosed = true;
      if (open.empty()) rootClosed = true;
    } else {
      ++at;
      if (open.size() >= 256) return std::nullopt;
      open.push_back(element);
    }
  }
}

std::optional<TTextMatch> Xml(SV Text, bool Cut) {
  const auto xml = ParseXml(Text, Cut);
  if (!xml || (!xml->Declaration && !xml->RootSeen)) return std::nullopt;
  // Without a declaration the markup must prove itself: an element that ends, or a namespace on the root.
  if (!xml->Declaration && !xml->ElementClosed && xml->RootNamespace.empty()) return std::nullopt;
  if (!xml->RootSeen) return Matched(TTextKind::Xml, "XML declaration");
  const SV root = xml->RootName;
  const SV local = root.substr(root.find(':') == SV::npos ? 0 : root.find(':') + 1);
  const SV ns = xml->RootNamespace;
  struct TFlavour {
    SV Local;
    SV Namespace; // the namespace's start; empty: none needed
    TTextKind Kind;
  };
  static constexpr TFlavour kFlavours[] = {
      {"svg", "", TTextKind::Svg},
      {"html", "http://www.w3.org/1999/xhtml", TTextKind::Xhtml},
      {"rss", "", TTextKind::Rss},
      {"feed", "http://www.w3.org/2005/Atom", TTextKind::Atom},
      {"plist", "", TTextKind::Plist},
      {"kml", "http://www.opengis.net/kml/", TTextKind::Kml},
      {"kml", "http://earth.google.com/kml/", TTextKind::Kml},
      {"gpx", "http://www.topografix.com/GPX/", TTextKind::Gpx},
      {"stylesheet", "http://www.w3.org/1999/XSL/Transform", TTextKind::Xslt},
      {"transform", "http://www.w3.org/1999/XSL/Transform", TTextKind::Xslt},
      {"schema", "http://www.w3.org/2001/XMLSchema", TTextKind::XmlSchema},
  };
  for (const auto& flavour : kFlavours) {
    if (local != flavour.Local || !ns.starts_with(flavour.Namespace)) continue;
    // An SVG root in another namespace is not SVG; one without a namespace is (as browsers take it).
    if (flavour.Kind == TTextKind::Svg && !ns.empty() && ns != "http://www.w3.org/2000/svg") continue;
    std::string why = "XML root element <" + Shown(root) + ">";
    if (!ns.empty()) why += " in " + Shown(ns, 100);
    return Matched(flavour.Kind, std::move(why));
  }
  // An HTML page written as well-formed XML, without the XHTML namespace, is HTML.
  if (EqualsCaseless(root, "html")) return Matched(TTextKind::Html, "HTML <html> element");
  return Matched(TTextKind::Xml, "XML root element <" + Shown(root) + ">");
}

std::optional<TTextMatch> Html(SV Text, bool Cut) {
  std::size_t at = 0;
  while (true) {
    while (at < Text.size() && IsSpace(Text[at]))
      ++at;
    if (!Text.substr(at).starts_with("<!--")) break;
    const auto end = Text.find("-->", at + 4);
    if (end == SV::npos) return std::nullopt;
    at = end + 3;
  }
  const SV rest = Text.substr(at);
  auto tagEnds = [&](std::size_t After) {
    // The tag is one: it closes before the next '<' (or the block ends first, the file going on).
    if (After < rest.size() && !IsSpace(rest[After]) && rest[After] != '>' && rest[After] != '/')
      return false;
    const auto close = rest.find('>', After);
    const auto next = rest.find('<', After);
    if (close == SV::npos) return Cut && next == SV::npos;
    return next == SV::npos || close < next;
  };
  if (StartsCaseless(rest, "<!doctype") && rest.size() > 9 && IsSpace(rest[9])) {
    std::size_t word = 9;
    while (word < rest.size() && IsSpace(rest[word]))
      ++word;
    if (StartsCaseless(rest.substr(word), "html") && tagEnds(word + 4))
      return Matched(TTextKind::Html, "HTML doctype");
    return std::nullopt;
  }
  for (const SV tag : {SV("html"), SV("head"), SV("body"), SV("title")}) {
    if (rest.size() > tag.size() && rest[0] == '<' && StartsCaseless(rest.substr(1), tag) &&
        tagEnds(tag.size() + 1))
      return Matched(TTextKind::Html, "HTML <" + std::string(tag) + "> tag");
  }
  return std::nullopt;
}

// ---- Tables: CSV, TSV ------------------------------------------------------------------------------------

// Records of Delimiter-separated fields, quotes respected: the same field count (at least two) on at least
// three whole records.
std::optional<TTextMatch> Table(SV Text, bool Cut, char Delimiter) {
  if (std::memchr(Text.data(), Delimiter, Text.size()) == nullptr) return std::nullopt;
  // Three records need two line ends (a quoted field may hold more, never fewer).
  const auto* firstEnd = static_cast<const char*>(std::memchr(Text.data(), '\n', Text.size()));
  if (firstEnd == nullptr ||
      std::memchr(firstEnd + 1, '\n', static_cast<std::size_t>(Text.data() + Text.size() - firstEnd - 1)) ==
          nullptr) {
    // Lines ended by CR alone are looked at in full.
    if (std::memchr(Text.data(), '\r', Text.size()) == nullptr) return std::nullopt;
  }
  std::array<bool, 256> stops{};
  for (const char c : {Delimiter, '\n', '\r', '"'})
    stops[static_cast<unsigned char>(c)] = true;
  std::vector<std::size_t> counts;
  std::size_t at = 0, fields = 1;
  const std::size_t n = Text.size();
  bool recordOpen = false; // a record has begun and not ended
  // Records whose first field is empty: tab-indented lines (code, a makefile's recipe) are no table.
  std::size_t recordStart = 0, indented = 0;
  // Records of two fields whose second is empty (all, or all but a first line): a list whose lines end in a
  // comma ("1,", "2,"), no table.
  std::size_t trailing = 0;
  bool cutInQuotes = false;
  while (at < n && !cutInQuotes) {
    recordOpen = true;
    if (Text[at] == '"') {
      ++at;
      while (true) {
        if (at == n) {
          if (!Cut) return std::nullopt;
          cutInQuotes = true; // the block ends inside a quoted field: that record is left out
          break;
        }
        if (Text[at] == '"') {
          if (at + 1 < n && Text[at + 1] == '"') {
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        ++at;
      }
      if (cutInQuotes) break;
      if (at < n && Text[at] != Delimiter && Text[at] != '\n' && Text[at] != '\r') return std::nullopt;
    } else {
      while (at < n && !stops[static_cast<unsigned char>(Text[at])])
        ++at;
      if (at < n && Text[at] == '"') return std::nullopt; // a quote inside an unquoted field
    }
    if (at == n) break;
    if (Text[at] == Delimiter) {
      if (fields == 1 && Trim(Text.substr(recordStart, at - recordStart)).empty()) ++indented;
      ++fields;
      ++at;
      if (at == n) break;
      continue;
    }
    // A line end closes the record.
    if (at > recordStart && Text[at - 1] == Delimiter) ++trailing;
    at += Text[at] == '\r' && at + 1 < n && Text[at + 1] == '\n' ? 2u : 1u;
    // The first record that differs ends the table.
    if (fields < 2 || (!counts.empty() && fields != counts[0])) return std::nullopt;
    counts.push_back(fields);
    fields = 1;
    recordOpen = false;
    recordStart = at;
    // Blank lines end the table; only blanks may follow them.
    if (at < n && (Text[at] == '\n' || Text[at] == '\r')) {
      if (!Trim(Text.substr(at)).empty()) return std::nullopt;
      break;
    }
  }
  if (recordOpen && !Cut) counts.push_back(fields); // the file's last line, without its line end
  if (counts.size() < 3 || counts[0] < 2 || indented >= counts.size() ||
      (counts[0] == 2 && trailing + 1 >= counts.size()))
    return std::nullopt;
  if (!std::all_of(counts.begin(), counts.end(), [&](std::size_t c) { return c == counts[0]; }))
    return std::nullopt;
  const bool tab = Delimiter == '\t';
  return Matched(tab ? TTextKind::Tsv : TTextKind::Csv,
                 std::to_string(counts.size()) + " lines of " + std::to_string(counts[0]) +
                     (tab ? " tab-separated fields" : " comma-separated fields"));
}

// ---- INI and TOML ----------------------------------------------------------------------------------------

// Whether a value is one TOML writes: a string, a number, a boolean, a date, an array or an inline table.
// Strong: only TOML writes it so (a quoted string, an array, an inline table).
bool TomlValue(SV Value, bool& Strong) {
  Value = Trim(Value);
  if (Value.empty()) return false;
  const char c = Value[0];
  SV tail;
  if (c == '"' || c == '\'') {
    Strong = true;
    if (Value.starts_with("\"\"\"") || Value.starts_with("'''")) return true; // runs on over lines
    std::size_t end = 1;
    while (end < Value.size() && Value[end] != c) {
      if (c == '"' && Value[end] == '\\') ++end;
      ++end;
    }
    if (end >= Value.size()) return false;
    tail = Value.substr(end + 1);
  } else if (c == '[' || c == '{') {
    Strong = true;
    return true; // may run on over lines
  } else {
    const auto end = FindAny(Value, " \t#");
    const SV word = Value.substr(0, end);
    tail = end == SV::npos ? SV{} : Value.substr(end);
    bool number = !word.empty();
    for (const char d : word)
      number = number && (IsDigit(d) || d == '_' || d == '.' || d == '+' || d == '-' || d == 'e' ||
                          d == 'E' || d == 'x' || d == 'o' || d == 'b' || (d >= 'a' && d <= 'f') ||
                          (d >= 'A' && d <= 'F') || d == ':' || d == 'T' || d == 'Z');
    number = number && (IsDigit(word[0]) || ((word[0] == '+' || word[0] == '-') && word.size() > 1));
    if (!(number || word == "true" || word == "false" || word == "inf" || word == "nan")) return false;
    // A date and time may hold one blank: "1979-05-27 07:32:00".
    if (number && !tail.empty() && tail[0] == ' ' && word.size() == 10 && word[4] == '-') {
      const SV time = tail.substr(1, FindAny(tail, " \t#", 1) - 1);
      if (time.size() >= 8 && time[2] == ':') tail = tail.substr(1 + time.size());
    }
  }
  tail = Trim(tail);
  return tail.empty() || tail[0] == '#';
}

std::optional<TTextMatch> IniOrToml(SV Text, bool Cut, bool CRs) {
  // Both hold a section header: one starts the block or some line.
  const auto first = FindNot(Text, " \t\r\n");
  if (first == SV::npos || (Text[first] != '[' && Text.find("\n[") == SV::npos)) return std::nullopt;
  const auto lines = SplitLines(Text, Cut, 64, CRs);
  const auto whole = WholeLines(lines);
  int sections = 0, keys = 0, tableArrays = 0;
  bool allToml = true, strong = false, openMultiline = false;
  char closer = 0;
  for (const SV raw : whole) {
    const SV line = Trim(raw);
    if (openMultiline) {
      // Inside a TOML array or string that spans lines.
      if (closer == ']' ? line.ends_with(']') : line.find(closer == '"' ? "\"\"\"" : "'''") != SV::npos)
        openMultiline = false;
      continue;
    }
    if (line.empty() || line[0] == '#' || line[0] == ';') {
      if (line.starts_with(";")) allToml = false;
      continue;
    }
    if (line[0] == '[') {
      const bool array = line.starts_with("[[");
      const SV body = array ? line.substr(2) : line.substr(1);
      const auto close = body.find(']');
      if (close == SV::npos || close == 0) return std::nullopt;
      if (array && !body.substr(close).starts_with("]]")) return std::nullopt;
      const SV after = Trim(body.substr(close + (array ? 2u : 1u)));
      if (!after.empty() && after[0] != '#' && after[0] != ';') return std::nullopt;
      if (array) ++tableArrays;
      ++sections;
      continue;
    }
    const auto equals = line.find('=');
    if (equals == SV::npos || equals == 0) return std::nullopt;
    const SV key = Trim(line.substr(0, equals));
    // Brackets may follow a key's name ("Name[de]=", a desktop entry's translations), never start it.
    if (key.empty()) return std::nullopt;
    ++keys;
    if (!allToml) continue; // INI's keys and values are any text: nothing more to look at
    bool bareKey = true;
    for (const char k : key)
      bareKey =
          bareKey && (IsAlpha(k) || IsDigit(k) || k == '_' || k == '-' || k == '.' || k == '"' || k == ' ');
    const SV value = Trim(line.substr(equals + 1));
    bool valueStrong = false;
    if (!bareKey || !TomlValue(value, valueStrong)) {
      allToml = false;
      continue;
    }
    strong = strong || valueStrong;
    if ((value.starts_with('[') && !value.ends_with(']')) ||
        (value.starts_with('{') && !value.ends_with('}'))) {
      openMultiline = true;
      closer = ']';
    } else if ((value.starts_with("\"\"\"") && value.substr(3).find("\"\"\"") == SV::npos) ||
               (value.starts_with("'''") && value.substr(3).find("'''") == SV::npos)) {
      openMultiline = true;
      closer = value[0];
    }
  }
  if (sections == 0 || keys == 0) return std::nullopt;
  if (allToml && (strong || tableArrays > 0)) return Matched(TTextKind::Toml, "TOML tables and keys");
  if (tableArrays > 0 || openMultiline) return std::nullopt;
  return Matched(TTextKind::Ini, "sections and key lines");
}

// ---- Fixed openings --------------------------------------------------------------------------------------

// "NAME[;PARAM=…]:VALUE", as iCalendar and vCard write each line.
bool ContentLine(SV Line) {
  const auto colon = Line.find(':');
  if (colon == SV::npos || colon == 0) return false;
  const SV name = Line.substr(0, FindAny(Line, ";:"));
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.';
  });
}

// An RFC 5322 header field's name: printable ASCII but the colon, followed by a colon.
std::optional<SV> HeaderName(SV Line) {
  const auto colon = Line.find(':');
  if (colon == SV::npos || colon == 0) return std::nullopt;
  const SV name = Line.substr(0, colon);
  for (const char c : name)
    if (c <= ' ' || c > '~') return std::nullopt;
  return name;
}

struct THeaders {
  std::vector<std::pair<SV, SV>> Fields;
};

// The header block from the first line: fields and their folded lines, up to a blank line (or the block's
// end); nullopt when some line is neither.
std::optional<THeaders> Headers(std::span<const SV> Lines, bool LastCut, std::size_t From) {
  THeaders headers;
  for (std::size_t i = From; i < Lines.size(); ++i) {
    const SV line = Lines[i];
    if (line.empty()) break;
    if ((line[0] == ' ' || line[0] == '\t') && !headers.Fields.empty()) continue;
    const auto name = HeaderName(line);
    if (!name) {
      if (i + 1 == Lines.size() && LastCut) break;
      return std::nullopt;
    }
    headers.Fields.emplace_back(*name, Trim(line.substr(name->size() + 1)));
  }
  return headers;
}

bool Has(const THeaders& Headers, SV Name) {
  return std::any_of(Headers.Fields.begin(), Headers.Fields.end(),
                     [&](const auto& f) { return EqualsCaseless(f.first, Name); });
}
SV ValueOf(const THeaders& Headers, SV Name) {
  for (const auto& [name, value] : Headers.Fields)
    if (EqualsCaseless(name, Name)) return value;
  return {};
}

std::optional<TTextMatch> MessageHeaders(const TLines& Lines, std::size_t From) {
  const auto headers = Headers(Lines.All(), Lines.LastCut, From);
  if (!headers || headers->Fields.size() < 2) return std::nullopt;
  const auto contentType = LowerCopy(ValueOf(*headers, "Content-Type"));
  if (Has(*headers, "MIME-Version") && contentType.starts_with("multipart/related"))
    return Matched(TTextKind::Mht, "MIME header of multipart/related parts");
  const bool transport = Has(*headers, "Received") || Has(*headers, "Message-ID") ||
                         Has(*headers, "Return-Path") || Has(*headers, "Delivered-To");
  const bool sender = ValueOf(*headers, "From").find('@') != SV::npos &&
                      (Has(*headers, "Date") || Has(*headers, "Subject") || Has(*headers, "To") ||
                       Has(*headers, "MIME-Version"));
  if (!transport && !sender) return std::nullopt;
  return Matched(TTextKind::Email, "e-mail header lines");
}

bool Month(SV Word) {
  for (const SV m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    if (Word == m) return true;
  return false;
}
bool Weekday(SV Word) {
  for (const SV d : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
    if (Word == d) return true;
  return false;
}

// "From sender Mon Jan  1 00:00:00 2024": an mbox's separator line, the date as asctime writes it.
bool MboxFromLine(SV Line) {
  if (!Line.starts_with("From ")) return false;
  std::vector<SV> words;
  for (SV rest = Line.substr(5); !rest.empty();) {
    const auto start = FindNot(rest, " ");
    if (start == SV::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    words.push_back(rest.substr(0, end));
    rest = end == SV::npos ? SV{} : rest.substr(end);
  }
  if (words.size() < 6) return false;
  const SV time = words[4];
  return Weekday(words[1]) && Month(words[2]) && AllDigits(words[3]) && words[3].size() <= 2 &&
         time.size() >= 5 && IsDigit(time[0]) && IsDigit(time[1]) && time[2] == ':' &&
         AllDigits(words[5].substr(0, 4)) && words[5].size() >= 4;
}

// "00:00:01,000 --> 00:00:04,000"
bool SrtTiming(SV Line) {
  auto stamp = [](SV& Text) {
    std::size_t at = 0;
    while (at < Text.size() && at < 3 && IsDigit(Text[at]))
      ++at;
    if (at == 0 || Text.size() < at + 9) return false;
    const SV t = Text.substr(at);
    if (t.size() < 10) return false;
    const bool ok = t[0] == ':' && IsDigit(t[1]) && IsDigit(t[2]) && t[3] == ':' && IsDigit(t[4]) &&
                    IsDigit(t[5]) && (t[6] == ',' || t[6] == '.') && IsDigit(t[7]) && IsDigit(t[8]) &&
                    IsDigit(t[9]);
    Text.remove_prefix(at + 10);
    return ok;
  };
  SV rest = Line;
  if (!stamp(rest) || !rest.starts_with(" --> ")) return false;
  rest.remove_prefix(5);
  return stamp(rest);
}

bool Numbers(SV Text, int Count) {
  for (int i = 0; i < Count; ++i) {
    Text = Trim(Text);
    const auto end = FindAny(Text, " \t");
    const SV word = Text.substr(0, end);
    if (word.empty()) return false;
    for (const char c : word)
      if (!IsDigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
    Text = end == SV::npos ? SV{} : Text.substr(end);
  }
  return Trim(Text).empty();
}

// "P2 640 480 255": a Netpbm picture in ASCII, its sizes (and maximum for grey and colour) read, then only
// numbers.
std::optional<TTextMatch> Netpbm(SV Text) {
  if (Text.size() < 3 || Text[0] != 'P' || (Text[1] < '1' || Text[1] > '3') || !IsSpace(Text[2]))
    return std::nullopt;
  const int values = Text[1] == '1' ? 2 : 3;
  std::size_t at = 2;
  std::vector<unsigned long> header;
  while (static_cast<int>(header.size()) < values) {
    while (at < Text.size() && (IsSpace(Text[at]) || Text[at] == '#')) {
      if (Text[at] == '#')
        while (at < Text.size() && Text[at] != '\n' && Text[at] != '\r')
          ++at;
      else
        ++at;
    }
    const auto start = at;
    while (at < Text.size() && IsDigit(Text[at]) && at - start < 9)
      ++at;
    if (at == start || at == Text.size()) return std::nullopt;
    if (!IsSpace(Text[at])) return std::nullopt;
    header.push_back(std::stoul(std::string(Text.substr(start, at - start))));
  }
  if (header[0] == 0 || header[1] == 0 || (values == 3 && (header[2] == 0 || header[2] > 65535)))
    return std::nullopt;
  for (; at < Text.size(); ++at) {
    if (Text[at] == '#') {
      while (at < Text.size() && Text[at] != '\n' && Text[at] != '\r')
        ++at;
      if (at == Text.size()) break;
    }
    if (!IsDigit(Text[at]) && !IsSpace(Text[at])) return std::nullopt;
  }
  static constexpr TTextKind kKinds[] = {TTextKind::Pbm, TTextKind::Pgm, TTextKind::Ppm};
  return Matched(kKinds[static_cast<std::size_t>(Text[1] - '1')],
                 std::string(Text.substr(0, 2)) + " header with its sizes");
}

bool DiffPreamble(SV Line) {
  for (const SV start : {"diff ", "index ", "Index: ", "====", "new file mode", "deleted file mode",
                         "similarity index", "dissimilarity index", "rename from", "rename to", "copy from",
                         "copy to", "old mode", "new mode", "Only in ", "Binary files "})
    if (Line.starts_with(start)) return true;
  return false;
}

// "@@ -1,3 +1,4 @@"
bool HunkHeader(SV Line) {
  if (!Line.starts_with("@@ -")) return false;
  std::size_t at = 4;
  auto range = [&]() {
    const auto start = at;
    while (at < Line.size() && IsDigit(Line[at]))
      ++at;
    if (at == start) return false;
    if (at < Line.size() && Line[at] == ',') {
      const auto count = ++at;
      while (at < Line.size() && IsDigit(Line[at]))
        ++at;
      if (at == count) return false;
    }
    return true;
  };
  if (!range() || Line.substr(at, 2) != " +") return false;
  at += 2;
  return range() && Line.substr(at, 3) == " @@";
}

std::optional<TTextMatch> Diff(std::span<const SV> Lines) {
  for (std::size_t i = 0; i + 2 < Lines.size(); ++i) {
    if (Lines[i].starts_with("--- ") && Lines[i + 1].starts_with("+++ ") && HunkHeader(Lines[i + 2]))
      return Matched(TTextKind::Diff, "unified diff hunk");
    if (!DiffPreamble(Lines[i])) return std::nullopt;
  }
  return std::nullopt;
}

bool HexLine(SV Line) {
  return !Line.empty() && std::all_of(Line.begin(), Line.end(), [](char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::optional<TTextMatch> FixedOpening(const TLines& Lines, SV Text) {
  const auto whole = WholeLines(Lines);
  if (Lines.Count == 0) return std::nullopt;
  // A first line is read whole only when the block holds its end (or the file ends there).
  const bool firstWhole = !whole.empty();
  const SV first = Trim(Lines.Items[0]);
  auto next = [&](std::size_t I) -> std::optional<SV> {
    if (I < whole.size()) return whole[I];
    return std::nullopt;
  };
  auto opening = [&](SV Line) { return "opening line " + std::string(Line); };

  if (firstWhole && (first == "Windows Registry Editor Version 5.00" || first == "REGEDIT4"))
    return Matched(TTextKind::RegistryExport, opening(first));
  if (firstWhole && EqualsCaseless(first, "BEGIN:VCALENDAR") && (!next(1) || ContentLine(*next(1))))
    return Matched(TTextKind::ICalendar, opening(first));
  if (firstWhole && EqualsCaseless(first, "BEGIN:VCARD") && (!next(1) || ContentLine(*next(1))))
    return Matched(TTextKind::VCard, opening(first));
  if (firstWhole && first.starts_with("WEBVTT") && (first.size() == 6 || first[6] == ' ' || first[6] == '\t'))
    return Matched(TTextKind::WebVtt, "opening line WEBVTT");
  if (firstWhole && AllDigits(first) && first.size() <= 9 && next(1) && SrtTiming(Trim(*next(1))))
    return Matched(TTextKind::SubRip, "cue number and --> timing line");
  if (firstWhole && first == "0 HEAD" && (!next(1) || next(1)->starts_with("1 ")))
    return Matched(TTextKind::Gedcom, "opening line 0 HEAD");
  if (firstWhole && (first == "solid" || first.starts_with("solid ") || first.starts_with("solid\t"))) {
    for (std::size_t i = 1; i < whole.size() && i < 4; ++i) {
      const SV line = Trim(whole[i]);
      if (line.empty()) continue;
      if (line.starts_with("facet normal ") && Numbers(line.substr(13), 3))
        return Matched(TTextKind::StlAscii, "solid and facet normal lines");
      if (line.starts_with("endsolid")) return Matched(TTextKind::StlAscii, "solid and endsolid lines");
      break;
    }
  }
  if (firstWhole && first.starts_with("$ANSIBLE_VAULT;")) {
    const SV rest = first.substr(15);
    const bool version = rest.starts_with("1.1;") || rest.starts_with("1.2;");
    const SV cipher = version ? rest.substr(4, rest.find(';', 4) - 4) : SV{};
    const bool cipherOk = !cipher.empty() && std::all_of(cipher.begin(), cipher.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || IsDigit(c);
    });
    if (cipherOk && (!next(1) || HexLine(Trim(*next(1)))))
      return Matched(TTextKind::AnsibleVault, "opening line $ANSIBLE_VAULT");
  }
  if (const auto pnm = Netpbm(Text)) return pnm;
  if (const auto diff = Diff(whole)) return diff;
  if (firstWhole && MboxFromLine(Lines.Items[0])) {
    // The message after the separator starts with its header fields.
    if (!next(1) || HeaderName(*next(1))) return Matched(TTextKind::Mbox, "mbox From line");
    return std::nullopt;
  }
  if (firstWhole)
    if (const auto message = MessageHeaders(Lines, 0)) return message;
  // LaTeX: \documentclass (or LaTeX 2.09's \documentstyle) after comments and blank lines.
  for (const SV raw : whole) {
    const SV line = Trim(raw);
    if (line.empty() || line[0] == '%') continue;
    for (const SV command : {SV("\\documentclass"), SV("\\documentstyle")}) {
      if (!line.starts_with(command)) continue;
      const SV after = Trim(line.substr(command.size()));
      if (!after.empty() && (after[0] == '[' || after[0] == '{'))
        return Matched(TTextKind::Latex, std::string(command.substr(1)) == "documentclass"
                                             ? "\\documentclass line"
                                             : "\\documentstyle line");
    }
    break;
  }
  return std::nullopt;
}

} // namespace

std::optional<TDecodedText> DecodeTextBlock(std::span<const std::uint8_t> Head, std::uint64_t Size) {
  Head = Head.first(static_cast<std::size_t>(std::min<std::uint64_t>(Head.size(), Size)));
  TDecodedText text;
  auto starts = [&](std::initializer_list<std::uint8_t> Bom) {
    return Head.size() >= Bom.size() && std::equal(Bom.begin(), Bom.end(), Head.begin());
  };
  std::size_t bom = 0, unit = 1;
  bool big = false;
  if (starts({0xEF, 0xBB, 0xBF})) {
    text.Encoding = TTextEncoding::Utf8Bom;
    bom = 3;
  } else if (starts({0xFF, 0xFE, 0x00, 0x00})) {
    text.Encoding = TTextEncoding::Utf32LE;
    bom = unit = 4;
  } else if (starts({0x00, 0x00, 0xFE, 0xFF})) {
    text.Encoding = TTextEncoding::Utf32BE;
    bom = unit = 4;
    big = true;
  } else if (starts({0xFF, 0xFE})) {
    text.Encoding = TTextEncoding::Utf16LE;
    bom = unit = 2;
  } else if (starts({0xFE, 0xFF})) {
    text.Encoding = TTextEncoding::Utf16BE;
    bom = unit = 2;
    big = true;
  }
  // The first block counts characters, so that UTF-16 and UTF-32 prove as much as UTF-8 does.
  TLineCount lineCount;
  auto block = [&](std::size_t Unit) {
    const std::size_t bytes = std::min(Head.size() - bom, LeadingBlockSize * Unit);
    text.Cut = Size > bom + bytes;
    return Head.subspan(bom, bytes);
  };
  if (unit == 1) {
    const auto bytes = block(1);
    if (const auto whole = CheckUtf8(bytes, text.Cut, lineCount)) {
      text.Utf8.assign(reinterpret_cast<const char*>(bytes.data()), *whole);
    } else if (bom == 0) {
      const auto wide = BomlessUtf16(Head.first(std::min(Head.size(), 2 * LeadingBlockSize)));
      if (!wide) return std::nullopt;
      text.Encoding = *wide ? TTextEncoding::Utf16BENoBom : TTextEncoding::Utf16LENoBom;
      unit = 2;
      big = *wide;
      lineCount = {};
      if (!DecodeUnits(block(2), 2, big, text.Cut, text.Utf8, lineCount)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  } else if (!DecodeUnits(block(unit), unit, big, text.Cut, text.Utf8, lineCount)) {
    return std::nullopt;
  }
  text.LineEnds = LineEndsOf(lineCount, text.Cut);
  return text;
}

std::string DescribeText(const TDecodedText& Text) {
  static constexpr SV kEncodings[] = {"UTF-8",
                                      "UTF-8 with BOM",
                                      "UTF-16 LE",
                                      "UTF-16 BE",
                                      "UTF-32 LE",
                                      "UTF-32 BE",
                                      "UTF-16 LE without BOM",
                                      "UTF-16 BE without BOM"};
  static constexpr SV kLineEnds[] = {"no line ends", "LF", "CRLF", "CR", "mixed line ends"};
  return std::string(kEncodings[static_cast<std::size_t>(Text.Encoding)]) + ", " +
         std::string(kLineEnds[static_cast<std::size_t>(Text.LineEnds)]);
}

std::optional<std::string> InterpreterOf(std::string_view FirstLine) {
  return InterpreterLine(FirstLine);
}

TTextMatch RecogniseText(const TDecodedText& Decoded) {
  const SV text = Decoded.Utf8;
  // The openings and mode lines lie in the first lines; INI and TOML read further.
  const bool crs = Decoded.LineEnds != TLineEnds::LF && Decoded.LineEnds != TLineEnds::None;
  const auto lines = SplitLines(text, Decoded.Cut, 16, crs);
  const auto whole = WholeLines(lines);
  const SV first = lines.Count == 0 ? SV{} : lines.Items[0];

  if (const auto program = InterpreterLine(first); program && !whole.empty()) {
    // php8.2 is PHP; phpunit is not.
    const bool php =
        program->starts_with("php") && program->find_first_not_of("0123456789.", 3) == std::string::npos;
    TTextMatch match = Matched(php ? TTextKind::Php : TTextKind::Script, "script for " + Shown(*program));
    match.Program = *program;
    return match;
  }
  if (StartsCaseless(text, "<?php") && (text.size() == 5 || IsSpace(text[5]))) {
    TTextMatch match = Matched(TTextKind::Php, "opening <?php");
    match.Program = "php";
    return match;
  }
  if (auto fixed = FixedOpening(lines, text)) return std::move(*fixed);
  if (auto json = Json(text, Decoded.Cut)) return std::move(*json);
  if (auto xml = Xml(text, Decoded.Cut)) return std::move(*xml);
  if (auto html = Html(text, Decoded.Cut)) return std::move(*html);
  if (auto ini = IniOrToml(text, Decoded.Cut, crs)) return std::move(*ini);
  if (auto tsv = Table(text, Decoded.Cut, '\t')) return std::move(*tsv);
  if (auto csv = Table(text, Decoded.Cut, ',')) return std::move(*csv);
  if (const auto mode = ModeLine(whole)) {
    const auto program = ModeProgram(*mode);
    TTextMatch match = Matched(program.empty()    ? TTextKind::Plain
                               : program == "php" ? TTextKind::Php
                                                  : TTextKind::Script,
                               "mode line naming " + Shown(*mode));
    match.Program = program.empty() ? *mode : std::string(program);
    match.ModeLine = true;
    return match;
  }
  return {};
}

std::string_view TextKindName(TTextKind Kind) {
  static constexpr SV kNames[] = {"",     "",      "php", "json", "jsonl", "xml", "svg",  "xhtml", "rss",
                                  "atom", "plist", "kml", "gpx",  "xsl",   "xsd", "html", "csv",   "tsv",
                                  "ini",  "toml",  "reg", "ics",  "vcf",   "vtt", "srt",  "eml",   "mht",
                                  "mbox", "ged",   "stl", "pbm",  "pgm",   "ppm", "tex",  "diff",  "vault"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(TTextKind::AnsibleVault) + 1);
  const auto index = static_cast<std::size_t>(Kind);
  return index < std::size(kNames) ? kNames[index] : SV{};
}

TTextView AnalyseText(std::span<const std::uint8_t> Head, std::uint64_t Size) {
  TTextView view;
  view.Decoded = DecodeTextBlock(Head, Size);
  if (view.Decoded) view.Match = RecogniseText(*view.Decoded);
  return view;
}

std::string EncodeText(std::string_view Utf8, TTextEncoding Encoding) {
  std::vector<std::uint32_t> chars;
  for (std::size_t i = 0; i < Utf8.size();) {
    const auto b = static_cast<unsigned char>(Utf8[i]);
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t c = length == 1 ? b : b & (0x3Fu >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < Utf8.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(Utf8[i + k]) & 0x3Fu);
    chars.push_back(c);
    i += length;
  }
  std::string out;
  auto put = [&](std::uint32_t Value, std::size_t Bytes, bool Big) {
    for (std::size_t k = 0; k < Bytes; ++k)
      out += static_cast<char>(Value >> (8 * (Big ? Bytes - 1 - k : k)));
  };
  auto wide = [&](std::size_t Bytes, bool Big, bool Bom) {
    if (Bom) put(0xFEFF, Bytes, Big);
    for (const auto c : chars) {
      if (Bytes == 2 && c >= 0x10000) {
        put(0xD800 + ((c - 0x10000) >> 10), 2, Big);
        put(0xDC00 + ((c - 0x10000) & 0x3FF), 2, Big);
      } else {
        put(c, Bytes, Big);
      }
    }
  };
  switch (Encoding) {
  case TTextEncoding::Utf8:
    return std::string(Utf8);
  case TTextEncoding::Utf8Bom:
    return "\xEF\xBB\xBF" + std::string(Utf8);
  case TTextEncoding::Utf16LE:
    wide(2, false, true);
    break;
  case TTextEncoding::Utf16BE:
    wide(2, true, true);
    break;
  case TTextEncoding::Utf32LE:
    wide(4, false, true);
    break;
  case TTextEncoding::Utf32BE:
    wide(4, true, true);
    break;
  case TTextEncoding::Utf16LENoBom:
    wide(2, false, false);
    break;
  case TTextEncoding::Utf16BENoBom:
    wide(2, true, false);
    break;
  }
  return out;
}

} // namespace vex
