// The drawn buttons of the charts. UIDiagrammButton is the small brown arrow pointing up that
// marks the selected slice of a pie or the selected bar of a bar chart; UIChartViewButton draws
// the same arrow (style 2) or a round grey button with a black triangle pointing left (style 0)
// or right (style 1). Both turn grey while highlighted and draw nothing while hidden.
//
//   auto arrow = std::make_shared<UIDiagrammButton>(platform::Rect{145, 280, 30, 20});
//   arrow->setUserInteractionEnabled(false);    // a marker: touches go to the chart under it
//   chart->addSubview(arrow);
#pragma once

#include "platform/uikit/button.h"

namespace ledrix {

class UIDiagrammButton : public platform::Button {
public:
    explicit UIDiagrammButton(const platform::Rect& frame = {});

    // Adds the arrow head pointing up, inside `bounds`, to the context's path.
    static void createArrowPath(platform::GraphicsContext& context, const platform::Rect& bounds);
    // The arrow in `bounds` (its top and bottom gradient, glow and outline).
    static void drawArrow(platform::GraphicsContext& context, const platform::Rect& bounds,
                          bool highlighted);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "UIDiagrammButton"; }
};

class UIChartViewButton : public platform::Button {
public:
    enum Style { LeftStyle = 0, RightStyle = 1, ArrowStyle = 2 };

    explicit UIChartViewButton(const platform::Rect& frame = {});

    int chartViewButtonStyle() const { return style_; }
    void setChartViewButtonStyle(int style) { style_ = style; }

    // The arrow head for style 2; nothing for the round styles.
    static void createArrowPath(platform::GraphicsContext& context, const platform::Rect& bounds,
                                int style);

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;
    std::string className() const override { return "UIChartViewButton"; }

private:
    int style_ = LeftStyle;
};

} // namespace ledrix
