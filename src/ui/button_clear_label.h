// A label whose text keeps clear of the buttons beside it. A button of the same parent may reach
// over an end of the label's frame (the chart's corner buttons over its value labels) or end
// right where it begins (a screen's Cancel and Save beside its title); the text is then drawn in
// the part of the frame the buttons leave free, with a small gap before each, so that even a text
// cut with "…" never touches a button. A centred text stays centred: it gives up as much on both
// sides.
//
//   auto title = std::make_shared<ButtonClearLabel>(platform::Rect{80, 10, 160, 28});
#pragma once

#include "platform/uikit/label.h"

namespace ledrix {

class ButtonClearLabel : public platform::Label {
public:
    using platform::Label::Label;

    std::string className() const override { return "Label"; }
    platform::Rect textAreaForBounds(const platform::Rect& bounds) const override;

private:
    // The room kept between the text and a button beside it.
    static constexpr double kGap = 4;
};

} // namespace ledrix
