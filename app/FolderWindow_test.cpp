// The folder window under Wine: a folder of a few hundred files of mixed formats, some misnamed, checked
// while the list fills, fixed, undone, saved; the keyboard, the screen reader's list, a folder dropped on
// the window, cancelling in the middle, and the Explorer verb on folders.

#include "app/ExplorerMenu.h"
#include "app/FolderWindow.h"
#include "identify/Vex.Files_test_util.h"
#include "platform/win32/Forms_testutil.h"
#include "theme/Lum.ThemeManager.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>
#include <shlobj.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using plat::test::PumpUntil;
using vex::testing::TBytes;
using vex::testing::TScratch;

const vex::TFormat& Row(std::wstring_view ShortName) {
  // Gives back the catalogue's own entry, not a copy. A misspelt short name throws, so the test
  // stops there instead of going on with the bytes of some other format.
  for (const auto* format : vex::Catalogue())
    if (format->ShortName == ShortName) return *format;
  throw std::runtime_error("no such format");
}

// Every tenth file misnamed (a JPEG named .png, …), some text, some unknown bytes, in three folders.
struct TSample {
  std::size_t Files = 0, Wrong = 0;
};
// The index alone decides each file's folder, format and name, so every run makes the same files
// and a test can work out its numbers: 300 files hold 30 wrong names (3, 13, … 293). The sample
// counts what was written, to be held against what the check reports.
TSample MakeFolder(const TScratch& Scratch, int Count) {
  const std::pair<const wchar_t*, const char*> kinds[] = {
      {L"png", "png"}, {L"jpeg", "jpg"}, {L"pdf", "pdf"}, {L"gif", "gif"}, {L"zip", "zip"}};
  fs::create_directories(Scratch.Root() / "Holiday" / "Beach");
  fs::create_directories(Scratch.Root() / "Mail");
  const fs::path folders[] = {"", "Holiday", fs::path("Holiday") / "Beach", "Mail"};
  TSample sample;
  for (int i = 0; i < Count; ++i) {
    const fs::path folder = folders[i % 4];
    // Four folders and five formats share no factor, so twenty files in a row pass through every
    // pairing of the two.
    const auto& [format, extension] = kinds[static_cast<std::size_t>(i) % 5];
    std::string name = "file " + std::to_string(i);
    // Tested first, so that an index which also fits a later case still counts as misnamed: 153 is
    // a multiple of 17 and 23 a multiple of 23, and both end in 3. An index ending in 3 leaves 3
    // when divided by 5, so these files are GIFs named .zip; file 3 becomes "file 3.zip" in Mail.
    if (i % 10 == 3) {
      // Misnamed: the next kind's extension.
      Scratch.Write(folder / (name + "." + kinds[(static_cast<std::size_t>(i) + 1) % 5].second),
                    vex::FormatSample(Row(format)));
      // Keep this in step with the branch above: the tests place the end of the wrong names in the
      // sorted list by this count.
      ++sample.Wrong;
    } else if (i % 17 == 0) {
      Scratch.Write(folder / (name + ".txt"), {'n', 'o', 't', 'e', 's', '\n'});
    } else if (i % 23 == 0) {
      Scratch.Write(folder / (name + ".dat"), {0x8F, 0x03, 0xA7, 0x00, 0x5C, 0xE1, 0x11, 0x42});
    } else {
      Scratch.Write(folder / (name + "." + extension), vex::FormatSample(Row(format)));
    }
    ++sample.Files;
  }
  return sample;
}

// Sets the thread's keyboard table to show Ctrl held, then puts the old table back. The key must
// be sent, not posted: a posted message would be handled only after the table is restored, and
// would look like the bare key.
void PressWithCtrl(HWND Window, WORD Key) {
  BYTE keys[256], ctrl[256];
  ::GetKeyboardState(keys);
  std::memcpy(ctrl, keys, sizeof keys);
  // The high bit marks a key as down. Both the general and the left Ctrl are set, as they are when
  // the real key is pressed.
  ctrl[VK_CONTROL] = ctrl[VK_LCONTROL] = 0x80;
  ::SetKeyboardState(ctrl);
  ::SendMessageW(Window, WM_KEYDOWN, Key, 0);
  ::SetKeyboardState(keys);
}

void Press(HWND Window, WORD Key) {
  ::SendMessageW(Window, WM_KEYDOWN, Key, 0);
}

class FolderWindowTest : public ::testing::Test {
protected:
  void Open(const fs::path& Root) {
    Form = new TFolderForm(plat::Application, Root);
    // Answers yes to every question and keeps its text, so a test can check both the wording and
    // how many times it was asked.
    Form->Confirm = [this](const plat::String& Question) {
      Questions.push_back(Question);
      return true;
    };
    Form->OnShowFile = [this](const fs::path& File) { Shown.push_back(File); };
    Form->Show();
    // Rows reach the window through messages posted by the check's thread, so the test has to pump
    // messages while it waits; sleeping would leave them in the queue.
    ASSERT_TRUE(PumpUntil([&] { return !Form->Checking(); }, 60000));
  }
  // Runs before the members are destroyed, so the window goes while the folder and the two vectors
  // its callbacks write to still exist. A test that never opened a window deletes null, which does
  // nothing.
  ~FolderWindowTest() override { delete Form; }

  TScratch Scratch;
  TFolderForm* Form = nullptr;
  std::vector<plat::String> Questions;
  std::vector<fs::path> Shown;
};

TEST_F(FolderWindowTest, AFolderIsCheckedFixedAndUndone) {
  const TSample sample = MakeFolder(Scratch, 300);
  Open(Scratch.Root());
  auto& model = Form->Model();
  ASSERT_EQ(model.RowCount(), sample.Files);
  EXPECT_EQ(model.Counts().Wrong, sample.Wrong);
  EXPECT_EQ(Form->Summary->Caption(), SummaryLine(model.Counts()));
  EXPECT_EQ(Form->Status->Caption(), L"Checked 300 files");
  EXPECT_FALSE(Form->Progress->Visible());
  // Wrong names first.
  EXPECT_EQ(model.ViewRow(0).Kind, TRowKind::Wrong);
  // With 30 wrong names, row 29 is the last of them and row 30 the first of another kind, which
  // pins down the border from both sides.
  EXPECT_EQ(model.ViewRow(sample.Wrong - 1).Kind, TRowKind::Wrong);
  EXPECT_NE(model.ViewRow(sample.Wrong).Kind, TRowKind::Wrong);

  // Tick two wrong names from the keyboard and rename them: one question, then each row's outcome.
  const HWND list = Form->List->Handle();
  Form->List->SetFocus();
  Press(list, VK_HOME);
  Press(list, VK_SPACE);
  Press(list, VK_DOWN);
  Press(list, VK_SPACE);
  EXPECT_EQ(model.SelectedCount(), 2u);
  EXPECT_TRUE(Form->RenameSelectedLink->Visible());
  EXPECT_EQ(Form->RenameSelectedLink->Caption(), L"Rename selected (2)");
  Form->RenameSelected();
  ASSERT_EQ(Questions.size(), 1u);
  EXPECT_EQ(Questions[0], L"Rename 2 files?");
  EXPECT_EQ(model.ViewRow(0).OutcomeText, L"Renamed");
  // The row's path has to follow the rename, since the file is no longer found under its old name.
  // The row also keeps its place in the view, so index 0 still means the file ticked above.
  EXPECT_TRUE(fs::exists(model.ViewRow(0).Path));
  EXPECT_EQ(model.Counts().Wrong, sample.Wrong - 2);

  // The rest, with one file changed since it was checked: refused, and the row says why.
  const fs::path changed = model.ViewRow(2).Path;
  // Row 2 is the first wrong name not renamed yet. Write takes a path relative to the scratch
  // folder, hence the conversion.
  Scratch.Write(changed.lexically_relative(Scratch.Root()), {'n', 'o', 'w', ' ', 't', 'e', 'x', 't'});
  Form->RenameAllWrong();
  ASSERT_EQ(Questions.size(), 2u);
  // The question counts the changed file too, 28 in all: the change comes to light only when the
  // rename is tried.
  EXPECT_EQ(Questions[1], L"Rename " + std::to_wstring(sample.Wrong - 2) + L" files?");
  EXPECT_NE(model.ViewRow(2).OutcomeText.find(L"changed"), std::wstring::npos);
  EXPECT_TRUE(fs::exists(changed));
  // Of 30 wrong names, 2 and then 27 were renamed; the refused file keeps its name and stays
  // counted.
  EXPECT_EQ(model.Counts().Wrong, 1u);
  EXPECT_TRUE(Form->UndoLink->Visible());
  EXPECT_TRUE(Form->SaveRenamesLink->Visible());

  // The renames saved as sigrove-cli writes them, and the list as CSV, before the undo.
  const auto renames = Scratch.Root() / "renames.txt";
  ASSERT_TRUE(Form->SaveRenames(renames));
  std::ifstream renamesIn(renames);
  int lines = 0;
  for (std::string line; std::getline(renamesIn, line); ++lines)
    EXPECT_TRUE(line.starts_with("renamed\t")) << line;
  // Both batches are in the list, 2 + 27 = 29 lines; the refused file has none.
  EXPECT_EQ(lines, static_cast<int>(sample.Wrong - 1));
  const auto csv = Scratch.Root() / "list.csv";
  ASSERT_TRUE(Form->SaveList(csv));
  // Binary mode keeps each CR LF as written. Text mode on Windows would turn it into a bare LF,
  // and the count of line ends below would come to zero.
  std::ifstream csvIn(csv, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(csvIn)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"
                               "Name,Folder,"));
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
    ++rows;
  // One line for the header and one for each file, the last line ended as well. The file
  // renames.txt now lies in the same folder but is not counted, as the folder was not checked
  // again.
  EXPECT_EQ(rows, 1 + sample.Files);

  Form->UndoAll();
  // The 29 undone files count as wrong again, together with the one that was never renamed.
  EXPECT_EQ(model.Counts().Wrong, sample.Wrong);
  EXPECT_FALSE(Form->UndoLink->Visible());
  for (std::size_t i = 0; i < model.RowCount(); ++i)
    if (model.Row(i).Outcome == TOutcome::Undone) {
      EXPECT_TRUE(fs::exists(model.Row(i).Path));
    }
}

TEST_F(FolderWindowTest, TheKeyboardMovesTicksSortsAndOpens) {
  MakeFolder(Scratch, 120);
  const std::wstring longName =
      L"a name far too long for its column, kept whole in its tooltip 0123456789.png";
  Scratch.Write(longName, vex::FormatSample(Row(L"png")));
  Open(Scratch.Root());
  EXPECT_FALSE(Form->RenameSelectedLink->Visible()); // nothing ticked: nothing to rename
  auto& model = Form->Model();
  auto* list = Form->List;
  const HWND window = list->Handle();
  list->SetFocus();
  Press(window, VK_END);
  // 120 made files and the long name give 121 rows, so the last place is 120.
  EXPECT_EQ(list->Cursor(), 120);
  EXPECT_GT(list->TopRow(), 0);
  Press(window, VK_HOME);
  EXPECT_EQ(list->Cursor(), 0);
  EXPECT_EQ(list->TopRow(), 0);
  Press(window, VK_NEXT);
  // Page Down moves by the rows that fit whole: with 20 of them the cursor goes from 0 to 20, and
  // Page Up brings it back to 0.
  EXPECT_EQ(list->Cursor(), list->PageRows());
  Press(window, VK_PRIOR);
  EXPECT_EQ(list->Cursor(), 0);
  // Ctrl+A works as a switch: it ticks all 121 rows, rightly named ones included, and clears them
  // when all are ticked.
  PressWithCtrl(window, 'A');
  EXPECT_EQ(model.SelectedCount(), 121u);
  PressWithCtrl(window, 'A');
  EXPECT_EQ(model.SelectedCount(), 0u);
  Press(window, VK_DOWN);
  Press(window, VK_RETURN);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], model.ViewRow(1).Path);

  // The long name is cut in the middle on screen and whole in the tooltip of its row.
  model.SetFilter(TFilter::AllFiles);
  model.SortBy(TColumn::Name, true);
  // The model was changed directly, behind the list's back, so the list has to be told before its
  // rows are used again.
  list->ModelChanged();
  Press(window, VK_HOME);
  ASSERT_EQ(model.ViewRow(0).Name, longName);
  // A fifth of the way across lies in the name column, and half a row below the header is the
  // middle of the first row. This holds because Home has scrolled the list to the top.
  const int nameX = list->Width() / 5, rowY = list->HeaderHeight() + list->RowHeight() / 2;
  plat::test::SendMouse(window, WM_MOUSEMOVE, nameX, rowY);
  EXPECT_EQ(list->Hint(), longName);
  EXPECT_TRUE(list->ShowHint());
  plat::test::SendMouse(window, WM_MOUSEMOVE, nameX, rowY + list->RowHeight());
  EXPECT_EQ(list->Hint(), L""); // a name that fits has none

  // A click on a column's title sorts by it, a second one the other way round.
  model.SortBy(TColumn::Folder, true);
  // The list was sorted by name further up; sorting by folder first makes the next click a change
  // of column, which starts ascending, and not a reversal.
  const int x = list->Width() / 10 + 40, y = list->HeaderHeight() / 2;
  plat::test::SendMouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  plat::test::SendMouse(window, WM_LBUTTONUP, x, y);
  EXPECT_EQ(model.SortColumn(), TColumn::Name);
  EXPECT_TRUE(model.SortAscending());
  plat::test::SendMouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
  plat::test::SendMouse(window, WM_LBUTTONUP, x, y);
  EXPECT_FALSE(model.SortAscending());
}

TEST_F(FolderWindowTest, AScreenReaderReadsAListWhoseItemsNameTheirVerdicts) {
  MakeFolder(Scratch, 60);
  Open(Scratch.Root());
  Form->List->SetFocus();
  IAccessible* object = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(Form->List->Handle(), static_cast<DWORD>(OBJID_CLIENT),
                                         IID_IAccessible, reinterpret_cast<void**>(&object)),
            S_OK);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT role{};
  ASSERT_EQ(object->get_accRole(self, &role), S_OK);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_LIST);
  long count = 0;
  ASSERT_EQ(object->get_accChildCount(&count), S_OK);
  // Only the rows on screen are children, not all 60, so this needs more files than fit on a page.
  EXPECT_EQ(count, Form->List->PageRows());
  VARIANT first{};
  first.vt = VT_I4;
  // Child numbers start at 1 because 0 is the list itself, so child 1 is the view's row 0, a wrong
  // name by the default order.
  first.lVal = 1;
  ASSERT_EQ(object->get_accRole(first, &role), S_OK);
  EXPECT_EQ(role.lVal, ROLE_SYSTEM_LISTITEM);
  BSTR name = nullptr;
  ASSERT_EQ(object->get_accName(first, &name), S_OK);
  const std::wstring spoken(name);
  ::SysFreeString(name);
  EXPECT_NE(spoken.find(L"Rename to "), std::wstring::npos) << plat::WideToUtf8(spoken);
  EXPECT_EQ(spoken, Form->Model().ViewRow(0).SpokenText());
  object->Release();
}

TEST_F(FolderWindowTest, CancelInTheMiddleKeepsTheRowsFoundAndADroppedFolderIsCheckedInstead) {
  MakeFolder(Scratch, 40);
  TScratch big;
  for (int i = 0; i < 3000; ++i)
    big.Write("f" + std::to_string(i) + ".png", vex::FormatSample(Row(L"jpeg")));
  // Made here and not through Open, which would wait until the check had ended and leave nothing
  // to cancel.
  Form = new TFolderForm(plat::Application, big.Root());
  Form->Show();
  // Also stops when the check ends without a row, so that case fails at once on the counts below
  // and not after the full wait.
  ASSERT_TRUE(PumpUntil([&] { return Form->Model().RowCount() > 0 || !Form->Checking(); }, 30000));
  Form->CancelCheck();
  EXPECT_FALSE(Form->Checking());
  const std::size_t kept = Form->Model().RowCount();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 3000u);
  EXPECT_EQ(Form->Status->Caption().rfind(L"Cancelled after ", 0), 0u);
  // Gives messages posted before the cancel time to be delivered, so a late batch of rows would
  // show in the count.
  plat::test::PumpFor(200);
  EXPECT_EQ(Form->Model().RowCount(), kept); // nothing arrives after the cancel

  // A folder dropped on the window is checked in its place.
  const std::wstring files = Scratch.Root().native() + std::wstring(2, L'\0');
  HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + files.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  // The offset from the start of the block to the names, which follow the structure directly.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), files.data(),
              files.size() * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  ::SendMessageW(Form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Checking(); }, 30000));
  // Exactly 40, not 40 on top of the rows kept from the cancelled check: the list started empty.
  EXPECT_EQ(Form->Model().RowCount(), 40u);
  EXPECT_EQ(Form->Model().Root(), Scratch.Root());
}

TEST_F(FolderWindowTest, TheListAndTheSummaryFollowALightOrDarkTheme) {
  MakeFolder(Scratch, 30);
  Open(Scratch.Root());
  auto* list = Form->List;
  // Repaints the list and reads one pixel from its own buffer, so other windows lying over it on
  // the screen cannot change the result.
  const auto interior = [&] {
    list->Invalidate();
    plat::test::PumpFor(50);
    plat::TBitmap shot(list->Width(), list->Height(), plat::TPixelFormat::pf32bit);
    ::BitBlt(shot.Canvas().Handle(), 0, 0, list->Width(), list->Height(),
             list->BufferBitmap().Canvas().Handle(), 0, 0, SRCCOPY);
    // Right of the text, below the last row: the list's own background.
    return plat::test::PixelOf(shot, list->Width() - list->Width() / 8, list->Height() - 3);
  };
  // The theme manager is shared by the whole process, so the mode is put back at the end. The
  // checks between are EXPECT, which lets a failing test still reach that line.
  const auto mode = lum::ThemeManager->DarkThemeMode();
  lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::ForceDark);
  // The new colours may take a few paints to arrive, so the pixel is polled. The result is not
  // tested here; the next line reports the colour actually found.
  PumpUntil([&] { return interior() == plat::MakeColor(0x2B, 0x2B, 0x2B); }, 3000);
  EXPECT_EQ(interior(), plat::MakeColor(0x2B, 0x2B, 0x2B));
  EXPECT_EQ(Form->Summary->Font().Color(), lum::ThemeManager->SystemColor->ForeGround());
  lum::ThemeManager->SetDarkThemeMode(lum::FXDarkSetting::ForceLight);
  PumpUntil([&] { return interior() == plat::MakeColor(0xFB, 0xFB, 0xFB); }, 3000);
  EXPECT_EQ(interior(), plat::MakeColor(0xFB, 0xFB, 0xFB));
  EXPECT_EQ(Form->Summary->Font().Color(), lum::ThemeManager->SystemColor->ForeGround());
  lum::ThemeManager->SetDarkThemeMode(mode);
}

TEST(FolderCommandLine, FolderArgumentIsTakenOutOfThePaths) {
  std::vector<plat::String> args = {L"a.png", L"--folder", L"C:\\photos", L"b.png"};
  EXPECT_EQ(TakeFolderArgument(args), L"C:\\photos");
  EXPECT_EQ(args, (std::vector<plat::String>{L"a.png", L"b.png"}));
  std::vector<plat::String> none = {L"a.png"};
  EXPECT_EQ(TakeFolderArgument(none), L"");
  EXPECT_EQ(none.size(), 1u);
  // A flag with no path after it gives an empty path and is still taken out, so it is not left
  // behind to be read as a file name.
  std::vector<plat::String> last = {L"--folder"};
  EXPECT_EQ(TakeFolderArgument(last), L"");
  EXPECT_TRUE(last.empty());
}

TEST(FolderExplorerVerb, WrittenAndRemovedWithTheFileVerb) {
  const plat::String exe = L"C:\\Program Files\\Sigrove\\Sigrove.exe";
  RegisterExplorerMenu(exe);
  HKEY key = nullptr;
  const std::wstring command = std::wstring(ExplorerFolderVerbKey) + L"\\command";
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, command.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // Filled with zeros because the registry does not promise a terminating null on the strings it
  // returns. The size passed along is in bytes, not characters.
  wchar_t value[512] = {};
  DWORD size = sizeof value;
  EXPECT_EQ(::RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  // Both paths are quoted, so a space in the program's path or the folder's does not split it into
  // two arguments.
  EXPECT_STREQ(value, L"\"C:\\Program Files\\Sigrove\\Sigrove.exe\" --folder \"%1\"");
  UnregisterExplorerMenu();
  EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, ExplorerFolderVerbKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // The parent key has to go as well once it is empty. This holds only where the user has no other
  // verb registered on folders.
  EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory\\shell", 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

} // namespace
} // namespace app
