// A picker view: side-by-side wheels (components) of rows, each turned by a finger and settling
// with one row under the selection bar in the middle. A data source says how many components
// and rows there are; the delegate gives widths, row heights, and for each row a title or a view
// of its own, and hears when a person settles a wheel on a row.
//
//   auto wheel = std::make_shared<platform::PickerView>(platform::Rect{0, 200, 320, 216});
//   wheel->setDataSource(screen);
//   wheel->setDelegate(screen);
//   wheel->setShowsSelectionIndicator(true);
//   wheel->selectRowInComponent(3, 0, false);
//
// Geometry: components are laid side by side, 4 points apart, centred in the bounds, each as wide
// as the delegate says (by default the bounds less 18, shared evenly). A component is as high as
// the picker; the selected row's rectangle is centred vertically (row height: the delegate's, 44
// by default). The selection indicator spans the bounds at that height.
//
// Rules:
//  1. Only rows that show have views; a row view that scrolls out is handed back to the delegate
//     as the view to reuse.
//  2. selectRowInComponent never calls the delegate; a wheel a person turned calls did-select
//     once it has settled, with the row under the bar. A tap on another row that shows turns
//     that row under the bar (animated) and counts as such a turn; a tap on a turning wheel
//     stops it on the nearest row.
//  3. Reloading a component keeps its selected row where it still exists and moves it to the
//     last row otherwise (-1 when there are none).
#pragma once

#include "platform/uikit/view.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<double> pickerViewWidthForComponent(PickerView&, int) {
        return std::nullopt;
    }
    virtual std::optional<double> pickerViewRowHeightForComponent(PickerView&, int) {
        return std::nullopt;
    }
    virtual std::optional<std::string> pickerViewTitleForRowForComponent(PickerView&, int /*row*/,
                                                                         int /*component*/) {
        return std::nullopt;
    }
    // A view for the row (`reusing` is a view that scrolled out, or empty); empty for a title.
    virtual std::shared_ptr<View>
    pickerViewViewForRowForComponentReusingView(PickerView&, int /*row*/, int /*component*/,
                                                std::shared_ptr<View> /*reusing*/) {
        return nullptr;
    }
    virtual void pickerViewDidSelectRowInComponent(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
public:
    static constexpr double kDefaultHeight = 216;
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kComponentGap = 4;
    static constexpr double kSideInset = 9;

    explicit PickerView(const Rect& frame = {0, 0, 320, kDefaultHeight});
    ~PickerView() override;

    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    Size rowSizeForComponent(int component) const;
    // The component's frame in the picker.
    Rect frameOfComponent(int component) const;
    // The row's view while it shows (for a titled row, the label showing the title).
    std::shared_ptr<View> viewForRowForComponent(int row, int component) const;

    void reloadAllComponents();
    void reloadComponent(int component);
    void selectRowInComponent(int row, int component, bool animated);
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;

    bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
    void setShowsSelectionIndicator(bool shows);
    // The bar over the selected rows (empty while not shown).
    Rect selectionIndicatorFrame() const;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    // --- From the wheels -----------------------------------------------------------------------
    void wheelSettled(int component, int row);

private:
    struct Component {
        int rows = 0;
        double width = 0;
        double rowHeight = kDefaultRowHeight;
        int selected = -1;
        std::shared_ptr<View> wheel; // a private scroll view
    };

    void ensureLoaded() const;
    void load();
    void readComponent(int component, Component& entry);
    void layoutComponents();

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<Component> components_;
    bool loaded_ = false;
    bool showsSelectionIndicator_ = false;
    std::shared_ptr<View> indicator_;
};

} // namespace platform
