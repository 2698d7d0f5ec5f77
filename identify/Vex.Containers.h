#pragma once
// What the catalogue reads inside a file beyond its leading signature: the headers of PE and ELF programs,
// MPEG audio frames, and (through Vex.Archives) a Zip's directory and a compound file's.
// Every reader takes untrusted bytes: each length and offset is checked against what was read, and each
// reads a bounded number of blocks whatever the file's size. Portable.

#include "identify/Vex.Archives.h"
#include "identify/Vex.Files.h"
#include "identify/Vex.TextKinds.h"

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

// The bytes the catalogue looks at first: every signature of the catalogue but those at the end of a file
// and ISO 9660's lies in it, and so do the headers of nearly every program.
inline constexpr std::size_t HeadBlockSize = 4096;

// Little- and big-endian numbers out of a byte span; nullopt when they do not lie inside it.
std::optional<std::uint16_t> U16LE(std::span<const std::uint8_t> Bytes, std::size_t At);
std::optional<std::uint32_t> U32LE(std::span<const std::uint8_t> Bytes, std::size_t At);
std::optional<std::uint64_t> U64LE(std::span<const std::uint8_t> Bytes, std::size_t At);
std::optional<std::uint16_t> U16BE(std::span<const std::uint8_t> Bytes, std::size_t At);
std::optional<std::uint32_t> U32BE(std::span<const std::uint8_t> Bytes, std::size_t At);
// Whether Bytes holds Expected at At.
bool BytesAt(std::span<const std::uint8_t> Bytes, std::size_t At, std::string_view Expected);

// A PE program's header, found through the MZ header's pointer at 0x3C.
struct TPeView {
  bool Valid = false;       // "PE\0\0" where the MZ header points
  std::uint32_t Offset = 0; // where the MZ header points
  std::string NewHeader;    // otherwise the two letters there ("NE", "LE", "LX"), if letters
  bool Dll = false;
  bool Pe64 = false;   // PE32+
  bool DotNet = false; // has a CLR runtime header
  std::uint16_t Machine = 0;
  std::uint16_t Subsystem = 0;
};

// An ELF object's kind: relocatable, executable, position-independent executable, shared object, core.
struct TElfView {
  bool Valid = false;
  bool Is64 = false;
  bool BigEndian = false;
  std::uint16_t Type = 0; // ET_REL 1, ET_EXEC 2, ET_DYN 3, ET_CORE 4
  std::uint16_t Machine = 0;
  bool HasInterpreter = false;
  // ET_DYN only: the dynamic section's DF_1_PIE flag when it has DT_FLAGS_1 (1 set, 0 clear), else -1.
  int PieFlag = -1;
};

// A file seen through its head block, its size and a bounded number of further reads.
class TProbe {
public:
  TProbe(std::span<const std::uint8_t> Head, std::uint64_t Size, TReadAt ReadAt);
  TProbe(const TProbe&) = delete;
  TProbe& operator=(const TProbe&) = delete;

  // At most HeadBlockSize bytes from the start.
  std::span<const std::uint8_t> Head() const noexcept { return FHead; }
  std::uint64_t Size() const noexcept { return FSize; }
  // Up to Count bytes (at most 64 KiB + 22) from Offset, fewer where the file ends: from the head block when
  // they lie in it, else one read. The bytes stay valid as long as the probe.
  std::span<const std::uint8_t> At(std::uint64_t Offset, std::size_t Count);
  // The file's last Count bytes (fewer for a shorter file): up to HeadBlockSize of them are read once and
  // kept, for every look at the end (a Zip's end record, a footer); more are read as At does.
  std::span<const std::uint8_t> Tail(std::size_t Count);
  // A reader of the file for a look that keeps its own bounds (the PRONOM windows, the archives): bytes of
  // the head block and of the last block (read once, as Tail does) come from memory.
  const TReadAt& Reader() const noexcept { return FThrough; }
  // How many reads beyond the head block the probe made.
  int Reads() const noexcept { return FReads; }

  // Read once, on first use. The archives read through the head block where it holds their bytes, and the
  // registry's container signatures look at the same ones.
  const TZipArchive& Zip() { return FContainers.Zip(); }
  TCompoundFile& Compound() { return FContainers.Compound(); }
  TContainers& Containers() noexcept { return FContainers; }
  const TPeView& Pe();
  const TElfView& Elf();
  // The first block as text and the kind it proves (nothing decoded for a binary block).
  const TTextView& Text();

private:
  std::span<const std::uint8_t> FHead;
  std::uint64_t FSize;
  TReadAt FReadAt;
  int FReads = 0;
  std::forward_list<std::vector<std::uint8_t>> FBlocks; // nothing allocated until a read
  std::optional<std::span<const std::uint8_t>> FEnd;
  TReadAt FThrough; // ReadThrough
  TContainers FContainers;

  std::size_t ReadThrough(std::uint64_t Offset, std::span<std::uint8_t> Buffer);
  std::optional<TPeView> FPe;
  std::optional<TElfView> FElf;
  std::optional<TTextView> FText;
};

// Whether an MPEG audio frame (layer I-III) starts at At, and the next one follows where its length ends
// (or the file ends there or past the head block). Returns the frame's length, 0 when there is no frame.
std::size_t MpegAudioFrame(std::span<const std::uint8_t> Head, std::size_t At);
// The same for an AAC ADTS frame.
std::size_t AdtsFrame(std::span<const std::uint8_t> Head, std::size_t At);

} // namespace vex
