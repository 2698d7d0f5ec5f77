#pragma once
// The format catalogue: what a file is, named as the field names it (short name, description, MIME type,
// group, usual extensions), with the evidence for the answer. The fixed signature table of Vex.Files
// answers first; the catalogue names what it calls Text or Unknown and refines its answers inside their
// family where the content proves it (a Zip that is a .docx). Portable.

#include "identify/Vex.Files.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

class TProbe;

enum class TFormatGroup : std::uint8_t {
  Unknown,
  Image,
  Audio,
  Video,
  Archive,
  Document,
  Executable,
  Font,
  Database,
  Text,
  Data,
};

// "image", "audio", … as sigrove-cli writes it.
std::wstring_view FormatGroupName(TFormatGroup Group);

// One format the catalogue can name. Rows are constant data of the program.
struct TFormat {
  std::wstring_view ShortName;   // "webp": lower case, what the result line shows
  std::wstring_view Description; // "WebP image": what a person reads
  std::wstring_view MimeType;    // "image/webp"
  TFormatGroup Group = TFormatGroup::Unknown;
  // The usual extensions, lower case and without the dot; the first is the one a rename gives. Empty for
  // Unknown.
  std::span<const std::wstring_view> Extensions;
  // A kind of text (a script, XML, a PEM block): its bytes are text, and the catalogue named it by the
  // words it begins with, which a text file of another kind may hold as well.
  bool Textual = false;
  // The signature table's type whose files this format is a kind of (Zip for a Word document, MSI for a
  // compound file, MP4 for the ISO media brands); Unknown for a format of a family of its own.
  TFileType Family = TFileType::Unknown;
  // The family's own format: what a file of the family is when nothing narrower is proven (zip, cfb, tiff).
  bool Broad = false;
  // The registry's identifiers of the format ("fmt/353"), as its row lists them; empty for a registry
  // format and for a row the registry does not have.
  std::span<const std::string_view> Puids;
};

// Why an answer was given: the bytes that matched at an offset, or the rule a container satisfied.
struct TEvidence {
  std::uint64_t Offset = 0;
  std::vector<std::uint8_t> Bytes; // the matched bytes; empty when Rule says why (or nothing matched)
  std::string Rule;                // UTF-8: "zip entry word/document.xml"; empty when Bytes say why

  bool Empty() const noexcept { return Bytes.empty() && Rule.empty(); }
};

// A file's answer.
struct TIdentity {
  TFileType FileType =
      TFileType::Text; // the signature table's answer, exactly as DetectFileType gives it (never Unknown)
  const TFormat* Format = nullptr; // never null once identified: a catalogue row
  TEvidence Evidence;
  std::string Detail; // UTF-8, what the format's header adds: "PE32+ (64-bit), x86-64, .NET"; may be empty
  TFileStamp Stamp;   // the file as it was read, when read from a file with Stamped: a rename checks it
  // The format's PRONOM identifier ("fmt/353") and version ("1.4") where the registry names it; else empty.
  std::string Puid;
  std::string Version;
  // The leading bytes read as text (and no strong signature said otherwise): what the catalogue named
  // then rests on the words the file begins with.
  bool Text = false;
  // The file has no bytes at all: it proves nothing.
  bool Empty = false;

  // The content decides the type: a binary format, found in bytes that are no text.
  bool Certain() const noexcept;
};

// The row that names a type of the signature table, with the names FileTypeToString and
// FileTypeToDescription give.
const TFormat& FormatOfFileType(TFileType FileType);

// Every row, in the order they are listed (sigrove-cli --list-types).
std::span<const TFormat* const> Catalogue();

// The catalogue's answer for a file the detector has read (Detection: the table's answer and the family it
// leaves to the rows): the first row of that family that matches, else the family's own row, with the
// evidence, a program's detail and a text's kind. The registry comes after it (Vex.Identify).
TIdentity IdentifyByCatalogue(TProbe& Probe, const TDetection& Detection);

// The catalogue's answer where it says more than the result line (the signature table's answer, "Unknown"
// for Text): a narrower format of the same family, a format the table calls Text, or one it names otherwise
// ("Word document (docx)", "Text document (txt)"). Empty where it adds nothing: the table's own format, or
// Unknown.
std::wstring PreciseAnswer(const TIdentity& Identity);

// The evidence as a person reads it: "Matched 89 50 4E 47 0D 0A 1A 0A at byte 0", or the rule ("zip entry
// word/document.xml"); empty when there is none.
std::wstring DescribeEvidence(const TEvidence& Evidence);

// A signature too weak to name a file whose bytes read as text: fewer than four bytes, or bits under a mask
// (MPEG frame sync). The signature table's ("BM", "MZ", "ID3") and the catalogue rows' alike.
struct TWeakSignature {
  const TFormat* Format = nullptr;
  std::uint64_t Offset = 0;
  std::vector<std::uint8_t> Bytes; // the first of its patterns, unmasked
  bool Masked = false;
};
std::vector<TWeakSignature> WeakSignatures();

// A minimal file of the format, as its catalogue row carries it: every row recognises its own sample.
std::vector<std::uint8_t> FormatSample(const TFormat& Format);

// Whether Extension (without the dot, any case) is one of the usual extensions of the identified format.
// Never for a format without extensions (Unknown).
bool ExtensionMatches(std::wstring_view Extension, const TIdentity& Identity);

} // namespace vex
