#include "platform/win32/Registry.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace plat {

namespace {

// The bits that choose the 32-bit or 64-bit view. Methods that ask for rights of their own keep
// only these from FAccess.
constexpr REGSAM ViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// Takes the code as an argument because registry functions return their error instead of setting
// the last error.
[[noreturn]] void Fail(const String& what, LONG code) {
  throw ERegistryException(what + L": " + SystemErrorText(std::uint32_t(code)));
}

String Quoted(const String& name) {
  return L"\"" + name + L"\"";
}

// Registry names ignore case, so paths are brought to upper case before they are compared.
String Upper(String s) {
  for (wchar_t& c : s)
    c = wchar_t(std::towupper(c));
  return s;
}

} // namespace

TRegistry::TRegistry(REGSAM access) : FAccess(access) {}
TRegistry::~TRegistry() = default;

// The open key and its path belong to the old root, so they go before the root changes. Setting
// the same root again keeps the key open.
void TRegistry::SetRootKey(HKEY root) {
  if (root == FRootKey) return;
  CloseKey();
  FRootKey = root;
}

void TRegistry::CloseKey() noexcept {
  FCurrentKey.Reset();
  FCurrentPath.clear();
}

// The result is relative to FRootKey. With Software\App open, Sub gives Software\App\Sub, \Sub
// gives Sub, and an empty key gives Software\App itself. Trailing backslashes are dropped, so a
// lone backslash gives the empty path, which stands for the root.
String TRegistry::PathFor(const String& key) const {
  String path;
  if (!key.empty() && key.front() == L'\\')
    path = key.substr(1);
  else if (FCurrentKey && !FCurrentPath.empty())
    path = key.empty() ? FCurrentPath : FCurrentPath + L"\\" + key;
  else
    path = key;
  while (!path.empty() && path.back() == L'\\')
    path.pop_back();
  return path;
}

bool TRegistry::OpenKey(const String& key, bool canCreate) {
  const String path = PathFor(key);
  THKey h;
  const LONG rc =
      canCreate ? ::RegCreateKeyExW(FRootKey, path.c_str(), 0, nullptr, 0, FAccess, nullptr, h.Put(), nullptr)
                : ::RegOpenKeyExW(FRootKey, path.c_str(), 0, FAccess, h.Put());
  if (rc != ERROR_SUCCESS) {
    (void)h.Release(); // a failed open leaves nothing to close
    return false;
  }
  FCurrentKey = std::move(h);
  FCurrentPath = path;
  return true;
}

// OpenKey takes its rights from FAccess, so the mask is swapped before the call. After success the
// reduced mask stays and also applies to later OpenKey calls; after a failure the old one returns,
// as the old key is still the open one.
bool TRegistry::OpenKeyReadOnly(const String& key) {
  const REGSAM saved = FAccess;
  FAccess = KEY_READ | (saved & ViewFlags);
  const bool ok = OpenKey(key, false);
  if (!ok) FAccess = saved;
  return ok;
}

bool TRegistry::CreateKey(const String& key) {
  const String path = PathFor(key);
  THKey h;
  const LONG rc = ::RegCreateKeyExW(FRootKey, path.c_str(), 0, nullptr, 0,
                                    KEY_CREATE_SUB_KEY | (FAccess & ViewFlags), nullptr, h.Put(), nullptr);
  if (rc != ERROR_SUCCESS) Fail(L"Cannot create the key " + Quoted(path), rc);
  return true;
}

bool TRegistry::DeleteKey(const String& key) {
  const String path = PathFor(key);
  if (path.empty()) return false; // never the root itself
  const std::size_t cut = path.rfind(L'\\');
  const String parentPath = cut == String::npos ? String() : path.substr(0, cut);
  const String leaf = cut == String::npos ? path : path.substr(cut + 1);
  if (FCurrentKey &&
      (Upper(FCurrentPath) == Upper(path) || Upper(FCurrentPath).rfind(Upper(path) + L"\\", 0) == 0))
    CloseKey();
  THKey parent;
  if (::RegOpenKeyExW(FRootKey, parentPath.c_str(), 0, KEY_ALL_ACCESS | (FAccess & ViewFlags),
                      parent.Put()) != ERROR_SUCCESS)
    return false;
  // RegDeleteTree knows no view flags, so the key is opened in its view first and emptied there.
  {
    THKey target;
    if (::RegOpenKeyExW(parent.Get(), leaf.c_str(), 0, KEY_ALL_ACCESS | (FAccess & ViewFlags),
                        target.Put()) != ERROR_SUCCESS)
      return false;
    ::RegDeleteTreeW(target.Get(), nullptr);
  }
  return ::RegDeleteKeyExW(parent.Get(), leaf.c_str(), FAccess & ViewFlags, 0) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const String& key) {
  const String path = PathFor(key);
  THKey h;
  const LONG rc =
      ::RegOpenKeyExW(FRootKey, path.c_str(), 0, KEY_QUERY_VALUE | (FAccess & ViewFlags), h.Put());
  return rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED;
}

TRegKeyInfo TRegistry::GetKeyInfo() {
  TRegKeyInfo info;
  // Name lengths come back in characters without the terminator, the data length in bytes.
  const LONG rc =
      ::RegQueryInfoKeyW(Current(), nullptr, nullptr, nullptr, &info.NumSubKeys, &info.MaxSubKeyLen, nullptr,
                         &info.NumValues, &info.MaxValueLen, &info.MaxDataLen, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) Fail(L"Cannot read the key " + Quoted(FCurrentPath), rc);
  return info;
}

bool TRegistry::HasSubKeys() {
  return GetKeyInfo().NumSubKeys > 0;
}

std::vector<String> TRegistry::GetKeyNames() {
  std::vector<String> names;
  const TRegKeyInfo info = GetKeyInfo();
  std::vector<wchar_t> buf(info.MaxSubKeyLen + 2);
  for (DWORD i = 0;; ++i) {
    // Holds the capacity on the way in and the name length on the way out, so it must be set anew
    // for each call.
    DWORD len = DWORD(buf.size());
    const LONG rc = ::RegEnumKeyExW(Current(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {
      buf.resize(buf.size() * 2 + 256);
      // Names may have grown since the sizes were queried, so the same index is tried again with a
      // larger buffer. At index 0 the unsigned counter wraps round and the loop's increment brings
      // it back to 0.
      --i;
      continue;
    }
    if (rc != ERROR_SUCCESS) Fail(L"Cannot list the subkeys of " + Quoted(FCurrentPath), rc);
    names.emplace_back(buf.data(), len);
  }
  return names;
}

// Works like GetKeyNames. A default value that is set appears as an empty name.
std::vector<String> TRegistry::GetValueNames() {
  std::vector<String> names;
  const TRegKeyInfo info = GetKeyInfo();
  std::vector<wchar_t> buf(info.MaxValueLen + 2);
  for (DWORD i = 0;; ++i) {
    DWORD len = DWORD(buf.size());
    const LONG rc = ::RegEnumValueW(Current(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {
      buf.resize(buf.size() * 2 + 256);
      --i;
      continue;
    }
    if (rc != ERROR_SUCCESS) Fail(L"Cannot list the values of " + Quoted(FCurrentPath), rc);
    names.emplace_back(buf.data(), len);
  }
  return names;
}

void TRegistry::CopyTree(HKEY from, HKEY to) {
  DWORD subKeys = 0, maxKey = 0, values = 0, maxName = 0, maxData = 0;
  LONG rc = ::RegQueryInfoKeyW(from, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) Fail(L"Cannot read a key to copy", rc);
  std::vector<wchar_t> name(std::max(maxName, maxKey) + 2);
  std::vector<BYTE> data(maxData + 2);
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLen = DWORD(name.size()), dataLen = DWORD(data.size()), type = 0;
    rc = ::RegEnumValueW(from, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail(L"Cannot read a value to copy", rc);
    rc = ::RegSetValueExW(to, name.data(), 0, type, data.data(), dataLen);
    if (rc != ERROR_SUCCESS) Fail(L"Cannot copy the value " + Quoted(String(name.data(), nameLen)), rc);
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLen = DWORD(name.size());
    rc = ::RegEnumKeyExW(from, i, name.data(), &nameLen, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail(L"Cannot list a key to copy", rc);
    THKey src, dst;
    rc = ::RegOpenKeyExW(from, name.data(), 0, KEY_READ | (FAccess & ViewFlags), src.Put());
    if (rc != ERROR_SUCCESS) {
      (void)src.Release();
      Fail(L"Cannot open the key " + Quoted(String(name.data(), nameLen)), rc);
    }
    rc = ::RegCreateKeyExW(to, name.data(), 0, nullptr, 0, KEY_ALL_ACCESS | (FAccess & ViewFlags), nullptr,
                           dst.Put(), nullptr);
    if (rc != ERROR_SUCCESS) {
      (void)dst.Release();
      Fail(L"Cannot create the key " + Quoted(String(name.data(), nameLen)), rc);
    }
    CopyTree(src.Get(), dst.Get());
  }
}

void TRegistry::MoveKey(const String& oldName, const String& newName, bool deleteOld) {
  const String from = PathFor(oldName), to = PathFor(newName);
  if (from.empty()) throw ERegistryException(L"The root key cannot be moved");
  // A key copied into itself would grow for ever.
  const String f = Upper(from) + L"\\", t = Upper(to) + L"\\";
  if (t.rfind(f, 0) == 0) throw ERegistryException(L"Cannot move the key " + Quoted(from) + L" into itself");
  THKey src, dst;
  LONG rc = ::RegOpenKeyExW(FRootKey, from.c_str(), 0, KEY_READ | (FAccess & ViewFlags), src.Put());
  if (rc != ERROR_SUCCESS) {
    (void)src.Release();
    Fail(L"Cannot open the key " + Quoted(from), rc);
  }
  rc = ::RegCreateKeyExW(FRootKey, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | (FAccess & ViewFlags), nullptr,
                         dst.Put(), nullptr);
  if (rc != ERROR_SUCCESS) {
    (void)dst.Release();
    Fail(L"Cannot create the key " + Quoted(to), rc);
  }
  CopyTree(src.Get(), dst.Get());
  // Both closed before the old key is deleted.
  src.Reset();
  dst.Reset();
  if (deleteOld && !DeleteKey(L"\\" + from))
    throw ERegistryException(L"Cannot delete the key " + Quoted(from));
}

bool TRegistry::ValueExists(const String& name) {
  return ::RegQueryValueExW(Current(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Passing no data buffer asks for type and size alone. When the query fails, info is reset, so no
// old contents remain in it.
bool TRegistry::GetDataInfo(const String& name, TRegDataInfo& info) {
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(Current(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    info = TRegDataInfo{};
    return false;
  }
  info.DataSize = size;
  switch (type) {
  case REG_SZ:
    info.RegData = TRegDataType::rdString;
    break;
  case REG_EXPAND_SZ:
    info.RegData = TRegDataType::rdExpandString;
    break;
  case REG_DWORD:
    info.RegData = TRegDataType::rdInteger;
    break;
  case REG_BINARY:
    info.RegData = TRegDataType::rdBinary;
    break;
  // Other types, such as REG_QWORD, still return true with their size.
  default:
    info.RegData = TRegDataType::rdUnknown;
    break;
  }
  return true;
}

// A missing value and one of an unlisted type both give rdUnknown; GetDataInfo tells them apart.
TRegDataType TRegistry::GetDataType(const String& name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

int TRegistry::GetDataSize(const String& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? int(info.DataSize) : -1;
}

bool TRegistry::DeleteValue(const String& name) {
  return ::RegDeleteValueW(Current(), name.c_str()) == ERROR_SUCCESS;
}

// Asks for the size first and then for the data. Another process may enlarge the value in between,
// so this is tried up to four times. Any other error gives false, which callers treat as a missing
// value.
bool TRegistry::ReadRaw(const String& name, std::vector<std::uint8_t>& data, DWORD& type) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    LONG rc = ::RegQueryValueExW(Current(), name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return false;
    data.resize(size);
    rc = ::RegQueryValueExW(Current(), name.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue; // grew in between
    if (rc != ERROR_SUCCESS) return false;
    // The value may also have shrunk since the first query.
    data.resize(size);
    return true;
  }
  return false;
}

void TRegistry::Put(const String& name, const void* data, std::size_t size, DWORD type) {
  // The limit keeps the cast to DWORD below exact.
  if (size > 0x7FFFFFFF) throw ERegistryException(L"The value " + Quoted(name) + L" is too large");
  const LONG rc =
      ::RegSetValueExW(Current(), name.c_str(), 0, type, static_cast<const BYTE*>(data), DWORD(size));
  if (rc != ERROR_SUCCESS) Fail(L"Cannot write the value " + Quoted(name), rc);
}

void TRegistry::WriteRaw(const String& name, const void* data, std::size_t size, DWORD type) {
  Put(name, data, size, type);
}

void TRegistry::Get(const String& name, void* data, DWORD size, DWORD expectedType) {
  DWORD type = 0, got = size;
  const LONG rc = ::RegQueryValueExW(Current(), name.c_str(), nullptr, &type, static_cast<BYTE*>(data), &got);
  if (rc == ERROR_FILE_NOT_FOUND) throw ERegistryException(L"The value " + Quoted(name) + L" does not exist");
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) Fail(L"Cannot read the value " + Quoted(name), rc);
  // Type and size must both match. Reading a double from 4 stored bytes gives got = 4 instead of
  // 8, and a longer value gives ERROR_MORE_DATA; both raise.
  if (type != expectedType || got != size || rc == ERROR_MORE_DATA)
    throw ERegistryException(L"The value " + Quoted(name) + L" has another data type");
}

String TRegistry::ReadString(const String& name) {
  std::vector<std::uint8_t> data;
  DWORD type = 0;
  if (!ReadRaw(name, data, type)) return String();
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(L"The value " + Quoted(name) + L" is not a string");
  // The division drops an odd last byte: 7 bytes give 3 characters.
  String text(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  // Stored strings may or may not carry their terminator.
  const std::size_t end = text.find(L'\0');
  if (end != String::npos) text.resize(end);
  return text;
}

int TRegistry::ReadInteger(const String& name) {
  DWORD v = 0;
  Get(name, &v, sizeof v, REG_DWORD);
  // The conversion restores the sign: 0xFFFFFFD6 becomes -42.
  return int(v);
}

bool TRegistry::ReadBool(const String& name) {
  return ReadInteger(name) != 0;
}

double TRegistry::ReadFloat(const String& name) {
  double v = 0;
  Get(name, &v, sizeof v, REG_BINARY);
  return v;
}

double TRegistry::ReadCurrency(const String& name) {
  std::int64_t v = 0; // fixed point, four decimals
  Get(name, &v, sizeof v, REG_BINARY);
  // A stored 123456 reads as 12.3456.
  return double(v) / 10000.0;
}

TDateTime TRegistry::ReadDateTime(const String& name) {
  return ReadFloat(name);
}
TDateTime TRegistry::ReadDate(const String& name) {
  return ReadFloat(name);
}
TDateTime TRegistry::ReadTime(const String& name) {
  return ReadFloat(name);
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const String& name) {
  std::vector<std::uint8_t> data;
  DWORD type = 0;
  if (!ReadRaw(name, data, type)) throw ERegistryException(L"The value " + Quoted(name) + L" does not exist");
  if (type != REG_BINARY) throw ERegistryException(L"The value " + Quoted(name) + L" is not binary data");
  return data;
}

String TRegistry::GetDataAsString(const String& name) {
  std::vector<std::uint8_t> data;
  DWORD type = 0;
  if (!ReadRaw(name, data, type)) throw ERegistryException(L"The value " + Quoted(name) + L" does not exist");
  if (type == REG_SZ || type == REG_EXPAND_SZ) return ReadString(name);
  // A REG_DWORD of another length falls through to the hexadecimal form, as do the remaining
  // types.
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    return std::to_wstring(int(v));
  }
  String hex;
  wchar_t pair[4];
  for (std::uint8_t b : data) {
    std::swprintf(pair, 4, L"%02X", unsigned(b));
    hex += pair;
  }
  return hex;
}

void TRegistry::WriteString(const String& name, const String& value) {
  // The terminator is stored too: abc takes (3 + 1) * 2 = 8 bytes.
  Put(name, value.c_str(), (value.size() + 1) * sizeof(wchar_t), REG_SZ);
}

void TRegistry::WriteExpandString(const String& name, const String& value) {
  Put(name, value.c_str(), (value.size() + 1) * sizeof(wchar_t), REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const String& name, int value) {
  const DWORD v = DWORD(value);
  Put(name, &v, sizeof v, REG_DWORD);
}

void TRegistry::WriteBool(const String& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteFloat(const String& name, double value) {
  Put(name, &value, sizeof value, REG_BINARY);
}

void TRegistry::WriteCurrency(const String& name, double value) {
  const double scaled = value * 10000.0;
  // The cast cuts towards zero, so half a unit is added away from zero first: 12.34567 scales to
  // 123456.7 and is stored as 123457.
  const std::int64_t v = std::int64_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  Put(name, &v, sizeof v, REG_BINARY);
}

void TRegistry::WriteDateTime(const String& name, TDateTime value) {
  WriteFloat(name, value);
}
void TRegistry::WriteDate(const String& name, TDateTime value) {
  WriteFloat(name, value);
}
void TRegistry::WriteTime(const String& name, TDateTime value) {
  WriteFloat(name, value);
}

void TRegistry::WriteBinaryData(const String& name, const void* data, std::size_t size) {
  Put(name, data, size, REG_BINARY);
}

// Works on raw bytes and type, so values of any type keep both. An existing target raises before
// anything is written.
void TRegistry::RenameValue(const String& oldName, const String& newName) {
  std::vector<std::uint8_t> data;
  DWORD type = 0;
  if (!ReadRaw(oldName, data, type))
    throw ERegistryException(L"The value " + Quoted(oldName) + L" does not exist");
  if (ValueExists(newName)) throw ERegistryException(L"The value " + Quoted(newName) + L" exists already");
  Put(newName, data.data(), data.size(), type);
  // Deleted only after the copy is written, so a failed write leaves the old value in place.
  DeleteValue(oldName);
}

} // namespace plat
