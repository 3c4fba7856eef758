/*
 * Follows photos, voice notes and PDFs through the transaction form: attached from its menu or
 * found in the transaction's folder, saved, shown again and offered in the preview sheet. The
 * fixture's helpers go through the same attachment menu a user would, and each returns with the
 * form expected on top again. While a form is open its files lie in the folder of its attachment
 * session; a cancel must empty that folder and a failed save must leave it alone. Saved
 * attachments are read back by loading the image and sound arrays of the stored transaction.
 */
#include "transaction_form_test_support.h"

#include "transactions/transaction_attachments.h"

#include "ui/amount_cells.h"

#include "logic/reference/attachment_logic.h"
#include "store/attachment.h"

#include "platform/foundation/path.h"
#include "platform/services/audio_device.h"
#include "platform/services/audio_recorder.h"
#include "platform/services/audio_session.h"
#include "platform/services/mail_compose_view_controller.h"
#include "platform/services/preview_controller.h"
#include "platform/uikit/bar_button_item.h"

#include "lists/voice_recorder_view_controller.h"

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using Row = TransactionEditViewController::Row;

class TransactionFormAttachmentsTest : public test::TransactionScreensTest {
protected:
    // The audio session is a singleton that outlives the fixture. Without the reset, the devices
    // installed by recordVoiceNote() would still be set in the next test.
    void TearDown() override {
        test::TransactionScreensTest::TearDown();
        platform::AudioSession::sharedInstance().resetForTesting();
    }
    // Opens the album once per photo, and the loop index is also the photo's index in the library.
    // preparePhotoLibrary() must therefore have been called with at least count photos.
    void pickPhotos(TransactionEditViewController& form, int count) {
        for (int i = 0; i < count; ++i) {
            form.attachments()->attachmentMenuItemClicked(*form.attachments()->menu(),
                                                          AttachmentMenu::kAlbumItem);
            settle();
            pickPhoto(*navigation, i);
        }
    }
    // Records from a generated tone, so no microphone is needed. The devices are installed before
    // the menu opens the recorder, and the host's clock is moved on so that there is something
    // recorded when the stop button is pressed. If the recorder is not on top, the assertion ends
    // only this helper.
    void recordVoiceNote(TransactionEditViewController& form) {
        devices->setInput(platform::GeneratedAudioDevices::sine(440, 0.5));
        platform::AudioSession::sharedInstance().setDevices(devices);
        form.attachments()->attachmentMenuItemClicked(*form.attachments()->menu(),
                                                      AttachmentMenu::kSoundItem);
        settle();
        auto recorder = std::dynamic_pointer_cast<AudioAttachmentRecorderViewController>(
            navigation->topViewController());
        ASSERT_TRUE(recorder);
        host->advance(0.8);
        recorder->stopItem()->performAction();
        settle();
    }

    // Kept by the fixture so that input can be set on the same object that is handed to the audio
    // session.
    std::shared_ptr<platform::GeneratedAudioDevices> devices =
        std::make_shared<platform::GeneratedAudioDevices>();
};

TEST_F(TransactionFormAttachmentsTest, PhotosAndAVoiceNoteAreSavedWithTheTransaction) {
    preparePhotoLibrary(2);
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(5);
    pickPhotos(*form, 2);
    recordVoiceNote(*form);
    EXPECT_EQ(navigation->topViewController(), form);
    // Two trips to the album and one recording must all be held by the one open form.
    ASSERT_EQ(form->attachments()->images().size(), 2u);
    ASSERT_EQ(form->attachments()->sounds().size(), 1u);
    EXPECT_EQ(form->numberOfSectionsInTableView(*form->tableView()), 5);
    // Section 4 is the last of the five, so this row exists only because both kinds of attachment
    // are there.
    form->tableView()->scrollToRowAtIndexPath({4, 0}, platform::TableViewScrollPosition::Bottom,
                                              false);
    settle();
    test::writeScreenshotIfAsked(*host, "transaction_form_attachments");
    form->saveButtonClick();
    settle();

    const auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    // The arrays are filled by these calls; the counts below depend on them.
    saved[0]->loadImageArray();
    saved[0]->loadSoundArray();
    EXPECT_EQ(saved[0]->imageArray().size(), 2u);
    EXPECT_EQ(saved[0]->soundArray().size(), 1u);

    // Opened again, the form shows them; the preview offers mail and the album for a photo.
    auto editor = openForm(saved[0], true);
    ASSERT_EQ(editor->attachments()->images().size(), 2u);
    editor->attachments()->showPreview(0);
    settle();
    ASSERT_TRUE(editor->attachments()->previewController());
    EXPECT_EQ(editor->attachments()->previewController()->navigationBar()->barStyle(),
              platform::BarStyle::Black);
    test::writeScreenshotIfAsked(*host, "transaction_form_preview");
    editor->attachments()->saveImageClick();
    settle();
    test::writeScreenshotIfAsked(*host, "transaction_form_preview_sheet");
    const auto& sheet = editor->attachments()->previewSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), TransactionAttachments::kPreviewSheetTag);
    // The buttons are found relative to the first one after cancel: mail at offset 0, the album at
    // offset 1.
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex()),
              localizedString("SendByEmail"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex() + 1),
              localizedString("SaveImageTitle"));
}

// The PDF is written straight into the saved transaction's image folder, as the album offers only
// photos here. Opening the transaction again must find it there among the images.
TEST_F(TransactionFormAttachmentsTest, APdfOffersOnlyMailAndMailWithoutAComposerExplains) {
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(5);
    form->saveButtonClick();
    settle();
    const auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    const std::string folder = saved[0]->imagesFolder();
    // The transaction was saved without attachments, so its folder may not exist yet.
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectoryAtPath(folder, true));
    const std::string pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
    ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(
        platform::appendingPathComponent(folder, "receipt.pdf"),
        platform::Bytes(pdf.begin(), pdf.end())));

    auto editor = openForm(saved[0], true);
    ASSERT_EQ(editor->attachments()->images().size(), 1u);
    // The rest of the test depends on the file being recognised as a PDF, since that is what
    // shortens the sheet.
    ASSERT_TRUE(editor->attachments()->images()[0]->isPdf());
    editor->attachments()->showPreview(0);
    settle();
    editor->attachments()->saveImageClick();
    settle();
    const auto sheet = editor->attachments()->previewSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->numberOfButtons(), 2) << "cancel and mail";
    EXPECT_FALSE(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex() + 1) ==
                 localizedString("SaveImageTitle"));

    // Mail is switched off just before its button is pressed, so the press has to end in the
    // explanation and not in a composer.
    platform::UserDefaults::standardUserDefaults()->setBool(false, platform::kMailAvailableSetting);
    editor->attachments()->actionSheetClickedButtonAtIndex(*sheet, sheet->firstOtherButtonIndex());
    settle();
    EXPECT_TRUE(showsKey("EmailNotConfiguredMessage"));
}

TEST_F(TransactionFormAttachmentsTest, CancelAfterTwoPhotosLeavesNoFile) {
    preparePhotoLibrary(2);
    auto form = openForm(newTransaction(0));
    pickPhotos(*form, 2);
    ASSERT_EQ(form->attachments()->images().size(), 2u);
    const std::string folder = form->attachments()->session()->folder();
    // Proves that there are files to remove; without it the zero after the cancel could be met by
    // a folder that was empty all along.
    EXPECT_GT(filesIn(folder), 0u);
    form->cancelButtonClick();
    settle();
    EXPECT_EQ(filesIn(folder), 0u);
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
}

// Makes the first save fail inside the database, checks that nothing was lost or half done, then
// saves the same form again without entering anything anew.
TEST_F(TransactionFormAttachmentsTest, AFailedSaveKeepsTheFormItsValuesAndItsPhotos) {
    preparePhotoLibrary(1);
    auto wallet = addAccount("Wallet", Balance::kCash);
    auto form = openForm(newTransaction(0));
    pickAccount(*form, Row::account, wallet);
    form->sumCell()->setValue(12.5);
    pickPhotos(*form, 1);
    const std::string folder = form->attachments()->session()->folder();
    ASSERT_GT(filesIn(folder), 0u);
    // RAISE(ABORT) in a BEFORE INSERT trigger makes SQLite reject each new row in this table, so
    // the failure comes from the insert itself and not from the form's own checks.
    ASSERT_TRUE(store->execute("CREATE TRIGGER `failing` BEFORE INSERT ON `transactions` BEGIN "
                               "SELECT RAISE(ABORT, 'disk full'); END"));
    form->saveButtonClick();
    settle();
    EXPECT_EQ(navigation->topViewController(), form) << "the form stays open";
    EXPECT_DOUBLE_EQ(form->sumCell()->value(), 12.5);
    EXPECT_EQ(form->cashFlow(), wallet);
    EXPECT_EQ(form->attachments()->images().size(), 1u);
    EXPECT_GT(filesIn(folder), 0u) << "nothing the user attached is deleted";
    // The root must not hear of a transaction that was never stored, and the account's sum must
    // not move.
    EXPECT_TRUE(root->items.empty());
    EXPECT_TRUE(stored(Transaction::kRegistered).empty());
    EXPECT_DOUBLE_EQ(sumOf(wallet), 0);

    // With the trigger gone, the values and the photo still held by the form are enough for the
    // second save.
    ASSERT_TRUE(store->execute("DROP TRIGGER `failing`"));
    form->saveButtonClick();
    settle();
    EXPECT_EQ(depth(), 1u);
    const auto saved = stored(Transaction::kRegistered);
    ASSERT_EQ(saved.size(), 1u);
    saved[0]->loadImageArray();
    // The retry must store the photo once, neither losing it nor doubling it.
    EXPECT_EQ(saved[0]->imageArray().size(), 1u);
}

TEST_F(TransactionFormAttachmentsTest, PlannedFormsOfferNoAttachments) {
    auto form = openForm(newTransaction(0));
    ASSERT_TRUE(form->attachments()->menu());
    EXPECT_FALSE(form->attachments()->menu()->isHidden());
    // Segment 1 turns the form into a planned one. The menu object stays and is merely hidden, so
    // the check is on isHidden() and not on null.
    form->segmentedControlChanged(1);
    settle();
    EXPECT_TRUE(form->attachments()->menu()->isHidden());
    EXPECT_EQ(form->numberOfSectionsInTableView(*form->tableView()), 3);
}

} // namespace
} // namespace ledrix
