/*
 * Moves bytes between memory and files through three primitives, Read, Write and Seek, that each
 * stream class supplies. The base class builds sizes, exact transfers and whole copies on them.
 * The memory stream keeps its own position, which may lie past its data, while the file stream
 * leaves the position to the C FILE. Loading ends in ReadBuffer and saving in WriteBuffer, so a
 * short transfer throws.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plat {

// Finds the size by seeking to the end and then restores the position, so callers see no movement
// unless a Seek throws.
std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A count of 0 skips Read, so the null data() of an empty vector is never passed on. On a short
  // read the position has already moved.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(L"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError(L"Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 rewinds the source, so its earlier position is lost.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // Works in pieces of at most 64 KB: 150,000 bytes go as 65536, 65536 and 18928.
  std::vector<std::uint8_t> chunk(std::size_t(std::min<std::int64_t>(count, 64 * 1024)));
  std::int64_t left = count;
  while (left > 0) {
    const std::size_t n = std::size_t(std::min<std::int64_t>(left, std::int64_t(chunk.size())));
    // If the source ends early this throws, with the earlier pieces already written.
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= std::int64_t(n);
  }
  return count;
}

std::vector<std::uint8_t> TStream::ReadRest() {
  const std::int64_t pos = Position();
  const std::int64_t size = Size();
  // A position past the end gives an empty result instead of a negative length.
  std::vector<std::uint8_t> bytes(size > pos ? std::size_t(size - pos) : 0);
  ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// ---- TMemoryStream -----------------------------------------------------------------------------------

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Must precede the subtraction below, which would wrap for a position past the end.
  if (FPosition >= FData.size()) return 0;
  const std::size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  // An empty write past the end must not grow the data.
  if (count == 0) return 0;
  // Growth fills with zeros: with 3 bytes stored and the position at 5, bytes 3 and 4 become 0.
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = std::int64_t(FPosition);
  if (origin == TSeekOrigin::soEnd) base = std::int64_t(FData.size());
  const std::int64_t pos = base + offset;
  if (pos < 0) throw EStreamError(L"Stream seek before the start");
  FPosition = std::size_t(pos);
  return pos;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError(L"Negative stream size");
  FData.resize(std::size_t(size));
  FPosition = std::min(FPosition, FData.size());
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  // The old bytes are replaced only after ReadRest succeeds, so a failed read leaves them in
  // place.
  FData = stream.ReadRest();
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& stream) const {
  stream.WriteBuffer(FData.data(), FData.size());
}

void TMemoryStream::SaveToFile(const String& fileName) const {
  TFileStream file(fileName, TFileMode::fmCreate);
  SaveToStream(file);
}

// ---- TFileStream -------------------------------------------------------------------------------------

namespace {

std::FILE* OpenFile(const String& name, TFileMode mode) {
#ifdef _WIN32
  // Only fmCreate makes a missing file, and it empties an existing one; both writing modes use
  // r+b, which needs the file to exist.
  const wchar_t* how = mode == TFileMode::fmOpenRead ? L"rb" : mode == TFileMode::fmCreate ? L"w+b" : L"r+b";
  return _wfopen(name.c_str(), how);
#else
  const char* how = mode == TFileMode::fmOpenRead ? "rb" : mode == TFileMode::fmCreate ? "w+b" : "r+b";
  return std::fopen(WideToUtf8(name).c_str(), how);
#endif
}

} // namespace

TFileStream::TFileStream(const String& fileName, TFileMode mode) : FFileName(fileName) {
  FFile = OpenFile(fileName, mode);
  if (!FFile) {
    throw EFOpenError((mode == TFileMode::fmCreate ? L"Cannot create file \"" : L"Cannot open file \"") +
                      fileName + L"\"");
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

// C stdio requires a Seek between a write and a following read on the same file; callers must
// provide it.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  return std::fread(buffer, 1, count, FFile);
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  return std::fwrite(buffer, 1, count, FFile);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
#ifdef _WIN32
  // long is 32 bits on Windows, so plain fseek could not reach past 2 GB.
  if (_fseeki64(FFile, offset, whence) != 0) throw EStreamError(L"Cannot seek in \"" + FFileName + L"\"");
  return _ftelli64(FFile);
#else
  if (fseeko(FFile, off_t(offset), whence) != 0) throw EStreamError(L"Cannot seek in \"" + FFileName + L"\"");
  return std::int64_t(ftello(FFile));
#endif
}

void TFileStream::SetSize(std::int64_t size) {
  // Buffered writes must reach the file first, or they would be written after the cut and lengthen
  // it again.
  std::fflush(FFile);
#ifdef _WIN32
  const bool ok = _chsize_s(_fileno(FFile), size) == 0;
#else
  const bool ok = ftruncate(fileno(FFile), off_t(size)) == 0;
#endif
  if (!ok) throw EStreamError(L"Cannot change the size of \"" + FFileName + L"\"");
  // Keeps the position within the shortened file, so that the next write leaves no gap.
  if (Position() > size) Seek(size, TSeekOrigin::soBeginning);
}

} // namespace plat
