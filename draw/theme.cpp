/*
 * Turns designed colours into the ones drawn under the current palette and, for texts and
 * outlines, shifts the lightness until the colour contrasts enough with what lies behind it. A
 * designed colour passes through themed_colour first, and a text colour then goes to
 * readable_text_colour; both consult the theme cached by current_theme. The arithmetic runs on
 * ARGB, while element colours hold red and blue the other way round, so they are swapped on the
 * way in and out.
 */
#include "draw/theme.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>

namespace {

// Undoes the sRGB curve so that the channels can be added as light: a straight line near black, a
// power above it.
double channel_luminance(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr QRgb DESIGNED_INK = 0xFF404040u;

} // namespace

double relative_luminance(QRgb colour)
{
    return 0.2126 * channel_luminance(qRed(colour)) + 0.7152 * channel_luminance(qGreen(colour)) +
           0.0722 * channel_luminance(qBlue(colour));
}

double contrast_ratio(QRgb a, QRgb b)
{
    const double la = relative_luminance(a), lb = relative_luminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21. The
    // order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb blend_over(QRgb top, QRgb below)
{
    const int a = qAlpha(top);
    // Adding 127 rounds to the nearest value: 255 over 0 at alpha 128 gives 32767 / 255 = 128.
    // Alpha 0 gives `below` exactly.
    auto mix = [a](int t, int b) { return (t * a + b * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(top), qRed(below)), mix(qGreen(top), qGreen(below)), mix(qBlue(top), qBlue(below)));
}

QRgb readable_shade(QRgb colour, QRgb background, double ratio)
{
    const QRgb opaque = colour | 0xFF000000u;
    if (contrast_ratio(opaque, background) >= ratio)
        return colour;
    // Darker on a light background (black stands out more than white there).
    const double lb = relative_luminance(background);
    // Compares the contrast of black with that of white here. They are equal near luminance 0.18,
    // so a background of 0x808080 (about 0.22) still takes darker shades.
    const bool darker = (lb + 0.05) / 0.05 >= 1.05 / (lb + 0.05);
    const QColor c = QColor::fromRgb(opaque);
    float h = 0, s = 0, l = 0;
    c.getHslF(&h, &s, &l);
    if (h < 0)
        h = 0;
    auto shade = [&](double lightness) { return QColor::fromHslF(h, s, float(lightness)).rgb(); };
    auto meets = [&](double lightness) { return contrast_ratio(shade(lightness), background) >= ratio; };
    double from = l, to = darker ? 0.0 : 1.0; // `to` meets the ratio if any lightness does
    // Even pure black or white falls short, so that extreme is returned as the best there is.
    if (!meets(to))
        return (darker ? 0xFF000000u : 0xFFFFFFFFu) & 0x00FFFFFFu | (colour & 0xFF000000u);
    // `from` fails and `to` meets the ratio on every pass, so `to` ends as the passing lightness
    // closest to the original.
    for (int i = 0; i < 24; ++i) {
        const double mid = (from + to) / 2;
        if (meets(mid))
            to = mid;
        else
            from = mid;
    }
    return (shade(to) & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

screen_theme theme_of(const QPalette &palette)
{
    screen_theme t;
    const QRgb window = palette.color(QPalette::Window).rgb();
    const QRgb text = palette.color(QPalette::WindowText).rgb();
    t.dark = relative_luminance(window) < relative_luminance(text);
    // Pure black on white gives 21, so 20 admits only pairs very close to that.
    t.high_contrast = contrast_ratio(window, text) >= 20.0;
    t.page = t.dark ? window : 0xFFFFFFFFu;
    t.ink = t.dark ? text : DESIGNED_INK;
    if (t.high_contrast)
        t.ink = t.dark ? 0xFFFFFFFFu : 0xFF000000u;
    t.highlight = palette.color(QPalette::Highlight).rgb();
    return t;
}

const screen_theme &current_theme()
{
    static screen_theme theme;
    static qint64 key = -1;
    // Without an application object the defaults are returned and the key stays -1, so the first
    // call after its creation computes the theme.
    if (!QGuiApplication::instance())
        return theme;
    const QPalette palette = QGuiApplication::palette();
    if (palette.cacheKey() != key) {
        key = palette.cacheKey();
        theme = theme_of(palette);
    }
    return theme;
}

double required_text_contrast(double pixel_size)
{
    if (current_theme().high_contrast)
        return HIGH_CONTRAST;
    return pixel_size >= LARGE_TEXT_PIXELS ? LARGE_TEXT_CONTRAST : TEXT_CONTRAST;
}

uint32_t element_colour_of(QRgb argb)
{
    // Alpha and green stay in place: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

QRgb argb_of(uint32_t element_colour)
{
    return element_colour_of(element_colour); // the same swap of red and blue
}

uint32_t themed_colour(uint32_t element_colour)
{
    const QRgb c = argb_of(element_colour);
    const QRgb rgb = c & 0x00FFFFFFu;
    const QRgb alpha = c & 0xFF000000u;
    if (alpha == 0 || rgb == 0x00FFFFFFu)
        return element_colour;
    const screen_theme &t = current_theme();
    if (rgb == (DESIGNED_INK & 0x00FFFFFFu))
        return element_colour_of((t.ink & 0x00FFFFFFu) | alpha);
    if (!t.dark)
        return element_colour;
    float h = 0, s = 0, l = 0;
    QColor::fromRgb(c | 0xFF000000u).getHslF(&h, &s, &l);
    // Navy 0x000080 has lightness 0.25 and comes out at 0.75. Qt reports hue -1 for greys, hence
    // the replacement by 0.
    const QRgb inverted = QColor::fromHslF(h < 0 ? 0 : h, s, 1.0f - l).rgb();
    return element_colour_of((inverted & 0x00FFFFFFu) | alpha);
}

uint32_t readable_text_colour(uint32_t fg, QRgb background, double pixel_size)
{
    const QRgb c = argb_of(fg);
    if (qAlpha(c) == 0)
        return fg;
    // White draws as the page (it never fades).
    const QRgb seen = (c & 0x00FFFFFFu) == 0x00FFFFFFu ? current_theme().page : c;
    QRgb shade = readable_shade(seen, background, required_text_contrast(pixel_size));
    if ((shade & 0x00FFFFFFu) == 0x00FFFFFFu)
        shade = (shade & 0xFF000000u) | 0x00FEFEFEu; // white would draw as the page
    return shade == seen ? fg : element_colour_of(shade);
}

uint32_t readable_outline_colour(uint32_t outline, QRgb background)
{
    if (qAlpha(argb_of(outline)) == 0)
        return outline;
    const QRgb c = argb_of(outline);
    // White outlines stay as they are, whatever the background.
    if ((c & 0x00FFFFFFu) == 0x00FFFFFFu)
        return outline;
    const QRgb shade = readable_shade(c, background, current_theme().high_contrast ? HIGH_CONTRAST : OUTLINE_CONTRAST);
    return shade == c ? outline : element_colour_of(shade);
}
