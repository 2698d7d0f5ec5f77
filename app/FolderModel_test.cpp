// The folder window's list and its check, without a window: a real folder checked by sigrove-cli's run,
// the view's order and ticks, renames and their undo on the disk, and the files the list writes.

#include "app/FolderCheck.h"
#include "app/FolderModel.h"

#include "cli/Cli.h"
#include "cli/Record.h"
#include "identify/Vex.Files_test_util.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using vex::testing::TBytes;
using vex::testing::TScratch;

// These arrays are only the beginnings of files; the verdicts expected below rest on the check
// recognising them from that much.
const TBytes kPng{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
const TBytes kJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
const TBytes kPdf{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
// The fixture counts on no signature matching these bytes: noise.dat is its one unknown file.
const TBytes kNoise{0x8F, 0x03, 0xA7, 0x00, 0x5C, 0xE1, 0x11, 0x42};
// Besides being the content of notes.txt, this is written over report.txt later to play a file
// that changed after the check.
const TBytes kText{'h', 'e', 'l', 'l', 'o', '\n'};
// A name CSV must quote: a comma everywhere, and quotes where the system allows them in names.
#ifdef _WIN32
constexpr const char* kOddStem = "a, b's name";
#else
constexpr const char* kOddStem = "a, \"quoted\" name";
#endif

std::wstring W(const fs::path& Path) {
  return vex::testing::Wide(Path);
}

// Runs a check to its end and answers its rows in the order they came.
std::vector<TFolderRow> CheckAll(const fs::path& Root, TFolderCheck::TOptions Options = {}) {
  // The second argument is the function called when rows are ready; none is needed here, because
  // Wait blocks until the run has ended.
  TFolderCheck check(Root, nullptr, std::move(Options));
  check.Wait();
  std::vector<TFolderRow> rows;
  // One Take after the end must hand over everything, since there is no second call to fetch a
  // rest.
  EXPECT_TRUE(check.Take(rows));
  return rows;
}

// Searches by the name as checked, which a rename leaves alone, so "photo.png" still finds the row
// after the file has become photo.jpg. The pointer leads into the model's own storage and is good
// until Clear.
const TFolderRow* Find(const TFolderModel& Model, std::wstring_view Name) {
  for (std::size_t i = 0; i < Model.RowCount(); ++i)
    if (Model.Row(i).Name == Name) return &Model.Row(i);
  return nullptr;
}

// Answers ViewCount() when the name is absent, which is one past the last place and must not be
// passed to Toggle or ViewRow.
std::size_t ViewPlace(const TFolderModel& Model, std::wstring_view Name) {
  for (std::size_t i = 0; i < Model.ViewCount(); ++i)
    if (Model.ViewRow(i).Name == Name) return i;
  return Model.ViewCount();
}

// A folder of mixed files: right names, wrong names (one whose right name is taken), text, an unknown
// file, and a subfolder.
class FolderTest : public ::testing::Test {
protected:
  // Nine files, of which five have wrong names: photo.png, report.txt, taken.png, scan.pdf and the
  // one with the odd stem. Four of these can be renamed, as taken.jpg is in the way of taken.png.
  // The counts in the tests below all come from these numbers, so a file added here changes them.
  FolderTest() {
    FScratch.Write("picture.png", kPng);
    FScratch.Write("photo.png", kJpeg); // a JPEG named .png
    FScratch.Write("report.txt", kPdf); // a PDF named .txt
    FScratch.Write("taken.png", kJpeg); // its right name exists already
    FScratch.Write("taken.jpg", kJpeg);
    FScratch.Write("notes.txt", kText);
    FScratch.Write("noise.dat", kNoise);
    fs::create_directories(FScratch.Root() / "sub" / "deeper");
    FScratch.Write(fs::path("sub") / "deeper" / "scan.pdf", kJpeg);
    FScratch.Write(fs::path("sub") / (std::string(kOddStem) + ".png"), kJpeg);
  }
  // Each call checks the disk as it is at that moment. What a test writes afterwards is unknown to
  // the model, which is how the tests stage changes between check and rename.
  TFolderModel Checked() {
    TFolderModel model(FScratch.Root());
    model.Add(CheckAll(FScratch.Root()));
    return model;
  }
  TScratch FScratch;
};

TEST_F(FolderTest, ACheckAnswersEveryFileWithTheVerdictAndTheNameTheDryRunProposes) {
  const auto model = Checked();
  ASSERT_EQ(model.RowCount(), 9u);
  EXPECT_EQ(model.Counts().Files, 9u);
  EXPECT_EQ(model.Counts().Wrong, 5u);
  EXPECT_EQ(model.Counts().Unknown, 1u);
  EXPECT_EQ(model.Counts().Unreadable, 0u);
  // No file is unreadable, so that part must be missing from the line rather than read "0
  // unreadable".
  EXPECT_EQ(SummaryLine(model.Counts()), L"9 files \u00B7 5 wrong names \u00B7 1 unknown");

  const auto* photo = Find(model, L"photo.png");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->Kind, TRowKind::Wrong);
  EXPECT_EQ(photo->Target, FScratch.Root() / "photo.jpg");
  EXPECT_EQ(photo->Verdict(), L"Rename to photo.jpg");
  EXPECT_EQ(photo->Folder, L"");
  EXPECT_EQ(photo->Answer(), vex::FormatOfFileType(vex::TFileType::JPEG).Description);

  const auto* scan = Find(model, L"scan.pdf");
  ASSERT_NE(scan, nullptr);
  // Built with fs::path so that the expected text has the system's own separator.
  EXPECT_EQ(scan->Folder, W(fs::path("sub") / "deeper"));
  EXPECT_EQ(scan->Kind, TRowKind::Wrong);

  // The dry run refuses a name that exists: still a wrong name, with no rename on offer and the reason.
  const auto* taken = Find(model, L"taken.png");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->Kind, TRowKind::Wrong);
  EXPECT_TRUE(taken->Target.empty());
  EXPECT_FALSE(taken->Renamable());
  // The reason is only searched for, so the words around it may change without breaking the test.
  EXPECT_NE(taken->Verdict().find(L"taken.jpg already exists"), std::wstring::npos)
      << plat::WideToUtf8(taken->Verdict());

  // Three ways to fit: an extension that matches, plain text that is left alone, and the file that
  // blocks the rename of taken.png.
  for (const auto* name : {L"picture.png", L"notes.txt", L"taken.jpg"}) {
    ASSERT_NE(Find(model, name), nullptr);
    EXPECT_EQ(Find(model, name)->Kind, TRowKind::Fits) << plat::WideToUtf8(name);
  }
  EXPECT_EQ(Find(model, L"noise.dat")->Kind, TRowKind::Unknown);
  EXPECT_NE(photo->SpokenText().find(L"Rename to photo.jpg"), std::wstring::npos);
}

#ifdef _WIN32
TEST_F(FolderTest, AFileAnotherProgramHoldsIsAnUnreadableRowWithItsReason) {
  // Held with no sharing at all, as some backup tools hold what they copy.
  const auto held = FScratch.Write("held.png", kPng);
  // A share mode of 0 makes other attempts to open the file fail while this handle is open, so it
  // must be closed after the check and not before.
  const HANDLE file = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const auto model = Checked();
  ::CloseHandle(file);
  const auto* row = Find(model, L"held.png");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Kind, TRowKind::Unreadable);
  EXPECT_FALSE(row->Answer().empty());
  EXPECT_EQ(model.Counts().Unreadable, 1u);
  // The nine files of the fixture and this one: an unreadable file still counts as a file.
  EXPECT_EQ(model.Counts().Files, 10u);
  EXPECT_NE(SummaryLine(model.Counts()).find(L"1 unreadable"), std::wstring::npos);
}
#endif

TEST_F(FolderTest, WrongNamesComeFirstInTheSortOrderAndEveryColumnSortsBothWays) {
  auto model = Checked();
  ASSERT_EQ(model.ViewCount(), 9u);
  // The model starts with the wrong names first, so the five of them must fill places 0 to 4
  // without any call to SetFilter.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(model.ViewRow(i).Kind, TRowKind::Wrong) << i;

  // With the wrong names on top the view would be two sorted parts, and the comparison of
  // neighbours below would fail where they meet.
  model.SetFilter(TFilter::AllFiles);
  for (const auto column : {TColumn::Name, TColumn::Folder, TColumn::Answer, TColumn::Verdict}) {
    for (const bool ascending : {true, false}) {
      model.SortBy(column, ascending);
      for (std::size_t i = 1; i < model.ViewCount(); ++i) {
        std::wstring a = model.CellText(model.ViewRow(i - 1), column),
                     b = model.CellText(model.ViewRow(i), column);
        // Lowered because the view compares without case first; neighbours may also be equal, as
        // several rows share a folder or an answer.
        std::transform(a.begin(), a.end(), a.begin(), ::towlower);
        std::transform(b.begin(), b.end(), b.begin(), ::towlower);
        EXPECT_TRUE(ascending ? a <= b : a >= b)
            << static_cast<int>(column) << " " << plat::WideToUtf8(a) << " / " << plat::WideToUtf8(b);
      }
    }
  }
  // Sorting by the same column again turns it round.
  model.SortBy(TColumn::Name, true);
  // The form without a direction flips the order when the column is the current one, so this goes
  // from ascending to descending.
  model.SortBy(TColumn::Name);
  EXPECT_FALSE(model.SortAscending());
  // In descending order "taken.png" comes before "taken.jpg", as p is after j, and no other name
  // sorts later.
  EXPECT_EQ(model.ViewRow(0).Name, L"taken.png");

  // Rows arriving later are placed in the order the view already has.
  TFolderModel growing(FScratch.Root());
  // The order is set while the model is empty, so both calls to Add have to put their rows in
  // place themselves, with no rebuild afterwards.
  growing.SortBy(TColumn::Name, true);
  growing.SetFilter(TFilter::AllFiles);
  auto rows = CheckAll(FScratch.Root());
  // The rows are split into 4 and 5. The elements moved out here are cut off by the resize, so no
  // emptied row reaches the model.
  std::vector<TFolderRow> second(std::make_move_iterator(rows.begin() + 4),
                                 std::make_move_iterator(rows.end()));
  rows.resize(4);
  growing.Add(std::move(rows));
  growing.Add(std::move(second));
  ASSERT_EQ(growing.ViewCount(), 9u);
  std::vector<std::wstring> names;
  for (std::size_t i = 0; i < growing.ViewCount(); ++i)
    names.push_back(growing.ViewRow(i).Name);
  // The model was last sorted descending; ascending again, it gives the order that one full sort
  // makes, and the two merged batches must match it.
  model.SortBy(TColumn::Name, true);
  for (std::size_t i = 0; i < model.ViewCount(); ++i)
    EXPECT_EQ(names[i], model.ViewRow(i).Name) << i;
}

TEST_F(FolderTest, TicksFollowTheRowsNotTheirPlaces) {
  auto model = Checked();
  model.SetFilter(TFilter::AllFiles);
  model.SortBy(TColumn::Name, true);
  // By name the list starts with the odd stem, then noise.dat, notes.txt, photo.png and
  // picture.png at places 1 to 4. The range runs from 4 back to 1 and takes in photo.png, which is
  // ticked already and must stay so: a range sets ticks and does not flip them.
  model.Toggle(ViewPlace(model, L"photo.png"));
  model.SelectRange(ViewPlace(model, L"picture.png"), ViewPlace(model, L"noise.dat")); // reversed range
  EXPECT_EQ(model.SelectedCount(), 4u); // noise, notes, photo, picture
  model.Toggle(ViewPlace(model, L"photo.png"));
  EXPECT_EQ(model.SelectedCount(), 3u);
  model.SortBy(TColumn::Name, false); // the ticks stay on their files
  EXPECT_TRUE(model.ViewRow(ViewPlace(model, L"noise.dat")).Selected);
  EXPECT_FALSE(model.ViewRow(ViewPlace(model, L"photo.png")).Selected);
  model.SelectAll();
  EXPECT_EQ(model.SelectedCount(), 9u);
  // Five wrong names are ticked along with everything else, but only rows with a Target are
  // answered.
  EXPECT_EQ(model.SelectedRenamable().size(), 4u); // "taken.png" has no rename on offer
  model.SelectAll(false);
  EXPECT_EQ(model.SelectedCount(), 0u);
  EXPECT_TRUE(model.SelectedRenamable().empty());
  // Counted with no row ticked, which shows that AllRenamable does not look at the ticks.
  EXPECT_EQ(model.AllRenamable().size(), 4u);
}

TEST_F(FolderTest, RenamesShowTheirOutcomesAndUndoGivesTheOldNamesBack) {
  auto model = Checked();
  // Between the check and the rename: one file changed, another's new name appeared.
  FScratch.Write("report.txt", kText);
  FScratch.Write(fs::path("sub") / "deeper" / "scan.jpg", kPng);

  // Four renames are tried and two go through; the two refusals must not stop the others.
  EXPECT_EQ(model.Rename(model.AllRenamable()), 2u);
  // Looks the row up anew at each call, so it shows the text as it stands after the latest rename
  // or undo.
  const auto outcome = [&](std::wstring_view Name) { return Find(model, Name)->OutcomeText; };
  EXPECT_EQ(outcome(L"photo.png"), L"Renamed");
  EXPECT_EQ(outcome(plat::Utf8ToWide(std::string(kOddStem) + ".png")), L"Renamed");
  // The new content no longer has the identity found by the check, so the rename is refused and
  // the file keeps its name.
  EXPECT_NE(outcome(L"report.txt").find(L"changed"), std::wstring::npos)
      << plat::WideToUtf8(outcome(L"report.txt"));
  // The name scan.jpg was free when the check proposed it; the rename itself has to notice that it
  // is taken now.
  EXPECT_NE(outcome(L"scan.pdf").find(L"already exists"), std::wstring::npos)
      << plat::WideToUtf8(outcome(L"scan.pdf"));
  EXPECT_TRUE(fs::exists(FScratch.Root() / "photo.jpg"));
  EXPECT_FALSE(fs::exists(FScratch.Root() / "photo.png"));
  EXPECT_TRUE(fs::exists(FScratch.Root() / "report.txt"));
  // What remains is report.txt and scan.pdf, whose renames failed, and taken.png, which had none
  // on offer.
  EXPECT_EQ(model.Counts().Wrong, 3u); // the two renamed no longer count
  EXPECT_EQ(Find(model, L"photo.png")->Path, FScratch.Root() / "photo.jpg");
  // Renamed rows keep their place on top; a second rename does nothing to them.
  EXPECT_EQ(model.Rename({0, 1, 2, 3, 4, 5, 6, 7, 8}), 0u);

  std::ostringstream renames;
  model.WriteRenames(renames);
  std::istringstream lines(renames.str());
  // A set, because the lines follow the order of the renames, which the view decides and this test
  // does not care about.
  std::set<std::string> written;
  for (std::string line; std::getline(lines, line);)
    written.insert(line);
  const auto utf8 = [](const fs::path& p) { return plat::WideToUtf8(W(p)); };
  EXPECT_EQ(written.size(), 2u);
  EXPECT_TRUE(written.contains("renamed\t" + utf8(FScratch.Root() / "photo.png") + "\t" +
                               utf8(FScratch.Root() / "photo.jpg")))
      << renames.str();

  ASSERT_TRUE(model.CanUndo());
  EXPECT_EQ(model.UndoAll(), 2u);
  EXPECT_FALSE(model.CanUndo());
  EXPECT_TRUE(fs::exists(FScratch.Root() / "photo.png"));
  EXPECT_FALSE(fs::exists(FScratch.Root() / "photo.jpg"));
  EXPECT_EQ(outcome(L"photo.png"), L"Renamed back");
  // Undoing puts the two files back among the wrong names: 3 and 2 make 5 again.
  EXPECT_EQ(model.Counts().Wrong, 5u);
  std::ostringstream none;
  model.WriteRenames(none);
  // Rows put back leave the rename order, so a record written now must be empty, not list renames
  // that no longer stand.
  EXPECT_EQ(none.str(), "");
  // Undone rows can be renamed again.
  EXPECT_EQ(model.Rename(model.AllRenamable()), 2u);
}

// The renames saved by the window undone later by sigrove-cli --undo, as a person would.
class TText : public cli::TTextSink {
public:
  // Collects the output in memory, so that a failed run can show its error text in the test's
  // message.
  void Write(std::string_view Text) override { FText += Text; }
  std::string FText;
};
class TNoLines : public cli::TLineSource {
public:
  // Reports the end of input at once; the undo has to manage without reading a line.
  bool ReadLine(cli::TNativeString&) override { return false; }
};

TEST_F(FolderTest, SavedRenamesAreUndoneBySigroveCli) {
  auto model = Checked();
  ASSERT_EQ(model.Rename(model.AllRenamable()), 4u);
  const auto record = FScratch.Root() / "renames.txt";
  {
    // Binary mode keeps each '\n' a single byte on Windows too. The block closes the file, so
    // everything is on disk before it is read back.
    std::ofstream out(record, std::ios::binary);
    model.WriteRenames(out);
  }
  std::ifstream in(record, std::ios::binary);
  std::size_t lines = 0;
  // Each line must parse on its own as a record, which ties the model's writer to the reader that
  // --undo relies on.
  for (std::string line; std::getline(in, line); ++lines)
    EXPECT_TRUE(cli::ParseRecordLine(line).has_value()) << line;
  EXPECT_EQ(lines, 4u);
  TText out, err;
  TNoLines input;
  // The option is put in front of the path in the system's own character type, so the record's
  // path reaches the run without a conversion.
  EXPECT_EQ(cli::RunCli({cli::TNativeString(record.native()).insert(0, fs::path("--undo=").native())}, input,
                        out, err),
            cli::ExitIdentified)
      << err.FText;
  for (const auto* name : {"photo.png", "report.txt"})
    EXPECT_TRUE(fs::exists(FScratch.Root() / name)) << name;
  // The odd stem has a comma, and quotes outside Windows, so its return shows that such a name
  // survives the record.
  EXPECT_TRUE(fs::exists(FScratch.Root() / "sub" / (std::string(kOddStem) + ".png")));
  EXPECT_FALSE(fs::exists(FScratch.Root() / "photo.jpg"));
}

TEST_F(FolderTest, AnUndoThatMeetsATakenNameKeepsTheRenameAndSaysWhy) {
  auto model = Checked();
  // Subtracting pointers gives the row's index only because the nine rows lie in one block of the
  // row store, which holds 1024; with more rows than that, Find's pointer could lie in another
  // block.
  ASSERT_EQ(model.Rename({static_cast<std::size_t>(Find(model, L"photo.png") - &model.Row(0))}), 1u);
  // The rename has freed this name, so the write makes a new file rather than replacing the old
  // one.
  FScratch.Write("photo.png", kPng); // someone made a file of the old name
  EXPECT_EQ(model.UndoAll(), 0u);
  // A failed undo leaves the row Renamed and in the rename order, so it can be tried again once
  // the name is free.
  EXPECT_TRUE(model.CanUndo());
  EXPECT_NE(Find(model, L"photo.png")->OutcomeText.find(L"not renamed back"), std::wstring::npos);
  EXPECT_TRUE(fs::exists(FScratch.Root() / "photo.jpg"));
}

// Reads CSV as a spreadsheet does: quoted fields, doubled quotes, CRLF lines.
std::vector<std::vector<std::string>> ReadCsv(std::string Text) {
  // Starts with one empty row, so that fields always have a row to go to. A field is stored when
  // its comma or CRLF is met, so the text must end in CRLF for the last one to be kept.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (quoted) {
      // This has to be tested before the closing quote: of two quotes in a row, the first would
      // otherwise end the field.
      if (c == '"' && i + 1 < Text.size() && Text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
      rows.back().push_back(std::move(field));
      // A moved-from string has no promised content, so it is cleared before the next field
      // begins.
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // The CRLF after the last line has opened a row that gets no fields; it is taken away again.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TEST_F(FolderTest, TheListSavedAsCsvReadsBackRowForRow) {
  auto model = Checked();
  // Renaming first fills the Outcome column and makes Path differ from the folder and name as
  // checked.
  model.Rename(model.AllRenamable());
  const auto file = FScratch.Root() / "list.csv";
  {
    std::ofstream out(file, std::ios::binary);
    model.WriteCsv(out);
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
  // Skips the three bytes of the byte-order mark, which would otherwise become part of the first
  // heading.
  const auto rows = ReadCsv(text.substr(3));
  ASSERT_EQ(rows.size(), 1 + model.ViewCount());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Name", "Folder", "Type", "Description", "Verdict",
                                               "Proposed name", "Outcome", "Path"}));
  for (std::size_t i = 0; i < model.ViewCount(); ++i) {
    const auto& row = model.ViewRow(i);
    // A comma left unquoted would make a ninth field, so the count guards the quoting before
    // single columns are compared.
    ASSERT_EQ(rows[i + 1].size(), 8u) << i;
    EXPECT_EQ(rows[i + 1][0], plat::WideToUtf8(row.Name));
    EXPECT_EQ(rows[i + 1][1], plat::WideToUtf8(row.Folder));
    EXPECT_EQ(rows[i + 1][2], row.TypeName());
    EXPECT_EQ(rows[i + 1][6], plat::WideToUtf8(row.OutcomeText));
    EXPECT_EQ(rows[i + 1][7], plat::WideToUtf8(W(row.Path)));
  }
  // Finds the row by the comma in its name; the heading "Name" has none, so the search passes over
  // it.
  const auto quoted = std::find_if(rows.begin(), rows.end(),
                                   [](const auto& r) { return r[0].find(',') != std::string::npos; });
  ASSERT_NE(quoted, rows.end());
  EXPECT_EQ((*quoted)[0], std::string(kOddStem) + ".png");
  // The proposed name is still there after the rename, and its comma needs quoting as much as the
  // old name's does.
  EXPECT_EQ((*quoted)[5], std::string(kOddStem) + ".jpg");
}

TEST(FolderSummary, CountsAreGroupedAndPartsThatAreNoneLeftOut) {
  // The cases cover plural and singular, a zero count of files that is still shown, two commas in
  // 1,000,000 and none in 999, and each later part left out when it is 0.
  const struct {
    TFolderCounts Counts;
    const wchar_t* Line;
  } cases[] = {
      {{12408, 37, 214, 3}, L"12,408 files \u00B7 37 wrong names \u00B7 214 unknown \u00B7 3 unreadable"},
      {{1, 1, 0, 0}, L"1 file \u00B7 1 wrong name"},
      {{0, 0, 0, 0}, L"0 files"},
      {{1000000, 0, 0, 1}, L"1,000,000 files \u00B7 1 unreadable"},
      {{999, 0, 5, 0}, L"999 files \u00B7 5 unknown"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SummaryLine(c.Counts), c.Line);
}

TEST(FolderLines, JsonLinesAndErrorLinesOfTheRunBecomeRows) {
  // A relative root that need not exist: the lines below are turned into rows from their text
  // alone.
  const fs::path root = fs::path("root");
  const auto rootText = plat::WideToUtf8(W(root));
  // The second character of "a" joined to "b" is the system's separator. A backslash must be
  // doubled inside a JSON string, hence the extra one in the line below.
  const auto sep = plat::WideToUtf8(W(fs::path("a") / "b")).substr(1, 1);
  // Escapes, a character outside the BMP as a surrogate pair, the evidence object skipped whole.
  const auto row =
      RowFromJson("{\"path\":\"" + rootText + sep + (sep == "\\" ? "\\" : "") + "d\\u00e9j\\u00e0 " +
                      "\\ud83d\\ude00.png\",\"type\":\"jpeg\",\"description\":\"JPEG \\\"image\\\"\","
                      "\"signature_type\":\"jpeg\",\"evidence\":{\"offset\":0,\"bytes\":\"ffd8ff\"},"
                      "\"extension_matches\":false,\"would_rename_to\":\"x.jpg\"}",
                  root);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->Name, L"d\u00e9j\u00e0 \U0001F600.png");
  EXPECT_EQ(row->Answer(), row->Format->Description); // the catalogue's own words, not a copy
  // The file lies directly in the root, so nothing is left once the root is taken off its folder.
  EXPECT_EQ(row->Folder, L"");
  EXPECT_EQ(row->Kind, TRowKind::Wrong);
  EXPECT_EQ(row->TypeName(), "jpeg");
  EXPECT_EQ(row->FileType, vex::TFileType::JPEG);
  // In turn: nothing at all, no JSON, an object without "type", one that is never closed although
  // both needed members were read, and an array.
  for (const char* junk : {"", "not json", "{\"path\":\"x\"}", "{\"path\":\"x\",\"type\":\"jpeg\"", "[1,2]"})
    EXPECT_FALSE(RowFromJson(junk, root).has_value()) << junk;

#ifdef _WIN32
  // Backslashes separate folders there ("\\temp" is no tab), and names hold no control characters.
  const std::string escaped = "temp.bin";
  const std::wstring name = L"temp.bin";
#else
  // The line holds the tab as a backslash and a t, and the backslash as two; reading it must give
  // back one character for each.
  const std::string escaped = "f\\tg\\\\h.bin";
  const std::wstring name = L"f\tg\\h.bin";
#endif
  // The line feed at the end belongs to the line and must not show up in the message.
  const auto note = NoteFromCli("sigrove-cli: " + rootText + sep + escaped + ": Access is denied\n", root);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(W(note->Path.filename()), name);
  EXPECT_EQ(note->Message, "Access is denied");
  const auto unreadable = UnreadableRow(*note, root);
  EXPECT_EQ(unreadable.Kind, TRowKind::Unreadable);
  EXPECT_EQ(unreadable.Answer(), L"Access is denied");
  // Nothing was recognised in a file that could not be read, so there is no identity for a rename
  // to check against.
  EXPECT_FALSE(unreadable.Identity().has_value());
  // This has the right beginning, but no path under the root follows, so it must not become a row
  // for a file.
  EXPECT_FALSE(NoteFromCli("sigrove-cli: cannot write the output: closed", root).has_value());
  EXPECT_FALSE(NoteFromCli("something else", root).has_value());

  // The identity a rename checks against comes back from the names the line carries.
  const auto identity = IdentityOf("jpeg", "jpeg");
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->Format->ShortName, L"jpeg");
  // A valid signature name does not make up for an unknown type; both have to be found.
  EXPECT_FALSE(IdentityOf("no such type", "jpeg").has_value());
}

TEST(FolderCheckRun, CancelStopsTheRunAndKeepsWhatWasHandedOver) {
  TScratch scratch;
  constexpr int kFiles = 4000;
  // Half the files are JPEGs with a .png name. There are far more files than one batch of 64
  // holds, so the cancel has work left to stop.
  for (int i = 0; i < kFiles; ++i)
    scratch.Write("file" + std::to_string(i) + ".png", i % 2 ? kPng : kJpeg);
  std::vector<TFolderRow> kept;
  std::atomic<int> wakes{0};
  TFolderCheck::TOptions options;
  options.BatchRows = 64;
  options.Gather = std::chrono::milliseconds(0);
  options.ExtraArguments = {"-j2"};
  // The callback is handed to the constructor, before the object has a name to be called by, so it
  // reaches the check through this pointer.
  TFolderCheck* self = nullptr;
  std::mutex started;
  // The first wake may come while the constructor is still running. Holding the mutex until self
  // is set makes the callback wait instead of using a null pointer.
  started.lock();
  TFolderCheck check(
      scratch.Root(),
      [&] {
        // The first hand-over cancels: what waits then is kept, nothing after it arrives.
        if (wakes.fetch_add(1) == 0) {
          std::lock_guard wait(started);
          self->Cancel();
        }
      },
      options);
  self = &check;
  started.unlock();
  check.Wait();
  EXPECT_TRUE(check.Cancelled());
  EXPECT_EQ(check.ExitCode(), cli::ExitWriteFailed);
  EXPECT_TRUE(check.Take(kept));
  EXPECT_GE(kept.size(), 1u);
  // Fewer rows than files shows that the run really stopped early, and at least one shows that the
  // batch handed over before the cancel was kept.
  EXPECT_LT(kept.size(), static_cast<std::size_t>(kFiles));
  EXPECT_LT(check.Found(), static_cast<std::size_t>(kFiles));
  std::set<fs::path> unique;
  for (const auto& row : kept)
    unique.insert(row.Path);
  // A path that came twice would shrink the set, so equal sizes mean that no row was handed over a
  // second time.
  EXPECT_EQ(unique.size(), kept.size());
}

TEST(FolderCheckRun, RowsArriveInBatchesAndAFileChangingMeanwhileIsAnsweredAsItWasRead) {
  TScratch scratch;
  constexpr int kFiles = 600;
  // Every third file, 200 of the 600, starts as a JPEG with a wrong name; the rest fit.
  for (int i = 0; i < kFiles; ++i)
    scratch.Write("f" + std::to_string(i) + ".png", i % 3 ? kPng : kJpeg);
  std::atomic<int> wakes{0};
  std::atomic<bool> changing{true};
  // Files rewritten, removed and added while the check walks them.
  std::thread writer([&] {
    for (int round = 0; changing.load() && round < 2000; ++round) {
      const auto name = "f" + std::to_string(round % kFiles) + ".png";
      // As 600 is a multiple of 3, a given file always gets the same treatment: f0, f3 and so on
      // are removed, and the others turn into JPEG or noise by whether their number is odd.
      if (round % 3 == 0) {
        std::error_code ignored;
        fs::remove(scratch.Root() / name, ignored);
      } else {
        scratch.Write(name, round % 2 ? kJpeg : kNoise);
      }
      // New names appear as well, at most 400 over 2000 rounds, so the number of rows cannot be
      // known and only lower bounds are tested.
      if (round % 5 == 0) scratch.Write("new" + std::to_string(round) + ".png", kJpeg);
    }
  });
  TFolderCheck::TOptions options;
  options.BatchRows = 50;
  TFolderCheck check(
      scratch.Root(), [&] { wakes.fetch_add(1); }, options);
  check.Wait();
  // The writer must be stopped and joined before the renames below, so that nothing but the model
  // moves files when their outcomes are compared with the disk.
  changing.store(false);
  writer.join();
  std::vector<TFolderRow> rows;
  EXPECT_TRUE(check.Take(rows));
  EXPECT_GE(rows.size(), 1u);
  // Never one hand-over per file: without a Take between them, one wake for all of it.
  EXPECT_LE(wakes.load(), 2);
  TFolderModel model(scratch.Root());
  model.Add(std::move(rows));
  // Each row adds one to Files whatever its kind, so the two must agree even for a folder that
  // changed during the check.
  EXPECT_EQ(model.Counts().Files, model.RowCount());
  // Renaming what changed since is refused or done safely; nothing is lost.
  model.Rename(model.AllRenamable());
  // How many renames succeed depends on timing, so just this is tested: a row that says Renamed
  // has a file at its new path.
  for (std::size_t i = 0; i < model.RowCount(); ++i) {
    const auto& row = model.Row(i);
    if (row.Outcome == TOutcome::Renamed) {
      EXPECT_TRUE(fs::exists(row.Path)) << plat::WideToUtf8(W(row.Path));
    }
  }
  model.UndoAll();
}

} // namespace
} // namespace app
