// The program's private font set (used by font.cpp and text.cpp only): a fontconfig
// configuration read from resources/fonts/fonts.conf that lists only Liberation Sans and
// DejaVu Sans, a pango font map over it at 72 dpi, and one pango context with hinting off and
// glyph positions not rounded. Every layout, measurement and drawing of text uses this one
// context, so a text measures the same whatever it is drawn into.
//
// Pango's font map and context are not safe to share between threads, and pango keeps state
// that layouts in different contexts share (the guard of its font metrics is one flag for the
// whole process): callers hold the lock returned by lock() for as long as they use any pango
// object, of this set's context or of one of their own.
#pragma once

#include "platform/graphics/font.h"

#include <mutex>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace platform::detail {

class FontSet {
public:
    static FontSet& shared();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    PangoContext* context() const { return context_; }
    const std::string& configurationPath() const { return configurationPath_; }
    // A new description of the font; the caller frees it with pango_font_description_free.
    PangoFontDescription* describe(const Font& font) const;
    // A new context like the shared one over a font map of its own (the caller unrefs it, both
    // under this set's lock), for a thread that measures text apart from the shared layouts.
    static PangoContext* makeContext(const std::string& configurationPath);

private:
    FontSet();

    std::mutex mutex_;
    PangoContext* context_ = nullptr;
    std::string configurationPath_;
};

} // namespace platform::detail
