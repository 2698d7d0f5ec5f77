#include "identify/Vex.Catalogue.h"

#include "identify/Vex.CatalogueRows.h"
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

// ---- Patterns --------------------------------------------------------------------------------------------

struct TPattern {
  std::int64_t Offset = 0; // below zero: from the end
  std::string Bytes;
  std::string Mask; // one byte per byte of Bytes
};
using TAlternative = std::vector<TPattern>;

[[noreturn]] void BadRow(std::string_view Text) {
  throw std::logic_error("catalogue row: cannot read \"" + std::string(Text) + "\"");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one value at Text[At...] up to a blank outside quotes: hex pairs (optionally "&mask" pairs after
// them), 'text', i'text', u'text', concatenated.
void ReadValue(std::string_view Text, std::size_t& At, TPattern& Pattern) {
  bool inMask = false;
  std::size_t maskAt = 0;
  while (At < Text.size() && Text[At] != ' ') {
    char c = Text[At];
    if (c == '&') {
      // The mask's bytes apply to the value's bytes from its first.
      inMask = true;
      maskAt = 0;
      ++At;
      continue;
    }
    const bool caseless = c == 'i' && At + 1 < Text.size() && Text[At + 1] == '\'';
    const bool wide = c == 'u' && At + 1 < Text.size() && Text[At + 1] == '\'';
    if (caseless || wide) c = Text[++At];
    if (c == '\'') {
      ++At;
      while (At < Text.size() && Text[At] != '\'') {
        char ch = Text[At++];
        if (ch == '\\' && At < Text.size()) {
          const char e = Text[At++];
          if (e == 'n')
            ch = '\n';
          else if (e == 'r')
            ch = '\r';
          else if (e == 't')
            ch = '\t';
          else if (e == 'x' && At + 1 < Text.size() && HexDigit(Text[At]) >= 0 && HexDigit(Text[At + 1]) >= 0) {
            ch = static_cast<char>(HexDigit(Text[At]) * 16 + HexDigit(Text[At + 1]));
            At += 2;
          } else
            ch = e;
        }
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        Pattern.Bytes += ch;
        Pattern.Mask += caseless && letter ? '\xDF' : '\xFF';
        if (wide) {
          Pattern.Bytes += '\0';
          Pattern.Mask += '\xFF';
        }
      }
      if (At == Text.size()) BadRow(Text);
      ++At;
      continue;
    }
    if (At + 1 >= Text.size() || HexDigit(c) < 0 || HexDigit(Text[At + 1]) < 0) BadRow(Text);
    const auto byte = static_cast<char>(HexDigit(c) * 16 + HexDigit(Text[At + 1]));
    At += 2;
    if (inMask) {
      if (maskAt >= Pattern.Mask.size()) BadRow(Text);
      Pattern.Mask[maskAt++] = byte;
    } else {
      Pattern.Bytes += byte;
      Pattern.Mask += '\xFF';
    }
  }
  if (Pattern.Bytes.empty()) BadRow(Text);
}

// "offset=value" terms separated by blanks; "#N" terms are handed to SizeTerm.
template <class TSizeTerm> std::vector<TPattern> ReadTerms(std::string_view Text, TSizeTerm SizeTerm) {
  std::vector<TPattern> terms;
  std::size_t at = 0;
  while (at < Text.size()) {
    if (Text[at] == ' ') {
      ++at;
      continue;
    }
    if (Text[at] == '#') {
      std::size_t n = 0;
      while (++at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
        n = n * 10 + static_cast<std::size_t>(Text[at] - '0');
      SizeTerm(n);
      continue;
    }
    TPattern pattern;
    const bool negative = Text[at] == '-';
    if (negative) ++at;
    std::int64_t offset = 0;
    const auto digits = at;
    while (at < Text.size() && Text[at] >= '0' && Text[at] <= '9')
      offset = offset * 10 + (Text[at++] - '0');
    if (at == digits || at == Text.size() || Text[at] != '=') BadRow(Text);
    ++at;
    pattern.Offset = negative ? -offset : offset;
    ReadValue(Text, at, pattern);
    terms.push_back(std::move(pattern));
  }
  return terms;
}

std::vector<TAlternative> ReadMatch(std::string_view Text) {
  std::vector<TAlternative> alternatives;
  while (!Text.empty()) {
    // " | " separates alternatives; a quoted bar is part of a value.
    std::size_t split = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      if (Text[i] == '\'' && (i == 0 || Text[i - 1] != '\\')) quoted = !quoted;
      if (!quoted && Text.substr(i, 3) == " | ") {
        split = i;
        break;
      }
    }
    alternatives.push_back(ReadTerms(Text.substr(0, split), [&](std::size_t) { BadRow(Text); }));
    Text = split == std::string_view::npos ? std::string_view{} : Text.substr(split + 3);
  }
  return alternatives;
}

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> parts;
  while (!Text.empty()) {
    const auto at = Text.find(Separator);
    parts.push_back(Text.substr(0, at));
    Text = at == std::string_view::npos ? std::string_view{} : Text.substr(at + 1);
  }
  return parts;
}

// ---- Rules -----------------------------------------------------------------------------------------------

// A rule looks inside the file; it may replace the evidence of the row's patterns, and add detail.
using TRule = bool (*)(TProbe& Probe, std::string_view Argument, TIdentity& Identity);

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
  if (!known || (*size < 8 && *size != 1 && !(*size == 0 && type == "mdat")) || *size > Probe.Size()) return false;
  SetBytes(Identity, head.subspan(4, 4), 4);
  return true;
}

bool ZipEntry(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& zip = Probe.Zip();
  std::string first;
  while (!Argument.empty()) {
    const auto plus = Argument.find('+');
    const auto pattern = Argument.substr(0, plus);
    const auto* name = zip.Find(pattern);
    std::string nameText;
    if (name != nullptr)
      nameText = *name;
    else if (zip.FirstName.starts_with(pattern) || (pattern.starts_with('*') && zip.FirstName.ends_with(pattern.substr(1))))
      nameText = zip.FirstName;
    else
      return false;
    if (first.empty()) first = nameText;
    Argument = plus == std::string_view::npos ? std::string_view{} : Argument.substr(plus + 1);
  }
  SetRule(Identity, "zip entry " + first);
  return true;
}

bool ZipMimeType(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& zip = Probe.Zip();
  if (zip.FirstName != "mimetype" || zip.FirstStored != Argument) return false;
  SetRule(Identity, "zip entry mimetype: " + std::string(Argument));
  return true;
}

std::string Guid(const std::array<std::uint8_t, 16>& Id) {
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
  if (!compound.Valid) return false;
  for (const auto id : Split(Argument, '|')) {
    bool same = id.size() == 32;
    for (std::size_t i = 0; i < 16 && same; ++i)
      same = HexDigit(id[2 * i]) * 16 + HexDigit(id[2 * i + 1]) == compound.RootClassId[i];
    if (same) {
      SetRule(Identity, "compound file root class " + Guid(compound.RootClassId));
      return true;
    }
  }
  return false;
}

// A compound file whose directory was read and named none of the formats before: not an installer, whose
// root always carries the installer's class.
bool CompoundOther(TProbe& Probe, std::string_view, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  if (!compound.Valid) return false;
  SetRule(Identity, "compound file root class " + Guid(compound.RootClassId));
  return true;
}

bool CompoundStream(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& compound = Probe.Compound();
  for (const auto& name : compound.Names)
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
  static constexpr TName kPe[] = {{0x14C, "x86"}, {0x8664, "x86-64"}, {0xAA64, "ARM64"}, {0x1C0, "ARM"},
                                  {0x1C4, "ARM Thumb-2"}, {0x200, "Itanium"}, {0xEBC, "EFI byte code"}};
  static constexpr TName kElf[] = {{3, "x86"},      {62, "x86-64"},  {183, "AArch64"}, {40, "ARM"},
                                   {243, "RISC-V"}, {8, "MIPS"},     {20, "PowerPC"},  {21, "PowerPC64"},
                                   {22, "S/390"},   {2, "SPARC"},    {43, "SPARC V9"}, {258, "LoongArch"}};
  for (const auto& name : Pe ? std::span<const TName>(kPe) : std::span<const TName>(kElf))
    if (name.Id == Machine) return name.Name;
  return "machine " + std::to_string(Machine);
}

bool PortableExecutable(TProbe& Probe, std::string_view Argument, TIdentity& Identity) {
  const auto& pe = Probe.Pe();
  if (!pe.Valid || pe.Dll != (Argument == "dll")) return false;
  SetBytes(Identity, Probe.At(pe.Offset, 4), pe.Offset);
  Identity.Detail = std::string(pe.Pe64 ? "PE32+ (64-bit)" : "PE32 (32-bit)") + ", " + MachineName(pe.Machine, true);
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

bool MpegAudio(TProbe& Probe, std::string_view, TIdentity&) {
  return SecondMpegFrame(Probe);
}

// Where the stream begins after an ID3v2 tag at the start (10 bytes of header, a size in 7-bit bytes, a
// footer of 10 more when flagged); 0 without one.
std::uint64_t Id3End(TProbe& Probe) {
  const auto tag = Probe.At(0, 10);
  if (tag.size() < 10 || !BytesAt(tag, 0, "ID3") || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0) return 0;
  const std::uint64_t size = std::uint64_t{tag[6]} << 21 | std::uint64_t{tag[7]} << 14 | std::uint64_t{tag[8]} << 7 | tag[9];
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
  static constexpr std::string_view kStream = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65"sv;
  static constexpr std::string_view kAudio = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
  static constexpr std::string_view kVideo = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B"sv;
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
  const bool map = mapType == 1 ? (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32) && mapLength > 0
                                : mapType == 0 && mapBits == 0 && mapLength == 0 && !mapped;
  const bool pixels = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32 || (depth == 1 && plain);
  if (!(mapped || plain) || !map || !pixels || (descriptor & 0xC0) != 0 || (descriptor & 15) > 8 || width == 0 ||
      height == 0)
    return false;
  SetBytes(Identity, h.first(18), 0);
  return true;
}

bool Pcx(TProbe& Probe, std::string_view, TIdentity&) {
  const auto head = Probe.Head();
  if (head.size() < 128) return false;
  const auto version = head[1], bits = head[3], planes = head[65];
  const auto xmin = *U16LE(head, 4), ymin = *U16LE(head, 6), xmax = *U16LE(head, 8), ymax = *U16LE(head, 10);
  return (version == 0 || (version >= 2 && version <= 5)) && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
         head[64] == 0 && planes >= 1 && planes <= 4 && xmax >= xmin && ymax >= ymin;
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
  const bool known = algorithm == 1 || algorithm == 2 || algorithm == 3 || algorithm == 16 || algorithm == 17 ||
                     algorithm == 18 || algorithm == 19 || algorithm == 22;
  if ((version != 4 && version != 5) || !known) return false;
  SetBytes(Identity, head.subspan(0, body + 1), 0);
  return true;
}

bool Der(TProbe& Probe, std::string_view, TIdentity&) {
  const auto length = U16BE(Probe.Head(), 2);
  return length && Probe.Head().size() > 4 && std::uint64_t{*length} + 4 == Probe.Size() &&
         (Probe.Head()[4] == 0x30 || Probe.Head()[4] == 0x02);
}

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

struct TNamedRule {
  std::string_view Name;
  TRule Rule;
};
constexpr TNamedRule kRules[] = {
    {"bmff-major", MajorBrand}, {"quicktime", QuickTime},   {"zip-entry", ZipEntry},     {"zip-mimetype", ZipMimeType},
    {"cfb-clsid", CompoundClass}, {"cfb-stream", CompoundStream}, {"cfb-other", CompoundOther}, {"pe", PortableExecutable}, {"mz", DosExecutable},
    {"elf", Elf},               {"mach-fat", MachFat},     {"coff", Coff},     {"java-class", JavaClass},   {"mpeg-audio", MpegAudio},
    {"adts", Adts},             {"after-id3", AfterId3},             {"ogg-packet", OggPacket}, {"ebml-doctype", EbmlDocType}, {"asf-stream", AsfStream},
    {"icon", Icon},             {"tga", Tga},             {"pcx", Pcx},              {"lzma", Lzma},              {"sfnt", Sfnt},
    {"pyc", Pyc},               {"terminfo", Terminfo},    {"pgp-key", PgpKey},         {"der", Der},
    {"shebang", Shebang},       {"text-kind", TextKindRule},
};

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
      if (pattern.Offset == 0 && (Byte & static_cast<std::uint8_t>(pattern.Mask[0])) !=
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
    entry.Weak = !entry.WeakAlternatives.empty() &&
                 std::all_of(entry.WeakAlternatives.begin(), entry.WeakAlternatives.end(), [](bool b) { return b; });
    if (!row.Rule.empty()) {
      const auto blank = row.Rule.find(' ');
      const auto name = row.Rule.substr(0, blank);
      for (const auto& rule : kRules)
        if (rule.Name == name) entry.Rule = rule.Rule;
      if (entry.Rule == nullptr) BadRow(row.Rule);
      if (blank != std::string_view::npos) entry.RuleArgument = ReadTerms("0='" + std::string(row.Rule.substr(blank + 1)) + "'", [](std::size_t) {})[0].Bytes;
    }
    entry.Format = {row.ShortName, row.Description, row.MimeType, row.Group, {}, row.Textual, T::Unknown, false, {}};
    entry.Format.Family = FamilyOfRow(row, entry);
    // The design's row of a family is its broad format; compound files are named "cfb" when no stream or
    // class names more, whatever the table calls them.
    entry.Format.Broad = entry.Format.Family != T::Unknown && (row.Design == entry.Format.Family || row.ShortName == L"cfb");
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
      if (row.Tried & Bit(T::Unknown)) catalogue->UnknownByByte[static_cast<std::size_t>(byte)].push_back(&entry);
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
    if (std::all_of(alternative.begin(), alternative.end(), [&](const TPattern& p) { return Holds(Probe, p); })) {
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
  if (Detection.FileType == T::MP3 && !head.empty() && head[0] == 0xFF && !SecondMpegFrame(Probe)) return T::Unknown;
  return Detection.Family;
}

// Text that no row of bytes claimed: the row of the kind its first block proves, the script row of the
// interpreter it names, or plain text (with the language a mode line declares, if any); in its encoding.
void NameText(const TCatalogue& Catalogue, const TTextView& Text, TIdentity& Identity) {
  const auto& match = Text.Match;
  const TEntry* row = Catalogue.TextKinds[static_cast<std::size_t>(match.Kind)];
  if (match.Kind == TTextKind::Script)
    for (const auto* script : Catalogue.Scripts)
      if (!(match.ModeLine && script->RuleArgument == "*") && ProgramOneOf(script->RuleArgument, match.Program)) {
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
  const auto& tried = !unnamed ? catalogue.Family[type]
                      : head.empty() ? catalogue.Family[0]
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

// ---- Samples -------------------------------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Out[At] = static_cast<std::uint8_t>(Value);
  Out[At + 1] = static_cast<std::uint8_t>(Value >> 8);
}
void Put32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Put16(Out, At, Value & 0xFFFF);
  Put16(Out, At + 2, Value >> 16);
}


// A Zip archive of stored entries ("name=data"), with its central directory and end record.
std::vector<std::uint8_t> ZipSample(std::string_view Entries) {
  std::vector<std::uint8_t> out, directory;
  std::size_t count = 0;
  for (const auto entry : Split(Entries, ';')) {
    const auto equals = entry.find('=');
    const auto name = entry.substr(0, equals);
    const auto data = equals == std::string_view::npos ? std::string_view{} : entry.substr(equals + 1);
    const auto offset = out.size();
    std::vector<std::uint8_t> local(30);
    Put32(local, 0, 0x04034B50);
    Put16(local, 4, 20);
    Put32(local, 18, static_cast<std::uint32_t>(data.size()));
    Put32(local, 22, static_cast<std::uint32_t>(data.size()));
    Put16(local, 26, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), local.begin(), local.end());
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    std::vector<std::uint8_t> central(46);
    Put32(central, 0, 0x02014B50);
    Put16(central, 4, 20);
    Put16(central, 6, 20);
    Put32(central, 20, static_cast<std::uint32_t>(data.size()));
    Put32(central, 24, static_cast<std::uint32_t>(data.size()));
    Put16(central, 28, static_cast<std::uint32_t>(name.size()));
    Put32(central, 42, static_cast<std::uint32_t>(offset));
    directory.insert(directory.end(), central.begin(), central.end());
    directory.insert(directory.end(), name.begin(), name.end());
    ++count;
  }
  const auto directoryAt = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  std::vector<std::uint8_t> end(22);
  Put32(end, 0, 0x06054B50);
  Put16(end, 8, static_cast<std::uint32_t>(count));
  Put16(end, 10, static_cast<std::uint32_t>(count));
  Put32(end, 12, static_cast<std::uint32_t>(directory.size()));
  Put32(end, 16, static_cast<std::uint32_t>(directoryAt));
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// A compound file of 512-byte sectors: the header, then one directory sector with the root (of the given
// class) and the named streams.
std::vector<std::uint8_t> CompoundSample(std::string_view Recipe) {
  std::vector<std::uint8_t> out(1024);
  static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  Put16(out, 0x18, 0x3E);
  Put16(out, 0x1A, 3);
  Put16(out, 0x1C, 0xFFFE);
  Put16(out, 0x1E, 9);
  Put16(out, 0x20, 6);
  Put32(out, 0x30, 0); // the directory is sector 0, at byte 512
  std::vector<std::string> names{"Root Entry"};
  std::string clsid;
  for (const auto part : Split(Recipe, ';')) {
    if (part.starts_with("clsid="))
      clsid = part.substr(6);
    else
      names.emplace_back(part);
  }
  for (std::size_t i = 0; i < names.size() && i < 4; ++i) {
    const std::size_t at = 512 + 128 * i;
    for (std::size_t c = 0; c < names[i].size() && c < 31; ++c)
      Put16(out, at + 2 * c, static_cast<unsigned char>(names[i][c]));
    Put16(out, at + 0x40, static_cast<std::uint32_t>(2 * (std::min<std::size_t>(names[i].size(), 31) + 1)));
    out[at + 0x42] = i == 0 ? 5 : 2;
    if (i == 0)
      for (std::size_t b = 0; b + 1 < clsid.size() && b < 32; b += 2)
        out[at + 0x50 + b / 2] = static_cast<std::uint8_t>(HexDigit(clsid[b]) * 16 + HexDigit(clsid[b + 1]));
  }
  return out;
}

std::vector<std::uint8_t> PatternSample(std::string_view Recipe) {
  std::size_t size = 0;
  const auto terms = ReadTerms(Recipe, [&](std::size_t n) { size = std::max(size, n); });
  for (const auto& term : terms)
    size = term.Offset >= 0 ? std::max(size, static_cast<std::size_t>(term.Offset) + term.Bytes.size())
                            : std::max(size, static_cast<std::size_t>(-term.Offset));
  std::vector<std::uint8_t> out(size);
  for (const auto& term : terms) {
    const auto at = term.Offset >= 0 ? static_cast<std::size_t>(term.Offset) : size - static_cast<std::size_t>(-term.Offset);
    std::copy(term.Bytes.begin(), term.Bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

} // namespace

TIdentity IdentifyByCatalogue(TProbe& Probe, const TDetection& Detection) {
  return IdentifyByRows(Probe, Detection);
}

std::wstring_view FormatGroupName(TFormatGroup Group) {
  static constexpr S kNames[] = {L"unknown", L"image", L"audio",      L"video", L"archive", L"document",
                                 L"executable", L"font", L"database", L"text",  L"data"};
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
  if (format->ShortName == ResultLineName(Identity.FileType) && format->Description == ResultLineDescription(Identity.FileType))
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
          TWeakSignature w{&FormatOfFileType(entry.FileType), static_cast<std::uint64_t>(list.Offset), {}, false};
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
    const auto sample = entry.Row->Sample;
    if (sample.starts_with("@zip ")) return ZipSample(sample.substr(5));
    if (sample.starts_with("@cfb ")) return CompoundSample(sample.substr(5));
    return PatternSample(sample);
  }
  return {};
}

} // namespace vex
