// The shared wait window: a dimmed layer over the whole screen with a rounded dark box in which a
// spinner turns above a text naming the kind of work, and optionally a second line of progress
// text. The application delegate makes the only WaitView at launch and shows and hides it
// (ZembraLedrixAppDelegate::showWaitWindowWithType, hideWaitWindow).
//
// Wait kinds are the numbers 0 to 17; each names a text key (waitViewTypeKey). The load
// indicators of tables use the same kinds.
#pragma once

#include "platform/graphics/geometry.h"
#include "platform/uikit/view.h"

#include <memory>
#include <string>

namespace platform {
class ActivityIndicatorView;
}

namespace ledrix {

inline constexpr int kWaitViewTypeCount = 18;
enum WaitViewType : int {
    kWaitViewTypeDefault = 0,
    kWaitViewTypeLoadData = 1,
    kWaitViewTypeLoadTransactions = 2,
    kWaitViewTypeCalculateBalance = 3,
    kWaitViewTypeGenerateBudget = 4,
    kWaitViewTypeGenerateReport = 5,
    kWaitViewTypeLoadCurrencyRate = 6,
    kWaitViewTypeCreateBackup = 7,
    kWaitViewTypeRestoreBackup = 8,
    kWaitViewTypeParseOfx = 9,
    kWaitViewTypeImport = 10,
    kWaitViewTypeSaveToBase = 11,
    kWaitViewTypeSearch = 12,
    kWaitViewTypeExport = 13,
    kWaitViewTypeSync = 14,
    kWaitViewTypeLoadCurrency = 15,
    kWaitViewTypeUpdateData = 16,
    kWaitViewTypeRepairDatabase = 17,
};

// The text key of a kind; empty for any other number.
std::string waitViewTypeKey(int kind);
// The localised text of a kind; "" for any other number.
std::string textForWaitViewType(int kind);

class BaseWaitView : public platform::View {
public:
    explicit BaseWaitView(const platform::Rect& frame);

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator() const {
        return activityIndicator_;
    }
    // Starts or stops the spinner.
    void setActivityIndicator(bool running);
    const platform::Rect& activeRect() const { return activeRect_; }
    virtual void setActiveRect(const platform::Rect& rect) { activeRect_ = rect; }
    const std::string& subText() const { return subText_; }
    // A progress line switches the main text back to kind 0; "" clears it and keeps the kind.
    void setSubText(const std::string& subText);
    int type() const { return type_; }
    void setType(int type);

private:
    std::string text_;
    std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_;
    platform::Rect activeRect_;
    std::string subText_;
    int type_ = kWaitViewTypeDefault;
};

class WaitView : public BaseWaitView {
public:
    // The box a phone-sized window shows the wait in.
    static constexpr platform::Rect kDefaultActiveRect{{60, 190}, {200, 80}};
    // The box grows by this much while a second line is shown.
    static constexpr double kSubTextHeight = 60;

    explicit WaitView(const platform::Rect& frame);

    void setActiveRect(const platform::Rect& rect) override;
    // The box as drawn now: activeRect, taller while a second line is shown.
    platform::Rect boxRect() const;
    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string className() const override { return "WaitView"; }
    void describe(platform::ViewDescription& description) const override;

private:
    void placeSpinner();
};

} // namespace ledrix
