#include "identify/Vex.Archives.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace vex {

namespace {

std::uint64_t Le(const std::uint8_t* P, int Bytes) {
  std::uint64_t v = 0;
  for (int i = Bytes - 1; i >= 0; --i)
    v = (v << 8) | P[i];
  return v;
}
std::uint16_t Le16(const std::uint8_t* P) {
  return static_cast<std::uint16_t>(Le(P, 2));
}
std::uint32_t Le32(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(Le(P, 4));
}

// Count bytes from Offset (fewer where the file ends), in reads of at most 64 KiB: no read asks for more
// than the catalogue's own do.
std::vector<std::uint8_t> ReadBlock(const TReadAt& ReadAt, std::uint64_t Size, std::uint64_t Offset,
                                    std::size_t Count) {
  if (Offset >= Size || Count == 0) return {};
  Count = static_cast<std::size_t>(std::min<std::uint64_t>(Count, Size - Offset));
  std::vector<std::uint8_t> out(Count);
  std::size_t done = 0;
  while (done < Count) {
    const auto want = std::min<std::size_t>(Count - done, 65536 + 22);
    const auto got = ReadAt(Offset + done, std::span(out).subspan(done, want));
    done += got;
    if (got < want) break;
  }
  out.resize(done);
  return out;
}

constexpr std::uint32_t kLastRegular = 0xFFFFFFFA;
constexpr std::uint64_t kNoRecord =
    UINT64_MAX; // an offset no read reaches // sector numbers above it mark free sectors and chain ends

} // namespace

std::vector<std::uint8_t> InflateRaw(std::span<const std::uint8_t> Deflated, std::size_t Cap) {
  std::vector<std::uint8_t> out(Cap);
  if (Cap == 0) return out;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {};
  // zlib takes its input as non-const and never writes it.
  z.next_in = const_cast<Bytef*>(Deflated.data());
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(Deflated.size(), 0x7FFFFFFF));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(Cap);
  while (z.avail_out > 0) {
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK) break; // the stream's end, damage, or input used up
  }
  out.resize(Cap - z.avail_out);
  inflateEnd(&z);
  return out;
}

// ---- Zip -------------------------------------------------------------------------------------------------

TZipArchive::TZipArchive(std::uint64_t Size, const TReadAt& ReadAt) : FSize(Size), FReadAt(ReadAt) {
  if (const auto local = ReadBlock(ReadAt, Size, 0, 30);
      local.size() == 30 && std::memcmp(local.data(), "PK\x03\x04", 4) == 0) {
    const auto name = ReadBlock(ReadAt, Size, 30, Le16(&local[26]));
    if (name.size() == Le16(&local[26])) {
      TEntry first;
      first.Name.assign(name.begin(), name.end());
      first.Method = Le16(&local[8]);
      first.CompressedSize = Le32(&local[18]);
      first.Size = Le32(&local[22]);
      FFirst = std::move(first);
    }
  }
  if (Size < 22) return;
  // The end record: in the last 4 KiB, or with a long comment in the last 64 KiB, whose front is read only
  // when the last 4 KiB hold none. The buffer is not cleared first: every byte searched has been read.
  const auto window = static_cast<std::size_t>(std::min<std::uint64_t>(Size, 65536 + 22));
  const auto last = std::min<std::size_t>(window, 4096);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[window]);
  // The last "PK\5\6" starting in [From, To) of Bytes whose comment ends inside them; SIZE_MAX for none.
  // Every "P" is found by the library's scan.
  auto search = [](std::span<const std::uint8_t> Bytes, std::size_t From, std::size_t To) {
    std::size_t found = SIZE_MAX;
    To = std::min(To, Bytes.size() - 21);
    for (std::size_t at = From; at < To; ++at) {
      const auto* p = static_cast<const std::uint8_t*>(std::memchr(&Bytes[at], 'P', To - at));
      if (p == nullptr) break;
      at = static_cast<std::size_t>(p - Bytes.data());
      if (std::memcmp(&Bytes[at], "PK\x05\x06", 4) == 0 && at + 22 + Le16(&Bytes[at + 20]) <= Bytes.size())
        found = at;
    }
    return found;
  };
  if (ReadAt(Size - last, {buffer.get() + window - last, last}) != last) return;
  std::span<const std::uint8_t> tail(buffer.get() + window - last, last);
  std::size_t end = search(tail, 0, last);
  if (end == SIZE_MAX && window > last) {
    if (ReadAt(Size - window, {buffer.get(), window - last}) != window - last) return;
    tail = {buffer.get(), window};
    end = search(tail, 0, window - last);
  }
  if (end == SIZE_MAX) return;
  const std::uint64_t endAt = Size - tail.size() + end;
  std::uint64_t directory = Le32(&tail[end + 16]), directorySize = Le32(&tail[end + 12]);
  // Where the directory ends: at the end record, or in Zip64 at the record the locator before it points to.
  std::uint64_t directoryEnd = endAt;
  if ((directory == 0xFFFFFFFF || directorySize == 0xFFFFFFFF) && end >= 20 &&
      std::memcmp(&tail[end - 20], "PK\x06\x07", 4) == 0) {
    // Where the locator says, or, with data prepended to the archive, just before the locator.
    for (const std::uint64_t at : {Le(&tail[end - 20 + 8], 8), endAt >= 76 ? endAt - 76 : kNoRecord}) {
      const auto record = ReadBlock(ReadAt, Size, at, 56);
      if (record.size() == 56 && std::memcmp(record.data(), "PK\x06\x06", 4) == 0 && at < endAt) {
        directorySize = Le(&record[40], 8);
        directory = Le(&record[48], 8);
        directoryEnd = at;
        break;
      }
    }
  }
  const std::uint64_t recorded = directory;
  if (directory >= directoryEnd) return;
  // A directory that does not end where it must (data prepended to the archive, as a self-extracting
  // program has) is found where its size says it must start, and every offset it holds moves with it.
  if (directory + directorySize != directoryEnd && directorySize <= directoryEnd)
    directory = directoryEnd - directorySize;
  const auto bytes =
      ReadBlock(ReadAt, Size, directory,
                static_cast<std::size_t>(std::min<std::uint64_t>(directorySize, MaxDirectory)));
  const std::uint64_t shift = recorded <= directory ? directory - recorded : 0;
  FValid = true;
  for (std::size_t at = 0; at + 46 <= bytes.size() && FEntries.size() < MaxEntries;) {
    if (std::memcmp(&bytes[at], "PK\x01\x02", 4) != 0) break;
    const std::size_t nameLength = Le16(&bytes[at + 28]), extra = Le16(&bytes[at + 30]),
                      comment = Le16(&bytes[at + 32]);
    if (at + 46 + nameLength > bytes.size()) break;
    TEntry entry;
    entry.Method = Le16(&bytes[at + 10]);
    entry.CompressedSize = Le32(&bytes[at + 20]);
    entry.Size = Le32(&bytes[at + 24]);
    entry.LocalHeader = Le32(&bytes[at + 42]) + shift;
    entry.Name.assign(reinterpret_cast<const char*>(&bytes[at + 46]), nameLength);
    // Zip64 sizes and offset, in the order the fields that need them come.
    for (std::size_t x = at + 46 + nameLength;
         x + 4 <= std::min(bytes.size(), at + 46 + nameLength + extra);) {
      const std::size_t id = Le16(&bytes[x]), length = Le16(&bytes[x + 2]);
      if (id == 1) {
        std::size_t p = x + 4;
        const std::size_t stop = std::min(bytes.size(), x + 4 + length);
        if (Le32(&bytes[at + 24]) == 0xFFFFFFFF && p + 8 <= stop) entry.Size = Le(&bytes[p], 8), p += 8;
        if (Le32(&bytes[at + 20]) == 0xFFFFFFFF && p + 8 <= stop)
          entry.CompressedSize = Le(&bytes[p], 8), p += 8;
        if (Le32(&bytes[at + 42]) == 0xFFFFFFFF && p + 8 <= stop)
          entry.LocalHeader = Le(&bytes[p], 8) + shift;
      }
      x += 4 + length;
    }
    FByName.emplace(entry.Name, FEntries.size());
    FEntries.push_back(std::move(entry));
    at += 46 + nameLength + extra + comment;
  }
}

const TZipArchive::TEntry* TZipArchive::Find(std::string_view Name) const {
  const auto it = FByName.find(Name);
  return it == FByName.end() ? nullptr : &FEntries[it->second];
}

const TZipArchive::TEntry* TZipArchive::FindPrefix(std::string_view Prefix) const {
  // The names that start with Prefix sort together; of those, the one the directory lists first.
  const TEntry* first = nullptr;
  for (auto it = FByName.lower_bound(Prefix); it != FByName.end() && it->first.starts_with(Prefix); ++it)
    if (first == nullptr || &FEntries[it->second] < first) first = &FEntries[it->second];
  return first;
}

std::vector<std::uint8_t> TZipArchive::Read(const TEntry& Entry, std::size_t Cap) const {
  const auto local = ReadBlock(FReadAt, FSize, Entry.LocalHeader, 30);
  if (local.size() < 30 || std::memcmp(local.data(), "PK\x03\x04", 4) != 0) return {};
  const std::uint64_t data = Entry.LocalHeader + 30 + Le16(&local[26]) + Le16(&local[28]);
  if (Entry.Method == 0)
    return ReadBlock(FReadAt, FSize, data,
                     static_cast<std::size_t>(std::min<std::uint64_t>(Entry.CompressedSize, Cap)));
  if (Entry.Method != 8) return {};
  const auto deflated =
      ReadBlock(FReadAt, FSize, data,
                static_cast<std::size_t>(std::min<std::uint64_t>(Entry.CompressedSize, MaxCompressed)));
  return InflateRaw(deflated, Cap);
}

// ---- Compound file ---------------------------------------------------------------------------------------

TCompoundFile::TCompoundFile(std::uint64_t Size, const TReadAt& ReadAt) : FSize(Size), FReadAt(ReadAt) {
  const auto header = ReadBlock(ReadAt, Size, 0, 512);
  if (header.size() < 512 || std::memcmp(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) return;
  FShift = Le16(&header[0x1E]);
  FMiniShift = Le16(&header[0x20]);
  if ((FShift != 9 && FShift != 12) || FMiniShift != 6) return;
  const std::uint32_t directoryStart = Le32(&header[0x30]);
  FMiniCutoff = Le32(&header[0x38]);
  FMiniFatStart = Le32(&header[0x3C]);
  FDifatStart = Le32(&header[0x44]);
  FDifatCount = Le32(&header[0x48]);
  for (std::size_t i = 0; i < 109; ++i) {
    const auto sector = Le32(&header[0x4C + 4 * i]);
    if (sector > kLastRegular) break;
    FDifat.push_back(sector);
  }
  // The directory: its chain, at most MaxDirectoryEntries entries of 128 bytes.
  const auto dir = ReadChain(directoryStart, MaxDirectoryEntries * 128);
  for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
    TDirEntry e;
    const std::size_t nameBytes = std::min<std::size_t>(Le16(&dir[at + 0x40]), 64);
    for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
      const auto unit = Le16(&dir[at + i]);
      if (unit == 0) break;
      // Stream names are ASCII in every signature; other characters keep a place without matching.
      e.Name += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    e.Type = dir[at + 0x42];
    e.Left = Le32(&dir[at + 0x44]);
    e.Right = Le32(&dir[at + 0x48]);
    e.Child = Le32(&dir[at + 0x4C]);
    e.Start = Le32(&dir[at + 0x74]);
    e.Size = FShift == 9 ? Le32(&dir[at + 0x78]) : Le(&dir[at + 0x78], 8);
    if (at == 0) std::memcpy(FRootClass, &dir[at + 0x50], 16);
    FDir.push_back(std::move(e));
  }
  if (FDir.empty() || FDir[0].Type != 5) return;
  FValid = true;
  std::vector<bool> seen(FDir.size());
  seen[0] = true;
  if (FDir[0].Child < FDir.size()) Walk(FDir[0].Child, "", 0, seen);
  std::sort(FRootIndices.begin(), FRootIndices.end());
  for (const auto i : FRootIndices) {
    auto name = FDir[i].Name;
    if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x20) name.erase(0, 1);
    FRootNames.push_back(std::move(name));
  }
}

// The red-black tree of one storage's children, each visited once: a tree that points back is cut there.
void TCompoundFile::Walk(std::uint32_t Entry, const std::string& Prefix, int Depth, std::vector<bool>& Seen) {
  std::vector<std::uint32_t> stack{Entry};
  while (!stack.empty()) {
    const auto i = stack.back();
    stack.pop_back();
    if (i >= FDir.size() || Seen[i]) continue;
    Seen[i] = true;
    const auto& e = FDir[i];
    stack.push_back(e.Left);
    stack.push_back(e.Right);
    std::string name = e.Name;
    if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x20) name.erase(0, 1);
    if (Depth == 0 && (e.Type == 1 || e.Type == 2)) FRootIndices.push_back(i);
    if (e.Type == 2)
      FStreams.emplace(Prefix + name, i);
    else if (e.Type == 1 && Depth < 32)
      Walk(e.Child, Prefix + name + "/", Depth + 1, Seen);
  }
}

bool TCompoundFile::NextSector(std::uint32_t Sector, std::uint32_t& Next) {
  const std::uint32_t perSector = static_cast<std::uint32_t>(SectorSize() / 4);
  const std::uint32_t fatIndex = Sector / perSector;
  // The DIFAT beyond the header's 109 entries, read one sector at a time as far as needed.
  while (fatIndex >= FDifat.size() && FDifatCount > 0 && FDifatStart <= kLastRegular &&
         FDifat.size() < MaxChain) {
    const auto block = ReadBlock(FReadAt, FSize, (std::uint64_t{FDifatStart} + 1) << FShift,
                                 static_cast<std::size_t>(SectorSize()));
    if (block.size() < SectorSize()) return false;
    for (std::uint32_t k = 0; k + 1 < perSector; ++k)
      FDifat.push_back(Le32(&block[4 * k]));
    FDifatStart = Le32(&block[4 * (perSector - 1)]);
    --FDifatCount;
  }
  if (fatIndex >= FDifat.size() || FDifat[fatIndex] > kLastRegular) return false;
  auto it = FFat.find(fatIndex);
  if (it == FFat.end()) {
    if (FFat.size() >= 1024)
      return false; // 1024 FAT sectors read already: a file meant to wear the reader out
    const auto block = ReadBlock(FReadAt, FSize, (std::uint64_t{FDifat[fatIndex]} + 1) << FShift,
                                 static_cast<std::size_t>(SectorSize()));
    if (block.size() < SectorSize()) return false;
    std::vector<std::uint32_t> entries(perSector);
    for (std::uint32_t k = 0; k < perSector; ++k)
      entries[k] = Le32(&block[4 * k]);
    it = FFat.emplace(fatIndex, std::move(entries)).first;
  }
  Next = it->second[Sector % perSector];
  return true;
}

std::vector<std::uint8_t> TCompoundFile::ReadChain(std::uint32_t Start, std::size_t Cap) {
  std::vector<std::uint8_t> out;
  std::set<std::uint32_t> seen;
  for (std::uint32_t sector = Start; sector <= kLastRegular && out.size() < Cap && seen.size() < MaxChain;) {
    if (!seen.insert(sector).second) break; // a cycle
    const std::uint64_t at = (std::uint64_t{sector} + 1) << FShift;
    if (at >= FSize) break; // a sector past the end
    const auto block =
        ReadBlock(FReadAt, FSize, at,
                  static_cast<std::size_t>(std::min<std::uint64_t>(SectorSize(), Cap - out.size())));
    out.insert(out.end(), block.begin(), block.end());
    if (!NextSector(sector, sector)) break;
  }
  return out;
}

std::vector<std::uint8_t> TCompoundFile::ReadMiniChain(std::uint32_t Start, std::size_t Cap) {
  if (!FMiniRead) {
    FMiniRead = true;
    // The mini stream lives in the root's chain; mini streams lie below the cutoff, so this much suffices
    // for the first Cap bytes of those the signatures read.
    FMiniStream =
        ReadChain(FDir[0].Start, static_cast<std::size_t>(std::min<std::uint64_t>(FDir[0].Size, 1 << 20)));
    FMiniFat = ReadChain(FMiniFatStart, 1 << 18);
  }
  const auto& miniFat = FMiniFat;
  std::vector<std::uint8_t> out;
  std::set<std::uint32_t> seen;
  const std::size_t miniSize = std::size_t{1} << FMiniShift;
  for (std::uint32_t sector = Start; sector <= kLastRegular && out.size() < Cap;) {
    if (!seen.insert(sector).second) break;
    const std::size_t at = std::size_t{sector} * miniSize;
    if (at + miniSize > FMiniStream.size()) break;
    const std::size_t n = std::min(miniSize, Cap - out.size());
    out.insert(out.end(), FMiniStream.begin() + static_cast<std::ptrdiff_t>(at),
               FMiniStream.begin() + static_cast<std::ptrdiff_t>(at + n));
    if (std::size_t{sector} * 4 + 4 > miniFat.size()) break;
    sector = Le32(&miniFat[std::size_t{sector} * 4]);
  }
  return out;
}

std::vector<std::uint8_t> TCompoundFile::Read(std::string_view Path, std::size_t Cap) {
  const auto it = FStreams.find(Path);
  if (it == FStreams.end()) return {};
  const auto& e = FDir[it->second];
  Cap = static_cast<std::size_t>(std::min<std::uint64_t>(Cap, e.Size));
  auto out = e.Size < FMiniCutoff ? ReadMiniChain(e.Start, Cap) : ReadChain(e.Start, Cap);
  if (out.size() > Cap) out.resize(Cap);
  return out;
}

} // namespace vex
