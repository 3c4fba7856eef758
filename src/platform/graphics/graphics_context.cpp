// The drawing context over cairo. cairo keeps the transform, the clip, the current path and the
// line settings in its own state stack; this class keeps beside it what cairo has no notion of
// (separate fill and stroke colours, the global alpha, the shadow) in a parallel stack, so one
// saveGState/restoreGState pair covers both.
//
// Shadows: cairo draws none. An operation under a shadow is drawn into a group limited to the
// operation's device bounds, the group's coverage is rendered into an 8-bit mask, blurred by
// three box passes (close to a Gaussian of sigma blur/2), and painted in the shadow colour at
// the offset before the group itself is painted.
#include "platform/graphics/graphics_context.h"

#include "platform/graphics/image.h"
#include "platform/graphics/mask_blur.h"
#include "platform/graphics/path.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {

struct GraphicsContext::State {
    Color fill = Color::blackColor();
    Color stroke = Color::blackColor();
    double alpha = 1;
    BlendMode blend = BlendMode::Normal;
    bool hasShadow = false;
    Size shadowOffset;
    double shadowBlur = 0;
    Color shadowColor;
    InterpolationQuality interpolation = InterpolationQuality::Default;
};

namespace {

cairo_operator_t cairoOperator(BlendMode mode) {
    switch (mode) {
    case BlendMode::Normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::Clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
        return CAIRO_OPERATOR_SOURCE;
    }
    return CAIRO_OPERATOR_OVER;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

thread_local std::vector<GraphicsContext*> contextStack;
thread_local std::vector<std::unique_ptr<GraphicsContext>> imageContexts;

} // namespace

std::unique_ptr<GraphicsContext> GraphicsContext::makeBitmap(Size size, double scale, bool opaque) {
    if (!(scale > 0))
        scale = 1;
    // cairo's image surfaces end at 32767 pixels a side; a larger (or non-finite) request gets an
    // empty bitmap rather than an overflow.
    auto pixels = [&](double points) {
        const double wanted = std::ceil(points * scale - 1e-9);
        return std::isfinite(wanted) && wanted > 0 && wanted <= 32767 ? static_cast<int>(wanted)
                                                                      : 0;
    };
    const int width = pixels(size.width);
    const int height = pixels(size.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    if (opaque) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    auto context = std::make_unique<GraphicsContext>(cr, size, scale);
    cairo_destroy(cr); // the context holds its own reference
    context->bitmap_ = surface;
    return context;
}

GraphicsContext::GraphicsContext(cairo_t* cairo, Size size, double scale)
    : cairo_(cairo_reference(cairo)), size_(size), scale_(scale > 0 ? scale : 1) {
    states_.emplace_back();
    cairo_save(cairo_); // so the caller's own state comes back when this context is destroyed
    cairo_scale(cairo_, scale_, scale_);
    cairo_set_line_width(cairo_, 1);
    cairo_set_miter_limit(cairo_, 10);
    cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_WINDING);
}

GraphicsContext::~GraphicsContext() {
    while (!layerDepths_.empty())
        endTransparencyLayer();
    while (states_.size() > 1)
        restoreGState();
    cairo_restore(cairo_);
    cairo_destroy(cairo_);
    if (bitmap_)
        cairo_surface_destroy(bitmap_);
}

std::shared_ptr<Image> GraphicsContext::makeImage() const {
    if (!bitmap_)
        return nullptr;
    cairo_surface_flush(bitmap_);
    const int width = cairo_image_surface_get_width(bitmap_);
    const int height = cairo_image_surface_get_height(bitmap_);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(copy);
    const int from = cairo_image_surface_get_stride(bitmap_);
    const int to = cairo_image_surface_get_stride(copy);
    const unsigned char* source = cairo_image_surface_get_data(bitmap_);
    unsigned char* target = cairo_image_surface_get_data(copy);
    for (int y = 0; width > 0 && y < height; ++y) // an empty bitmap has no pixel data at all
        std::memcpy(target + static_cast<std::ptrdiff_t>(y) * to,
                    source + static_cast<std::ptrdiff_t>(y) * from, static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(copy);
    auto image = Image::imageWithSurface(copy, scale_);
    cairo_surface_destroy(copy);
    return image;
}

std::shared_ptr<Image> GraphicsContext::takeImage(std::unique_ptr<GraphicsContext> bitmap) {
    if (!bitmap || !bitmap->bitmap_)
        return nullptr;
    cairo_surface_t* surface = cairo_surface_reference(bitmap->bitmap_);
    const double scale = bitmap->scale_;
    bitmap.reset(); // ends the drawing: nothing else holds the surface
    cairo_surface_flush(surface);
    auto image = Image::imageWithSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

GraphicsContext::State& GraphicsContext::state() {
    return states_.back();
}
const GraphicsContext::State& GraphicsContext::state() const {
    return states_.back();
}

// --- Graphics state ---------------------------------------------------------------------------

void GraphicsContext::saveGState() {
    cairo_save(cairo_);
    states_.push_back(states_.back());
}

void GraphicsContext::restoreGState() {
    // Never below the state a transparency layer began in: that one belongs to the layer.
    const size_t floor = layerDepths_.empty() ? 1 : layerDepths_.back();
    if (states_.size() <= floor)
        return;
    states_.pop_back();
    cairo_restore(cairo_);
}

// A transform that cannot be applied (singular or not finite) would put cairo into an error
// state for good; as on the phone, drawing under it shows nothing until the state is restored.
void GraphicsContext::hideDrawing() {
    cairo_new_path(cairo_);
    cairo_rectangle(cairo_, 0, 0, 0, 0);
    cairo_clip(cairo_);
}

void GraphicsContext::translateCTM(double tx, double ty) {
    if (!std::isfinite(tx) || !std::isfinite(ty))
        return hideDrawing();
    cairo_translate(cairo_, tx, ty);
}

void GraphicsContext::scaleCTM(double sx, double sy) {
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0)
        return hideDrawing();
    cairo_scale(cairo_, sx, sy);
}

void GraphicsContext::rotateCTM(double angle) {
    if (!std::isfinite(angle))
        return hideDrawing();
    cairo_rotate(cairo_, angle);
}

void GraphicsContext::concatCTM(const AffineTransform& transform) {
    const double values[] = {transform.a, transform.b,  transform.c,
                             transform.d, transform.tx, transform.ty};
    if (!std::all_of(std::begin(values), std::end(values),
                     [](double v) { return std::isfinite(v); }) ||
        transform.determinant() == 0)
        return hideDrawing();
    const cairo_matrix_t m = toCairo(transform);
    cairo_transform(cairo_, &m);
}

AffineTransform GraphicsContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cairo_, &m);
    return AffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}.concat(
        AffineTransform::scale(1 / scale_, 1 / scale_));
}

void GraphicsContext::setFillColor(const Color& color) {
    state().fill = color;
}
void GraphicsContext::setStrokeColor(const Color& color) {
    state().stroke = color;
}
const Color& GraphicsContext::fillColor() const {
    return state().fill;
}
const Color& GraphicsContext::strokeColor() const {
    return state().stroke;
}
void GraphicsContext::setAlpha(double alpha) {
    state().alpha = clamp01(alpha);
}
void GraphicsContext::setBlendMode(BlendMode mode) {
    state().blend = mode;
    cairo_set_operator(cairo_, cairoOperator(mode));
}
void GraphicsContext::setLineWidth(double width) {
    cairo_set_line_width(cairo_, width);
}
void GraphicsContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(cairo_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}
void GraphicsContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(cairo_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}
void GraphicsContext::setMiterLimit(double limit) {
    cairo_set_miter_limit(cairo_, limit);
}

void GraphicsContext::setLineDash(double phase, std::span<const double> lengths) {
    // cairo rejects negative lengths and an all-zero pattern (and then stops drawing for good);
    // such a pattern draws solid lines instead.
    const bool usable = std::all_of(lengths.begin(), lengths.end(),
                                    [](double l) { return l >= 0 && std::isfinite(l); }) &&
                        std::any_of(lengths.begin(), lengths.end(), [](double l) { return l > 0; });
    if (!usable) {
        cairo_set_dash(cairo_, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(cairo_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void GraphicsContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(cairo_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality) {
    state().interpolation = quality;
}

void GraphicsContext::setShadow(Size offset, double blur) {
    setShadowWithColor(offset, blur, Color::white(0, 1.0 / 3));
}

void GraphicsContext::setShadowWithColor(Size offset, double blur, const Color& color) {
    State& s = state();
    s.shadowBlur = std::isfinite(blur) ? std::max(0.0, blur) : 0;
    s.shadowOffset = {std::isfinite(offset.width) ? offset.width : 0,
                      std::isfinite(offset.height) ? offset.height : 0};
    s.shadowColor = color;
    s.hasShadow = color.alpha > 0 || color.isPattern();
}

void GraphicsContext::clearShadow() {
    state().hasShadow = false;
}

void GraphicsContext::beginTransparencyLayer() {
    saveGState();
    cairo_push_group(cairo_);
    // Inside, drawing is plain; the layer as a whole gets the alpha, shadow and blend mode.
    State& inside = state();
    inside.alpha = 1;
    inside.hasShadow = false;
    inside.blend = BlendMode::Normal;
    cairo_set_operator(cairo_, CAIRO_OPERATOR_OVER);
    layerDepths_.push_back(states_.size());
}

void GraphicsContext::endTransparencyLayer() {
    if (layerDepths_.empty())
        return;
    const size_t depth = layerDepths_.back();
    while (states_.size() > depth) // saves left open inside the layer
        restoreGState();
    layerDepths_.pop_back();
    cairo_pattern_t* layer = cairo_pop_group(cairo_);
    // The state of begin: its alpha, shadow and blend mode apply to the whole layer.
    states_.pop_back();
    cairo_restore(cairo_);
    paintWithEffects([&] {
        cairo_set_source(cairo_, layer);
        cairo_paint_with_alpha(cairo_, state().alpha);
    });
    cairo_pattern_destroy(layer);
}

// --- Path -----------------------------------------------------------------------------------

void GraphicsContext::beginPath() {
    cairo_new_path(cairo_);
}
void GraphicsContext::moveToPoint(double x, double y) {
    cairo_move_to(cairo_, x, y);
}

void GraphicsContext::addLineToPoint(double x, double y) {
    if (!cairo_has_current_point(cairo_))
        return; // as on the phone: a line needs a current point
    cairo_line_to(cairo_, x, y);
}

void GraphicsContext::addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x,
                                      double y) {
    if (!cairo_has_current_point(cairo_))
        return;
    cairo_curve_to(cairo_, cp1x, cp1y, cp2x, cp2y, x, y);
}

void GraphicsContext::addQuadCurveToPoint(double cpx, double cpy, double x, double y) {
    if (!cairo_has_current_point(cairo_))
        return;
    double x0, y0;
    cairo_get_current_point(cairo_, &x0, &y0);
    cairo_curve_to(cairo_, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0),
                   x + 2.0 / 3 * (cpx - x), y + 2.0 / 3 * (cpy - y), x, y);
}

void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle,
                             bool clockwise) {
    if (!(radius >= 0))
        return;
    if (clockwise)
        cairo_arc_negative(cairo_, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(cairo_, x, y, radius, startAngle, endAngle);
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (!cairo_has_current_point(cairo_))
        return;
    double x0, y0;
    cairo_get_current_point(cairo_, &x0, &y0);
    const auto arc = detail::tangentArc({x0, y0}, {x1, y1}, {x2, y2}, radius);
    if (!arc) {
        cairo_line_to(cairo_, x1, y1);
        return;
    }
    cairo_line_to(cairo_, arc->start.x, arc->start.y);
    if (arc->increasing)
        cairo_arc(cairo_, arc->center.x, arc->center.y, arc->radius, arc->startAngle,
                  arc->endAngle);
    else
        cairo_arc_negative(cairo_, arc->center.x, arc->center.y, arc->radius, arc->startAngle,
                           arc->endAngle);
}

void GraphicsContext::addRect(const Rect& rect) {
    cairo_rectangle(cairo_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void GraphicsContext::addEllipseInRect(const Rect& rect) {
    Path ellipse;
    ellipse.addEllipseInRect(rect);
    addPath(ellipse);
}

void GraphicsContext::addLines(std::span<const Point> points) {
    if (points.empty())
        return;
    cairo_move_to(cairo_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cairo_, points[i].x, points[i].y);
}

void GraphicsContext::addPath(const Path& path) {
    for (const Path::Element& e : path.elements()) {
        switch (e.type) {
        case Path::ElementType::MoveTo:
            cairo_move_to(cairo_, e.points[0].x, e.points[0].y);
            break;
        case Path::ElementType::LineTo:
            cairo_line_to(cairo_, e.points[0].x, e.points[0].y);
            break;
        case Path::ElementType::CurveTo:
            cairo_curve_to(cairo_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                           e.points[2].x, e.points[2].y);
            break;
        case Path::ElementType::Close:
            cairo_close_path(cairo_);
            break;
        }
    }
}

void GraphicsContext::closePath() {
    cairo_close_path(cairo_);
}

bool GraphicsContext::isPathEmpty() const {
    cairo_path_t* path = cairo_copy_path(cairo_);
    const bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

Point GraphicsContext::getPathCurrentPoint() const {
    double x = 0, y = 0;
    if (cairo_has_current_point(cairo_))
        cairo_get_current_point(cairo_, &x, &y);
    return {x, y};
}

Rect GraphicsContext::getPathBoundingBox() const {
    if (isPathEmpty())
        return Rect::null();
    double x0, y0, x1, y1;
    cairo_path_extents(cairo_, &x0, &y0, &x1, &y1);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// --- Painting -------------------------------------------------------------------------------

namespace {

// The user-space box of an operation in device pixels, grown to whole pixels.
struct DeviceBox {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

DeviceBox deviceBoxOf(cairo_t* cr, double ux0, double uy0, double ux1, double uy1) {
    double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    // Keep the numbers in int range; anything that big is clipped anyway.
    auto clampInt = [](double v) { return std::clamp(v, -1e7, 1e7); };
    return {static_cast<int>(std::floor(clampInt(minX))) - 1,
            static_cast<int>(std::floor(clampInt(minY))) - 1,
            static_cast<int>(std::ceil(clampInt(maxX))) + 1,
            static_cast<int>(std::ceil(clampInt(maxY))) + 1};
}

DeviceBox clipDeviceBox(cairo_t* cr) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return deviceBoxOf(cr, x0, y0, x1, y1);
}

} // namespace

// Paints through the shadow when one is set.
void GraphicsContext::paintWithEffects(const std::function<void()>& paint, const Rect* userBounds) {
    if (!state().hasShadow) {
        paint();
        return;
    }
    // Only the drawing's own area goes through the offscreen group and mask, not the whole
    // clip: a shadowed label costs its size, not the screen's.
    DeviceBox area = clipDeviceBox(cairo_);
    if (userBounds && !userBounds->isNull()) {
        const Rect b = userBounds->standardized();
        const DeviceBox drawn = deviceBoxOf(cairo_, b.minX(), b.minY(), b.maxX(), b.maxY());
        area = {std::max(area.x0, drawn.x0), std::max(area.y0, drawn.y0),
                std::min(area.x1, drawn.x1), std::min(area.y1, drawn.y1)};
    }
    if (area.empty()) {
        cairo_new_path(cairo_);
        return;
    }
    // Clipping consumes the current path, which the paint step still needs.
    cairo_path_t* path = cairo_copy_path(cairo_);
    cairo_matrix_t matrix;
    cairo_get_matrix(cairo_, &matrix);
    cairo_save(cairo_);
    cairo_identity_matrix(cairo_);
    cairo_new_path(cairo_);
    cairo_rectangle(cairo_, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
    cairo_clip(cairo_);
    cairo_set_matrix(cairo_, &matrix);
    cairo_append_path(cairo_, path);
    cairo_path_destroy(path);
    cairo_push_group(cairo_);
    paint();
    cairo_pattern_t* group = cairo_pop_group(cairo_);
    cairo_restore(cairo_);
    drawShadowOf(group, area.x0, area.y0, area.x1, area.y1);
    cairo_set_source(cairo_, group);
    cairo_paint(cairo_);
    cairo_pattern_destroy(group);
}

void GraphicsContext::drawShadowOf(cairo_pattern_t* pattern, int x0, int y0, int x1, int y1) {
    const State& s = state();
    const double sigma = s.shadowBlur * scale_ / 2;
    // Three box passes of this radius come close to a Gaussian of sigma; beyond 127 pixels the
    // shadow is a faint haze anyway.
    const int radius = static_cast<int>(std::min(127.0, std::ceil(sigma * 0.94)));
    const int pad = 3 * radius + 1;
    // The drawing lies inside the area; its blurred shadow spreads `pad` further.
    const DeviceBox box{x0 - pad, y0 - pad, x1 + pad, y1 + pad};
    const int width = box.x1 - box.x0, height = box.y1 - box.y0;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_surface_set_device_offset(mask, -box.x0, -box.y0);
    {
        cairo_t* mcr = cairo_create(mask);
        cairo_matrix_t m;
        cairo_get_matrix(cairo_, &m);
        cairo_set_matrix(mcr, &m);
        cairo_set_source(mcr, pattern);
        cairo_paint(mcr);
        cairo_destroy(mcr);
    }
    cairo_surface_flush(mask);
    if (radius > 0)
        blurMaskByBoxes(cairo_image_surface_get_data(mask), width, height,
                        cairo_image_surface_get_stride(mask), radius);
    cairo_surface_mark_dirty(mask);

    cairo_save(cairo_);
    cairo_identity_matrix(cairo_);
    const Color& c = s.shadowColor;
    // The mask already carries the drawing's alpha (the global alpha included).
    cairo_set_source_rgba(cairo_, clamp01(c.red), clamp01(c.green), clamp01(c.blue),
                          clamp01(c.alpha));
    // Offsets are in base-space points with y up.
    const double dx = s.shadowOffset.width * scale_;
    const double dy = -s.shadowOffset.height * scale_;
    cairo_surface_set_device_offset(mask, 0, 0);
    cairo_mask_surface(cairo_, mask, box.x0 + dx, box.y0 + dy);
    cairo_restore(cairo_);
    cairo_surface_destroy(mask);
}

void GraphicsContext::paintInColor(const Color& color, const std::function<void()>& draw) {
    const double alpha = state().alpha;
    if (!color.isPattern() || !color.patternImage->surface()) {
        cairo_set_source_rgba(cairo_, clamp01(color.red), clamp01(color.green), clamp01(color.blue),
                              clamp01(color.alpha) * alpha);
        draw();
        return;
    }
    // An image tiled from the origin of user space. A pattern has no alpha of its own, so under
    // a global alpha the drawing goes through a group painted with it.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(color.patternImage->surface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    const double k = color.patternImage->scale();
    cairo_matrix_init_scale(&m, k, k);
    cairo_pattern_set_matrix(pattern, &m);
    if (alpha < 1)
        cairo_push_group(cairo_);
    cairo_set_source(cairo_, pattern);
    draw();
    if (alpha < 1) {
        cairo_pop_group_to_source(cairo_);
        cairo_paint_with_alpha(cairo_, alpha);
    }
    cairo_pattern_destroy(pattern);
}

Rect GraphicsContext::currentPathBounds(bool stroked) const {
    if (!state().hasShadow)
        return Rect::null(); // only shadows need to know
    double x0, y0, x1, y1;
    if (stroked)
        cairo_stroke_extents(cairo_, &x0, &y0, &x1, &y1);
    else
        cairo_fill_extents(cairo_, &x0, &y0, &x1, &y1);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::fillPath(FillRule rule) {
    const Rect bounds = currentPathBounds(false);
    paintWithEffects(
        [&] {
            cairo_set_fill_rule(cairo_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                  : CAIRO_FILL_RULE_WINDING);
            paintInColor(state().fill, [&] { cairo_fill(cairo_); });
        },
        &bounds);
    cairo_new_path(cairo_);
}

void GraphicsContext::strokePath() {
    const Rect bounds = currentPathBounds(true);
    paintWithEffects([&] { paintInColor(state().stroke, [&] { cairo_stroke(cairo_); }); }, &bounds);
    cairo_new_path(cairo_);
}

void GraphicsContext::drawPath(PathDrawingMode mode) {
    const bool evenOdd = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke;
    const bool fill = mode != PathDrawingMode::Stroke;
    const bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                        mode == PathDrawingMode::EOFillStroke;
    // One shadow for the whole shape, as the phone draws it.
    Rect bounds = currentPathBounds(false);
    if (stroke)
        bounds = bounds.unionWith(currentPathBounds(true));
    paintWithEffects(
        [&] {
            if (fill) {
                cairo_set_fill_rule(cairo_,
                                    evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                paintInColor(state().fill, [&] { cairo_fill_preserve(cairo_); });
            }
            if (stroke) {
                paintInColor(state().stroke, [&] { cairo_stroke_preserve(cairo_); });
            }
        },
        &bounds);
    cairo_new_path(cairo_);
}

void GraphicsContext::clip(FillRule rule) {
    cairo_set_fill_rule(cairo_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                          : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cairo_);
}

void GraphicsContext::clipToRect(const Rect& rect) {
    cairo_new_path(cairo_);
    addRect(rect);
    cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cairo_);
}

Rect GraphicsContext::getClipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cairo_, &x0, &y0, &x1, &y1);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void GraphicsContext::fillRect(const Rect& rect) {
    cairo_new_path(cairo_);
    addRect(rect);
    fillPath();
}

void GraphicsContext::fillRects(std::span<const Rect> rects) {
    cairo_new_path(cairo_);
    for (const Rect& r : rects)
        addRect(r);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& rect) {
    cairo_new_path(cairo_);
    addRect(rect);
    strokePath();
}

void GraphicsContext::strokeRectWithWidth(const Rect& rect, double width) {
    cairo_save(cairo_);
    cairo_set_line_width(cairo_, width);
    strokeRect(rect);
    cairo_restore(cairo_);
}

void GraphicsContext::clearRect(const Rect& rect) {
    cairo_save(cairo_);
    cairo_new_path(cairo_);
    addRect(rect);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cairo_);
    cairo_restore(cairo_);
}

void GraphicsContext::fillEllipseInRect(const Rect& rect) {
    cairo_new_path(cairo_);
    addEllipseInRect(rect);
    fillPath();
}

void GraphicsContext::strokeEllipseInRect(const Rect& rect) {
    cairo_new_path(cairo_);
    addEllipseInRect(rect);
    strokePath();
}

void GraphicsContext::strokeLineSegments(std::span<const Point> points) {
    cairo_new_path(cairo_);
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        cairo_move_to(cairo_, points[i].x, points[i].y);
        cairo_line_to(cairo_, points[i + 1].x, points[i + 1].y);
    }
    strokePath();
}

// --- Gradients --------------------------------------------------------------------------------

namespace {

// The gradient's stops as (location, colour), sorted, with evenly spread locations when none
// are given.
std::vector<std::pair<double, Color>> stopsOf(const Gradient& gradient) {
    std::vector<std::pair<double, Color>> stops;
    const size_t n = gradient.colors.size();
    for (size_t i = 0; i < n; ++i) {
        double at;
        if (gradient.locations.size() == n)
            at = clamp01(gradient.locations[i]);
        else
            at = n == 1 ? 0 : static_cast<double>(i) / static_cast<double>(n - 1);
        stops.emplace_back(at, gradient.colors[i]);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return stops;
}

// Adds the stops mapped from the gradient's 0…1 onto the pattern's t0…t1 range, holding the
// end colours outside 0…1 (that is how an extension is drawn).
void addStops(cairo_pattern_t* pattern, const std::vector<std::pair<double, Color>>& stops,
              double t0, double t1, double alpha) {
    auto add = [&](double at, const Color& c) {
        cairo_pattern_add_color_stop_rgba(pattern, at, clamp01(c.red), clamp01(c.green),
                                          clamp01(c.blue), clamp01(c.alpha) * alpha);
    };
    const double span = t1 - t0;
    add(0, stops.front().second);
    for (const auto& [at, color] : stops)
        add(clamp01((at - t0) / span), color);
    add(1, stops.back().second);
}

} // namespace

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end,
                                         unsigned options) {
    const auto stops = stopsOf(gradient);
    if (stops.empty())
        return;
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length2 = dx * dx + dy * dy;
    double t0 = 0, t1 = 1;
    if (length2 > 0) {
        // Extending means the end colour reaches to the far side of the clip: find the parameter
        // range the clip's corners project to.
        double x0, y0, x1, y1;
        cairo_clip_extents(cairo_, &x0, &y0, &x1, &y1);
        double lo = 0, hi = 1;
        for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
            const double t = ((p.x - start.x) * dx + (p.y - start.y) * dy) / length2;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        if (options & GradientDrawsBeforeStartLocation)
            t0 = lo - 1;
        if (options & GradientDrawsAfterEndLocation)
            t1 = hi + 1;
    } else if (!(options & (GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation))) {
        return; // a gradient of no length draws nothing unless extended
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x + t0 * dx, start.y + t0 * dy,
                                                           start.x + t1 * dx, start.y + t1 * dy);
    addStops(pattern, stops, t0, t1, state().alpha);
    cairo_pattern_set_extend(pattern, length2 > 0 ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    paintWithEffects([&] {
        cairo_set_source(cairo_, pattern);
        cairo_paint(cairo_);
    });
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawRadialGradient(const Gradient& gradient, Point startCenter,
                                         double startRadius, Point endCenter, double endRadius,
                                         unsigned options) {
    const auto stops = stopsOf(gradient);
    if (stops.empty() || startRadius < 0 || endRadius < 0)
        return;
    // Circles are interpolated: centre c(t) = c0 + t·(c1 − c0), radius r(t) = r0 + t·(r1 − r0).
    // An extension continues t beyond 0 or 1 while the radius stays positive.
    double x0, y0, x1, y1;
    cairo_clip_extents(cairo_, &x0, &y0, &x1, &y1);
    const double reach = std::hypot(x1 - x0, y1 - y0) +
                         std::hypot(startCenter.x - x0, startCenter.y - y0) +
                         std::hypot(endCenter.x - x0, endCenter.y - y0);
    const double dr = endRadius - startRadius;
    const double dc = std::hypot(endCenter.x - startCenter.x, endCenter.y - startCenter.y);
    const double speed = std::max(std::abs(dr), dc);
    double t0 = 0, t1 = 1;
    if (speed > 0) {
        const double far = reach / speed + 1;
        if (options & GradientDrawsAfterEndLocation)
            t1 = dr < 0 ? std::min(1 + far, endRadius > 0 ? 1 - endRadius / dr : 1) : 1 + far;
        if (options & GradientDrawsBeforeStartLocation)
            t0 = dr > 0 ? std::max(-far, -startRadius / dr) : -far;
    }
    auto centerAt = [&](double t) {
        return Point{startCenter.x + t * (endCenter.x - startCenter.x),
                     startCenter.y + t * (endCenter.y - startCenter.y)};
    };
    const Point c0 = centerAt(t0), c1 = centerAt(t1);
    const double r0 = std::max(0.0, startRadius + t0 * dr);
    const double r1 = std::max(0.0, startRadius + t1 * dr);
    cairo_pattern_t* pattern = cairo_pattern_create_radial(c0.x, c0.y, r0, c1.x, c1.y, r1);
    addStops(pattern, stops, t0, t1, state().alpha);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    paintWithEffects([&] {
        cairo_set_source(cairo_, pattern);
        cairo_paint(cairo_);
    });
    cairo_pattern_destroy(pattern);
}

// --- Images -----------------------------------------------------------------------------------

namespace {

cairo_filter_t filterFor(InterpolationQuality quality) {
    switch (quality) {
    case InterpolationQuality::None:
        return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::Low:
        return CAIRO_FILTER_FAST;
    case InterpolationQuality::High:
        return CAIRO_FILTER_BEST;
    case InterpolationQuality::Default:
        break;
    }
    return CAIRO_FILTER_GOOD;
}

} // namespace

// Paints the pixel rectangle `source` (x, y, width, height in image pixels) of `image` into the
// user-space rectangle `target`. The source is cut out as a sub-surface with padded edges so
// stretching a one-pixel column does not bleed its neighbours in.
static void paintImagePiece(cairo_t* cr, const Image& image, const Rect& source, const Rect& target,
                            cairo_filter_t filter, double alpha, const Color& maskColor,
                            Size tile) {
    if (source.size.width <= 0 || source.size.height <= 0 || target.size.width == 0 ||
        target.size.height == 0)
        return;
    cairo_surface_t* piece = cairo_surface_create_for_rectangle(
        image.surface(), source.origin.x, source.origin.y, source.size.width, source.size.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
    cairo_matrix_t m;
    if (tile.width > 0 && tile.height > 0) {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_init_translate(&m, 0, 0);
        cairo_matrix_scale(&m, source.size.width / tile.width, source.size.height / tile.height);
        cairo_matrix_translate(&m, -target.origin.x, -target.origin.y);
    } else {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_matrix_init_scale(&m, source.size.width / target.size.width,
                                source.size.height / target.size.height);
        cairo_matrix_translate(&m, -target.origin.x, -target.origin.y);
    }
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, filter);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, target.origin.x, target.origin.y, target.size.width, target.size.height);
    cairo_clip(cr);
    if (image.isAlphaMask()) {
        cairo_set_source_rgba(cr, clamp01(maskColor.red), clamp01(maskColor.green),
                              clamp01(maskColor.blue), clamp01(maskColor.alpha) * alpha);
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(piece);
}

namespace {

// The four edges along one axis of a nine-piece stretch: the target's two ends and the inner ends
// of its caps. Drawn into pixels through a transform without rotation, every edge lies on a whole
// device pixel and each cap keeps a whole number of pixels: pieces cut at fractions of a pixel
// would each cover the pixel of a join only in part, and the two partial covers leave a faint
// line there. Vector targets (PDF pages) keep the exact edges.
using PieceEdges = std::array<double, 4>;

PieceEdges pieceEdges(cairo_t* cr, double start, double end, double startCap, double endCap,
                      bool horizontal) {
    const PieceEdges exact{start, start + startCap, end - endCap, end};
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE)
        return exact;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0)
        return exact;
    const double factor = horizontal ? m.xx : m.yy;
    const double offset = horizontal ? m.x0 : m.y0;
    if (!std::isfinite(factor) || factor == 0)
        return exact;
    const double first = std::round(factor * start + offset);
    const double last = std::round(factor * end + offset);
    const double length = std::abs(last - first);
    const double direction = last >= first ? 1 : -1;
    const double startPixels = std::min(std::round(std::abs(factor) * startCap), length);
    const double endPixels = std::min(std::round(std::abs(factor) * endCap), length - startPixels);
    auto toUser = [&](double device) { return (device - offset) / factor; };
    return {toUser(first), toUser(first + direction * startPixels),
            toUser(last - direction * endPixels), toUser(last)};
}

} // namespace

void GraphicsContext::drawImage(const Image& image, const Rect& rect) {
    drawImagePart(image, Rect{0, 0, 1, 1}, rect);
}

void GraphicsContext::drawImagePart(const Image& image, const Rect& contentsRect,
                                    const Rect& rect) {
    if (!image.surface() || rect.isEmpty())
        return;
    const Rect target = rect.standardized();
    const State& s = state();
    const cairo_filter_t filter = filterFor(s.interpolation);
    const double k = image.scale();
    const double pw = image.pixelWidth(), ph = image.pixelHeight();

    paintWithEffects(
        [&] {
            if (!image.isResizable() || contentsRect != Rect{0, 0, 1, 1}) {
                const Rect source{contentsRect.origin.x * pw, contentsRect.origin.y * ph,
                                  contentsRect.size.width * pw, contentsRect.size.height * ph};
                paintImagePiece(cairo_, image, source, target, filter, s.alpha, s.fill, {});
                return;
            }
            // Nine pieces: the caps keep their size in points (shrunk in proportion only when the
            // target is smaller than the caps together); the middle stretches or tiles.
            const EdgeInsets caps = image.capInsets();
            double left = caps.left, right = caps.right, top = caps.top, bottom = caps.bottom;
            if (left + right > target.size.width && left + right > 0) {
                const double f = target.size.width / (left + right);
                left *= f;
                right *= f;
            }
            if (top + bottom > target.size.height && top + bottom > 0) {
                const double f = target.size.height / (top + bottom);
                top *= f;
                bottom *= f;
            }
            const double srcX[4] = {0, caps.left * k, pw - caps.right * k, pw};
            const double srcY[4] = {0, caps.top * k, ph - caps.bottom * k, ph};
            const PieceEdges dstX =
                pieceEdges(cairo_, target.minX(), target.maxX(), left, right, true);
            const PieceEdges dstY =
                pieceEdges(cairo_, target.minY(), target.maxY(), top, bottom, false);
            const bool tile = image.resizingMode() == Image::ResizingMode::Tile;
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    const Rect source{srcX[column], srcY[row], srcX[column + 1] - srcX[column],
                                      srcY[row + 1] - srcY[row]};
                    const Rect piece{dstX[column], dstY[row], dstX[column + 1] - dstX[column],
                                     dstY[row + 1] - dstY[row]};
                    // Only the middle row and column tile, at the image's own size.
                    const bool tiled = tile && (row == 1 || column == 1);
                    const Size tileSize =
                        tiled ? Size{column == 1 ? source.size.width / k : piece.size.width,
                                     row == 1 ? source.size.height / k : piece.size.height}
                              : Size{};
                    paintImagePiece(cairo_, image, source, piece, filter, s.alpha, s.fill,
                                    tileSize);
                }
            }
        },
        &target);
}

void GraphicsContext::drawImageAtPoint(const Image& image, Point point) {
    drawImage(image, Rect{point, image.size()});
}

// --- Current context ----------------------------------------------------------------------------

GraphicsContext* currentContext() {
    return contextStack.empty() ? nullptr : contextStack.back();
}
void pushContext(GraphicsContext& context) {
    contextStack.push_back(&context);
}
void popContext() {
    if (!contextStack.empty())
        contextStack.pop_back();
}

void beginImageContext(Size size, bool opaque, double scale) {
    imageContexts.push_back(GraphicsContext::makeBitmap(size, scale, opaque));
    pushContext(*imageContexts.back());
}

std::shared_ptr<Image> imageFromCurrentImageContext() {
    GraphicsContext* current = currentContext();
    if (!current || imageContexts.empty() || imageContexts.back().get() != current)
        return nullptr;
    return current->makeImage();
}

void endImageContext() {
    if (imageContexts.empty() || currentContext() != imageContexts.back().get())
        return;
    popContext();
    imageContexts.pop_back();
}

} // namespace platform
