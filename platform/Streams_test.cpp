/*
 * Checks both streams: the memory stream's position, growth and short reads, then a file that is
 * written, copied, extended and loaded back. The file test works in its own temporary directory
 * and closes each stream before the next step opens the file.
 */
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace plat {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryStream, ReadWriteSeekAndGrowth) {
  TMemoryStream s;
  const Bytes abc{1, 2, 3};
  s.WriteBuffer(abc.data(), abc.size());
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.Seek(5, TSeekOrigin::soBeginning), 5); // past the end: a write there fills the gap with zeros
  s.WriteBuffer(abc.data(), 1);
  EXPECT_EQ(s.Bytes(), (Bytes{1, 2, 3, 0, 0, 1}));
  // Two back from the end of six bytes is position 4.
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(s.ReadRest(), (Bytes{0, 1}));
  std::uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 0u); // at the end
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  s.SetSize(2);
  EXPECT_EQ(s.Size(), 2);
  // The position was 6 before the cut, so it must have been pulled back.
  EXPECT_LE(s.Position(), 2);
}

TEST(MemoryStream, ReadBufferOfAShortStreamRaises) {
  TMemoryStream s(Bytes{9, 8});
  std::uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_THROW(s.ReadBuffer(out, 4), EReadError);
  s.SetPosition(0);
  s.ReadBuffer(out, 2);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 8);
}

TEST(FileStream, RoundTripCopyAndMissingFile) {
  // The random suffix keeps parallel runs out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("sigrove-streams-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const String name = (dir / "data.bin").wstring();
  TMemoryStream source(Bytes{10, 20, 30, 40, 50});
  source.SaveToFile(name);
  {
    TFileStream f(name, TFileMode::fmOpenRead);
    EXPECT_EQ(f.Size(), 5);
    TMemoryStream copy;
    EXPECT_EQ(copy.CopyFrom(f, 0), 5);
    EXPECT_EQ(copy.Bytes(), source.Bytes());
  }
  {
    TFileStream f(name, TFileMode::fmOpenReadWrite);
    // Opening for reading and writing starts at byte 0; without this seek the 60 would replace the
    // 10.
    f.Seek(0, TSeekOrigin::soEnd);
    const std::uint8_t more = 60;
    f.WriteBuffer(&more, 1);
  }
  TMemoryStream back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.Bytes(), (Bytes{10, 20, 30, 40, 50, 60}));
  EXPECT_THROW(TFileStream((dir / "missing.bin").wstring(), TFileMode::fmOpenRead), EFOpenError);
  // Windows does not delete a file that is open in the usual way, so the streams above are closed
  // by their blocks first.
  std::filesystem::remove_all(dir);
}

} // namespace
} // namespace plat
