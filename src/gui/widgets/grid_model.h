// Pure numbers of the result grid and of the window's growth: colours per verdict level,
// the grid's minimum height and the content size the window asks for. No toolkit here,
// so all of it is testable without a display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zel {

struct rgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const rgb&) const = default;
};

// Fill, border and text colour of one verdict cell (opaque; independent of the theme).
struct cellColors {
  rgb Fill, Border, Text;
};

// Level 1 green, 2 orange, 3 red; 0 and every other value grey with light-grey text.
cellColors cellColorsFor(int level);

// Cell geometry in device-independent units.
inline constexpr float kCellRounding = 4.0f;
inline constexpr float kCellBorderWidth = 1.5f;
inline constexpr float kCellMinWidth = 76.0f;
inline constexpr float kCellMinHeight = 38.0f;
inline constexpr float kCellTextSize = 14.0f;
inline constexpr float kGridMinWidth = 820.0f;

inline constexpr std::array<std::string_view, 8> kGridHeader = {"Ziel", "DNS", "Ping", "HTTP",
                                                                "HTTPS", "TCP", "Up", "Down"};
inline constexpr std::string_view kGridLegend =
    "grün = OK    orange = teilweise    rot = fehl    grau = nicht getestet";

// Minimum height of the grid's scroll area for n records: max(n,1)*44+86 within 120..560.
int gridHeight(int n);

// Content height the window wants with n records in the grid: 420 + gridHeight, at most 980.
int wantedHeight(int n);

struct contentSize {
  int W = 0, H = 0;
  bool operator==(const contentSize&) const = default;
};

inline constexpr contentSize kInitialContent = {860, 640};

// The size to resize the content area to after n records arrived, or nothing when the
// window is tall enough already. The window only grows: the height becomes the wanted
// height and the width at least 860.
std::optional<contentSize> grownSize(contentSize current, int n);

}  // namespace zel
