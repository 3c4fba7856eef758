// Fonts by name and size, and their metrics, read from the private font set through pango and
// kept per face and size (a font's metrics never change).
#include "platform/graphics/font.h"

#include "platform/graphics/font_set.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace platform {

namespace {

struct NamedFont {
    std::string_view name;
    bool bold;
};

// The font names the screens use, all served by the system font's faces.
constexpr std::array kNamedFonts{
    NamedFont{"HelveticaNeue", false}, NamedFont{"HelveticaNeue-Bold", true},
    NamedFont{"Helvetica", false},     NamedFont{"Helvetica-Bold", true},
    NamedFont{"Tahoma", false},        NamedFont{"Tahoma-Bold", true},
};

struct Metrics {
    double ascender, descender, lineHeight, capHeight;
};

Metrics metricsOf(const Font& font) {
    auto& set = detail::FontSet::shared();
    auto lock = set.lock();
    // Labels ask for line heights on every layout; a font's metrics never change.
    static auto* cache = new std::map<std::pair<bool, double>, Metrics>();
    const auto key = std::make_pair(font.isBold(), font.pointSize());
    if (auto found = cache->find(key); found != cache->end())
        return found->second;
    PangoFontDescription* description = set.describe(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(set.context(), description, nullptr);
    // The line height is what a laid-out line takes, so it matches text measurement exactly.
    PangoLayout* layout = pango_layout_new(set.context());
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, "Hg", -1);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    pango_layout_set_text(layout, "H", -1);
    PangoRectangle capInk, capLogical;
    pango_layout_get_extents(layout, &capInk, &capLogical);
    const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    const Metrics m{pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE),
                    -pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE),
                    logical.height / double(PANGO_SCALE),
                    baseline - capInk.y / double(PANGO_SCALE)};
    g_object_unref(layout);
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    cache->emplace(key, m);
    return m;
}

} // namespace

Font::Font(std::string name, bool bold, double pointSize)
    : name_(std::move(name)), bold_(bold),
      pointSize_(std::isnan(pointSize) ? 0 : std::clamp(pointSize, 0.0, 4096.0)) {}

Font Font::systemFontOfSize(double pointSize) {
    return Font("Helvetica", false, pointSize);
}
Font Font::boldSystemFontOfSize(double pointSize) {
    return Font("Helvetica-Bold", true, pointSize);
}

std::optional<Font> Font::fontWithName(std::string_view name, double pointSize) {
    const auto found = std::find_if(kNamedFonts.begin(), kNamedFonts.end(),
                                    [&](const NamedFont& f) { return f.name == name; });
    if (found == kNamedFonts.end())
        return std::nullopt;
    return Font(std::string(name), found->bold, pointSize);
}

Font Font::fontWithSize(double pointSize) const {
    return Font(name_, bold_, pointSize);
}

double Font::ascender() const {
    return metricsOf(*this).ascender;
}
double Font::descender() const {
    return metricsOf(*this).descender;
}
double Font::lineHeight() const {
    return metricsOf(*this).lineHeight;
}
double Font::capHeight() const {
    return metricsOf(*this).capHeight;
}

} // namespace platform
