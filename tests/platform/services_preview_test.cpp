/*
 * Checks a controller that pages through a list of files, picks a way to show each by its content,
 * and turns HTML into plain text. SetUp writes a PDF, a picture, a sound and a broken PDF to the
 * fixture's folder and lists them in a data source that the controller asks by index. The fixture
 * tests then present the controller, run the host until it is idle, and compare the content kind,
 * the index or the texts in the view tree. The static helpers for HTML and item paths need no
 * fixture.
 */
#include "services_fixture.h"

#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/pdf_document.h"
#include "platform/services/preview_controller.h"
#include "platform/uikit/bar_button.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/navigation_bar.h"

#include <gmock/gmock.h>
#include <sndfile.h>

namespace ledrix::test {
namespace {

using platform::PreviewContentKind;
using platform::PreviewController;
using ::testing::HasSubstr;

// Tests change the vector directly. Once the controller has its data source, such a change is
// followed by reloadData so that it asks again.
struct ListDataSource : platform::PreviewControllerDataSource {
    int numberOfPreviewItemsInPreviewController(PreviewController&) override {
        return static_cast<int>(items.size());
    }
    std::optional<std::string> previewControllerPreviewItemAtIndex(PreviewController&,
                                                                   int index) override {
        // The size is cast to a signed int, so an index of -1 is refused here instead of wrapping
        // to a huge one. With four items, 0 to 3 pass.
        if (index < 0 || index >= static_cast<int>(items.size()))
            return std::nullopt;
        return items[std::size_t(index)];
    }
    std::vector<std::string> items;
};

// SetUp creates the controller but does not present it, so a test can still set a button, an index
// or other items before calling present().
class PreviewTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The file name holds a space that the item below spells as %20, so the PDF is found only
        // if the address is percent-decoded.
        writePdf(folder.path("Ledrix Export.pdf"), 3);
        auto context = platform::GraphicsContext::makeBitmap({60, 40}, 1);
        context->setFillColor(platform::Color::rgba(0, 0.5, 0));
        context->fillRect({0, 0, 60, 40});
        context->makeImage()->writePng(folder.path("photo.png"));
        // 520000 frames at 8000 a second last 65 seconds; the paging test expects exactly this
        // length as text.
        writeSound(folder.path("voice.caf"), 8000, 8000 * 65); // 1:05
        // The signature is that of a PDF but no document follows, so this item must end as
        // unreadable although its name and first bytes look right.
        platform::FileManager::defaultManager().writeAtomically(
            folder.path("damaged.pdf"), platform::bytesFromString("%PDF-1.4 then nothing"));
        source = std::make_shared<ListDataSource>();
        // The order matters: tests rely on the PDF at index 0, the picture at 1, the sound at 2
        // and the damaged file at 3. The first item is a file address and the others are plain
        // paths, so both forms are used.
        source->items = {"file://" + folder.path("Ledrix%20Export.pdf"), folder.path("photo.png"),
                         folder.path("voice.caf"), folder.path("damaged.pdf")};
        preview = std::make_shared<PreviewController>();
        preview->setDataSource(source);
    }
    static void writePdf(const std::string& path, int pages) {
        auto pdf = platform::PdfDocument::create(path, {0, 0, 300, 400});
        for (int i = 0; i < pages; ++i) {
            pdf->beginPage();
            pdf->context()->setFillColor(platform::Color::rgba(0.2, 0.3, 0.8));
            pdf->context()->fillRect({20, 20, 260, 60});
        }
        pdf->close();
    }
    static void writeSound(const std::string& path, int rate, int frames) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper.
        // There is no handle after a failed open, so the error is asked for with a null one.
        ASSERT_TRUE(file) << sf_strerror(nullptr);
        std::vector<short> silence(std::size_t(frames), 0);
        // sf_write_short counts samples, not frames; with one channel the two numbers are equal.
        sf_write_short(file, silence.data(), frames);
        sf_close(file);
    }
    // Without animation, running until idle is enough to have the content in the view tree when
    // this returns.
    void present() {
        root->presentModalViewController(preview, false);
        host->runUntilIdle();
    }

    std::shared_ptr<ListDataSource> source;
    std::shared_ptr<PreviewController> preview;
};

TEST_F(PreviewTest, AThreePagePdfShowsThreePagesWithTheCallersButtonOnTheBar) {
    auto action = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Action);
    preview->setRightBarButtonItem(action);
    int actions = 0;
    // The action is set after the item was handed over; the tap still counts because the test and
    // the controller share one item.
    action->setAction([&](platform::BarButtonItem&) { ++actions; });
    present();
    EXPECT_EQ(preview->contentKind(), PreviewContentKind::PdfPages);
    EXPECT_EQ(preview->shownPageCount(), 3);
    EXPECT_TRUE(host->findViewWithText("1 of 4"));
    auto bar = preview->navigationBar();
    ASSERT_TRUE(bar->rightButton());
    ASSERT_TRUE(host->tap(*bar->rightButton()));
    host->runUntilIdle();
    EXPECT_EQ(actions, 1);
    // A picture is written only when the variable names a folder, so an ordinary run leaves none
    // behind.
    if (const char* shots = std::getenv("LEDRIX_SCREENSHOT_DIR"))
        host->writeScreenshot(std::string(shots) + "/preview_pdf.png");
}

TEST_F(PreviewTest, PagingShowsThePictureTheSoundAndAnUnreadableFile) {
    present();
    preview->showNextItem();
    host->runUntilIdle();
    EXPECT_EQ(preview->contentKind(), PreviewContentKind::Picture);
    EXPECT_TRUE(host->findViewWithText("2 of 4"));
    preview->showNextItem();
    host->runUntilIdle();
    EXPECT_EQ(preview->contentKind(), PreviewContentKind::Sound);
    EXPECT_TRUE(host->findViewWithText("voice.caf"));
    EXPECT_TRUE(host->findViewWithText("Duration 1:05"));
    if (const char* shots = std::getenv("LEDRIX_SCREENSHOT_DIR"))
        host->writeScreenshot(std::string(shots) + "/preview_sound.png");
    preview->showNextItem();
    host->runUntilIdle();
    EXPECT_EQ(preview->contentKind(), PreviewContentKind::Unreadable);
    EXPECT_TRUE(host->findViewWithText("damaged.pdf cannot be shown."));
    preview->showNextItem(); // past the end: stays
    EXPECT_EQ(preview->currentPreviewItemIndex(), 3);
    // One step back from index 3 gives 2. Had the refused step been counted as index 4, this would
    // land on 3 again.
    preview->showPreviousItem();
    EXPECT_EQ(preview->currentPreviewItemIndex(), 2);
}

TEST_F(PreviewTest, AnHtmlPageShowsAsReadableText) {
    platform::FileManager::defaultManager().writeAtomically(
        folder.path("guide.html"),
        platform::bytesFromString("<html><head><title>Guide</title><style>p{}</style></head>"
                                  "<body><h1>The guide</h1><p>Tap <kbd>Ctrl</kbd>+A.</p>"
                                  "<ul><li>One</li><li>Two</li></ul></body></html>"));
    source->items = {folder.path("guide.html")};
    preview->reloadData();
    present();
    EXPECT_EQ(preview->contentKind(), PreviewContentKind::Document);
    // The title and the style are dropped, a blank line parts heading, paragraph and list, and the
    // kbd element adds no space before the plus sign.
    EXPECT_TRUE(host->findViewWithText("The guide\n\nTap Ctrl+A.\n\n\u2022 One\n\u2022 Two"))
        << host->dumpViewTree();
}

TEST(PreviewHtmlTextTest, MarkupBecomesLinesOfText) {
    struct Case {
        const char* name;
        const char* html;
        const char* text;
    };
    // Each row isolates one rule. The script row holds "x<y", where the "<" must not be taken for
    // a tag. In the unknown entity row, "&D;" has its semicolon but names no entity and "&chips"
    // has no semicolon, so both stay as typed.
    const Case cases[] = {
        {"blocks", "<h2>Title</h2>\n<p>First   line\n of text.</p><p>Second.</p>",
         "Title\n\nFirst line of text.\n\nSecond."},
        {"inline marks keep words whole", "<p><code>ledrix</code>, <a href='#x'>the tabs</a>.</p>",
         "ledrix, the tabs."},
        {"entities", "<p>A &amp; B &lt;C&gt; &#233;t&#xE9; 12&nbsp;%</p>",
         "A & B <C> \u00E9t\u00E9 12\u00A0%"},
        {"unknown entity stays", "<p>R&D; fish &chips</p>", "R&D; fish &chips"},
        {"head, style, script and comments are left out",
         "<head><title>T</title></head><style>b{}</style><!-- note --><p>Body</p>"
         "<script>x<y</script>",
         "Body"},
        {"list items", "<ol><li>One</li><li><b>Two</b> more</li></ol><p>After</p>",
         "\u2022 One\n\u2022 Two more\n\nAfter"},
        {"line breaks", "a<br>b<br/>c", "a\nb\nc"},
        {"an unclosed tag ends the text", "<p>Fine</p><p class=", "Fine"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(PreviewController::textOfHtml(row.html), row.text) << row.name;
}

TEST_F(PreviewTest, AnIndexOutsideTheListShowsNothing) {
    // The values are one below the list, the first one past its four items, and one far beyond.
    // The dismissal at the end of each pass lets the same controller be presented again.
    for (int index : {-1, 4, 1000}) {
        preview->setCurrentPreviewItemIndex(index);
        present();
        EXPECT_EQ(preview->contentKind(), PreviewContentKind::Nothing) << index;
        EXPECT_EQ(preview->shownPageCount(), 0) << index;
        root->dismissModalViewControllerAnimated(false);
        host->runUntilIdle();
    }
    source->items.clear();
    preview->reloadData();
    EXPECT_EQ(preview->contentKind(), PreviewContentKind::Nothing);
}

TEST_F(PreviewTest, DoneClosesThePreview) {
    present();
    ASSERT_TRUE(host->tapText("Done"));
    host->finishAnimations();
    host->runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
}

TEST(PreviewItemTest, OnlyFileAddressesAndAbsolutePathsAreItems) {
    // An empty host and "localhost" both mean this machine, so only the decoded path is left.
    EXPECT_EQ(PreviewController::pathOfPreviewItem("file:///tmp/a%20b.png"), "/tmp/a b.png");
    EXPECT_EQ(PreviewController::pathOfPreviewItem("file://localhost/tmp/x.pdf"), "/tmp/x.pdf");
    EXPECT_EQ(PreviewController::pathOfPreviewItem("/tmp/x.pdf"), "/tmp/x.pdf");
    EXPECT_FALSE(PreviewController::pathOfPreviewItem("https://example.org/x.pdf"));
    EXPECT_FALSE(PreviewController::pathOfPreviewItem("relative/x.pdf"));
    // %00 decodes to a NUL byte, which would end a C string early and turn the path into "/tmp/a",
    // so the address is refused.
    EXPECT_FALSE(PreviewController::pathOfPreviewItem("file:///tmp/a%00b"));
}

} // namespace
} // namespace ledrix::test
