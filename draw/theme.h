#pragma once
// The drawn screens under the application palette, and readable texts.
//
// Light palette: the designed colours on white. Dark palette: the page is
// the palette's window colour, the designed dark grey its window text, every
// other designed colour the same hue at the opposite lightness. High contrast
// (a pure black and white palette): texts and outlines at 7:1.
// Every text keeps its designed colour where it stands 4.5:1 against what
// lies under it (3:1 from 24 pixels); otherwise the nearest shade of the same
// hue that does, darker on a light background, lighter on a dark one.
#include <QRgb>
#include <cstdint>

class QPalette;

// WCAG relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double relative_luminance(QRgb colour);
double contrast_ratio(QRgb a, QRgb b);
// The shade of the colour's hue and saturation nearest to it (HSL lightness)
// that stands `ratio` against the opaque background; the colour itself when
// it does already. Alpha kept.
QRgb readable_shade(QRgb colour, QRgb background, double ratio);
// `top` drawn over `below` (opaque): the colour seen.
QRgb blend_over(QRgb top, QRgb below);

inline constexpr double TEXT_CONTRAST = 4.5;
inline constexpr double LARGE_TEXT_CONTRAST = 3.0;
inline constexpr double HIGH_CONTRAST = 7.0;
inline constexpr double OUTLINE_CONTRAST = 3.0;
// Pixels from which a text counts as large.
inline constexpr double LARGE_TEXT_PIXELS = 24.0;
// The ratio a text of that pixel size needs under the current palette.
double required_text_contrast(double pixel_size);
// The frame is 96 dpi: a point is 4/3 pixel.
inline double em_pixels(double em_points) { return em_points * 96.0 / 72.0; }

struct screen_theme {
    bool dark = false;
    bool high_contrast = false;
    QRgb page = 0xFFFFFFFFu;      // opaque ARGB
    QRgb ink = 0xFF404040u;       // what the designed dark grey becomes
    QRgb highlight = 0xFF308CC6u;
};
// Of the application palette (recomputed when it changes).
const screen_theme &current_theme();
screen_theme theme_of(const QPalette &palette);

// Element colours (0xAABBGGRR) to and from ARGB.
uint32_t element_colour_of(QRgb argb);
QRgb argb_of(uint32_t element_colour);
// A designed element colour as the current palette shows it (alpha kept;
// white stays white: the surface paints it as the page).
uint32_t themed_colour(uint32_t element_colour);
// The text colour to draw: `fg` (themed) made readable on `background`
// (opaque ARGB) at that pixel size.
uint32_t readable_text_colour(uint32_t fg, QRgb background, double pixel_size);
// An outline's colour: standing 3:1 against the background (7:1 in high
// contrast), the same hue otherwise.
uint32_t readable_outline_colour(uint32_t outline, QRgb background);
