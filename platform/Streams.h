#pragma once
// Byte streams: the memory and file streams that pictures load from and save to.
//
// Positions and sizes are 64-bit. Read and Write move what they can and say how much; ReadBuffer and
// WriteBuffer move all or raise (EReadError / EStreamError), which is what a loader of untrusted bytes
// wants: a short file fails clearly instead of leaving half-filled structures.

#include "platform/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace plat {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Returns the new position; a position before the start raises EStreamError.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t size) = 0;

  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  // Copies count bytes from source (all of it from its start when count is 0); returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
  // Everything from the current position to the end.
  std::vector<std::uint8_t> ReadRest();
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : FData(std::move(bytes)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return std::int64_t(FData.size()); }
  void SetSize(std::int64_t size) override;

  void Clear();
  std::uint8_t* Memory() noexcept { return FData.data(); }
  const std::vector<std::uint8_t>& Bytes() const noexcept { return FData; }
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const String& fileName);
  void SaveToStream(TStream& stream) const;
  void SaveToFile(const String& fileName) const;

private:
  std::vector<std::uint8_t> FData;
  std::size_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// A file opened for the stream's lifetime. Opening failures raise EFOpenError naming the file.
class TFileStream : public TStream {
public:
  TFileStream(const String& fileName, TFileMode mode);
  ~TFileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  const String& FileName() const noexcept { return FFileName; }

private:
  String FFileName;
  std::FILE* FFile = nullptr;
};

} // namespace plat
