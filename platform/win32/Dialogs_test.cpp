/*
 * Tests the filter conversion directly and the dialog itself by running it for real. Execute
 * blocks its caller until the dialog closes, so a helper thread must be started beforehand to find
 * the dialog and answer it.
 */
#include "platform/win32/Dialogs.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

using namespace plat;

TEST(OpenDialog, FilterBecomesTheSystemsDoubleNulList) {
  using namespace std::string_literals;
  // The expected strings use the s suffix because they contain NULs, at which a plain literal
  // would be cut short.
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"Any file|*", L"Any file\0*\0\0"s},
      {L"Pictures|*.png;*.jpg|Text|*.txt", L"Pictures\0*.png;*.jpg\0Text\0*.txt\0\0"s},
      {L"No pattern", L"No pattern\0*\0\0"s},
      {L"", L"\0"s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TOpenDialog::SystemFilter(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

namespace {

// Answers the next open dialog of this process from another thread: types Name (when given) and confirms,
// or cancels.
class TDialogAnswer {
public:
  explicit TDialogAnswer(std::wstring name) : FName(std::move(name)) {
    FThread = std::thread([this] {
      // Polls up to 1000 times with 10 ms pauses, about ten seconds, then gives up.
      for (int i = 0; i < 1000 && !FDone; ++i) {
        HWND dlg = ::FindWindowW(L"#32770", nullptr);
        DWORD pid = 0;
        if (dlg) ::GetWindowThreadProcessId(dlg, &pid);
        // Another program may have a dialog of the same class open, so the process id is compared
        // too.
        if (dlg && pid == ::GetCurrentProcessId() && ::IsWindowVisible(dlg)) {
          if (FName.empty()) {
            ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
          } else {
            for (int id : {0x47c, 0x480}) // the file name box of either dialog template
              ::SendMessageW(dlg, CDM_SETCONTROLTEXT, WPARAM(id), reinterpret_cast<LPARAM>(FName.c_str()));
            ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
          }
          FDone = true;
          return;
        }
        ::Sleep(10);
      }
    });
  }
  // FDone ends the polling early if no dialog came up. The join is required, since destroying a
  // joinable std::thread ends the program.
  ~TDialogAnswer() {
    FDone = true;
    FThread.join();
  }

private:
  std::wstring FName;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

} // namespace

TEST(OpenDialog, ExecuteAnswersTheUsersChoice) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"sigrove-open-dialog.bin";

  TOpenDialog dialog(nullptr);
  dialog.SetFilter(L"Any file|*");
  {
    TDialogAnswer cancel(L"");
    EXPECT_FALSE(dialog.Execute());
  }
  EXPECT_TRUE(dialog.FileName().empty());
  {
    // The file need not exist: the default options do not ask for it.
    TDialogAnswer type(path);
    ASSERT_TRUE(dialog.Execute());
  }
  // The comparison ignores case, as Windows file names normally do.
  EXPECT_EQ(::CompareStringOrdinal(dialog.FileName().c_str(), -1, path.c_str(), -1, TRUE), CSTR_EQUAL)
      << std::string(dialog.FileName().begin(), dialog.FileName().end());
  ASSERT_EQ(dialog.Files().size(), 1u);
  EXPECT_EQ(dialog.FilterIndex(), 1);
}
