#pragma once
// The catalogue's rows as the build made them from identify/formats/*.txt (catalogue_rows.py), in priority
// order. Internal to the catalogue: Vex.Catalogue.h is what the rest of the program reads.

#include "identify/Vex.Catalogue.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vex::rows {

constexpr std::uint32_t Bit(TFileType Type) {
  return 1u << static_cast<unsigned>(Type);
}
constexpr TFileType kNoDesign = static_cast<TFileType>(0xFF);

// One format of the catalogue, as its text file states it (the fields are described there, in
// identify/formats/catalogue_rows.py).
//   Design   the signature-table type whose answer the row is (kNoDesign for none); the answer when nothing
//            in the type's family proves more.
//   Tried    the signature table's answers the row is tried on, one bit per type.
//   Match    byte patterns, all of which must hold (Vex.CataloguePatterns.h).
//   Rule     a named look inside the file, with its argument: "zip-entry word/" (Vex.CatalogueRules.h).
//   Sample   a minimal file of the format (Vex.CatalogueSamples.h).
struct TRowData {
  std::wstring_view ShortName;
  std::wstring_view Description;
  std::wstring_view MimeType;
  TFormatGroup Group;
  std::wstring_view Extensions; // separated by spaces; the first is the one a rename gives
  TFileType Design;
  std::uint32_t Tried;
  std::string_view Match;
  std::string_view Rule;
  std::string_view Sample;
  bool Textual = false;
  std::span<const std::string_view> Puids; // the registry's identifiers of the format
};

extern const TRowData kRows[];
extern const std::size_t kRowCount;

} // namespace vex::rows
