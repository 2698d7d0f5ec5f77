#include "identify/Vex.PronomNames.h"

#include "identify/Vex.Pronom.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_set>
#include <memory>
#include <string>

namespace vex {

namespace {

using namespace std::string_view_literals;
using S = std::string_view;

std::wstring Wide(std::string_view Text) {
  return std::wstring(Text.begin(), Text.end()); // the registry's names and extensions are ASCII or Latin-1
}

TFormatGroup GroupOfMime(std::string_view Mime) {
  if (Mime.starts_with("image/")) return TFormatGroup::Image;
  if (Mime.starts_with("audio/")) return TFormatGroup::Audio;
  if (Mime.starts_with("video/")) return TFormatGroup::Video;
  if (Mime.starts_with("font/")) return TFormatGroup::Font;
  return TFormatGroup::Data;
}

struct TPronomRows {
  struct TRow {
    std::wstring ShortName, Description, MimeType;
    std::vector<std::wstring> ExtensionText;
    std::vector<std::wstring_view> Extensions;
    TFormat Format;
  };
  std::vector<std::unique_ptr<TRow>> Rows;                      // one per registry format
  std::vector<const TFormat*> Own;                              // the formats no catalogue row goes by
  std::unordered_set<const TFormat*> OwnSet;                    // the same, to look up
  std::vector<const TFormat*> ByFormat;                         // registry format -> the row it answers with
  std::map<const TFormat*, std::vector<std::uint16_t>> PuidsOf; // catalogue row -> its registry formats
  std::map<const TFormat*, bool> Refinable;                     // a row with narrower registry formats
  // For each row, the binary signatures that could refine it: of a format of its own or a narrower one.
  std::map<const TFormat*, std::vector<bool>> Refiners;
};

// Rows of formats that live in a Zip archive or a compound file: the design's Zip and MSI families.
bool InContainer(const TFormat& Row) {
  static const std::wstring_view kRows[] = {L"zip", L"cfb", L"docx", L"xlsx", L"pptx",
                                            L"odt", L"ods", L"odp",  L"epub", L"doc",
                                            L"xls", L"ppt", L"jar",  L"msg",  L"msi"};
  return std::find(std::begin(kRows), std::end(kRows), Row.ShortName) != std::end(kRows);
}

const TPronomRows& Tables() {
  static const TPronomRows* tables = [] {
    auto* t = new TPronomRows;
    t->ByFormat.assign(pronom::kFormatsCount, nullptr);
    // A row names the family; the registry's versions of it count as the same format. A PUID two rows
    // list (an executable and a library, HEIF and HEIC) answers with the family's broad row, else the first.
    for (const bool broad : {true, false})
      for (const auto* row : Catalogue())
        if (row->Broad == broad)
          for (const auto puid : row->Puids)
            if (const auto f = pronom::FormatOfPuid(puid)) {
              t->PuidsOf[row].push_back(*f);
              if (t->ByFormat[*f] == nullptr) t->ByFormat[*f] = row;
            }
    for (const auto& [row, formats] : t->PuidsOf) {
      bool refinable = false;
      for (std::uint32_t f = 0; f < pronom::kFormatsCount && !refinable; ++f)
        for (const auto mine : formats)
          refinable = refinable ||
                      (pronom::HasPriorityOver(static_cast<std::uint16_t>(f), mine) && t->ByFormat[f] != row);
      // A format stored in a Zip archive or a compound file is refined by the container signatures.
      t->Refinable[row] = refinable || InContainer(*row);
      t->Refiners[row].assign(pronom::kBinarySignatureCount, false);
    }
    // A signature refines the rows that go by its format and those that go by a format it has priority
    // over: one walk of the signatures and their formats' priorities.
    std::vector<std::vector<std::vector<bool>*>> refinedBy(pronom::kFormatsCount);
    for (auto& [row, formats] : t->PuidsOf)
      for (const auto f : formats)
        refinedBy[f].push_back(&t->Refiners[row]);
    for (std::uint32_t s = 0; s < pronom::kBinarySignatureCount; ++s) {
      const auto f = pronom::kSignatures[s].Format;
      const auto& format = pronom::kFormats[f];
      for (auto* bits : refinedBy[f])
        (*bits)[s] = true;
      for (std::uint32_t b = format.FirstBeaten; b < format.FirstBeaten + format.BeatenCount; ++b)
        for (auto* bits : refinedBy[pronom::kBeats[b]])
          (*bits)[s] = true;
    }
    for (std::uint32_t f = 0; f < pronom::kFormatsCount; ++f) {
      const auto& pf = pronom::kFormats[f];
      auto row = std::make_unique<TPronomRows::TRow>();
      row->ShortName = Wide(pronom::ShortName(static_cast<std::uint16_t>(f)));
      row->Description = Wide(pronom::FormatTitle(static_cast<std::uint16_t>(f)));
      const std::string_view mime = pf.MimeType;
      row->MimeType = Wide(mime.substr(0, mime.find(',')));
      for (std::uint32_t e = 0; e < pf.ExtensionCount; ++e) {
        auto ext = Wide(pronom::kExtensions[pf.FirstExtension + e]);
        for (auto& c : ext)
          if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        row->ExtensionText.push_back(std::move(ext));
      }
      for (const auto& ext : row->ExtensionText)
        row->Extensions.push_back(ext);
      row->Format = {row->ShortName,
                     row->Description,
                     row->MimeType,
                     GroupOfMime(mime),
                     row->Extensions,
                     false,
                     TFileType::Unknown,
                     false,
                     {}};
      if (t->ByFormat[f] == nullptr) {
        t->ByFormat[f] = &row->Format;
        t->Own.push_back(&row->Format);
      }
      t->Rows.push_back(std::move(row));
    }
    for (const auto& row : t->Rows)
      if (t->ByFormat[static_cast<std::size_t>(&row - t->Rows.data())] == &row->Format)
        t->OwnSet.insert(&row->Format);
    // The family of a registry format no row has: that of a row it is narrower than (a DNG is a kind of
    // TIFF), else the container its signature looks into.
    for (const auto& [owner, formats] : t->PuidsOf)
      for (std::uint32_t f = 0; f < pronom::kFormatsCount; ++f) {
        auto& format = t->Rows[f]->Format;
        if (format.Family != TFileType::Unknown || t->ByFormat[f] != &format) continue;
        for (const auto mine : formats)
          if (pronom::HasPriorityOver(static_cast<std::uint16_t>(f), mine)) format.Family = owner->Family;
      }
    for (std::uint32_t c = 0; c < pronom::kContainersCount; ++c) {
      auto& format = t->Rows[pronom::kContainers[c].Format]->Format;
      if (format.Family == TFileType::Unknown && t->ByFormat[pronom::kContainers[c].Format] == &format)
        format.Family = pronom::kContainers[c].Kind == pronom::ContainerZip ? TFileType::Zip : TFileType::MSI;
    }
    return t;
  }();
  return *tables;
}

bool Unnamed(const TIdentity& Identity) {
  return Identity.Format == &FormatOfFileType(TFileType::Unknown) ||
         Identity.Format == &FormatOfFileType(TFileType::Text);
}

std::string EvidenceText(TProbe& Probe, const pronom::THit& Hit) {
  std::string text = pronom::DescribeHit(Hit);
  if (Hit.Container != 0 || Hit.Length == 0) return text;
  const auto bytes = Probe.At(Hit.Offset, std::min<std::size_t>(Hit.Length, 16));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += " (";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text + (Hit.Length > 16 ? " …)" : ")");
}

} // namespace

std::span<const std::string_view> PuidsOfRow(const TFormat& Format) {
  // By short name, so that a registry format answering with a row's name lists the row's identifiers.
  for (const auto* row : Catalogue())
    if (row->ShortName == Format.ShortName) return row->Puids;
  return {};
}

std::string_view PuidOf(const TFormat& Format) {
  const auto& t = Tables();
  const auto it = t.PuidsOf.find(&Format);
  if (it != t.PuidsOf.end() && !it->second.empty()) return pronom::kFormats[it->second.front()].Puid;
  for (std::uint32_t f = 0; f < pronom::kFormatsCount; ++f)
    if (t.ByFormat[f] == &Format) return pronom::kFormats[f].Puid;
  return {};
}

std::span<const TFormat* const> PronomFormats() {
  return Tables().Own;
}

bool IsRegistryFormat(const TFormat& Format) {
  return Tables().OwnSet.contains(&Format);
}

const TFormat* FormatOfPuid(std::string_view Puid) {
  const auto f = pronom::FormatOfPuid(Puid);
  return f ? Tables().ByFormat[*f] : nullptr;
}

namespace {
std::atomic<bool> gRegistry{true};
} // namespace

void EnableRegistry(bool Enabled) {
  gRegistry = Enabled;
}

void RefineWithPronom(TProbe& Probe, TIdentity& Identity) {
  if (!gRegistry.load(std::memory_order_relaxed)) return;
  const auto& t = Tables();
  const bool unnamed = Unnamed(Identity);
  const auto mine = t.PuidsOf.find(Identity.Format);
  // A row in a container family is refined by the container signatures even where the registry does not
  // have its own format (an installer's directory may hold a workbook the catalogue's first look missed).
  const bool refinable =
      (mine != t.PuidsOf.end() && t.Refinable.at(Identity.Format)) || InContainer(*Identity.Format);
  if (!unnamed && !refinable) {
    // Nothing narrower to find: the PUID is the row's own when it has exactly one.
    if (mine != t.PuidsOf.end() && mine->second.size() == 1)
      Identity.Puid = pronom::kFormats[mine->second[0]].Puid;
    return;
  }
  const bool text = Identity.Text || Identity.FileType == TFileType::Text;
  // Text is judged by its first kilobyte, where the kinds of text declare themselves. Only a file nothing
  // named (neither text nor any row) is tried against every signature: a named family and text are tried
  // against those that need a byte at a fixed place, which the index finds at once.
  const auto head =
      text ? Probe.Head().first(std::min<std::size_t>(Probe.Head().size(), 1024)) : Probe.Head();
  const auto scope = unnamed && !text ? pronom::TScope::All : pronom::TScope::Keyed;
  // Which binary signatures could change the answer: for a named row, only a format of its own or a
  // narrower one (a container signature aside); for text, only one of four fixed bytes or more (see below).
  // The engine need not match any when no candidate is one.
  static const std::vector<bool> kNone(pronom::kBinarySignatureCount);
  const auto refiners = t.Refiners.find(Identity.Format);
  pronom::TUseful useful;
  if (!unnamed) {
    const auto& bits = refiners != t.Refiners.end() ? refiners->second : kNone;
    useful = [&bits](std::uint32_t Signature) { return bits[Signature]; };
  } else if (text)
    useful = [](std::uint32_t Signature) { return pronom::kSignatures[Signature].Literal >= 4; };
  const auto result = pronom::Identify(head, Probe.Size(), Probe.Reader(),
                                       text ? pronom::TReach::HeadOnly : pronom::TReach::Window, scope,
                                       &Probe.Containers(), useful);
  if (result.Hits.empty()) return;
  const auto& hit = result.Hits.front();
  const auto& format = pronom::kFormats[hit.Format];
  // A signature of a few bytes is no proof against text: text may hold them anywhere.
  if (text && unnamed && hit.Container == 0 && pronom::kSignatures[hit.Signature].Literal < 4) return;
  const TFormat* answer = t.ByFormat[hit.Format];
  if (!unnamed) {
    static const std::vector<std::uint16_t> kNoFormats;
    const auto& own = mine != t.PuidsOf.end() ? mine->second : kNoFormats;
    const bool same = std::find(own.begin(), own.end(), hit.Format) != own.end();
    const bool narrower = std::any_of(
        own.begin(), own.end(), [&](std::uint16_t f) { return pronom::HasPriorityOver(hit.Format, f); });
    // A Zip or compound file is what its container signature says it is, inside the family.
    const bool inside = hit.Container != 0 && InContainer(*Identity.Format);
    if (!same && !narrower && !inside) return; // another family: the catalogue's answer stands
    if (same) answer = Identity.Format;
    // A narrower format the catalogue has a row for was tried by that row already, and it said no; a
    // container signature, which reads the whole directory, outranks that row's first look.
    else if (answer != nullptr && hit.Container == 0 &&
             std::find(t.Own.begin(), t.Own.end(), answer) == t.Own.end())
      return;
  }
  if (answer == nullptr) return;
  const bool changed = answer != Identity.Format;
  Identity.Format = answer;
  Identity.Puid = format.Puid;
  Identity.Version = format.Version;
  // The registry's own answer shows the sequence that gave it; a row it agrees with keeps its evidence.
  if (changed || Identity.Evidence.Empty()) {
    Identity.Evidence = {};
    Identity.Evidence.Rule = EvidenceText(Probe, hit);
  }
}

} // namespace vex
