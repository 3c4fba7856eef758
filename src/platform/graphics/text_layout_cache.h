// Finished text layouts of the shared font set's context, kept for the next measurement or
// drawing of the same text (used by text.cpp only): a chart redraws the same labels on every
// frame, and laying a line out costs far more than showing it.
//
// A layout is found again only by everything that shapes it: the text, the font, the width and
// height limits, wrapping, line-break mode and alignment. Nothing of the target takes part in a
// layout: the shared context's resolution, font options and matrix are set once and never
// change, and showing a layout does not change it, so a kept layout draws exactly as a new one
// would, at every scale and into every target.
//
// The cache holds at most kCapacity layouts, dropping the least recently used, and never keeps
// the layout of a long text (notes, wrapped paragraphs of a report). Like every pango object of
// the shared context it is used only under the font set's lock (FontSet::lock()); text contexts
// of their own (TextMeasurer) do not use it.
#pragma once

#include "platform/graphics/graphics_context.h"

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

typedef struct _PangoLayout PangoLayout;

namespace platform::detail {

// What a layout is made from. `width` and `height` < 0: unlimited.
struct TextLayoutKey {
    std::string text;
    std::string fontName;
    bool bold = false;
    double pointSize = 0;
    double width = -1;
    double height = -1;
    bool wraps = false;
    LineBreakMode mode = LineBreakMode::WordWrap;
    TextAlignment alignment = TextAlignment::Left;

    bool operator==(const TextLayoutKey&) const = default;
};

// A finished layout and what text.cpp measured of it.
struct CachedTextLayout {
    PangoLayout* layout = nullptr;
    int lineCount = 0;
    double width = 0;
    double height = 0;
};

class TextLayoutCache {
public:
    static constexpr std::size_t kCapacity = 512;
    static constexpr std::size_t kLongestText = 1024; // bytes

    // The cache of the shared font set's context. Hold FontSet::shared().lock() while using it.
    static TextLayoutCache& shared();

    TextLayoutCache() = default;
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache&) = delete;
    TextLayoutCache& operator=(const TextLayoutCache&) = delete;

    // Whether a layout of `text` at these limits would be kept: not for long texts, nor for
    // limits that are not numbers (they would never be found again).
    static bool keeps(std::string_view text, double width, double height);

    // The kept layout for `key`, with a reference of the caller's; nothing when none is kept.
    std::optional<CachedTextLayout> find(const TextLayoutKey& key);
    // Keeps `layout` (with a reference of its own) as the layout for `key`.
    void insert(TextLayoutKey key, const CachedTextLayout& layout);
    // Drops every kept layout and starts the counts afresh.
    void clear();

    struct Counts {
        std::size_t entries = 0;
        std::size_t hits = 0;
        std::size_t misses = 0;
    };
    Counts counts() const;

private:
    struct KeyHash {
        std::size_t operator()(const TextLayoutKey& key) const;
    };
    using Entry = std::pair<TextLayoutKey, CachedTextLayout>;

    std::list<Entry> entries_; // the most recently used first
    std::unordered_map<TextLayoutKey, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
};

} // namespace platform::detail
