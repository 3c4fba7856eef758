// Two ready-made controls for report pages:
//
// VolumeDiagram: a pie drawn in perspective as a flat cylinder. The top face is an ellipse of
// slices, the front half shows the slices' sides shaded by a gradient. It turns with the finger,
// turns itself in 15 short steps to a tapped or chosen slice, and tells its delegate the slice at
// the bottom of the ring (the marker point) after every drawing. Geometry is worked in unscaled
// coordinates and drawn with the vertical axis scaled by 0.6: (x, y) is drawn at (x, 0.6 y).
//
//   auto volume = std::make_shared<VolumeDiagram>(platform::Rect{0, 0, 320, 300}, slices);
//   volume->setDelegate(page);          // didSelectItem(slice or nil)
//   volume->selectItem(slices[2]);      // turns until its middle is at the bottom
//
// CircleSegmentControl: a row of small dots, one of them selected, like a page indicator; a tap
// on a dot reports its index to the delegate before `selectedIndex` changes.
//
// Angles are radians growing clockwise on the screen (π/2 points down); they are reduced with
// fmod and an angle that is not a number is refused, so no input makes a turning loop run long.
// Pending turn steps are dropped when the diagram goes away.
#pragma once

#include "reports/report_items.h"

#include "platform/uikit/control.h"

#include <memory>
#include <vector>

namespace ledrix {

class VolumeDiagramDelegate {
public:
    virtual ~VolumeDiagramDelegate() = default;
    virtual void didSelectItem(const std::shared_ptr<ReportItem>& item) = 0;
};

class VolumeDiagram : public platform::Control {
public:
    using Items = std::vector<std::shared_ptr<ReportItem>>;

    VolumeDiagram(const platform::Rect& frame, Items items);
    ~VolumeDiagram() override;

    const Items& items() const { return items_; }
    void setItems(Items items);
    bool isPlan() const { return isPlan_; }
    // Stores the flag and regroups the items into the pie slices of that kind.
    void setIsPlan(bool isPlan);
    int reportType() const { return reportType_; }
    void setReportType(int type) { reportType_ = type; }
    bool isRotation() const { return isRotation_; }
    void setIsRotation(bool rotating) { isRotation_ = rotating; }
    bool isCursor() const { return isCursor_; }
    void setIsCursor(bool cursor) { isCursor_ = cursor; }
    std::shared_ptr<VolumeDiagramDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VolumeDiagramDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Turns the diagram so that the item's middle comes to the marker.
    void selectItem(const std::shared_ptr<ReportItem>& item);
    // The item whose range holds the marker direction, or none.
    std::shared_ptr<ReportItem> selectedItem() const;
    // The item under a point of the view, or none.
    std::shared_ptr<ReportItem> itemAtPoint(platform::Point point) const;

    // Values: the shown value (negative counts as 0), and the same without that rule.
    double itemValue(const ReportItem& item) const;
    double infoItemValue(const ReportItem& item) const;
    double totalValue() const;
    double infoTotalValue() const;
    std::size_t showItemsCount() const;
    Items showItems() const;
    bool showItem(const ReportItem& item) const { return itemValue(item) > 0; }
    std::shared_ptr<ReportItem> othersItem() const;
    std::shared_ptr<ReportItem> diagramItemForItem(const std::shared_ptr<ReportItem>& item) const;
    bool drawDiagram() const { return !items_.empty() && totalValue() > 0; }

    // Geometry, unscaled.
    double radius() const;
    platform::Point centerPoint() const;
    // The stored angle reduced into [0, 2π).
    double startAngle() const;
    // The stored angle; a value that is not finite is refused.
    double storedStartAngle() const { return startAngle_; }
    void setStartAngle(double angle);
    platform::Point arrowCenterPoint() const { return arrowCenterPoint_; }
    static platform::Point scalePoint(platform::Point p) { return {p.x, 0.6 * p.y}; }
    static platform::Point unscaledPoint(platform::Point p) { return {p.x, p.y / 0.6}; }
    platform::Point pointWithAngle(double angle) const;
    static double distanceBetween(platform::Point p, platform::Point q);
    double tanAngle(platform::Point p) const;
    double slopWithBeginPoint(platform::Point begin, platform::Point end) const;
    double angleOfRotationWithBeginPoint(platform::Point begin, platform::Point end) const;
    // `angle` reduced into [0, 2π]; 0 for an angle that is not finite.
    static double removePeriodAngle(double angle);
    static bool periodContainAngles(double begin, double end);
    static platform::Point intersectionPoint(platform::Point p, platform::Point p1,
                                             platform::Point p2);
    static platform::Point intersectionHeightPoint(platform::Point p, platform::Point p1,
                                                   platform::Point p2);
    static bool segmentIncludesPoint(platform::Point a, platform::Point b, platform::Point p);
    platform::Rect rectSegmentIntersectionPoints(platform::Point p, platform::Point p1,
                                                 platform::Point p2) const;
    platform::Rect rectSegmentHeightIntersectionPoints(platform::Point p, platform::Point p1,
                                                       platform::Point p2) const;

    // One step of a running turn.
    void rotation(double step);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "VolumeDiagram"; }

private:
    void drawLateralSurfaceSector(platform::GraphicsContext& context, platform::Point begin,
                                  platform::Point end, double beginAngle, double endAngle,
                                  const platform::Color& color) const;
    void drawValues(platform::GraphicsContext& context) const;
    void turnBy(double angle);
    void startTurn(double step);

    Items items_;
    std::weak_ptr<VolumeDiagramDelegate> delegate_;
    bool isPlan_ = true;
    int reportType_ = 0;
    bool isRotation_ = false;
    double startAngle_ = 0;
    platform::Point oldPoint_;
    bool moved_ = false;
    int stepRotation_ = 0;
    platform::Point arrowCenterPoint_;
    bool isCursor_ = false;
};

class CircleSegmentControlDelegate {
public:
    virtual ~CircleSegmentControlDelegate() = default;
    virtual void circleSegmentControlValueChanged(int index) = 0;
};

class CircleSegmentControl : public platform::View {
public:
    explicit CircleSegmentControl(const platform::Rect& frame = {});

    platform::Rect rectForItemAtIndex(int index) const;
    // The dot's column over the control's full height.
    platform::Rect touchRectForItemAtIndex(int index) const;

    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }
    int count() const { return count_; }
    void setCount(int count) { count_ = count; }
    std::shared_ptr<CircleSegmentControlDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CircleSegmentControlDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "CircleSegmentControl"; }

private:
    double firstDotX() const;

    int selectedIndex_ = 0;
    int count_ = 0;
    std::weak_ptr<CircleSegmentControlDelegate> delegate_;
};

} // namespace ledrix
