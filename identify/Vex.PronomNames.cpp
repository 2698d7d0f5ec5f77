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

// The catalogue's rows by short name, with the PUIDs of their formats. A row names the family; the
// registry's versions of it count as the same format.
struct TRowPuids {
  std::wstring_view ShortName;
  std::initializer_list<S> Puids;
};
const TRowPuids kRowPuids[] = {
    {L"bmp", {"fmt/114"sv, "fmt/115"sv, "fmt/116"sv, "fmt/117"sv, "fmt/118"sv, "fmt/119"sv, "x-fmt/270"sv}},
    {L"png", {"fmt/11"sv, "fmt/12"sv, "fmt/13"sv}},
    {L"jpeg",
     {"fmt/41"sv, "fmt/42"sv, "fmt/43"sv, "fmt/44"sv, "fmt/112"sv, "x-fmt/390"sv, "x-fmt/391"sv,
      "x-fmt/398"sv, "fmt/645"sv}},
    {L"gif", {"fmt/3"sv, "fmt/4"sv}},
    {L"tiff", {"fmt/353"sv}},
    {L"webp", {"fmt/566"sv, "fmt/567"sv, "fmt/568"sv}},
    {L"psd", {"x-fmt/92"sv}},
    {L"ico", {"x-fmt/418"sv}},
    {L"jp2", {"x-fmt/392"sv}},
    {L"jxl", {"fmt/1484"sv, "fmt/1485"sv}},
    {L"heif", {"fmt/1101"sv}},
    {L"mp3", {"fmt/134"sv}},
    {L"wav", {"fmt/6"sv, "fmt/141"sv, "fmt/142"sv, "fmt/143"sv, "fmt/1"sv, "fmt/2"sv, "fmt/527"sv}},
    {L"flac", {"fmt/279"sv}},
    {L"ogg", {"fmt/203"sv, "fmt/944"sv}},
    {L"ogv", {"fmt/945"sv}},
    {L"opus", {"fmt/946"sv}},
    {L"oga", {"fmt/947"sv}},
    {L"spx", {"fmt/948"sv}},
    {L"mid", {"x-fmt/230"sv}},
    {L"aiff", {"fmt/414"sv}},
    {L"wma", {"fmt/132"sv}},
    {L"wmv", {"fmt/133"sv}},
    {L"avi", {"fmt/5"sv}},
    {L"mkv", {"fmt/569"sv}},
    {L"webm", {"fmt/573"sv}},
    {L"mp4", {"fmt/199"sv}},
    {L"mov", {"x-fmt/384"sv}},
    {L"3gp", {"fmt/357"sv}},
    {L"flv", {"x-fmt/382"sv}},
    {L"zip", {"x-fmt/263"sv, "fmt/189"sv}},
    {L"gzip", {"x-fmt/266"sv}},
    {L"7z", {"fmt/484"sv}},
    {L"cab", {"x-fmt/414"sv}},
    {L"tar", {"x-fmt/265"sv}},
    {L"rar", {"x-fmt/264"sv, "fmt/411"sv, "fmt/613"sv}},
    {L"iso", {"fmt/468"sv}},
    {L"bz2", {"x-fmt/268"sv}},
    {L"xz", {"fmt/1098"sv}},
    {L"pdf",
     {"fmt/14"sv, "fmt/15"sv, "fmt/16"sv, "fmt/17"sv, "fmt/18"sv, "fmt/19"sv, "fmt/20"sv, "fmt/276"sv,
      "fmt/1129"sv}},
    {L"rtf", {"fmt/45"sv, "fmt/50"sv, "fmt/52"sv, "fmt/53"sv, "fmt/355"sv, "fmt/969"sv}},
    {L"docx", {"fmt/412"sv}},
    {L"xlsx", {"fmt/214"sv}},
    {L"pptx", {"fmt/215"sv}},
    {L"odt", {"fmt/136"sv, "fmt/290"sv, "fmt/291"sv, "fmt/1756"sv}},
    {L"ods", {"fmt/137"sv, "fmt/294"sv, "fmt/295"sv, "fmt/1755"sv}},
    {L"odp", {"fmt/138"sv, "fmt/292"sv, "fmt/293"sv, "fmt/1754"sv}},
    {L"epub", {"fmt/483"sv}},
    {L"doc", {"fmt/40"sv}},
    {L"xls", {"fmt/61"sv}},
    {L"ppt", {"fmt/126"sv}},
    {L"msg", {"x-fmt/430"sv}},
    {L"cfb", {"fmt/111"sv}},
    {L"djvu", {"fmt/255"sv}},
    {L"hlp", {"fmt/474"sv}},
    {L"chm", {"fmt/634"sv}},
    {L"exe", {"x-fmt/411"sv, "fmt/899"sv, "fmt/900"sv}},
    {L"mz", {"x-fmt/409"sv}},
    {L"ne", {"x-fmt/410"sv}},
    {L"jar", {"x-fmt/412"sv}},
    {L"sqlite", {"fmt/729"sv}},
    {L"mdb", {"x-fmt/66"sv, "x-fmt/238"sv, "x-fmt/239"sv, "x-fmt/240"sv, "x-fmt/241"sv}},
    {L"accdb", {"fmt/275"sv}},
    {L"ttf", {"x-fmt/453"sv}},
    {L"otf", {"fmt/520"sv}},
    {L"woff", {"fmt/616"sv}},
    {L"eps", {"fmt/122"sv, "fmt/123"sv, "fmt/124"sv, "fmt/1884"sv}},
    {L"ps", {"x-fmt/91"sv, "x-fmt/406"sv, "x-fmt/407"sv, "x-fmt/408"sv, "fmt/501"sv}},
    {L"lnk", {"x-fmt/428"sv}},
    {L"pcap", {"fmt/779"sv}},
    {L"html", {"fmt/96"sv, "fmt/97"sv, "fmt/98"sv, "fmt/99"sv, "fmt/100"sv, "fmt/471"sv}},
    {L"xml", {"fmt/101"sv}},
    {L"svg", {"fmt/91"sv, "fmt/92"sv, "fmt/413"sv}},
    {L"heic", {"fmt/1101"sv}},
    {L"cur", {"fmt/385"sv}},
    {L"dds", {"fmt/1040"sv}},
    {L"hdr", {"fmt/591"sv}},
    {L"exr", {"fmt/1001"sv}},
    {L"wmf", {"x-fmt/119"sv}},
    {L"emf", {"x-fmt/153"sv, "fmt/344"sv, "fmt/345"sv}},
    {L"xcf", {"fmt/615"sv}},
    {L"aac", {"fmt/1812"sv}},
    {L"amr", {"fmt/356"sv}},
    {L"m2v", {"fmt/640"sv}},
    {L"asf", {"fmt/131"sv}},
    {L"z", {"fmt/1671"sv}},
    {L"cpio", {"fmt/635"sv}},
    {L"a", {"fmt/1835"sv}},
    {L"rpm", {"fmt/793"sv, "fmt/794"sv, "fmt/795"sv}},
    {L"dmg", {"fmt/1071"sv}},
    {L"dll", {"x-fmt/411"sv, "fmt/899"sv, "fmt/900"sv}},
    {L"elf", {"fmt/688"sv, "fmt/689"sv, "fmt/690"sv, "fmt/691"sv}},
    {L"class", {"x-fmt/415"sv}},
    {L"dex", {"fmt/694"sv}},
    {L"pyc",
     {"fmt/939"sv, "fmt/940"sv, "fmt/1106"sv, "fmt/1107"sv, "fmt/1108"sv, "fmt/1109"sv, "fmt/1110"sv,
      "fmt/1111"sv, "fmt/1112"sv, "fmt/1113"sv, "fmt/1114"sv, "fmt/1115"sv, "fmt/1116"sv, "fmt/1117"sv,
      "fmt/1118"sv}},
    {L"woff2", {"fmt/1172"sv}},
    {L"pcapng", {"fmt/780"sv}},
};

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
    std::map<std::wstring_view, const TFormat*> byName;
    for (const auto* format : Catalogue())
      byName.emplace(format->ShortName, format);
    t->ByFormat.assign(pronom::kFormatsCount, nullptr);
    for (const auto& row : kRowPuids) {
      const auto it = byName.find(row.ShortName);
      if (it == byName.end()) continue;
      for (const auto puid : row.Puids)
        if (const auto f = pronom::FormatOfPuid(puid)) {
          t->PuidsOf[it->second].push_back(*f);
          if (t->ByFormat[*f] == nullptr) t->ByFormat[*f] = it->second;
        }
    }
    for (const auto& [row, formats] : t->PuidsOf) {
      bool refinable = false;
      for (std::uint32_t f = 0; f < pronom::kFormatsCount && !refinable; ++f)
        for (const auto mine : formats)
          refinable = refinable ||
                      (pronom::HasPriorityOver(static_cast<std::uint16_t>(f), mine) && t->ByFormat[f] != row);
      // A format stored in a Zip archive or a compound file is refined by the container signatures.
      t->Refinable[row] = refinable || InContainer(*row);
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
      row->Format = {row->ShortName,    row->Description, row->MimeType,
                     GroupOfMime(mime), row->Extensions,  false};
      if (t->ByFormat[f] == nullptr) {
        t->ByFormat[f] = &row->Format;
        t->Own.push_back(&row->Format);
      }
      t->Rows.push_back(std::move(row));
    }
    for (const auto& row : t->Rows)
      if (t->ByFormat[static_cast<std::size_t>(&row - t->Rows.data())] == &row->Format) t->OwnSet.insert(&row->Format);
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
  for (const auto& row : kRowPuids)
    if (row.ShortName == Format.ShortName) return {row.Puids.begin(), row.Puids.size()};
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
  const auto result = pronom::Identify(head, Probe.Size(), Probe.Reader(),
                                       text ? pronom::TReach::HeadOnly : pronom::TReach::Window, scope);
  if (result.Hits.empty()) return;
  const auto& hit = result.Hits.front();
  const auto& format = pronom::kFormats[hit.Format];
  // A signature of a few bytes is no proof against text: text may hold them anywhere.
  if (text && unnamed && hit.Container == 0 && pronom::kSignatures[hit.Signature].Literal < 4) return;
  const TFormat* answer = t.ByFormat[hit.Format];
  if (!unnamed) {
    static const std::vector<std::uint16_t> kNone;
    const auto& own = mine != t.PuidsOf.end() ? mine->second : kNone;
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
