// The lines of sigrove-cli's run as the folder window reads them back: any bytes, as a JSON line and as an
// error line, under a fixed root. Names on disk are anyone's, so whatever a line holds must end in a row or
// in nothing, never in a read past its end.

#include "app/FolderModel.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view line(reinterpret_cast<const char*>(Data), Size);
  const std::filesystem::path root("/r");
  if (const auto row = app::RowFromJson(line, root)) {
    (void)row->Verdict();
    (void)row->SpokenText();
  }
  if (const auto note = app::NoteFromCli(line, root)) (void)app::UnreadableRow(*note, root);
  return 0;
}
