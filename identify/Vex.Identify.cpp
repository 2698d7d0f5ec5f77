/*
 * Turns a path, a folder entry, a head already read or a whole buffer into a TIdentity. Both file
 * forms open a TFileReader and meet in IdentifyOpenFile, which hands the head and a read callback
 * to IdentifyHead. There, as in IdentifyBytes, one TProbe serves both the catalogue and the
 * registry.
 */
#include "identify/Vex.Identify.h"

#include "identify/Vex.Containers.h"
#include "identify/Vex.PronomNames.h"

#include <algorithm>

namespace vex {

namespace {

// The rows answer first; the registry then names what they leave unnamed and refines inside a family.
TIdentity Identify(TProbe& Probe, const TDetection& Detection) {
  auto identity = IdentifyByCatalogue(Probe, Detection);
  RefineWithPronom(Probe, identity);
  return identity;
}

} // namespace

namespace {

TIdentity IdentifyOpenFile(TFileReader& file, bool Stamped) {
  std::uint8_t head[HeadBlockSize];
  const auto got = ReadHeadBlock(file, head);
  // A read shorter than the block is taken as the whole file, so 10 bytes read give size 10
  // without asking Size(). For a full block, max keeps the size from falling below what was read.
  const std::uint64_t size = got < HeadBlockSize ? got : std::max<std::uint64_t>(file.Size(), got);
  const TReadAt readAt = [&file](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    return file.ReadAt(Offset, Buffer);
  };
  auto identity = IdentifyHead({head, got}, size, readAt);
  // Asked after the reads: a change while they ran shows in the time written.
  if (Stamped) identity.Stamp = file.Stamp();
  return identity;
}

} // namespace

TIdentity IdentifyFile(const std::filesystem::path& FileName, TPathKind Kind, TSharing Sharing,
                       bool Stamped) {
  TFileReader file(FileName, Kind, Sharing);
  return IdentifyOpenFile(file, Stamped);
}

TIdentity IdentifyFile(std::intptr_t Folder, const std::filesystem::path::string_type& Name,
                       const std::filesystem::path& FileName, TPathKind Kind, bool Stamped) {
  TFileReader file(Folder, Name, FileName, Kind);
  return IdentifyOpenFile(file, Stamped);
}

TIdentity IdentifyHead(std::span<const std::uint8_t> Head, std::uint64_t Size, const TReadAt& ReadAt) {
  // Keeps the head within the file: 4096 bytes with Size 100 leave 100.
  Head = Head.first(static_cast<std::size_t>(std::min<std::uint64_t>(Head.size(), Size)));
  TProbe probe(Head, Size, ReadAt);
  return Identify(probe, DetectHead(Head, Size, ReadAt));
}

TIdentity IdentifyBytes(std::span<const std::uint8_t> Bytes) {
  const TReadAt readAt = [Bytes](std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    // Must precede the subtraction below, which would wrap past the end. With 10 bytes, a 4-byte
    // request at offset 8 copies 2.
    if (Offset >= Bytes.size()) return std::size_t{0};
    const auto count = std::min<std::size_t>(Buffer.size(), Bytes.size() - static_cast<std::size_t>(Offset));
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset), count, Buffer.begin());
    return count;
  };
  TProbe probe(Bytes, Bytes.size(), readAt);
  return Identify(probe, DetectBytes(Bytes));
}

} // namespace vex
