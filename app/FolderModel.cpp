/*
 * Parses the output lines of a sigrove-cli run into rows and keeps them as a sorted, tickable list
 * whose wrong names can be renamed on disk and given back. A JSON line goes through RowFromJson,
 * an error line through NoteFromCli and UnreadableRow, and the rows then enter the model with Add.
 * Rows stay in FRows in arrival order, so a row's index holds until Clear; sorting and filtering
 * rewrite just FView, the list of those indexes. Rename appends to FRenameOrder, which UndoAll
 * walks backwards and WriteRenames writes out. FCounts depends on each row's outcome, so a row is
 * counted out before its outcome becomes Renamed or Undone and counted in again after.
 */
#include "app/FolderModel.h"

#include "cli/Cli.h"
#include "cli/Record.h"
#include "identify/Vex.Rename.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

namespace fs = std::filesystem;

namespace app {

namespace {

// A path as sigrove-cli's lines carry it (UTF-8) back to the system's form.
fs::path PathFromUtf8(std::string_view Text) {
#ifdef _WIN32
  // A narrow string given to fs::path on Windows is read in the system's code page, not as UTF-8,
  // so the text is widened first.
  return fs::path(plat::Utf8ToWide(Text));
#else
  return fs::path(std::string(Text));
#endif
}

std::string Utf8Of(const fs::path& Path) {
#ifdef _WIN32
  return plat::WideToUtf8(Path.native());
#else
  return Path.native();
#endif
}

std::wstring WideOf(const fs::path& Path) {
#ifdef _WIN32
  return Path.native();
#else
  return plat::Utf8ToWide(Path.native());
#endif
}

// The native units path_bytes spells in hex (bytes on Linux, UTF-16LE units on Windows).
std::optional<fs::path> PathFromHex(std::string_view Hex) {
  // An empty answer is passed on: RowFromJson then drops the line if it was the file's own path,
  // but just leaves Target empty if it was the proposed name.
  const auto units = cli::NativeOfHex(Hex);
  return units ? std::optional<fs::path>(fs::path(*units)) : std::nullopt;
}

// The folder of Path relative to Root, as a person reads it; empty for Root itself.
std::wstring RelativeFolder(const fs::path& Path, const fs::path& Root) {
  // Works on the text alone, without asking the disk. With Root "/r" and Path "/r/sub/a.png", the
  // folder "/r/sub" loses "/r" and then its leading slash, which leaves "sub".
  const std::wstring folder = WideOf(Path.parent_path());
  std::wstring root = WideOf(Root);
  // A root given as "/data/" would not be a prefix of the folder "/data", so trailing separators
  // go. The size test keeps a root that is just "/".
  while (root.size() > 1 && (root.back() == L'/' || root.back() == L'\\'))
    root.pop_back();
  if (folder.size() >= root.size() && folder.compare(0, root.size(), root) == 0) {
    std::wstring rest = folder.substr(root.size());
    while (!rest.empty() && (rest.front() == L'/' || rest.front() == L'\\'))
      rest.erase(0, 1);
    return rest;
  }
  return folder;
}

int Compare(const std::wstring& A, const std::wstring& B) {
  // Case-blind first, so that "b.txt" sorts among "A.txt" and "C.txt", then exact for a stable order.
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t a = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(A[i])));
    const wchar_t b = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(B[i])));
    if (a != b) return a < b ? -1 : 1;
  }
  // Reached when the shared part differs at most in case. The shorter name then sorts first
  // ("photo" before "Photo2"), and equal lengths fall to the exact comparison, which puts "A.txt"
  // before "a.txt" and answers 0 for identical strings alone.
  if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
  return A.compare(B);
}

} // namespace

// For a wrong name, an empty Target means that no rename is on offer, so the reason in Note is
// given instead, if there is one. Otherwise the last part of Target is shown without its folder.
std::wstring TFolderRow::Verdict() const {
  switch (Kind) {
  case TRowKind::Wrong:
    if (Target.empty()) return L"Wrong name" + (Note.empty() ? std::wstring() : L": " + Note);
    return L"Rename to " + WideOf(fs::path(Target).filename());
  case TRowKind::Unknown:
    return L"Unknown";
  case TRowKind::Unreadable:
    return L"Cannot be read";
  case TRowKind::Fits:
    break;
  }
  return L"Name fits";
}

// Empty parts are left out together with their comma. Unlike CellText, which lets the outcome
// replace the verdict, this reads both.
std::wstring TFolderRow::SpokenText() const {
  std::wstring text = Name;
  if (!Folder.empty()) text += L", in " + Folder;
  if (!Answer().empty()) text += L", " + std::wstring(Answer());
  text += L", " + Verdict();
  if (!OutcomeText.empty()) text += L", " + OutcomeText;
  if (Selected) text += L", ticked";
  return text;
}

// Both names must match exactly, one against the catalogue and one against the signature table. If
// either is not found the answer is empty, so a caller never gets an identity with half its fields
// set.
std::optional<vex::TIdentity> IdentityOf(std::string_view TypeName, std::string_view SignatureType) {
  vex::TIdentity identity;
  const std::wstring type = plat::Utf8ToWide(TypeName), signature = plat::Utf8ToWide(SignatureType);
  for (const auto* format : vex::Catalogue())
    if (format->ShortName == type) {
      identity.Format = format;
      break;
    }
  if (identity.Format == nullptr) return std::nullopt;
  // Text is what the table answers when nothing matched, and its result line says "Unknown".
  for (int t = 1; t <= static_cast<int>(vex::TFileType::CHM); ++t)
    if (vex::ResultLineName(static_cast<vex::TFileType>(t)) == signature) {
      identity.FileType = static_cast<vex::TFileType>(t);
      return identity;
    }
  // The search ends at CHM, so a file type placed after it in the enumeration would end here until
  // the bound is moved.
  return std::nullopt;
}

std::string TFolderRow::TypeName() const {
  return Format != nullptr ? plat::WideToUtf8(std::wstring(Format->ShortName)) : std::string();
}

std::optional<vex::TIdentity> TFolderRow::Identity() const {
  if (Format == nullptr) return std::nullopt;
  vex::TIdentity identity;
  identity.Format = Format;
  identity.FileType = FileType;
  return identity;
}

std::optional<TFolderRow> RowFromJson(std::string_view Line, const fs::path& Root) {
  std::map<std::string, std::string> members;
  // The callback may have stored members before the parser gives up, so a failed parse discards
  // them all. A key that occurs twice keeps its last value. Only "path" and "type" are required.
  if (!cli::ForEachJsonString(
          Line, [&](const std::string& Key, const std::string& Value) { members[Key] = Value; }) ||
      !members.contains("path") || !members.contains("type"))
    return std::nullopt;
  TFolderRow row;
  // The exact bytes win over the readable path when the line has both, since a later rename must
  // open the file under its true name.
  if (const auto bytes = members.find("path_bytes"); bytes != members.end()) {
    const auto path = PathFromHex(bytes->second);
    if (!path) return std::nullopt;
    row.Path = path->native();
  } else {
    row.Path = PathFromUtf8(members["path"]).native();
  }
  row.Name = WideOf(fs::path(row.Path).filename());
  row.Folder = RelativeFolder(row.Path, Root);
  const auto identity = IdentityOf(members["type"], members["signature_type"]);
  if (!identity) return std::nullopt; // the run and this window are one program: every type is known
  row.Format = identity->Format;
  row.FileType = identity->FileType;
  // Rows of the catalogue are compared by address, which relies on FormatOfFileType answering the
  // catalogue's own row and not a copy. This test comes first, so an unknown file is not Wrong
  // even if its line proposes a name.
  if (row.Format == &vex::FormatOfFileType(vex::TFileType::Unknown)) {
    row.Kind = TRowKind::Unknown;
  } else if (const auto to = members.find("would_rename_to"); to != members.end()) {
    row.Kind = TRowKind::Wrong;
    // A name the line could not carry whole is in its "_bytes" form, or made again from the file's own
    // name as the run made it.
    if (const auto bytes = members.find("would_rename_to_bytes"); bytes != members.end()) {
      // Hex that cannot be read leaves Target empty: the row still counts as a wrong name, but
      // Renamable is false.
      if (const auto target = PathFromHex(bytes->second)) row.Target = target->native();
    } else if (members.contains("path_bytes")) {
      row.Target = vex::ExtensionFixOf(row.Path, *identity).Target.native();
    } else {
      row.Target = PathFromUtf8(to->second).native();
    }
  }
  return row;
}

std::optional<TCliNote> NoteFromCli(std::string_view Line, const fs::path& Root) {
  constexpr std::string_view prefix = "sigrove-cli: ";
  if (!Line.starts_with(prefix)) return std::nullopt;
  Line.remove_prefix(prefix.size());
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
    Line.remove_suffix(1);
  // The path begins with the folder checked, whose own name may hold ": " on Linux; the first ": " after it
  // ends the path (a Windows name holds no colon at all).
  const std::string root = cli::EscapeName(Utf8Of(Root));
  // Root was escaped just above because the line is still in its escaped form; the path is
  // unescaped only after it has been cut out.
  if (!Line.starts_with(root)) return std::nullopt;
  // With Root "/r" and "/r/a.png: Access is denied", the search starts at 2 and finds the colon at
  // 8, so the first 8 characters are the path and the message starts at 10.
  const auto colon = Line.find(": ", root.size());
  if (colon == std::string_view::npos) return std::nullopt;
  TCliNote note;
  note.Path = PathFromUtf8(cli::UnescapeName(Line.substr(0, colon)));
  note.Message.assign(Line.substr(colon + 2));
  return note;
}

// Format stays null, which is what makes Answer fall back to Reason and Identity answer nothing.
TFolderRow UnreadableRow(const TCliNote& Note, const fs::path& Root) {
  TFolderRow row;
  row.Path = Note.Path.native();
  row.Name = WideOf(Note.Path.filename());
  row.Folder = RelativeFolder(Note.Path, Root);
  row.Reason = plat::Utf8ToWide(Note.Message);
  row.Kind = TRowKind::Unreadable;
  return row;
}

std::wstring GroupedNumber(std::size_t Value) {
  std::wstring digits = std::to_wstring(Value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 12408 that is at i = 2,
    // with three left. The test for i > 0 keeps 999 from becoming ",999".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += L',';
    out += digits[i];
  }
  return out;
}

std::wstring SummaryLine(const TFolderCounts& Counts) {
  const auto part = [](std::size_t n, const wchar_t* one, const wchar_t* many) {
    return GroupedNumber(n) + L" " + (n == 1 ? one : many);
  };
  std::wstring line = part(Counts.Files, L"file", L"files");
  if (Counts.Wrong > 0) line += L" \u00B7 " + part(Counts.Wrong, L"wrong name", L"wrong names");
  if (Counts.Unknown > 0) line += L" \u00B7 " + GroupedNumber(Counts.Unknown) + L" unknown";
  if (Counts.Unreadable > 0) line += L" \u00B7 " + GroupedNumber(Counts.Unreadable) + L" unreadable";
  return line;
}

// A null Expected asks for a rename without the identity check, which is how UndoAll calls it;
// Rename passes the identity the run found.
void RenameSafely(const fs::path& From, const fs::path& To, const vex::TIdentity* Expected) {
  if (Expected != nullptr)
    vex::RenameIdentified(From, To, *Expected);
  else
    vex::RenameNoReplace(From, To);
}

// Adds or takes away what Row contributes in its present state. A change of Outcome to or from
// Renamed must therefore stand between Count(row, -1) and Count(row, +1), or Wrong would drift.
// Renaming one of five wrong names takes Wrong to 4 in the first call and leaves it there in the
// second.
void TFolderModel::Count(const TFolderRow& Row, int Sign) {
  const auto add = [Sign](std::size_t& n) { n = Sign > 0 ? n + 1 : n - 1; };
  add(FCounts.Files);
  if (Row.Kind == TRowKind::Wrong && Row.Outcome != TOutcome::Renamed) add(FCounts.Wrong);
  if (Row.Kind == TRowKind::Unknown) add(FCounts.Unknown);
  if (Row.Kind == TRowKind::Unreadable) add(FCounts.Unreadable);
}

void TFolderModel::Add(std::vector<TFolderRow> Rows) {
  if (Rows.empty()) return;
  const std::size_t first = FRows.size();
  for (auto& row : Rows) {
    // Counted before the move below, which may leave the row's strings empty.
    Count(row, +1);
    FRows.push_back(std::move(row));
  }
  // New rows are merged into the order the view has: sorting them alone and merging keeps a batch's cost
  // near its own size, not the whole list's.
  const std::size_t oldView = FView.size();
  for (std::size_t i = first; i < FRows.size(); ++i)
    FView.push_back(static_cast<std::uint32_t>(i));
  const auto less = [this](std::uint32_t a, std::uint32_t b) { return Before(a, b); };
  // An unstable sort is enough here, as Before settles ties by index and so never finds two
  // different rows equal.
  std::sort(FView.begin() + static_cast<std::ptrdiff_t>(oldView), FView.end(), less);
  std::inplace_merge(FView.begin(), FView.begin() + static_cast<std::ptrdiff_t>(oldView), FView.end(), less);
}

// The view and the rename order hold indexes into the rows, so all three must go together, and
// earlier renames can no longer be undone from here. The filter and the sort order stay.
void TFolderModel::Clear() {
  FRows.clear();
  FView.clear();
  FRenameOrder.clear();
  FCounts = {};
}

void TFolderModel::SetFilter(TFilter Value) {
  FFilter = Value;
  Rebuild();
}

void TFolderModel::SortBy(TColumn Column) {
  SortBy(Column, Column == FSortColumn ? !FAscending : true);
}

void TFolderModel::SortBy(TColumn Column, bool Ascending) {
  FSortColumn = Column;
  FAscending = Ascending;
  Rebuild();
}

std::wstring TFolderModel::CellText(const TFolderRow& Row, TColumn Column) const {
  switch (Column) {
  case TColumn::Name:
    return Row.Name;
  case TColumn::Folder:
    return Row.Folder;
  case TColumn::Answer:
    return std::wstring(Row.Answer());
  case TColumn::Verdict:
    return Row.OutcomeText.empty() ? Row.Verdict() : Row.OutcomeText;
  }
  return {};
}

bool TFolderModel::Before(std::size_t A, std::size_t B) const {
  const auto& a = FRows[A];
  const auto& b = FRows[B];
  if (FFilter == TFilter::WrongFirst) {
    // The rows that want attention, and those a rename touched, stay on top.
    const bool wa = a.Kind == TRowKind::Wrong, wb = b.Kind == TRowKind::Wrong;
    // Decided before the direction is looked at, so wrong names stay on top in a descending sort
    // too. A rename changes Outcome but not Kind, which is why renamed rows keep their part of the
    // list.
    if (wa != wb) return wa;
  }
  int c = 0;
  switch (FSortColumn) {
  case TColumn::Name:
    c = Compare(a.Name, b.Name);
    break;
  case TColumn::Folder:
    c = Compare(a.Folder, b.Folder);
    if (c == 0) c = Compare(a.Name, b.Name);
    break;
  case TColumn::Answer:
    c = Compare(std::wstring(a.Answer()), std::wstring(b.Answer()));
    break;
  case TColumn::Verdict:
    c = Compare(CellText(a, TColumn::Verdict), CellText(b, TColumn::Verdict));
    break;
  }
  if (c == 0) return A < B; // the walk's order among equals, whichever way the column runs
  return FAscending ? c < 0 : c > 0;
}

// Leaves no row out: the view is a reordering of all indexes, and the filter acts through Before
// alone.
void TFolderModel::Rebuild() {
  FView.resize(FRows.size());
  std::iota(FView.begin(), FView.end(), 0u);
  std::stable_sort(FView.begin(), FView.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return Before(a, b); });
}

void TFolderModel::Toggle(std::size_t ViewIndex) {
  auto& row = FRows[FView[ViewIndex]];
  row.Selected = !row.Selected;
}

void TFolderModel::SelectAll(bool Selected) {
  for (std::size_t i = 0; i < FRows.size(); ++i)
    FRows[i].Selected = Selected;
}

void TFolderModel::SelectRange(std::size_t From, std::size_t To) {
  // Without this, size() - 1 below would wrap round to the largest value and the loop would index
  // an empty view.
  if (FView.empty()) return;
  if (From > To) std::swap(From, To);
  // With 9 rows, 7 to 20 ticks places 7 and 8; a From past the end ticks nothing.
  To = std::min(To, FView.size() - 1);
  for (std::size_t i = From; i <= To; ++i)
    FRows[FView[i]].Selected = true;
}

std::size_t TFolderModel::SelectedCount() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < FRows.size(); ++i)
    count += FRows[i].Selected ? 1u : 0u;
  return count;
}

// Answers row indexes, not view places, in the order shown, so files are renamed from the top of
// the list down.
std::vector<std::size_t> TFolderModel::SelectedRenamable() const {
  std::vector<std::size_t> rows;
  for (const auto v : FView)
    if (FRows[v].Selected && FRows[v].Renamable()) rows.push_back(v);
  return rows;
}

std::vector<std::size_t> TFolderModel::AllRenamable() const {
  std::vector<std::size_t> rows;
  for (const auto v : FView)
    if (FRows[v].Renamable()) rows.push_back(v);
  return rows;
}

// A failure is caught row by row, so one refused file does not stop the rest. Rows already renamed
// or without a Target are skipped with their outcome untouched, while a failed row may be tried
// again.
std::size_t TFolderModel::Rename(const std::vector<std::size_t>& Rows, const TRenameFile& Rename) {
  std::size_t renamed = 0;
  for (const auto index : Rows) {
    auto& row = FRows[index];
    if (!row.Renamable()) continue;
    const auto identity = row.Identity();
    try {
      if (!identity) throw std::runtime_error("its type is not known to this program");
      // The disk comes first: if this throws, the path, the counts and the undo list are still as
      // they were.
      Rename(row.Path, row.Target, &*identity);
      Count(row, -1);
      row.Original = row.Path;
      row.Path = row.Target;
      row.Outcome = TOutcome::Renamed;
      row.OutcomeText = L"Renamed";
      Count(row, +1);
      FRenameOrder.push_back(index);
      ++renamed;
    } catch (const plat::Exception& e) {
      row.Outcome = TOutcome::Failed;
      row.OutcomeText = L"Not renamed: " + e.Message();
    } catch (const std::exception& e) {
      row.Outcome = TOutcome::Failed;
      row.OutcomeText = L"Not renamed: " + plat::Utf8ToWide(e.what());
    }
  }
  return renamed;
}

bool TFolderModel::CanUndo() const {
  return std::any_of(FRenameOrder.begin(), FRenameOrder.end(),
                     [this](std::size_t i) { return FRows[i].Outcome == TOutcome::Renamed; });
}

std::size_t TFolderModel::UndoAll(const TRenameFile& Rename) {
  std::size_t undone = 0;
  std::vector<std::size_t> kept;
  // Newest first: a file renamed onto a name another rename freed gives it back before that one returns.
  for (auto it = FRenameOrder.rbegin(); it != FRenameOrder.rend(); ++it) {
    auto& row = FRows[*it];
    if (row.Outcome != TOutcome::Renamed) continue;
    try {
      // No identity is passed, so a file whose content has changed since its rename still gets its
      // old name back.
      Rename(row.Path, row.Original, nullptr);
      Count(row, -1);
      row.Path = row.Original;
      row.Outcome = TOutcome::Undone;
      row.OutcomeText = L"Renamed back";
      Count(row, +1);
      ++undone;
    } catch (const plat::Exception& e) {
      // Outcome stays Renamed, because the file still has its new name; CanUndo stays true and a
      // later UndoAll tries again.
      row.OutcomeText = L"Renamed; not renamed back: " + e.Message();
      kept.push_back(*it);
    }
  }
  // The failures were gathered newest first. If rows 2, 5 and 7 were renamed in that order and 7
  // and 2 fail, kept is 7, 2 and must become 2, 7 for the next undo.
  std::reverse(kept.begin(), kept.end());
  FRenameOrder = std::move(kept);
  return undone;
}

std::size_t TFolderModel::RenamedCount() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < FRows.size(); ++i)
    count += FRows[i].Outcome == TOutcome::Renamed ? 1u : 0u;
  return count;
}

// Quotes inside are doubled, and a quote also forces the outer ones, so doubling never shows up in
// a bare field: a "b" becomes "a ""b""".
std::string CsvField(std::string_view Utf8) {
  const bool quote = Utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!Utf8.empty() && (Utf8.front() == ' ' || Utf8.back() == ' '));
  std::string field;
  for (const char c : Utf8) {
    if (c == '"') field += '"';
    field += c;
  }
  return quote ? "\"" + field + "\"" : field;
}

void TFolderModel::WriteCsv(std::ostream& Out) const {
  Out << "\xEF\xBB\xBF"
      << "Name,Folder,Type,Description,Verdict,Proposed name,Outcome,Path\r\n";
  for (const auto v : FView) {
    const auto& row = FRows[v];
    // Shorter than Verdict(), since the proposed name has a column of its own.
    const std::wstring verdict = row.Kind == TRowKind::Wrong        ? L"Wrong name"
                                 : row.Kind == TRowKind::Unknown    ? L"Unknown"
                                 : row.Kind == TRowKind::Unreadable ? L"Cannot be read"
                                                                    : L"Name fits";
    // Target is not cleared by a rename, so this column stays filled for renamed rows, while Path
    // shows where the file is now.
    const std::wstring proposed =
        row.Target.empty() ? std::wstring() : WideOf(fs::path(row.Target).filename());
    Out << CsvField(plat::WideToUtf8(row.Name)) << ',' << CsvField(plat::WideToUtf8(row.Folder)) << ','
        << CsvField(row.TypeName()) << ',' << CsvField(plat::WideToUtf8(std::wstring(row.Answer()))) << ','
        << CsvField(plat::WideToUtf8(row.Note.empty() ? verdict : verdict + L": " + row.Note)) << ','
        << CsvField(plat::WideToUtf8(proposed)) << ',' << CsvField(plat::WideToUtf8(row.OutcomeText)) << ','
        << CsvField(Utf8Of(row.Path)) << "\r\n";
  }
}

void TFolderModel::WriteRenames(std::ostream& Out) const {
  for (const auto index : FRenameOrder) {
    const auto& row = FRows[index];
    // Skips entries whose rename no longer stands, so the record lists just the files that have
    // their new names.
    if (row.Outcome != TOutcome::Renamed) continue;
    std::string line = "renamed\t";
    cli::AppendEscapedName(line, Utf8Of(row.Original));
    line += '\t';
    cli::AppendEscapedName(line, Utf8Of(row.Path));
    Out << line << '\n';
  }
}

} // namespace app
