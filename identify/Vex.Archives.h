#pragma once
// Readers of the two containers the catalogue's rules and the PRONOM container signatures look into: a Zip
// archive's central directory and entries (inflated with zlib), and a compound file's (OLE2) sector chains,
// directory and streams. Both take untrusted bytes: every length and offset is checked, every chain bounded,
// and no read asks for more than a fixed cap whatever the file claims. Portable.

#include "identify/Vex.Files.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

// At most Cap bytes inflated from raw deflate data (no zlib header): a stream that would inflate to more
// stops there, so a small entry that expands without end costs no more than Cap.
std::vector<std::uint8_t> InflateRaw(std::span<const std::uint8_t> Deflated, std::size_t Cap);

class TZipArchive {
public:
  struct TEntry {
    std::string Name;
    std::uint16_t Method = 0; // 0 stored, 8 deflated
    std::uint64_t CompressedSize = 0, Size = 0, LocalHeader = 0;
  };
  // The most central directory read, and the most entries kept.
  static constexpr std::size_t MaxDirectory = 1 << 20;
  static constexpr std::size_t MaxEntries = 8192;
  // The most compressed bytes read for one entry.
  static constexpr std::size_t MaxCompressed = 1 << 20;

  // Finds the end record in the file's last 64 KiB + 22 bytes and reads the central directory it points to;
  // reads the local header at byte 0 as well.
  TZipArchive(std::uint64_t Size, const TReadAt& ReadAt);
  // The central directory was found and read.
  bool Valid() const noexcept { return FValid; }
  // The directory's entries, in its order.
  const std::vector<TEntry>& Entries() const noexcept { return FEntries; }
  const TEntry* Find(std::string_view Name) const;
  // The entry earliest in the directory whose name starts with Prefix; nullptr when none.
  const TEntry* FindPrefix(std::string_view Prefix) const;
  // The entry whose local header begins the file, as that header describes it: what an archive whose
  // directory is missing (cut short, still being written) still tells. Nullptr when the file does not
  // begin with one.
  const TEntry* First() const noexcept { return FFirst ? &*FFirst : nullptr; }
  // The entry's first Cap bytes (fewer when it is shorter or its data is damaged); an entry stored any other
  // way than stored or deflated gives nothing.
  std::vector<std::uint8_t> Read(const TEntry& Entry, std::size_t Cap) const;

private:
  std::uint64_t FSize;
  const TReadAt& FReadAt;
  bool FValid = false;
  std::vector<TEntry> FEntries;
  std::map<std::string, std::size_t, std::less<>> FByName;
  std::optional<TEntry> FFirst;
};

class TCompoundFile {
public:
  // The most sectors a chain may have, and the most directory entries read.
  static constexpr std::size_t MaxChain = 1 << 16;
  static constexpr std::size_t MaxDirectoryEntries = 4096;

  TCompoundFile(std::uint64_t Size, const TReadAt& ReadAt);
  bool Valid() const noexcept { return FValid; }
  // Every stream by its path below the root: storage names and the stream's name joined by '/', each name
  // without a leading control character ("\x01CompObj" is "CompObj").
  const std::map<std::string, std::size_t, std::less<>>& Streams() const noexcept { return FStreams; }
  // The stream's first Cap bytes; fewer when its chain ends early, loops, or leaves the file.
  std::vector<std::uint8_t> Read(std::string_view Path, std::size_t Cap);
  // The root entry's class id.
  const std::uint8_t* RootClassId() const noexcept { return FRootClass; }
  // The names of the root storage's own streams and storages, in directory order (the same names as
  // Streams, without a leading control character).
  const std::vector<std::string>& RootNames() const noexcept { return FRootNames; }

private:
  struct TDirEntry {
    std::string Name;
    std::uint8_t Type = 0;
    std::uint32_t Left = 0xFFFFFFFF, Right = 0xFFFFFFFF, Child = 0xFFFFFFFF, Start = 0;
    std::uint64_t Size = 0;
  };
  std::uint64_t FSize;
  const TReadAt& FReadAt;
  bool FValid = false;
  unsigned FShift = 9, FMiniShift = 6;
  std::uint32_t FMiniCutoff = 4096, FMiniFatStart = 0xFFFFFFFE;
  std::uint32_t FDifatStart = 0xFFFFFFFE, FDifatCount = 0;
  std::vector<std::uint32_t> FDifat;                        // FAT sector numbers, as far as read
  std::map<std::uint32_t, std::vector<std::uint32_t>> FFat; // FAT sectors read so far
  std::vector<TDirEntry> FDir;
  std::map<std::string, std::size_t, std::less<>> FStreams;
  std::uint8_t FRootClass[16] = {};
  std::vector<std::uint32_t> FRootIndices;
  std::vector<std::string> FRootNames;
  std::vector<std::uint8_t> FMiniStream, FMiniFat;
  bool FMiniRead = false;

  std::uint64_t SectorSize() const noexcept { return std::uint64_t{1} << FShift; }
  bool NextSector(std::uint32_t Sector, std::uint32_t& Next);
  // Up to Cap bytes along the chain from Start in the file's regular sectors.
  std::vector<std::uint8_t> ReadChain(std::uint32_t Start, std::size_t Cap);
  std::vector<std::uint8_t> ReadMiniChain(std::uint32_t Start, std::size_t Cap);
  void Walk(std::uint32_t Entry, const std::string& Prefix, int Depth, std::vector<bool>& Seen);
};

// A file's two containers, each read once and only when first asked for: the catalogue's rules and the
// registry's container signatures look at the same directory instead of reading it twice.
class TContainers {
public:
  TContainers(std::uint64_t Size, TReadAt ReadAt) : FSize(Size), FReadAt(std::move(ReadAt)) {}
  TContainers(const TContainers&) = delete;
  TContainers& operator=(const TContainers&) = delete;

  const TZipArchive& Zip() {
    if (!FZip) FZip.emplace(FSize, FReadAt);
    return *FZip;
  }
  TCompoundFile& Compound() {
    if (!FCompound) FCompound.emplace(FSize, FReadAt);
    return *FCompound;
  }

private:
  std::uint64_t FSize;
  TReadAt FReadAt; // the archives keep a reference to it
  std::optional<TZipArchive> FZip;
  std::optional<TCompoundFile> FCompound;
};

} // namespace vex
