// The private font set: fontconfig reads resources/fonts/fonts.conf (found through the bundle)
// into a configuration of its own, so the fonts of the machine never take part; pango lays text
// out over it with the settings that make every scale measure alike.
#include "platform/graphics/font_set.h"

#include "platform/foundation/bundle.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <filesystem>

namespace platform::detail {

namespace {

constexpr const char* kFamily = "Liberation Sans";

} // namespace

FontSet& FontSet::shared() {
    // Never destroyed: fonts may still be in use by images and contexts at exit.
    static FontSet* set = new FontSet();
    return *set;
}

FontSet::FontSet() {
    configurationPath_ =
        Bundle::mainBundle()
            .pathForResource("fonts", "conf")
            .value_or(
                (std::filesystem::path(LEDRIX_RESOURCE_DIR) / "fonts" / "fonts.conf").string());
    context_ = makeContext(configurationPath_);
}

PangoContext* FontSet::makeContext(const std::string& configurationPath) {
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configurationPath.c_str()),
                              FcTrue))
        std::fprintf(stderr, "ledrix: cannot read the font configuration '%s'\n",
                     configurationPath.c_str());
    FcConfigBuildFonts(config);

    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    FcConfigDestroy(config); // the font map keeps its own reference
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);

    PangoContext* context = pango_font_map_create_context(map);
    g_object_unref(map); // the context keeps the map
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
    return context;
}

PangoFontDescription* FontSet::describe(const Font& font) const {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, kFamily);
    pango_font_description_set_weight(description,
                                      font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
    return description;
}

} // namespace platform::detail

// Pango's fontconfig back end drops fontconfig patterns and font sets it no longer points at
// (pango 1.50 caches them by hash value only). Leak checking in test builds would report them
// against whichever test first laid out text; they are the library's, bounded by the number of
// fonts, and not ours to free.
// The window host's SDL keeps a D-Bus connection (input methods, screen saver) whose buffers
// D-Bus never frees either.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

// Pango matches fonts on a worker thread of its own and hands results back under glib's mutexes
// and conditions, whose futex-based locking the thread checker cannot see; the hand-over is
// reported as races inside pango. Our own use of pango is serialised by FontSet::lock().
// cairo recycles freed blocks through lock-free pools built on atomics inside the library, which
// the thread checker cannot see either: a block freed by one thread and reused by another is
// reported as a race inside cairo. Contexts are never shared between threads; images are,
// read-only.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpangoft2-1.0.so\n"
           "race:libpango-1.0.so\n"
           "race:libfontconfig.so\n"
           "race:libcairo.so\n";
}
