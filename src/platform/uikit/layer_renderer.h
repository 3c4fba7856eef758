// Puts a tree of layers on a drawing context as it is shown at Clock::now(): each layer's
// background, its picture (contents, or the view's cached drawing placed by its content mode),
// then its sublayers in order, under its position, anchor point, transform, opacity and clip,
// with a running transition drawn in two dimensions. Nothing is redrawn here: views draw into
// their pictures before (View::displayIfNeeded), so compositing a frame costs only blending.
//
//   auto context = platform::GraphicsContext::makeBitmap(window->bounds().size, 2);
//   platform::renderLayerTree(*context, window->layer());
#pragma once

#include <memory>

namespace platform {

class GraphicsContext;
class Image;
class Layer;

// Draws `layer` placed in its superlayer's coordinates (the context's current space).
void renderLayerTree(GraphicsContext& context, const Layer& layer);

// The layer's own look (background, picture, sublayers) in its bounds, at `scale` pixels per
// point; used for the old look of a transition.
std::shared_ptr<Image> snapshotLayerContent(const Layer& layer, double scale);

} // namespace platform
