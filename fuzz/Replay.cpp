// Runs a fuzz target over the files of its corpus, so that every input the fuzzer ever kept is checked in
// each ordinary test run (without libFuzzer, with whatever sanitizers the build has).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

int main(int argc, char** argv) {
  int Files = 0;
  for (int I = 1; I < argc; ++I) {
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(argv[I])) {
      if (!Entry.is_regular_file()) continue;
      std::ifstream In(Entry.path(), std::ios::binary);
      const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
      ++Files;
    }
  }
  std::printf("%d inputs ran\n", Files);
  return Files > 0 ? 0 : 1;
}
