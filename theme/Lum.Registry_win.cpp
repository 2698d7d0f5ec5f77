/*
 * Carries out registry operations and reports their failures through one shared path. An operation
 * runs its body inside Guard, where Locate sets the hive and gives the key path, Open puts a fresh
 * reader in FRegistry, and the platform call follows; Locate has to come before Open, which reads
 * the hive it stored. A platform exception or a Refuse ends in Fail, which records the error kind
 * and may show its message, while a plain false or empty result stays silent. The reader and the
 * hive are kept in the object between calls, and the message hook is shared by the whole process.
 */
#include "theme/Lum.Registry.h"

#include "platform/win32/SysWin.h"

#include <mutex>
#include <utility>

namespace lum {

namespace {

// Guards Hook, and is held only while the hook is swapped or copied, not while it runs.
std::mutex HookLock;
TRegistryMessageHook Hook;

// "C:\Apps\Tool.exe" gives "Tool". If the path cannot be read, n is 0, the title comes out empty
// and the fixed name is used.
String ApplicationTitle() {
  // The program's own name, as a message box without an owner window is captioned.
  wchar_t path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  String title = plat::ChangeFileExt(plat::ExtractFileName(String(path, n)), String());
  return title.empty() ? String(L"Sigrove") : title;
}

// Default is the one value without a hive of its own; it falls out of the switch to the caller's
// default.
HKEY HiveKey(TRegistryHive hive, HKEY defaultHive) {
  switch (hive) {
  case TRegistryHive::ClassesRoot:
    return HKEY_CLASSES_ROOT;
  case TRegistryHive::CurrentUser:
    return HKEY_CURRENT_USER;
  case TRegistryHive::LocalMachine:
    return HKEY_LOCAL_MACHINE;
  case TRegistryHive::Users:
    return HKEY_USERS;
  case TRegistryHive::CurrentConfig:
    return HKEY_CURRENT_CONFIG;
  case TRegistryHive::Default:
    break;
  }
  return defaultHive;
}

// Paths handed to the platform reader start at its root, never at the key it has open.
String Absolute(const String& path) {
  // An empty path becomes a single backslash, which stands for the hive itself.
  return L"\\" + path;
}

// Puts together what SplitRegistryKey took apart. An empty parent adds no separator, so ("", "A")
// gives "A" and not "\A", and Absolute can then add exactly one backslash in front.
String Join(const String& parent, const String& name) {
  return parent.empty() ? name : parent + L"\\" + name;
}

// Ends an operation from inside a Guard body. The text travels only in the exception: Guard's
// handler drops it, and the user sees the fixed message of the operation's error kind instead.
[[noreturn]] void Refuse(const String& text) {
  throw plat::ERegistryException(text);
}

String Quoted(const String& text) {
  return L"\"" + text + L"\"";
}

} // namespace

TRegistryMessageHook SetRegistryMessageHook(TRegistryMessageHook NewHook) {
  std::lock_guard lock(HookLock);
  // Exchanging under the lock hands the old hook back in the same step, so a caller can restore it
  // later without losing one set in between.
  return std::exchange(Hook, std::move(NewHook));
}

void ShowRegistryMessage(const String& Text) {
  TRegistryMessageHook hook;
  {
    // The hook is copied under the lock and called after its release. The mutex is not recursive,
    // so a hook that itself calls SetRegistryMessageHook would otherwise deadlock. It also means
    // that a hook just replaced by another thread may still receive one message.
    std::lock_guard lock(HookLock);
    hook = Hook;
  }
  if (hook) {
    hook(Text);
    return;
  }
  // No owner window: the box is centred on the screen; task-modal keeps the program's windows still.
  ::MessageBoxW(nullptr, Text.c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// ---- FXRegistry ----------------------------------------------------------------------------------------

FXRegistry::FXRegistry() = default;
FXRegistry::~FXRegistry() = default;

// Both settings change together: with hive names no longer recognised, each location parses as
// Default, and HiveKey then gives this hive. SetAutomaticHive(true) brings the names back but
// keeps the new default.
void FXRegistry::SetManualHive(HKEY Hive) noexcept {
  FAutoHive = false;
  FDefaultHive = Hive;
}

void FXRegistry::ResetRegistryMode() {
#if defined(_WIN64)
  FRegistryMode = TRegistryMode::rmWindows64;
#else
  // A 32-bit program sees the 64-bit view only on 64-bit Windows, where it runs under WOW64.
  using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Stays FALSE when the function is not found or its call fails, which selects the 32-bit view.
  // The function is looked up at run time, so the program still starts on a Windows that lacks it.
  BOOL wow64 = FALSE;
  if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll"))
    if (auto isWow64 = reinterpret_cast<TIsWow64Process>(
            reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "IsWow64Process"))))
      if (!isWow64(::GetCurrentProcess(), &wow64)) wow64 = FALSE;
  FRegistryMode = wow64 ? TRegistryMode::rmWindows64 : TRegistryMode::rmWindows32;
#endif
}

// Open does not call this: while the mode is rmUnloaded, keys are opened without a view flag. A
// mode chosen earlier is left as it is.
bool FXRegistry::WinModeLoaded() {
  if (FRegistryMode == TRegistryMode::rmUnloaded) ResetRegistryMode();
  return true;
}

// The hive is worked out anew for every location, so one that names HKEY_USERS does not affect the
// next, and a changed default hive counts from the next operation on.
String FXRegistry::Locate(const String& Key) {
  TRegistryLocation location = ParseRegistryLocation(Key, FAutoHive);
  FHive = HiveKey(location.Hive, FDefaultHive);
  return std::move(location.Path);
}

bool FXRegistry::Open(TRegistryAccessKind Kind, const String& Path) {
  // The old reader goes before the new one is built. Assigning alone would build the new one first
  // and have both alive for a moment.
  FRegistry.reset();
  FRegistry = std::make_unique<plat::TRegistry>(RegistryAccess(Kind, FRegistryMode));
  // The root must be set before the key is opened, because the absolute path starts at that root.
  FRegistry->SetRootKey(FHive);
  return FRegistry->OpenKey(Absolute(Path), false);
}

void FXRegistry::Fail(TRegistryError Error) {
  // Stored before the message is shown, so a hook that looks at LastError already finds this
  // failure.
  FLastError = Error;
  if (FErrorMessage) ShowRegistryMessage(RegistryErrorText(Error));
}

// LastError is cleared first, so it speaks of this operation alone. Only platform exceptions are
// turned into Neutral; others, such as std::bad_alloc, pass on to the caller. No public operation
// runs another one inside its body, so a failure is reported once.
template <class R, class F> R FXRegistry::Guard(TRegistryError Error, R Neutral, F&& Body) {
  FLastError = TRegistryError::reNone;
  try {
    return Body();
  } catch (const plat::Exception&) {
    Fail(Error);
    return Neutral;
  }
}

// ---- Keys ----------------------------------------------------------------------------------------------

bool FXRegistry::CreateKey(const String& Key) {
  return Guard(TRegistryError::reAccessDenied, false, [&] {
    const String path = Locate(Key);
    // The result is ignored on purpose of the call below: even when the parent cannot be opened,
    // the reader has its access and root set, and the key is made from there. For "A\B" with no A
    // yet, this open fails and CreateKey still has what it needs.
    Open(TRegistryAccessKind::Write, SplitRegistryKey(path).Parent);
    if (path.empty()) return true; // the hive itself
    // From the hive root, so that a missing parent is made too instead of the key landing elsewhere.
    return FRegistry->CreateKey(Absolute(path));
  });
}

bool FXRegistry::DeleteKey(const String& Key) {
  return Guard(TRegistryError::reAccessDenied, false, [&] {
    const String path = Locate(Key);
    if (path.empty()) return false; // never a hive
    // A parent that cannot be opened counts as a key that is not there: false, with no message and
    // LastError at reNone.
    if (!Open(TRegistryAccessKind::Write, SplitRegistryKey(path).Parent)) return false;
    if (FRegistry->DeleteKey(Absolute(path))) return true;
    // A false from the platform call does not say why. If the key is still there, the deletion was
    // refused and is reported; if not, there was nothing to delete and the result is a quiet
    // false.
    if (FRegistry->KeyExists(Absolute(path))) Refuse(L"Cannot delete the key " + Quoted(path));
    return false;
  });
}

bool FXRegistry::KeyExists(const String& Key) {
  return Guard(TRegistryError::reReadError, false, [&] {
    const String path = Locate(Key);
    if (!Open(TRegistryAccessKind::Read, SplitRegistryKey(path).Parent)) return false;
    // The hive has no name to look up under a parent, so having opened it is proof enough.
    return path.empty() || FRegistry->KeyExists(Absolute(path));
  });
}

String FXRegistry::CloneKey(const String& Key) {
  return Guard(TRegistryError::reAccessDenied, String(), [&] {
    const String path = Locate(Key);
    const TRegistryKeyName key = SplitRegistryKey(path);
    // The name is empty only when the location is the hive itself.
    if (key.Name.empty()) Refuse(L"A hive cannot be copied");
    if (!Open(TRegistryAccessKind::Full, key.Parent)) Refuse(L"Cannot open the key " + Quoted(key.Parent));
    String name;
    // Counting starts at 2 because the original is the first. With "Item" and "Item(2)" present,
    // "Item(3)" is taken. The number is always appended, so a copy of "Item(2)" is named
    // "Item(2)(2)".
    for (int n = 2;; ++n) {
      name = CloneKeyName(key.Name, n);
      if (!FRegistry->KeyExists(Absolute(Join(key.Parent, name)))) break;
    }
    // The last argument keeps the source key; RenameKey passes true to the same call to have it
    // removed.
    FRegistry->MoveKey(Absolute(path), Absolute(Join(key.Parent, name)), false);
    return name;
  });
}

bool FXRegistry::RenameKey(const String& Key, const String& NewName) {
  return Guard(TRegistryError::reKeyNoExist, false, [&] {
    const String path = Locate(Key);
    const TRegistryKeyName key = SplitRegistryKey(path);
    // An empty new name would make the target the parent's path with a trailing backslash, and a
    // hive has no parent to be renamed under.
    if (key.Name.empty() || NewName.empty()) Refuse(L"A key needs a name");
    if (!Open(TRegistryAccessKind::Full, key.Parent)) Refuse(L"Cannot open the key " + Quoted(key.Parent));
    const String target = Join(key.Parent, NewName);
    // Moving onto an existing key would mix the two and overwrite its values.
    if (FRegistry->KeyExists(Absolute(target))) Refuse(L"The key " + Quoted(target) + L" exists already");
    FRegistry->MoveKey(Absolute(path), Absolute(target), true);
    // The move's outcome is read back from the registry, so true means that the new key was really
    // found.
    return FRegistry->KeyExists(Absolute(target));
  });
}

// Needs FRegistry to be open, but takes only its access mask, so source and destination are in the
// same view. Two readers of its own keep both keys open at once, and each level of recursion holds
// another pair. An existing destination is merged into: values of the same name are overwritten,
// others stay. A failure part way throws and leaves what was copied so far.
void FXRegistry::CopyTree(const String& Source, const String& Destination) {
  plat::TRegistry from(FRegistry->Access()), to(FRegistry->Access());
  from.SetRootKey(FHive);
  to.SetRootKey(FHive);
  // The source is opened first and not made, so a missing source leaves no empty destination
  // behind.
  if (!from.OpenKey(Absolute(Source), false)) Refuse(L"Cannot open the key " + Quoted(Source));
  if (!to.OpenKey(Absolute(Destination), true)) Refuse(L"Cannot create the key " + Quoted(Destination));
  std::vector<std::uint8_t> data;
  for (const String& name : from.GetValueNames()) {
    DWORD type = REG_NONE;
    if (!from.ReadRaw(name, data, type)) continue; // gone in the meantime
    // Bytes and type are passed on unread, so a REG_EXPAND_SZ value keeps its variables and stays
    // of that type.
    to.WriteRaw(name, data.data(), data.size(), type);
  }
  for (const String& name : from.GetKeyNames())
    CopyTree(Join(Source, name), Join(Destination, name));
}

bool FXRegistry::MoveKey(const String& Key, const String& NewLocation, bool AlsoDelete) {
  return Guard(TRegistryError::reAccessDenied, false, [&] {
    const String path = Locate(Key);
    const TRegistryKeyName key = SplitRegistryKey(path);
    if (key.Name.empty()) Refuse(L"A hive cannot be copied");
    // Full access is needed here because CopyTree takes over this mask for both reading the source
    // and writing the destination.
    if (!Open(TRegistryAccessKind::Full, key.Parent)) Refuse(L"Cannot open the key " + Quoted(key.Parent));
    // Only outer backslashes are trimmed: "\Software\Copy\" becomes "Software\Copy". The text does
    // not go through Locate, which would overwrite FHive, so a hive name in front would be taken
    // as a key name.
    String target = NewLocation;
    while (!target.empty() && target.front() == L'\\')
      target.erase(0, 1);
    while (!target.empty() && target.back() == L'\\')
      target.pop_back();
    // A copy into the key itself (or below it) would find its own copies and never end.
    const String source = plat::AnsiUpperCase(path) + L"\\";
    if ((plat::AnsiUpperCase(target) + L"\\").starts_with(source))
      Refuse(L"Cannot copy the key " + Quoted(path) + L" into itself");
    if (!FRegistry->KeyExists(Absolute(path))) Refuse(L"The key " + Quoted(path) + L" does not exist");
    CopyTree(path, target);
    // Reached only after the whole tree was copied, since any failure in CopyTree throws past it
    // and leaves the source whole. If the deletion itself fails, the copy stays and the result is
    // false.
    if (AlsoDelete && !FRegistry->DeleteKey(Absolute(path))) Refuse(L"Cannot delete the key " + Quoted(path));
    return true;
  });
}

std::vector<String> FXRegistry::GetKeyNames(const String& Key) {
  return Guard(TRegistryError::reReadError, std::vector<String>(), [&] {
    // Locate runs as an argument, so FHive is set before Open's body uses it. An empty list may
    // mean no subkeys or a key that did not open; LastError is reNone in both cases, and only an
    // exception while listing sets it.
    if (!Open(TRegistryAccessKind::Read, Locate(Key))) return std::vector<String>();
    return FRegistry->GetKeyNames();
  });
}

std::vector<String> FXRegistry::GetValueNames(const String& Key) {
  return Guard(TRegistryError::reReadError, std::vector<String>(), [&] {
    if (!Open(TRegistryAccessKind::Read, Locate(Key))) return std::vector<String>();
    return FRegistry->GetValueNames();
  });
}

// ---- Values --------------------------------------------------------------------------------------------

bool FXRegistry::GetValueExists(const String& Key, const String& ValueName) {
  return Guard(TRegistryError::reReadError, false, [&] {
    // The value is looked up only if the key opened; otherwise the reader has no key to look in.
    return Open(TRegistryAccessKind::Read, Locate(Key)) && FRegistry->ValueExists(ValueName);
  });
}

bool FXRegistry::DeleteValue(const String& Key, const String& ValueName) {
  return Guard(TRegistryError::reAccessDenied, false, [&] {
    // A key that cannot be opened is treated like a missing value: false without a message.
    if (!Open(TRegistryAccessKind::Write, Locate(Key))) return false;
    if (FRegistry->DeleteValue(ValueName)) return true;
    if (FRegistry->ValueExists(ValueName)) Refuse(L"Cannot delete the value " + Quoted(ValueName));
    return false;
  });
}

// Shared by the readers for which a missing key is an error: it refuses, so the message is shown
// and R{} comes back as 0, false or an empty text. That result can also be a stored value, so a
// caller that must tell them apart has to check LastError.
template <class R, class Read>
R FXRegistry::ReadTyped(const String& Key, const String& ValueName, Read&& Reader) {
  return Guard(TRegistryError::reReadError, R{}, [&]() -> R {
    const String path = Locate(Key);
    if (!Open(TRegistryAccessKind::Read, path)) Refuse(L"Cannot open the key " + Quoted(path));
    return Reader(*FRegistry, ValueName);
  });
}

String FXRegistry::GetStringValue(const String& Key, const String& ValueName) {
  return Guard(TRegistryError::reReadError, String(), [&] {
    // A key that is not there holds no value: empty, as for a missing value.
    if (!Open(TRegistryAccessKind::Read, Locate(Key))) return String();
    return FRegistry->ReadString(ValueName);
  });
}

int FXRegistry::GetIntValue(const String& Key, const String& ValueName) {
  return ReadTyped<int>(Key, ValueName, [](plat::TRegistry& r, const String& n) { return r.ReadInteger(n); });
}

bool FXRegistry::GetBooleanValue(const String& Key, const String& ValueName) {
  return ReadTyped<bool>(Key, ValueName, [](plat::TRegistry& r, const String& n) { return r.ReadBool(n); });
}

double FXRegistry::GetFloatValue(const String& Key, const String& ValueName) {
  return ReadTyped<double>(Key, ValueName,
                           [](plat::TRegistry& r, const String& n) { return r.ReadFloat(n); });
}

double FXRegistry::GetCurrencyValue(const String& Key, const String& ValueName) {
  return ReadTyped<double>(Key, ValueName,
                           [](plat::TRegistry& r, const String& n) { return r.ReadCurrency(n); });
}

plat::TDateTime FXRegistry::GetDateTimeValue(const String& Key, const String& ValueName) {
  return ReadTyped<plat::TDateTime>(Key, ValueName,
                                    [](plat::TRegistry& r, const String& n) { return r.ReadDateTime(n); });
}

plat::TDateTime FXRegistry::GetDateValue(const String& Key, const String& ValueName) {
  return ReadTyped<plat::TDateTime>(Key, ValueName,
                                    [](plat::TRegistry& r, const String& n) { return r.ReadDate(n); });
}

plat::TDateTime FXRegistry::GetTimeValue(const String& Key, const String& ValueName) {
  return ReadTyped<plat::TDateTime>(Key, ValueName,
                                    [](plat::TRegistry& r, const String& n) { return r.ReadTime(n); });
}

plat::TRegDataType FXRegistry::GetValueType(const String& Key, const String& ValueName) {
  return Guard(TRegistryError::reReadError, plat::TRegDataType::rdUnknown, [&] {
    // The same answer as the neutral one after a failure, but quiet: LastError stays reNone here.
    if (!Open(TRegistryAccessKind::Read, Locate(Key))) return plat::TRegDataType::rdUnknown;
    return FRegistry->GetDataType(ValueName);
  });
}

String FXRegistry::GetValueAsString(const String& Key, const String& ValueName) {
  return Guard(TRegistryError::reReadError, String(), [&] {
    if (!Open(TRegistryAccessKind::Read, Locate(Key))) return String();
    // The type is asked first so that an integer is read as one and turned into decimal text: 42
    // gives "42".
    if (FRegistry->GetDataType(ValueName) == plat::TRegDataType::rdInteger)
      return std::to_wstring(FRegistry->ReadInteger(ValueName));
    // Strings, and a missing value as an empty one; binary data and the rest are refused as text.
    return FRegistry->ReadString(ValueName);
  });
}

String FXRegistry::GetValueAsStringEx(const String& Key, const String& ValueName) {
  // Going through ReadTyped makes a missing key an error with a message, where GetValueAsString
  // gives an empty text quietly.
  return ReadTyped<String>(Key, ValueName,
                           [](plat::TRegistry& r, const String& n) { return r.GetDataAsString(n); });
}

// Shared by all the writers. The 0 passed and returned is only a filler, because Guard needs a
// value to give back; callers learn of a failure from LastError or the message.
template <class Write>
void FXRegistry::WriteTyped(const String& Key, const String& ItemName, Write&& Writer) {
  Guard(TRegistryError::reAccessDenied, 0, [&] {
    const String path = Locate(Key);
    if (!Open(TRegistryAccessKind::Write, path))
      Refuse(L"Cannot open the key " + Quoted(path) + L" to write");
    Writer(*FRegistry, ItemName);
    return 0;
  });
}

void FXRegistry::WriteStringValue(const String& Key, const String& ItemName, const String& Value) {
  // Value can be captured by reference because the writer runs inside WriteTyped, before this
  // method returns. The other writers rely on the same.
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteString(n, Value); });
}

void FXRegistry::WriteIntValue(const String& Key, const String& ItemName, int Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteInteger(n, Value); });
}

void FXRegistry::WriteBooleanValue(const String& Key, const String& ItemName, bool Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteBool(n, Value); });
}

void FXRegistry::WriteFloatValue(const String& Key, const String& ItemName, double Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteFloat(n, Value); });
}

void FXRegistry::WriteCurrency(const String& Key, const String& ItemName, double Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteCurrency(n, Value); });
}

void FXRegistry::WriteDateTimeValue(const String& Key, const String& ItemName, plat::TDateTime Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteDateTime(n, Value); });
}

void FXRegistry::WriteDate(const String& Key, const String& ItemName, plat::TDateTime Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteDate(n, Value); });
}

void FXRegistry::WriteTime(const String& Key, const String& ItemName, plat::TDateTime Value) {
  WriteTyped(Key, ItemName, [&](plat::TRegistry& r, const String& n) { r.WriteTime(n, Value); });
}

// ---- FXQuickReg ----------------------------------------------------------------------------------------

bool FXQuickReg::CreateKey(const String& Key) {
  // The temporary lives until the end of the statement and takes LastError with it. What remains
  // of a failure is the message and the neutral result, here and in the functions below.
  return FXRegistry().CreateKey(Key);
}
bool FXQuickReg::KeyExists(const String& Key) {
  return FXRegistry().KeyExists(Key);
}
bool FXQuickReg::DeleteKey(const String& Key) {
  return FXRegistry().DeleteKey(Key);
}
bool FXQuickReg::RenameKey(const String& Key, const String& NewName) {
  return FXRegistry().RenameKey(Key, NewName);
}
String FXQuickReg::GetStringValue(const String& Key, const String& ValueName) {
  // The text is returned by value, so it outlives the temporary. An empty one can mean a missing
  // key, a missing value or a failed read.
  return FXRegistry().GetStringValue(Key, ValueName);
}
bool FXQuickReg::GetValueExists(const String& Key, const String& ValueName) {
  return FXRegistry().GetValueExists(Key, ValueName);
}
bool FXQuickReg::DeleteValue(const String& Key, const String& ValueName) {
  return FXRegistry().DeleteValue(Key, ValueName);
}

} // namespace lum
