#pragma once
// The theme manager: the one place that knows whether the program is dark or light, which accent colour
// it uses and which fonts its forms and icon glyphs use.
//
// It follows the system without a clock: the registry keys its probes read are watched for changes (a
// change reaches the main thread at once, and nothing runs while nothing changes), and themed forms pass
// the system's colorization message to MeasuredUpdateSettings and its settings message ("ImmersiveColorSet")
// to SystemSettingsChanged. When anything changes it rebuilds its system colour sets and calls
// UpdateTheme(true) on every open form that implements FXControl, and each form passes the update on to its
// themed children. Everything here runs on the main thread but the watch's own waiting thread, which only
// hands what it saw over to the main thread.
//
// The one instance of the program is ThemeManager (made on first use, which the program's entry does
// before it makes any form; freed at program end). Other instances serve tests and tools.

#include "platform/SysUtils.h"
#include "theme/FXControl.h"
#include "theme/Lum.Colors.h"
#include "theme/Lum.SystemLook.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat {
class TTimer;
}

namespace lum {

using plat::String;
// Days since 30 December 1899, the time of day as the fraction (the platform's date-time).
using TDateTime = double;

enum class FXDarkSetting : std::uint8_t { Auto = 0, ForceDark = 1, ForceLight = 2 };
enum class FXThemeType : std::uint8_t { Redraw = 0, Colorization = 1, AppTheme = 2 };
// What ExtractColor picks from a both-modes set.
enum class FXColorKind : std::uint8_t { Foreground = 0, Accent = 1, Background = 2, BackGroundInterior = 3 };

// The style the program's forms are drawn in. The form library has no style engine, so the program runs
// in "Windows" unless a tool that designs forms names its own style here.
const String& ActiveStyleName();
void SetActiveStyleName(const String& Name);
// True while forms are being designed: the active style is "Mountain_Mist" (exactly, case counts).
bool IsDesigning();

class FXThemeManager {
public:
  // Reads the mode and the accent from the system (an unreadable setting counts as missing: light, the
  // default accent), picks the fonts, fills the colour sets and, unless designing, starts watching the
  // system's settings. Tells no form anything. Clock answers the present moment (tests pass their own).
  using TClock = std::function<TDateTime()>;
  FXThemeManager();
  explicit FXThemeManager(TClock Clock);
  ~FXThemeManager();
  FXThemeManager(const FXThemeManager&) = delete;
  FXThemeManager& operator=(const FXThemeManager&) = delete;

  // The mode in force: true is dark. Setting a different value updates everything at once; in Auto mode
  // it lasts until the system's setting is next found different (at its next change).
  bool DarkTheme() const noexcept { return FDarkTheme; }
  void SetDarkTheme(bool Value);
  // Auto follows the system; ForceDark and ForceLight switch at once when that changes the mode. Back to
  // Auto, the system is read again soon (on the main thread's next turn), not inside the call.
  FXDarkSetting DarkThemeMode() const noexcept { return FDarkThemeMode; }
  void SetDarkThemeMode(FXDarkSetting Value);

  TColor AccentColor() const noexcept { return GetAccentColor(); }
  // The highlight colour while high contrast is on.
  TColor GetAccentColor() const noexcept {
    return FHighContrast ? FHighContrastColors.Highlight : FAccentColor;
  }
  // A fixed accent: stops following the system's and updates everything.
  void SetAccentColor(TColor Value);
  // True again follows the system's accent (re-read at once); false keeps the present accent.
  bool AutoAccentColor() const noexcept { return FAutoAccentColor; }
  void SetAutoAccentColor(bool Value);

  const String& FormFont() const noexcept { return FFormFont; }
  // The platform's font height unit: positive is the cell height in pixels, negative the character height.
  int FormFontHeight() const noexcept { return FFormFontHeight; }
  int LargeFontHeight() const noexcept { return FLargeFontHeight; }
  const String& IconFont() const noexcept { return FIconFont; }
  bool LegacyFontColor() const noexcept { return FLegacyFontColor; }
  bool Designing() const noexcept { return FDesigning; }

  // Assigns the theme's resolved colours (into a resolved set) or both-modes colours (into a both-modes
  // set) by published name, so an owned set notifies its owner.
  void LoadColorSet(FXColorSet& ColorSet) const;
  void LoadColorSet(FXColorSets& ColorSet) const;
  // Black when dark, white when light.
  TColor GetThemePrimaryColor() const noexcept;

  // High contrast: every themed colour is one of the system's (the scheme's), the same in both modes,
  // and forms, menus and tooltips drop their translucency, blur and designed colours.
  bool HighContrast() const noexcept { return FHighContrast; }
  // The scheme's colours as last read (meaningful while HighContrast is on).
  const THighContrastColors& HighContrastColors() const noexcept { return FHighContrastColors; }
  // The system's settings or colours changed (WM_SETTINGCHANGE, WM_SYSCOLORCHANGE): high contrast and its
  // colours are read again, and everything is updated once when they differ from what is shown. Every
  // window hears the same broadcast; only the first call finds a difference.
  void SystemLookChanged();

  // Picks the fonts again (an icon font installed meanwhile is taken up).
  void LoadFontSettings();
  // Re-reads the system's dark setting; a different answer goes through SetDarkTheme. A value that cannot
  // be read (of the wrong type) counts as a missing one, light, and is not reported.
  void UpdateThemeInformation();
  // The system says its theme settings changed (the settings message with "ImmersiveColorSet", or the
  // watch): the mode is read again at once, and a changed system accent is applied as the colorization
  // message would.
  void SystemSettingsChanged();
  // Resolves the system sets for the mode and the accent in force (the set objects stay the same, so a
  // reference taken to one of them stays good).
  void UpdateColors();
  // Fonts, colours and then every themed form; LastUpdate becomes now.
  void UpdateSettings();
  // UpdateTheme(true) on every form of the screen that implements FXControl, in the screen's order.
  void NotifyUpdate();
  // UpdateSettings, unless it ran less than one whole second ago: many windows hearing one system change
  // cause a single full update. A call inside that second is not lost: one trailing update follows when
  // the second is over, so the last change always wins.
  void MeasuredUpdateSettings();
  // Whether a trailing update waits for its second to pass.
  bool UpdatePending() const noexcept;

  // "Segoe Fluent Icons" when Fonts holds it, else "Segoe MDL2 Assets".
  static String IconFontFrom(const std::vector<String>& Fonts);

  // The moment of the last UpdateSettings, or of creation.
  TDateTime LastUpdate = 0;
  // The theme's colours for both modes (the stock ones, accent replaced by the accent in force).
  std::unique_ptr<FXCompleteColorSets> SystemColorSet;
  // SystemColorSet resolved for the mode in force.
  std::unique_ptr<FXCompleteColorSet> SystemColor;
  // Gray interaction states, accent in force.
  std::unique_ptr<FXSingleColorStateSets> SystemGrayControl;
  // Accent-coloured interaction states: the accent, 25 lighter on hover, 25 darker when pressed.
  std::unique_ptr<FXSingleColorStateSet> SystemAccentInteractStates;
  // The tooltips' colours.
  std::unique_ptr<FXCompleteColorSets> FSystemToolTip;

private:
  class TSystemWatch;
  void RefreshAccentColor();
  void WatchedKeyChanged();
  void TrailingUpdate();
  TDateTime Now() const;

  std::unique_ptr<TSystemWatch> FSystemWatch;
  std::unique_ptr<plat::TTimer> FTrailingUpdate; // made on first need, runs once per burst
  bool FDarkTheme = false;
  FXDarkSetting FDarkThemeMode = FXDarkSetting::Auto;
  String FFormFont;
  String FIconFont;
  int FFormFontHeight = 0;
  int FLargeFontHeight = 0;
  TColor FAccentColor = 0;
  bool FAutoAccentColor = true;
  bool FLegacyFontColor = false;
  bool FDesigning = false;
  bool FHighContrast = false;
  THighContrastColors FHighContrastColors;
  TClock FClock;
};

// The colour of a both-modes set for the mode in force of ThemeManager. BackGroundInterior is 0 unless
// Colors is an FXCompleteColorSets; a kind outside the four gives 0.
TColor ExtractColor(const FXColorSets& Colors, FXColorKind Kind);

// The program's one theme manager: `ThemeManager->DarkTheme()`.
struct TThemeManagerRef {
  FXThemeManager* operator->() const;
  FXThemeManager& operator*() const { return *operator->(); }
  operator FXThemeManager*() const { return operator->(); }
};
inline constexpr TThemeManagerRef ThemeManager{};

} // namespace lum
