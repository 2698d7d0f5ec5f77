#include "identify/Vex.Containers.h"

#include <algorithm>
#include <cstring>

namespace vex {

namespace {

template <class T> std::optional<T> Read(std::span<const std::uint8_t> Bytes, std::size_t At, bool Big) {
  if (At > Bytes.size() || Bytes.size() - At < sizeof(T)) return std::nullopt;
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const auto byte = static_cast<T>(Bytes[At + (Big ? i : sizeof(T) - 1 - i)]);
    value = static_cast<T>((value << 8) | byte);
  }
  return value;
}

// The most a single read of the probe asks for: a Zip's end record with the longest comment.
constexpr std::size_t kMaxRead = 65536 + 22;
// The most names a Zip view keeps, and the bytes of central directory it reads from the start.
constexpr std::size_t kMaxNames = 512;
constexpr std::size_t kDirectoryHead = 16384;
constexpr std::size_t kZipTail = 4096;

std::string Text(std::span<const std::uint8_t> Bytes) {
  return std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

// The names of central-directory entries laid one after another from At.
void ReadEntries(std::span<const std::uint8_t> Bytes, std::size_t At, std::vector<std::string>& Names) {
  while (Names.size() < kMaxNames && BytesAt(Bytes, At, "PK\x01\x02")) {
    const auto nameLength = U16LE(Bytes, At + 28), extraLength = U16LE(Bytes, At + 30),
               commentLength = U16LE(Bytes, At + 32);
    if (!nameLength || !extraLength || !commentLength) return;
    const std::size_t name = At + 46;
    if (name > Bytes.size() || Bytes.size() - name < *nameLength) return;
    Names.push_back(Text(Bytes.subspan(name, *nameLength)));
    At = name + *nameLength + *extraLength + *commentLength;
  }
}

// Where the end-of-central-directory record lies in Bytes (the file's last bytes): the last "PK\5\6" whose
// comment ends inside them.
std::optional<std::size_t> EndRecord(std::span<const std::uint8_t> Bytes) {
  if (Bytes.size() < 22) return std::nullopt;
  // Every "P" found by the library's scan (a byte-by-byte walk back through 64 KiB costs more than the
  // rest of the identification); the last one that holds a record wins.
  std::optional<std::size_t> last;
  const auto* data = Bytes.data();
  for (std::size_t at = 0; at + 22 <= Bytes.size(); ++at) {
    const auto* p = static_cast<const std::uint8_t*>(std::memchr(data + at, 'P', Bytes.size() - 22 + 1 - at));
    if (p == nullptr) break;
    at = static_cast<std::size_t>(p - data);
    if (!BytesAt(Bytes, at, "PK\x05\x06")) continue;
    const auto comment = U16LE(Bytes, at + 20);
    if (comment && at + 22 + *comment <= Bytes.size()) last = at;
  }
  return last;
}

TZipView ReadZip(TProbe& Probe) {
  TZipView zip;
  const auto head = Probe.Head();
  if (BytesAt(head, 0, "PK\x03\x04")) {
    const auto method = U16LE(head, 8), nameLength = U16LE(head, 26), extraLength = U16LE(head, 28);
    const auto compressed = U32LE(head, 18);
    if (method && compressed && nameLength && extraLength && 30u + *nameLength <= head.size()) {
      zip.FirstName = Text(head.subspan(30, *nameLength));
      const std::size_t data = 30u + *nameLength + *extraLength;
      if (*method == 0 && data <= head.size())
        zip.FirstStored =
            Text(head.subspan(data, std::min<std::size_t>({*compressed, 128, head.size() - data})));
    }
  }
  // The end record, in the last block, or with a long comment in the last 64 KiB.
  const auto size = Probe.Size();
  auto tail = Probe.Tail(kZipTail);
  auto end = EndRecord(tail);
  if (!end && size > tail.size()) {
    tail = Probe.Tail(kMaxRead);
    end = EndRecord(tail);
  }
  if (!end) return zip;
  const std::uint64_t tailStart = size - tail.size();
  const std::uint64_t endAt = tailStart + *end;
  std::uint64_t directory = *U32LE(tail, *end + 16);
  std::uint64_t directorySize = *U32LE(tail, *end + 12);
  // Zip64: the locator just before the end record points at the record that holds the real offset.
  if ((directory == 0xFFFFFFFF || directorySize == 0xFFFFFFFF) && *end >= 20 &&
      BytesAt(tail, *end - 20, "PK\x06\x07")) {
    const auto record = Probe.At(*U64LE(tail, *end - 20 + 8), 56);
    if (BytesAt(record, 0, "PK\x06\x06") && record.size() >= 56) {
      directorySize = *U64LE(record, 40);
      directory = *U64LE(record, 48);
    }
  }
  if (directory >= endAt) return zip;
  directorySize = std::min(directorySize, endAt - directory);
  zip.HasDirectory = true;
  const auto first =
      Probe.At(directory, static_cast<std::size_t>(std::min<std::uint64_t>(directorySize, kDirectoryHead)));
  ReadEntries(first, 0, zip.Names);
  // The directory's last entries, when it goes on past what was read from its start: any entry header in
  // the tail between there and the end record.
  const std::uint64_t readEnd = directory + first.size();
  if (readEnd < endAt) {
    const std::size_t from = static_cast<std::size_t>(std::max(readEnd, tailStart) - tailStart);
    const auto region = tail.subspan(0, *end);
    for (std::size_t at = from; at + 46 <= region.size() && zip.Names.size() < kMaxNames; ++at) {
      if (!BytesAt(region, at, "PK\x01\x02")) continue;
      const auto nameLength = U16LE(region, at + 28);
      if (nameLength && at + 46 + *nameLength <= region.size()) {
        zip.Names.push_back(Text(region.subspan(at + 46, *nameLength)));
        at += 45u + *nameLength;
      }
    }
  }
  return zip;
}

TCompoundView ReadCompound(TProbe& Probe) {
  TCompoundView view;
  const auto head = Probe.Head();
  if (!BytesAt(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return view;
  const auto shift = U16LE(head, 0x1E);
  const auto first = U32LE(head, 0x30);
  if (!shift || !first || (*shift != 9 && *shift != 12) || *first >= 0xFFFFFFFA) return view;
  const auto sector = Probe.At((std::uint64_t{*first} + 1) << *shift, std::size_t{1} << *shift);
  for (std::size_t at = 0; at + 128 <= sector.size(); at += 128) {
    const auto length = *U16LE(sector, at + 0x40);
    const auto type = sector[at + 0x42];
    if (type == 0) continue;
    std::string name;
    for (std::size_t i = 0; i + 2 <= std::min<std::size_t>(length, 64); i += 2) {
      const auto unit = *U16LE(sector, at + i);
      if (unit == 0) break;
      name += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    if (at == 0 && type == 5) {
      view.Valid = true;
      std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(at + 0x50), 16, view.RootClassId.begin());
    }
    view.Names.push_back(std::move(name));
  }
  return view;
}

TPeView ReadPe(TProbe& Probe) {
  TPeView pe;
  const auto head = Probe.Head();
  const auto pointer = U32LE(head, 0x3C);
  if (!BytesAt(head, 0, "MZ") || !pointer) return pe;
  const auto header = Probe.At(*pointer, 24 + 240);
  pe.Offset = *pointer;
  if (!BytesAt(header, 0, std::string_view("PE\0\0", 4))) {
    if (header.size() >= 2 && header[0] >= 'A' && header[0] <= 'Z' && header[1] >= 'A' && header[1] <= 'Z')
      pe.NewHeader = Text(header.first(2));
    return pe;
  }
  const auto machine = U16LE(header, 4), optionalSize = U16LE(header, 20),
             characteristics = U16LE(header, 22);
  if (!machine || !optionalSize || !characteristics) return pe;
  pe.Valid = true;
  pe.Machine = *machine;
  pe.Dll = (*characteristics & 0x2000) != 0;
  const auto magic = U16LE(header, 24);
  pe.Pe64 = magic == 0x20B;
  if (const auto subsystem = U16LE(header, 24 + 68); subsystem && *optionalSize >= 70)
    pe.Subsystem = *subsystem;
  // The CLR runtime header is data directory 14.
  const std::size_t count = pe.Pe64 ? 108 : 92, directory = (pe.Pe64 ? 112 : 96) + 14 * 8;
  const auto directories = U32LE(header, 24 + count);
  const auto clr = U32LE(header, 24 + directory), clrSize = U32LE(header, 24 + directory + 4);
  if ((magic == 0x10B || magic == 0x20B) && directories && *directories > 14 && clr && clrSize &&
      *optionalSize >= directory + 8)
    pe.DotNet = *clr != 0 && *clrSize != 0;
  return pe;
}

TElfView ReadElf(TProbe& Probe) {
  TElfView elf;
  const auto head = Probe.Head();
  if (!BytesAt(head, 0,
               "\x7F"
               "ELF") ||
      head.size() < 52)
    return elf;
  const auto elfClass = head[4], data = head[5];
  if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) return elf;
  elf.Is64 = elfClass == 2;
  elf.BigEndian = data == 2;
  const bool big = elf.BigEndian;
  auto u16 = [big](std::span<const std::uint8_t> b, std::size_t at) {
    return big ? U16BE(b, at) : U16LE(b, at);
  };
  auto u32 = [big](std::span<const std::uint8_t> b, std::size_t at) {
    return big ? U32BE(b, at) : U32LE(b, at);
  };
  auto word = [&](std::span<const std::uint8_t> b, std::size_t at) -> std::optional<std::uint64_t> {
    if (!elf.Is64) return u32(b, at);
    const auto low = u32(b, at + (big ? 4 : 0)), high = u32(b, at + (big ? 0 : 4));
    if (!low || !high) return std::nullopt;
    return (std::uint64_t{*high} << 32) | *low;
  };
  const auto type = u16(head, 16), machine = u16(head, 18);
  if (!type || !machine) return elf;
  elf.Valid = true;
  elf.Type = *type;
  elf.Machine = *machine;
  if (elf.Type != 2 && elf.Type != 3) return elf;
  // The program headers: an interpreter, and the dynamic section that may carry DF_1_PIE.
  const auto phoff = word(head, elf.Is64 ? 0x20 : 0x1C);
  const auto phentsize = u16(head, elf.Is64 ? 0x36 : 0x2A), phnum = u16(head, elf.Is64 ? 0x38 : 0x2C);
  const std::size_t minimum = elf.Is64 ? 56 : 32;
  if (!phoff || !phentsize || !phnum || *phentsize < minimum) return elf;
  const auto headers =
      Probe.At(*phoff, std::min<std::size_t>(std::size_t{*phentsize} * *phnum, HeadBlockSize));
  std::optional<std::uint64_t> dynamic, dynamicSize;
  for (std::size_t at = 0; at + minimum <= headers.size(); at += *phentsize) {
    const auto kind = u32(headers, at);
    if (kind == 3u) elf.HasInterpreter = true;
    if (kind == 2u && !dynamic) {
      dynamic = word(headers, at + (elf.Is64 ? 8 : 4));
      dynamicSize = word(headers, at + (elf.Is64 ? 32 : 16));
    }
  }
  if (elf.Type != 3 || !dynamic || !dynamicSize) return elf;
  const auto section =
      Probe.At(*dynamic, static_cast<std::size_t>(std::min<std::uint64_t>(*dynamicSize, HeadBlockSize)));
  const std::size_t entry = elf.Is64 ? 16 : 8, half = entry / 2;
  for (std::size_t at = 0; at + entry <= section.size(); at += entry) {
    const auto tag = word(section, at), value = word(section, at + half);
    if (!tag || *tag == 0) break;
    if (*tag == 0x6FFFFFFB && value) {
      elf.PieFlag = (*value & 0x08000000) != 0 ? 1 : 0;
      break;
    }
  }
  return elf;
}

} // namespace

std::optional<std::uint16_t> U16LE(std::span<const std::uint8_t> Bytes, std::size_t At) {
  return Read<std::uint16_t>(Bytes, At, false);
}
std::optional<std::uint32_t> U32LE(std::span<const std::uint8_t> Bytes, std::size_t At) {
  return Read<std::uint32_t>(Bytes, At, false);
}
std::optional<std::uint64_t> U64LE(std::span<const std::uint8_t> Bytes, std::size_t At) {
  return Read<std::uint64_t>(Bytes, At, false);
}
std::optional<std::uint16_t> U16BE(std::span<const std::uint8_t> Bytes, std::size_t At) {
  return Read<std::uint16_t>(Bytes, At, true);
}
std::optional<std::uint32_t> U32BE(std::span<const std::uint8_t> Bytes, std::size_t At) {
  return Read<std::uint32_t>(Bytes, At, true);
}

bool BytesAt(std::span<const std::uint8_t> Bytes, std::size_t At, std::string_view Expected) {
  return At <= Bytes.size() && Bytes.size() - At >= Expected.size() &&
         (Expected.empty() || std::memcmp(Bytes.data() + At, Expected.data(), Expected.size()) == 0);
}

const std::string* TZipView::Find(std::string_view Pattern) const {
  const bool suffix = !Pattern.empty() && Pattern.front() == '*';
  if (suffix) Pattern.remove_prefix(1);
  for (const auto& name : Names)
    if (suffix ? name.ends_with(Pattern) : name.starts_with(Pattern)) return &name;
  return nullptr;
}

TProbe::TProbe(std::span<const std::uint8_t> Head, std::uint64_t Size, TReadAt ReadAt)
    : FHead(Head.first(std::min(Head.size(), HeadBlockSize))), FSize(Size), FReadAt(std::move(ReadAt)) {}

std::span<const std::uint8_t> TProbe::At(std::uint64_t Offset, std::size_t Count) {
  Count = std::min(Count, kMaxRead);
  if (Offset >= FSize) return {};
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(Count, FSize - Offset));
  if (Offset + Count <= FHead.size()) return FHead.subspan(static_cast<std::size_t>(Offset), Count);
  auto& block = FBlocks.emplace_front(Count);
  ++FReads;
  block.resize(FReadAt(Offset, block));
  return block;
}

std::span<const std::uint8_t> TProbe::Tail(std::size_t Count) {
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(Count, kMaxRead), FSize));
  if (Count > HeadBlockSize) return At(FSize - Count, Count);
  if (!FEnd) {
    const auto last = static_cast<std::size_t>(std::min<std::uint64_t>(FSize, HeadBlockSize));
    FEnd = At(FSize - last, last);
  }
  return FEnd->last(std::min(Count, FEnd->size()));
}

const TZipView& TProbe::Zip() {
  if (!FZip) FZip = ReadZip(*this);
  return *FZip;
}

const TCompoundView& TProbe::Compound() {
  if (!FCompound) FCompound = ReadCompound(*this);
  return *FCompound;
}

const TPeView& TProbe::Pe() {
  if (!FPe) FPe = ReadPe(*this);
  return *FPe;
}

const TElfView& TProbe::Elf() {
  if (!FElf) FElf = ReadElf(*this);
  return *FElf;
}

const TTextView& TProbe::Text() {
  if (!FText) FText = AnalyseText(FHead, FSize);
  return *FText;
}

std::size_t MpegAudioFrame(std::span<const std::uint8_t> Head, std::size_t At) {
  const auto header = U32BE(Head, At);
  if (!header || (*header & 0xFFE00000u) != 0xFFE00000u) return 0;
  const unsigned version = (*header >> 19) & 3, layer = (*header >> 17) & 3, bitrate = (*header >> 12) & 15,
                 rate = (*header >> 10) & 3, padding = (*header >> 9) & 1;
  if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3) return 0;
  static constexpr unsigned kBitrates[2][3][16] = {
      // MPEG-1: layer I, II, III
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      // MPEG-2 and 2.5
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  static constexpr unsigned kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const unsigned layerIndex = 3 - layer; // 0: layer I
  const unsigned kbps = kBitrates[mpeg1 ? 0 : 1][layerIndex][bitrate];
  const unsigned hz = kRates[rate] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  std::size_t length;
  if (layerIndex == 0)
    length = (12 * kbps * 1000 / hz + padding) * 4;
  else if (layerIndex == 2 && !mpeg1)
    length = 72 * kbps * 1000 / hz + padding;
  else
    length = 144 * kbps * 1000 / hz + padding;
  if (length < 4) return 0;
  if (At + length + 4 <= Head.size()) {
    const auto next = U32BE(Head, At + length);
    // The next frame: the same version, layer and sample rate.
    if (!next || (*next & 0xFFFE0C00u) != (*header & 0xFFFE0C00u)) return 0;
  }
  return length;
}

std::size_t AdtsFrame(std::span<const std::uint8_t> Head, std::size_t At) {
  if (At > Head.size() || Head.size() - At < 7) return 0;
  const auto b = Head.subspan(At);
  if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return 0;
  const unsigned rate = (b[2] >> 2) & 15;
  if (rate > 12) return 0;
  const std::size_t length = (std::size_t{b[3] & 3u} << 11) | (std::size_t{b[4]} << 3) | (b[5] >> 5);
  if (length < 7) return 0;
  if (At + length + 2 <= Head.size()) {
    if (Head[At + length] != 0xFF || (Head[At + length + 1] & 0xF6) != 0xF0) return 0;
  }
  return length;
}

} // namespace vex
