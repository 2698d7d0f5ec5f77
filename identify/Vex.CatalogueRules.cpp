#include "identify/Vex.CatalogueRules.h"

#include "identify/Vex.CataloguePatterns.h"
#include "identify/Vex.Containers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vex::catalogue {

using namespace std::string_view_literals;

void SetBytes(TIdentity& Identity, std::span<const std::uint8_t> Bytes, std::uint64_t Offset) {
  Identity.Evidence.Offset = Offset;
  Identity.Evidence.Bytes.assign(Bytes.begin(), Bytes.end());
  Identity.Evidence.Rule.clear();
}

void SetRule(TIdentity& Identity, std::string Rule) {
  Identity.Evidence.Offset = 0;
  Identity.Evidence.Bytes.clear();
  Identity.Evidence.Rule = std::move(Rule);
}

namespace {

// Whether Value is one of the '|'-separated words of List.
bool OneOf(std::string_view List, std::string_view Value) {
  while (true) {
    const auto bar = List.find('|');
    if (List.substr(0, bar) == Value) return true;
    if (bar == std::string_view::npos) return false;
    List.remove_prefix(bar + 1);
  }
}

// The major brand of an ISO media file's leading "ftyp" box; empty without one.
std::string_view MajorBrandOf(std::span<const std::uint8_t> Head) {
  const auto size = U32BE(Head, 0);
  if (!size || *size < 16 || Head.size() < 16 || !BytesAt(Head, 4, "ftyp")) return {};
  return {reinterpret_cast<const char*>(Head.data()) + 8, 4};
}

bool MajorBrand(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto brand = MajorBrandOf(Probe.Head());
  if (brand.empty() || !OneOf(Argument, brand)) return false;
  SetBytes(Identity, Probe.Head().subspan(4, 8), 4);
  return true;
}

bool QuickTime(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto head = Probe.Head();
  if (const auto brand = MajorBrandOf(head); !brand.empty()) {
    if (brand != "qt  ") return false;
    SetBytes(Identity, head.subspan(4, 8), 4);
    return true;
  }
  // An old movie without a file-type box starts with one of these atoms.
  const auto size = U32BE(head, 0);
  if (!size || head.size() < 8) return false;
  const std::string_view type(reinterpret_cast<const char*>(head.data()) + 4, 4);
  const bool known = type == "moov" || type == "mdat" || type == "wide" || type == "pnot" || type == "free" ||
                     type == "skip";
  if (!known || (*size < 8 && *size != 1 && !(*size == 0 && type == "mdat")) || *size > Probe.Size())
    return false;
  SetBytes(Identity, head.subspan(4, 4), 4);
  return true;
}

// The entry a pattern names: the first, in directory order, whose name starts with it, or, for a pattern
// "*Suffix", ends with the suffix; the local header at byte 0 where the directory lists none (an archive cut
// short).
const TZipArchive::TEntry* ZipEntryOf(const TZipArchive& Zip, std::string_view Pattern) {
  const bool suffix = Pattern.starts_with('*');
  const auto part = suffix ? Pattern.substr(1) : Pattern;
  const TZipArchive::TEntry* found = nullptr;
  if (!suffix)
    found = Zip.FindPrefix(part);
  else
    for (const auto& entry : Zip.Entries())
      if (entry.Name.ends_with(part)) {
        found = &entry;
        break;
      }
  if (found == nullptr && Zip.First() != nullptr &&
      (suffix ? Zip.First()->Name.ends_with(part) : Zip.First()->Name.starts_with(part)))
    found = Zip.First();
  return found;
}

bool ZipEntry(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& zip = Probe.Zip();
  std::string first;
  while (!Argument.empty()) {
    const auto plus = Argument.find('+');
    const auto* entry = ZipEntryOf(zip, Argument.substr(0, plus));
    if (entry == nullptr) return false;
    if (first.empty()) first = entry->Name;
    Argument = plus == std::string_view::npos ? std::string_view{} : Argument.substr(plus + 1);
  }
  SetRule(Identity, "zip entry " + first);
  return true;
}

// An OpenDocument package or an EPUB names its type in its "mimetype" entry, stored or deflated.
bool ZipMimeType(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& zip = Probe.Zip();
  const auto* entry = zip.Find("mimetype");
  if (entry == nullptr && zip.First() != nullptr && zip.First()->Name == "mimetype") entry = zip.First();
  if (entry == nullptr) return false;
  const auto bytes = zip.Read(*entry, Argument.size() + 1);
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != Argument) return false;
  SetRule(Identity, "zip entry mimetype: " + std::string(Argument));
  return true;
}

std::string Guid(const std::uint8_t* Id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  std::string text = "{";
  for (const int i : kOrder) {
    if (i < 0) {
      text += '-';
      continue;
    }
    text += kDigits[Id[static_cast<std::size_t>(i)] >> 4];
    text += kDigits[Id[static_cast<std::size_t>(i)] & 15];
  }
  return text + "}";
}

bool CompoundClass(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  if (!compound.Valid()) return false;
  for (const auto id : Split(Argument, '|')) {
    bool same = id.size() == 32;
    for (std::size_t i = 0; i < 16 && same; ++i)
      same = HexDigit(id[2 * i]) * 16 + HexDigit(id[2 * i + 1]) == compound.RootClassId()[i];
    if (same) {
      SetRule(Identity, "compound file root class " + Guid(compound.RootClassId()));
      return true;
    }
  }
  return false;
}

// A compound file whose directory was read and named none of the formats before: not an installer, whose
// root always carries the installer's class.
bool CompoundOther(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  if (!compound.Valid()) return false;
  SetRule(Identity, "compound file root class " + Guid(compound.RootClassId()));
  return true;
}

// A stream (or storage) of the root storage by its name: those of the document's own application, not
// those of an object embedded deeper in it.
bool CompoundStream(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  for (const auto& name : compound.RootNames())
    if (OneOf(Argument, name)) {
      SetRule(Identity, "compound file stream " + name);
      return true;
    }
  return false;
}

std::string MachineName(std::uint16_t Machine, bool Pe) {
  struct TName {
    std::uint16_t Id;
    const char* Name;
  };
  static constexpr TName kPe[] = {{0x14C, "x86"},          {0x8664, "x86-64"},     {0xAA64, "ARM64"},
                                  {0x1C0, "ARM"},          {0x1C4, "ARM Thumb-2"}, {0x200, "Itanium"},
                                  {0xEBC, "EFI byte code"}};
  static constexpr TName kElf[] = {{3, "x86"},      {62, "x86-64"}, {183, "AArch64"}, {40, "ARM"},
                                   {243, "RISC-V"}, {8, "MIPS"},    {20, "PowerPC"},  {21, "PowerPC64"},
                                   {22, "S/390"},   {2, "SPARC"},   {43, "SPARC V9"}, {258, "LoongArch"}};
  for (const auto& name : Pe ? std::span<const TName>(kPe) : std::span<const TName>(kElf))
    if (name.Id == Machine) return name.Name;
  return "machine " + std::to_string(Machine);
}

bool PortableExecutable(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& pe = Probe.Pe();
  if (!pe.Valid || pe.Dll != (Argument == "dll")) return false;
  SetBytes(Identity, Probe.At(pe.Offset, 4), pe.Offset);
  Identity.Detail =
      std::string(pe.Pe64 ? "PE32+ (64-bit)" : "PE32 (32-bit)") + ", " + MachineName(pe.Machine, true);
  if (pe.Subsystem == 2) Identity.Detail += ", GUI";
  if (pe.Subsystem == 3) Identity.Detail += ", console";
  if (pe.Subsystem >= 10 && pe.Subsystem <= 13) Identity.Detail += ", EFI";
  if (pe.DotNet) Identity.Detail += ", .NET";
  return true;
}

// An MZ program without a PE header: with Argument "NE", one whose MZ header points at a 16-bit Windows
// header; without, any other.
bool DosExecutable(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& pe = Probe.Pe();
  if (pe.Valid || (pe.NewHeader == "NE") != (Argument == "NE")) return false;
  if (Argument == "NE")
    SetBytes(Identity, Probe.At(pe.Offset, 2), pe.Offset);
  else
    SetBytes(Identity, Probe.Head().subspan(0, 2), 0);
  return true;
}

bool Elf(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& elf = Probe.Elf();
  if (!elf.Valid) return false;
  // A shared object with an interpreter may be a program or a library that runs (as the C library does): only
  // the linker's DF_1_PIE flag tells a position-independent program.
  const bool pie = elf.Type == 3 && elf.PieFlag == 1;
  const bool match = (Argument == "rel" && elf.Type == 1) || (Argument == "exec" && elf.Type == 2) ||
                     (Argument == "pie" && pie) || (Argument == "so" && elf.Type == 3 && !pie) ||
                     (Argument == "core" && elf.Type == 4);
  if (!match) return false;
  Identity.Detail = std::string(elf.Is64 ? "64-bit" : "32-bit") + (elf.BigEndian ? " MSB" : " LSB") + ", " +
                    MachineName(elf.Machine, false);
  return true;
}

// CA FE BA BE starts both: a universal binary counts its architectures next, a class file its version.
// A COFF object: a few sections, no optional header, a symbol table inside the file.
bool Coff(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  const auto sections = U16LE(head, 2), optional = U16LE(head, 16);
  const auto symbols = U32LE(head, 8);
  return sections && *sections >= 1 && *sections <= 1000 && optional && *optional == 0 && symbols &&
         *symbols <= Probe.Size();
}

bool MachFat(TProbe& Probe, std::string_view, TIdentity&) {
  const auto count = U32BE(Probe.Head(), 4);
  return count && *count > 0 && *count < 0x30;
}

bool JavaClass(TProbe& Probe, std::string_view, TIdentity&) {
  const auto major = U16BE(Probe.Head(), 6);
  return major && *major >= 45;
}

} // namespace

// Frame sync is a dozen bits, found in one random file of a few thousand: a second frame of the same
// stream where the first one ends is the proof, read when it lies past the head. A file that ends with its
// first frame gives none.
bool SecondMpegFrame(TProbe& Probe) {
  const auto head = Probe.Head();
  const auto first = MpegAudioFrame(head, 0);
  if (first == 0) return false;
  const auto next = Probe.At(first, 4), header = Probe.At(0, 4);
  if (next.size() < 4 || header.size() < 4) return false;
  const auto word = [](std::span<const std::uint8_t> b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  };
  // The same version, layer and sample rate.
  return (word(next) & 0xFFFE0C00u) == (word(header) & 0xFFFE0C00u);
}

namespace {

bool MpegAudio(TProbe& Probe, std::string_view, TIdentity&) {
  return SecondMpegFrame(Probe);
}

// Where the stream begins after an ID3v2 tag at the start (10 bytes of header, a size in 7-bit bytes, a
// footer of 10 more when flagged); 0 without one.
std::uint64_t Id3End(TProbe& Probe) {
  const auto tag = Probe.At(0, 10);
  if (tag.size() < 10 || !BytesAt(tag, 0, "ID3") || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
    return 0;
  const std::uint64_t size =
      std::uint64_t{tag[6]} << 21 | std::uint64_t{tag[7]} << 14 | std::uint64_t{tag[8]} << 7 | tag[9];
  return 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
}

bool Adts(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto at = Id3End(Probe);
  const auto frame = Probe.At(at, 16);
  const auto first = AdtsFrame(frame, 0);
  if (first == 0) return false;
  const auto next = Probe.At(at + first, 2);
  if (next.size() != 2 || next[0] != 0xFF || (next[1] & 0xF6) != 0xF0) return false;
  if (at != 0) SetBytes(Identity, frame.first(2), at);
  return true;
}

// The stream's own signature right after an ID3 tag: "fLaC".
bool AfterId3(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto at = Id3End(Probe);
  if (at == 0) return false;
  const auto bytes = Probe.At(at, Argument.size());
  if (!BytesAt(bytes, 0, Argument)) return false;
  SetBytes(Identity, bytes, at);
  return true;
}

bool OggPacket(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto head = Probe.Head();
  if (!BytesAt(head, 0, "OggS") || head.size() < 27) return false;
  const std::size_t packet = 27u + head[26];
  if (!BytesAt(head, packet, Argument)) return false;
  SetBytes(Identity, head.subspan(packet, Argument.size()), packet);
  return true;
}

bool EbmlDocType(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto head = Probe.Head().first(std::min<std::size_t>(Probe.Head().size(), 64));
  for (std::size_t at = 4; at + 3 <= head.size(); ++at)
    if (head[at] == 0x42 && head[at + 1] == 0x82 && (head[at + 2] & 0x80) != 0) {
      const std::size_t length = head[at + 2] & 0x7Fu;
      if (length != Argument.size() || !BytesAt(head, at + 3, Argument)) return false;
      SetBytes(Identity, head.subspan(at, 3 + length), at);
      return true;
    }
  return false;
}

bool AsfStream(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  static constexpr std::string_view kStream =
      "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
  static constexpr std::string_view kAudio =
      "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
  static constexpr std::string_view kVideo =
      "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
  const auto head = Probe.Head();
  std::optional<std::size_t> audio, video;
  for (std::size_t at = 30; at + 40 <= head.size(); ++at) {
    if (!BytesAt(head, at, kStream)) continue;
    if (BytesAt(head, at + 24, kAudio) && !audio) audio = at + 24;
    if (BytesAt(head, at + 24, kVideo) && !video) video = at + 24;
  }
  const auto found = Argument == "video" ? video : video ? std::nullopt : audio;
  if (!found) return false;
  SetBytes(Identity, head.subspan(*found, 16), *found);
  return true;
}

bool Icon(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  const auto count = U16LE(head, 4);
  const auto size = U32LE(head, 14), offset = U32LE(head, 18);
  return count && *count > 0 && head.size() > 9 && head[9] == 0 && size && *size > 0 && offset &&
         *offset >= 6u + 16u * *count;
}

// A TGA file's footer names it; an older one has only its header, checked field by field.
bool Tga(TProbe& Probe, std::string_view, TIdentity& Identity) {
  static constexpr std::string_view kFooter = "TRUEVISION-XFILE.\0"sv;
  if (Probe.Size() >= 18 + 26 && BytesAt(Probe.Tail(18), 0, kFooter)) {
    SetBytes(Identity, Probe.Tail(18), Probe.Size() - 18);
    return true;
  }
  const auto h = Probe.Head();
  if (h.size() < 19) return false;
  const auto mapType = h[1], imageType = h[2], mapBits = h[7], depth = h[16], descriptor = h[17];
  const auto mapLength = *U16LE(h, 5), width = *U16LE(h, 12), height = *U16LE(h, 14);
  const bool mapped = imageType == 1 || imageType == 9;
  const bool plain = imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
  const bool map = mapType == 1
                       ? (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32) && mapLength > 0
                       : mapType == 0 && mapBits == 0 && mapLength == 0 && !mapped;
  const bool pixels =
      depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32 || (depth == 1 && plain);
  if (!(mapped || plain) || !map || !pixels || (descriptor & 0xC0) != 0 || (descriptor & 15) > 8 ||
      width == 0 || height == 0)
    return false;
  SetBytes(Identity, h.first(18), 0);
  return true;
}

bool Pcx(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  if (head.size() < 128) return false;
  const auto version = head[1], bits = head[3], planes = head[65];
  const auto xmin = *U16LE(head, 4), ymin = *U16LE(head, 6), xmax = *U16LE(head, 8), ymax = *U16LE(head, 10);
  return (version == 0 || (version >= 2 && version <= 5)) &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8) && head[64] == 0 && planes >= 1 && planes <= 4 &&
         xmax >= xmin && ymax >= ymin;
}

bool Lzma(TProbe& Probe, std::string_view, TIdentity&) {
  const auto dictionary = U32LE(Probe.Head(), 1);
  const auto size = U64LE(Probe.Head(), 5);
  if (!dictionary || !size) return false;
  // A power of two, or one and a half of one, as the encoders write it.
  const auto d = *dictionary;
  const bool plain = d >= 4096 && ((d & (d - 1)) == 0 || ((d / 3 * 2) & (d / 3 * 2 - 1)) == 0);
  return plain && (*size == ~std::uint64_t{0} || *size < (std::uint64_t{1} << 40));
}

bool Sfnt(TProbe& Probe, std::string_view, TIdentity&) {
  const auto tables = U16BE(Probe.Head(), 4), range = U16BE(Probe.Head(), 6);
  if (!tables || !range || *tables == 0 || *tables > 200) return false;
  unsigned power = 1;
  while (power * 2 <= *tables)
    power *= 2;
  return *range == power * 16;
}

bool Pyc(TProbe& Probe, std::string_view, TIdentity&) {
  const auto magic = U16LE(Probe.Head(), 0);
  // 3.x numbers its formats from 3000 on; "\n\r\r\n" is a capture file's block, no Python's.
  return magic && ((*magic >= 3000 && *magic < 4000 && *magic != 0x0D0A) || *magic == 62211);
}

bool Terminfo(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  const auto names = U16LE(head, 2);
  if (!names || *names < 2 || 12u + *names > head.size()) return false;
  for (std::size_t i = 12; i + 1 < 12u + *names; ++i)
    if (head[i] < 0x20 || head[i] > 0x7E) return false;
  return head[12u + *names - 1] == 0;
}

bool PgpKey(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto head = Probe.Head();
  if (head.empty()) return false;
  const auto tag = head[0];
  // Old-format packets of a public or secret key, with a one- or two-byte length.
  if (tag != 0x98 && tag != 0x99 && tag != 0x94 && tag != 0x95) return false;
  const std::size_t body = (tag & 1) ? 3 : 2;
  if (head.size() < body + 6) return false;
  const auto version = head[body], algorithm = head[body + 5];
  const bool known = algorithm == 1 || algorithm == 2 || algorithm == 3 || algorithm == 16 ||
                     algorithm == 17 || algorithm == 18 || algorithm == 19 || algorithm == 22;
  if ((version != 4 && version != 5) || !known) return false;
  SetBytes(Identity, head.subspan(0, body + 1), 0);
  return true;
}

bool Der(TProbe& Probe, std::string_view, TIdentity&) {
  const auto length = U16BE(Probe.Head(), 2);
  return length && Probe.Head().size() > 4 && std::uint64_t{*length} + 4 == Probe.Size() &&
         (Probe.Head()[4] == 0x30 || Probe.Head()[4] == 0x02);
}

} // namespace

// The first block as text, where the file is left to the rows of text, or to those of unnamed bytes when it
// is UTF-16 without a byte-order mark (whose zero bytes read as binary).
const TTextView* TextOf(TProbe& Probe, const TIdentity& Identity) {
  const auto& text = Probe.Text();
  if (!text.Decoded) return nullptr;
  const auto encoding = text.Decoded->Encoding;
  if (!Identity.Text && encoding != TTextEncoding::Utf16LENoBom && encoding != TTextEncoding::Utf16BENoBom)
    return nullptr;
  return &text;
}

// The rule names the kind and the encoding, so that the tooltip and sigrove-cli show both.
void SetText(TIdentity& Identity, const TTextView& Text, std::string_view Why) {
  auto described = DescribeText(*Text.Decoded);
  SetRule(Identity, std::string(Why) + " (" + described + ")");
  Identity.Detail = std::move(described);
  Identity.Text = true;
}

// A kind of text, as NameText finds it (the rows of kinds are not walked: one look at the text decides).
bool TextKindRule(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto* text = TextOf(Probe, Identity);
  if (text == nullptr || TextKindName(text->Match.Kind) != Argument) return false;
  SetText(Identity, *text, text->Match.Why);
  return true;
}

// Whether Program is one of the '|'-separated interpreters of List: python3.11 is python, pythonista is not.
bool ProgramOneOf(std::string_view List, std::string_view Program) {
  if (List == "*") return true;
  for (; !List.empty();) {
    const auto bar = List.find('|');
    const auto name = List.substr(0, bar);
    if (Program.starts_with(name) &&
        Program.substr(name.size()).find_first_not_of("0123456789.") == std::string_view::npos)
      return true;
    List = bar == std::string_view::npos ? std::string_view{} : List.substr(bar + 1);
  }
  return false;
}

// A script that names its interpreter (or an editor's mode line that names its language; any interpreter,
// "*", only by an interpreter line).
bool Shebang(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  if (const auto* text = TextOf(Probe, Identity)) {
    const auto& match = text->Match;
    if (match.Kind != TTextKind::Script || (match.ModeLine && Argument == "*") ||
        !ProgramOneOf(Argument, match.Program))
      return false;
    SetText(Identity, *text, match.Why);
    return true;
  }
  // A script whose first block holds bytes no text has (an installer's payload after its shell script).
  const auto head = Probe.Head();
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
  if (!bytes.starts_with("#!") || bytes.find('\n') == std::string_view::npos) return false;
  auto line = bytes.substr(0, bytes.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto program = InterpreterOf(line);
  if (!program || !ProgramOneOf(Argument, *program)) return false;
  SetRule(Identity, "script for " + *program);
  return true;
}

namespace {

struct TNamedRule {
  std::string_view Name;
  TRule Rule;
};
constexpr TNamedRule kRules[] = {
    {"bmff-major", MajorBrand},
    {"quicktime", QuickTime},
    {"zip-entry", ZipEntry},
    {"zip-mimetype", ZipMimeType},
    {"cfb-clsid", CompoundClass},
    {"cfb-stream", CompoundStream},
    {"cfb-other", CompoundOther},
    {"pe", PortableExecutable},
    {"mz", DosExecutable},
    {"elf", Elf},
    {"mach-fat", MachFat},
    {"coff", Coff},
    {"java-class", JavaClass},
    {"mpeg-audio", MpegAudio},
    {"adts", Adts},
    {"after-id3", AfterId3},
    {"ogg-packet", OggPacket},
    {"ebml-doctype", EbmlDocType},
    {"asf-stream", AsfStream},
    {"icon", Icon},
    {"tga", Tga},
    {"pcx", Pcx},
    {"lzma", Lzma},
    {"sfnt", Sfnt},
    {"pyc", Pyc},
    {"terminfo", Terminfo},
    {"pgp-key", PgpKey},
    {"der", Der},
    {"shebang", Shebang},
    {"text-kind", TextKindRule},
};

} // namespace

TRule RuleNamed(std::string_view Name) {
  for (const auto& rule : kRules)
    if (rule.Name == Name) return rule.Rule;
  return nullptr;
}

} // namespace vex::catalogue
