// What sigrove-cli writes, and the escaping that keeps a name on one line and a JSON line valid.

#include "cli/Output.h"

#include "identify/Vex.PronomNames.h"
#include "identify/Vex.Words.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace cli {

namespace fs = std::filesystem;

// Turns identification results, renames and the format catalogue into finished output lines, which
// are returned or built in a caller's string; nothing is printed here. Names reach JSON through
// Shown and then JsonString, which forces valid UTF-8, while LostBytes adds a hex copy of a name
// that this conversion would change. Text lines go through AppendName to AppendEscapedName, which
// keeps most odd bytes but escapes whatever could break or disguise a line. Format names come from
// one table, built on the first call of NamesOf and shared by all later ones.
std::string Shown(const TNativeString& Path) {
  if constexpr (sizeof(Path[0]) == 1)
    return std::string(Path.begin(), Path.end());
  else
    return plat::WideToUtf8(std::wstring(Path.begin(), Path.end()));
}

std::wstring Wide(const TNativeString& Text) {
  if constexpr (sizeof(Text[0]) == 1)
    return plat::Utf8ToWide(std::string(Text.begin(), Text.end()));
  else
    return std::wstring(Text.begin(), Text.end());
}

// Decides first whether the conversion changes the name, and only then writes the whole name in
// hex, not just the units at fault. An empty result therefore means that the UTF-8 text alone is
// enough to get the name back.
std::string LostBytes(const TNativeString& Path) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
#ifdef _WIN32
  bool lossy = false;
  for (std::size_t i = 0; i < Path.size() && !lossy; ++i) {
    const bool high = Path[i] >= 0xD800 && Path[i] <= 0xDBFF, low = Path[i] >= 0xDC00 && Path[i] <= 0xDFFF;
    // A high surrogate directly followed by a low one is a valid pair, and both are skipped: D83D
    // DE00 passes. A surrogate met in any other position has no UTF-8 form and makes the name
    // lossy.
    if (high && i + 1 < Path.size() && Path[i + 1] >= 0xDC00 && Path[i + 1] <= 0xDFFF)
      ++i;
    else if (high || low)
      lossy = true;
  }
  if (!lossy) return {};
  // The low byte of each unit goes first, so the unit 0x0041 is written as 4100.
  for (const wchar_t unit : Path)
    for (const auto byte : {static_cast<unsigned>(unit) & 0xFF, (static_cast<unsigned>(unit) >> 8) & 0xFF}) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 0xF];
    }
#else
  // The round trip through wide text gives the same bytes back only when the name was valid UTF-8,
  // so comparing the two finds the loss without a decoder here.
  if (plat::WideToUtf8(plat::Utf8ToWide(Path)) == Path) return {};
  for (const char c : Path) {
    // Where char is signed, a byte from 0x80 up would be negative, and the shift below would index
    // before the digits.
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
#endif
  return hex;
}

// The leading comma lets the result follow an earlier member directly, and an empty result leaves
// the object valid. Key is written unescaped, so it must hold nothing that JSON would need
// escaped; the hex never does.
std::string BytesMember(std::string_view Key, const TNativeString& Name) {
  const auto lost = LostBytes(Name);
  return lost.empty() ? std::string() : ",\"" + std::string(Key) + "\":\"" + lost + "\"";
}

void AppendName(std::string& Line, const TNativeString& Path) {
#ifdef _WIN32
  AppendEscapedName(Line, Shown(Path));
#else
  AppendEscapedName(Line, Path); // a Linux name's bytes, as they are
#endif
}

// Looks the format up by its address, not its contents: a copy of a row is not found, and at()
// throws. The table does not change once built, so the returned reference stays good for later
// calls.
const TNames& NamesOf(const vex::TFormat& Format) {
  // A local static is initialized once even when several threads arrive together, so no lock is
  // needed here.
  static const auto names = [] {
    std::unordered_map<const vex::TFormat*, TNames> all;
    std::vector<const vex::TFormat*> formats(vex::Catalogue().begin(), vex::Catalogue().end());
    formats.insert(formats.end(), vex::PronomFormats().begin(), vex::PronomFormats().end());
    for (const auto* format : formats)
      all.insert({format,
                  {plat::WideToUtf8(std::wstring(format->ShortName)),
                   plat::WideToUtf8(std::wstring(format->Description)),
                   plat::WideToUtf8(std::wstring(format->MimeType)),
                   plat::WideToUtf8(std::wstring(vex::FormatGroupName(format->Group)))}});
    return all;
  }();
  // Every answer is a row of the catalogue.
  return names.at(&Format);
}

namespace {

// The evidence as JSON: {"offset":0,"bytes":"89504e47"} or {"rule":"..."}; null when there is none.
std::string EvidenceJson(const vex::TEvidence& Evidence) {
  // A rule takes precedence: when it is set, offset and bytes are left out even if there are some.
  if (!Evidence.Rule.empty()) return "{\"rule\":" + JsonString(Evidence.Rule) + "}";
  if (Evidence.Bytes.empty()) return "null";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string json = "{\"offset\":" + std::to_string(Evidence.Offset) + ",\"bytes\":\"";
  for (const auto b : Evidence.Bytes) {
    json += kDigits[b >> 4];
    json += kDigits[b & 0xF];
  }
  return json + "\"}";
}

// Gives the last extension without its dot and with its case kept: "a.tar.GZ" gives "GZ". A name
// such as ".profile" has no extension for std::filesystem, and "name." yields only a dot, so both
// end up empty.
std::wstring ExtensionOf(const fs::path& Path) {
  auto extension = Wide(Path.extension().native());
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  return extension;
}

} // namespace

std::string ListTypes(bool Json) {
  std::string out;
  // The catalogue's rows, then the PRONOM registry's formats that no row goes by.
  std::vector<const vex::TFormat*> formats(vex::Catalogue().begin(), vex::Catalogue().end());
  formats.insert(formats.end(), vex::PronomFormats().begin(), vex::PronomFormats().end());
  for (const auto* format : formats) {
    const auto& names = NamesOf(*format);
    const auto puid = vex::PuidOf(*format);
    std::string extensions;
    for (const auto extension : format->Extensions) {
      const auto text = plat::WideToUtf8(std::wstring(extension));
      // The separator is chosen while the list is still empty or not, so none leads or trails: two
      // entries become "jpg","jpeg" in JSON and jpg jpeg in text.
      if (Json)
        extensions += (extensions.empty() ? "" : ",") + JsonString(text);
      else
        extensions += (extensions.empty() ? "" : " ") + text;
    }
    if (Json)
      out += "{\"type\":" + JsonString(names.Short) + ",\"description\":" + JsonString(names.Description) +
             ",\"mime_type\":" + JsonString(names.MimeType) + ",\"group\":" + JsonString(names.Group) +
             ",\"extensions\":[" + extensions + "]" + (puid.empty() ? "" : ",\"puid\":" + JsonString(puid)) +
             "}\n";
    else
      out += names.Short + "\t" + names.Description + "\t" + names.MimeType + "\t" + extensions + "\n";
  }
  return out;
}

std::string JsonString(std::string_view Utf8) {
  // Going to wide text and back leaves only valid UTF-8, since one stray byte would spoil the
  // whole JSON line. What is lost here is what LostBytes reports for a path.
  const std::string valid = plat::WideToUtf8(plat::Utf8ToWide(Utf8));
  std::string out = "\"";
  for (const char c : valid) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string EscapeName(std::string_view Name) {
  std::string out;
  AppendEscapedName(out, Name);
  return out;
}

namespace {

// The length of the valid UTF-8 character at Text's start and its code point; 0 when it is none.
std::size_t Utf8CharAt(std::string_view Text, char32_t& CodePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
  // Reads the first byte before any size check, so Text must not be empty; the caller passes a
  // tail that starts inside the name.
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF; // the range of the second byte
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither
  // range is accepted as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong form of a shorter character; F0 has the
    // same limit at 90, and F4 stops at 8F to stay within U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a character cut off at the end of the name is refused before its
  // missing bytes are read.
  if (Text.size() < length || byte(1) < low || byte(1) > high) return 0;
  // Keeps the payload bits of the lead byte, then each further byte adds six. For E2 80 AE the
  // mask is 0x0F, and the value goes 0x2, 0x80, 0x202E.
  char32_t point = lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  CodePoint = point;
  return length;
}

void AppendHexByte(std::string& Out, unsigned char Byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Out += "\\x";
  Out += kDigits[Byte >> 4];
  Out += kDigits[Byte & 0xF];
}

} // namespace

// Adds to Out without clearing it, so callers can build a line piece by piece.
void AppendEscapedName(std::string& Out, std::string_view Name) {
#ifdef _WIN32
  constexpr bool kBackslashSeparates = true;
#else
  // Where a backslash is an ordinary character in a name it is doubled, so that a real backslash
  // followed by n cannot be taken for an escaped newline.
  constexpr bool kBackslashSeparates = false;
#endif
  // Plain ASCII passes as it is; anything else is looked at character by character.
  const bool plain = std::none_of(Name.begin(), Name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7F || (c == '\\' && !kBackslashSeparates);
  });
  if (plain) {
    Out.append(Name);
    return;
  }
  std::string& out = Out;
  // The loop has no step of its own: each branch moves i on by what it consumed, one byte or a
  // whole character.
  for (std::size_t i = 0; i < Name.size();) {
    const char c = Name[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // A terminal acts on the C1 controls (U+0080 to U+009F: the 8-bit CSI among them) and breaks lines
      // at U+2028 and U+2029: their bytes are written \xHH, as are stray bytes in that range, which a
      // terminal that is not in UTF-8 takes for the same controls. Other characters, and other bytes that
      // are no UTF-8, pass as they are.
      char32_t point = 0;
      const auto length = Utf8CharAt(Name.substr(i), point);
      if (length == 0) {
        // A stray 0x9B is written \x9b, while a stray 0xE9 passes unchanged. Only one byte is
        // consumed, so decoding starts afresh at the next.
        if (u <= 0x9F)
          AppendHexByte(out, u);
        else
          out += c;
        ++i;
        continue;
      }
      // The bidirectional controls (U+202A to U+202E, U+2066 to U+2069) and the invisible format
      // characters U+200B to U+200F would make a name read other than it is (a ".exe" shown as ".gpj"):
      // escaped too.
      const bool control = point <= 0x9F || point == 0x2028 || point == 0x2029 ||
                           (point >= 0x200B && point <= 0x200F) || (point >= 0x202A && point <= 0x202E) ||
                           (point >= 0x2066 && point <= 0x2069);
      // A control is escaped byte by byte, not as a code point: U+202E becomes \xe2\x80\xae.
      for (std::size_t k = 0; k < length; ++k)
        if (control)
          AppendHexByte(out, static_cast<unsigned char>(Name[i + k]));
        else
          out += Name[i + k];
      i += length;
      continue;
    }
    if (c == '\\' && !kBackslashSeparates) {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      AppendHexByte(out, u);
    } else {
      out += c;
    }
    ++i;
  }
}

std::string FileJsonLine(const fs::path& Path, const vex::TIdentity& Identity, const vex::TFormat& Format,
                         const vex::TExtensionFix& Fix, const TNativeString& Renamed,
                         const std::string& Refusal, bool DryRun) {
  // The binding goes by position, and all four fields of TNames are strings, so reordering them
  // there would swap values here without an error.
  const auto& [name, description, mimeType, group] = NamesOf(Format);
  const auto extension = ExtensionOf(Path);
  // Needed beside the path because JsonString may have altered it. Members that have no value are
  // left out of the line, except evidence, which is then null.
  const auto lost = LostBytes(Path.native());
  return "{\"path\":" + JsonString(Shown(Path.native())) +
         (lost.empty() ? "" : ",\"path_bytes\":\"" + lost + "\"") + ",\"type\":" + JsonString(name) +
         ",\"description\":" + JsonString(description) +
         ",\"signature_type\":" + JsonString(plat::WideToUtf8(vex::ResultLineName(Identity.FileType))) +
         ",\"signature_description\":" +
         JsonString(plat::WideToUtf8(vex::ResultLineDescription(Identity.FileType))) +
         ",\"extension\":" + JsonString(plat::WideToUtf8(extension)) +
         ",\"extension_matches\":" + (Fix.Verdict == vex::TNameVerdict::Fits ? "true" : "false") +
         ",\"mime_type\":" + JsonString(mimeType) + ",\"group\":" + JsonString(group) +
         (Identity.Puid.empty() ? "" : ",\"puid\":" + JsonString(Identity.Puid)) +
         (Identity.Version.empty() ? "" : ",\"version\":" + JsonString(Identity.Version)) +
         ",\"evidence\":" + EvidenceJson(Identity.Evidence) +
         (Identity.Detail.empty() ? "" : ",\"detail\":" + JsonString(Identity.Detail)) +
         (Renamed.empty()
              ? ""
              : (DryRun ? ",\"would_rename_to\":" : ",\"renamed_to\":") + JsonString(Shown(Renamed))) +
         (Renamed.empty() ? ""
                          : BytesMember(DryRun ? "would_rename_to_bytes" : "renamed_to_bytes", Renamed)) +
         (Refusal.empty() ? "" : ",\"not_renamed\":" + JsonString(Refusal)) + "}\n";
}

// Replaces what Line held, so one string can serve for many files. Only the path is escaped; a tab
// in it becomes \t, which keeps the columns apart.
void FileTextLine(std::string& Line, const TNames& Names, const TNativeString& Path) {
  Line.assign(Names.Short).append(1, '\t').append(Names.Description).append(1, '\t');
  AppendName(Line, Path);
  Line += '\n';
}

// Both paths are escaped, so the only real tabs are the two separators.
void RenameTextLine(std::string& Line, bool DryRun, const TNativeString& From, const TNativeString& To) {
  Line.assign(DryRun ? "would rename\t" : "renamed\t");
  AppendName(Line, From);
  Line += '\t';
  AppendName(Line, To);
  Line += '\n';
}

// The path reported is To, the name the file has before the undo. A refusal takes the place of the
// rename members, so a line never carries both.
std::string UndoJsonLine(const TNativeString& To, const TNativeString& From, const std::string& Refusal,
                         bool DryRun) {
  return "{\"path\":" + JsonString(Shown(To)) + BytesMember("path_bytes", To) +
         (Refusal.empty() ? (DryRun ? ",\"would_rename_to\":" : ",\"renamed_to\":") +
                                JsonString(Shown(From)) + BytesMember("renamed_to_bytes", From)
                          : ",\"not_renamed\":" + JsonString(Refusal)) +
         "}\n";
}

} // namespace cli
