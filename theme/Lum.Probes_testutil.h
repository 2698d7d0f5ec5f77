#pragma once
// For tests that change real registry values: the value is kept as it was (raw bytes and type, or its
// absence, and whether its key existed) and put back when the holder goes.

#include "platform/win32/Registry.h"

#include <vector>

namespace lum::testing {

class TSavedRegistryValue {
public:
  TSavedRegistryValue(HKEY root, plat::String key, plat::String name)
      : FRoot(root), FKey(std::move(key)), FName(std::move(name)) {
    plat::TRegistry reg;
    reg.SetRootKey(FRoot);
    FKeyExisted = reg.KeyExists(L"\\" + FKey);
    FValueExisted = FKeyExisted && reg.OpenKey(L"\\" + FKey, false) && reg.ReadRaw(FName, FData, FType);
  }
  ~TSavedRegistryValue() {
    plat::TRegistry reg;
    reg.SetRootKey(FRoot);
    if (!FKeyExisted) {
      reg.DeleteKey(L"\\" + FKey);
      return;
    }
    if (!reg.OpenKey(L"\\" + FKey, false)) return;
    if (FValueExisted)
      reg.WriteRaw(FName, FData.data(), FData.size(), FType);
    else
      reg.DeleteValue(FName);
  }
  TSavedRegistryValue(const TSavedRegistryValue&) = delete;
  TSavedRegistryValue& operator=(const TSavedRegistryValue&) = delete;

  // Opens the key (made if needed) for the test to write the value.
  void Write(const auto& write) const {
    plat::TRegistry reg;
    reg.SetRootKey(FRoot);
    if (!reg.OpenKey(L"\\" + FKey, true)) throw plat::ERegistryException(L"Cannot open " + FKey);
    write(reg, FName);
  }
  void Remove() const {
    plat::TRegistry reg;
    reg.SetRootKey(FRoot);
    if (reg.OpenKey(L"\\" + FKey, false)) reg.DeleteValue(FName);
  }

private:
  HKEY FRoot;
  plat::String FKey, FName;
  bool FKeyExisted = false, FValueExisted = false;
  std::vector<std::uint8_t> FData;
  DWORD FType = REG_NONE;
};

} // namespace lum::testing
