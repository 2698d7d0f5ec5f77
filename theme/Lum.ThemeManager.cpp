#include "theme/Lum.ThemeManager.h"

#include "graphics/Lum.ColorFunctions.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "theme/Lum.Utilities.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace lum {

namespace {

constexpr unsigned MonitorInterval = 100;    // ms
constexpr long long MeasuredInterval = 1000; // ms
constexpr int AccentStateShade = 25;
const wchar_t* const DesignStyle = L"Mountain_Mist";

String& StyleName() {
  static String Name = L"Windows";
  return Name;
}

TDateTime SystemNow() {
  SYSTEMTIME Local{};
  ::GetLocalTime(&Local);
  FILETIME File{};
  ::SystemTimeToFileTime(&Local, &File);
  ULARGE_INTEGER Ticks{};
  Ticks.LowPart = File.dwLowDateTime;
  Ticks.HighPart = File.dwHighDateTime;
  // 100 ns ticks since 1601-01-01; the date-time counts days since 1899-12-30, 109205 days later.
  return double(Ticks.QuadPart) / 864000000000.0 - 109205.0;
}

// An unreadable setting counts as a missing one: light mode.
bool DarkThemeOrLight() {
  try {
    return AppsUseDarkTheme();
  } catch (const plat::Exception&) {
    return false;
  }
}

} // namespace

const String& ActiveStyleName() {
  return StyleName();
}

void SetActiveStyleName(const String& Name) {
  StyleName() = Name;
}

bool IsDesigning() {
  return ActiveStyleName() == DesignStyle;
}

// ---- FXThemeManager ------------------------------------------------------------------------------------

FXThemeManager::FXThemeManager() : FXThemeManager(TClock()) {}

FXThemeManager::FXThemeManager(TClock Clock) : FClock(std::move(Clock)) {
  FDesigning = IsDesigning();
  if (FDesigning) {
    FDarkTheme = false;
    SetDarkThemeMode(FXDarkSetting::ForceLight);
  } else {
    FDarkTheme = DarkThemeOrLight();
    SetDarkThemeMode(FXDarkSetting::Auto);
  }
  // A designing manager reports Auto too, but without its poll it stays light.
  FDarkThemeMode = FXDarkSetting::Auto;
  FAutoAccentColor = true;
  FLegacyFontColor = false;
  LastUpdate = Now();

  LoadFontSettings();

  SystemColorSet = std::make_unique<FXCompleteColorSets>();
  SystemColor = std::make_unique<FXCompleteColorSet>(*SystemColorSet, FDarkTheme);
  SystemGrayControl = std::make_unique<FXSingleColorStateSets>();
  SystemAccentInteractStates = std::make_unique<FXSingleColorStateSet>(*SystemGrayControl, FDarkTheme);
  UpdateColors();
  FSystemToolTip = std::make_unique<FXCompleteColorSets>();

  if (!FDesigning) {
    FRegistryMonitor = std::make_unique<plat::TTimer>(nullptr);
    FRegistryMonitor->SetInterval(MonitorInterval);
    FRegistryMonitor->OnTimer = [this](plat::TObject*) { RegistryMonitorTick(); };
    FRegistryMonitor->SetEnabled(true);
  }
}

FXThemeManager::~FXThemeManager() {
  if (FRegistryMonitor) FRegistryMonitor->SetEnabled(false);
  FRegistryMonitor.reset();
}

TDateTime FXThemeManager::Now() const {
  return FClock ? FClock() : SystemNow();
}

void FXThemeManager::SetDarkTheme(bool Value) {
  if (Value == FDarkTheme) return;
  FDarkTheme = Value;
  UpdateSettings();
}

void FXThemeManager::SetDarkThemeMode(FXDarkSetting Value) {
  FDarkThemeMode = Value;
  bool Wanted = FDarkTheme;
  if (Value == FXDarkSetting::ForceDark)
    Wanted = true;
  else if (Value == FXDarkSetting::ForceLight)
    Wanted = false;
  SetDarkTheme(Wanted);
}

void FXThemeManager::SetAccentColor(TColor Value) {
  FAutoAccentColor = false;
  FAccentColor = Value;
  UpdateSettings();
}

void FXThemeManager::SetAutoAccentColor(bool Value) {
  FAutoAccentColor = Value;
  if (Value) UpdateSettings();
}

void FXThemeManager::LoadColorSet(FXColorSet& ColorSet) const {
  ColorSet.Assign(*SystemColor);
}

void FXThemeManager::LoadColorSet(FXColorSets& ColorSet) const {
  ColorSet.Assign(*SystemColorSet);
}

TColor FXThemeManager::GetThemePrimaryColor() const noexcept {
  return FDarkTheme ? 0 : 16777215;
}

String FXThemeManager::IconFontFrom(const std::vector<String>& Fonts) {
  const String Fluent = L"Segoe Fluent Icons";
  return std::find(Fonts.begin(), Fonts.end(), Fluent) != Fonts.end() ? Fluent : String(L"Segoe MDL2 Assets");
}

void FXThemeManager::LoadFontSettings() {
  FIconFont = IconFontFrom(plat::Screen->Fonts());
  FFormFont = L"Segoe UI";
  FFormFontHeight = 22;
  FLargeFontHeight = -20;
}

void FXThemeManager::UpdateThemeInformation() {
  const bool Dark = AppsUseDarkTheme();
  if (Dark != FDarkTheme) SetDarkTheme(Dark);
}

void FXThemeManager::RefreshAccentColor() {
  if (!FAutoAccentColor) return;
  try {
    FAccentColor = SystemAccentColor(true);
  } catch (const plat::Exception&) {
    // An unreadable accent counts as a missing one; the mode change under way must still reach the forms.
    FAccentColor = AdjustColorLight(DefaultAccentColor, AccentLighten);
  }
}

void FXThemeManager::UpdateColors() {
  SystemColor->LoadFrom(*SystemColorSet, FDarkTheme);
  RefreshAccentColor();
  SystemColor->SetAccent(FAccentColor);
  SystemColorSet->SetAccent(FAccentColor);
  SystemGrayControl->SetAccent(FAccentColor);
  SystemAccentInteractStates->LoadColors(FAccentColor, AdjustColorLight(FAccentColor, AccentStateShade),
                                         AdjustColorLight(FAccentColor, -AccentStateShade));
  SystemAccentInteractStates->SetAccent(0);
}

void FXThemeManager::UpdateSettings() {
  LastUpdate = Now();
  LoadFontSettings();
  UpdateColors();
  NotifyUpdate();
}

void FXThemeManager::NotifyUpdate() {
  // Taken first: a form's update may close or make forms, and a closed one must not be called.
  std::vector<plat::TComponentRef> Forms;
  const int Count = plat::Screen->FormCount();
  Forms.reserve(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I)
    if (plat::TForm* Form = plat::Screen->Forms(I)) Forms.emplace_back(Form);
  for (const auto& Ref : Forms) {
    plat::TComponent* Form = Ref.Get();
    if (!Form) continue;
    if (FXControl* Themed = plat::Supports<FXControl>(Form)) Themed->UpdateTheme(true);
  }
}

void FXThemeManager::MeasuredUpdateSettings() {
  const long long Elapsed = std::llround((Now() - LastUpdate) * 86400000.0);
  if (Elapsed >= MeasuredInterval) UpdateSettings();
}

void FXThemeManager::RegistryMonitorTick() {
  if (FDarkThemeMode != FXDarkSetting::Auto) return;
  try {
    UpdateThemeInformation();
    FMonitorFailing = false;
  } catch (...) {
    // Reported once (the timer's caller hands it to the application); ten boxes a second while the
    // setting stays unreadable would bury the program.
    if (FMonitorFailing) return;
    FMonitorFailing = true;
    throw;
  }
}

// ---- Free functions ------------------------------------------------------------------------------------

TColor ExtractColor(const FXColorSets& Colors, FXColorKind Kind) {
  const bool Dark = ThemeManager->DarkTheme();
  switch (Kind) {
  case FXColorKind::Foreground:
    return Dark ? Colors.DarkForeGround() : Colors.LightForeGround();
  case FXColorKind::Accent:
    return Colors.Accent();
  case FXColorKind::Background:
    return Dark ? Colors.DarkBackGround() : Colors.LightBackGround();
  case FXColorKind::BackGroundInterior:
    if (auto* Complete = dynamic_cast<const FXCompleteColorSets*>(&Colors))
      return Dark ? Complete->DarkBackGroundInterior() : Complete->LightBackGroundInterior();
    return 0;
  }
  return 0;
}

FXThemeManager* TThemeManagerRef::operator->() const {
  static std::unique_ptr<FXThemeManager> Instance = std::make_unique<FXThemeManager>();
  return Instance.get();
}

} // namespace lum
