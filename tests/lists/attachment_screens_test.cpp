// The attachment menu, the thumbnail row and, through a sample editing screen, a photo picked from
// the photo library: attached in the editing session's folder, previewed, mailed and saved to the
// album.
#include "lists/attachment_cell.h"
#include "lists/attachment_menu.h"

#include "lists/attachment_test_support.h"

#include "ui/image_button.h"
#include "ui/platform_services.h"
#include "ui/ui_test_support.h"

#include "store/text_lookup.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/photo_album.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/button.h"

#include "support/ui_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

// Draws the picture in memory and sets no path, which is enough for a row that only shows
// pictures. The red part is 40 * index, so indexes 0 to 4 give 0, 40, 80, 120 and 160 and the
// thumbnails can be told apart in a screenshot. Index 7 would ask for 280, beyond the scale of
// 255.
std::shared_ptr<ImageAttachment> thumbnailAttachment(int index) {
    auto context = platform::GraphicsContext::makeBitmap({65, 65}, 1);
    context->setFillColor(platform::Color::rgba255(40 * index, 90, 150));
    context->beginPath();
    context->addRect({0, 0, 65, 65});
    context->fillPath();
    auto attachment = std::make_shared<ImageAttachment>();
    attachment->picture = context->makeImage();
    return attachment;
}

// Hears the thumbnail row as an editing screen does.
class ThumbnailReceiver : public UIBaseTableViewCellDelegate, public AttachmentsCellDelegate {
public:
    void accessoryButtonClick(platform::Button&, std::optional<platform::IndexPath>) override {}
    void attachmentsCellItemClicked(AttachmentsCell&, int index) override {
        clicked.push_back(index);
    }
    void attachmentsCellDeleteItemClicked(AttachmentsCell&, int index) override {
        deleted.push_back(index);
    }
    // Indexes in order of arrival; comparing the whole vector also notices a callback that came
    // twice.
    std::vector<int> clicked;
    std::vector<int> deleted;
};

// Keeps the tags in tap order, so one comparison catches a wrong tag, a lost tap and a doubled
// one.
class AttachmentMenuReceiver : public AttachmentMenuDelegate {
public:
    void attachmentMenuItemClicked(AttachmentMenu&, int tag) override { tags.push_back(tag); }
    std::vector<int> tags;
};

class AttachmentScreensTest : public test::UiTest {
protected:
    // The first pass lets queued work start its animations, finishAnimations brings them to their
    // end, and the second pass handles what that end queued. With a single pass a screen could be
    // checked halfway through a transition.
    void settle() {
        host->runUntilIdle();
        host->finishAnimations();
        host->runUntilIdle();
    }
};

// The menu is given a width of 200 and narrows itself to its buttons, keeping its centre at x = 60
// + 200 / 2 = 160. A button takes 45 points and 5 more close the row: four give 4 * 45 + 5 = 185,
// so the frame starts at 160 - 92.5 = 67.5.
TEST_F(AttachmentScreensTest, MenuShowsTheOfferedSourcesCentredAndTextAlwaysLast) {
    struct Case {
        const char* name;
        AttachmentMenu::Sources sources;
        std::vector<int> tags;
        double width;
    };
    // The flags stand for camera, album and microphone, in that order. Tags keep their numbers
    // when a source is left out: without a camera the first button has tag 1, not 0. Tag 3, the
    // text item, is there in each case.
    const Case cases[] = {
        {"everything", {true, true, true}, {0, 1, 2, 3}, 185},
        {"no camera", {false, true, true}, {1, 2, 3}, 140},
        {"no camera, no microphone", {false, true, false}, {1, 3}, 95},
        {"nothing but text", {false, false, false}, {3}, 50},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto menu = std::make_shared<AttachmentMenu>(platform::Rect{60, 0, 200, 40}, row.sources);
        EXPECT_EQ(menu->frame(), (platform::Rect{160 - row.width / 2, 0, row.width, 40}));
        host->window().addSubview(menu);
        auto receiver = std::make_shared<AttachmentMenuReceiver>();
        menu->setDelegate(receiver);
        host->runUntilIdle();
        ASSERT_EQ(menu->items().size(), row.tags.size());
        for (std::size_t index = 0; index < row.tags.size(); ++index) {
            const auto& button = menu->items()[index];
            EXPECT_EQ(button->tag(), row.tags[index]);
            EXPECT_EQ(button->frame(),
                      (platform::Rect{45.0 * static_cast<double>(index) + 5, 5, 40, 30}));
            ASSERT_TRUE(host->tap(*button));
        }
        EXPECT_EQ(receiver->tags, row.tags);
        // The next menu is centred on the same point, so this one leaves the window first;
        // otherwise the two would overlap under the taps.
        menu->removeFromSuperview();
    }
    // All sources are asked for here instead of availableSources(), so the screenshot has the four
    // buttons whatever the machine offers.
    auto form =
        std::make_shared<test::SampleAttachmentForm>(AttachmentMenu::Sources{true, true, true});
    show(form);
    test::writeScreenshotIfAsked(*host, "attachment_menu");
}

// Buttons are 62 wide and stand 70 apart, after a margin of 8. Index 3 ends the first line at x =
// 8 + 3 * 70 = 218; index 4 starts the second at x = 8, y = 8 + 70 = 78. Two lines make the row 8
// + 2 * 70 = 148 high.
TEST_F(AttachmentScreensTest, ThumbnailsLieFourToALineAndTheBadgeAsksBeforeDeleting) {
    auto cell = std::make_shared<AttachmentsCell>("AttachmentsCell");
    auto receiver = std::make_shared<ThumbnailReceiver>();
    cell->setDelegate(receiver);
    cell->setFrame({7, 60, 306, AttachmentsCell::rowHeightForCount(5)});
    host->window().addSubview(cell);
    std::vector<std::shared_ptr<ImageAttachment>> items;
    for (int index = 0; index < 5; ++index)
        items.push_back(thumbnailAttachment(index));
    cell->setItems(items);
    host->runUntilIdle();
    test::writeScreenshotIfAsked(*host, "attachment_thumbnails");

    ASSERT_EQ(cell->buttons().size(), 5u);
    EXPECT_EQ(cell->buttons()[3]->frame(), (platform::Rect{218, 8, 62, 62}));
    EXPECT_EQ(cell->buttons()[4]->frame(), (platform::Rect{8, 78, 62, 62}));
    EXPECT_EQ(AttachmentsCell::rowHeightForCount(5), 148);
    ASSERT_TRUE(host->tap(*cell->buttons()[4]));
    EXPECT_EQ(receiver->clicked, std::vector<int>{4});

    // Cancelling the sheet changes nothing; its delete button hands the index over.
    for (const char* answer : {"CancelButtonTitle", "DeleteShortButtonTitle"}) {
        SCOPED_TRACE(answer);
        // The receiver only notes the index and the cell keeps its five items, so badge 2 can be
        // tapped again in the second round.
        ASSERT_TRUE(host->tap(*cell->buttons()[2]->deleteButton()));
        host->runUntilIdle();
        ASSERT_TRUE(cell->deleteSheet());
        host->finishAnimations();
        test::writeScreenshotIfAsked(*host, "attachment_delete_sheet");
        ASSERT_TRUE(host->tapText(localizedString(answer)));
        settle();
    }
    EXPECT_EQ(receiver->deleted, std::vector<int>{2});

    // Without a receiver of deletions the badge asks nothing.
    cell->setDelegate(std::weak_ptr<UIBaseTableViewCellDelegate>{});
    ASSERT_TRUE(host->tap(*cell->buttons()[1]->deleteButton()));
    EXPECT_FALSE(cell->deleteSheet());
}

TEST_F(AttachmentScreensTest, APickedPhotoIsAttachedPreviewedMailedAndSavedToTheAlbum) {
    ASSERT_TRUE(openProfile());
    installPlatformServices(app.get());
    // Sent messages are kept by the class, not by one controller, so mail from an earlier test
    // would spoil the count of one below.
    platform::MailComposeViewController::resetSentMessagesForTesting();
    const std::string pictures = documentsPath("Pictures");
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectoryAtPath(pictures, true));
    // The photo library takes its pictures from the folder named by this setting, so it is set
    // before the picker opens.
    platform::UserDefaults::standardUserDefaults()->setObject(pictures,
                                                              platform::kPhotoLibraryFolderSetting);
    auto context = platform::GraphicsContext::makeBitmap({120, 90}, 1);
    context->setFillColor(platform::Color::rgba255(60, 110, 160));
    context->beginPath();
    context->addRect({0, 0, 120, 90});
    context->fillPath();
    ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(
        pictures + "/beach.png", context->makeImage()->pngData()));

    auto form = std::make_shared<test::SampleAttachmentForm>(AttachmentMenu::availableSources());
    auto navigation = std::make_shared<platform::NavigationController>(form);
    show(navigation);
    ASSERT_EQ(form->menu->items().size(), 2u) << "album and text: no camera, no microphone";
    ASSERT_TRUE(host->tap(*form->menu->items()[0]));
    settle();
    auto picker =
        std::dynamic_pointer_cast<platform::ImagePickerController>(form->modalViewController());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->imagePaths().size(), 1u);
    // Picks through the controller; the form's delegate method then adds the image, dismisses the
    // picker and reloads the row.
    picker->pickImageAtIndex(0);
    settle();

    ASSERT_EQ(form->images.size(), 1u);
    // A copy, because the attachment leaves form->images before the path is checked for the last
    // time. An image without a path gives "" here and fails the existence check.
    const std::string path = form->images[0]->path.value_or("");
    // rfind from position 0 can match only at the start, so a result of 0 means that the path
    // begins with the session's folder.
    EXPECT_EQ(path.rfind(form->session->folder(), 0), 0u) << path;
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(form->cell->buttons().size(), 1u);
    test::writeScreenshotIfAsked(*host, "attachment_form_with_photo");

    ASSERT_TRUE(host->tap(*form->cell->buttons()[0]));
    settle();
    auto preview =
        std::dynamic_pointer_cast<platform::PreviewController>(form->modalViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->contentKind(), platform::PreviewContentKind::Picture);
    test::writeScreenshotIfAsked(*host, "attachment_preview");
    preview->done();
    settle();

    // Mailed as the system transaction screen mails one attachment.
    auto mail = std::make_shared<platform::MailComposeViewController>();
    mail->setSubject("Photo");
    mail->addAttachmentData(*platform::FileManager::defaultManager().contentsAtPath(path),
                            form->images[0]->mimeType(), "photo.png");
    form->presentModalViewController(mail, false);
    settle();
    mail->send();
    settle();
    // No mail program on the test machine: an alert names the outbox, where the message stays.
    if (host->findViewWithText(localizedString("OkButtonTitle")))
        host->tapText(localizedString("OkButtonTitle"));
    settle();
    const auto sent = platform::MailComposeViewController::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    const auto message = platform::FileManager::defaultManager().contentsAtPath(sent[0].path);
    ASSERT_TRUE(message);
    const std::string text(message->begin(), message->end());
    EXPECT_NE(text.find("image/png"), std::string::npos);
    EXPECT_NE(text.find("photo.png"), std::string::npos);

    // Three outcomes stay apart: no value while no answer has come, "" for success, and the error
    // text for a failure. Comparing with "" therefore also fails when the callback never ran.
    std::optional<std::string> saved;
    platform::imageWriteToSavedPhotosAlbum(form->images[0]->image(),
                                           [&saved](std::optional<platform::ServiceError> error) {
                                               saved = error ? error->localizedDescription : "";
                                           });
    settle();
    EXPECT_EQ(saved, "");
    std::size_t inAlbum = 0;
    for (const auto& entry : fs::directory_iterator(platform::savedPhotosAlbumDirectory()))
        inAlbum += entry.path().extension() == ".png";
    EXPECT_EQ(inAlbum, 1u);

    // Deleting through the badge puts the new photo on the delete list; its file goes with the
    // session.
    ASSERT_TRUE(host->tap(*form->cell->buttons()[0]->deleteButton()));
    host->runUntilIdle();
    ASSERT_TRUE(host->tapText(localizedString("DeleteShortButtonTitle")));
    settle();
    EXPECT_TRUE(form->images.empty());
    EXPECT_EQ(form->deleted.size(), 1u);
    // The deletion only moved the attachment to form->deleted; clearing the session is what has to
    // remove the file.
    AttachmentLogic::clearTempAttachmentDirectory(*form->session);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace ledrix
