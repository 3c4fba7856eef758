/*
 * Draws a layer tree into a graphics context, back to front, from each layer's presentation
 * values. renderLayerTree moves the context into the layer's own coordinates, applies its opacity
 * and then draws either the plain content or a running transition. The content step paints
 * background, picture and sublayers, calling renderLayerTree again for each sublayer. Every step
 * restores the graphics state it saved, so siblings start from the same state. A snapshot uses the
 * content step alone, on a fresh bitmap.
 */
#include "platform/uikit/layer_renderer.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/uikit/layer.h"

#include <cairo.h>

#include <algorithm>

namespace platform {
namespace {

// Contents set on the layer take the place of the view's cached drawing, so at most one picture is
// drawn.
void drawPicture(GraphicsContext& context, const Layer& layer, const LayerProperties& shown) {
    if (const auto& contents = layer.contents()) {
        const Rect& part = shown.contentsRect;
        // The size placed is that of the visible part: half the width of a 238x45 picture counts
        // as 119x45, so modes that don't scale show it at its natural size.
        const Rect target = placeContent(layer.contentsGravity(),
                                         Size{contents->size().width * part.size.width,
                                              contents->size().height * part.size.height},
                                         shown.bounds);
        if (part == Rect{0, 0, 1, 1})
            context.drawImage(*contents, target);
        else
            context.drawImagePart(*contents, part, target);
        return;
    }
    if (const auto& picture = layer.backingImage()) {
        const Size drawn = picture->size();
        // A cached drawing of the right size goes in as it is. While an animation changes the
        // bounds, the sizes differ and the gravity decides how the old drawing is fitted.
        const Rect target = drawn == shown.bounds.size
                                ? shown.bounds
                                : placeContent(layer.contentsGravity(), drawn, shown.bounds);
        context.drawImage(*picture, target);
    }
}

void renderContent(GraphicsContext& context, const Layer& layer, const LayerProperties& shown) {
    context.saveGState();
    // The clip is set before anything is drawn and lasts until the final restore, so it cuts the
    // sublayers as well.
    if (layer.masksToBounds())
        context.clipToRect(shown.bounds);
    if (shown.backgroundColor && shown.backgroundColor->alpha > 0) {
        // Kept to itself: an alpha-mask picture paints the context's own fill colour.
        context.saveGState();
        context.setFillColor(*shown.backgroundColor);
        context.fillRect(shown.bounds);
        context.restoreGState();
    }
    drawPicture(context, layer, shown);
    for (const auto& sublayer : layer.sublayers())
        renderLayerTree(context, *sublayer);
    context.restoreGState();
}

// The shade along the fold of a curl: a band that darkens toward the fold line.
void drawFold(GraphicsContext& context, const Rect& bounds, double foldY, bool below) {
    // At most 24 points, less on low layers: a height of 90 gives 15.
    const double band = std::min(24.0, bounds.size.height / 6);
    const Rect strip{bounds.origin.x, below ? foldY : foldY - band, bounds.size.width, band};
    context.saveGState();
    context.clipToRect(strip);
    const Color dark = Color::white(0.2, 0.45), light = Color::white(0.95, 0.9);
    context.drawLinearGradient(Gradient::twoColor(dark, light), {0, foldY},
                               {0, below ? foldY + band : foldY - band});
    context.restoreGState();
}

void renderTransition(GraphicsContext& context, const Layer& layer, const LayerProperties& shown,
                      const TransitionAnimation& transition, double p) {
    const Rect& b = shown.bounds;
    const Image* old = transition.oldLook.get();
    auto drawOld = [&] {
        if (old)
            context.drawImage(*old, b);
    };
    // Narrows the drawing toward the vertical middle line by moving that line to x 0, scaling and
    // moving it back. The floor of 0.001 keeps the matrix invertible when the scale reaches zero
    // at mid-flip.
    auto squeeze = [&](double s, auto&& draw) {
        context.saveGState();
        const double cx = b.midX();
        context.translateCTM(cx, 0);
        context.scaleCTM(std::max(s, 1e-3), 1);
        context.translateCTM(-cx, 0);
        draw();
        context.restoreGState();
    };
    switch (transition.kind) {
    case TransitionKind::FlipFromLeft:
    case TransitionKind::FlipFromRight:
        // The first half closes the old look and the second opens the new one: at p 0.25 the old
        // is half as wide, at 0.75 the new is.
        if (p < 0.5)
            squeeze(1 - 2 * p, drawOld);
        else
            squeeze(2 * p - 1, [&] { renderContent(context, layer, shown); });
        return;
    case TransitionKind::CurlUp: {
        renderContent(context, layer, shown);
        // The fold rises from the bottom: with a height of 400 and p 0.25 it is at 300. The old
        // look stays above it, over the new content drawn first.
        const double foldY = b.origin.y + (1 - p) * b.size.height;
        context.saveGState();
        context.clipToRect({b.origin.x, b.origin.y, b.size.width, foldY - b.origin.y});
        drawOld();
        context.restoreGState();
        drawFold(context, b, foldY, true);
        return;
    }
    case TransitionKind::CurlDown: {
        drawOld();
        // Here the fold comes down from the top, at 100 for the same numbers, and the new content
        // is clipped to the area above it.
        const double foldY = b.origin.y + p * b.size.height;
        context.saveGState();
        context.clipToRect({b.origin.x, b.origin.y, b.size.width, foldY - b.origin.y});
        renderContent(context, layer, shown);
        context.restoreGState();
        drawFold(context, b, foldY, true);
        return;
    }
    case TransitionKind::CoverVertical:
        drawOld();
        context.saveGState();
        // At p 0.25 and height 400 the new content is still 300 points too low, and it slides up
        // over the old look.
        context.translateCTM(0, (1 - p) * b.size.height);
        renderContent(context, layer, shown);
        context.restoreGState();
        return;
    case TransitionKind::CrossDissolve:
        drawOld();
        // The new content is gathered in a group so that it fades in as one picture; its
        // overlapping parts would otherwise show through each other.
        cairo_push_group(context.cairo());
        renderContent(context, layer, shown);
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), p);
        return;
    case TransitionKind::None:
        break;
    }
    renderContent(context, layer, shown);
}

} // namespace

void renderLayerTree(GraphicsContext& context, const Layer& layer) {
    if (layer.isHidden())
        return;
    // Taken once, so that geometry, opacity and content of this layer all belong to the same
    // moment.
    const LayerProperties shown = layer.presentation();
    if (shown.opacity <= 0)
        return;
    context.saveGState();
    context.translateCTM(shown.position.x, shown.position.y);
    if (!shown.transform.isIdentity())
        context.concatCTM(shown.transform);
    // Must come after the position and the transform, so that the layer turns and scales about its
    // anchor point. With position {60, 50}, anchor {0.5, 0.5} and bounds {0, 10, 100, 40}, the top
    // left corner lands at {10, 30}.
    context.translateCTM(-shown.anchorPoint.x * shown.bounds.size.width - shown.bounds.origin.x,
                         -shown.anchorPoint.y * shown.bounds.size.height - shown.bounds.origin.y);
    const bool group = shown.opacity < 1;
    if (group)
        cairo_push_group(context.cairo());
    if (auto transition = layer.runningTransition())
        renderTransition(context, layer, shown, *transition->first, transition->second);
    else
        renderContent(context, layer, shown);
    // The group is closed before the state is restored, to keep the nesting of cairo's saved
    // states intact.
    if (group) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), shown.opacity);
    }
    context.restoreGState();
}

// Leaves out the layer's own position, transform, opacity, hidden flag and transition, while its
// sublayers are drawn with theirs. Empty bounds give null, so callers must check the result.
std::shared_ptr<Image> snapshotLayerContent(const Layer& layer, double scale) {
    const LayerProperties shown = layer.presentation();
    if (shown.bounds.size.width <= 0 || shown.bounds.size.height <= 0)
        return nullptr;
    auto context = GraphicsContext::makeBitmap(shown.bounds.size, scale);
    // Moves the origin of the bounds to the bitmap's corner, so scrolled bounds are captured from
    // their visible part.
    context->translateCTM(-shown.bounds.origin.x, -shown.bounds.origin.y);
    renderContent(*context, layer, shown);
    return context->makeImage();
}

} // namespace platform
