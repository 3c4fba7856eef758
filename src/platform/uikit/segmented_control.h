// The platform's segmented control: a row of segments, each with a title or an image, of which
// one is selected (or none, -1). A touch on another enabled segment selects it and sends
// value-changed; in momentary mode the segment lights only while touched and every touch sends.
//
//   auto kind = std::make_shared<platform::SegmentedControl>(
//       std::vector<std::string>{"Expense", "Income"});
//   kind->setFrame({10, 5, 300, 30});
//   kind->setSelectedSegmentIndex(0);
//   kind->addTarget(screen, &Screen::kindChanged, platform::ControlEventValueChanged);
#pragma once

#include "platform/uikit/control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

enum class SegmentedControlStyle { Plain, Bordered, Bar, Bezeled };

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles = {});
    explicit SegmentedControl(const Rect& frame);

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    int selectedSegmentIndex() const { return selected_; }
    // Sends no event.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle style);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);

    void setTitle(const std::string& title, int segment);
    std::optional<std::string> titleForSegmentAtIndex(int segment) const;
    void setImage(std::shared_ptr<const Image> image, int segment);
    std::shared_ptr<const Image> imageForSegmentAtIndex(int segment) const;
    void insertSegmentWithTitle(const std::string& title, int segment, bool animated = false);
    void insertSegmentWithImage(std::shared_ptr<const Image> image, int segment,
                                bool animated = false);
    void removeSegmentAtIndex(int segment, bool animated = false);
    void removeAllSegments();
    void setEnabledForSegmentAtIndex(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;
    // 0 shares the width left over by the segments of fixed width.
    void setWidth(double width, int segment);
    double widthForSegmentAtIndex(int segment) const;

    // The segment under `x` (in the control's coordinates), or kNoSegment.
    int segmentAtX(double x) const;
    Rect rectForSegment(int segment) const;

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void describe(ViewDescription& description) const override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    struct Segment {
        std::optional<std::string> title;
        std::shared_ptr<const Image> image;
        bool enabled = true;
        double width = 0;
    };
    bool validIndex(int segment) const { return segment >= 0 && segment < numberOfSegments(); }

    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    int highlightedSegment_ = kNoSegment;
    bool momentary_ = false;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    std::optional<Color> tint_;
};

} // namespace platform
