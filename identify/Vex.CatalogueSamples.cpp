/*
 * Turns a one-line text recipe into the bytes of a small file, choosing the kind of file by the
 * recipe's prefix. The Zip and compound-file builders lay out zeroed blocks and write only the
 * header fields they need, while the pattern builder lays byte runs on a zeroed buffer. Offsets
 * and sizes are taken from the buffers as they grow or from counts worked out first, so each
 * structure points at where its parts really lie. No state is kept between calls.
 */
#include "identify/Vex.CatalogueSamples.h"

#include "identify/Vex.CataloguePatterns.h"

#include <algorithm>
#include <string>

namespace vex::catalogue {

namespace {

// Low byte first; bits above the lowest 16 are dropped. Out must already hold At + 2 bytes, as
// nothing here grows it.
void Put16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Out[At] = static_cast<std::uint8_t>(Value);
  Out[At + 1] = static_cast<std::uint8_t>(Value >> 8);
}
void Put32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Put16(Out, At, Value & 0xFFFF);
  Put16(Out, At + 2, Value >> 16);
}

// A Zip archive of stored entries ("name=data"), with its central directory and end record.
std::vector<std::uint8_t> ZipSample(std::string_view Entries) {
  std::vector<std::uint8_t> out, directory;
  std::size_t count = 0;
  for (const auto entry : Split(Entries, ';')) {
    const auto equals = entry.find('=');
    const auto name = entry.substr(0, equals);
    const auto data = equals == std::string_view::npos ? std::string_view{} : entry.substr(equals + 1);
    // Taken before the local header is appended, because the central record must point back at
    // that header's first byte.
    const auto offset = out.size();
    // Fields not written below stay zero; the method at byte 8 is one of them, and 0 means stored.
    std::vector<std::uint8_t> local(30);
    Put32(local, 0, 0x04034B50);
    Put16(local, 4, 20);
    Put32(local, 18, static_cast<std::uint32_t>(data.size()));
    Put32(local, 22, static_cast<std::uint32_t>(data.size()));
    Put16(local, 26, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), local.begin(), local.end());
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    std::vector<std::uint8_t> central(46);
    Put32(central, 0, 0x02014B50);
    Put16(central, 4, 20);
    Put16(central, 6, 20);
    Put32(central, 20, static_cast<std::uint32_t>(data.size()));
    Put32(central, 24, static_cast<std::uint32_t>(data.size()));
    Put16(central, 28, static_cast<std::uint32_t>(name.size()));
    Put32(central, 42, static_cast<std::uint32_t>(offset));
    directory.insert(directory.end(), central.begin(), central.end());
    directory.insert(directory.end(), name.begin(), name.end());
    ++count;
  }
  // For the single entry "a=xy" the local part is 30 + 1 + 2 = 33 bytes, so the directory starts
  // at 33, takes 46 + 1 bytes, and the whole file is 33 + 47 + 22 = 102 bytes.
  const auto directoryAt = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  std::vector<std::uint8_t> end(22);
  Put32(end, 0, 0x06054B50);
  Put16(end, 8, static_cast<std::uint32_t>(count));
  Put16(end, 10, static_cast<std::uint32_t>(count));
  Put32(end, 12, static_cast<std::uint32_t>(directory.size()));
  Put32(end, 16, static_cast<std::uint32_t>(directoryAt));
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// A compound file of 512-byte sectors: the header, the FAT (sector 0), then the directory (sectors 1 on,
// four entries to a sector, chained in the FAT) with the root (of the given class) and the named streams,
// the root's children one after another.
std::vector<std::uint8_t> CompoundSample(std::string_view Recipe) {
  std::vector<std::string> names{"Root Entry"};
  std::string clsid;
  for (const auto part : Split(Recipe, ';')) {
    // The cap of 400 names, root included, keeps the directory within 100 sectors, which the 128
    // entries of the single FAT sector can chain. Names beyond it are dropped.
    if (part.starts_with("clsid="))
      clsid = part.substr(6);
    else if (names.size() < 4 * 100)
      names.emplace_back(part);
  }
  // Rounds up to whole sectors: 5 names need 2, giving 1024 + 1024 = 2048 bytes.
  const std::size_t count = names.size(), sectors = (count + 3) / 4;
  std::vector<std::uint8_t> out(1024 + 512 * sectors);
  static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(kSignature), std::end(kSignature), out.begin());
  Put16(out, 0x18, 0x3E);
  Put16(out, 0x1A, 3);
  Put16(out, 0x1C, 0xFFFE);
  Put16(out, 0x1E, 9);
  Put16(out, 0x20, 6);
  Put32(out, 0x2C, 1);          // one FAT sector
  Put32(out, 0x30, 1);          // the directory starts at sector 1, at byte 1024
  Put32(out, 0x38, 4096);       // the mini stream cutoff
  Put32(out, 0x3C, 0xFFFFFFFE); // no mini FAT
  Put32(out, 0x44, 0xFFFFFFFE); // no DIFAT sectors
  // The first slot says the FAT is in sector 0; the other 108 are marked free.
  for (std::size_t i = 0; i < 109; ++i)
    Put32(out, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  // Entry 0 marks the FAT's own sector, and each directory sector points to the next until the
  // last ends the chain. With 2 directory sectors, entry 1 holds 2 and entry 2 holds the end mark.
  for (std::size_t i = 0; i < 128; ++i)
    Put32(out, 512 + 4 * i,
          i == 0                  ? 0xFFFFFFFD
          : i == sectors          ? 0xFFFFFFFE
          : i >= 1 && i < sectors ? static_cast<std::uint32_t>(i + 1)
                                  : 0xFFFFFFFF);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 1024 + 128 * i;
    for (std::size_t c = 0; c < names[i].size() && c < 31; ++c)
      Put16(out, at + 2 * c, static_cast<unsigned char>(names[i][c]));
    // The length is in bytes and counts the closing null: "Root Entry" gives 2 * 11 = 22. Names
    // are cut at 31 characters to fit the 64-byte field.
    Put16(out, at + 0x40, static_cast<std::uint32_t>(2 * (std::min<std::size_t>(names[i].size(), 31) + 1)));
    out[at + 0x42] = i == 0 ? 5 : 2;
    // Siblings to the left and right, the child (the root's first stream): none but the next stream's.
    Put32(out, at + 0x44, 0xFFFFFFFF);
    // With two streams the root's child is 1, entry 1 has 2 on its right, and entry 2 has none.
    Put32(out, at + 0x48, i != 0 && i + 1 < count ? static_cast<std::uint32_t>(i + 1) : 0xFFFFFFFF);
    Put32(out, at + 0x4C, i == 0 && count > 1 ? 1 : 0xFFFFFFFF);
    Put32(out, at + 0x74, 0xFFFFFFFE);
    // Digit pairs are stored in the order written, so the recipe gives the class in its on-disk
    // byte order. An unpaired last digit and anything past 32 digits are ignored.
    if (i == 0)
      for (std::size_t b = 0; b + 1 < clsid.size() && b < 32; b += 2)
        out[at + 0x50 + b / 2] = static_cast<std::uint8_t>(HexDigit(clsid[b]) * 16 + HexDigit(clsid[b + 1]));
  }
  return out;
}

// Works in two passes, since a negative offset counts back from the end and can be placed only
// once the final size is known. In a 20-byte file, a term at -8 starts at byte 12. Where terms
// overlap, the later one wins.
std::vector<std::uint8_t> PatternSample(std::string_view Recipe) {
  std::size_t size = 0;
  const auto terms = ReadTerms(Recipe, [&](std::size_t n) { size = std::max(size, n); });
  for (const auto& term : terms)
    size = term.Offset >= 0 ? std::max(size, static_cast<std::size_t>(term.Offset) + term.Bytes.size())
                            : std::max(size, static_cast<std::size_t>(-term.Offset));
  std::vector<std::uint8_t> out(size);
  for (const auto& term : terms) {
    const auto at = term.Offset >= 0 ? static_cast<std::size_t>(term.Offset)
                                     : size - static_cast<std::size_t>(-term.Offset);
    std::copy(term.Bytes.begin(), term.Bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

} // namespace

// Both prefixes are five characters with their space; a recipe with neither is read as patterns.
std::vector<std::uint8_t> BuildSample(std::string_view Recipe) {
  if (Recipe.starts_with("@zip ")) return ZipSample(Recipe.substr(5));
  if (Recipe.starts_with("@cfb ")) return CompoundSample(Recipe.substr(5));
  return PatternSample(Recipe);
}

} // namespace vex::catalogue
