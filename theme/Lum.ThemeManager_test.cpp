#include "theme/Lum.ThemeManager.h"

#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <thread>

namespace lum {
namespace {

const wchar_t* const PersonalizeKey = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t* const DwmKey = L"\\Software\\Microsoft\\Windows\\DWM";

constexpr TColor Rgb(int R, int G, int B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}

// Holds one registry value for a test and puts back what was there before (or removes it).
class RegistryValue {
public:
  RegistryValue(const wchar_t* Key, const wchar_t* Name) : FKey(Key), FName(Name) {
    plat::TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (Reg.OpenKey(FKey, false) && Reg.ValueExists(FName)) {
      FSaved.emplace();
      Reg.ReadRaw(FName, FSaved->first, FSaved->second);
    }
  }
  ~RegistryValue() {
    plat::TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (!Reg.OpenKey(FKey, true)) return;
    if (FSaved)
      Reg.WriteRaw(FName, FSaved->first.data(), FSaved->first.size(), FSaved->second);
    else
      Reg.DeleteValue(FName);
  }
  void WriteDword(std::uint32_t Value) {
    plat::TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(FKey, true));
    Reg.WriteRaw(FName, &Value, sizeof Value, REG_DWORD);
  }
  void WriteText(const String& Value) {
    plat::TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(FKey, true));
    Reg.WriteString(FName, Value);
  }
  void Remove() {
    plat::TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (Reg.OpenKey(FKey, false)) Reg.DeleteValue(FName);
  }

private:
  String FKey, FName;
  std::optional<std::pair<std::vector<std::uint8_t>, DWORD>> FSaved;
};

// A themed form that counts the updates it is sent.
class ThemedForm : public plat::TForm, public FXControl {
public:
  ThemedForm() : plat::TForm(nullptr) {}
  bool IsContainer() override { return true; }
  void UpdateTheme(bool UpdateChildren) override {
    ++Updates;
    EXPECT_TRUE(UpdateChildren);
  }
  TColor Background() override { return 0; }
  int Updates = 0;
};

// Serves the main thread's messages (the watch's hand-overs, timers) for about Ms milliseconds, or until
// Done answers true.
template <class F> bool PumpUntil(int Ms, F Done) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < End) {
    plat::Application->ProcessMessages();
    if (Done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Done();
}
// Waits for something the manager is expected to do: the limit only keeps a broken build from hanging, it
// is far beyond what a slow machine needs.
constexpr int Patience = 20000;

// Serves the main thread's messages until a timer of 100 ms, started now, has ticked Ticks times: whatever
// the manager was handed meanwhile has had as long to act, however loaded the machine is.
void PumpTicks(int Ticks) {
  int Seen = 0;
  plat::TTimer Witness(nullptr);
  Witness.OnTimer = [&](plat::TObject*) { ++Seen; };
  Witness.SetInterval(100);
  EXPECT_TRUE(PumpUntil(Patience, [&] { return Seen >= Ticks; })) << "the timers stopped ticking";
}

class ThemeManagerTest : public ::testing::Test {
protected:
  // A poll that fails reports to the application, whose plain report is a modal message box that nobody
  // here would close. Such a failure is a test's failure, not a hang (another program that writes the
  // setting meanwhile can cause one). The handler is put back however the test ends: a test's own one
  // captures its locals.
  void SetUp() override {
    plat::Application->OnException = [](plat::TObject*, std::exception_ptr E) {
      try {
        std::rethrow_exception(E);
      } catch (const plat::Exception& X) {
        ADD_FAILURE() << "reported by the theme manager: " << testing::PrintToString(X.Message());
      } catch (...) {
        ADD_FAILURE() << "reported by the theme manager";
      }
    };
  }
  void TearDown() override { plat::Application->OnException = nullptr; }

  RegistryValue LightTheme{PersonalizeKey, L"AppsUseLightTheme"};
  RegistryValue Accent{DwmKey, L"AccentColor"};
};

TEST_F(ThemeManagerTest, ModeAndColoursComeFromTheSystemAtCreation) {
  LightTheme.WriteDword(0);
  {
    FXThemeManager M;
    EXPECT_TRUE(M.DarkTheme());
    EXPECT_EQ(M.DarkThemeMode(), FXDarkSetting::Auto);
    EXPECT_EQ(M.SystemColor->BackGround(), 2105376u);
    EXPECT_EQ(M.SystemColor->ForeGround(), 16777215u);
    EXPECT_EQ(M.SystemColor->BackGroundInterior(), 2829099u);
    EXPECT_EQ(M.GetThemePrimaryColor(), 0u);
    EXPECT_EQ(M.FormFont(), L"Segoe UI");
    EXPECT_EQ(M.FormFontHeight(), 22);
    EXPECT_EQ(M.LargeFontHeight(), -20);
    EXPECT_FALSE(M.Designing());
    EXPECT_FALSE(M.LegacyFontColor());
  }
  struct Case {
    std::optional<std::uint32_t> Value;
    bool Dark;
  } Cases[] = {{1, false}, {2, true}, {std::nullopt, false}};
  for (const auto& C : Cases) {
    if (C.Value)
      LightTheme.WriteDword(*C.Value);
    else
      LightTheme.Remove();
    FXThemeManager M;
    EXPECT_EQ(M.DarkTheme(), C.Dark) << (C.Value ? int(*C.Value) : -1);
    EXPECT_EQ(M.SystemColor->BackGround(), C.Dark ? 2105376u : 15987699u);
  }
  // An unreadable setting counts as a missing one rather than stopping the program at start.
  LightTheme.WriteText(L"0");
  FXThemeManager M;
  EXPECT_FALSE(M.DarkTheme());
}

TEST_F(ThemeManagerTest, AccentAndItsInteractionStates) {
  LightTheme.WriteDword(1);
  Accent.WriteDword(0xFFD77800u); // alpha, blue 215, green 120, red 0
  FXThemeManager M;
  EXPECT_TRUE(M.AutoAccentColor());
  EXPECT_EQ(M.AccentColor(), Rgb(50, 170, 255));
  EXPECT_EQ(M.SystemAccentInteractStates->None(), Rgb(50, 170, 255));
  EXPECT_EQ(M.SystemAccentInteractStates->Hover(), Rgb(75, 195, 255));
  EXPECT_EQ(M.SystemAccentInteractStates->Press(), Rgb(25, 145, 230));
  EXPECT_EQ(M.SystemAccentInteractStates->Accent(), 0u);
  EXPECT_EQ(M.SystemColor->Accent(), Rgb(50, 170, 255));
  EXPECT_EQ(M.SystemColorSet->Accent(), Rgb(50, 170, 255));
  EXPECT_EQ(M.SystemGrayControl->Accent(), Rgb(50, 170, 255));
  EXPECT_EQ(M.SystemGrayControl->GetColor(false, FXControlState::Hover), 10461087u);
  EXPECT_EQ(M.FSystemToolTip->Accent(), 13924352u);

  const FXSingleColorStateSet* States = M.SystemAccentInteractStates.get();
  M.SetAccentColor(Rgb(100, 0, 0));
  EXPECT_FALSE(M.AutoAccentColor());
  EXPECT_EQ(M.SystemColor->Accent(), Rgb(100, 0, 0));
  EXPECT_EQ(States->Press(), Rgb(75, 0, 0)); // the same set object, refreshed in place
  Accent.WriteDword(0x00102030u);            // no alpha: red 0x30, green 0x20, blue 0x10
  M.SetAutoAccentColor(false);
  EXPECT_EQ(M.AccentColor(), Rgb(100, 0, 0));
  M.SetAutoAccentColor(true);
  EXPECT_EQ(M.AccentColor(), Rgb(0x30 + 50, 0x20 + 50, 0x10 + 50));

  Accent.Remove();
  M.UpdateColors();
  EXPECT_EQ(M.AccentColor(), Rgb(50, 170, 255)); // the default accent, lightened
  Accent.WriteText(L"red");
  M.UpdateColors();
  EXPECT_EQ(M.AccentColor(), Rgb(50, 170, 255)); // unreadable counts as missing
}

TEST_F(ThemeManagerTest, ForcedModesSwitchAtOnceAndNotifyEachThemedFormOnce) {
  LightTheme.WriteDword(1);
  FXThemeManager M;
  ThemedForm A, B;
  plat::TForm Plain(nullptr);

  M.SetDarkThemeMode(FXDarkSetting::ForceDark);
  EXPECT_TRUE(M.DarkTheme());
  EXPECT_EQ(M.SystemColor->BackGround(), 2105376u);
  EXPECT_EQ(A.Updates, 1);
  EXPECT_EQ(B.Updates, 1);
  M.SetDarkThemeMode(FXDarkSetting::ForceDark); // no change: no update
  EXPECT_EQ(A.Updates, 1);

  // The system flips while forced: nothing follows.
  LightTheme.WriteDword(0);
  PumpTicks(3);
  LightTheme.WriteDword(1);
  PumpTicks(3);
  EXPECT_TRUE(M.DarkTheme());
  EXPECT_EQ(A.Updates, 1);

  M.SetDarkThemeMode(FXDarkSetting::ForceLight);
  EXPECT_FALSE(M.DarkTheme());
  EXPECT_EQ(M.SystemColor->BackGround(), 15987699u);
  EXPECT_EQ(A.Updates, 2);

  LightTheme.WriteDword(0);
  M.SetDarkThemeMode(FXDarkSetting::Auto); // not re-read at once
  EXPECT_FALSE(M.DarkTheme());
  EXPECT_EQ(A.Updates, 2);
  EXPECT_TRUE(PumpUntil(Patience, [&] { return M.DarkTheme(); })); // the next tick does
  EXPECT_EQ(A.Updates, 3);
  EXPECT_EQ(B.Updates, 3);
}

TEST_F(ThemeManagerTest, ASystemFlipIsFollowedAtOnce) {
  LightTheme.WriteDword(1);
  FXThemeManager M;
  ThemedForm A;
  A.Show();
  ThemedForm B;
  plat::TForm Plain(nullptr);
  ASSERT_FALSE(M.DarkTheme());
  PumpTicks(3);
  EXPECT_EQ(A.Updates, 0);

  LightTheme.WriteDword(0);
  const auto Start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil(Patience, [&] { return A.Updates > 0; }));
  const auto Seen = std::chrono::steady_clock::now() - Start;
  EXPECT_TRUE(M.DarkTheme());
  EXPECT_EQ(M.SystemColor->BackGround(), 2105376u);
  PumpTicks(3); // later ticks find nothing new
  EXPECT_EQ(A.Updates, 1);
  EXPECT_EQ(B.Updates, 1);
  std::printf("flip followed after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Seen).count()));

  // Set directly in Auto mode, the mode lasts only until the system is read again: within one tick of
  // 100 ms the system's dark mode is back, and every form hears of both changes.
  M.SetDarkTheme(false);
  EXPECT_FALSE(M.DarkTheme());
  EXPECT_EQ(A.Updates, 2);
  PumpTicks(1);
  EXPECT_TRUE(M.DarkTheme());
  EXPECT_EQ(A.Updates, 3);
  PumpTicks(3); // and stays
  EXPECT_TRUE(M.DarkTheme());
  EXPECT_EQ(A.Updates, 3);
}

const wchar_t* const ForeignDataVar = L"SIGROVE_TEST_FOREIGN_WINDOW_DATA";
const wchar_t* const ForeignTagVar = L"SIGROVE_TEST_FOREIGN_WINDOW_TAG";

String EnvironmentValue(const wchar_t* Name) {
  wchar_t Buffer[128];
  const DWORD Length = ::GetEnvironmentVariableW(Name, Buffer, 128);
  return Length > 0 && Length < 128 ? String(Buffer, Length) : String();
}

// Run by FormsOfAnotherProcessAreNotTakenForOurs in a process of its own (skipped otherwise): a top-level
// window with the form library's class name whose window data is an address the parent chose.
TEST(ThemeManagerForeignWindow, DISABLED_Holder) {
  const String Data = EnvironmentValue(ForeignDataVar);
  const String Tag = EnvironmentValue(ForeignTagVar);
  if (Data.empty() || Tag.empty()) GTEST_SKIP() << "runs only as the helper process";
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = ::DefWindowProcW;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.lpszClassName = L"SigroveControlForeign";
  ASSERT_TRUE(::RegisterClassExW(&Class));
  HWND Wnd = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, Class.lpszClassName, L"", WS_POPUP, 0, 0,
                               20, 20, nullptr, nullptr, Class.hInstance, nullptr);
  ASSERT_TRUE(Wnd);
  ::SetWindowLongPtrW(Wnd, GWLP_USERDATA, static_cast<LONG_PTR>(std::wcstoull(Data.c_str(), nullptr, 16)));
  ::ShowWindow(Wnd, SW_SHOWNOACTIVATE);
  HANDLE Ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, (L"SigroveForeignReady" + Tag).c_str());
  HANDLE Quit = ::OpenEventW(SYNCHRONIZE, FALSE, (L"SigroveForeignQuit" + Tag).c_str());
  ASSERT_TRUE(Ready && Quit);
  ::SetEvent(Ready);
  ::WaitForSingleObject(Quit, 120000); // the parent ends it; the limit only bounds a parent that died
  ::DestroyWindow(Wnd);
  ::CloseHandle(Ready);
  ::CloseHandle(Quit);
}

// Another running copy of the program has forms of the same window class. Their window data is an
// address in that process: taken for one of ours it is garbage (a crash when asked for its type) or, as
// here, the address of another live form of ours, which is then notified twice and a third never.
TEST_F(ThemeManagerTest, FormsOfAnotherProcessAreNotTakenForOurs) {
  LightTheme.WriteDword(1);
  FXThemeManager M;
  M.SetDarkThemeMode(FXDarkSetting::ForceLight); // the registry flips of other programs do not matter here
  ThemedForm A;
  A.Show();
  ThemedForm B;

  const String Tag = std::to_wstring(::GetCurrentProcessId());
  HANDLE Ready = ::CreateEventW(nullptr, TRUE, FALSE, (L"SigroveForeignReady" + Tag).c_str());
  HANDLE Quit = ::CreateEventW(nullptr, TRUE, FALSE, (L"SigroveForeignQuit" + Tag).c_str());
  ASSERT_TRUE(Ready && Quit);
  wchar_t Address[32];
  std::swprintf(
      Address, 32, L"%llx",
      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(static_cast<plat::TWinControl*>(&A))));
  wchar_t Exe[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, Exe, MAX_PATH), 0u);
  String Command =
      L"\"" + String(Exe) +
      L"\" --gtest_also_run_disabled_tests --gtest_filter=ThemeManagerForeignWindow.DISABLED_Holder";
  SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
  HANDLE Null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit,
                              OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = Null;
  Startup.hStdOutput = Null;
  Startup.hStdError = Null;
  PROCESS_INFORMATION Process{};
  ::SetEnvironmentVariableW(ForeignDataVar, Address);
  ::SetEnvironmentVariableW(ForeignTagVar, Tag.c_str());
  const BOOL Started = ::CreateProcessW(nullptr, Command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &Startup, &Process);
  ::SetEnvironmentVariableW(ForeignDataVar, nullptr);
  ::SetEnvironmentVariableW(ForeignTagVar, nullptr);
  ::CloseHandle(Null);
  DWORD Woke = WAIT_FAILED;
  if (Started) {
    HANDLE Waits[] = {Ready, Process.hProcess};
    Woke = ::WaitForMultipleObjects(2, Waits, FALSE, 120000); // bounds a hang only
    if (Woke == WAIT_OBJECT_0) M.NotifyUpdate();
    ::SetEvent(Quit);
    if (::WaitForSingleObject(Process.hProcess, 120000) != WAIT_OBJECT_0)
      ::TerminateProcess(Process.hProcess, 1);
    ::CloseHandle(Process.hThread);
    ::CloseHandle(Process.hProcess);
  }
  ::CloseHandle(Ready);
  ::CloseHandle(Quit);
  ASSERT_TRUE(Started) << "the helper process could not be started";
  ASSERT_EQ(Woke, WAIT_OBJECT_0) << "the helper process did not make its window";
  EXPECT_EQ(A.Updates, 1);
  EXPECT_EQ(B.Updates, 1);
}

TEST_F(ThemeManagerTest, AnUnreadableSettingCountsAsMissingWithoutAWord) {
  LightTheme.WriteDword(0);
  FXThemeManager M;
  ThemedForm A;
  ASSERT_TRUE(M.DarkTheme());
  int Reports = 0;
  plat::Application->OnException = [&](plat::TObject*, std::exception_ptr) { ++Reports; };
  LightTheme.WriteText(L"dark"); // of the wrong type: missing, so light
  EXPECT_TRUE(PumpUntil(Patience, [&] { return !M.DarkTheme(); }));
  LightTheme.WriteDword(0);
  EXPECT_TRUE(PumpUntil(Patience, [&] { return M.DarkTheme(); }));
  LightTheme.WriteText(L"light");
  EXPECT_TRUE(PumpUntil(Patience, [&] { return !M.DarkTheme(); }));
  M.SystemSettingsChanged(); // as the settings message does
  PumpTicks(3);
  EXPECT_FALSE(M.DarkTheme());
  EXPECT_EQ(A.Updates, 3);
  EXPECT_EQ(Reports, 0);
}

TEST_F(ThemeManagerTest, MeasuredUpdatesComeOncePerSecondAndTheLastIsNeverLost) {
  LightTheme.WriteDword(1);
  const TDateTime Second = 1.0 / 86400.0;
  TDateTime Clock = 45000.0;
  FXThemeManager M([&] { return Clock; });
  ThemedForm A;

  Clock += 0.9 * Second; // right after creation: not now, but when the second is over
  M.MeasuredUpdateSettings();
  EXPECT_EQ(A.Updates, 0);
  EXPECT_TRUE(M.UpdatePending());
  M.MeasuredUpdateSettings(); // the same burst: still one update to come
  EXPECT_TRUE(PumpUntil(Patience, [&] { return A.Updates > 0; }));
  PumpTicks(3);
  EXPECT_EQ(A.Updates, 1);
  EXPECT_FALSE(M.UpdatePending());

  Clock += 1.0 * Second; // a whole second after that update: at once
  M.MeasuredUpdateSettings();
  EXPECT_EQ(A.Updates, 2);
  EXPECT_DOUBLE_EQ(M.LastUpdate, Clock);
  EXPECT_FALSE(M.UpdatePending());
  Clock += 0.5 * Second; // half a second later: one trailing update
  M.MeasuredUpdateSettings();
  EXPECT_EQ(A.Updates, 2);
  EXPECT_TRUE(PumpUntil(Patience, [&] { return A.Updates == 3; }));

  Clock += 1.2 * Second;
  M.MeasuredUpdateSettings();
  Clock += 1.2 * Second;
  M.MeasuredUpdateSettings();
  EXPECT_EQ(A.Updates, 5);
  PumpTicks(3);
  EXPECT_EQ(A.Updates, 5);
}

// Accent changes written one after another, faster than one a second, as the colorization message's
// source sends them: the last colour wins, within a second of the last change, seen without any message.
TEST_F(ThemeManagerTest, ABurstOfAccentChangesEndsOnTheLastColour) {
  LightTheme.WriteDword(1);
  Accent.WriteDword(0xFF0000FFu); // red
  FXThemeManager M;
  ThemedForm A;
  ASSERT_EQ(M.AccentColor(), Rgb(255, 50, 50));
  Accent.WriteDword(0xFF00FF00u); // green
  ASSERT_TRUE(PumpUntil(Patience, [&] { return M.AccentColor() == Rgb(50, 255, 50); }));
  Accent.WriteDword(0xFFFF0000u); // blue, inside the second after the green update
  M.MeasuredUpdateSettings();     // the colorization message as well
  Accent.WriteDword(0xFF00FFFFu); // yellow
  const auto Last = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil(Patience, [&] { return M.AccentColor() == Rgb(255, 255, 50); }));
  std::printf("last accent applied after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - Last)
                                         .count()));
  PumpTicks(3);
  EXPECT_EQ(M.AccentColor(), Rgb(255, 255, 50));
  EXPECT_EQ(M.SystemColor->Accent(), Rgb(255, 255, 50));
  EXPECT_LE(A.Updates, 3);
}

TEST_F(ThemeManagerTest, DesigningManagerStaysLightWithoutWatching) {
  LightTheme.WriteDword(0);
  EXPECT_FALSE(IsDesigning());
  SetActiveStyleName(L"mountain_mist");
  EXPECT_FALSE(IsDesigning());
  SetActiveStyleName(L"Mountain_Mist");
  EXPECT_TRUE(IsDesigning());
  {
    FXThemeManager M;
    EXPECT_TRUE(M.Designing());
    EXPECT_FALSE(M.DarkTheme());
    EXPECT_EQ(M.DarkThemeMode(), FXDarkSetting::Auto);
    PumpTicks(3);
    EXPECT_FALSE(M.DarkTheme());
  }
  SetActiveStyleName(L"Windows");
}

TEST_F(ThemeManagerTest, ExtractColorFollowsTheGlobalMode) {
  FXCompleteColorSets Complete;
  FXColorSets Plain;
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceDark);
  EXPECT_EQ(ExtractColor(Complete, FXColorKind::Foreground), 16777215u);
  EXPECT_EQ(ExtractColor(Complete, FXColorKind::Background), 2105376u);
  EXPECT_EQ(ExtractColor(Complete, FXColorKind::BackGroundInterior), 2829099u);
  EXPECT_EQ(ExtractColor(Complete, FXColorKind::Accent), 13924352u);
  EXPECT_EQ(ExtractColor(Plain, FXColorKind::BackGroundInterior), 0u);
  ThemeManager->SetDarkThemeMode(FXDarkSetting::ForceLight);
  EXPECT_EQ(ExtractColor(Complete, FXColorKind::Foreground), 1776410u);
  EXPECT_EQ(ExtractColor(Complete, FXColorKind::BackGroundInterior), 16514043u);
  EXPECT_EQ(ExtractColor(Plain, FXColorKind::BackGroundInterior), 0u);
  EXPECT_EQ(ExtractColor(Plain, static_cast<FXColorKind>(4)), 0u);
  // Left forced: the global manager must not follow the registry flips of other tests and send their
  // forms updates of its own.
}

TEST_F(ThemeManagerTest, LoadColorSetAssignsByNameAndIconFontFallsBack) {
  FXThemeManager M;
  M.SetDarkThemeMode(FXDarkSetting::ForceDark);
  FXCompleteColorSet Resolved;
  M.LoadColorSet(Resolved);
  EXPECT_EQ(Resolved.BackGround(), 2105376u);
  EXPECT_EQ(Resolved.BackGroundInterior(), 2829099u);
  FXCompleteColorSets Both;
  Both.SetLightBackGround(1);
  M.LoadColorSet(Both);
  EXPECT_EQ(Both.LightBackGround(), 15987699u);
  EXPECT_EQ(Both.Accent(), M.AccentColor());

  EXPECT_EQ(FXThemeManager::IconFontFrom({L"Arial", L"Segoe MDL2 Assets"}), L"Segoe MDL2 Assets");
  EXPECT_EQ(FXThemeManager::IconFontFrom({}), L"Segoe MDL2 Assets");
  EXPECT_EQ(FXThemeManager::IconFontFrom({L"Segoe Fluent Icons", L"Segoe UI"}), L"Segoe Fluent Icons");
  EXPECT_EQ(FXThemeManager::IconFontFrom({L"segoe fluent icons"}), L"Segoe MDL2 Assets");
}

} // namespace
} // namespace lum
