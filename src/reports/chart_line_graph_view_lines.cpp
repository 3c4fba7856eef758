// The lines of the dated line chart and their shadows. A chart of ten years of days strokes
// thousands of points a line, so every line and the shadows are kept as pictures in the
// context's device pixels: a redraw over the same lines paints the pictures instead of stroking
// again, and a pass may draw new pictures side by side on the workers (startPreparingLines)
// while it paints the background.
#include "reports/chart_line_graph_view.h"
#include "reports/chart_line_graph_view_pending_lines.h"

#include "platform/foundation/queue.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

namespace ledrix {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// A part of the chart cut out of the lines' clip: the inside of a dot or a piece of the today
// strip.
struct ChartLineHole {
    Rect rect;
    bool ellipse = false;
};

// The context's transform from user space to device pixels, when it keeps the axes.
std::optional<platform::AffineTransform> chartLinePixelTransform(const GraphicsContext& context) {
    const platform::AffineTransform m = context.getCTM();
    const double k = context.scale();
    if (m.b != 0 || m.c != 0 || !(std::fabs(m.a * k) > 0) || !(std::fabs(m.d * k) > 0) ||
        !std::isfinite(m.a * m.d * m.tx * m.ty * k))
        return std::nullopt;
    return platform::AffineTransform{m.a * k, 0, 0, m.d * k, m.tx * k, m.ty * k};
}

// `rect` grown to whole device pixels and one pixel more on every side.
Rect chartLinePixelBox(const Rect& rect, const platform::AffineTransform& pixels) {
    const double x0 = pixels.a * rect.minX() + pixels.tx, x1 = pixels.a * rect.maxX() + pixels.tx;
    const double y0 = pixels.d * rect.minY() + pixels.ty, y1 = pixels.d * rect.maxY() + pixels.ty;
    const double left = std::floor(std::min(x0, x1)) - 1, right = std::ceil(std::max(x0, x1)) + 1;
    const double top = std::floor(std::min(y0, y1)) - 1, bottom = std::ceil(std::max(y0, y1)) + 1;
    const double ux0 = (left - pixels.tx) / pixels.a, ux1 = (right - pixels.tx) / pixels.a;
    const double uy0 = (top - pixels.ty) / pixels.d, uy1 = (bottom - pixels.ty) / pixels.d;
    return Rect{std::min(ux0, ux1), std::min(uy0, uy1), std::fabs(ux1 - ux0), std::fabs(uy1 - uy0)};
}

// Draws through the even-odd clip of `bounds` with `holes` cut out. Cairo intersects every
// stroke with such a clip as a whole, which costs more than the stroke; so the area away from
// the holes is drawn through a clip of whole device pixels (which cairo keeps as boxes) and
// only the boxes of whole pixels around the holes through the exact clip. Every pixel is drawn
// once. `draw` gets the box it draws for (none for the area away from the holes), so that it
// can leave out what lies far from it.
void chartLineDrawAroundHoles(GraphicsContext& context, const Rect& bounds,
                              const std::vector<ChartLineHole>& holes,
                              const std::function<void(const Rect* box)>& draw) {
    auto exactClip = [&](const Rect* box) {
        context.beginPath();
        context.addRect(bounds);
        for (const ChartLineHole& hole : holes) {
            if (box && !hole.rect.intersects(*box))
                continue;
            if (hole.ellipse)
                context.addEllipseInRect(hole.rect);
            else
                context.addRect(hole.rect);
        }
        context.eoClip();
    };
    const auto pixels = chartLinePixelTransform(context);
    const bool inside = std::all_of(holes.begin(), holes.end(), [&](const ChartLineHole& hole) {
        return bounds.contains(hole.rect);
    });
    // Dots on every step (the large-screen look) leave no area away from the holes worth it.
    constexpr std::size_t mostHoles = 64;
    if (!pixels || !inside || holes.size() > mostHoles) {
        context.saveGState();
        exactClip(nullptr);
        draw(nullptr);
        context.restoreGState();
        return;
    }
    std::vector<Rect> boxes;
    for (const ChartLineHole& hole : holes) {
        const Rect box = chartLinePixelBox(hole.rect, *pixels).intersection(bounds);
        if (!box.isEmpty())
            boxes.push_back(box);
    }
    // Overlapping boxes would fall out of the even-odd clip again: they merge.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j)
                if (boxes[i].intersects(boxes[j])) {
                    boxes[i] = boxes[i].unionWith(boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
    context.saveGState();
    context.beginPath();
    context.addRect(bounds);
    for (const Rect& box : boxes)
        context.addRect(box);
    context.eoClip();
    draw(nullptr);
    context.restoreGState();
    for (const Rect& box : boxes) {
        context.saveGState();
        context.clipToRect(box);
        exactClip(&box);
        draw(&box);
        context.restoreGState();
    }
}

// Adds the segments of `runs` that reach into [left, right] horizontally; a piece starts and
// ends at points outside that range.
void chartLineAddSegmentsNear(GraphicsContext& context, const std::vector<std::vector<Point>>& runs,
                              double left, double right) {
    for (const auto& run : runs) {
        bool open = false;
        for (std::size_t i = 0; i + 1 < run.size(); ++i) {
            const Point a = run[i], b = run[i + 1];
            if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right) {
                open = false;
                continue;
            }
            if (!open)
                context.moveToPoint(a.x, a.y);
            context.addLineToPoint(b.x, b.y);
            open = true;
        }
    }
}

// The bands of the chart `bounds` where the shadows of `runs` fall: side by side, each as high as
// the lines in it and beside it, with room for the blur, the offset and the scaling up.
std::vector<Rect> chartLineShadowBands(const std::vector<std::vector<Point>>& runs,
                                       const Rect& bounds) {
    constexpr double width = 16, reach = 24;
    std::vector<Rect> bands;
    for (double left = bounds.minX(); left < bounds.maxX(); left += width) {
        const double right = std::min(left + width, bounds.maxX());
        double top = std::numeric_limits<double>::infinity(), bottom = -top;
        for (const auto& run : runs)
            for (std::size_t i = 0; i + 1 < run.size(); ++i) {
                const Point a = run[i], c = run[i + 1];
                if (std::max(a.x, c.x) < left - reach || std::min(a.x, c.x) > right + reach)
                    continue;
                top = std::min({top, a.y, c.y});
                bottom = std::max({bottom, a.y, c.y});
            }
        if (top > bottom)
            continue;
        const Rect band = Rect{left, top - reach, right - left, bottom - top + 2 * reach};
        bands.push_back(band.intersection(bounds));
    }
    return bands;
}

// A picture in whole device pixels of the context, and where it goes in user space.
struct ChartLinePicture {
    std::shared_ptr<platform::Image> image;
    Rect rect;
};

// The picture of `area` that `draw` makes in a bitmap whose user space lies on the context's
// pixels as the context's own does, so that painting it copies the pixels unchanged. None for
// a picture larger than the screen of a large tablet.
ChartLinePicture chartLinePicture(double k, const platform::AffineTransform& pixels,
                                  const Rect& area,
                                  const std::function<void(GraphicsContext&)>& draw) {
    const Rect box = chartLinePixelBox(area, pixels);
    const double x0 = std::round(pixels.a * box.minX() + pixels.tx),
                 y0 = std::round(pixels.d * box.minY() + pixels.ty);
    const double width = std::round(pixels.a * box.size.width),
                 height = std::round(pixels.d * box.size.height);
    if (!(width * height <= 4096.0 * 3072.0) || !(pixels.a > 0) || !(pixels.d > 0))
        return {};
    auto bitmap = GraphicsContext::makeBitmap({width / k, height / k}, k);
    bitmap->concatCTM(
        {pixels.a / k, 0, 0, pixels.d / k, (pixels.tx - x0) / k, (pixels.ty - y0) / k});
    draw(*bitmap);
    return {GraphicsContext::takeImage(std::move(bitmap)),
            Rect{(x0 - pixels.tx) / pixels.a, (y0 - pixels.ty) / pixels.d, width / pixels.a,
                 height / pixels.d}};
}

// Paints the upper half of the shadow picture over the chart `bounds`. Scaling it up costs by
// the pixel: only the bands around the lines are painted, each through a clip of whole pixels
// (beside them the picture is clear).
void chartLinePaintShadowBands(GraphicsContext& context, const platform::Image& image,
                               const Rect& bounds, const std::vector<Rect>& bands,
                               const platform::AffineTransform& pixels) {
    auto pixelX = [&](double x) {
        return (std::round(pixels.a * x + pixels.tx) - pixels.tx) / pixels.a;
    };
    for (const Rect& band : bands) {
        const double left = pixelX(band.minX()), right = pixelX(band.maxX());
        const Rect rows = chartLinePixelBox(band, pixels);
        context.saveGState();
        context.clipToRect(
            Rect{std::min(left, right), rows.minY(), std::fabs(right - left), rows.size.height});
        context.drawImagePart(image, Rect{0, 0, 1, 0.5}, bounds);
        context.restoreGState();
    }
}

// The bitmap the lines' shadows are drawn in: the chart `bounds` at half a pixel a point in its
// lower half, their shadow in the upper half.
std::unique_ptr<GraphicsContext> chartLineShadowBitmap(const Rect& bounds) {
    const double height = bounds.size.height;
    auto shadow = GraphicsContext::makeBitmap({bounds.size.width, 2 * height}, 0.5);
    shadow->translateCTM(-bounds.origin.x, height - bounds.origin.y);
    return shadow;
}

// Strokes the runs into a bitmap of chartLineShadowBitmap under their shadow.
void chartLineStrokeShadows(GraphicsContext& shadow, const std::vector<std::vector<Point>>& runs,
                            double height, bool isiPad) {
    // The offset (1, 4) has y up, as the platform's shadows take it.
    shadow.setShadow({1, 4 + height}, isiPad ? 1 : 3);
    shadow.setStrokeColor(Color::blackColor());
    shadow.setLineWidth(isiPad ? 4 : 2);
    shadow.setLineCap(platform::LineCap::Round);
    shadow.setLineJoin(platform::LineJoin::Bevel);
    shadow.beginPath();
    for (const auto& run : runs) {
        shadow.moveToPoint(run.front().x, run.front().y);
        for (std::size_t i = 1; i < run.size(); ++i)
            shadow.addLineToPoint(run[i].x, run[i].y);
    }
    shadow.strokePath();
}

// The pieces of `runs` with a point in the rows from `top` to `bottom`: a stroke of them covers
// those rows as a stroke of the whole runs does, while its joins and caps lie away from them.
std::vector<std::vector<Point>> chartLineRunsInRows(const std::vector<std::vector<Point>>& runs,
                                                    double top, double bottom) {
    std::vector<std::vector<Point>> kept;
    for (const auto& run : runs) {
        bool open = false;
        for (std::size_t i = 0; i + 1 < run.size(); ++i) {
            const Point a = run[i], c = run[i + 1];
            if (std::max(a.y, c.y) < top || std::min(a.y, c.y) > bottom) {
                open = false;
                continue;
            }
            if (!open)
                kept.push_back({a});
            kept.back().push_back(c);
            open = true;
        }
        if (run.size() == 1 && run.front().y >= top && run.front().y <= bottom)
            kept.push_back(run);
    }
    return kept;
}

// The upper half of a bitmap of chartLineShadowBitmap as the runs make it, drawn in bands of rows
// that can be drawn side by side on the workers. A band strokes the lines near the rows whose
// blurred shadow falls on it, through a clip of whole pixel rows: its own and those; there its
// pixels are those of the bitmap drawn whole, and the bands' own rows are copied together.
class ChartLineShadowRows {
public:
    ChartLineShadowRows(const Rect& bounds, const std::vector<std::vector<Point>>& runs,
                        bool isiPad)
        : bounds_(bounds), runs_(runs), isiPad_(isiPad) {
        const double height = bounds.size.height;
        // Rows of the bitmap (half a pixel a point): the shadow of row r + shift falls on row r,
        // give or take the blur (a few rows at most) and a row.
        const double rows = std::ceil(height - 1e-9);
        const double upperRows = std::min(rows, std::ceil(rows / 2) + 1);
        const double shift = std::floor((4 + height) / 2);
        // The rows a band strokes beyond those: the blur (three box passes of one pixel, at this
        // bitmap's scale and the shadow's blur) reaches three rows, and the offset, when it is
        // not whole, reads one row more below. Each row more is stroked by two bands.
        constexpr double margin = 4;
        if (!(upperRows >= 1) || upperRows > 1e6)
            return;
        auto userY = [&](double row) { return 2 * row - height + bounds.origin.y; };
        whole_ = Rect{bounds.origin.x, bounds.origin.y - height, bounds.size.width, 2 * height};
        double row = 0;
        for (double end : bandEnds(upperRows, shift, margin)) {
            const double first = row + shift - margin, last = end + shift + margin;
            bands_.push_back(
                {Rect{whole_.minX(), userY(row), whole_.size.width, 2 * (end - row)},
                 Rect{whole_.minX(), userY(first), whole_.size.width, 2 * (last - first)},
                 nullptr});
            row = end;
        }
    }

    // None: the chart is too low for bands.
    std::size_t count() const { return bands_.size(); }

    // Draws band `i`; bands may be drawn side by side.
    void draw(std::size_t i) {
        Band& band = bands_[i];
        auto bitmap = chartLineShadowBitmap(bounds_);
        bitmap->beginPath();
        bitmap->addRect(band.own);
        bitmap->addRect(band.casting);
        bitmap->clip();
        const double reach = (isiPad_ ? 4 : 2) + 4;
        const auto near =
            chartLineRunsInRows(runs_, band.casting.minY() - reach, band.casting.maxY() + reach);
        if (!near.empty())
            chartLineStrokeShadows(*bitmap, near, bounds_.size.height, isiPad_);
        band.image = GraphicsContext::takeImage(std::move(bitmap));
    }

    // The bands drawn copied together; none without bands.
    std::shared_ptr<platform::Image> assemble() const {
        if (bands_.empty())
            return nullptr;
        auto assembled = chartLineShadowBitmap(bounds_);
        assembled->setBlendMode(platform::BlendMode::Copy);
        for (const Band& band : bands_) {
            if (!band.image)
                return nullptr;
            assembled->saveGState();
            assembled->clipToRect(band.own);
            assembled->drawImage(*band.image, Rect{whole_.origin, band.image->size()});
            assembled->restoreGState();
        }
        return GraphicsContext::takeImage(std::move(assembled));
    }

private:
    // Where the bands of the `upperRows` rows end. Stroking costs by the segment: the bands cut
    // the rows so that each strokes about as many segments (those within `margin` rows of the
    // rows whose shadows fall on its own, `shift` rows down), not as many rows.
    std::vector<double> bandEnds(double upperRows, double shift, double margin) const {
        constexpr std::size_t bandCount = 8;
        const auto count = static_cast<std::size_t>(upperRows);
        const double height = bounds_.size.height;
        const double reach = (isiPad_ ? 4 : 2) + 4;
        // How many more segments reach near each row's casting rows than the row before's.
        std::vector<double> near(count + 1, 0);
        auto upperRow = [&](double y) {
            return std::clamp(std::floor((y + height - bounds_.origin.y) / 2) - shift, 0.0,
                              upperRows);
        };
        for (const auto& run : runs_)
            for (std::size_t i = 0; i + 1 < run.size(); ++i) {
                const double top = std::min(run[i].y, run[i + 1].y) - reach,
                             bottom = std::max(run[i].y, run[i + 1].y) + reach;
                if (!std::isfinite(top + bottom))
                    continue;
                near[static_cast<std::size_t>(upperRow(top))] += 1;
                near[static_cast<std::size_t>(upperRow(bottom + 2))] -= 1;
            }
        // The weights of the rows before each: a row weighs its segments and one for its pixels.
        std::vector<double> sums(count + 1, 0);
        double segments = 0;
        for (std::size_t r = 0; r < count; ++r) {
            segments += near[r];
            sums[r + 1] = sums[r] + segments + 1;
        }
        const auto reachRows = static_cast<std::size_t>(margin);
        auto cost = [&](std::size_t from, std::size_t to) {
            return sums[std::min(count, to + reachRows)] -
                   sums[from > reachRows ? from - reachRows : 0];
        };
        // The bands that cost at most `most` each (a row alone may cost more).
        auto cut = [&](double most) {
            std::vector<double> ends;
            for (std::size_t from = 0; from < count;) {
                std::size_t to = from + 1;
                while (to < count && cost(from, to + 1) <= most)
                    ++to;
                ends.push_back(static_cast<double>(to));
                from = to;
            }
            return ends;
        };
        // The least such cost that keeps to the count of bands, found by halving.
        double low = 0, high = cost(0, count);
        while (high - low > 0.5) {
            const double middle = (low + high) / 2;
            (cut(middle).size() <= bandCount ? high : low) = middle;
        }
        return cut(high);
    }

    struct Band {
        Rect own;     // the rows it makes
        Rect casting; // the rows of the lines whose shadows fall on them
        std::shared_ptr<platform::Image> image;
    };
    Rect bounds_;
    const std::vector<std::vector<Point>>& runs_;
    bool isiPad_;
    Rect whole_;
    std::vector<Band> bands_;
};

// Boxes of whole device pixels, in user space, that hold every pixel a stroke of `runs` (both
// lists) at `lineWidth` inks inside `rect`, a rectangle of whole pixels: the squares of a grid
// over it that a segment's box, grown by the width and two pixels, reaches, merged along rows.
std::vector<Rect> chartLineInkBoxes(const std::vector<std::vector<Point>>& pastRuns,
                                    const std::vector<std::vector<Point>>& futureRuns,
                                    double lineWidth, const platform::AffineTransform& pixels,
                                    const Rect& rect) {
    constexpr double side = 32; // pixels
    const double left = std::round(pixels.a * rect.minX() + pixels.tx),
                 top = std::round(pixels.d * rect.minY() + pixels.ty);
    const double right = std::round(pixels.a * rect.maxX() + pixels.tx),
                 bottom = std::round(pixels.d * rect.maxY() + pixels.ty);
    const auto columns = static_cast<std::size_t>(std::max(0.0, std::ceil((right - left) / side)));
    const auto rows = static_cast<std::size_t>(std::max(0.0, std::ceil((bottom - top) / side)));
    if (columns == 0 || rows == 0 || columns * rows > (1u << 20))
        return {rect};
    std::vector<char> inked(columns * rows, 0);
    const double grow = lineWidth * std::max(std::fabs(pixels.a), std::fabs(pixels.d)) + 2;
    auto mark = [&](Point a, Point b) {
        const double x0 = pixels.a * a.x + pixels.tx, x1 = pixels.a * b.x + pixels.tx;
        const double y0 = pixels.d * a.y + pixels.ty, y1 = pixels.d * b.y + pixels.ty;
        auto cell = [&](double at, double from, std::size_t count) {
            return static_cast<std::size_t>(
                std::clamp(std::floor((at - from) / side), 0.0, static_cast<double>(count - 1)));
        };
        if (!std::isfinite(x0 + x1 + y0 + y1))
            return;
        const std::size_t c0 = cell(std::min(x0, x1) - grow, left, columns),
                          c1 = cell(std::max(x0, x1) + grow, left, columns);
        const std::size_t r0 = cell(std::min(y0, y1) - grow, top, rows),
                          r1 = cell(std::max(y0, y1) + grow, top, rows);
        for (std::size_t r = r0; r <= r1; ++r)
            std::fill(inked.begin() + static_cast<std::ptrdiff_t>(r * columns + c0),
                      inked.begin() + static_cast<std::ptrdiff_t>(r * columns + c1 + 1), 1);
    };
    for (const auto* runs : {&pastRuns, &futureRuns})
        for (const auto& run : *runs)
            for (std::size_t i = 0; i < run.size(); ++i)
                mark(run[i], run[i + 1 < run.size() ? i + 1 : i]);
    std::vector<Rect> boxes;
    auto userX = [&](double x) { return (std::min(x, right) - pixels.tx) / pixels.a; };
    auto userY = [&](double y) { return (std::min(y, bottom) - pixels.ty) / pixels.d; };
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns;) {
            if (!inked[r * columns + c]) {
                ++c;
                continue;
            }
            std::size_t end = c;
            while (end < columns && inked[r * columns + end])
                ++end;
            const double x0 = userX(left + side * c), x1 = userX(left + side * end);
            const double y0 = userY(top + side * r), y1 = userY(top + side * (r + 1));
            boxes.push_back(
                Rect{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
            c = end;
        }
    return boxes;
}

// The runs reduced to what the context's pixels show.
void chartLineReduceRuns(std::vector<std::vector<Point>>& runs, const GraphicsContext& context) {
    const auto pixels = chartLinePixelTransform(context);
    if (!pixels)
        return;
    for (auto& run : runs)
        run = ChartLineGraphView::polylineForPixelColumns(run, pixels->a, pixels->tx);
}

} // namespace

ChartLineGraphView::Points ChartLineGraphView::drawLine(GraphicsContext& context,
                                                        const Points& points,
                                                        const std::optional<Color>& futureColor,
                                                        const std::optional<Color>& pastColor) {
    Points picked;
    const std::size_t n =
        std::min(points.size(), static_cast<std::size_t>(std::max(countItem_, 0)));
    if (n == 0)
        return picked;
    const double dotSide = isiPad_ ? 8 : 6;
    const long long selected = selectedIndex();
    std::vector<std::vector<Point>> pastRuns, futureRuns;
    std::vector<Rect> dots(n);
    std::vector<Point> places(n);
    for (std::size_t k = 0; k < n; ++k)
        places[k] = {currentX(static_cast<long long>(k)), currentY(points[k]->value())};

    for (std::size_t k = 0; k < n; ++k) {
        const DateReportItem& point = *points[k];
        const bool hasNext = k + 1 < n;
        const bool nextDrawn = hasNext && drawLineForItem(*points[k + 1]);
        if (hasNext && point.isPast && !points[k + 1]->isPast)
            todayIndex_ = static_cast<std::uint32_t>(k + 1);

        const double previous = k > 0 ? points[k - 1]->value() : 0;
        const bool changed =
            point.value() != previous || (hasNext && point.value() != points[k + 1]->value());
        const bool drawable = hasNext ? nextDrawn : drawLineForItem(point);
        bool dotted;
        if (isiPad_)
            dotted = k == 0 || k + 1 == n || changed;
        else
            dotted = static_cast<long long>(k) == selected;
        if (drawable && dotted)
            dots[k] = Rect{places[k].x - dotSide / 2, places[k].y - dotSide / 2, dotSide, dotSide};

        if (static_cast<long long>(k) == selected && !(upPoint_.x == 0 && upPoint_.y == 0) &&
            !isMoved_ && std::fabs(places[k].y - upPoint_.y) < 25)
            picked.push_back(points[k]);
    }
    lineRuns(context, points, pastRuns, futureRuns);

    const double lineWidth = isiPad_ ? 4 : 2;
    context.clearShadow();
    context.setLineWidth(lineWidth);
    context.setLineCap(platform::LineCap::Round);
    // At these widths a bevelled join looks as round as a round one and strokes much faster.
    context.setLineJoin(platform::LineJoin::Bevel);

    const double s = sideIndent_;
    const Rect graph = backgroundGraphRect_;
    // Lines are not drawn inside the dots or in the today strip: both colours are stroked through
    // one even-odd clip of the bounds with those holes.
    if (!pastRuns.empty() || !futureRuns.empty()) {
        std::vector<ChartLineHole> holes;
        for (const Rect& dot : dots)
            if (!dot.isEmpty())
                holes.push_back({dot.insetBy(1, 1), true});
        if (todayIndex_ != kNoIndex) {
            const double x = currentX(todayIndex_);
            const Rect strip{x, graph.minY() - s, 10, graph.size.height + 2 * s};
            const Rect dot = todayIndex_ < n ? dots[todayIndex_] : Rect{};
            if (dot.isEmpty()) {
                holes.push_back({strip, false});
            } else {
                holes.push_back(
                    {Rect{strip.minX(), strip.minY(), strip.size.width, dot.minY() - strip.minY()},
                     false});
                holes.push_back(
                    {Rect{strip.minX(), dot.maxY(), strip.size.width, strip.maxY() - dot.maxY()},
                     false});
            }
        }
        platform::Path pastPath, futurePath;
        for (const auto& [runs, path] :
             {std::pair{&pastRuns, &pastPath}, {&futureRuns, &futurePath}})
            for (const auto& run : *runs) {
                path->moveToPoint(run.front().x, run.front().y);
                for (std::size_t i = 1; i < run.size(); ++i)
                    path->addLineToPoint(run[i].x, run[i].y);
            }
        waitForLineLayer(nextLineLayer_);
        const LineLayer* layer =
            lineLayerFor(context, pastRuns, futureRuns, pastColor, futureColor, lineWidth);
        chartLineDrawAroundHoles(context, bounds(), holes, [&](const Rect* box) {
            if (!box && layer) {
                // Painted only where it has ink: a clear pixel painted over another leaves it
                // as it is, and most of a line's picture is clear.
                context.saveGState();
                context.beginPath();
                for (const Rect& ink : layer->inkBoxes)
                    context.addRect(ink);
                context.clip();
                context.drawImage(*layer->image, layer->imageRect);
                context.restoreGState();
                return;
            }
            for (const auto& [runs, path, color] :
                 {std::tuple{&pastRuns, &pastPath, &pastColor},
                  std::tuple{&futureRuns, &futurePath, &futureColor}}) {
                if (runs->empty())
                    continue;
                if (*color)
                    context.setStrokeColor(**color);
                context.beginPath();
                if (box)
                    chartLineAddSegmentsNear(context, *runs, box->minX() - lineWidth - 1,
                                             box->maxX() + lineWidth + 1);
                else
                    context.addPath(*path);
                if (!context.isPathEmpty())
                    context.strokePath();
            }
        });
    }

    context.setLineWidth(isiPad_ ? 3 : 2);
    context.clearShadow();
    for (std::size_t k = 0; k < n; ++k) {
        if (dots[k].isEmpty())
            continue;
        const auto& color = points[k]->isPast ? pastColor : futureColor;
        if (color)
            context.setStrokeColor(*color);
        context.strokeEllipseInRect(dots[k]);
    }
    return picked;
}

const ChartLineGraphView::LineLayer* ChartLineGraphView::lineLayerFor(
    GraphicsContext& context, std::vector<std::vector<Point>>& pastRuns,
    std::vector<std::vector<Point>>& futureRuns, const std::optional<Color>& pastColor,
    const std::optional<Color>& futureColor, double lineWidth) {
    const std::size_t index = nextLineLayer_++;
    const auto pixels = chartLinePixelTransform(context);
    if (!pixels || !(pixels->a > 0) || !(pixels->d > 0))
        return nullptr;
    // The colours as the strokes take them: a colour not given leaves the current one.
    const Color pastStroke = pastColor.value_or(context.strokeColor());
    const Color futureStroke =
        futureColor.value_or(pastRuns.empty() ? context.strokeColor() : pastStroke);
    if (index >= lineLayers_.size())
        lineLayers_.resize(index + 1);
    LineLayer& layer = lineLayers_[index];
    const bool same =
        lineLayerIsFor(layer, *pixels, lineWidth, pastRuns, futureRuns, pastStroke, futureStroke);
    if (same && layer.image)
        return &layer;
    if (!same) {
        // A line drawn once is stroked directly; the picture pays once it is drawn again.
        layer = LineLayer{*pixels,    bounds(),     lineWidth, pastRuns, futureRuns,
                          pastStroke, futureStroke, {},        {},       {}};
        return nullptr;
    }
    drawLineLayerPicture(layer, context.scale());
    return layer.image ? &layer : nullptr;
}

bool ChartLineGraphView::lineLayerIsFor(const LineLayer& layer,
                                        const platform::AffineTransform& pixels, double lineWidth,
                                        const std::vector<std::vector<Point>>& pastRuns,
                                        const std::vector<std::vector<Point>>& futureRuns,
                                        const Color& pastStroke, const Color& futureStroke) const {
    return layer.pixels == pixels && layer.bounds == bounds() && layer.lineWidth == lineWidth &&
           layer.pastColor == pastStroke && layer.futureColor == futureStroke &&
           layer.pastRuns == pastRuns && layer.futureRuns == futureRuns;
}

void ChartLineGraphView::drawLineLayerPicture(LineLayer& layer, double scale) {
    const Rect b = layer.bounds;
    const double lineWidth = layer.lineWidth;
    // The picture covers the whole pixels of the line and its caps inside the bounds.
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = maxX;
    for (const auto* runs : {&layer.pastRuns, &layer.futureRuns})
        for (const auto& run : *runs)
            for (const Point& p : run) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
    const Rect reach =
        Rect{minX, minY, maxX - minX, maxY - minY}.insetBy(-lineWidth, -lineWidth).intersection(b);
    if (reach.isEmpty())
        return;
    ChartLinePicture picture =
        chartLinePicture(scale, layer.pixels, reach, [&](GraphicsContext& into) {
            into.clipToRect(b);
            into.setLineWidth(lineWidth);
            into.setLineCap(platform::LineCap::Round);
            into.setLineJoin(platform::LineJoin::Bevel);
            for (const auto& [runs, color] : {std::pair{&layer.pastRuns, &layer.pastColor},
                                              std::pair{&layer.futureRuns, &layer.futureColor}}) {
                if (runs->empty())
                    continue;
                into.setStrokeColor(*color);
                into.beginPath();
                for (const auto& run : *runs) {
                    into.moveToPoint(run.front().x, run.front().y);
                    for (std::size_t i = 1; i < run.size(); ++i)
                        into.addLineToPoint(run[i].x, run[i].y);
                }
                into.strokePath();
            }
        });
    layer.image = std::move(picture.image);
    layer.imageRect = picture.rect;
    layer.inkBoxes =
        chartLineInkBoxes(layer.pastRuns, layer.futureRuns, lineWidth, layer.pixels, picture.rect);
}

void ChartLineGraphView::lineRuns(const GraphicsContext& context, const Points& points,
                                  std::vector<std::vector<Point>>& pastRuns,
                                  std::vector<std::vector<Point>>& futureRuns) const {
    const std::size_t n =
        std::min(points.size(), static_cast<std::size_t>(std::max(countItem_, 0)));
    std::size_t pastRunEnd = 0, futureRunEnd = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (!drawLineForItem(*points[k + 1]))
            continue;
        // Segments that join go into one run, so that a long series is one polyline.
        const bool past = points[k]->isPast;
        auto& runs = past ? pastRuns : futureRuns;
        std::size_t& runEnd = past ? pastRunEnd : futureRunEnd;
        if (runs.empty() || runEnd != k)
            runs.push_back({{currentX(static_cast<long long>(k)), currentY(points[k]->value())}});
        runs.back().push_back(
            {currentX(static_cast<long long>(k + 1)), currentY(points[k + 1]->value())});
        runEnd = k + 1;
    }
    chartLineReduceRuns(pastRuns, context);
    chartLineReduceRuns(futureRuns, context);
}

void ChartLineGraphView::prepareLines(GraphicsContext& context,
                                      const std::vector<const Points*>& shadows,
                                      const std::vector<LineToDraw>& lines) {
    startPreparingLines(context, shadows, lines);
    finishPreparingLines();
}

void ChartLineGraphView::startPreparingLines(GraphicsContext& context,
                                             const std::vector<const Points*>& shadows,
                                             const std::vector<LineToDraw>& lines) {
    finishPreparingLines();
    const Rect b = bounds();
    const auto pixels = chartLinePixelTransform(context);
    if (!drawsOnWorkers_ || b.isEmpty() || !pixels || !(pixels->a > 0) || !(pixels->d > 0))
        return;
    const double scale = context.scale();
    auto pending = std::make_unique<PendingLines>();
    platform::JobGroup& jobs = pending->jobs;

    // The bands of a new shadow picture go first: once the last of them is drawn, its job puts
    // the picture together and hands out the strips that scale it up.
    struct ShadowStage {
        std::vector<std::vector<Point>> runs;
        std::optional<ChartLineShadowRows> rows;
        std::atomic<std::size_t> rowsLeft{0};
        bool scaling = false;
        ShadowScaling scaled;
        std::atomic<std::size_t> stripsLeft{0};
        std::atomic<bool> ready{false}; // every strip scaled
    };
    auto stage = std::make_shared<ShadowStage>();
    // Handed out together once the caller's share is done: workers taking jobs while it hands
    // out more would keep it waiting for the group's lock.
    std::vector<std::function<void()>> work;
    std::uint32_t today = kNoIndex;
    stage->runs = shadowRuns(shadows, today);
    const bool shadowsKept = !stage->runs.empty() && shadowsAreFor(stage->runs);
    const auto& scaled = shadowCache_.scaled;
    stage->scaling =
        !stage->runs.empty() && !(shadowsKept && !scaled.tiles.empty() && scaled.pixels == *pixels);
    // The strips go ahead of the line pictures still waiting: the shadow is painted first.
    auto scaleUp = [this, stage, &jobs, pixels = *pixels, scale] {
        if (!stage->scaling)
            return;
        stage->scaled = planShadowScaling(pixels, scale);
        const std::size_t count = stage->scaled.strips.size();
        stage->stripsLeft = count;
        if (count == 0)
            stage->ready = true;
        std::vector<std::function<void()>> strips;
        for (std::size_t i = 0; i < count; ++i)
            strips.push_back([this, stage, i] {
                scaleShadowStrip(stage->scaled, i);
                if (--stage->stripsLeft == 0)
                    stage->ready = true;
            });
        jobs.asyncFirst(std::move(strips));
    };
    auto keepShadow = [this, stage, b, scaleUp] {
        auto image = stage->rows->assemble();
        stage->rows.reset();
        drawShadowPicture(b, std::move(stage->runs), std::move(image));
        scaleUp();
    };
    if (!stage->runs.empty() && !shadowsKept) {
        stage->rows.emplace(b, stage->runs, isiPad_);
        stage->rowsLeft = stage->rows->count();
        for (std::size_t i = 0; i < stage->rows->count(); ++i)
            work.push_back([stage, i, keepShadow] {
                stage->rows->draw(i);
                if (--stage->rowsLeft == 0)
                    keepShadow();
            });
        if (stage->rows->count() == 0)
            work.push_back(keepShadow);
    } else {
        scaleUp();
    }

    const double lineWidth = isiPad_ ? 4 : 2;
    std::vector<std::size_t> fresh;
    std::size_t index = nextLineLayer_;
    for (const LineToDraw& line : lines) {
        if (!line.points)
            continue;
        std::vector<std::vector<Point>> pastRuns, futureRuns;
        lineRuns(context, *line.points, pastRuns, futureRuns);
        if (pastRuns.empty() && futureRuns.empty())
            continue;
        const std::size_t at = index++;
        // A line that takes a colour of the context is left to its own pass.
        if (!line.pastColor || (!line.futureColor && pastRuns.empty()))
            continue;
        const Color pastStroke = *line.pastColor;
        const Color futureStroke = line.futureColor.value_or(pastStroke);
        if (at >= lineLayers_.size())
            lineLayers_.resize(at + 1);
        LineLayer& layer = lineLayers_[at];
        if (lineLayerIsFor(layer, *pixels, lineWidth, pastRuns, futureRuns, pastStroke,
                           futureStroke) &&
            layer.image)
            continue;
        layer = LineLayer{*pixels,
                          b,
                          lineWidth,
                          std::move(pastRuns),
                          std::move(futureRuns),
                          pastStroke,
                          futureStroke,
                          {},
                          {},
                          {}};
        fresh.push_back(at);
    }
    // Given out once the list of layers no longer grows: a job holds its layer by index.
    pending->drawn = std::make_unique<std::atomic<bool>[]>(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        work.push_back([this, at = fresh[i], drawn = &pending->drawn[i], scale] {
            drawLineLayerPicture(lineLayers_[at], scale);
            *drawn = true;
        });
    pending->layers = std::move(fresh);
    if (stage->scaling) {
        pending->shadowReady = [stage] { return stage->ready.load(); };
        pending->keepShadow = [this, stage] { keepShadowStrips(std::move(stage->scaled)); };
    }
    jobs.async(std::move(work));
    pendingLines_ = std::move(pending);
}

void ChartLineGraphView::finishPreparingLines() {
    if (!pendingLines_)
        return;
    const std::unique_ptr<PendingLines> pending = std::move(pendingLines_);
    pending->jobs.wait();
    if (pending->keepShadow)
        pending->keepShadow();
}

void ChartLineGraphView::waitForShadowPictures() {
    PendingLines* pending = pendingLines_.get();
    if (!pending || !pending->keepShadow)
        return;
    if (!pending->jobs.waitUntil(pending->shadowReady)) {
        finishPreparingLines(); // hands back what went wrong
        return;
    }
    pending->keepShadow();
    pending->keepShadow = nullptr;
}

void ChartLineGraphView::waitForLineLayer(std::size_t index) {
    PendingLines* pending = pendingLines_.get();
    if (!pending)
        return;
    const auto found = std::find(pending->layers.begin(), pending->layers.end(), index);
    if (found == pending->layers.end()) {
        // Layers that no job draws may be read meanwhile, as long as none is added.
        if (index >= lineLayers_.size())
            finishPreparingLines();
        return;
    }
    std::atomic<bool>& drawn = pending->drawn[found - pending->layers.begin()];
    if (!pending->jobs.waitUntil([&drawn] { return drawn.load(); }))
        finishPreparingLines();
}

std::vector<Point> ChartLineGraphView::polylineForPixelColumns(const std::vector<Point>& points,
                                                               double scaleX, double offsetX) {
    std::vector<Point> kept;
    if (!(std::fabs(scaleX) > 0) || !std::isfinite(scaleX) || !std::isfinite(offsetX))
        return points;
    kept.reserve(points.size());
    auto columnOf = [&](const Point& p) { return std::floor(scaleX * p.x + offsetX); };
    std::size_t i = 0;
    while (i < points.size()) {
        const double column = columnOf(points[i]);
        std::size_t lowest = i, highest = i, j = i + 1;
        for (; j < points.size() && columnOf(points[j]) == column; ++j) {
            if (points[j].y < points[lowest].y)
                lowest = j;
            if (points[j].y > points[highest].y)
                highest = j;
        }
        const std::size_t keep[] = {i, std::min(lowest, highest), std::max(lowest, highest), j - 1};
        for (std::size_t k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1])
                kept.push_back(points[keep[k]]);
        i = j;
    }
    return kept;
}

std::vector<std::vector<Point>>
ChartLineGraphView::shadowRuns(const std::vector<const Points*>& series,
                               std::uint32_t& today) const {
    std::vector<std::vector<Point>> runs;
    const Rect b = bounds();
    if (b.isEmpty())
        return runs;
    const auto count = static_cast<std::size_t>(std::max(countItem_, 0));
    for (const Points* points : series) {
        if (!points)
            continue;
        const std::size_t n = std::min(points->size(), count);
        bool open = false;
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const DateReportItem& point = *(*points)[k];
            const DateReportItem& next = *(*points)[k + 1];
            if (point.isPast && !next.isPast)
                today = static_cast<std::uint32_t>(k + 1);
            if (!drawLineForItem(next)) {
                open = false;
                continue;
            }
            if (!open)
                runs.push_back({{currentX(static_cast<long long>(k)), currentY(point.value())}});
            runs.back().push_back(
                {currentX(static_cast<long long>(k + 1)), currentY(next.value())});
            open = true;
        }
    }
    if (!runs.empty())
        chartLineReduceRuns(runs, *chartLineShadowBitmap(b));
    return runs;
}

bool ChartLineGraphView::shadowsAreFor(const std::vector<std::vector<Point>>& runs) const {
    return shadowCache_.image && shadowCache_.bounds == bounds() &&
           shadowCache_.isiPad == isiPad_ && shadowCache_.runs == runs;
}

void ChartLineGraphView::drawShadowPicture(const Rect& b, std::vector<std::vector<Point>> runs,
                                           std::shared_ptr<platform::Image> image) {
    if (!image && drawsOnWorkers_) {
        ChartLineShadowRows rows(b, runs, isiPad_);
        platform::Queue::concurrentPerform(rows.count(), [&](std::size_t i) { rows.draw(i); });
        image = rows.assemble();
    }
    if (!image) {
        auto shadow = chartLineShadowBitmap(b);
        chartLineStrokeShadows(*shadow, runs, b.size.height, isiPad_);
        image = shadow->makeImage();
    }
    auto bands = chartLineShadowBands(runs, b);
    shadowCache_ = {b, isiPad_, std::move(runs), image, std::move(bands), {}};
}

void ChartLineGraphView::scaleShadowPicture(const platform::AffineTransform& pixels, double scale,
                                            bool sideBySide) {
    ShadowScaling scaling = planShadowScaling(pixels, scale);
    auto scaleBand = [&](std::size_t i) { scaleShadowStrip(scaling, i); };
    if (sideBySide)
        platform::Queue::concurrentPerform(scaling.strips.size(), scaleBand);
    else
        for (std::size_t i = 0; i < scaling.strips.size(); ++i)
            scaleBand(i);
    keepShadowStrips(std::move(scaling));
}

ChartLineGraphView::ShadowScaling
ChartLineGraphView::planShadowScaling(const platform::AffineTransform& pixels, double scale) {
    auto& cache = shadowCache_;
    cache.scaled = {pixels, {}};
    ShadowScaling scaling{pixels, scale, {}, {}};
    if (!cache.image)
        return scaling;
    // Pictures of strips of whole pixel rows, each as wide as the chart: a picture that began
    // elsewhere across would sample the smaller shadow at other places. Strips no band reaches
    // are left out: beside the bands the shadow is clear, and a clear pixel painted over another
    // leaves it as it is.
    const Rect whole = chartLinePixelBox(cache.bounds, pixels);
    const double top = std::round(pixels.d * whole.minY() + pixels.ty),
                 bottom = std::round(pixels.d * whole.maxY() + pixels.ty);
    constexpr double stripCount = 8;
    const double step = std::max(1.0, std::ceil((bottom - top) / stripCount));
    for (double row = top; row < bottom; row += step) {
        const double y0 = (row - pixels.ty) / pixels.d,
                     y1 = (std::min(row + step, bottom) - pixels.ty) / pixels.d;
        const Rect strip{whole.minX(), std::min(y0, y1), whole.size.width, std::fabs(y1 - y0)};
        if (std::any_of(cache.bands.begin(), cache.bands.end(),
                        [&](const Rect& band) { return band.intersects(strip); }))
            scaling.strips.push_back(strip);
    }
    scaling.tiles.resize(scaling.strips.size());
    return scaling;
}

void ChartLineGraphView::scaleShadowStrip(ShadowScaling& scaling, std::size_t i) const {
    const auto& cache = shadowCache_;
    const Rect& strip = scaling.strips[i];
    std::vector<Rect> bands;
    for (const Rect& band : cache.bands)
        if (band.intersects(strip))
            bands.push_back(band);
    auto picture =
        chartLinePicture(scaling.scale, scaling.pixels, strip, [&](GraphicsContext& into) {
            into.clipToRect(strip);
            chartLinePaintShadowBands(into, *cache.image, cache.bounds, bands, scaling.pixels);
        });
    scaling.tiles[i] = {std::move(picture.image), picture.rect};
}

void ChartLineGraphView::keepShadowStrips(ShadowScaling&& scaling) {
    auto& tiles = scaling.tiles;
    if (std::all_of(tiles.begin(), tiles.end(), [](const Tile& tile) { return tile.image; }))
        shadowCache_.scaled.tiles = std::move(tiles);
}

void ChartLineGraphView::drawLineShadows(GraphicsContext& context,
                                         const std::vector<const Points*>& series) {
    waitForShadowPictures();
    const Rect b = bounds();
    if (b.isEmpty())
        return;
    // All lines go into one picture of twice the chart's height, drawn in its lower half with a
    // shadow that falls into its upper half; the upper half is the shadow alone. One blur at half
    // a pixel a point, scaled up smoothly, serves every series (a blur per line at the screen's
    // scale would cost more than the rest of the chart).
    std::uint32_t today = kNoIndex;
    auto runs = shadowRuns(series, today);
    if (runs.empty())
        return;
    // A redraw with the same lines (the marker moved, a point was picked) reuses the picture.
    const bool same = shadowsAreFor(runs);
    if (!same)
        drawShadowPicture(b, std::move(runs));
    const std::shared_ptr<platform::Image> image = shadowCache_.image;
    if (!image)
        return;
    context.saveGState();
    context.clearShadow();
    const auto pixels = chartLinePixelTransform(context);
    // Drawn again with the same lines, the shadow is scaled up once into a picture in the
    // context's pixels.
    auto& scaled = shadowCache_.scaled;
    if (!same || !pixels || !(scaled.pixels == *pixels))
        scaled = {};
    if (same && pixels && scaled.tiles.empty())
        scaleShadowPicture(*pixels, context.scale(), false);
    auto paint = [&](const Rect*) {
        if (!scaled.tiles.empty()) {
            for (const Tile& tile : scaled.tiles)
                context.drawImage(*tile.image, tile.rect);
            return;
        }
        if (!pixels)
            context.drawImagePart(*image, Rect{0, 0, 1, 0.5}, b);
        else
            chartLinePaintShadowBands(context, *image, b, shadowCache_.bands, *pixels);
    };
    if (today != kNoIndex) {
        // No shadow in the today strip either.
        const Rect graph = backgroundGraphRect_;
        const double s = sideIndent_;
        chartLineDrawAroundHoles(
            context, b, {{Rect{currentX(today), graph.minY() - s, 10, graph.size.height + 2 * s}}},
            paint);
    } else {
        paint(nullptr);
    }
    context.restoreGState();
}

} // namespace ledrix
