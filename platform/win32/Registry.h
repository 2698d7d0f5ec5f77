#pragma once
// Access to the Windows registry: one open key at a time under a chosen root, typed values.
//
// Every failure of an operation that must succeed (opening for a write, reading a value of the wrong type
// or one that is missing, writing, deleting) raises ERegistryException with the system's reason; questions
// (KeyExists, ValueExists, OpenKey) answer false instead. Paths with a leading backslash start at the root
// key; others continue from the key that is open.

#include "platform/SysUtils.h"
#include "platform/win32/Handles.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace plat {

class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

enum class TRegDataType : std::uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  DWORD DataSize = 0;
};

struct TRegKeyInfo {
  DWORD NumSubKeys = 0;
  DWORD MaxSubKeyLen = 0;
  DWORD NumValues = 0;
  DWORD MaxValueLen = 0;
  DWORD MaxDataLen = 0;
};

// Days since 30 December 1899 with the time of day as the fraction, as registry dates are stored.
using TDateTime = double;

class TRegistry {
public:
  // Access: KEY_READ, KEY_WRITE, KEY_ALL_ACCESS ..., optionally with KEY_WOW64_32KEY or KEY_WOW64_64KEY.
  explicit TRegistry(REGSAM access = KEY_ALL_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const noexcept { return FRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY root);
  REGSAM Access() const noexcept { return FAccess; }
  void SetAccess(REGSAM access) noexcept { FAccess = access; }
  HKEY CurrentKey() const noexcept { return FCurrentKey.Get(); }
  // The path of the open key below the root, without leading backslash.
  const String& CurrentPath() const noexcept { return FCurrentPath; }

  // Opens (and with canCreate makes) a key with the access of this object; false when that fails.
  bool OpenKey(const String& key, bool canCreate);
  // Opens with read access only (the view flags kept); false when that fails.
  bool OpenKeyReadOnly(const String& key);
  // Makes a key (and the keys above it) without opening it; raises when that fails.
  bool CreateKey(const String& key);
  // Deletes a key with everything under it; false when it could not be deleted.
  bool DeleteKey(const String& key);
  bool KeyExists(const String& key);
  void CloseKey() noexcept;
  bool HasSubKeys();
  TRegKeyInfo GetKeyInfo();
  std::vector<String> GetKeyNames();
  std::vector<String> GetValueNames();
  // Copies a key with its values and subkeys to a new name under the root (paths as for OpenKey), then
  // with deleteOld removes the original. Raises when a step fails; the original stays unless all copied.
  void MoveKey(const String& oldName, const String& newName, bool deleteOld);

  bool ValueExists(const String& name);
  TRegDataType GetDataType(const String& name);
  // -1 when the value does not exist.
  int GetDataSize(const String& name);
  bool GetDataInfo(const String& name, TRegDataInfo& info);
  bool DeleteValue(const String& name);
  void RenameValue(const String& oldName, const String& newName);

  // A missing string value reads as empty; one of another type raises.
  String ReadString(const String& name);
  int ReadInteger(const String& name);
  bool ReadBool(const String& name);
  double ReadFloat(const String& name);
  double ReadCurrency(const String& name);
  TDateTime ReadDateTime(const String& name);
  TDateTime ReadDate(const String& name);
  TDateTime ReadTime(const String& name);
  std::vector<std::uint8_t> ReadBinaryData(const String& name);
  // Any value as text: strings as they are, integers in decimal, binary data in hexadecimal pairs.
  String GetDataAsString(const String& name);

  void WriteString(const String& name, const String& value);
  void WriteExpandString(const String& name, const String& value);
  void WriteInteger(const String& name, int value);
  void WriteBool(const String& name, bool value);
  void WriteFloat(const String& name, double value);
  void WriteCurrency(const String& name, double value);
  void WriteDateTime(const String& name, TDateTime value);
  void WriteDate(const String& name, TDateTime value);
  void WriteTime(const String& name, TDateTime value);
  void WriteBinaryData(const String& name, const void* data, std::size_t size);

  // Raw access: the stored bytes and the registry type (REG_SZ, REG_DWORD, ...).
  bool ReadRaw(const String& name, std::vector<std::uint8_t>& data, DWORD& type);
  void WriteRaw(const String& name, const void* data, std::size_t size, DWORD type);

private:
  String PathFor(const String& key) const;
  HKEY Current() const noexcept { return FCurrentKey ? FCurrentKey.Get() : FRootKey; }
  void Put(const String& name, const void* data, std::size_t size, DWORD type);
  void Get(const String& name, void* data, DWORD size, DWORD expectedType);
  void CopyTree(HKEY from, HKEY to);

  HKEY FRootKey = HKEY_CURRENT_USER;
  REGSAM FAccess;
  THKey FCurrentKey;
  String FCurrentPath;
};

} // namespace plat
