/*
 * Parses PE, ELF, MPEG audio and ADTS headers out of byte spans, and serves the spans from a file
 * that is read piecemeal. TProbe holds the head block and fetches more only on demand; ReadPe and
 * ReadElf start from its head, follow the offsets found there through At, and stop at the first
 * field that is not there. The parsed views are cached in the probe, so each parser runs once per
 * probe. The number readers answer nullopt outside their span, which lets the parsers ask first
 * and test afterwards.
 */
#include "identify/Vex.Containers.h"

#include <algorithm>
#include <cstring>

namespace vex {

namespace {

// Takes the bytes from the most significant down, whichever end that is: 34 12 read as
// little-endian gives 0x12, then 0x1234. The bound is tested by subtraction because At + sizeof(T)
// could wrap for a huge At.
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

std::string Text(std::span<const std::uint8_t> Bytes) {
  return std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

TPeView ReadPe(TProbe& Probe) {
  TPeView pe;
  const auto head = Probe.Head();
  const auto pointer = U32LE(head, 0x3C);
  if (!BytesAt(head, 0, "MZ") || !pointer) return pe;
  // 24 bytes of signature and COFF header, then 240 for a PE32+ optional header with all 16 data
  // directories (112 + 16 * 8). Near the end of the file the span is shorter, and the fields
  // beyond it read as nullopt.
  const auto header = Probe.At(*pointer, 24 + 240);
  // Set before the signature is checked, so Offset is filled in even when Valid stays false.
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
  // The subsystem takes bytes 68 and 69 of the optional header. A smaller declared size means the
  // bytes there belong to whatever follows, such as the section table.
  if (const auto subsystem = U16LE(header, 24 + 68); subsystem && *optionalSize >= 70)
    pe.Subsystem = *subsystem;
  // The CLR runtime header is data directory 14.
  const std::size_t count = pe.Pe64 ? 108 : 92, directory = (pe.Pe64 ? 112 : 96) + 14 * 8;
  // The directory count must exceed 14 for entry 14 to exist. In PE32+ the entry lies at 112 + 112
  // = 224, so the optional header must be at least 232 bytes long; in PE32 it lies at 208 and
  // needs 216.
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
  // An address-sized field: 4 bytes in a 32-bit file, 8 in a 64-bit one, joined from two halves
  // whose order follows the file's byte order.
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
  // The minimum entry size also keeps the loop below moving: a phentsize of 0 would never advance
  // it.
  if (!phoff || !phentsize || !phnum || *phentsize < minimum) return elf;
  const auto headers =
      Probe.At(*phoff, std::min<std::size_t>(std::size_t{*phentsize} * *phnum, HeadBlockSize));
  std::optional<std::uint64_t> dynamic, dynamicSize;
  for (std::size_t at = 0; at + minimum <= headers.size(); at += *phentsize) {
    const auto kind = u32(headers, at);
    if (kind == 3u) elf.HasInterpreter = true;
    // Kind 2 is PT_DYNAMIC, and the first one counts. The file offset and file size are taken, not
    // the memory address, because the section is read from the file.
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
    // Tag 0 (DT_NULL) ends the section. Leaving the loop here, or running out of bytes, keeps
    // PieFlag at -1.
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

// FThrough captures this, so the probe must stay at one address. FContainers is built from
// FThrough and therefore has to be declared after it in the class.
TProbe::TProbe(std::span<const std::uint8_t> Head, std::uint64_t Size, TReadAt ReadAt)
    : FHead(Head.first(std::min(Head.size(), HeadBlockSize))), FSize(Size), FReadAt(std::move(ReadAt)),
      FThrough([this](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
        return ReadThrough(Offset, Buffer);
      }),
      FContainers(Size, FThrough) {}

// From the head block where it holds the bytes (a compound file's header, FAT and first directory sectors,
// a small Zip whole), from the last block where that does (a Zip's end record, the registry's look at the
// end, the rows' footers: one read between them), else from the file.
std::size_t TProbe::ReadThrough(std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
  const auto copy = [&](std::span<const std::uint8_t> From, std::uint64_t Base) {
    if (!Buffer.empty()) std::memcpy(Buffer.data(), From.data() + (Offset - Base), Buffer.size());
    return Buffer.size();
  };
  if (Offset <= FHead.size() && FHead.size() - Offset >= Buffer.size()) return copy(FHead, 0);
  const auto last = std::min<std::uint64_t>(FSize, HeadBlockSize);
  // In a 10000-byte file the last block starts at 5904, so a 22-byte request at 9978 is copied
  // from index 4074 of it. Tail reads through At and FReadAt, not through FThrough, so this does
  // not recurse.
  if (Offset <= FSize && FSize - Offset >= Buffer.size() && Offset >= FSize - last) {
    const auto end = Tail(HeadBlockSize);
    // A tail that came back short would put the bytes at the wrong index, so the request then goes
    // to the file.
    if (end.size() == last) return copy(end, FSize - last);
  }
  return FReadAt(Offset, Buffer);
}

std::span<const std::uint8_t> TProbe::At(std::uint64_t Offset, std::size_t Count) {
  Count = std::min(Count, kMaxRead);
  if (Offset >= FSize) return {};
  // Clamping to the rest of the file also keeps Offset + Count below from overflowing.
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(Count, FSize - Offset));
  if (Offset + Count <= FHead.size()) return FHead.subspan(static_cast<std::size_t>(Offset), Count);
  // List nodes do not move when others are added, so spans handed out earlier stay valid. The
  // resize to what was really read only shrinks the block and does not reallocate it.
  auto& block = FBlocks.emplace_front(Count);
  ++FReads;
  block.resize(FReadAt(Offset, block));
  return block;
}

std::span<const std::uint8_t> TProbe::Tail(std::size_t Count) {
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(Count, kMaxRead), FSize));
  if (Count > HeadBlockSize) return At(FSize - Count, Count);
  // The last block is kept even when it came back short or empty, so a failed read is not tried
  // again.
  if (!FEnd) {
    const auto last = static_cast<std::size_t>(std::min<std::uint64_t>(FSize, HeadBlockSize));
    FEnd = At(FSize - last, last);
  }
  return FEnd->last(std::min(Count, FEnd->size()));
}

const TPeView& TProbe::Pe() {
  // An invalid view is cached too, so a file that is no PE is parsed only once.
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
  // Besides refusing reserved values and the free-format bitrate, this keeps the table indexes in
  // range and the division below away from zero.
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
  // MPEG-2 halves the rate and MPEG-2.5 quarters it: 44100 becomes 22050 or 11025.
  const unsigned hz = kRates[rate] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  std::size_t length;
  if (layerIndex == 0)
    length = (12 * kbps * 1000 / hz + padding) * 4;
  else if (layerIndex == 2 && !mpeg1)
    length = 72 * kbps * 1000 / hz + padding;
  else
    length = 144 * kbps * 1000 / hz + padding;
  if (length < 4) return 0;
  // Bitrate and padding may change between frames, so the mask leaves them out. When the next
  // header is not wholly inside Head, this header alone decides.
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
  // The mask skips the MPEG version and CRC bits but requires the layer bits to be 0, a value
  // MpegAudioFrame refuses, so no header passes both.
  if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return 0;
  const unsigned rate = (b[2] >> 2) & 15;
  if (rate > 12) return 0;
  // A 13-bit length spread over three bytes, header included, so less than 7 is impossible. 80 2E
  // 7F gives 0 + 368 + 3 = 371.
  const std::size_t length = (std::size_t{b[3] & 3u} << 11) | (std::size_t{b[4]} << 3) | (b[5] >> 5);
  if (length < 7) return 0;
  if (At + length + 2 <= Head.size()) {
    if (Head[At + length] != 0xFF || (Head[At + length + 1] & 0xF6) != 0xF0) return 0;
  }
  return length;
}

} // namespace vex
