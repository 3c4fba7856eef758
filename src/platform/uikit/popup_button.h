// The buttons of alerts and action sheets: a rounded, glossy bezel with a bold white (or dark)
// title. The kind chooses the colours: the alert's translucent white, the action sheet's white
// default, red destructive and dark cancel buttons.
//
//   auto ok = std::make_shared<platform::PopupButton>(platform::PopupButton::Kind::Alert, "OK");
#pragma once

#include "platform/uikit/button.h"

#include <string>

namespace platform {

class PopupButton : public Button {
public:
    enum class Kind { Alert, AlertCancel, SheetDefault, SheetDestructive, SheetCancel };

    PopupButton(Kind kind, const std::string& title);

    Kind kind() const { return kind_; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string className() const override { return "PopupButton"; }

private:
    Kind kind_;
};

} // namespace platform
