// ReportPalette: the colours the report data gives its items (the bars, slices and series of the
// charts). The interface toolkit owns the shared look and registers its palette at start-up; the
// report data asks through this interface so that it does not depend on the screens.
//
//   ReportPalette::registerPalette(std::make_shared<ToolkitReportPalette>());
//   item->color = ReportPalette::current()->reportItemColorAtIndex(3);
#pragma once

#include "platform/graphics/color.h"

#include <memory>

namespace ledrix {

class ReportPalette {
public:
    virtual ~ReportPalette() = default;
    // The fill colour of the item at a position of a chart.
    virtual platform::Color reportItemColorAtIndex(int index) const;
    // The colour of the series at a position of the line charts, apart from its neighbours.
    virtual platform::Color reportItemContrastColorAtIndex(int index) const;
    // The lighter form of a colour (fills under a line).
    virtual platform::Color lightColor(const platform::Color& color) const;
    virtual platform::Color reportBlueColor() const;
    virtual platform::Color reportRedColor() const;

    // The registered palette, or the built-in one when none was registered.
    static std::shared_ptr<const ReportPalette> current();
    // Registers the palette of the interface; an empty pointer brings back the built-in one.
    static void registerPalette(std::shared_ptr<const ReportPalette> palette);
};

} // namespace ledrix
