// The drawing context every view's drawRect, chart, PDF page and screenshot draws into. It is a
// thin, stateful layer over cairo that behaves as the phone's drawing context does:
// coordinates in points with the origin at the top left and y growing downward, a current path
// built with move/line/curve/arc calls and consumed by fill, stroke or clip, separate fill and
// stroke colours, a graphics-state stack (saveGState/restoreGState) holding colours, line
// settings, the transform, the clip, the shadow, the alpha and the antialiasing switch.
//
//   auto context = platform::GraphicsContext::makeBitmap({320, 480}, 2);
//   context->setFillColor(platform::Color::whiteColor());
//   context->fillRect({0, 0, 320, 480});
//   context->setShadow({2, -2}, 3);               // y up, as on the phone: falls below right
//   context->addArcToPoint(...);
//   context->strokePath();
//   std::shared_ptr<platform::Image> picture = context->makeImage();
//
// A context carries a scale factor: one point is `scale()` device pixels (2 for the screen, 1 for
// PDF pages). Shadow offsets and blur are in points of the base space and are not changed by
// the current transform, as on the phone.
//
// A context is used by one thread at a time. Text goes through the shared font set of text.h.
#pragma once

#include "platform/graphics/color.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace platform {

class Image;
class Path;

enum class FillRule { Winding, EvenOdd };
enum class PathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class BlendMode { Normal, Multiply, Screen, Overlay, Darken, Lighten, Clear, Copy };
enum class InterpolationQuality { Default, None, Low, High };

// Whether a gradient paints beyond its start and end (with the first or last colour).
enum GradientDrawingOptions : unsigned {
    GradientDrawsNone = 0,
    GradientDrawsBeforeStartLocation = 1u << 0,
    GradientDrawsAfterEndLocation = 1u << 1,
};

// Colours at locations 0…1 along a gradient. With no locations the colours are spread evenly
// from 0 to 1.
struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;

    static Gradient twoColor(const Color& start, const Color& end) { return {{start, end}, {}}; }
};

// Text layout choices, as labels and string drawing take them.
enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode {
    WordWrap,
    CharacterWrap,
    Clip,
    HeadTruncation,
    TailTruncation,
    MiddleTruncation,
};
// Where a shrunk single line sits vertically when drawn at a point with a minimum font size.
enum class BaselineAdjustment { AlignBaselines, AlignCenters, None };

class GraphicsContext {
public:
    // An offscreen bitmap of `size` points at `scale` pixels per point, cleared to transparent
    // (or to opaque black when `opaque`). Sizes are rounded up to whole pixels.
    static std::unique_ptr<GraphicsContext> makeBitmap(Size size, double scale = 1,
                                                       bool opaque = false);

    // Wraps an existing cairo context whose user space is device pixels (for the PDF document
    // and the hosts). The context is referenced, not taken over.
    GraphicsContext(cairo_t* cairo, Size size, double scale);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    double scale() const { return scale_; }
    // The size of the drawing area in points.
    Size size() const { return size_; }

    // For bitmap contexts: a snapshot of the pixels drawn so far, with this context's scale.
    // Empty for contexts that are not bitmaps.
    std::shared_ptr<Image> makeImage() const;
    // The pixels of a bitmap context that is done drawing, taken over without a copy: the
    // context ends here (its open layers and states are closed first). Empty for contexts that
    // are not bitmaps.
    static std::shared_ptr<Image> takeImage(std::unique_ptr<GraphicsContext> bitmap);

    // --- Graphics state -------------------------------------------------------------------
    void saveGState();
    void restoreGState(); // an unbalanced restore is ignored

    // A step that cannot be applied (a zero scale, a singular matrix, a value that is not
    // finite) makes everything drawn under it invisible until the state is restored.
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle); // radians, clockwise on the y-down page
    void concatCTM(const AffineTransform& transform);
    // The current user-space to points transform (the scale factor is not part of it).
    AffineTransform getCTM() const;

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    const Color& fillColor() const;
    const Color& strokeColor() const;
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths in user units; an empty list draws solid lines.
    void setLineDash(double phase, std::span<const double> lengths);
    void setShouldAntialias(bool antialias);
    void setInterpolationQuality(InterpolationQuality quality);

    // A shadow under everything drawn from now on: offset in points with y up (so (2, -2)
    // falls below and to the right), blur radius in points; the colour defaults to black at
    // one third alpha. A fully transparent colour, or clearShadow, turns it off. The shadow is
    // as strong as what casts it: a half-transparent fill casts a half-strong shadow.
    void setShadow(Size offset, double blur);
    void setShadowWithColor(Size offset, double blur, const Color& color);
    void clearShadow();

    // Everything drawn between begin and end is composited as one picture, with the alpha,
    // shadow and blend mode in force at begin (so overlapping shapes in a faded view do not
    // show through each other). Begin saves the graphics state and end restores it; layers
    // nest, and an end without a begin is ignored.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // --- Path -------------------------------------------------------------------------------
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
    // An arc around (x, y) from startAngle to endAngle (radians, 0 along +x, growing toward
    // +y). `clockwise` has the phone's meaning in y-up space: true runs toward decreasing
    // angles. A line joins the current point to the arc's start.
    void addArc(double x, double y, double radius, double startAngle, double endAngle,
                bool clockwise);
    // The tangent arc: a line from the current point toward (x1, y1) and an arc of `radius`
    // tangent to both lines (current point → (x1, y1) and (x1, y1) → (x2, y2)), ending at the
    // second tangent point. Degenerate cases add a line to (x1, y1).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const Rect& rect);
    void addEllipseInRect(const Rect& rect);
    void addLines(std::span<const Point> points);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;
    Point getPathCurrentPoint() const;
    Rect getPathBoundingBox() const;

    // --- Painting ---------------------------------------------------------------------------
    // Each consumes the current path.
    void fillPath(FillRule rule = FillRule::Winding);
    void eoFillPath() { fillPath(FillRule::EvenOdd); }
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void clip(FillRule rule = FillRule::Winding);
    void eoClip() { clip(FillRule::EvenOdd); }

    void clipToRect(const Rect& rect);
    // The bounding box of the clip, in user space.
    Rect getClipBoundingBox() const;
    void fillRect(const Rect& rect);
    void fillRects(std::span<const Rect> rects);
    void strokeRect(const Rect& rect);
    void strokeRectWithWidth(const Rect& rect, double width);
    void clearRect(const Rect& rect); // to transparent, ignoring colour, alpha and shadow
    void fillEllipseInRect(const Rect& rect);
    void strokeEllipseInRect(const Rect& rect);
    // Pairs of points, each pair one segment.
    void strokeLineSegments(std::span<const Point> points);

    void drawLinearGradient(const Gradient& gradient, Point start, Point end,
                            unsigned options = GradientDrawsNone);
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
                            Point endCenter, double endRadius,
                            unsigned options = GradientDrawsNone);

    // --- Images ------------------------------------------------------------------------------
    // Draws the image scaled to `rect` (stretchable and resizable images keep their caps
    // unscaled; alpha-mask images paint the fill colour through their coverage).
    void drawImage(const Image& image, const Rect& rect);
    // Draws the part `contentsRect` (unit coordinates of the image, 0…1) into `rect`.
    void drawImagePart(const Image& image, const Rect& contentsRect, const Rect& rect);
    // Draws the image at its own size with its top-left corner at `point`.
    void drawImageAtPoint(const Image& image, Point point);

    // --- Text (colour: the fill colour) ---------------------------------------------------
    // One line at `point` (its top left); returns the size drawn.
    Size drawAtPoint(std::string_view text, Point point, const Font& font);
    // One line at `point`, no wider than `width`, truncated or clipped by `mode`.
    Size drawAtPoint(std::string_view text, Point point, double width, const Font& font,
                     LineBreakMode mode);
    // One line shrunk down to `minFontSize` to fit `width`, then truncated by `mode`; the font
    // size used goes to `actualFontSize` when given.
    Size drawAtPoint(std::string_view text, Point point, double width, const Font& font,
                     double minFontSize, double* actualFontSize, LineBreakMode mode,
                     BaselineAdjustment adjustment);
    // Wrapped into `rect` by `mode`, aligned by `alignment`; lines that do not fit the height
    // are not drawn (the last one that does is truncated by the truncation modes). Returns the
    // size used.
    Size drawInRect(std::string_view text, const Rect& rect, const Font& font,
                    LineBreakMode mode = LineBreakMode::WordWrap,
                    TextAlignment alignment = TextAlignment::Left);

    // The cairo context, for the hosts and the PDF document. Drawing code uses the calls above.
    cairo_t* cairo() const { return cairo_; }

private:
    struct State;

    State& state();
    const State& state() const;
    void hideDrawing();
    // Sets `color` (a plain colour or a tiled image) as the source, with the global alpha, and
    // runs `draw`.
    void paintInColor(const Color& color, const std::function<void()>& draw);
    // Runs `paint` (which draws with the cairo context) through the shadow of the current
    // state, when there is one. `userBounds` holds everything `paint` draws (in user space);
    // without it the whole clip is assumed.
    void paintWithEffects(const std::function<void()>& paint, const Rect* userBounds = nullptr);
    void drawShadowOf(cairo_pattern_t* group, int x0, int y0, int x1, int y1);
    Rect currentPathBounds(bool stroked) const;

    cairo_t* cairo_ = nullptr;
    cairo_surface_t* bitmap_ = nullptr; // set for bitmap contexts
    Size size_;
    double scale_ = 1;
    std::vector<State> states_;
    std::vector<size_t> layerDepths_; // states_.size() inside each open transparency layer
};

// The context that drawing without an explicit context goes to (the phone's "current
// context"): the view being drawn, an image context, a PDF page. One stack per thread.
GraphicsContext* currentContext();
void pushContext(GraphicsContext& context);
void popContext();

// An offscreen bitmap context pushed as the current context until endImageContext; the image
// drawn so far is imageFromCurrentImageContext (empty when the current context is not one).
void beginImageContext(Size size, bool opaque = false, double scale = 1);
std::shared_ptr<Image> imageFromCurrentImageContext();
void endImageContext();

} // namespace platform
