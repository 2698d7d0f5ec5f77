#pragma once
// Registry access by full location strings, such as
// "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders".
//
// FXRegistry works out the hive from the location's first component, opens the key with the access the
// operation needs (in the 32-bit or 64-bit view its mode chooses), performs one read, write, test or key
// operation, and turns any failure into one of three fixed messages and a neutral result (false, 0, an
// empty text, rdUnknown): no registry error reaches the caller. FXQuickReg runs the common operations once
// each on a temporary FXRegistry.
//
// The text work (parsing locations, splitting keys, access masks, messages) is portable; the rest is Win32.

#include "platform/SysUtils.h"

#include <cstdint>

namespace lum {

using plat::String;

// Which registry view the keys are opened in. rmUnloaded and rmAutomatic add no view flag, so a process
// sees its own view.
enum class TRegistryMode : std::uint8_t { rmUnloaded, rmWindows32, rmWindows64, rmAutomatic };

enum class TRegistryError : std::uint8_t { reNone, reAccessDenied, reKeyNoExist, reReadError };

// The hive a location names; Default when it names none (the object's DefaultHive is used then).
enum class TRegistryHive : std::uint8_t {
  Default,
  ClassesRoot,
  CurrentUser,
  LocalMachine,
  Users,
  CurrentConfig
};

struct TRegistryLocation {
  TRegistryHive Hive = TRegistryHive::Default;
  // The key below the hive, without leading or trailing backslash; empty for the hive itself.
  String Path;
};

// Reads a location: a leading "Computer\" (as the registry editor shows paths) is dropped, then, when
// AutoHive is set, a first component that is exactly one of "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
// "HKEY_LOCAL_MACHINE", "HKEY_USERS" or "HKEY_CURRENT_CONFIG" names the hive. Both tests are
// case-sensitive: "hkey_local_machine\SOFTWARE" is a key named hkey_local_machine under the default hive.
TRegistryLocation ParseRegistryLocation(const String& Location, bool AutoHive);

struct TRegistryKeyName {
  String Parent; // the path without its last component; empty for a key directly under the hive
  String Name;   // the last component
};
// "A\B\C" gives {"A\B", "C"}; "A" gives {"", "A"}; "" gives {"", ""}.
TRegistryKeyName SplitRegistryKey(const String& Path);

enum class TRegistryAccessKind : std::uint8_t { Read, Write, Full };

inline constexpr std::uint32_t RegistryReadAccess = 0x20019;  // KEY_READ
inline constexpr std::uint32_t RegistryWriteAccess = 0x20006; // KEY_WRITE
inline constexpr std::uint32_t RegistryFullAccess = 0xF003F;  // KEY_ALL_ACCESS
inline constexpr std::uint32_t RegistryView32 = 0x0200;       // KEY_WOW64_32KEY
inline constexpr std::uint32_t RegistryView64 = 0x0100;       // KEY_WOW64_64KEY

// The access mask of an operation kind with the view flag of the mode.
std::uint32_t RegistryAccess(TRegistryAccessKind Kind, TRegistryMode Mode) noexcept;

// The text shown for an error kind; empty for reNone.
String RegistryErrorText(TRegistryError Error);

// The name CloneKey tries as the Number-th copy of Name: "Item" and 2 give "Item(2)".
String CloneKeyName(const String& Name, int Number);

} // namespace lum

#ifdef _WIN32

#include "platform/win32/Registry.h"

#include <functional>
#include <memory>
#include <vector>

namespace lum {

// Shows a registry failure to the user. The default is a modal message box centred on the screen;
// tests put their own in place to see the text without a window.
using TRegistryMessageHook = std::function<void(const String& Text)>;
// Puts Hook in place (an empty one brings the message box back) and gives back the one it replaces.
TRegistryMessageHook SetRegistryMessageHook(TRegistryMessageHook Hook);
void ShowRegistryMessage(const String& Text);

// Distinct types for the date and time overloads of FXRegistry::WriteValue (all three are stored as the
// platform's date-time number).
struct TRegDateTime {
  plat::TDateTime Value = 0;
};
struct TRegDate {
  plat::TDateTime Value = 0;
};
struct TRegTime {
  plat::TDateTime Value = 0;
};

class FXRegistry {
public:
  FXRegistry();
  ~FXRegistry();
  FXRegistry(const FXRegistry&) = delete;
  FXRegistry& operator=(const FXRegistry&) = delete;

  // The error kind of the last operation; reNone when it succeeded.
  TRegistryError LastError() const noexcept { return FLastError; }
  // Whether failures are shown to the user (true at creation). Off, they are only kept in LastError.
  bool ErrorMessage() const noexcept { return FErrorMessage; }
  void SetErrorMessage(bool Value) noexcept { FErrorMessage = Value; }
  TRegistryMode RegistryMode() const noexcept { return FRegistryMode; }
  void SetNewRegistryMode(TRegistryMode AMode) noexcept { FRegistryMode = AMode; }
  // Chooses the view the system's own programs see: the 64-bit view on 64-bit Windows (always so for
  // this 64-bit program), the 32-bit view on 32-bit Windows.
  void ResetRegistryMode();
  // Chooses a mode with ResetRegistryMode when none is chosen yet; always true.
  bool WinModeLoaded();

  // Whether a location's first component may name its hive (true at creation).
  bool AutomaticHive() const noexcept { return FAutoHive; }
  void SetAutomaticHive(bool Value) noexcept { FAutoHive = Value; }
  // The hive of locations that name none (HKEY_CURRENT_USER at creation).
  HKEY DefaultHive() const noexcept { return FDefaultHive; }
  void SetDefaultHive(HKEY Hive) noexcept { FDefaultHive = Hive; }
  HKEY ManualHive() const noexcept { return FDefaultHive; }
  // Every location is read under Hive from now on: its first component is never taken as a hive name.
  void SetManualHive(HKEY Hive) noexcept;

  // Key operations work on the last component of the location as a subkey of the rest.

  // True when the key was made or exists already; the keys above it are made as needed.
  bool CreateKey(const String& Key);
  // Deletes the key with everything under it; false when it does not exist or could not be deleted.
  bool DeleteKey(const String& Key);
  bool KeyExists(const String& Key);
  // Copies the key to the first free sibling Name(2), Name(3), ... and gives back that name (not a
  // location); empty after a failure.
  String CloneKey(const String& Key);
  // Gives the key a new name under the same parent; true when the key of that name exists afterwards.
  // A sibling of that name that exists already is left untouched and the rename fails.
  bool RenameKey(const String& Key, const String& NewName);
  // Copies the key (values with their data types, subkeys recursively) to NewLocation, a key path in the
  // same hive without a hive name, made when needed; with AlsoDelete the key is deleted after a complete
  // copy. A NewLocation inside the key itself is refused. True when everything ran without error.
  bool MoveKey(const String& Key, const String& NewLocation, bool AlsoDelete);
  bool CopyKey(const String& Key, const String& NewLocation) { return MoveKey(Key, NewLocation, false); }

  // Names of the subkeys or values of the key; empty when it cannot be opened or listed.
  std::vector<String> GetKeyNames(const String& Key);
  std::vector<String> GetValueNames(const String& Key);

  bool GetValueExists(const String& Key, const String& ValueName);
  bool DeleteValue(const String& Key, const String& ValueName);

  // A missing string value (or key) reads as an empty text without a message; the other readers show the
  // read error for a missing value and give 0.
  String GetStringValue(const String& Key, const String& ValueName);
  int GetIntValue(const String& Key, const String& ValueName);
  bool GetBooleanValue(const String& Key, const String& ValueName);
  double GetFloatValue(const String& Key, const String& ValueName);
  double GetCurrencyValue(const String& Key, const String& ValueName);
  plat::TDateTime GetDateTimeValue(const String& Key, const String& ValueName);
  plat::TDateTime GetDateValue(const String& Key, const String& ValueName);
  plat::TDateTime GetTimeValue(const String& Key, const String& ValueName);
  plat::TRegDataType GetValueType(const String& Key, const String& ValueName);
  // Strings as they are and integers in decimal; other kinds are refused with the read error.
  String GetValueAsString(const String& Key, const String& ValueName);
  // Any kind of value as text: strings as they are, integers in decimal, binary data in hexadecimal.
  String GetValueAsStringEx(const String& Key, const String& ValueName);

  // The key must exist: it is opened, not made.
  void WriteStringValue(const String& Key, const String& ItemName, const String& Value);
  void WriteIntValue(const String& Key, const String& ItemName, int Value);
  void WriteBooleanValue(const String& Key, const String& ItemName, bool Value);
  void WriteFloatValue(const String& Key, const String& ItemName, double Value);
  void WriteCurrency(const String& Key, const String& ItemName, double Value);
  void WriteDateTimeValue(const String& Key, const String& ItemName, plat::TDateTime Value);
  void WriteDate(const String& Key, const String& ItemName, plat::TDateTime Value);
  void WriteTime(const String& Key, const String& ItemName, plat::TDateTime Value);

  void WriteValue(const String& Key, const String& ItemName, const String& Value) {
    WriteStringValue(Key, ItemName, Value);
  }
  // A literal is text, not a pointer taken as a Boolean.
  void WriteValue(const String& Key, const String& ItemName, const wchar_t* Value) {
    WriteStringValue(Key, ItemName, Value ? String(Value) : String());
  }
  void WriteValue(const String& Key, const String& ItemName, int Value) {
    WriteIntValue(Key, ItemName, Value);
  }
  void WriteValue(const String& Key, const String& ItemName, bool Value) {
    WriteBooleanValue(Key, ItemName, Value);
  }
  void WriteValue(const String& Key, const String& ItemName, double Value) {
    WriteFloatValue(Key, ItemName, Value);
  }
  void WriteValue(const String& Key, const String& ItemName, TRegDateTime Value) {
    WriteDateTimeValue(Key, ItemName, Value.Value);
  }
  void WriteValue(const String& Key, const String& ItemName, TRegDate Value) {
    WriteDate(Key, ItemName, Value.Value);
  }
  void WriteValue(const String& Key, const String& ItemName, TRegTime Value) {
    WriteTime(Key, ItemName, Value.Value);
  }

private:
  // Parses the location into FHive and gives back its key path.
  String Locate(const String& Key);
  // Releases the previous reader and opens Path under FHive with the access of Kind; false when the key
  // cannot be opened (the reader then has no key open).
  bool Open(TRegistryAccessKind Kind, const String& Path);
  // Runs Body; a failure shows the message of Error and gives Neutral.
  template <class R, class F> R Guard(TRegistryError Error, R Neutral, F&& Body);
  void Fail(TRegistryError Error);
  void CopyTree(const String& Source, const String& Destination);
  template <class R, class Read> R ReadTyped(const String& Key, const String& ValueName, Read&& Reader);
  template <class Write> void WriteTyped(const String& Key, const String& ItemName, Write&& Writer);

  TRegistryError FLastError = TRegistryError::reNone;
  bool FErrorMessage = true;
  std::unique_ptr<plat::TRegistry> FRegistry;
  TRegistryMode FRegistryMode = TRegistryMode::rmUnloaded;
  HKEY FHive = HKEY_CURRENT_USER;
  HKEY FDefaultHive = HKEY_CURRENT_USER;
  bool FAutoHive = true;
};

// One operation on a fresh FXRegistry with the defaults (HKEY_CURRENT_USER, hives named in locations,
// messages shown).
class FXQuickReg {
public:
  FXQuickReg() = delete;
  static bool CreateKey(const String& Key);
  static bool KeyExists(const String& Key);
  static bool DeleteKey(const String& Key);
  static bool RenameKey(const String& Key, const String& NewName);
  static String GetStringValue(const String& Key, const String& ValueName);
  static bool GetValueExists(const String& Key, const String& ValueName);
  static bool DeleteValue(const String& Key, const String& ValueName);
};

} // namespace lum

#endif // _WIN32
