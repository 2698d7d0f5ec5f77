#pragma once
// The folder window's list, without a window: one row per file that sigrove-cli's dry run of
// --fix-extensions answered, the counts of the summary line, the order and filter the list shows, the
// ticks, the outcome of each rename and undo, and the files it writes (the list as CSV, the renames as
// sigrove-cli writes them). Portable, so that all of it is tested natively.

#include "identify/Vex.Catalogue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class TRowKind : std::uint8_t {
  Fits,       // the name says what the content is, or the content leaves the name alone (text, no extension)
  Wrong,      // the content is certain and the extension is none of its format's
  Unknown,    // no signature matched
  Unreadable, // the file (or a folder under the root) could not be read
};

enum class TOutcome : std::uint8_t {
  None,    // nothing tried
  Renamed, // the file has its proposed name now
  Failed,  // a rename or an undo was refused; OutcomeText says why
  Undone,  // renamed, then given its old name again
};

struct TFolderRow {
  // Paths as the system spells them, not std::filesystem::path, which keeps a parsed copy of every part
  // beside the whole (several times the size of the text, for every row).
  using TPathText = std::filesystem::path::string_type;
  TPathText Path;      // where the file is now (its new name after a rename)
  TPathText Target;    // the name a rename gives (Wrong rows); empty when none can be given
  TPathText Original;  // after a rename, the name it was checked under (empty before)
  std::wstring Name;   // the file's name as checked
  std::wstring Folder; // the folder relative to the one checked; empty for the root itself
  // What the run named: the catalogue's row (constant data, so a hundred thousand rows hold no copies of
  // its words) and the signature table's answer; none for an Unreadable row.
  const vex::TFormat* Format = nullptr;
  vex::TFileType FileType = vex::TFileType::Text;
  std::wstring Reason;      // why an Unreadable row could not be read
  std::wstring Note;        // why no name can be proposed for a wrong name ("photo.jpg already exists")
  std::wstring OutcomeText; // "Renamed", or why not
  TRowKind Kind = TRowKind::Fits;
  TOutcome Outcome = TOutcome::None;
  bool Selected = false;

  // The precise answer ("Joint Photographic Experts Group"), or for an Unreadable row the reason.
  std::wstring_view Answer() const {
    return Format != nullptr ? Format->Description : std::wstring_view(Reason);
  }
  // The catalogue's short name as sigrove-cli writes it ("jpeg"); empty for an Unreadable row.
  std::string TypeName() const;
  // The identity the run found, for the check a rename makes that the file is still that.
  std::optional<vex::TIdentity> Identity() const;
  // The verdict with the proposed name: "Rename to photo.jpg", "Name fits", "Unknown", "Cannot be read".
  std::wstring Verdict() const;
  // Whether a rename can be tried now.
  bool Renamable() const {
    return Kind == TRowKind::Wrong && !Target.empty() && Outcome != TOutcome::Renamed;
  }
  // What a screen reader reads for the row: name, folder, answer, verdict, outcome.
  std::wstring SpokenText() const;
};

// The identity sigrove-cli's answer names, for the check a rename makes that the file is still that.
std::optional<vex::TIdentity> IdentityOf(std::string_view TypeName, std::string_view SignatureType);

// One line of `sigrove-cli --json --fix-extensions --dry-run` as a row of the folder Root. Empty for a line
// that is not a file's answer.
std::optional<TFolderRow> RowFromJson(std::string_view Line, const std::filesystem::path& Root);
// What a line of sigrove-cli's standard error says about a path under Root: its path and the message
// (without the "sigrove-cli: " and the path). Empty for a line that names no path under Root.
struct TCliNote {
  std::filesystem::path Path;
  std::string Message; // UTF-8; "not renamed: photo.jpg already exists" for a refused rename
};
std::optional<TCliNote> NoteFromCli(std::string_view Line, const std::filesystem::path& Root);
// The row of a file or folder sigrove-cli could not read.
TFolderRow UnreadableRow(const TCliNote& Note, const std::filesystem::path& Root);

enum class TColumn : std::uint8_t { Name, Folder, Answer, Verdict };
enum class TFilter : std::uint8_t { WrongFirst, AllFiles };

struct TFolderCounts {
  std::size_t Files = 0, Wrong = 0, Unknown = 0, Unreadable = 0;
};

// "12,408 files · 37 wrong names · 214 unknown · 3 unreadable"; the parts that are 0 are left out, but
// never the count of files.
std::wstring SummaryLine(const TFolderCounts& Counts);
// 12408 as "12,408".
std::wstring GroupedNumber(std::size_t Value);

// How a rename or an undo is done: the window's is vex::RenameIdentified and vex::RenameNoReplace.
using TRenameFile = std::function<void(const std::filesystem::path& From, const std::filesystem::path& To,
                                       const vex::TIdentity* Expected)>;
void RenameSafely(const std::filesystem::path& From, const std::filesystem::path& To,
                  const vex::TIdentity* Expected);

class TFolderModel {
public:
  explicit TFolderModel(std::filesystem::path Root = {}) : FRoot(std::move(Root)) {}

  const std::filesystem::path& Root() const noexcept { return FRoot; }
  // Rows as they come from the walk: appended, then placed in the view's order.
  void Add(std::vector<TFolderRow> Rows);
  void Clear();

  const TFolderCounts& Counts() const noexcept { return FCounts; }
  std::size_t RowCount() const noexcept { return FRows.size(); }
  const TFolderRow& Row(std::size_t Index) const { return FRows[Index]; }

  // The view: the rows in the order and filter shown. Wrong names first puts the wrong names (and the rows
  // a rename touched) before the rest, each part in the sort order.
  TFilter Filter() const noexcept { return FFilter; }
  void SetFilter(TFilter Value);
  TColumn SortColumn() const noexcept { return FSortColumn; }
  bool SortAscending() const noexcept { return FAscending; }
  // Sorting by the column already sorted by turns the order round.
  void SortBy(TColumn Column);
  void SortBy(TColumn Column, bool Ascending);
  std::size_t ViewCount() const noexcept { return FView.size(); }
  std::size_t RowOfView(std::size_t ViewIndex) const { return FView[ViewIndex]; }
  const TFolderRow& ViewRow(std::size_t ViewIndex) const { return FRows[FView[ViewIndex]]; }
  std::wstring CellText(const TFolderRow& Row, TColumn Column) const;

  // Ticks, by place in the view.
  void Toggle(std::size_t ViewIndex);
  void SelectAll(bool Selected = true);
  // Ticks the places From to To (either order) and leaves the rest as they are.
  void SelectRange(std::size_t From, std::size_t To);
  std::size_t SelectedCount() const;

  // The rows a "Rename selected" or a "Rename all wrong names" would rename (indexes of rows).
  std::vector<std::size_t> SelectedRenamable() const;
  std::vector<std::size_t> AllRenamable() const;
  // Renames the rows, each with Rename; every row gets its outcome. Answers how many were renamed.
  std::size_t Rename(const std::vector<std::size_t>& Rows, const TRenameFile& Rename = RenameSafely);
  // Gives every renamed row its old name again (newest first). Answers how many were undone.
  std::size_t UndoAll(const TRenameFile& Rename = RenameSafely);
  bool CanUndo() const;

  // The rows in the view's order as CSV: UTF-8 with a byte-order mark, CRLF, fields quoted where needed.
  void WriteCsv(std::ostream& Out) const;
  // The renames made and not undone, one line each, as sigrove-cli writes them: renamed<TAB>OLD<TAB>NEW.
  void WriteRenames(std::ostream& Out) const;
  std::size_t RenamedCount() const;

private:
  void Count(const TFolderRow& Row, int Sign);
  void Rebuild();
  bool Before(std::size_t A, std::size_t B) const;

  std::filesystem::path FRoot;
  // The rows in blocks of a fixed number: the list grows without moving its rows and keeps no more room
  // than one block it has not filled (a vector of 100,000 rows can hold twice that while it grows).
  class TRowStore {
  public:
    std::size_t size() const noexcept { return FSize; }
    TFolderRow& operator[](std::size_t I) { return FBlocks[I / kBlock][I % kBlock]; }
    const TFolderRow& operator[](std::size_t I) const { return FBlocks[I / kBlock][I % kBlock]; }
    void push_back(TFolderRow&& Row) {
      if (FSize % kBlock == 0) FBlocks.push_back(std::make_unique<TFolderRow[]>(kBlock));
      (*this)[FSize++] = std::move(Row);
    }
    void clear() {
      FBlocks.clear();
      FSize = 0;
    }

  private:
    static constexpr std::size_t kBlock = 1024;
    std::vector<std::unique_ptr<TFolderRow[]>> FBlocks;
    std::size_t FSize = 0;
  };
  TRowStore FRows;
  std::vector<std::uint32_t> FView;
  std::vector<std::size_t> FRenameOrder; // rows renamed, in the order they were
  TFolderCounts FCounts;
  TFilter FFilter = TFilter::WrongFirst;
  TColumn FSortColumn = TColumn::Folder;
  bool FAscending = true;
};

// A field of a CSV line: quoted when it holds a comma, a quote, a line break or leading/trailing space.
std::string CsvField(std::string_view Utf8);

} // namespace app
