// Feeds arbitrary bytes to the catalogue and to each reader of structures inside a file (Zip and
// compound-file directories, PE and ELF headers, MPEG audio frames). The answer must keep the signature
// table's type, be a row of the catalogue, show evidence that lies in the bytes, and be the same when the
// bytes are read from a file; no reader may read more than a bounded number of blocks.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.PronomNames.h"
#include "identify/Vex.Containers.h"

using namespace vex;

namespace {

void Require(bool Condition) {
  if (!Condition) std::abort();
}

const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("sigrove-catalogue-fuzz-" + std::to_string(::getpid()));
  return Path;
}

// Reads from the bytes, counting the reads and refusing any larger than a probe may ask for.
struct TCountingReader {
  std::span<const std::uint8_t> Bytes;
  int Reads = 0;
  std::size_t operator()(std::uint64_t Offset, std::span<std::uint8_t> Buffer) {
    ++Reads;
    Require(Buffer.size() <= 65536 + 22);
    if (Offset >= Bytes.size()) return 0;
    const auto count = std::min<std::size_t>(Buffer.size(), Bytes.size() - static_cast<std::size_t>(Offset));
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset), count, Buffer.begin());
    return count;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> bytes(Data, Size);
  const auto identity = IdentifyBytes(bytes);
  Require(identity.FileType == DetectFileTypeOfBytes(Data, Size));
  Require(identity.Format != nullptr);
  const auto rows = Catalogue();
  const auto registry = PronomFormats();
  Require(std::find(rows.begin(), rows.end(), identity.Format) != rows.end() ||
          std::find(registry.begin(), registry.end(), identity.Format) != registry.end());
  Require(identity.Evidence.Bytes.empty() || identity.Evidence.Rule.empty());
  if (!identity.Evidence.Bytes.empty()) {
    Require(identity.Evidence.Offset < Size &&
            Size - identity.Evidence.Offset >= identity.Evidence.Bytes.size());
    Require(std::equal(identity.Evidence.Bytes.begin(), identity.Evidence.Bytes.end(),
                       Data + identity.Evidence.Offset));
  }

  // The same answer from the head block and a bounded number of further reads.
  TCountingReader reader{bytes};
  const auto fromHead = IdentifyHead(bytes.first(std::min(Size, HeadBlockSize)), Size, std::ref(reader));
  Require(fromHead.Format == identity.Format && fromHead.Evidence.Bytes == identity.Evidence.Bytes &&
          fromHead.Evidence.Rule == identity.Evidence.Rule && fromHead.Detail == identity.Detail);
  // The containers read chains and entries, each bounded on its own; the catalogue and the registry share
  // them.
  Require(reader.Reads <= 64 + 2 * 8192);

  // Every reader on its own, whatever the signature says.
  TCountingReader direct{bytes};
  TProbe probe(bytes, Size, std::ref(direct));
  const auto& zip = probe.Zip();
  Require(zip.Entries().size() <= TZipArchive::MaxEntries);
  const auto& compound = probe.Compound();
  Require(compound.RootNames().size() <= TCompoundFile::MaxDirectoryEntries);
  const int containerReads = direct.Reads;
  const auto& pe = probe.Pe();
  Require(!pe.Valid || std::uint64_t{pe.Offset} + 4 <= Size);
  const auto& elf = probe.Elf();
  Require(!elf.Valid || Size >= 52);
  const auto frame = MpegAudioFrame(probe.Head(), 0), adts = AdtsFrame(probe.Head(), 0);
  Require((frame == 0 || frame >= 4) && (adts == 0 || adts >= 7));
  Require(probe.Reads() <= 8 && direct.Reads - containerReads <= 8);

  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  const auto fromFile = IdentifyFile(ScratchFile());
  Require(fromFile.Format == identity.Format && fromFile.Evidence.Bytes == identity.Evidence.Bytes &&
          fromFile.Evidence.Rule == identity.Evidence.Rule);
  return 0;
}
