// How the bars look: the styles of the navigation bar, the toolbar and the action sheet, and the
// drawing they share (the bar's gradient, the bezel of bordered and done buttons, the pictures
// of the system items). Everything is drawn, so the bars look the same at any scale.
//
//   platform::drawBarBackground(context, bounds, platform::BarStyle::Black, std::nullopt);
//   platform::drawSystemItemGlyph(context, platform::BarButtonSystemItem::Play, {10, 12, 20, 20},
//   white);
#pragma once

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/uikit/bar_button_item.h"

#include <optional>

namespace platform {

class GraphicsContext;

// BlackTranslucent bars let the content show through and lie over it.
enum class BarStyle { Default, Black, BlackTranslucent };
inline constexpr BarStyle BarStyleBlackOpaque = BarStyle::Black;

// The main colour of a bar: its tint, else the style's own.
Color barBaseColor(BarStyle style, const std::optional<Color>& tint);

// The bar's gradient with a light line at the top and a dark one at the bottom (the toolbar's
// dark line is at its top: `dividerAtTop`).
void drawBarBackground(GraphicsContext& context, const Rect& bounds, BarStyle style,
                       const std::optional<Color>& tint, bool dividerAtTop = false);

// The rounded bezel of a bordered (or done) button; `backArrow` points its left end.
void drawBarButtonBezel(GraphicsContext& context, const Rect& rect, const Color& base,
                        bool highlighted, bool backArrow);

// The picture of a system item, in `color`, inside `rect`.
void drawSystemItemGlyph(GraphicsContext& context, BarButtonSystemItem item, const Rect& rect,
                         const Color& color);

// Whether the system item shows a picture (rather than a word or nothing).
bool systemItemHasGlyph(BarButtonSystemItem item);

} // namespace platform
