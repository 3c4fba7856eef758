// The document preview: a modal screen that shows the items a data source lists, one at a time,
// with paging between them: PNG and JPEG pictures (upright, fitted to the screen), the pages of a
// PDF one below the other (poppler), text documents (HTML pages and plain text, as scrolling
// text: headings and paragraphs on lines of their own, list items with a bullet) and for a sound
// its name and duration (libsndfile). A
// "Done" button on the left closes it; the caller may put a button of its own on the right (the
// callers show an action sheet from it) and set the bar's style.
//
//   auto preview = std::make_shared<platform::PreviewController>();
//   preview->setDataSource(screen);                       // kept weakly
//   preview->setCurrentPreviewItemIndex(2);
//   preview->setRightBarButtonItem(actionButton);
//   preview->navigationBar()->setBarStyle(platform::BarStyle::BlackTranslucent);
//   screen->presentModalViewController(preview, true);
//
// Items are file URLs ("file:///home/me/photo.png") or absolute paths. An index outside the list,
// or no item for it, shows nothing; a file that cannot be read says so.
#pragma once

#include "platform/uikit/navigation_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class BarButtonItem;
class PreviewController;
class PreviewItemScreen;

class PreviewControllerDataSource {
public:
    virtual ~PreviewControllerDataSource() = default;
    virtual int numberOfPreviewItemsInPreviewController(PreviewController& controller) = 0;
    // The item's file URL or path; none when there is no such item.
    virtual std::optional<std::string>
    previewControllerPreviewItemAtIndex(PreviewController& controller, int index) = 0;
};

class PreviewControllerDelegate {
public:
    virtual ~PreviewControllerDelegate() = default;
    virtual void previewControllerWillDismiss(PreviewController& /*controller*/) {}
    virtual void previewControllerDidDismiss(PreviewController& /*controller*/) {}
};

// What the preview shows now.
enum class PreviewContentKind { Nothing, Picture, PdfPages, Document, Sound, Unreadable };

class PreviewController : public NavigationController {
public:
    PreviewController();
    ~PreviewController() override;

    void setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource);
    void setDelegate(std::weak_ptr<PreviewControllerDelegate> delegate) {
        previewDelegate_ = std::move(delegate);
    }

    int currentPreviewItemIndex() const { return currentIndex_; }
    void setCurrentPreviewItemIndex(int index);
    // Asks the data source again.
    void reloadData();
    // The caller's button on the right of the bar.
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);

    // Paging, as the toolbar's arrows do.
    void showNextItem();
    void showPreviousItem();
    // "Done": closes the preview.
    void done();

    PreviewContentKind contentKind() const;
    // Pages shown for a PDF, 1 for a picture, 0 otherwise.
    int shownPageCount() const;

    // The duration of a sound file in seconds; none when libsndfile cannot read it.
    static std::optional<double> soundDuration(const std::string& path);
    // The readable text of an HTML page: markup, styles and scripts left out, entities decoded,
    // blocks on lines of their own and list items with a bullet.
    static std::string textOfHtml(std::string_view html);
    // The path of a file URL or absolute path; none for other addresses.
    static std::optional<std::string> pathOfPreviewItem(const std::string& item);

private:
    friend class PreviewItemScreen;
    int itemCount();

    std::shared_ptr<PreviewItemScreen> screen_;
    std::weak_ptr<PreviewControllerDataSource> dataSource_;
    std::weak_ptr<PreviewControllerDelegate> previewDelegate_;
    int currentIndex_ = 0;
};

} // namespace platform
