/*
 * Shows files named by a data source one at a time, under a bar with a title and buttons to step
 * through them. The controller keeps the index and the data source; each change to either ends in
 * the inner screen's show(), which throws away the old content, asks for the item at the index,
 * turns it into a path and picks a way to display it by extension. What came of that is kept in
 * the screen's kind and page count, which the controller reports. The lower half turns HTML into
 * plain text and file URLs into paths, without needing a screen.
 */
#include "platform/services/preview_controller.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/icu_text.h"
#include "platform/foundation/path.h"
#include "platform/graphics/image.h"
#include "platform/graphics/pdf_pages.h"
#include "platform/services/image_picker_controller.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_item.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text_view.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace platform {

namespace {

// Space around PDF pages: above the first, between them, below the last and at both sides.
constexpr double kPageGap = 8;

// Works byte by byte, so the result has the length of the input and an offset found in one is
// valid in the other; textOfHtml relies on this. The cast to unsigned char is needed because
// tolower is undefined for negative values.
std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string lowercaseExtension(const std::string& path) {
    return lowercase(pathExtension(path));
}

// Rounds to whole seconds before splitting, so the seconds part stays below 60: 59.6 gives "1:00"
// and 125.4 gives "2:05". Hours are not split off: 3600 gives "60:00".
std::string durationText(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The digit's value, or -1 for anything that is no hex digit; callers test the sign before they
// use it.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

// The screen that shows the current item below the bar.
class PreviewItemScreen : public ViewController {
public:
    explicit PreviewItemScreen(PreviewController& preview) : preview_(preview) {}

    PreviewContentKind kind = PreviewContentKind::Nothing;
    int pages = 0;

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        view()->setBackgroundColor(Color::white(0.85));
    }
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        show();
    }

    // Rebuilds the screen from the controller's current state. It can be called at any time after
    // setUpToolbar(), whose buttons it uses even before the view is loaded. Kind and pages are
    // reset first, so every early return below leaves them as "nothing shown".
    void show() {
        kind = PreviewContentKind::Nothing;
        pages = 0;
        const int count = preview_.itemCount();
        const int index = preview_.currentIndex_;
        // The title counts from one and appears only when there is something to step through:
        // index 1 of 5 items reads "2 of 5".
        setTitle(count > 1 ? std::optional<std::string>(std::to_string(index + 1) + " of " +
                                                        std::to_string(count))
                           : std::nullopt);
        previous_->setEnabled(index > 0);
        next_->setEnabled(index + 1 < count);
        // Without a view only the title, the buttons and the counters can be brought up to date;
        // viewWillAppear calls show() again once there is one to fill.
        if (!isViewLoaded())
            return;
        if (content_)
            content_->removeFromSuperview();
        // Each item gets a fresh container, so removing that one view clears whatever the previous
        // item had put up.
        content_ = std::make_shared<View>(view()->bounds());
        content_->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                      ViewAutoresizingFlexibleHeight);
        view()->addSubview(content_);

        std::optional<std::string> item;
        // The index is stored unchecked by the controller, so it is tested here before the data
        // source sees it. An index out of range, or a source that is gone, leaves the content area
        // empty.
        if (index >= 0 && index < count) {
            if (auto source = preview_.dataSource_.lock())
                item = source->previewControllerPreviewItemAtIndex(preview_, index);
        }
        auto path = item ? PreviewController::pathOfPreviewItem(*item) : std::nullopt;
        if (!path)
            return;
        // The extension alone decides, whatever its case. Anything not listed is tried as a sound,
        // and a file libsndfile cannot open ends in the "cannot be shown" message.
        const std::string extension = lowercaseExtension(*path);
        if (extension == "png" || extension == "jpg" || extension == "jpeg")
            showPicture(*path);
        else if (extension == "pdf")
            showPdf(*path);
        else if (extension == "html" || extension == "htm" || extension == "txt")
            showDocument(*path, extension != "txt");
        else
            showSound(*path);
    }

    // Must run before the first show(), which enables and disables these buttons. The handlers go
    // through the controller, because it owns the index and checks its bounds.
    void setUpToolbar() {
        previous_ = std::make_shared<BarButtonItem>(
            BarButtonSystemItem::Rewind, [this](BarButtonItem&) { preview_.showPreviousItem(); });
        next_ = std::make_shared<BarButtonItem>(
            BarButtonSystemItem::FastForward, [this](BarButtonItem&) { preview_.showNextItem(); });
        auto space = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
        setToolbarItems({space, previous_, space, next_, space});
    }

private:
    void showPicture(const std::string& path) {
        auto image = Image::imageWithContentsOfFile(path, ImagePickerController::kMaximumPixels);
        if (!image)
            return unreadable(path);
        auto picture = std::make_shared<ImageView>(image);
        picture->setFrame(content_->bounds());
        picture->setContentMode(ContentMode::ScaleAspectFit);
        picture->setAutoresizingMask(ViewAutoresizingFlexibleWidth |
                                     ViewAutoresizingFlexibleHeight);
        content_->addSubview(picture);
        kind = PreviewContentKind::Picture;
        pages = 1;
    }

    void showPdf(const std::string& path) {
        auto pdf = PdfPages::open(path);
        if (!pdf || pdf->pageCount() == 0)
            return unreadable(path);
        auto scroll = std::make_shared<ScrollView>(content_->bounds());
        scroll->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        content_->addSubview(scroll);
        // Pages are fitted to the width left between the side gaps and stacked downwards, y being
        // the top of the next one. With content 320 wide, width is 304; a 608 by 800 page gets
        // scale 0.5, stands 400 high at y = 8, and the next starts at 416.
        const double width = content_->bounds().size.width - 2 * kPageGap;
        double y = kPageGap;
        for (int i = 0; i < pdf->pageCount(); ++i) {
            const Size size = pdf->pageSize(i);
            // Written as a negated comparison so that a NaN width is skipped as well as zero or a
            // negative one, before it is used as a divisor.
            if (!(size.width > 0))
                continue;
            const double scale = width / size.width;
            // Rendered at twice the displayed scale, so the page has two pixels per unit of its
            // frame in each direction.
            auto image = pdf->pageImage(i, scale * 2);
            if (!image)
                continue;
            auto page = std::make_shared<ImageView>(image);
            page->setFrame({kPageGap, y, width, size.height * scale});
            page->setContentMode(ContentMode::ScaleAspectFit);
            scroll->addSubview(page);
            y += size.height * scale + kPageGap;
            // Only pages that were really added are counted, so the total can be lower than the
            // document's own page count.
            ++pages;
        }
        scroll->setContentSize({content_->bounds().size.width, y});
        kind = PreviewContentKind::PdfPages;
    }

    void showDocument(const std::string& path, bool html) {
        // A guide or a note is small; anything past a few megabytes is no document to read here.
        constexpr std::uint64_t kLargestDocument = 4 * 1024 * 1024;
        auto& files = FileManager::defaultManager();
        const auto size = files.fileSizeAtPath(path);
        // The size is looked at before the file is read, so an oversized file is not loaded just
        // to be refused. A file of exactly 4 MiB still passes; one whose size cannot be told
        // counts as unreadable.
        auto bytes = size && *size <= kLargestDocument ? files.contentsAtPath(path) : std::nullopt;
        if (!bytes)
            return unreadable(path);
        const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        auto text = std::make_shared<TextView>(content_->bounds());
        text->setEditable(false);
        text->setFont(Font::systemFontOfSize(15));
        text->setBackgroundColor(Color::whiteColor());
        text->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        text->setText(html ? PreviewController::textOfHtml(raw) : std::string(raw));
        content_->addSubview(text);
        kind = PreviewContentKind::Document;
        pages = 1;
    }

    void showSound(const std::string& path) {
        auto duration = PreviewController::soundDuration(path);
        if (!duration)
            return unreadable(path);
        auto name = std::make_shared<Label>(Rect{20, 140, 280, 30});
        name->setText(lastPathComponent(path));
        name->setFont(Font::boldSystemFontOfSize(20));
        name->setTextAlignment(TextAlignment::Center);
        name->setBackgroundColor(Color::clearColor());
        content_->addSubview(name);
        auto length = std::make_shared<Label>(Rect{20, 175, 280, 24});
        length->setText("Duration " + durationText(*duration));
        length->setTextColor(Color::darkGrayColor());
        length->setTextAlignment(TextAlignment::Center);
        length->setBackgroundColor(Color::clearColor());
        content_->addSubview(length);
        kind = PreviewContentKind::Sound;
    }

    void unreadable(const std::string& path) {
        auto message = std::make_shared<Label>(Rect{20, 140, 280, 60});
        message->setText(lastPathComponent(path) + " cannot be shown.");
        message->setNumberOfLines(0);
        message->setTextAlignment(TextAlignment::Center);
        message->setTextColor(Color::darkGrayColor());
        message->setBackgroundColor(Color::clearColor());
        content_->addSubview(message);
        kind = PreviewContentKind::Unreadable;
    }

    PreviewController& preview_; // the preview owns this screen
    // The container of the item on show; null until show() first runs with a loaded view.
    std::shared_ptr<View> content_;
    std::shared_ptr<BarButtonItem> previous_, next_;
};

// The toolbar is set up before anything can call show(). The Done handler holds a plain pointer,
// since a shared one kept by the controller's own screen would form a cycle and keep the
// controller alive.
PreviewController::PreviewController() {
    screen_ = std::make_shared<PreviewItemScreen>(*this);
    screen_->setUpToolbar();
    screen_->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem&) { done(); }));
    setViewControllers({screen_}, false);
    setToolbarHidden(false);
}

PreviewController::~PreviewController() = default;

void PreviewController::setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    screen_->show();
}

// Zero when the data source is gone, and a negative answer counts as zero too, so callers can
// compare indexes with it directly. The source is asked afresh on each call, so the count may
// change between two steps.
int PreviewController::itemCount() {
    auto source = dataSource_.lock();
    return source ? std::max(0, source->numberOfPreviewItemsInPreviewController(*this)) : 0;
}

void PreviewController::setCurrentPreviewItemIndex(int index) {
    currentIndex_ = index;
    screen_->show();
}

void PreviewController::reloadData() {
    screen_->show();
}

void PreviewController::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    screen_->navigationItem()->setRightBarButtonItem(std::move(item));
}

void PreviewController::showNextItem() {
    if (currentIndex_ + 1 < itemCount())
        setCurrentPreviewItemIndex(currentIndex_ + 1);
}

// The target is also held to the last item, in case the list has shrunk since the index was set:
// at index 7 with 3 items left, one step back goes to 2, not 6. With no items it goes to 0.
void PreviewController::showPreviousItem() {
    if (currentIndex_ > 0)
        setCurrentPreviewItemIndex(std::min(currentIndex_ - 1, std::max(0, itemCount() - 1)));
}

// Tells the delegate first, then dismisses only if something presents this controller; otherwise
// the delegate gets "will" without "did".
void PreviewController::done() {
    auto delegate = previewDelegate_.lock();
    if (delegate)
        delegate->previewControllerWillDismiss(*this);
    if (!presentingViewController())
        return;
    // The completion holds a weak reference, so a running dismissal does not keep the controller
    // alive; if it is gone by then, nobody is told. sharedFromThis() requires that a shared_ptr
    // owns the controller.
    std::weak_ptr<PreviewController> self =
        std::static_pointer_cast<PreviewController>(sharedFromThis());
    dismissViewControllerAnimated(true, [self] {
        auto preview = self.lock();
        if (!preview)
            return;
        if (auto delegate = preview->previewDelegate_.lock())
            delegate->previewControllerDidDismiss(*preview);
    });
}

PreviewContentKind PreviewController::contentKind() const {
    return screen_->kind;
}

int PreviewController::shownPageCount() const {
    return screen_->pages;
}

// Length in seconds from the header data alone: frames divided by sample rate, so 441000 frames at
// 44100 give 10. A frame holds one sample for each channel, so the channel count plays no part.
// The values in info outlive the close because sf_open filled the caller's struct.
std::optional<double> PreviewController::soundDuration(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    if (info.samplerate <= 0)
        return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}

namespace {

// The text of an entity without its "&" and ";" ("amp", "#233", "#xE9"); empty when unknown.
std::string decodedEntity(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"},       {"lt", "<"},         {"gt", ">"},         {"quot", "\""},
        {"apos", "'"},      {"nbsp", "\u00A0"},  {"times", "\u00D7"}, {"hellip", "\u2026"},
        {"rarr", "\u2192"}, {"mdash", "\u2014"}, {"ndash", "\u2013"}, {"copy", "\u00A9"}};
    for (const auto& [key, value] : kNamed)
        if (name == key)
            return std::string(value);
    // What is left must be numeric: "#" and at least one more character. Named entities are
    // matched with their case, so "AMP" is unknown.
    if (name.size() < 2 || name.front() != '#')
        return {};
    unsigned long code = 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    for (std::size_t i = hex ? 2 : 1; i < name.size(); ++i) {
        const int digit =
            hex ? hexValue(name[i])
                : (std::isdigit(static_cast<unsigned char>(name[i])) ? name[i] - '0' : -1);
        // The size test comes before the multiplication, so code cannot overflow however many
        // digits follow.
        if (digit < 0 || code > 0x10FFFF)
            return {};
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    // Zero, values past the last Unicode code point and lone surrogates are no characters and
    // count as unknown. "#" followed by only "x" ends here too, as code is still 0. For "#xE9" the
    // loop gives 14 * 16 + 9 = 233, which is é.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return icu_text::toUtf8(icu::UnicodeString(static_cast<UChar32>(code)));
}

} // namespace

// Walks the markup once, from left to right. Tags and white space write nothing themselves but
// only note what is due; emit() pays that debt in front of the next word. So runs of space shrink
// to one, and breaks at the start or end of the text vanish. "<p>a</p><p>b</p>" gives "a", a blank
// line, "b".
std::string PreviewController::textOfHtml(std::string_view html) {
    const std::string lower = lowercase(html);
    std::string text;
    bool pendingSpace = false;
    // Line breaks due before the next word: 1 ends a line, 2 leaves a blank line between blocks.
    int pendingBreaks = 0;
    // A due line break wins over a due space, so no line starts or ends with a stray blank. Both
    // are cleared, so the next piece joins on directly unless something new falls due.
    const auto emit = [&](std::string_view word) {
        if (!text.empty() && pendingBreaks > 0)
            text.append(static_cast<std::size_t>(pendingBreaks), '\n');
        else if (!text.empty() && pendingSpace)
            text += ' ';
        pendingBreaks = 0;
        pendingSpace = false;
        text += word;
    };
    // Takes the larger demand instead of adding up: the end of one paragraph and the start of the
    // next ask for 2 each and still give 2.
    const auto breakLines = [&](int count) { pendingBreaks = std::max(pendingBreaks, count); };
    static const std::string_view kBlocks[] = {
        "p",       "ul", "ol", "table", "header", "main", "nav", "pre", "footer",
        "section", "h1", "h2", "h3",    "h4",     "h5",   "h6",  "dl",  "blockquote"};
    static const std::string_view kLines[] = {"br", "div", "tr", "dt", "dd"};
    for (std::size_t i = 0; i < html.size();) {
        // Comments are tested before tags, because they may hold a ">" that would otherwise end
        // them early. One that is not closed swallows the rest.
        if (lower.compare(i, 4, "<!--") == 0) {
            const std::size_t close = lower.find("-->", i + 4);
            i = close == std::string::npos ? html.size() : close + 3;
            continue;
        }
        if (html[i] == '<') {
            // A tag that has no ">" ends the text here; the rest is dropped.
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos)
                break;
            std::size_t from = i + 1;
            const bool closing = from < end && html[from] == '/';
            if (closing)
                ++from;
            std::size_t to = from;
            while (to < end && std::isalnum(static_cast<unsigned char>(lower[to])))
                ++to;
            // The name is the run of letters and digits after "<" or "</", so attributes play no
            // part. For "<!DOCTYPE html>" it is empty and matches nothing below, and the tag is
            // simply skipped.
            const std::string name = lower.substr(from, to - from);
            i = end + 1;
            // What a reader never sees: the head (the page's own heading repeats its title),
            // styles and scripts.
            if (!closing && (name == "head" || name == "style" || name == "script")) {
                // Jumps past the matching end tag without looking at what lies between, so a "<"
                // inside a script is not taken for a tag. With no end tag the rest is skipped.
                const std::size_t close = lower.find("</" + name, i);
                const std::size_t after =
                    close == std::string::npos ? std::string::npos : lower.find('>', close);
                i = after == std::string::npos ? html.size() : after + 1;
                continue;
            }
            if (std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks)) {
                breakLines(2);
            } else if (std::find(std::begin(kLines), std::end(kLines), name) != std::end(kLines)) {
                breakLines(1);
            } else if (name == "li") {
                // An item starts on a new line with a bullet, and the space set after emit()
                // separates it from its text. After "<ul>" the demand is already 2, so the first
                // item keeps the blank line above it.
                breakLines(1);
                if (!closing) {
                    emit("\u2022");
                    pendingSpace = true;
                }
            } else if (name == "td" || name == "th") {
                // Cells of a row stay on one line, parted by a space: "<td>a</td><td>b</td>" gives
                // "a b".
                pendingSpace = true;
            }
            continue;
        }
        if (html[i] == '&') {
            const std::size_t semicolon = html.find(';', i);
            // The limit lets at most nine characters stand between "&" and ";", so a bare "&" does
            // not reach for a semicolon far off in the text.
            if (semicolon != std::string_view::npos && semicolon - i <= 10) {
                const std::string decoded = decodedEntity(html.substr(i + 1, semicolon - i - 1));
                if (!decoded.empty()) {
                    emit(decoded);
                    i = semicolon + 1;
                    continue;
                }
            }
            // An unknown entity stays as written: only the "&" is emitted here, and the following
            // turns read the rest as ordinary text, so "&foo;" comes out as "&foo;".
            emit("&");
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(html[i]))) {
            pendingSpace = true;
            ++i;
            continue;
        }
        // Takes everything up to the next character with a meaning of its own. The tests above
        // have ruled those out at i, so the word has at least one character and the loop moves on.
        std::size_t end = i;
        while (end < html.size() && html[end] != '<' && html[end] != '&' &&
               !std::isspace(static_cast<unsigned char>(html[end])))
            ++end;
        emit(html.substr(i, end - i));
        i = end;
    }
    return text;
}

// Accepts an absolute path or a file URL and returns the path, or nothing. Percent escapes are
// decoded only in the URL form; in a plain path a "%" is an ordinary character.
std::optional<std::string> PreviewController::pathOfPreviewItem(const std::string& item) {
    std::string path;
    if (item.rfind("file://", 0) == 0) {
        std::string rest = item.substr(7);
        // Drops "localhost" but keeps the slash after it, nine characters of ten, so the rest is
        // still absolute.
        if (rest.rfind("localhost/", 0) == 0)
            rest = rest.substr(9);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // An escape needs two hex digits after the "%", or it is copied as it stands: "a%20b"
            // becomes "a b", while "50%" stays. Decoding is by bytes, so a UTF-8 character written
            // as several escapes comes together again.
            if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
                hexValue(rest[i + 2]) >= 0) {
                path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
                i += 2;
            } else {
                path += rest[i];
            }
        }
    } else {
        path = item;
    }
    // Tested after decoding, so an escaped zero byte is refused too; C functions such as sf_open
    // would end the path there. A URL with another host fails here, as what remains does not begin
    // with a slash.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

} // namespace platform
