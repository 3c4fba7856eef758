// A search bar: a rounded search field with a magnifier at its left on a tinted bar 44 points
// high, with a Cancel button at its right while shown, and the Search key on the keyboard. Its
// delegate hears editing, every change of the text, the Search key and Cancel.
//
//   auto bar = std::make_shared<platform::SearchBar>(platform::Rect{7, 0, 306, 44});
//   bar->setTintColor(platform::Color::rgba(0.812, 0.682, 0.49));
//   bar->setDelegate(screen);   // a std::shared_ptr of a SearchBarDelegate
//
// Geometry: the field is at (7, 7, width − 14, 30); with the Cancel button (60 × 30 at
// width − 65) it narrows by 65. A search display controller attached to the bar hears its
// events after the delegate (editing begins: before the delegate's did-begin, so the search is
// active when the delegate hears it).
#pragma once

#include "platform/uikit/text_field.h"
#include "platform/uikit/view.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Button;
class Image;
class SearchBar;
class SearchDisplayController;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*searchText*/) {}
    virtual bool searchBarShouldChangeTextInRangeReplacementText(SearchBar&, TextRange,
                                                                 const std::string&) {
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kCancelButtonWidth = 60;

    explicit SearchBar(const Rect& frame = {0, 0, 320, kHeight});
    ~SearchBar() override;

    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }

    std::string text() const;
    // Sets the text without telling the delegate.
    void setText(std::string text);
    std::string placeholder() const;
    void setPlaceholder(std::string placeholder);
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows) { setShowsCancelButton(shows, false); }
    void setShowsCancelButton(bool shows, bool animated);
    const std::shared_ptr<TextField>& textField() const { return field_; }
    // A picture stretched behind the field in place of its white rounded border (empty: the
    // border again). The magnifier and the text are drawn over it.
    void setSearchFieldBackgroundImage(std::shared_ptr<const Image> image);
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    // --- For the search display controller ----------------------------------------------------
    void setDisplayController(SearchDisplayController* controller) { controller_ = controller; }
    SearchDisplayController* displayController() const { return controller_; }

private:
    class FieldDelegate;
    friend class FieldDelegate;

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancelButton_;
    std::optional<Color> tintColor_;
    bool showsCancelButton_ = false;
    SearchDisplayController* controller_ = nullptr; // detaches itself when it goes
};

} // namespace platform
