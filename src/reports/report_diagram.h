// The pie diagram of a report drill-down page: the sub-items of one report item as a ring of
// coloured slices with their percentages and the total in the middle, showing either the planned
// or the actual values. The user turns the ring with a finger; the slice under the marker arrow
// at the bottom of the ring is the selected one, reported to the delegate after every drawing
// and every turn. A tap turns the ring in 20 short steps until the tapped point is under the
// marker.
//
//   auto pie = std::make_shared<UIReportDiagram>(platform::Rect{0, 0, 320, 300});
//   pie->setItems(node->items);      // before the first drawing
//   pie->setDelegate(page);          // reportDiagram(slice) after each drawing and turn
//   pie->changeValue(true);          // the planned values, the rotation kept
//
// Angles are radians growing clockwise on the screen (π/2 points straight down). Turning keeps
// `start` reduced to one turn, and an angle that is not a number is refused, so no input can
// make a turning loop run long. The tap animation's timer stops when the diagram goes away.
#pragma once

#include "ui/chart_buttons.h"
#include "reports/report_items.h"

#include "platform/foundation/number_formatter.h"
#include "platform/uikit/control.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace ledrix {

class UIReportDiagram;

class UIReportDiagramDelegate {
public:
    virtual ~UIReportDiagramDelegate() = default;
    virtual void reportDiagram(const std::shared_ptr<DiagramReportItem>& slice) = 0;
    virtual void selectedItem(const std::shared_ptr<DiagramReportItem>& /*slice*/,
                              UIReportDiagram& /*diagram*/) {}
};

class UIReportDiagram : public platform::Control {
public:
    using Items = std::vector<std::shared_ptr<DiagramReportItem>>;
    // No item carries the selected slice's name.
    static constexpr std::size_t kNoIndex = 2147483647;

    // One drawn slice: its ring segment (angles before the gaps are taken off), its share and
    // its label, which slices under 2 % go without.
    struct SliceLayout {
        std::shared_ptr<DiagramReportItem> slice;
        double startAngle = 0;
        double sweep = 0;
        double outerGap = 0;
        double innerGap = 0;
        double percent = 0;
        std::string label;
        platform::Point labelOrigin;
    };

    explicit UIReportDiagram(const platform::Rect& frame = {});
    ~UIReportDiagram() override;

    // The ring's outer radius and centre for the current bounds.
    double ringRadius() const;
    platform::Point ringCentre() const;
    // The slices as the next drawing places them; none when the total is not above 0.
    std::vector<SliceLayout> sliceLayout() const;

    // Keeps the items and builds the plan and fact slices (large items alone, the small ones
    // collected under "OtherTitle"). Does not redraw.
    void setItems(Items items);
    const Items& items() const { return items_; }
    const Items& planItems() const { return planItems_; }
    const Items& factItems() const { return factItems_; }

    // Shows the planned (YES) or actual values and redraws; the rotation stays.
    void changeValue(bool isPlan);
    bool isPlan() const { return isPlan_; }
    void setIsPlan(bool isPlan) { isPlan_ = isPlan; }

    // Sum of the shown values that are not negative (the ring's shares).
    double getTotal() const;
    // Plain sum of the shown values (the total in the centre).
    double getClearTotal() const;
    bool emptyData() const;
    platform::Point getEllipseCentre() const { return ellipseCentre_; }

    // The slice in the direction of `point` from the centre, or none (no slices, a zero total).
    std::shared_ptr<DiagramReportItem> itemAtPoint(platform::Point point) const;
    // Position in `items` of the first item named as `item`; the count of `items` when none is.
    std::size_t index(const std::shared_ptr<DiagramReportItem>& item) const;
    // The first eight items with the palette colours of their positions; the rest are added
    // into the eighth, then named "OtherTitle".
    static Items sortedArrayByAsc(const Items& items);

    // One step of the tap animation.
    void rotation();

    std::shared_ptr<UIReportDiagramDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIReportDiagramDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::size_t selectedIndex() const { return selectedIndex_; }
    bool showName() const { return showName_; }
    void setShowName(bool show) { showName_ = show; }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool income) { isIncome_ = income; }
    bool isForReportPrint() const { return isForReportPrint_; }
    void setIsForReportPrint(bool print) { isForReportPrint_ = print; }
    double radius() const { return radius_; }
    void setRadius(double radius) { radius_ = radius; }
    platform::NumberFormatter& numFormatter() { return *numFormatter_; }
    void setNumFormatter(std::unique_ptr<platform::NumberFormatter> formatter);
    // The angle at which the first slice begins; a value that is not finite is refused.
    double start() const { return start_; }
    void setStart(double start);
    const std::shared_ptr<UIDiagrammButton>& arrowButton() const { return arrowButton_; }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "UIReportDiagram"; }

private:
    const Items& shownSlices() const { return isPlan_ ? planItems_ : factItems_; }
    double shownValue(const DiagramReportItem& item) const {
        return isPlan_ ? item.planValue : item.factValue;
    }
    platform::Point markerCentre() const;
    // Tells the delegate the slice under the marker; `both` adds the optional second call.
    void reportSelection(bool both);
    // Turns the ring by `angle`, keeping `start` within one turn.
    void turnBy(double angle);

    std::weak_ptr<UIReportDiagramDelegate> delegate_;
    Items items_;
    Items planItems_;
    Items factItems_;
    std::size_t selectedIndex_ = 0;
    std::shared_ptr<UIDiagrammButton> arrowButton_;
    platform::Point ellipseCentre_;
    platform::Point oldPoint_;
    bool isPlan_ = false;
    bool isIncome_ = true;
    double start_ = 0;
    bool showName_ = false;
    bool move_ = false;
    double angle_ = 0;
    int step_ = 0;
    std::unique_ptr<platform::NumberFormatter> numFormatter_;
    bool isForReportPrint_ = false;
    double radius_ = 0;
    std::shared_ptr<platform::Timer> rotationTimer_;
};

} // namespace ledrix
