#pragma once
// What the system asks of every window's look beyond light and dark: a high-contrast scheme (the
// system's own colours and nothing else: no translucency, no blur, no designed colour) and whether the
// client area may animate (off: fades and menu openings change in one step).

#include "theme/Lum.Colors.h"

namespace lum {

// The system colours a high-contrast scheme sets, resolved to plain RGB.
struct THighContrastColors {
  TColor Window = 0xFFFFFF;
  TColor WindowText = 0;
  TColor Highlight = 0xD77800;
  TColor HighlightText = 0xFFFFFF;
  TColor ButtonFace = 0xF0F0F0;
  TColor ButtonText = 0;
  TColor GrayText = 0x6D6D6D;
  TColor HotLight = 0xCC6600;
  bool operator==(const THighContrastColors&) const = default;
};

// The theme's sets made of the scheme alone, the same in both modes: backgrounds and interiors the window
// colour, text the window text, the accent the highlight; the tooltips' fill the window colour with a
// border of window text; the gray interaction states the button face, hover and press the highlight.
void LoadHighContrastColors(const THighContrastColors& Scheme, FXCompleteColorSets& Colors,
                            FXSingleColorStateSets& GrayStates, FXCompleteColorSets& ToolTip);

#ifdef _WIN32
// SPI_GETHIGHCONTRAST's HCF_HIGHCONTRASTON.
bool HighContrastOn();
// The scheme's colours as GetSysColor gives them now.
THighContrastColors SystemHighContrastColors();
// SPI_GETCLIENTAREAANIMATION: false when the user turned animations off. Asked afresh on every call (it
// is cheap), so a change applies to the next fade or menu without any notification.
bool ClientAreaAnimation();
#endif

} // namespace lum
