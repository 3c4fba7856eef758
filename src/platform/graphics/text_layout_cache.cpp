/*
 * Pairs a list in order of use with a hash map from key to list position, so that finding,
 * refreshing and evicting a layout need no scan. Each entry owns one reference to its layout,
 * taken in insert and given back on replacement, eviction or clear. A successful find adds
 * another, which the caller must release.
 */
#include "platform/graphics/text_layout_cache.h"

#include <pango/pango.h>

#include <cmath>
#include <functional>

namespace platform::detail {

TextLayoutCache& TextLayoutCache::shared() {
    // Never destroyed, as the font set it belongs to.
    static TextLayoutCache* cache = new TextLayoutCache();
    return *cache;
}

TextLayoutCache::~TextLayoutCache() {
    clear();
}

bool TextLayoutCache::keeps(std::string_view text, double width, double height) {
    return text.size() <= kLongestText && !std::isnan(width) && !std::isnan(height);
}

std::size_t TextLayoutCache::KeyHash::operator()(const TextLayoutKey& key) const {
    std::size_t seed = std::hash<std::string>()(key.text);
    auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>()(key.fontName));
    mix(std::hash<double>()(key.pointSize));
    mix(std::hash<double>()(key.width));
    mix(std::hash<double>()(key.height));
    // The small fields share one number: bold, wrapping, mode value 1 and alignment value 1 give 1
    // + 2 + 4 + 256 = 263.
    mix((key.bold ? 1u : 0u) | (key.wraps ? 2u : 0u) | (static_cast<unsigned>(key.mode) << 2) |
        (static_cast<unsigned>(key.alignment) << 8));
    return seed;
}

std::optional<CachedTextLayout> TextLayoutCache::find(const TextLayoutKey& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        ++misses_;
        return std::nullopt;
    }
    ++hits_;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    CachedTextLayout result = found->second->second;
    g_object_ref(result.layout);
    return result;
}

void TextLayoutCache::insert(TextLayoutKey key, const CachedTextLayout& layout) {
    if (const auto found = index_.find(key); found != index_.end()) {
        g_object_unref(found->second->second.layout);
        entries_.erase(found->second);
        index_.erase(found);
    }
    while (entries_.size() >= kCapacity) {
        Entry& oldest = entries_.back();
        g_object_unref(oldest.second.layout);
        // The index entry goes first, because `oldest` refers into the list node that pop_back
        // destroys.
        index_.erase(oldest.first);
        entries_.pop_back();
    }
    g_object_ref(layout.layout);
    entries_.emplace_front(std::move(key), layout);
    index_.emplace(entries_.front().first, entries_.begin());
}

void TextLayoutCache::clear() {
    for (Entry& entry : entries_)
        g_object_unref(entry.second.layout);
    entries_.clear();
    index_.clear();
    hits_ = misses_ = 0;
}

TextLayoutCache::Counts TextLayoutCache::counts() const {
    return {entries_.size(), hits_, misses_};
}

} // namespace platform::detail
