// ChartLineGraphView: the dated line chart under the cash-flow and future-balance charts. Steps
// of the report period (days, weeks or months) run left to right at equal spacing; values run up
// a scale of `countScale` bands labelled at round values. The chart offers the scale, the
// geometry and the drawing steps; each subclass supplies its points and composes the steps in its
// own drawRect:
//
//   void MyChart::drawRect(GraphicsContext& context, const Rect&) {
//       setNeedToDraw(false);
//       calcInitialPeakValue();                 // the subclass's extremes and step count
//       calcPeakValue();                        // scale, frame, plot area, marker row
//       drawBackground(context);
//       drawLineShadows(context, {&points});    // under every line
//       auto picked = drawLine(context, points, red, std::nullopt);
//       drawSigninRect(context, backgroundGraphRect(), todayIndex(), selectedIndex());
//       drawBubleArray(context, picked);        // the value bubble of the picked points
//   }
//
// The selection is the x of the arrow marker under the frame; `selectedIndex` derives the step
// from it on every use. Dragging the marker moves it with the finger and snaps it to the nearest
// step on release (exactly half way goes left); a tap in the chart moves it to the tapped step
// and picks the points within 25 points of the tap's height. A chart of fewer than two steps is
// one column at the left edge, step 0.
//
// Touch handling uses only what the last drawing pass stored. Main thread only.
#pragma once

#include "reports/report_items.h"

#include "platform/graphics/font.h"
#include "platform/graphics/path.h"
#include "platform/uikit/control.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform {
class Image;
}

namespace ledrix {

class UIChartViewButton;

class ChartLineGraphView : public platform::Control {
public:
    using Points = std::vector<std::shared_ptr<DateReportItem>>;

    // The index that stands for none (no today step).
    static constexpr std::uint32_t kNoIndex = 2147483647;
    // The single-precision epsilon under which two values count as equal.
    static constexpr double kEpsilon = 1.1920928955078125e-7;

    explicit ChartLineGraphView(const platform::Rect& frame = {});
    ~ChartLineGraphView() override;

    // --- Properties ------------------------------------------------------------------------------
    const std::optional<std::string>& currencySymbol() const { return currencySymbol_; }
    void setCurrencySymbol(std::optional<std::string> symbol) {
        currencySymbol_ = std::move(symbol);
    }
    bool isiPad() const { return isiPad_; }
    // The large-screen look: margin 17 (else 13), a 40 × 30 marker (else 30 × 20), thicker lines.
    void setIsiPad(bool isiPad);
    // Whether a drawing pass may draw parts of the chart side by side on the workers (the
    // default). On the workers the first frame of new lines is painted from their pictures, as
    // every later frame is; without them it strokes the lines directly, which differs from the
    // pictures by a level or so on some edge pixels.
    bool drawsOnWorkers() const { return drawsOnWorkers_; }
    void setDrawsOnWorkers(bool drawsOnWorkers) { drawsOnWorkers_ = drawsOnWorkers; }

    int countItem() const { return countItem_; }
    int countScale() const { return countScale_; }
    double totalMax() const { return totalMax_; }
    double totalMin() const { return totalMin_; }
    double total() const { return total_; }
    bool equalMaxMin() const { return equalMaxMin_; }
    double dy() const { return dy_; }
    double dHeight() const { return dHeight_; }
    double kSize() const { return kSize_; }
    int sideIndent() const { return sideIndent_; }
    platform::Rect backgroundBorderRect() const { return backgroundBorderRect_; }
    platform::Rect backgroundGraphRect() const { return backgroundGraphRect_; }
    std::uint32_t todayIndex() const { return todayIndex_; }
    bool isMoved() const { return isMoved_; }
    platform::Point upPoint() const { return upPoint_; }
    bool needToDraw() const { return needToDraw_; }
    const std::shared_ptr<UIChartViewButton>& arrowButton() const { return arrowButton_; }
    platform::Point arrowButtonCenter() const { return arrowButtonCenter_; }
    const Points& lastDrawBubleArray() const { return lastDrawBubleArray_; }
    const platform::Font& smallTextFont() const { return smallTextFont_; }
    const platform::Font& textFont() const { return textFont_; }

    // --- Hooks of the subclasses -----------------------------------------------------------------
    // Sets totalMax, totalMin and countItem from the items.
    virtual void calcInitialPeakValue() {}
    // The point of step `index`, or none.
    virtual std::shared_ptr<DateReportItem> anyReportItemForIndex(long long index) const;
    // Whether the chart has any items at all.
    virtual bool hasItems() const { return false; }
    // The date label of step `index`: the period of its point, or the empty text without one.
    virtual std::string signStringForIndex(long long index) const;
    // The step under the marker (rounded to the nearest step); 0 with fewer than two steps.
    virtual long long selectedIndex() const;
    // Whether the segment into this point is drawn.
    virtual bool drawLineForItem(const DateReportItem&) const { return true; }
    // The currency symbol written at the top left of the value labels.
    virtual std::string scaleCurrencySymbol() const;

    // --- Scale and geometry ----------------------------------------------------------------------
    void calcPeakValue();
    double currentX(long long index) const;
    double currentY(double value) const;
    platform::Rect rectBottomSignForIndex(long long index) const;
    std::string selectedIndexDateString() const;

    // One value label of the scale: its value and the rectangle its text is drawn in.
    struct ValueLabel {
        double value = 0;
        std::string text;
        platform::Rect rect;
    };
    // The labels of the value scale on the current scale (after calcPeakValue), left edge at
    // `left`; never more than countScale + 2.
    std::vector<ValueLabel> valueLabels(double left) const;
    // The step between two round labels for a scale spanning `total` in `countScale` bands, and
    // the base b of the labels (the power of ten under the leading digit).
    struct LabelStep {
        double base = 1;
        double step = 1;
    };
    static LabelStep labelStepForTotal(double total, int countScale);

    // --- Drawing steps ---------------------------------------------------------------------------
    void drawBackground(platform::GraphicsContext& context);
    // The points of a polyline that the pixels can show, when user x maps to device x as
    // `scaleX` · x + `offsetX`: in every device-pixel column the first, lowest, highest and last
    // point, in their order. A stroke of the result covers the pixels the whole line covers (a
    // chart of ten years of days has several points a column); lines of fewer points than
    // columns come back unchanged.
    static std::vector<platform::Point>
    polylineForPixelColumns(const std::vector<platform::Point>& points, double scaleX,
                            double offsetX);

    // The soft shadows of the lines of all series, offset by (1, 4) with y up; drawn once before
    // the lines, so that a chart of many series blurs one picture instead of one per line.
    void drawLineShadows(platform::GraphicsContext& context,
                         const std::vector<const Points*>& series);
    // One series as drawLine takes it.
    struct LineToDraw {
        const Points* points = nullptr;
        std::optional<platform::Color> futureColor;
        std::optional<platform::Color> pastColor;
    };
    // Before drawLineShadows and the drawLine calls of a pass (in their order): makes the
    // pictures of the shadows and of the lines that are new side by side on the workers, so that
    // the pass paints them as a redraw does. Does nothing when the chart does not draw on the
    // workers; lines whose colours are not given are left to drawLine.
    void prepareLines(platform::GraphicsContext& context, const std::vector<const Points*>& shadows,
                      const std::vector<LineToDraw>& lines);
    // prepareLines in two steps. The first starts the pictures on the workers and returns at
    // once, so that the pass paints what does not need them (the background) meanwhile; call it
    // after calcPeakValue, in the context's transform of the lines. The second waits for them.
    // Without it, drawLineShadows waits for the shadows' pictures and each drawLine for its own
    // line's, so that the lines are painted one by one as their pictures come; a second start
    // waits for all of the first.
    void startPreparingLines(platform::GraphicsContext& context,
                             const std::vector<const Points*>& shadows,
                             const std::vector<LineToDraw>& lines);
    void finishPreparingLines();
    // Draws one series; returns the picked points (the selected step's point near the last tap).
    // A colour that is not given leaves the current colour.
    Points drawLine(platform::GraphicsContext& context, const Points& points,
                    const std::optional<platform::Color>& futureColor,
                    const std::optional<platform::Color>& pastColor);
    virtual void drawSigninRect(platform::GraphicsContext& context, const platform::Rect& rect,
                                std::uint32_t today, long long select);

    // Where the today label and the selected date label of drawSigninRect end up.
    struct SignPlacement {
        std::optional<platform::Rect> today;
        std::optional<platform::Rect> selected;
    };
    SignPlacement placeTodayAndSelected(const platform::Rect& rect, std::uint32_t today,
                                        long long select) const;
    // The steps whose date label is drawn in the marker row, in drawing order.
    std::vector<long long> bottomSignIndexes(const SignPlacement& placement) const;

    // --- Value bubble ----------------------------------------------------------------------------
    // The bubble explaining the picked points (all at the selected step); nothing for none.
    void drawBubleArray(platform::GraphicsContext& context, const Points& points);
    // The bubble's text lines and size for `points`.
    struct BubleContent {
        struct Line {
            std::string label;  // the title, or the text and ": " of an amount line
            std::string amount; // the amount of an amount line
            bool isIncome = false;
            bool isExpense = false;
        };
        std::vector<std::vector<Line>> blocks; // one per point
        double lineWidth = 0;                  // L: widest line plus 25
        double lineHeight = 0;                 // J
        platform::Size size;
    };
    BubleContent bubleContent(const Points& points) const;
    // The rectangle moved so that the bubble stays inside the chart and off its point.
    platform::Rect checkBorder(platform::Rect rect, platform::Point point, int indent) const;

    // The outline: a rounded box of radius `radius` whose spike reaches `arrowPoint`.
    static platform::Path bublePath(const platform::Rect& rect, platform::Point arrowPoint,
                                    int radius, int bubleHeight);
    static void drawBuble(platform::GraphicsContext& context, const platform::Rect& rect,
                          platform::Point arrowPoint, int radius, int bubleHeight, bool isFill);
    static void drawTopLeft(platform::Path& path, const platform::Rect& rect, double radius,
                            bool line);
    static void drawTopRight(platform::Path& path, const platform::Rect& rect, double radius,
                             bool line);
    static void drawBottomLeft(platform::Path& path, const platform::Rect& rect, double radius,
                               bool line);
    static void drawBottomRight(platform::Path& path, const platform::Rect& rect, double radius,
                                bool line);

    // --- Marker and touches ----------------------------------------------------------------------
    // Puts the marker under step `index`; ignored outside 0 … countItem − 1.
    void moveToItemAtIndex(long long index);
    // The marker x a touch at `point` snaps to: the nearest step, half way going left.
    double pointToGo(platform::Point point) const;
    // Redraws when a redraw is pending.
    void refresh();

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "ChartLineGraphView"; }

protected:
    // Marks a pending redraw and asks for it.
    void askForRedraw();
    void setNeedToDraw(bool needToDraw) { needToDraw_ = needToDraw; }
    void setLastDrawBubleArray(Points points) { lastDrawBubleArray_ = std::move(points); }
    void setPeaks(double totalMax, double totalMin, int countItem) {
        totalMax_ = totalMax;
        totalMin_ = totalMin;
        countItem_ = countItem;
    }
    // The open profile's default currency symbol; empty without an open profile.
    static std::string defaultCurrencySymbol();
    // Forgets the date labels measured for the old items and spaces the steps for the new count;
    // subclasses call it with new items, after setting countItem.
    void itemsDidChange();

private:
    // A step's date label and its size, measured once per set of items: a chart of ten years of
    // days weighs hundreds of candidate labels on every drawing pass.
    struct SignText {
        bool hasPoint = false;
        std::string text;
        platform::Size size;
    };
    const SignText& signText(long long index) const;
    // The size of `text` in the small or the text font, measured once: the labels of the scale,
    // the marks and the bubble come again frame after frame.
    platform::Size textSize(const std::string& text, const platform::Font& font) const;

    void setMarkerCenterX(double x);
    void updateStepSpacing();

    std::optional<std::string> currencySymbol_;
    bool isiPad_ = false;
    bool drawsOnWorkers_ = true;
    int countItem_ = 0;
    int countScale_ = 6;
    double totalMax_ = 0;
    double totalMin_ = 0;
    double total_ = 0;
    bool equalMaxMin_ = false;
    double dy_ = 0;
    double dHeight_ = 0;
    double kSize_ = 1;
    int sideIndent_ = 0;
    platform::Rect backgroundBorderRect_;
    platform::Rect backgroundGraphRect_;
    std::shared_ptr<UIChartViewButton> arrowButton_;
    platform::Point arrowButtonCenter_;
    std::uint32_t todayIndex_ = 0;
    bool isMoved_ = false;
    platform::Point upPoint_;
    bool needToDraw_ = false;
    Points lastDrawBubleArray_;
    platform::Font smallTextFont_ = platform::Font::boldSystemFontOfSize(11);
    platform::Font textFont_ = platform::Font::boldSystemFontOfSize(14);
    mutable std::unordered_map<long long, SignText> signCache_;
    // The sizes of texts measured in the small font (date labels among them), kept across new
    // items, and in the text font.
    mutable std::unordered_map<std::string, platform::Size> signSizes_;
    mutable std::unordered_map<std::string, platform::Size> textSizes_;
    // The period labels of steps by their dates (none: not a number), kept across new items
    // over the same steps: a chart of ten years of days weighs hundreds of them.
    mutable std::map<std::tuple<bool, double, bool, double>, std::string> periodTexts_;
    // A picture of a part of the chart and where it goes in user space.
    struct Tile {
        std::shared_ptr<platform::Image> image;
        platform::Rect rect;
    };
    // The picture of the lines' shadows and what it was drawn from.
    struct ShadowCache {
        platform::Rect bounds;
        bool isiPad = false;
        std::vector<std::vector<platform::Point>> runs;
        std::shared_ptr<platform::Image> image;
        std::vector<platform::Rect> bands; // where the shadows fall
        // The shadow scaled up into the pixels of a context, in strips of whole pixel rows.
        struct Scaled {
            platform::AffineTransform pixels;
            std::vector<Tile> tiles; // none: not scaled
        } scaled;
    };
    ShadowCache shadowCache_;
    // The picture of one line (both colours, without the dots' holes) and what it was drawn from:
    // a redraw with the same lines paints the pictures instead of stroking again.
    struct LineLayer {
        platform::AffineTransform pixels;
        platform::Rect bounds;
        double lineWidth = 0;
        std::vector<std::vector<platform::Point>> pastRuns, futureRuns;
        platform::Color pastColor, futureColor;
        std::shared_ptr<platform::Image> image;
        platform::Rect imageRect; // where the picture goes, in user space
        // Boxes of whole pixels that hold every pixel of the picture that is not clear.
        std::vector<platform::Rect> inkBoxes;
    };
    const LineLayer* lineLayerFor(platform::GraphicsContext& context,
                                  std::vector<std::vector<platform::Point>>& pastRuns,
                                  std::vector<std::vector<platform::Point>>& futureRuns,
                                  const std::optional<platform::Color>& pastColor,
                                  const std::optional<platform::Color>& futureColor,
                                  double lineWidth);
    bool lineLayerIsFor(const LineLayer& layer, const platform::AffineTransform& pixels,
                        double lineWidth, const std::vector<std::vector<platform::Point>>& pastRuns,
                        const std::vector<std::vector<platform::Point>>& futureRuns,
                        const platform::Color& pastStroke,
                        const platform::Color& futureStroke) const;
    // Draws the layer's picture from what it was drawn from (none for a line outside the bounds).
    static void drawLineLayerPicture(LineLayer& layer, double scale);
    // The runs of both colours of a series, reduced to the context's pixels.
    void lineRuns(const platform::GraphicsContext& context, const Points& points,
                  std::vector<std::vector<platform::Point>>& pastRuns,
                  std::vector<std::vector<platform::Point>>& futureRuns) const;
    // The lines under the shadows of `series` (reduced to the shadow picture's pixels); `today`
    // gets the step where the future begins, if any.
    std::vector<std::vector<platform::Point>> shadowRuns(const std::vector<const Points*>& series,
                                                         std::uint32_t& today) const;
    bool shadowsAreFor(const std::vector<std::vector<platform::Point>>& runs) const;
    // Keeps the shadows of `runs` over the chart `bounds`: `image` when given, else drawn anew.
    void drawShadowPicture(const platform::Rect& bounds,
                           std::vector<std::vector<platform::Point>> runs,
                           std::shared_ptr<platform::Image> image = nullptr);
    // The shadow picture scaled up into pictures in `pixels`, side by side on the workers or not.
    void scaleShadowPicture(const platform::AffineTransform& pixels, double scale, bool sideBySide);
    // scaleShadowPicture in steps: the strips to scale (none without a picture), each strip
    // scaled (side by side or not), and the pictures kept once all are scaled.
    struct ShadowScaling {
        platform::AffineTransform pixels;
        double scale = 1;
        std::vector<platform::Rect> strips;
        std::vector<Tile> tiles; // one per strip
    };
    ShadowScaling planShadowScaling(const platform::AffineTransform& pixels, double scale);
    void scaleShadowStrip(ShadowScaling& scaling, std::size_t i) const;
    void keepShadowStrips(ShadowScaling&& scaling);
    std::vector<LineLayer> lineLayers_; // in the order of the lines of a drawing pass
    std::size_t nextLineLayer_ = 0;
    // The pictures startPreparingLines began, until they are kept.
    struct PendingLines;
    std::unique_ptr<PendingLines> pendingLines_;
    // Wait for the pictures of the shadow, and of the line layer `index`, that startPreparingLines
    // began (all of them, when one failed or the layers are to grow).
    void waitForShadowPictures();
    void waitForLineLayer(std::size_t index);
};

} // namespace ledrix
