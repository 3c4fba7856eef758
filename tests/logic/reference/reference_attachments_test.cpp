// Attachments of amount records: the date-stamped names, the editing sessions' temporary
// folders, storing, removing and receiving files, picture scaling and the archived forms.
#include "logic/reference_test_support.h"

#include "logic/reference/attachment_logic.h"
#include "store/attachment_stamp.h"
#include "store/base_model_object.h"
#include "store/reference_archive_classes.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/foundation/path.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/services/service_folders.h"
#include "support/platform_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ledrix {
namespace {

using platform::appendingPathComponent;

// Makes a plain red picture at scale 1, so its size in points is its size in pixels. The fill is
// opaque, which lets the scaling test recognise an uncovered corner by its alpha.
std::shared_ptr<platform::Image> picture(double width, double height) {
    auto context = platform::GraphicsContext::makeBitmap({width, height}, 1);
    context->setFillColor(platform::Color::rgba(1, 0, 0));
    context->fillRect({0, 0, width, height});
    return context->makeImage();
}

// A missing folder reads as an empty list, so an empty result does not tell whether the folder
// exists; use exists() for that.
std::vector<std::string> listing(const std::string& folder) {
    return platform::FileManager::defaultManager().contentsOfDirectoryAtPath(folder).value_or(
        std::vector<std::string>{});
}

bool exists(const std::string& path) {
    return platform::FileManager::defaultManager().fileExistsAtPath(path);
}

class AttachmentsTest : public testing::ReferenceTest {
protected:
    void SetUp() override {
        ReferenceTest::SetUp();
        // Archives name their classes as text, so the attachment classes are registered before a
        // test encodes or decodes one.
        registerAttachmentArchiveClasses();
        record = std::make_shared<BaseModelObject>();
    }
    std::string profile() const { return store->accountPath(); }
    std::string tmpData() const { return appendingPathComponent(profile(), "tmpData"); }
    std::shared_ptr<BaseModelObject> record;
};

TEST_F(AttachmentsTest, StampsAreDateTextsReadBackWithAnyOffset) {
    platform::Date date(1367409780); // 2013-05-01 12:03:00 UTC
    // A stamp holds whole seconds, so the round trip is exact for a date without a fraction.
    EXPECT_EQ(dateFromAttachmentStamp(attachmentStamp(date)), date);
    struct Case {
        const char* name;
        const char* stem;
        std::optional<platform::Date> expected;
    };
    // The offset is taken off the written time: 14:03 at +0200 is 12:03 UTC, the same moment as
    // the first case. Without an offset the text does not fix a moment and is refused.
    for (const Case& row : {Case{"UTC", "2013-05-01 12:03:00 +0000", date},
                            Case{"two hours east", "2013-05-01 14:03:00 +0200", date},
                            Case{"not a stamp", "holiday", std::nullopt},
                            Case{"almost a stamp", "2013-05-01 14:03:00", std::nullopt}}) {
        EXPECT_EQ(dateFromAttachmentStamp(row.stem), row.expected) << row.name;
    }
}

TEST_F(AttachmentsTest, SavingMovesTheSessionsFilesIntoTheRecordFolder) {
    auto session = AttachmentLogic::beginSession();
    ASSERT_TRUE(session);
    // Each session works in a folder of its own directly below tmpData, which is what allows
    // several to be open at once.
    EXPECT_EQ(platform::deletingLastPathComponent(session->folder()), tmpData());
    auto first = AttachmentLogic::addImage(*session, picture(1000, 500));
    auto second = AttachmentLogic::addImage(*session, picture(300, 300)); // the same second
    // The recording is written first and its path handed over. The three bytes are not playable
    // sound; addSound accepts the file all the same.
    auto sound = AttachmentLogic::addSound(*session, [&] {
        std::string recording = folder.path("recording.caf");
        platform::FileManager::defaultManager().writeAtomically(recording, {1, 2, 3});
        return recording;
    }());
    ASSERT_TRUE(first && second && sound);
    EXPECT_NE(first->path, second->path);
    // Files are named by their date to the second, so two pictures taken in the same second would
    // share a name. The second one is moved on by one second.
    EXPECT_EQ(*second->date, first->date->addingTimeInterval(1));
    // The file still lies below tmpData, so it does not count as stored yet; after the save the
    // same check gives true.
    EXPECT_FALSE(AttachmentLogic::checkIsExistingAttachment(*first));

    ASSERT_TRUE(
        AttachmentLogic::addAttachmentsAtObject(record, {first, second}, {sound}, *session));
    EXPECT_FALSE(exists(session->folder()));
    EXPECT_TRUE(exists(tmpData())); // other sessions' folders live below it
    std::string images = record->imagesFolder();
    // The images folder sits two levels below ObjectsData: first a folder for the record, then the
    // one for its pictures.
    EXPECT_EQ(platform::deletingLastPathComponent(platform::deletingLastPathComponent(images)),
              appendingPathComponent(profile(), "ObjectsData"));
    // Every stored picture makes two files with the same stem, the .png itself and its thumbnail
    // as .ppng.
    EXPECT_EQ(listing(images),
              (std::vector<std::string>{attachmentStamp(*first->date) + ".png",
                                        attachmentStamp(*first->date) + ".ppng",
                                        attachmentStamp(*second->date) + ".png",
                                        attachmentStamp(*second->date) + ".ppng"}));
    auto stored = record->imageArray();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->date, first->date);
    EXPECT_EQ(stored[1]->date, second->date);
    EXPECT_TRUE(AttachmentLogic::checkIsExistingAttachment(*stored[0]));
    ASSERT_TRUE(stored[0]->image());
    // The 1000 by 500 picture goes onto a canvas turned to 480 by 360, while the square one gets
    // the upright canvas, 360 wide.
    EXPECT_EQ(stored[0]->image()->size().width, 480); // landscape stays landscape
    EXPECT_EQ(stored[1]->image()->size().width, 360);
    ASSERT_TRUE(stored[0]->picture);
    EXPECT_EQ(stored[0]->picture->size().width, 65);
    ASSERT_EQ(record->soundArray().size(), 1u);
    EXPECT_EQ(record->soundArray()[0]->date, sound->date);

    // The list may mix pictures and sounds. The last entry has neither path nor date and must be
    // passed over without harm to the others.
    AttachmentLogic::deleteAttachmentsAtObject(
        record, {stored[0], record->soundArray()[0], std::make_shared<ImageAttachment>()});
    // The first picture's thumbnail went with it, and the second picture's two files are
    // untouched.
    EXPECT_EQ(listing(images),
              (std::vector<std::string>{attachmentStamp(*second->date) + ".png",
                                        attachmentStamp(*second->date) + ".ppng"}));
    EXPECT_TRUE(record->soundArray().empty());
}

TEST_F(AttachmentsTest, ClearingOneSessionLeavesAnotherSessionsFiles) {
    // Two forms open at the same time: what is done to one session's folder must not reach the
    // other's files.
    auto form = AttachmentLogic::beginSession();
    auto quickEntry = AttachmentLogic::beginSession();
    auto kept = AttachmentLogic::addImage(*quickEntry, picture(100, 100));
    auto dropped = AttachmentLogic::addImage(*form, picture(100, 100));
    ASSERT_TRUE(kept && dropped);
    AttachmentLogic::clearTempAttachmentDirectory(*form);
    EXPECT_FALSE(exists(*dropped->path));
    EXPECT_TRUE(exists(*kept->path));
    // A save with nothing new still clears its own session, and only that.
    ASSERT_TRUE(AttachmentLogic::addAttachmentsAtObject(record, {}, {}, *form));
    EXPECT_TRUE(exists(*kept->path));
    ASSERT_TRUE(AttachmentLogic::addAttachmentsAtObject(record, {kept}, {}, *quickEntry));
    // The session's folder goes only now, with its own save; the two calls for the other session
    // left it in place.
    EXPECT_FALSE(exists(quickEntry->folder()));
    EXPECT_EQ(record->imageArray().size(), 1u);
}

TEST_F(AttachmentsTest, PdfKeepsItsKindAndLosesItsThumbnailWithIt) {
    auto session = AttachmentLogic::beginSession();
    // The file is laid into the session folder by hand, because addImage takes a picture and not a
    // document.
    std::string images = appendingPathComponent(session->folder(), "images");
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectoryAtPath(images, true));
    auto pdf = std::make_shared<ImageAttachment>();
    pdf->path = appendingPathComponent(images, "scan.PDF");
    pdf->date = platform::Date(1367409780);
    // The thumbnail comes along as the attachment's picture, and the save writes it next to the
    // document as a .ppng file.
    pdf->picture = picture(65, 65);
    ASSERT_TRUE(platform::FileManager::defaultManager().writeAtomically(
        *pdf->path, platform::bytesFromString("%PDF-1.4")));
    ASSERT_TRUE(AttachmentLogic::addAttachmentsAtObject(record, {pdf}, {}, *session));
    // The name "scan" is lost on saving: the stem is the stamp of the date, and the ending is
    // written in lower case whatever it was before.
    std::string stem = appendingPathComponent(record->imagesFolder(), attachmentStamp(*pdf->date));
    EXPECT_TRUE(exists(stem + ".pdf"));
    EXPECT_TRUE(exists(stem + ".ppng"));
    auto stored = record->imageArray();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0]->isPdf());
    EXPECT_EQ(stored[0]->mimeType(), "application/pdf");
    // One call takes away both the document and its thumbnail, so the folder ends up empty.
    record->removeImage(stored[0]);
    EXPECT_TRUE(listing(record->imagesFolder()).empty());
}

TEST_F(AttachmentsTest, AnAttachmentWhoseFileCannotBeWrittenIsNotAdded) {
    // Loads the list while nothing is wrong yet, so that the empty list checked at the end comes
    // from the refused additions and not from a failed load.
    record->loadImageArray();
    // The images folder cannot be made: a file stands in its place.
    std::string recordFolder = platform::deletingLastPathComponent(record->imagesFolder());
    // The record's folder must exist first, or the stream below could not create the blocking file
    // in it.
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectoryAtPath(recordFolder, true));
    // The stream is a temporary and closes at the end of the statement, so the file is on disk
    // before the additions are tried.
    std::ofstream(record->imagesFolder()) << "not a folder";
    auto photo = std::make_shared<ImageAttachment>();
    photo->setImage(picture(10, 10));
    // Both ways of adding report the failure in their own manner, one with false and the other
    // with a null pointer, and neither leaves an entry in the list.
    EXPECT_FALSE(record->addAttachmentImage(photo));
    EXPECT_EQ(record->addImage(picture(10, 10), std::nullopt), nullptr);
    EXPECT_TRUE(record->imageArray().empty());
    // Nothing to write: no file and no picture.
    platform::FileManager::defaultManager().removeItemAtPath(record->imagesFolder());
    // With the blocking file gone, the refusal can only come from the attachment, which has
    // neither a picture nor data.
    EXPECT_FALSE(record->addAttachmentImage(std::make_shared<ImageAttachment>()));
    EXPECT_TRUE(record->imageArray().empty());
}

TEST_F(AttachmentsTest, ReceivedFilesAreNamedByTheirDatesNeverByTheirPaths) {
    auto received = std::make_shared<ImageAttachment>();
    received->path = "../../../outside.pdf";
    received->date = platform::Date(1367409780);
    received->imageData = platform::bytesFromString("%PDF-1.4 received");
    // Neither the folders nor the stem of the received path reach the disk. The file goes into the
    // record's own images folder under the stamp of its date, with the ending .pdf.
    ASSERT_TRUE(record->writeImageAttachmentData(received));
    EXPECT_EQ(listing(record->imagesFolder()),
              std::vector<std::string>{attachmentStamp(*received->date) + ".pdf"});
    EXPECT_FALSE(exists(folder.path("outside.pdf")));

    auto voice = std::make_shared<AudioAttachment>();
    voice->date = platform::Date(1367409781);
    voice->soundData = platform::Bytes{1, 2, 3, 4};
    ASSERT_TRUE(record->writeAudioAttachmentData(voice));
    EXPECT_EQ(listing(record->soundsFolder()),
              std::vector<std::string>{attachmentStamp(*voice->date) + ".caf"});
    // Writing also sets the attachment's path to the new file, which is why the bytes can be read
    // back through it.
    EXPECT_EQ(platform::FileManager::defaultManager().contentsAtPath(*voice->path),
              (platform::Bytes{1, 2, 3, 4}));
    // A received copy of the same note replaces its file.
    voice->soundData = platform::Bytes{9};
    // The date is unchanged and so is the file name; the new bytes overwrite the old file instead
    // of adding a second one.
    ASSERT_TRUE(record->writeAudioAttachmentData(voice));
    EXPECT_EQ(listing(record->soundsFolder()).size(), 1u);
}

TEST_F(AttachmentsTest, ScalingFillsTheCanvasAndKeepsLandscapeWithoutCrop) {
    struct Case {
        const char* name;
        platform::Size source;
        bool crop;
        platform::Size expected;
    };
    // Without cropping, a wide source turns the 360 by 480 canvas to 480 by 360. With cropping the
    // canvas stays as asked and the source has to fill it. A square source does not count as wide
    // and keeps the upright canvas.
    for (const Case& row : {Case{"landscape without crop", {1000, 500}, false, {480, 360}},
                            Case{"landscape with crop", {1000, 500}, true, {360, 480}},
                            Case{"already the size", {360, 480}, false, {360, 480}},
                            Case{"square", {300, 300}, false, {360, 480}}}) {
        auto scaled = BaseModelObject::scale(*picture(row.source.width, row.source.height),
                                             {360, 480}, row.crop);
        ASSERT_TRUE(scaled) << row.name;
        EXPECT_EQ(scaled->size().width, row.expected.width) << row.name;
        EXPECT_EQ(scaled->size().height, row.expected.height) << row.name;
        // The picture fills the canvas: no transparent border at the corners.
        EXPECT_EQ(scaled->pixelColor(0, 0).alpha, 1) << row.name;
    }
}

TEST_F(AttachmentsTest, RecordArchiveCutsTheCountAndCarriesAttachmentBytes) {
    registerReferenceArchiveClasses();
    // The names after the first are the base classes that the archive records beside the class
    // itself.
    platform::registerArchiveClass<BaseModelObject>(
        "BaseModelObject", {"BaseGuideObject", "BaseSyncObject", "BaseObject"});
    record->setSum(12.5);
    // The fraction is chosen to tell cutting from rounding: 2.75 must arrive as 2.0, where
    // rounding would give 3. The sum keeps its fraction.
    record->setCount(2.75);
    record->setDescription("receipt");
    auto photo = record->addImage(picture(100, 100), platform::Date(1367409780));
    ASSERT_TRUE(photo);
    record->loadImageArray(); // the lists travel as held
    auto bytes =
        platform::KeyedArchiver::archivedData(record, platform::PropertyListFormat::Binary);
    // The decoder accepts the class names in this set. The reference list is widened by the record
    // and attachment classes that this archive contains.
    auto allowed = referenceArchiveClassAllowList();
    allowed.insert({"BaseModelObject", "ImageAttachment", "AudioAttachment", "Attachment"});
    auto decoded =
        platform::KeyedUnarchiver::unarchivedObject(bytes, allowed).recordAs<BaseModelObject>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->count(), 2.0);
    EXPECT_EQ(decoded->sum(), 12.5);
    EXPECT_EQ(decoded->description(), "receipt");
    EXPECT_EQ(decoded->currency()->key(), "USD");
    auto images = decoded->imageArray();
    ASSERT_EQ(images.size(), 1u);
    // The picture travels under its bare file name, without the sender's folders, which would mean
    // nothing on the receiving side.
    EXPECT_EQ(images[0]->path, attachmentStamp(*photo->date) + ".png");
    EXPECT_EQ(images[0]->date, photo->date);
    ASSERT_TRUE(images[0]->imageData);
    // The archive carries the stored file byte for byte, not a picture encoded anew.
    EXPECT_EQ(*images[0]->imageData,
              platform::FileManager::defaultManager().contentsAtPath(*photo->path));
    ASSERT_TRUE(images[0]->picture);
    ASSERT_TRUE(images[0]->image()); // made from the received bytes: no file on this side
    // The width is 360 and not the original 100 because addImage had already scaled the picture
    // before storing it.
    EXPECT_EQ(images[0]->image()->size().width, 360);
}

TEST_F(AttachmentsTest, SmallRules) {
    struct PathCase {
        const char* name;
        std::optional<std::string> path;
        bool existing;
        bool pdf;
    };
    // A path containing "tmpData" at any place, even in a file name, does not count as stored, nor
    // does an empty or absent one. The kind depends on the ending: .png in either case is a
    // picture, and what does not end so, here including .jpg and no path at all, counts as PDF.
    for (const PathCase& row :
         {PathCase{"no path", std::nullopt, false, true},
          PathCase{"empty path", std::string(), false, true},
          PathCase{"session folder", "/p/tmpData/A/images/x.png", false, false},
          PathCase{"tmpData anywhere", "/p/ObjectsData/K/tmpData.png", false, false},
          PathCase{"bare received name", "2013-05-01 14:03:00 +0200.PNG", true, false},
          PathCase{"jpg is no png", "/p/ObjectsData/K/images/x.jpg", true, true}}) {
        ImageAttachment attachment;
        attachment.path = row.path;
        EXPECT_EQ(AttachmentLogic::checkIsExistingAttachment(attachment), row.existing) << row.name;
        EXPECT_EQ(attachment.isPdf(), row.pdf) << row.name;
    }
    EXPECT_EQ(ImageAttachment().name(), "");
    struct TimeCase {
        double seconds;
        const char* text;
    };
    // Fractions of a second are cut: 3725.9 is 3600 + 120 + 5.9 and shows as 01:02:05. Hours do
    // not wrap at a day and may take a third digit, as 360000 seconds do.
    for (const TimeCase& row :
         {TimeCase{3725.9, "01:02:05"}, TimeCase{0, "00:00:00"}, TimeCase{360000, "100:00:00"}}) {
        EXPECT_EQ(AudioAttachment::timeToString(row.seconds), row.text) << row.seconds;
    }
    AudioAttachment missing;
    missing.path = folder.path("none.caf");
    // A duration of -1 stands for a file that cannot be read, which keeps it apart from a sound of
    // length 0.
    EXPECT_EQ(missing.duration(), -1);
}

TEST_F(AttachmentsTest, AFolderWithoutImagesLoadsEmptyWithoutCreatingIt) {
    // Asking must not leave traces: a record without pictures gets no folder merely because
    // someone looked.
    EXPECT_FALSE(record->hasImages());
    EXPECT_FALSE(exists(record->imagesFolder()));
    // A thumbnail that went missing is made again from the image.
    auto photo = record->addImage(picture(200, 100), std::nullopt);
    ASSERT_TRUE(photo);
    // Just the thumbnail is deleted and the picture file stays, so loading has a source to make
    // the 65 wide thumbnail from.
    platform::FileManager::defaultManager().removeItemAtPath(thumbnailPathFor(*photo->path));
    record->loadImageArray();
    ASSERT_EQ(record->imageArray().size(), 1u);
    ASSERT_TRUE(record->imageArray()[0]->picture);
    EXPECT_EQ(record->imageArray()[0]->picture->size().width, 65);
}

} // namespace
} // namespace ledrix

namespace ledrix {
namespace {

// An image attachment archive as a damaged or hostile peer could write it.
class ForgedImageAttachment : public platform::Codable {
public:
    // The one part that differs between the cases, as encoded picture bytes; the other values are
    // fixed in the encoder.
    platform::Bytes thumbnail;
    // Takes the name of the real class, so the decoder builds an ImageAttachment from these bytes
    // and its own checks come into play.
    std::string archiveClassName() const override { return "ImageAttachment"; }
    void encodeWithCoder(platform::Coder& coder) const override {
        // The keys must match those that ImageAttachment reads; a changed key there would leave
        // this test checking values that were not received.
        coder.encodeObject("../../x.png", "path");
        coder.encodeObject(platform::Date(1367409780), "date");
        coder.encodeObject(platform::bytesFromString("not an image"), "image");
        coder.encodeObject(thumbnail, "picture");
    }
    // Stays empty because the archive is decoded as ImageAttachment and not as this class.
    void initWithCoder(platform::Coder&) override {}
};

TEST_F(AttachmentsTest, ReceivedPicturesAreBoundedAndPathsCutToTheirNames) {
    for (const auto& [name, width, kept] :
         {std::tuple{"small thumbnail", 65.0, true}, std::tuple{"oversized", 5000.0, false}}) {
        auto forged = std::make_shared<ForgedImageAttachment>();
        // The picture is only 2 pixels high, so even the 5000 wide one is small in bytes, and it
        // is the width that separates the two cases.
        forged->thumbnail = picture(width, 2)->pngData();
        auto bytes =
            platform::KeyedArchiver::archivedData(forged, platform::PropertyListFormat::Binary);
        auto decoded =
            platform::KeyedUnarchiver::unarchivedObject(bytes, {"ImageAttachment", "Attachment"})
                .recordAs<ImageAttachment>();
        // An oversized thumbnail costs the attachment its thumbnail and nothing more: the object
        // itself is still decoded.
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(decoded->picture != nullptr, kept) << name;
        // Of "../../x.png" only the last component is left, so the path cannot lead out of a
        // folder it is later joined to.
        EXPECT_EQ(decoded->path, std::optional<std::string>("x.png")) << name;
        EXPECT_EQ(decoded->image(), nullptr) << name; // the bytes are no picture
    }
}

TEST_F(AttachmentsTest, NewPicturesAndSoundsAreCountedInTheUsageLog) {
    // Reads the whole log anew at each call; a log that does not exist yet counts as empty.
    auto lines = [] {
        auto bytes =
            platform::FileManager::defaultManager().contentsAtPath(platform::analyticsLogPath());
        return bytes ? std::string(platform::stringView(*bytes)) : std::string();
    };
    // The log may hold lines from earlier work, so its length is noted first and the search below
    // covers what was added after it.
    const std::size_t before = lines().size();
    auto session = AttachmentLogic::beginSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(AttachmentLogic::addImage(*session, picture(100, 100)));
    std::string recording = folder.path("voice.caf");
    platform::FileManager::defaultManager().writeAtomically(recording, {1, 2, 3});
    ASSERT_TRUE(AttachmentLogic::addSound(*session, recording));
    std::string added = lines();
    added = added.size() >= before ? added.substr(before) : added; // the log may have rotated
    EXPECT_NE(added.find("\"name\":\"AddAttachmentImage\""), std::string::npos) << added;
    EXPECT_NE(added.find("\"name\":\"AddAttachmentSound\""), std::string::npos) << added;
}

} // namespace
} // namespace ledrix
