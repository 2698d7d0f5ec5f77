#pragma once
// What sigrove-cli writes: a file's text line or JSON line, the lines of renames, the list of types, and
// the escaping that keeps every name on one line and every JSON line valid (JsonString and EscapeName,
// declared in Cli.h, live here too).

#include "cli/Cli.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Verdict.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace cli {

// Text to show a person: UTF-8, with a Linux path's bytes kept as they are.
std::string Shown(const TNativeString& Path);
// The same as UTF-16.
std::wstring Wide(const TNativeString& Text);

// The name's own units in hex (bytes on Linux, UTF-16 code units little-endian on Windows) when the UTF-8
// of Shown() loses something: invalid UTF-8, or a lone surrogate. Empty when nothing is lost.
std::string LostBytes(const TNativeString& Path);
// ",\"Key\":\"<hex>\"" when the name's UTF-8 loses something, as path_bytes is written; else nothing.
std::string BytesMember(std::string_view Key, const TNativeString& Name);

// Appends a path to a text line, escaped (a Linux name's bytes as they are).
void AppendName(std::string& Line, const TNativeString& Path);

// A format's names in UTF-8, converted once rather than once per file.
struct TNames {
  std::string Short;
  std::string Description;
  std::string MimeType;
  std::string Group;
};
const TNames& NamesOf(const vex::TFormat& Format);

// sigrove-cli --list-types: every row of the catalogue, as text lines or JSON Lines.
std::string ListTypes(bool Json);

// A file's JSON line, its line end included. Renamed is the new path (empty when the name stays), Refusal
// why a rename called for was not made; with DryRun the rename is one that would be made.
std::string FileJsonLine(const std::filesystem::path& Path, const vex::TIdentity& Identity,
                         const vex::TFormat& Format, const vex::TExtensionFix& Fix,
                         const TNativeString& Renamed, const std::string& Refusal, bool DryRun);
// A file's text line (short name, description, path), its line end included, into Line.
void FileTextLine(std::string& Line, const TNames& Names, const TNativeString& Path);
// "renamed<TAB>OLD<TAB>NEW" ("would rename" with DryRun), its line end included, into Line.
void RenameTextLine(std::string& Line, bool DryRun, const TNativeString& From, const TNativeString& To);
// The JSON line of an undone rename (To given its old name From back), or of its Refusal when not empty.
std::string UndoJsonLine(const TNativeString& To, const TNativeString& From, const std::string& Refusal,
                         bool DryRun);

} // namespace cli
