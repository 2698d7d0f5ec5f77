#include "theme/Lum.ThemeManager.h"

#include "graphics/Lum.ColorFunctions.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/Threads.h"
#include "platform/win32/Handles.h"
#include "platform/win32/MessageWindow.h"
#include "theme/Lum.Utilities.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lum {

namespace {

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

// The keys the probes read, below HKEY_CURRENT_USER.
const wchar_t* const WatchedKeys[] = {
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
    L"Software\\Microsoft\\Windows\\DWM",
};
constexpr std::size_t WatchedKeyCount = std::size(WatchedKeys);
constexpr UINT WatchMessage = WM_APP + 1;  // a watched key changed
constexpr UINT RereadMessage = WM_APP + 2; // read the system again (back to Auto)

} // namespace

// Watches the probes' registry keys without a clock. A thread of its own waits on one event per key
// (RegNotifyChangeKeyValue) and posts to a message-only window of the main thread when one fires: nothing
// runs while nothing changes, and a change reaches the main thread at once. The thread arms each
// notification again before it posts, so a change made while the main thread reads is not lost. A key
// that does not exist yet is watched through the nearest ancestor that does (with its subtree), and
// opened itself once it appears.
class FXThemeManager::TSystemWatch {
public:
  explicit TSystemWatch(FXThemeManager& Manager)
      : FManager(Manager), FWindow([this](UINT Message, WPARAM, LPARAM, LRESULT& Result) {
          if (Message != WatchMessage && Message != RereadMessage) return false;
          if (Message == WatchMessage) FPosted = false;
          FManager.WatchedKeyChanged();
          Result = 0;
          return true;
        }) {
    if (!FWindow) return;
    FStop.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (auto& Event : FEvents)
      Event.Reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Armed before the manager is in use: a change made right after creation is seen.
    for (std::size_t I = 0; I < WatchedKeyCount; ++I)
      Arm(I);
    FThread = std::make_unique<plat::TBodyThread>([this] { Watch(); });
    FThread->Start();
  }
  // The thread ends first; the window, the events and the keys then close with their holders.
  ~TSystemWatch() {
    if (FThread) ::SetEvent(FStop.Get());
    FThread.reset();
  }
  TSystemWatch(const TSystemWatch&) = delete;
  TSystemWatch& operator=(const TSystemWatch&) = delete;

  // Asks the main thread to read the system again on its next turn.
  void Reread() const { FWindow.Post(RereadMessage); }

private:
  FXThemeManager& FManager;
  // Declared before the thread, so that they outlive it.
  plat::TMessageWindow FWindow;
  plat::THandle FStop;
  plat::THandle FEvents[WatchedKeyCount];
  plat::THKey FKeys[WatchedKeyCount]; // the watch thread's own once it runs
  bool FExact[WatchedKeyCount] = {};  // the key itself is open, not an ancestor
  std::atomic<bool> FPosted{false};   // a change is on its way to the main thread
  std::unique_ptr<plat::TBodyThread> FThread;

  // Opens the key, or the nearest ancestor that exists, and asks to be told of its next change.
  void Arm(std::size_t I) {
    plat::THKey& Key = FKeys[I];
    if (Key && !FExact[I]) Key.Reset();
    if (!Key) {
      std::wstring Path = WatchedKeys[I];
      FExact[I] = true;
      while (::RegOpenKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_NOTIFY, Key.Put()) != ERROR_SUCCESS) {
        (void)Key.Release(); // a failed open leaves nothing to close
        FExact[I] = false;
        const auto Cut = Path.rfind(L'\\');
        if (Cut == std::wstring::npos) break;
        Path.resize(Cut);
      }
      if (!Key && ::RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_NOTIFY, Key.Put()) != ERROR_SUCCESS)
        (void)Key.Release();
    }
    if (Key && ::RegNotifyChangeKeyValue(Key.Get(), FExact[I] ? FALSE : TRUE,
                                         REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                         FEvents[I].Get(), TRUE) != ERROR_SUCCESS)
      Key.Reset();
  }

  void Watch() {
    HANDLE Waits[WatchedKeyCount + 1];
    Waits[0] = FStop.Get();
    for (std::size_t I = 0; I < WatchedKeyCount; ++I)
      Waits[I + 1] = FEvents[I].Get();
    for (;;) {
      const DWORD Woken =
          ::WaitForMultipleObjects(static_cast<DWORD>(WatchedKeyCount + 1), Waits, FALSE, INFINITE);
      if (Woken == WAIT_OBJECT_0 || Woken < WAIT_OBJECT_0 || Woken > WAIT_OBJECT_0 + WatchedKeyCount) break;
      Arm(Woken - WAIT_OBJECT_0 - 1);
      // One message at a time: a burst of writes is read once, after the last arming.
      if (!FPosted.exchange(true)) FWindow.Post(WatchMessage);
    }
    // The keys close on the thread that armed them.
    for (plat::THKey& Key : FKeys)
      Key.Reset();
  }
};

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
  if (!FDesigning) {
    FHighContrast = HighContrastOn();
    FHighContrastColors = SystemHighContrastColors();
  }

  LoadFontSettings();

  SystemColorSet = std::make_unique<FXCompleteColorSets>();
  SystemColor = std::make_unique<FXCompleteColorSet>(*SystemColorSet, FDarkTheme);
  SystemGrayControl = std::make_unique<FXSingleColorStateSets>();
  SystemAccentInteractStates = std::make_unique<FXSingleColorStateSet>(*SystemGrayControl, FDarkTheme);
  FSystemToolTip = std::make_unique<FXCompleteColorSets>();
  UpdateColors();

  if (!FDesigning) FSystemWatch = std::make_unique<TSystemWatch>(*this);
}

FXThemeManager::~FXThemeManager() {
  FSystemWatch.reset();
  if (FTrailingUpdate) FTrailingUpdate->SetEnabled(false);
  FTrailingUpdate.reset();
}

TDateTime FXThemeManager::Now() const {
  return FClock ? FClock() : SystemNow();
}

void FXThemeManager::SetDarkTheme(bool Value) {
  if (Value == FDarkTheme) return;
  FDarkTheme = Value;
  UpdateSettings();
  // Following the system, a mode set directly lasts only until the system is read again, and that happens
  // on the main thread's next turn (without a clock, nothing else would read it before the setting is
  // next written).
  if (FDarkThemeMode == FXDarkSetting::Auto && FSystemWatch) FSystemWatch->Reread();
}

void FXThemeManager::SetDarkThemeMode(FXDarkSetting Value) {
  // Back to following the system: read it again on the main thread's next turn.
  if (Value == FXDarkSetting::Auto && FDarkThemeMode != FXDarkSetting::Auto && FSystemWatch)
    FSystemWatch->Reread();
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
  if (FHighContrast) return FHighContrastColors.Window;
  return FDarkTheme ? 0 : 16777215;
}

String FXThemeManager::IconFontFrom(const std::vector<String>& Fonts) {
  const String Fluent = L"Segoe Fluent Icons";
  return std::find(Fonts.begin(), Fonts.end(), Fluent) != Fonts.end() ? Fluent : String(L"Segoe MDL2 Assets");
}

void FXThemeManager::LoadFontSettings() {
  // Only the family asked about is looked up, not every font of the system (a start-up cost).
  const String Fluent = L"Segoe Fluent Icons";
  FIconFont =
      IconFontFrom(plat::Screen->FontInstalled(Fluent) ? std::vector<String>{Fluent} : std::vector<String>{});
  FFormFont = L"Segoe UI";
  FFormFontHeight = 22;
  FLargeFontHeight = -20;
}

void FXThemeManager::UpdateThemeInformation() {
  const bool Dark = DarkThemeOrLight();
  if (Dark != FDarkTheme) SetDarkTheme(Dark);
}

void FXThemeManager::SystemSettingsChanged() {
  if (FDarkThemeMode == FXDarkSetting::Auto) UpdateThemeInformation();
  if (!FAutoAccentColor) return;
  const TColor Before = FAccentColor;
  RefreshAccentColor();
  const TColor Now = FAccentColor;
  FAccentColor = Before; // taken by the update that applies it
  if (Now != Before) MeasuredUpdateSettings();
}

void FXThemeManager::SystemLookChanged() {
  if (FDesigning) return;
  const bool On = HighContrastOn();
  const THighContrastColors Colors = SystemHighContrastColors();
  if (On == FHighContrast && (!On || Colors == FHighContrastColors)) return;
  FHighContrast = On;
  FHighContrastColors = Colors;
  UpdateSettings();
}

void FXThemeManager::WatchedKeyChanged() {
  SystemSettingsChanged();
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
  if (FHighContrast) {
    LoadHighContrastColors(FHighContrastColors, *SystemColorSet, *SystemGrayControl, *FSystemToolTip);
  } else {
    // The stock colours back in place (after high contrast); the objects stay the same.
    SystemColorSet->Assign(FXCompleteColorSets());
    SystemGrayControl->Assign(FXSingleColorStateSets());
    FSystemToolTip->Assign(FXCompleteColorSets());
  }
  SystemColor->LoadFrom(*SystemColorSet, FDarkTheme);
  RefreshAccentColor();
  if (FHighContrast) {
    const TColor Highlight = FHighContrastColors.Highlight;
    SystemColor->SetAccent(Highlight);
    SystemColorSet->SetAccent(Highlight);
    SystemGrayControl->SetAccent(Highlight);
    SystemAccentInteractStates->LoadColors(Highlight, Highlight, Highlight);
    SystemAccentInteractStates->SetAccent(0);
    return;
  }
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
  if (Elapsed >= MeasuredInterval) {
    if (FTrailingUpdate) FTrailingUpdate->SetEnabled(false);
    UpdateSettings();
    return;
  }
  // Inside the second: one update follows when it is over (a later call in the same second changes
  // nothing, the update reads the system then).
  if (UpdatePending()) return;
  if (!FTrailingUpdate) {
    FTrailingUpdate = std::make_unique<plat::TTimer>(nullptr);
    FTrailingUpdate->SetEnabled(false);
    FTrailingUpdate->OnTimer = [this](plat::TObject*) { TrailingUpdate(); };
  }
  FTrailingUpdate->SetInterval(
      static_cast<unsigned>(std::clamp<long long>(MeasuredInterval - Elapsed, 1, MeasuredInterval)));
  FTrailingUpdate->SetEnabled(true);
}

bool FXThemeManager::UpdatePending() const noexcept {
  return FTrailingUpdate && FTrailingUpdate->Enabled();
}

void FXThemeManager::TrailingUpdate() {
  FTrailingUpdate->SetEnabled(false);
  UpdateSettings();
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
