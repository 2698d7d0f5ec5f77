/*
 * Drives FXRegistry, and FXQuickReg in part, against the live registry. What they write is mostly
 * checked through plat::TRegistry or plain Win32 calls, so a mistake shared by reader and writer
 * does not hide. The fixture gives each test a scratch key and a message hook that gathers texts
 * in Messages, and ExpectMessages compares and empties that list between steps. Two tests also
 * make keys below HKEY_LOCAL_MACHINE and need the rights to write there.
 */
#include "theme/Lum.Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace lum {
namespace {

using plat::TRegDataType;

// The process id keeps runs going on at the same time out of each other's keys.
const String Scratch = L"Software\\Sigrove-Test\\registry-" + std::to_wstring(::GetCurrentProcessId());
// The same key as a location that names its hive. Raw calls and the destinations of CopyKey and
// MoveKey take Scratch, without the hive.
const String ScratchLocation = L"HKEY_CURRENT_USER\\" + Scratch;

// Messages are compared as whole texts, so a change of wording in the class must be made here too.
const String AccessDenied = L"Windows Registry Error: Access Denied";
const String KeyNoExist = L"Windows Registry Error: The specified key does not exist";
const String ReadError = L"Windows Registry Error: Cannot read from the Windows Registry";

// Every test works in its own scratch key and sees the messages instead of a message box.
class FXRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The hook holds a pointer to this fixture, so TearDown must put the previous one back before
    // the fixture is destroyed.
    FPrevious = SetRegistryMessageHook([this](const String& text) { Messages.push_back(text); });
    plat::TRegistry().CreateKey(L"\\" + Scratch);
  }
  void TearDown() override {
    plat::TRegistry().DeleteKey(L"\\" + Scratch);
    SetRegistryMessageHook(std::move(FPrevious));
  }
  static String At(const String& sub) { return ScratchLocation + L"\\" + sub; }
  // Asks Win32 directly, past the classes under test. A view of 0 is the process's own registry
  // view. Any failure to open counts as absent, a refused access included.
  static bool RawKeyExists(const String& path, HKEY root = HKEY_CURRENT_USER, REGSAM view = 0) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
  }
  // Compares the texts and their order, then empties the list, so each call covers only what came
  // since the call before. An empty list states that nothing was shown.
  void ExpectMessages(std::vector<String> expected) {
    EXPECT_EQ(Messages, expected);
    Messages.clear();
  }

  std::vector<String> Messages;
  // One object serves the whole test, so its last error, message switch and registry mode carry
  // over from step to step.
  FXRegistry Reg;

private:
  TRegistryMessageHook FPrevious;
};

TEST_F(FXRegistryTest, LocationsNameTheirHive) {
  const String machineKey = L"SOFTWARE\\Sigrove-Test-" + std::to_wstring(::GetCurrentProcessId());
  // Asserted, because without this key the checks below would fail for the wrong reason.
  ASSERT_TRUE(Reg.CreateKey(L"Computer\\HKEY_LOCAL_MACHINE\\" + machineKey));
  EXPECT_TRUE(RawKeyExists(machineKey, HKEY_LOCAL_MACHINE));
  EXPECT_TRUE(Reg.KeyExists(L"HKEY_LOCAL_MACHINE\\" + machineKey));
  EXPECT_TRUE(Reg.KeyExists(L"Computer\\HKEY_LOCAL_MACHINE\\" + machineKey + L"\\"));
  // In lower case the hive name is a key of the default hive, which has none of that name.
  EXPECT_FALSE(Reg.KeyExists(L"hkey_local_machine\\" + machineKey));
  // Directly under the hive root.
  EXPECT_TRUE(Reg.KeyExists(L"HKEY_CURRENT_USER\\Software"));
  EXPECT_TRUE(Reg.KeyExists(L"Software"));

  FXRegistry manual;
  // With a hive set by hand the location is purely a path below it: the bare key is found, while a
  // hive name in front is taken for a key name and finds nothing.
  manual.SetManualHive(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(manual.AutomaticHive());
  EXPECT_TRUE(manual.KeyExists(machineKey));
  EXPECT_FALSE(manual.KeyExists(L"HKEY_LOCAL_MACHINE\\" + machineKey));

  EXPECT_TRUE(Reg.DeleteKey(L"HKEY_LOCAL_MACHINE\\" + machineKey));
  EXPECT_FALSE(RawKeyExists(machineKey, HKEY_LOCAL_MACHINE));
  ExpectMessages({});
}

TEST_F(FXRegistryTest, ValuesRoundTripWithTheirTypes) {
  const String key = ScratchLocation;
  // A wide literal converts to bool more readily than to String, so the type check below makes
  // sure it was stored as text.
  Reg.WriteValue(key, L"Text", L"a literal is text");
  Reg.WriteValue(key, L"Int", -7);
  Reg.WriteValue(key, L"Flag", true);
  Reg.WriteValue(key, L"Float", 2.5);
  // The wrapper types tell dates and times from a plain double. 45000.25 is day 45000 at six in
  // the morning, and its fraction is exact in binary, so it can be compared for equality.
  Reg.WriteValue(key, L"When", TRegDateTime{45000.25});
  Reg.WriteValue(key, L"Day", TRegDate{45000.0});
  Reg.WriteValue(key, L"Hour", TRegTime{0.5});
  Reg.WriteCurrency(key, L"Money", 12.3456);
  ExpectMessages({});

  EXPECT_EQ(Reg.GetValueType(key, L"Text"), TRegDataType::rdString);
  EXPECT_EQ(Reg.GetStringValue(key, L"Text"), L"a literal is text");
  EXPECT_EQ(Reg.GetValueType(key, L"Int"), TRegDataType::rdInteger);
  EXPECT_EQ(Reg.GetIntValue(key, L"Int"), -7);
  EXPECT_TRUE(Reg.GetBooleanValue(key, L"Flag"));
  EXPECT_EQ(Reg.GetFloatValue(key, L"Float"), 2.5);
  EXPECT_EQ(Reg.GetDateTimeValue(key, L"When"), 45000.25);
  EXPECT_EQ(Reg.GetDateValue(key, L"Day"), 45000.0);
  EXPECT_EQ(Reg.GetTimeValue(key, L"Hour"), 0.5);
  EXPECT_EQ(Reg.GetCurrencyValue(key, L"Money"), 12.3456);
  // A double is stored as raw bytes, so the registry type alone does not tell it from other binary
  // data.
  EXPECT_EQ(Reg.GetValueType(key, L"Float"), TRegDataType::rdBinary);
  EXPECT_EQ(Reg.GetValueType(key, L"Missing"), TRegDataType::rdUnknown);

  EXPECT_EQ(Reg.GetValueAsString(key, L"Text"), L"a literal is text");
  EXPECT_EQ(Reg.GetValueAsString(key, L"Int"), L"-7");
  EXPECT_EQ(Reg.GetValueAsStringEx(key, L"Int"), L"-7");
  // As a double 2.5 is 0x4004000000000000. Lowest byte first, that is six zero bytes, then 04 and
  // 40.
  EXPECT_EQ(Reg.GetValueAsStringEx(key, L"Float"), L"0000000000000440"); // 2.5 as little-endian bytes

  // Sorted before comparing, since the registry promises no order of enumeration.
  auto names = Reg.GetValueNames(key);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<String>{L"Day", L"Flag", L"Float", L"Hour", L"Int", L"Money", L"Text", L"When"}));
  EXPECT_TRUE(Reg.GetValueExists(key, L"Int"));
  EXPECT_TRUE(Reg.DeleteValue(key, L"Int"));
  EXPECT_FALSE(Reg.GetValueExists(key, L"Int"));
  // Deleting a value that is already gone gives false but is no error: no message follows and the
  // last error stays reNone.
  EXPECT_FALSE(Reg.DeleteValue(key, L"Int"));
  ExpectMessages({});
  EXPECT_EQ(Reg.LastError(), TRegistryError::reNone);
}

TEST_F(FXRegistryTest, FailuresShowTheirMessageAndGiveTheNeutralResult) {
  const String key = ScratchLocation;
  Reg.WriteIntValue(key, L"Int", 5);
  {
    plat::TRegistry raw;
    ASSERT_TRUE(raw.OpenKey(L"\\" + Scratch, false));
    // The length of 2 leaves out the literal's terminator. GetValueAsString has no text for this
    // value and reports a read error further down.
    raw.WriteBinaryData(L"Blob", "\x01\x02", 2);
  }
  ExpectMessages({});

  // A missing string reads as empty, quietly, even from a key that is not there.
  EXPECT_EQ(Reg.GetStringValue(key, L"Missing"), L"");
  EXPECT_EQ(Reg.GetStringValue(At(L"NoSuchKey"), L"Missing"), L"");
  EXPECT_EQ(Reg.GetValueAsString(key, L"Missing"), L"");
  EXPECT_FALSE(Reg.GetValueExists(At(L"NoSuchKey"), L"Int"));
  EXPECT_TRUE(Reg.GetKeyNames(At(L"NoSuchKey")).empty());
  ExpectMessages({});

  // Unlike a string, a missing number is an error: the result is 0 and a message is shown. Each of
  // the six reads up to the next check adds one.
  EXPECT_EQ(Reg.GetIntValue(key, L"Missing"), 0);
  EXPECT_EQ(Reg.LastError(), TRegistryError::reReadError);
  EXPECT_EQ(Reg.GetIntValue(At(L"NoSuchKey"), L"Int"), 0);
  // A value that exists with another type fails like a missing one: the integer 5 is converted
  // neither to a float nor to text.
  EXPECT_EQ(Reg.GetFloatValue(key, L"Int"), 0.0);
  EXPECT_EQ(Reg.GetStringValue(key, L"Int"), L"");
  EXPECT_EQ(Reg.GetValueAsString(key, L"Blob"), L"");
  // GetValueAsStringEx reports the missing value that GetValueAsString passed over quietly above.
  EXPECT_EQ(Reg.GetValueAsStringEx(key, L"Missing"), L"");
  ExpectMessages({ReadError, ReadError, ReadError, ReadError, ReadError, ReadError});

  // Writing opens the key, it does not make it.
  Reg.WriteStringValue(At(L"NoSuchKey"), L"Text", L"x");
  EXPECT_FALSE(RawKeyExists(Scratch + L"\\NoSuchKey"));
  EXPECT_EQ(Reg.LastError(), TRegistryError::reAccessDenied);
  EXPECT_EQ(Reg.CloneKey(At(L"NoSuchKey")), L"");
  EXPECT_FALSE(Reg.CopyKey(At(L"NoSuchKey"), Scratch + L"\\Copy"));
  // The failed copy must not leave an empty destination behind.
  EXPECT_FALSE(RawKeyExists(Scratch + L"\\Copy"));
  ExpectMessages({AccessDenied, AccessDenied, AccessDenied});

  // Renaming tells a missing source apart, where cloning and copying report it as a denied access.
  EXPECT_FALSE(Reg.RenameKey(At(L"NoSuchKey"), L"Other"));
  EXPECT_EQ(Reg.LastError(), TRegistryError::reKeyNoExist);
  ExpectMessages({KeyNoExist});

  // A success clears the last error; with ErrorMessage off failures are only recorded.
  EXPECT_EQ(Reg.GetIntValue(key, L"Int"), 5);
  EXPECT_EQ(Reg.LastError(), TRegistryError::reNone);
  Reg.SetErrorMessage(false);
  EXPECT_EQ(Reg.GetIntValue(key, L"Missing"), 0);
  EXPECT_EQ(Reg.LastError(), TRegistryError::reReadError);
  ExpectMessages({});
}

TEST_F(FXRegistryTest, KeysAreMadeListedClonedRenamedAndDeleted) {
  // Missing parents are made too.
  EXPECT_TRUE(Reg.CreateKey(At(L"Deep\\Er\\Est")));
  // Creating a key that already exists succeeds as well.
  EXPECT_TRUE(Reg.CreateKey(At(L"Deep\\Er\\Est")));
  EXPECT_TRUE(Reg.KeyExists(At(L"Deep\\Er\\Est")));
  EXPECT_FALSE(Reg.KeyExists(At(L"Deep\\Er\\Nope")));
  EXPECT_FALSE(Reg.KeyExists(At(L"Nope\\Er")));

  ASSERT_TRUE(Reg.CreateKey(At(L"Item")));
  Reg.WriteStringValue(At(L"Item"), L"Name", L"first");
  // Takes the name the clone would otherwise get. With Item and Item(2) in use the copy becomes
  // Item(3), and CloneKey returns that bare name, not a location.
  ASSERT_TRUE(Reg.CreateKey(At(L"Item(2)")));
  EXPECT_EQ(Reg.CloneKey(At(L"Item")), L"Item(3)");
  EXPECT_EQ(Reg.GetStringValue(At(L"Item(3)"), L"Name"), L"first");
  EXPECT_EQ(Reg.GetStringValue(At(L"Item"), L"Name"), L"first");

  // The new name is a bare name too: the key stays under its parent.
  EXPECT_TRUE(Reg.RenameKey(At(L"Item(3)"), L"Renamed"));
  EXPECT_FALSE(Reg.KeyExists(At(L"Item(3)")));
  EXPECT_EQ(Reg.GetStringValue(At(L"Renamed"), L"Name"), L"first");

  auto names = Reg.GetKeyNames(ScratchLocation);
  std::sort(names.begin(), names.end());
  // Only direct subkeys are listed: Deep appears, Er and Est do not.
  EXPECT_EQ(names, (std::vector<String>{L"Deep", L"Item", L"Item(2)", L"Renamed"}));

  // Deep still holds Er and Est, so deletion has to take the whole subtree.
  EXPECT_TRUE(Reg.DeleteKey(At(L"Deep")));
  EXPECT_FALSE(Reg.KeyExists(At(L"Deep")));
  EXPECT_FALSE(Reg.DeleteKey(At(L"Deep")));
  // A key whose parent is missing is not looked for anywhere else.
  EXPECT_FALSE(Reg.DeleteKey(At(L"NoSuchParent\\Item")));
  EXPECT_TRUE(Reg.KeyExists(At(L"Item")));
  ExpectMessages({});

  // The static calls need no object from the caller. This result is not looked at, the next line
  // checks the key instead.
  FXQuickReg::CreateKey(At(L"Quick"));
  EXPECT_TRUE(FXQuickReg::KeyExists(At(L"Quick")));
  EXPECT_TRUE(FXQuickReg::RenameKey(At(L"Quick"), L"Quicker"));
  EXPECT_FALSE(FXQuickReg::GetValueExists(At(L"Quicker"), L"Name"));
  EXPECT_EQ(FXQuickReg::GetStringValue(At(L"Renamed"), L"Name"), L"first");
  EXPECT_TRUE(FXQuickReg::DeleteValue(At(L"Renamed"), L"Name"));
  EXPECT_TRUE(FXQuickReg::DeleteKey(At(L"Quicker")));
  EXPECT_FALSE(FXQuickReg::KeyExists(At(L"Quicker")));
  ExpectMessages({});
}

TEST_F(FXRegistryTest, RenameOntoAnExistingKeyLeavesBothAlone) {
  Reg.CreateKey(At(L"A"));
  Reg.CreateKey(At(L"B"));
  Reg.WriteStringValue(At(L"A"), L"Name", L"a");
  Reg.WriteStringValue(At(L"B"), L"Name", L"b");
  EXPECT_FALSE(Reg.RenameKey(At(L"A"), L"B"));
  // A name already taken gives the same message as a missing source, although both keys exist
  // here.
  ExpectMessages({KeyNoExist});
  EXPECT_EQ(Reg.GetStringValue(At(L"A"), L"Name"), L"a");
  EXPECT_EQ(Reg.GetStringValue(At(L"B"), L"Name"), L"b");
}

TEST_F(FXRegistryTest, MoveAndCopyKeepRawValuesAndSubkeys) {
  // Kinds the typed writers do not make travel as they are.
  plat::TRegistry raw;
  // Passing true makes the missing keys on the way, so Src and Child come into being here as well.
  ASSERT_TRUE(raw.OpenKey(L"\\" + Scratch + L"\\Src\\Child\\Grandchild", true));
  // The literal's own terminator adds the second zero that ends a multi-string: 9 characters, 18
  // bytes, all counted by sizeof.
  const wchar_t multi[] = L"one\0two\0";
  raw.WriteRaw(L"Multi", multi, sizeof multi, REG_MULTI_SZ);
  ASSERT_TRUE(raw.OpenKey(L"\\" + Scratch + L"\\Src", false));
  // Eight different bytes, so a cut or reordered value cannot pass the comparison.
  const std::uint64_t big = 0x1122334455667788ull;
  raw.WriteRaw(L"Big", &big, sizeof big, REG_QWORD);
  raw.WriteExpandString(L"Path", L"%TEMP%\\x");
  raw.WriteString(L"", L"default value");
  raw.CloseKey();

  // The copy comes first because the move takes Src away. The two destinations are written with
  // and without outer backslashes, and both forms must work.
  EXPECT_TRUE(Reg.CopyKey(At(L"Src"), Scratch + L"\\Copy"));
  EXPECT_TRUE(Reg.MoveKey(At(L"Src"), L"\\" + Scratch + L"\\Moved\\", true));
  EXPECT_FALSE(RawKeyExists(Scratch + L"\\Src"));
  ExpectMessages({});

  for (const String& dest : {Scratch + L"\\Copy", Scratch + L"\\Moved"}) {
    SCOPED_TRACE(plat::WideToUtf8(dest));
    ASSERT_TRUE(raw.OpenKey(L"\\" + dest, false));
    std::vector<std::uint8_t> data;
    DWORD type = 0;
    ASSERT_TRUE(raw.ReadRaw(L"Big", data, type));
    EXPECT_EQ(type, DWORD(REG_QWORD));
    // Asserted before memcmp, which would otherwise read past the end of a shorter result.
    ASSERT_EQ(data.size(), sizeof big);
    EXPECT_EQ(std::memcmp(data.data(), &big, sizeof big), 0);
    ASSERT_TRUE(raw.ReadRaw(L"Path", data, type));
    // The type must survive: as a plain REG_SZ the text would no longer be marked for expansion.
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(raw.ReadString(L""), L"default value");
    ASSERT_TRUE(raw.OpenKey(L"\\" + dest + L"\\Child\\Grandchild", false));
    ASSERT_TRUE(raw.ReadRaw(L"Multi", data, type));
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    ASSERT_EQ(data.size(), sizeof multi);
    EXPECT_EQ(std::memcmp(data.data(), multi, sizeof multi), 0);
  }
}

TEST_F(FXRegistryTest, ACopyIntoItselfIsRefused) {
  Reg.CreateKey(At(L"Loop\\Inner"));
  // The destination lies inside the source, so a copy would keep meeting the keys it has just
  // made.
  EXPECT_FALSE(Reg.CopyKey(At(L"Loop"), Scratch + L"\\Loop\\Inner\\Copy"));
  // Registry names ignore case, so this destination is the source itself, and a move would end by
  // deleting it.
  EXPECT_FALSE(Reg.MoveKey(At(L"Loop"), Scratch + L"\\loop", true));
  ExpectMessages({AccessDenied, AccessDenied});
  EXPECT_TRUE(RawKeyExists(Scratch + L"\\Loop\\Inner"));
  EXPECT_FALSE(RawKeyExists(Scratch + L"\\Loop\\Inner\\Copy"));
  // A sibling whose name only starts with the same text is no part of it.
  EXPECT_TRUE(Reg.CopyKey(At(L"Loop"), Scratch + L"\\Loop2"));
  EXPECT_TRUE(RawKeyExists(Scratch + L"\\Loop2\\Inner"));
}

TEST_F(FXRegistryTest, ModesChooseTheRegistryView) {
  // The mode stays unloaded until WinModeLoaded is called. The value expected after that holds on
  // 64-bit Windows.
  EXPECT_EQ(Reg.RegistryMode(), TRegistryMode::rmUnloaded);
  EXPECT_TRUE(Reg.WinModeLoaded());
  EXPECT_EQ(Reg.RegistryMode(), TRegistryMode::rmWindows64);
  Reg.SetNewRegistryMode(TRegistryMode::rmWindows32);
  EXPECT_TRUE(Reg.WinModeLoaded());
  EXPECT_EQ(Reg.RegistryMode(), TRegistryMode::rmWindows32);

  // HKLM\SOFTWARE is kept apart for 32-bit programs; the 32-bit view writes to their copy.
  const String name = L"Sigrove-Test-view-" + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(Reg.CreateKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name));
  EXPECT_TRUE(Reg.KeyExists(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name));
  // The explicit flags pick the view whatever the bitness of the test program.
  EXPECT_TRUE(RawKeyExists(L"SOFTWARE\\" + name, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY));
  EXPECT_FALSE(RawKeyExists(L"SOFTWARE\\" + name, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY));
  Reg.SetNewRegistryMode(TRegistryMode::rmWindows64);
  EXPECT_FALSE(Reg.KeyExists(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name));
  Reg.SetNewRegistryMode(TRegistryMode::rmWindows32);
  // Deleted in the mode it was made in, since the 64-bit view has just been shown not to contain
  // the key.
  EXPECT_TRUE(Reg.DeleteKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name));
  EXPECT_FALSE(RawKeyExists(L"SOFTWARE\\" + name, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY));
  ExpectMessages({});
}

} // namespace
} // namespace lum
