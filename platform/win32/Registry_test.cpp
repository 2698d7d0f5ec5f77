/*
 * Runs TRegistry against the real registry, writing below HKEY_CURRENT_USER and reading once from
 * HKEY_LOCAL_MACHINE. Each test starts with a scratch key open, so relative names land inside it,
 * and teardown removes that key with all that the test put there. The tests cover typed values and
 * their failures, listing, read-only access, moving keys, and views and roots.
 */
#include "platform/win32/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plat;

namespace {

// A scratch key of this test run in the real registry of the prefix, removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
  // The process id keeps runs at the same time apart. The leading backslash makes the path
  // absolute, so it works whichever key a test has open.
  const String Base = L"\\Software\\Sigrove-Test\\" + std::to_wstring(::GetCurrentProcessId());
  TRegistry Reg;

  void SetUp() override {
    Reg.SetRootKey(HKEY_CURRENT_USER);
    // An assertion, because without this key relative names would act on the root itself.
    ASSERT_TRUE(Reg.OpenKey(Base, true));
  }
  void TearDown() override {
    // A new object has full access and no open key, whatever the test did with Reg.
    TRegistry cleanup;
    cleanup.SetRootKey(HKEY_CURRENT_USER);
    cleanup.DeleteKey(Base);
    EXPECT_FALSE(cleanup.KeyExists(Base));
    // The shared parent goes only when it is empty, as another run may still have its key there.
    if (cleanup.OpenKey(L"\\Software\\Sigrove-Test", false) && !cleanup.HasSubKeys()) {
      cleanup.CloseKey();
      cleanup.DeleteKey(L"\\Software\\Sigrove-Test");
    }
  }
};

} // namespace

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  Reg.WriteString(L"Text", L"Grüße, 世界");
  Reg.WriteExpandString(L"Expand", L"%TEMP%\\x");
  // A negative number shows that the sign survives storage as an unsigned DWORD.
  Reg.WriteInteger(L"Int", -42);
  Reg.WriteBool(L"Flag", true);
  Reg.WriteFloat(L"Float", 2.5);
  Reg.WriteCurrency(L"Money", 12.3456);
  Reg.WriteDateTime(L"When", 45000.75);
  const std::uint8_t blob[] = {1, 2, 0xFF};
  Reg.WriteBinaryData(L"Blob", blob, sizeof blob);
  // The empty name addresses the default value of the key.
  Reg.WriteString(L"", L"default value");

  EXPECT_EQ(Reg.ReadString(L"Text"), L"Grüße, 世界");
  EXPECT_EQ(Reg.ReadString(L"Expand"), L"%TEMP%\\x"); // stored, not expanded
  EXPECT_EQ(Reg.ReadInteger(L"Int"), -42);
  EXPECT_TRUE(Reg.ReadBool(L"Flag"));
  EXPECT_EQ(Reg.ReadFloat(L"Float"), 2.5);
  // Compared with tolerance because the value comes back as 123456 divided by 10000.
  EXPECT_DOUBLE_EQ(Reg.ReadCurrency(L"Money"), 12.3456);
  EXPECT_EQ(Reg.ReadDateTime(L"When"), 45000.75);
  EXPECT_EQ(Reg.ReadBinaryData(L"Blob"), (std::vector<std::uint8_t>{1, 2, 0xFF}));
  EXPECT_EQ(Reg.ReadString(L""), L"default value");

  struct TypeCase {
    const wchar_t* Name;
    TRegDataType Type;
    const wchar_t* Text;
  };
  // One case for each type that GetDataInfo names. The blob also shows that small bytes keep their
  // leading zero.
  for (const TypeCase& c : {TypeCase{L"Text", TRegDataType::rdString, L"Grüße, 世界"},
                            TypeCase{L"Expand", TRegDataType::rdExpandString, L"%TEMP%\\x"},
                            TypeCase{L"Int", TRegDataType::rdInteger, L"-42"},
                            TypeCase{L"Blob", TRegDataType::rdBinary, L"0102FF"}}) {
    EXPECT_EQ(Reg.GetDataType(c.Name), c.Type) << c.Name;
    EXPECT_EQ(Reg.GetDataAsString(c.Name), c.Text) << c.Name;
  }
  EXPECT_EQ(Reg.GetDataSize(L"Int"), 4);
  EXPECT_EQ(Reg.GetDataSize(L"Missing"), -1);
  EXPECT_EQ(Reg.GetDataType(L"Missing"), TRegDataType::rdUnknown);
}

TEST_F(RegistryTest, MissingAndMistypedValues) {
  Reg.WriteString(L"Text", L"abc");
  EXPECT_TRUE(Reg.ValueExists(L"Text"));
  EXPECT_FALSE(Reg.ValueExists(L"Missing"));
  EXPECT_EQ(Reg.ReadString(L"Missing"), L""); // a missing string reads as empty
  EXPECT_THROW(Reg.ReadInteger(L"Missing"), ERegistryException);
  EXPECT_THROW(Reg.ReadInteger(L"Text"), ERegistryException);
  EXPECT_THROW(Reg.ReadFloat(L"Text"), ERegistryException);
  EXPECT_THROW(Reg.ReadBinaryData(L"Text"), ERegistryException);
  Reg.WriteInteger(L"Int", 1);
  EXPECT_THROW(Reg.ReadString(L"Int"), ERegistryException);
  // That the call raises is checked above; this looks only at whether the message names the value.
  try {
    Reg.ReadInteger(L"Missing");
  } catch (const ERegistryException& e) {
    EXPECT_NE(e.Message().find(L"\"Missing\""), String::npos) << WideToUtf8(e.Message());
  }
  EXPECT_TRUE(Reg.DeleteValue(L"Text"));
  // The second deletion finds nothing and answers false without raising.
  EXPECT_FALSE(Reg.DeleteValue(L"Text"));
  Reg.RenameValue(L"Int", L"Number");
  EXPECT_FALSE(Reg.ValueExists(L"Int"));
  EXPECT_EQ(Reg.ReadInteger(L"Number"), 1);
}

TEST_F(RegistryTest, KeysNamesAndReadOnlyAccess) {
  EXPECT_TRUE(Reg.CreateKey(L"B"));
  EXPECT_TRUE(Reg.CreateKey(L"A\\Deep")); // relative to the open key, making the keys between
  Reg.WriteInteger(L"V1", 1);
  Reg.WriteInteger(L"V2", 2);
  std::vector<String> keys = Reg.GetKeyNames(), values = Reg.GetValueNames();
  // The order of enumeration is not promised, so both lists are sorted before comparing.
  std::sort(keys.begin(), keys.end());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(keys, (std::vector<String>{L"A", L"B"}));
  EXPECT_EQ(values, (std::vector<String>{L"V1", L"V2"}));
  EXPECT_TRUE(Reg.HasSubKeys());
  EXPECT_TRUE(Reg.KeyExists(L"A\\Deep"));
  EXPECT_TRUE(Reg.KeyExists(Base + L"\\A")); // absolute from the root
  EXPECT_FALSE(Reg.KeyExists(L"Nope"));
  EXPECT_FALSE(Reg.OpenKey(L"Nope", false));
  EXPECT_EQ(Reg.CurrentPath(), Base.substr(1)); // a failed open keeps the key that was open

  TRegistry ro(KEY_READ);
  ASSERT_TRUE(ro.OpenKeyReadOnly(Base));
  EXPECT_EQ(ro.ReadInteger(L"V2"), 2);
  // The key was opened with read rights only, so the system refuses the write.
  EXPECT_THROW(ro.WriteInteger(L"V3", 3), ERegistryException);

  EXPECT_TRUE(Reg.DeleteKey(L"A")); // with its subkey
  EXPECT_FALSE(Reg.KeyExists(L"A"));
  EXPECT_FALSE(Reg.DeleteKey(L"A"));
}

TEST_F(RegistryTest, MoveKeyWithAndWithoutDelete) {
  // Opening the deeper key makes Item as well. Values at both levels then show that the copy goes
  // below the first.
  ASSERT_TRUE(Reg.OpenKey(Base + L"\\Item\\Sub", true));
  Reg.WriteString(L"S", L"deep");
  ASSERT_TRUE(Reg.OpenKey(Base + L"\\Item", false));
  Reg.WriteInteger(L"I", 7);
  const std::uint8_t blob[] = {9, 8};
  Reg.WriteBinaryData(L"B", blob, 2);

  // Reg still has the source open here; the absolute paths do not depend on that.
  Reg.MoveKey(Base + L"\\Item", Base + L"\\Item(2)", false);
  EXPECT_TRUE(Reg.KeyExists(Base + L"\\Item"));
  ASSERT_TRUE(Reg.OpenKey(Base + L"\\Item(2)", false));
  EXPECT_EQ(Reg.ReadInteger(L"I"), 7);
  EXPECT_EQ(Reg.GetDataType(L"B"), TRegDataType::rdBinary);
  // Relative to the copy opened just above, so this finds the copied subkey and not the original.
  ASSERT_TRUE(Reg.OpenKey(L"Sub", false));
  EXPECT_EQ(Reg.ReadString(L"S"), L"deep");

  Reg.MoveKey(Base + L"\\Item", Base + L"\\Renamed", true);
  EXPECT_FALSE(Reg.KeyExists(Base + L"\\Item"));
  ASSERT_TRUE(Reg.OpenKey(Base + L"\\Renamed\\Sub", false));
  EXPECT_EQ(Reg.ReadString(L"S"), L"deep");

  // Into itself would never end; from nowhere fails; both leave the source alone.
  EXPECT_THROW(Reg.MoveKey(Base + L"\\Renamed", Base + L"\\renamed\\Inner", true), ERegistryException);
  EXPECT_THROW(Reg.MoveKey(Base + L"\\Ghost", Base + L"\\Other", true), ERegistryException);
  // The target in the first refused move differs in case, so this also shows that the check
  // ignores case and leaves the source whole.
  EXPECT_TRUE(Reg.KeyExists(Base + L"\\Renamed\\Sub"));
  // The source is opened before the target is created, so a missing source leaves no empty target
  // behind.
  EXPECT_FALSE(Reg.KeyExists(Base + L"\\Other"));
}

TEST_F(RegistryTest, ViewsAndRootKeys) {
  // A 64-bit process sees its own keys in the 64-bit view; HKLM opens for reading.
  TRegistry view(KEY_READ | KEY_WOW64_64KEY);
  view.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(view.KeyExists(Base));
  TRegistry machine(KEY_READ | KEY_WOW64_64KEY);
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  // Read rights are asked for because ordinary users may not write here; the 64-bit view flag is
  // kept.
  ASSERT_TRUE(machine.OpenKeyReadOnly(L"\\Software\\Microsoft\\Windows NT\\CurrentVersion"));
  // The text differs between systems, so only its presence is checked.
  EXPECT_FALSE(machine.ReadString(L"CurrentVersion").empty());
  EXPECT_EQ(machine.RootKey(), HKEY_LOCAL_MACHINE);
}
