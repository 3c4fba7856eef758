// UICustomSectionHeader: the header above a group of rows, with the group's name on the left and
// its total on the right (in the open profile's default currency), optionally with an
// information button. Until the owner marks the sum complete (allCalculate) the total reads "-".
// Setting the fields does not redraw; owners request the redraw when their sums are ready.
#pragma once

#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
class Label;
} // namespace platform

namespace ledrix {

class UICustomSectionHeader : public platform::View {
public:
    explicit UICustomSectionHeader(const platform::Rect& frame);

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    double sum() const { return sum_; }
    void setSum(double sum) { sum_ = sum; }
    const std::shared_ptr<platform::Button>& helpButton() const { return helpButton_; }
    void setHelpButton(std::shared_ptr<platform::Button> button);
    bool showSum() const { return showSum_; }
    void setShowSum(bool show);
    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show) { showBackground_ = show; }
    bool allCalculate() const { return allCalculate_; }
    void setAllCalculate(bool complete) { allCalculate_ = complete; }

    // The total as drawn: "-" until the sum is complete.
    std::string sumText() const;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "UICustomSectionHeader"; }
    void describe(platform::ViewDescription& description) const override;

private:
    std::optional<std::string> text_;
    double sum_ = 0;
    std::shared_ptr<platform::Button> helpButton_;
    bool showSum_ = true;
    bool showBackground_ = true;
    bool allCalculate_ = false;
    std::shared_ptr<platform::Label> titleLabel_;
};

} // namespace ledrix
