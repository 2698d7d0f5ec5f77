#include "identify/Vex.Verdict.h"

#include "identify/Vex.PronomNames.h"
#include "identify/Vex.Rename.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace vex {

namespace fs = std::filesystem;

namespace {

fs::path::string_type NativeOf(std::wstring_view Text) {
#ifdef _WIN32
  return fs::path::string_type(Text);
#else
  return plat::WideToUtf8(Text);
#endif
}

std::wstring Lower(std::wstring_view Text) {
  std::wstring lower(Text);
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower;
}

// Programs and libraries that other programs find by their name ("libz.so.1", "python3.11", "ls"): a rename
// would break them, whatever the name says.
bool NamedByName(const TFormat& Format) {
  static constexpr std::array<std::wstring_view, 6> kNames = {L"elf",  L"pie",   L"so",
                                                              L"core", L"macho", L"macho-fat"};
  return std::find(kNames.begin(), kNames.end(), Format.ShortName) != kNames.end();
}

// Libraries a linker or loader finds by their name: a shared object, an archive of objects.
bool LookedUpByName(const TFormat& Format) {
  return NamedByName(Format) || Format.ShortName == L"a" || Format.ShortName == L"o"; // .o, and .ko modules
}

bool IsText(const TFormat& Format) {
  return Format.Textual || Format.Group == TFormatGroup::Text;
}

// Whether a name claiming Claimed fits content proven to be Content: the same format; a narrower one of the
// content's family where the content proves only the family (a .docm for a Zip package, a .dng for a
// TIFF); or the wider one of its family (a .zip for an EPUB).
bool Fits(const TFormat& Claimed, const TFormat& Content) {
  // The same format, or another version of it: the same name and media type (the registry's OpenDocument
  // Graphics 1.3 beside the catalogue's row of every version).
  if (&Claimed == &Content) return true;
  if (Claimed.ShortName == Content.ShortName && !Claimed.MimeType.empty() &&
      Claimed.MimeType == Content.MimeType)
    return true;
  if (Claimed.Family == TFileType::Unknown || Claimed.Family != Content.Family) return false;
  return Content.Broad || Claimed.Broad;
}

// The first extension of the content's format in the case of the old one: PHOTO.PNG becomes PHOTO.JPG.
std::wstring NewExtension(const TFormat& Content, std::wstring_view Old) {
  std::wstring extension(Content.Extensions.empty() ? std::wstring_view(L"txt") : Content.Extensions.front());
  const bool upper = std::any_of(Old.begin(), Old.end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; }) &&
                     std::none_of(Old.begin(), Old.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; });
  if (upper)
    for (auto& c : extension)
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return extension;
}

// "an HTML document", "a JSON document", "an XML document", "a Python script": the article as the first word
// is spoken (an acronym by its letters' names).
std::wstring Indefinite(std::wstring_view Words) {
  if (Words.empty()) return std::wstring(Words);
  const auto first = Words.substr(0, Words.find(L' '));
  const bool acronym = first.size() > 1 && std::all_of(first.begin(), first.end(), [](wchar_t c) {
                         return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
                       });
  const std::wstring_view vowels = acronym ? L"AEFHILMNORSX" : L"AEIOUaeiou";
  return (vowels.find(Words.front()) != std::wstring_view::npos ? L"an " : L"a ") + std::wstring(Words);
}

} // namespace

std::wstring NameExtension(const fs::path& Path) {
  // From the last dot of the name: ".png" is a name all extension, as the window's extension line reads it.
  const std::wstring name = ShownFileName(Path);
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::vector<const TFormat*> ClaimedFormats(std::wstring_view Extension) {
  // Every format by each extension it lists, the catalogue's rows before the registry's, made once: a walk
  // asks for every file it meets.
  static const auto* const kByExtension = [] {
    auto* index = new std::unordered_map<std::wstring, std::vector<const TFormat*>>;
    for (const auto formats : {Catalogue(), PronomFormats()})
      for (const auto* format : formats)
        for (const auto extension : format->Extensions) {
          auto& claimed = (*index)[std::wstring(extension)];
          if (std::find(claimed.begin(), claimed.end(), format) == claimed.end()) claimed.push_back(format);
        }
    return index;
  }();
  if (Extension.empty()) return {};
  const auto found = kByExtension->find(Lower(Extension));
  return found == kByExtension->end() ? std::vector<const TFormat*>{} : found->second;
}

TExtensionFix ExtensionFixOf(const fs::path& Path, const TIdentity& Identity) {
  TExtensionFix fix;
  fix.Extension = NameExtension(Path);
  const auto name = Path.filename().native();
  const TFormat* content = Identity.Format;
  // A folder's path, nothing identified, or an empty file (a placeholder proves nothing).
  if (name.empty() || content == nullptr || Identity.Empty) return fix;
  const bool text = Identity.Text || IsText(*content);
  // Only what the content proves can contradict a name: bytes of no known format prove nothing.
  if (!Identity.Certain() && !text) return fix;
  if (NamedByName(*content)) {
    fix.Verdict = TNameVerdict::NamedByName;
    return fix;
  }
  if (fix.Extension.empty()) {
    // A bare name says nothing against text; a format whose files carry an extension is offered one.
    if (text || content->Extensions.empty()) return fix;
    fix.Verdict = TNameVerdict::NoExtension;
  } else {
    // The extension is one the content's own format goes by (a PRONOM format no row has: .docm).
    if (ExtensionMatches(fix.Extension, Identity)) {
      fix.Verdict = TNameVerdict::Fits;
      return fix;
    }
    const auto claimed = ClaimedFormats(fix.Extension);
    if (claimed.empty()) return fix; // ".part", ".bak", ".1": the name claims nothing
    if (std::any_of(claimed.begin(), claimed.end(), [&](const TFormat* c) { return Fits(*c, *content); })) {
      fix.Verdict = TNameVerdict::Fits;
      return fix;
    }
    // The catalogue's claims decide where it has any. The registry's own claims only ever make a name fit:
    // it names binary formats by so many everyday extensions (.pp, .def, .url), with signatures that miss
    // so many of their variants (a type library inside a DLL), and most of its text formats with no
    // signature at all, that bytes which match none of them prove nothing against the name.
    if (std::all_of(claimed.begin(), claimed.end(), [](const TFormat* c) { return IsRegistryFormat(*c); })) {
      fix.Verdict = TNameVerdict::Fits;
      return fix;
    }
    // Text never contradicts a text extension (a .txt holding JSON is fine); under binary claims alone it
    // does, as a binary format does under text claims or under those of other binary formats.
    if (text && std::any_of(claimed.begin(), claimed.end(), [](const TFormat* c) { return IsText(*c); })) {
      fix.Verdict = TNameVerdict::Fits;
      return fix;
    }
    // Even contradicted, a name that claims a library a linker or loader looks up keeps it: "libc.so" is
    // often a linker script, and renaming "libm.a" or a kernel module breaks whoever looks for it.
    if (std::any_of(claimed.begin(), claimed.end(), [](const TFormat* c) { return LookedUpByName(*c); })) {
      fix.Verdict = TNameVerdict::NamedByName;
      return fix;
    }
    fix.Verdict = TNameVerdict::Contradicted;
    fix.TextContent = text;
    if (!text && content->Extensions.empty()) return fix; // no name to give (a terminfo entry)
  }
  auto stem = name;
  if (const auto dot = stem.rfind('.'); dot != fs::path::string_type::npos) stem.resize(dot);
  stem += '.';
  stem += NativeOf(NewExtension(*content, fix.Extension));
  fix.Needed = true;
  fix.Target = Path.parent_path() / fs::path(stem);
  return fix;
}

std::wstring ContentPhrase(const TIdentity& Identity) {
  if (Identity.Format == nullptr) return L"unknown";
  const TFormat& format = *Identity.Format;
  if (Identity.Text || IsText(format)) {
    if (&format == &FormatOfFileType(TFileType::Text)) return L"text";
    return Indefinite(format.Description);
  }
  return ContentName(format);
}

} // namespace vex
