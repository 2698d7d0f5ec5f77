// Measures, in one run, what identifying a file costs against the least any tool can do (open, read 16
// bytes, close), against the Unix `file` command, what naming it from the catalogue (IdentifyFile) adds to
// the signature table's answer (DetectFileType), what text files cost against binary ones (their kind is
// proved by parsing the first block), and on sparse files of 4 and 8 GiB whose size must not matter.
//
//   sigrove-bench [--files N] [--rounds R]
//
// Figures are medians over the rounds; every run reports its own floor, so ratios compare like with like.

#include "bench/ChildRun.h"
#include "identify/Vex.Catalogue.h"
#include "identify/Vex.Identify.h"
#include "identify/Vex.PronomNames.h"
#include "identify/Vex.Files.h"
#include "identify/Vex.TextKinds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MedianOf(int Rounds, const std::function<void()>& Body) {
  std::vector<double> times;
  for (int i = 0; i < Rounds; ++i) {
    const auto start = Clock::now();
    Body();
    times.push_back(Seconds(Clock::now() - start));
  }
  return Median(times);
}

using bench::RunChild;

long OwnPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const std::vector<std::vector<unsigned char>> kHeads = {
    {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
    {0xFF, 0xD8, 0xFF, 0xE0},
    {0x50, 0x4B, 0x03, 0x04},
    {0x25, 0x50, 0x44, 0x46, 0x2D},
    {0x4D, 0x5A, 0x90, 0x00},
    {'h', 'e', 'l', 'l', 'o'},
    {0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F, 0x6D},
    // Formats only the catalogue names: a WAV, an ELF program, a shell script.
    {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
    {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x3E, 0},
    {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'},
};

// Files of about 2 KiB, so that every text fills its first block: binary formats the table or the catalogue
// name by their signature, and text of the kinds the first block proves, plain prose (every rule tried, none
// holding) and UTF-16.
std::vector<std::string> BinaryFiles() {
  std::vector<std::string> files = {
      std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
      std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11),
      "GIF89a",
      "%PDF-1.7\n",
      std::string("ID3\x04\0\0\0\0\0\x0A", 10),
      std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
      std::string("\x7F"
                  "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3E\0",
                  20),
      std::string("\0\0\0\x18"
                  "ftypisom\0\0\x02\0isomiso2",
                  24),
  };
  std::mt19937 random(11);
  for (auto& file : files)
    while (file.size() < 2048)
      file += static_cast<char>(random());
  return files;
}

std::vector<std::string> TextFiles() {
  std::string json = "{\"items\": [";
  std::string csv = "id,name,size,kind,date\n";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Project xmlns=\"http://example.com/p\">\r\n";
  std::string prose,
      html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Notes</title></head>\n<body>\n";
  std::string ini = "; settings\n", script = "#!/usr/bin/env python3\nimport sys\n\n";
  std::string mail = "Received: from mx.example.com by mail.example.org; Mon, 1 Jan 2024 00:00:00 +0000\r\n"
                     "Message-ID: <1@example.com>\r\nFrom: Ann <ann@example.com>\r\nSubject: Notes\r\n\r\n";
  for (int i = 0; json.size() < 2048; ++i) {
    const auto n = std::to_string(i);
    json += (i ? ", " : "") + std::string("{\"id\": ") + n + ", \"name\": \"item " + n +
            "\", \"tags\": [true, null]}";
    csv += n + ",\"item " + n + ", large\"," + std::to_string(i * 37) + ",file,2024-01-0" +
           std::to_string(i % 9 + 1) + "\n";
    xml += "  <Item Include=\"file" + n + ".cpp\" />\r\n";
    prose += "The report was written over the winter, and each chapter went through three drafts. ";
    html += "<p>Paragraph " + n + " of the notes, with <em>some</em> markup.</p>\n";
    ini += "[section" + n + "]\nname = value " + n + "\npath = C:\\Temp\\" + n + "\n";
    script += "print(sys.argv[" + n + "], 'an argument')\n";
    mail += "Line " + n + " of a message body that goes on for a while.\r\n";
  }
  return {json, csv, vex::EncodeText(xml, vex::TTextEncoding::Utf16LE), prose, html, ini, script, mail};
}

} // namespace

int main(int argc, char** argv) {
  int fileCount = 10000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) fileCount = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  const std::string cli = SIGROVE_CLI;
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("sigrove-bench-" + std::to_string(rd()));
  fs::create_directories(root);

  std::vector<std::string> paths;
  for (int i = 0; i < fileCount; ++i) {
    const auto path = root / ("file" + std::to_string(i) + ".bin");
    std::ofstream out(path, std::ios::binary);
    auto bytes = kHeads[static_cast<std::size_t>(i) % kHeads.size()];
    bytes.resize(64 + static_cast<std::size_t>(i % 200), 'x');
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    paths.push_back(path.string());
  }
  const double n = fileCount;
  std::printf("sigrove-bench: %d small files, median of %d rounds\n\n", fileCount, rounds);

  // Each round measures every contender once, so that load from elsewhere falls on all of them alike;
  // the ratios are medians of the per-round ratios.
  std::vector<std::string> cliArgs{cli};
  cliArgs.insert(cliArgs.end(), paths.begin(), paths.end());
  std::vector<std::string> fileArgs{"file", "-b", "--"};
  fileArgs.insert(fileArgs.end(), paths.begin(), paths.end());
  volatile unsigned sink = 0;
  auto timed = [](const std::function<void()>& Body) {
    const auto start = Clock::now();
    Body();
    return Seconds(Clock::now() - start);
  };
  // Up to 5,000 files of /usr, for IdentifyFile with and without the PRONOM registry on real files.
  std::vector<fs::path> usr;
  {
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr", fs::directory_options::skip_permission_denied, ec), end;
         it != end && usr.size() < 5000; it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) usr.push_back(it->path());
    }
  }
  auto identifyAll = [&](const auto& Paths, bool Registry) {
    vex::EnableRegistry(Registry);
    const auto start = Clock::now();
    for (const auto& p : Paths) {
      try {
        sink = sink + static_cast<unsigned>(vex::IdentifyFile(fs::path(p)).Format->Group);
      } catch (const std::exception&) {
      }
    }
    vex::EnableRegistry(true);
    return Seconds(Clock::now() - start) / static_cast<double>(std::max<std::size_t>(Paths.size(), 1));
  };
  std::vector<double> registryTree, registryUsr, plainUsr;
  std::vector<double> floors, detects, identifies, clis, files, detectRatios, identifyRatios, cliRatios,
      fileRatios;
  bool haveFile = true;
  for (int r = 0; r < rounds; ++r) {
    // The floor: one open, one 16-byte read and one close per file.
    const double floor = timed([&] {
                           unsigned char buffer[16];
                           for (const auto& p : paths) {
                             const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
                             if (::read(fd, buffer, sizeof buffer) > 0) sink = sink + buffer[0];
                             ::close(fd);
                           }
                         }) /
                         n;
    const double detect = timed([&] {
                            for (const auto& p : paths)
                              sink = sink + static_cast<unsigned>(vex::DetectFileType(fs::path(p)));
                          }) /
                          n;
    const double identify =
        timed([&] {
          for (const auto& p : paths)
            sink = sink + static_cast<unsigned>(vex::IdentifyFile(fs::path(p)).Format->Group);
        }) /
        n;
    const double plainTree = identifyAll(paths, false);
    registryTree.push_back(identify / plainTree);
    // Whichever goes first meets colder caches: the order alternates from round to round.
    double withUsr = 0, withoutUsr = 0;
    if (r % 2 == 0) {
      withUsr = identifyAll(usr, true);
      withoutUsr = identifyAll(usr, false);
    } else {
      withoutUsr = identifyAll(usr, false);
      withUsr = identifyAll(usr, true);
    }
    plainUsr.push_back(withoutUsr);
    registryUsr.push_back(withUsr / withoutUsr);
    const double perFileCli = RunChild(cliArgs).Seconds / n;
    floors.push_back(floor);
    detects.push_back(detect);
    identifies.push_back(identify);
    identifyRatios.push_back(identify / detect);
    clis.push_back(perFileCli);
    detectRatios.push_back(detect / floor);
    cliRatios.push_back(perFileCli / floor);
    if (haveFile) {
      const auto f = RunChild(fileArgs);
      haveFile = f.Status == 0;
      files.push_back(f.Seconds / n);
      fileRatios.push_back(f.Seconds / n / floor);
    }
  }

  auto us = [](double s) { return s * 1e6; };
  std::printf("%-44s %9s %9s\n", "per file", "us", "x floor");
  std::printf("%-44s %9.2f %9.2f\n", "floor (open, read 16 bytes, close)", us(Median(floors)), 1.0);
  std::printf("%-44s %9.2f %9.2f\n", "DetectFileType, in process", us(Median(detects)), Median(detectRatios));
  std::printf("%-44s %9.2f %9.2f   %.3fx DetectFileType, target <= 1.15\n",
              "IdentifyFile (catalogue), in process", us(Median(identifies)),
              Median(identifies) / Median(floors), Median(identifyRatios));
  std::printf("%-44s %9s %9.3f   IdentifyFile with / without the registry, target <= 1.3\n",
              "PRONOM registry, generated tree", "", Median(registryTree));
  std::printf("%-44s %9.2f %9.3f   IdentifyFile with / without the registry (%zu files), target <= 1.3\n",
              "PRONOM registry, /usr", us(Median(plainUsr)), Median(registryUsr), usr.size());
  std::printf("%-44s %9.2f %9.2f   target <= 1.5\n", "sigrove-cli, one run over all files", us(Median(clis)),
              Median(cliRatios));
  if (haveFile) {
    std::printf("%-44s %9.2f %9.2f   sigrove-cli is %.1fx faster\n", "file -b, one run over all files",
                us(Median(files)), Median(fileRatios), Median(files) / Median(clis));
  } else {
    std::printf("%-44s %9s\n", "file -b", "not available");
  }

  // Text against binary: the same number of files of the same size, measured alternately in every round.
  {
    std::vector<std::string> binaryPaths, textPaths;
    const auto binary = BinaryFiles(), text = TextFiles();
    const int each = std::max(fileCount / 2, 100);
    for (int i = 0; i < each; ++i)
      for (const auto& [set, list, prefix] :
           {std::tuple{&binary, &binaryPaths, "bin"}, std::tuple{&text, &textPaths, "text"}}) {
        const auto& bytes = (*set)[static_cast<std::size_t>(i) % set->size()];
        const auto path = root / (std::string(prefix) + std::to_string(i));
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        list->push_back(path.string());
      }
    auto identifyEach = [&](const std::vector<std::string>& List) {
      return timed([&] {
               for (const auto& p : List)
                 sink = sink + static_cast<unsigned>(vex::IdentifyFile(fs::path(p)).Format->Group);
             }) /
             static_cast<double>(List.size());
    };
    // In memory as well: what the text rules cost without the file system around them.
    auto identifyBytes = [&](const std::vector<std::string>& Set) {
      const int repeat = 2000;
      return timed([&] {
               for (int i = 0; i < repeat; ++i) {
                 const auto& b = Set[static_cast<std::size_t>(i) % Set.size()];
                 sink = sink +
                        static_cast<unsigned>(
                            vex::IdentifyBytes({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()})
                                .Format->Group);
               }
             }) /
             repeat;
    };
    std::vector<double> binaries, texts, ratios, memoryBinaries, memoryTexts;
    for (int r = 0; r < rounds; ++r) {
      const double b = identifyEach(binaryPaths), t = identifyEach(textPaths);
      binaries.push_back(b);
      texts.push_back(t);
      ratios.push_back(t / b);
      memoryBinaries.push_back(identifyBytes(binary));
      memoryTexts.push_back(identifyBytes(text));
    }
    std::printf("\ntext against binary files (2 KiB each, %d of each), IdentifyFile\n", each);
    std::printf("  %-42s %9.2f us\n", "binary (PNG, JPEG, GIF, PDF, MP3, WAV, ELF, MP4)",
                us(Median(binaries)));
    std::printf("  %-42s %9.2f us   %.3fx binary, target <= 1.2\n",
                "text (JSON, CSV, UTF-16 XML, prose, HTML, ...)", us(Median(texts)), Median(ratios));
    std::printf("  %-42s %9.2f us against %.2f us for binary\n", "the same in memory (IdentifyBytes)",
                us(Median(memoryTexts)), us(Median(memoryBinaries)));
  }

  // A 4 GiB file with nothing but a signature at its start: size must cost neither time nor memory.
  const auto sparse = root / "sparse-4GiB.png";
  {
    std::ofstream out(sparse, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
  }
  fs::resize_file(sparse, std::uint64_t{4} << 30);
  const auto tiny = root / "file0.bin";
  const long peakBefore = OwnPeakKiB();
  const auto coldStart = Clock::now();
  const auto type = vex::DetectFileType(sparse);
  const double firstCall = Seconds(Clock::now() - coldStart);
  const double sparseDetect = MedianOf(
      std::max(rounds, 101), [&] { sink = sink + static_cast<unsigned>(vex::DetectFileType(sparse)); });
  const long peakAfter = OwnPeakKiB();
  std::vector<long> sparsePeaks, tinyPeaks;
  std::vector<double> sparseCli;
  for (int r = 0; r < rounds; ++r) {
    const auto big = RunChild({cli, sparse.string()});
    sparseCli.push_back(big.Seconds);
    sparsePeaks.push_back(big.PeakKiB);
    tinyPeaks.push_back(RunChild({cli, tiny.string()}).PeakKiB);
  }
  std::printf("\n4 GiB sparse file (detected as %ls)\n", vex::FileTypeToString(type).c_str());
  std::printf("  DetectFileType: first call %.1f us, then median %.1f us   target < 1000 us\n", us(firstCall),
              us(sparseDetect));
  std::printf("  peak RSS of this process grew by %ld KiB while detecting it\n", peakAfter - peakBefore);
  std::printf("  sigrove-cli on it: %.2f ms wall, peak RSS %ld KiB (on a 100-byte file: %ld KiB)\n",
              Median(sparseCli) * 1e3, *std::max_element(sparsePeaks.begin(), sparsePeaks.end()),
              *std::max_element(tinyPeaks.begin(), tinyPeaks.end()));

  // 8 GiB sparse files for the catalogue: a PNG (the head block alone), a Zip archive whose directory is
  // looked for at its end, and an unnamed file whose footers are looked for; against a 16-byte file.
  const auto small = root / "small16.bin";
  {
    std::ofstream out(small, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  }
  std::printf("\n8 GiB sparse files, IdentifyFile (median of %d)\n", std::max(rounds, 101));
  const double tinyIdentify = MedianOf(std::max(rounds, 101), [&] {
    sink = sink + static_cast<unsigned>(vex::IdentifyFile(small).Format->Group);
  });
  std::printf("  %-10s %9.1f us\n", "16-byte PNG", us(tinyIdentify));
  const std::pair<const char*, std::string> heads[] = {{"PNG", std::string("\x89PNG\r\n\x1a\n", 8)},
                                                       {"Zip", std::string("PK\x03\x04", 4)},
                                                       {"unnamed", std::string("\x01\x02\x03\x04", 4)}};
  // Each also against a 1 MiB file of the same start: a container's look at its end costs the same then.
  for (const auto& [what, head] : heads) {
    double times[2];
    for (const int gib : {0, 8}) {
      const auto big = root / (std::string("sparse-") + std::to_string(gib) + "-" + what);
      {
        std::ofstream out(big, std::ios::binary);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
      }
      fs::resize_file(big, gib == 0 ? std::uint64_t{1} << 20 : std::uint64_t{8} << 30);
      times[gib == 0 ? 0 : 1] = MedianOf(std::max(rounds, 101), [&] {
        sink = sink + static_cast<unsigned>(vex::IdentifyFile(big).Format->Group);
      });
    }
    std::printf("  %-10s %9.1f us  %.2fx the 16-byte file, %.2fx a 1 MiB file of the same start\n", what,
                us(times[1]), times[1] / tinyIdentify, times[1] / times[0]);
  }

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return sink == 0xFFFFFFFF ? 1 : 0;
}
