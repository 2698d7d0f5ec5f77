#include "identify/Vex.Catalogue.h"

#include "identify/Vex.CataloguePatterns.h"
#include "identify/Vex.CatalogueRows.h"
#include "identify/Vex.CatalogueRules.h"
#include "identify/Vex.CatalogueSamples.h"
#include "identify/Vex.Containers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace vex {

namespace {

using namespace std::string_view_literals;
using S = std::wstring_view;
using G = TFormatGroup;
using T = TFileType;

using rows::Bit;
using rows::kNoDesign;
using rows::kRowCount;
using rows::kRows;
using rows::TRowData;
using namespace catalogue;

// ---- The catalogue, built once ---------------------------------------------------------------------------

struct TEntry {
  TFormat Format;
  const TRowData* Row = nullptr;
  std::vector<std::wstring_view> Extensions;
  std::vector<TAlternative> Alternatives;
  TRule Rule = nullptr;
  std::string RuleArgument;
  bool FromEnd = false; // a pattern counts from the file's end
  // Alternatives of a binary format that may hold by chance in text: fewer than four bytes, or bits under a
  // mask (frame sync). Never tried on what reads as text, where "BM" or "G" at three places mean nothing;
  // a row whose alternatives are all weak is not tried on text at all.
  std::vector<bool> WeakAlternatives; // one per alternative
  bool Weak = false;
};

struct TCatalogue {
  std::vector<TEntry> Entries;
  std::vector<const TFormat*> Formats;
  std::array<const TEntry*, FileTypeCount> Design{};
  // The rows tried on each answer of the signature table, in table order; for Unknown and Text, by the first
  // byte of the file.
  std::array<std::vector<const TEntry*>, FileTypeCount> Family;
  std::array<std::vector<const TEntry*>, 256> TextByByte, UnknownByByte;
  // The row of each kind of text, and the scripts by interpreter in row order, for NameText.
  std::array<const TEntry*, static_cast<std::size_t>(TTextKind::AnsibleVault) + 1> TextKinds{};
  std::vector<const TEntry*> Scripts;
};

std::vector<std::wstring_view> Words(S Text) {
  std::vector<std::wstring_view> words;
  while (!Text.empty()) {
    const auto blank = Text.find(L' ');
    if (blank != 0) words.push_back(Text.substr(0, blank));
    Text = blank == S::npos ? S{} : Text.substr(blank + 1);
  }
  return words;
}

// Whether a file whose first byte is Byte can match the row.
bool FirstByteMay(const TEntry& Entry, std::uint8_t Byte) {
  if (Entry.Alternatives.empty()) return true;
  for (const auto& alternative : Entry.Alternatives) {
    bool may = true;
    for (const auto& pattern : alternative)
      if (pattern.Offset == 0 &&
          (Byte & static_cast<std::uint8_t>(pattern.Mask[0])) !=
              (static_cast<std::uint8_t>(pattern.Bytes[0]) & static_cast<std::uint8_t>(pattern.Mask[0])))
        may = false;
    if (may) return true;
  }
  return false;
}

// The family a row's format belongs to: its own table type, or the one table type it is tried on (a Zip's
// formats, a compound file's); the ISO media brands, found by their "ftyp" box, are MP4's.
T FamilyOfRow(const TRowData& Row, const TEntry& Entry) {
  const auto named = [](T Type) { return Type != T::Unknown && Type != T::Text && Type != kNoDesign; };
  if (named(Row.Design)) return Row.Design;
  T only = T::Unknown;
  int count = 0;
  for (int type = static_cast<int>(T::BMP); type < FileTypeCount; ++type)
    if (Row.Tried & (1u << type)) only = static_cast<T>(type), ++count;
  if (count == 1) return only;
  for (const auto& alternative : Entry.Alternatives)
    for (const auto& pattern : alternative)
      if (pattern.Offset == 4 && pattern.Bytes.starts_with("ftyp")) return T::MP4;
  return T::Unknown;
}

TCatalogue* Build() {
  auto* catalogue = new TCatalogue;
  catalogue->Entries.reserve(kRowCount);
  for (const auto& row : std::span(kRows, kRowCount)) {
    auto& entry = catalogue->Entries.emplace_back();
    entry.Row = &row;
    entry.Extensions = Words(row.Extensions);
    entry.Alternatives = ReadMatch(row.Match);
    for (const auto& alternative : entry.Alternatives) {
      std::size_t bytes = 0;
      bool masked = false;
      for (const auto& pattern : alternative) {
        entry.FromEnd = entry.FromEnd || pattern.Offset < 0;
        bytes += pattern.Bytes.size();
        masked = masked || pattern.Mask.find_first_not_of('\xFF') != std::string::npos;
      }
      entry.WeakAlternatives.push_back(!row.Textual && (bytes < 4 || masked));
    }
    entry.Weak =
        !entry.WeakAlternatives.empty() &&
        std::all_of(entry.WeakAlternatives.begin(), entry.WeakAlternatives.end(), [](bool b) { return b; });
    if (!row.Rule.empty()) {
      const auto blank = row.Rule.find(' ');
      const auto name = row.Rule.substr(0, blank);
      entry.Rule = RuleNamed(name);
      if (entry.Rule == nullptr) BadRow(row.Rule);
      if (blank != std::string_view::npos)
        entry.RuleArgument =
            ReadTerms("0='" + std::string(row.Rule.substr(blank + 1)) + "'", [](std::size_t) {})[0].Bytes;
    }
    entry.Format = {row.ShortName, row.Description, row.MimeType, row.Group, {},
                    row.Textual,   T::Unknown,      false,        {}};
    entry.Format.Family = FamilyOfRow(row, entry);
    // The design's row of a family is its broad format; compound files are named "cfb" when no stream or
    // class names more, whatever the table calls them.
    entry.Format.Broad =
        entry.Format.Family != T::Unknown && (row.Design == entry.Format.Family || row.ShortName == L"cfb");
    entry.Format.Puids = row.Puids;
  }
  for (auto& entry : catalogue->Entries) {
    entry.Format.Extensions = entry.Extensions;
    catalogue->Formats.push_back(&entry.Format);
    const auto& row = *entry.Row;
    if (row.Design != kNoDesign) catalogue->Design[static_cast<std::size_t>(row.Design)] = &entry;
    for (int type = 2; type < FileTypeCount; ++type)
      if (row.Tried & (1u << type)) catalogue->Family[static_cast<std::size_t>(type)].push_back(&entry);
    for (int byte = 0; byte < 256; ++byte) {
      if (!FirstByteMay(entry, static_cast<std::uint8_t>(byte))) continue;
      if ((row.Tried & Bit(T::Text)) && !entry.Weak)
        catalogue->TextByByte[static_cast<std::size_t>(byte)].push_back(&entry);
      if (row.Tried & Bit(T::Unknown))
        catalogue->UnknownByByte[static_cast<std::size_t>(byte)].push_back(&entry);
    }
  }
  for (const auto* design : catalogue->Design)
    if (design == nullptr) throw std::logic_error("catalogue: a type of the signature table has no row");
  for (const auto& entry : catalogue->Entries) {
    if (entry.Rule == Shebang) catalogue->Scripts.push_back(&entry);
    if (entry.Rule != TextKindRule) continue;
    bool known = false;
    for (std::size_t kind = 0; kind < catalogue->TextKinds.size(); ++kind)
      if (!TextKindName(static_cast<TTextKind>(kind)).empty() &&
          TextKindName(static_cast<TTextKind>(kind)) == entry.RuleArgument) {
        catalogue->TextKinds[kind] = &entry;
        known = true;
      }
    if (!known) BadRow(entry.Row->Rule);
  }
  return catalogue;
}

// Never freed: an identification still running while the process exits reads whole data.
const TCatalogue& Rows() {
  static const TCatalogue* const catalogue = Build();
  return *catalogue;
}

// ---- Matching --------------------------------------------------------------------------------------------

std::span<const std::uint8_t> PatternBytes(TProbe& Probe, const TPattern& Pattern, std::uint64_t& Offset) {
  if (Pattern.Offset < 0) {
    const auto back = static_cast<std::size_t>(-Pattern.Offset);
    if (Probe.Size() < back) return {};
    Offset = Probe.Size() - back;
    return Probe.Tail(back).first(std::min(Pattern.Bytes.size(), back));
  } else {
    Offset = static_cast<std::uint64_t>(Pattern.Offset);
  }
  return Probe.At(Offset, Pattern.Bytes.size());
}

bool Holds(TProbe& Probe, const TPattern& Pattern) {
  std::uint64_t offset = 0;
  const auto bytes = PatternBytes(Probe, Pattern, offset);
  if (bytes.size() != Pattern.Bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if ((bytes[i] & static_cast<std::uint8_t>(Pattern.Mask[i])) !=
        (static_cast<std::uint8_t>(Pattern.Bytes[i]) & static_cast<std::uint8_t>(Pattern.Mask[i])))
      return false;
  return true;
}

// The bytes an alternative matched: all of them when they lie close together, else its first pattern's.
void PatternEvidence(TProbe& Probe, const TAlternative& Alternative, TIdentity& Identity) {
  std::uint64_t first = UINT64_MAX, end = 0;
  for (const auto& pattern : Alternative) {
    std::uint64_t offset = 0;
    PatternBytes(Probe, pattern, offset);
    first = std::min(first, offset);
    end = std::max(end, offset + pattern.Bytes.size());
  }
  if (end - first > 32) {
    PatternBytes(Probe, Alternative.front(), first);
    end = first + Alternative.front().Bytes.size();
  }
  SetBytes(Identity, Probe.At(first, static_cast<std::size_t>(end - first)), first);
}

bool Matches(TProbe& Probe, const TEntry& Entry, TIdentity& Identity, bool Text) {
  const TAlternative* matched = nullptr;
  for (std::size_t i = 0; i < Entry.Alternatives.size(); ++i) {
    const auto& alternative = Entry.Alternatives[i];
    if (Text && Entry.WeakAlternatives[i]) continue;
    if (std::all_of(alternative.begin(), alternative.end(),
                    [&](const TPattern& p) { return Holds(Probe, p); })) {
      matched = &alternative;
      break;
    }
  }
  if (!Entry.Alternatives.empty() && matched == nullptr) return false;
  TIdentity candidate;
  candidate.FileType = Identity.FileType;
  candidate.Text = Identity.Text;
  if (matched != nullptr) PatternEvidence(Probe, *matched, candidate);
  if (Entry.Rule != nullptr && !Entry.Rule(Probe, Entry.RuleArgument, candidate)) return false;
  candidate.Format = &Entry.Format;
  Identity = std::move(candidate);
  return true;
}

// The family the catalogue looks in: the detection's, except where the table's signature is too weak to
// stand: two or three bytes that begin text ("MZ", "BM", "ID3" are words too) leave the file to the text
// rows, and MPEG frame sync without a second frame leaves it to the rows of unnamed bytes.
T FamilyOf(TProbe& Probe, const TDetection& Detection) {
  if (!Detection.Weak()) return Detection.Family;
  if (Detection.Text) return T::Text;
  const auto head = Probe.Head();
  if (Detection.FileType == T::MP3 && !head.empty() && head[0] == 0xFF && !SecondMpegFrame(Probe))
    return T::Unknown;
  return Detection.Family;
}

// Text that no row of bytes claimed: the row of the kind its first block proves, the script row of the
// interpreter it names, or plain text (with the language a mode line declares, if any); in its encoding.
void NameText(const TCatalogue& Catalogue, const TTextView& Text, TIdentity& Identity) {
  const auto& match = Text.Match;
  const TEntry* row = Catalogue.TextKinds[static_cast<std::size_t>(match.Kind)];
  if (match.Kind == TTextKind::Script)
    for (const auto* script : Catalogue.Scripts)
      if (!(match.ModeLine && script->RuleArgument == "*") &&
          ProgramOneOf(script->RuleArgument, match.Program)) {
        row = script;
        break;
      }
  if (row == nullptr) row = Catalogue.Design[static_cast<std::size_t>(T::Text)];
  Identity.Format = &row->Format;
  SetText(Identity, Text, match.Why.empty() ? "the leading bytes are text" : match.Why);
}

TIdentity IdentifyByRows(TProbe& Probe, const TDetection& Detection) {
  const auto& catalogue = Rows();
  TIdentity identity;
  identity.FileType = Detection.FileType;
  const T family = FamilyOf(Probe, Detection);
  identity.Text = family == T::Text;
  identity.Empty = Probe.Head().empty();
  const auto type = static_cast<std::size_t>(family);
  const bool unnamed = family == T::Text || family == T::Unknown;
  const auto head = Probe.Head();
  const auto& tried = !unnamed            ? catalogue.Family[type]
                      : head.empty()      ? catalogue.Family[0]
                      : family == T::Text ? catalogue.TextByByte[head[0]]
                                          : catalogue.UnknownByByte[head[0]];
  for (const auto* entry : tried)
    if (Matches(Probe, *entry, identity, family == T::Text)) return identity;
  identity.Format = &catalogue.Design[type]->Format;
  // The signature that gave the family's answer.
  if (!unnamed && Detection.Length != 0) {
    SetBytes(identity, Probe.At(Detection.Offset, Detection.Length), Detection.Offset);
  } else if (const auto* text = unnamed && !head.empty() ? TextOf(Probe, identity) : nullptr) {
    NameText(catalogue, *text, identity);
  } else if (family == T::Text) {
    SetRule(identity, head.empty() ? "empty file" : "the leading bytes are text");
  }
  return identity;
}

} // namespace

TIdentity IdentifyByCatalogue(TProbe& Probe, const TDetection& Detection) {
  return IdentifyByRows(Probe, Detection);
}

std::wstring_view FormatGroupName(TFormatGroup Group) {
  static constexpr S kNames[] = {L"unknown",    L"image", L"audio",    L"video", L"archive", L"document",
                                 L"executable", L"font",  L"database", L"text",  L"data"};
  const auto index = static_cast<std::size_t>(Group);
  return index < std::size(kNames) ? kNames[index] : kNames[0];
}

bool TIdentity::Certain() const noexcept {
  return Format != nullptr && Format->Group != TFormatGroup::Unknown && Format->Group != TFormatGroup::Text &&
         !Format->Textual && !Text;
}

const TFormat& FormatOfFileType(TFileType FileType) {
  const auto index = static_cast<std::size_t>(FileType);
  const auto& design = Rows().Design;
  return index < design.size() ? design[index]->Format : design[0]->Format;
}

std::span<const TFormat* const> Catalogue() {
  return Rows().Formats;
}

bool ExtensionMatches(std::wstring_view Extension, const TIdentity& Identity) {
  if (Extension.empty() || Identity.Format == nullptr) return false;
  std::wstring lower(Extension);
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  const auto& extensions = Identity.Format->Extensions;
  return std::find(extensions.begin(), extensions.end(), S(lower)) != extensions.end();
}

std::wstring PreciseAnswer(const TIdentity& Identity) {
  const TFormat* format = Identity.Format;
  if (format == nullptr || format == &FormatOfFileType(TFileType::Unknown)) return {};
  if (format->ShortName == ResultLineName(Identity.FileType) &&
      format->Description == ResultLineDescription(Identity.FileType))
    return {};
  return std::wstring(format->Description) + L" (" + std::wstring(format->ShortName) + L")";
}

std::wstring DescribeEvidence(const TEvidence& Evidence) {
  if (!Evidence.Rule.empty()) return plat::Utf8ToWide(Evidence.Rule);
  if (Evidence.Bytes.empty()) return {};
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text = L"Matched";
  for (const auto b : Evidence.Bytes) {
    text += L' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text + L" at byte " + std::to_wstring(Evidence.Offset);
}

std::vector<TWeakSignature> WeakSignatures() {
  std::vector<TWeakSignature> weak;
  for (const auto& entry : SignatureTable())
    for (const auto& list : entry.Lists)
      for (const auto signature : list.Signatures)
        if (signature.size() < 8) {
          TWeakSignature w{
              &FormatOfFileType(entry.FileType), static_cast<std::uint64_t>(list.Offset), {}, false};
          for (std::size_t i = 0; i + 1 < signature.size(); i += 2)
            w.Bytes.push_back(static_cast<std::uint8_t>(HexDigit(static_cast<char>(signature[i])) * 16 +
                                                        HexDigit(static_cast<char>(signature[i + 1]))));
          weak.push_back(std::move(w));
        }
  for (const auto& entry : Rows().Entries)
    for (std::size_t i = 0; i < entry.Alternatives.size(); ++i)
      if (entry.WeakAlternatives[i]) {
        const auto& pattern = entry.Alternatives[i].front();
        TWeakSignature w{&entry.Format, static_cast<std::uint64_t>(pattern.Offset),
                         std::vector<std::uint8_t>(pattern.Bytes.begin(), pattern.Bytes.end()), false};
        for (const auto& p : entry.Alternatives[i])
          w.Masked = w.Masked || p.Mask.find_first_not_of('\xFF') != std::string::npos;
        weak.push_back(std::move(w));
      }
  return weak;
}

std::vector<std::uint8_t> FormatSample(const TFormat& Format) {
  for (const auto& entry : Rows().Entries) {
    if (&entry.Format != &Format) continue;
    return BuildSample(entry.Row->Sample);
  }
  return {};
}

} // namespace vex
