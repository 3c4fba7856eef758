/*
 * Checks choosing pictures from a folder, saving pictures to the album and loading picture files.
 * The picker tests build a small library folder, point the photo library setting at it, and pick
 * either by a tap or by index; a recording delegate then shows what the application would get.
 * Loading and saving finish later on the main queue, so the tests run the host until idle before
 * they look at results. The album tests save pictures and then read them back, also through the
 * picker.
 */
#include "services_fixture.h"

#include "platform/foundation/path.h"
#include "platform/graphics/image.h"
#include "platform/graphics/pdf_document.h"
#include "platform/services/image_picker_controller.h"
#include "platform/services/photo_album.h"
#include "platform/services/service_folders.h"
#include "support/sanitizers.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace ledrix::test {
namespace {

using platform::Image;
using platform::ImagePickerController;
using platform::ImagePickerControllerSourceType;
using platform::ImagePickerMediaInfo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A 40 × 20 JPEG, red on the left and blue on the right, that says in EXIF that the camera was
// turned (orientation 6: shown turned a quarter clockwise, so red ends up on top).
platform::Bytes turnedJpeg() {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 20);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded, so they are addressed by the stride and not by 40 * 3 = 120 bytes.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            guchar* p = pixels + y * stride + x * 3;
            p[0] = x < 20 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 20 ? 0 : 255;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    // The option list ends with a null pointer. High quality keeps the two halves close to pure
    // red and blue, which the colour checks with their 0.8 limit count on.
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "95", nullptr);
    g_object_unref(pixbuf);
    // The buffer was allocated by GLib: it is copied into the result and then released with
    // g_free.
    platform::Bytes jpeg(buffer, buffer + size);
    g_free(buffer);
    const platform::Bytes exif{0xFF, 0xE1, 0x00, 34,   'E',  'x',  'i',  'f',  0,
                               0,    'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
                               0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00,
                               0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The EXIF segment goes in straight after the two-byte marker that opens a JPEG file; the
    // picture data behind it stays as encoded.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// A plain picture 30 wide and 20 high, made by encoding a PNG in memory and loading it again. The
// width of 30 is what the album test looks for in the saved file.
std::shared_ptr<Image> smallPicture() {
    auto png = platform::Bytes{};
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 30, 20);
    // The pixbuf has no alpha channel, so the last byte of the colour has no effect.
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    auto image = Image::imageWithData(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer), size));
    g_free(buffer);
    return image;
}

// Answers the current form only.
struct MediaDelegate : platform::ImagePickerControllerDelegate {
    void
    imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                       const ImagePickerMediaInfo& info) override {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
    std::vector<ImagePickerMediaInfo> picked;
    int cancels = 0;
};

// Answers the older form only.
struct ImageDelegate : platform::ImagePickerControllerDelegate {
    void imagePickerControllerDidFinishPickingImage(ImagePickerController&,
                                                    const std::shared_ptr<Image>& image,
                                                    const ImagePickerMediaInfo&) override {
        images.push_back(image);
    }
    std::vector<std::shared_ptr<Image>> images;
};

class ImagePickerTest : public ServicesTest {
protected:
    // Sets up a library with two pictures, a text file and a hidden picture, of which only the
    // first two should be listed. The turned photo is written first although its name sorts
    // second, so the listing cannot simply follow the order of creation. Settings and files are in
    // place before the picker is made.
    void SetUp() override {
        ServicesTest::SetUp();
        pictures = folder.path("Pictures");
        ::mkdir(pictures.c_str(), 0700);
        defaults()->setObject(pictures, platform::kPhotoLibraryFolderSetting);
        auto& files = platform::FileManager::defaultManager();
        files.writeAtomically(pictures + "/b-turned.jpg", turnedJpeg());
        files.writeAtomically(pictures + "/a-small.PNG", smallPicture()->pngData());
        files.writeAtomically(pictures + "/notes.txt", platform::bytesFromString("not a picture"));
        files.writeAtomically(pictures + "/.hidden.png", smallPicture()->pngData());
        picker = std::make_shared<ImagePickerController>();
        delegate = std::make_shared<MediaDelegate>();
        picker->setDelegate(delegate);
    }
    void present() {
        root->presentModalViewController(picker, false);
        host->runUntilIdle();
    }
    // Looks the index up in the picker's own list, so tests that add files need not know where
    // they sort. A missing name fails the test and gives an index one past the end, because the
    // caller carries on after ADD_FAILURE.
    std::size_t indexOf(const std::string& name) {
        auto paths = picker->imagePaths();
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (platform::lastPathComponent(paths[i]) == name)
                return i;
        ADD_FAILURE() << name << " is not listed";
        return paths.size();
    }

    std::string pictures;
    std::shared_ptr<ImagePickerController> picker;
    std::shared_ptr<MediaDelegate> delegate;
};

TEST_F(ImagePickerTest, ListsThePngAndJpegFilesOfTheLibraryFolder) {
    present();
    std::vector<std::string> names;
    for (const auto& path : picker->imagePaths())
        names.push_back(platform::lastPathComponent(path));
    // Sorted by name, with the upper-case extension accepted and both the text file and the dot
    // file left out.
    EXPECT_THAT(names, ElementsAre("a-small.PNG", "b-turned.jpg"));
    EXPECT_TRUE(host->findViewWithText("Photos"));
    if (const char* shots = std::getenv("LEDRIX_SCREENSHOT_DIR"))
        host->writeScreenshot(std::string(shots) + "/image_picker.png");
}

TEST_F(ImagePickerTest, ATurnedPhotoArrivesUprightThroughTheCurrentForm) {
    present();
    // The sums give the point (120, 105), inside the second thumbnail, which is b-turned.jpg by
    // name order. The point depends on the layout of the grid and has to move with it.
    host->tap(platform::Point{4 + 79 + 37, 20 + 44 + 4 + 37}); // the second thumbnail
    host->runUntilIdle();
    ASSERT_EQ(delegate->picked.size(), 1u);
    const auto& info = delegate->picked[0];
    ASSERT_TRUE(info.originalImage);
    // Stored as 40 by 20 and handed out as 20 by 40: the turn is applied to the pixels, not left
    // for the receiver to do. The two points below lie in the middle of the upper and the lower
    // half.
    EXPECT_EQ(info.originalImage->pixelWidth(), 20);
    EXPECT_EQ(info.originalImage->pixelHeight(), 40);
    EXPECT_GT(info.originalImage->pixelColor(10, 5).red, 0.8); // red on top
    EXPECT_GT(info.originalImage->pixelColor(10, 35).blue, 0.8);
    EXPECT_FALSE(info.editedImage) << "editing is off";
    EXPECT_EQ(info.mediaType, "public.image");
}

TEST_F(ImagePickerTest, TheOlderFormHearsThePickAndEditingGivesTheMiddleSquare) {
    auto older = std::make_shared<ImageDelegate>();
    // Replaces the delegate from the set-up with one that overrides only the older method, so the
    // pick must reach it through that.
    picker->setDelegate(older);
    picker->setAllowsEditing(true);
    present();
    picker->pickImageAtIndex(indexOf("b-turned.jpg"));
    host->runUntilIdle();
    ASSERT_EQ(older->images.size(), 1u);
    // The upright photo is 20 by 40, so the largest square in its middle has sides of 20. The
    // older form gets that edited picture as its image.
    EXPECT_EQ(older->images[0]->size().width, older->images[0]->size().height);
    EXPECT_EQ(older->images[0]->size().width, 20);
}

TEST_F(ImagePickerTest, CancelIsReported) {
    present();
    ASSERT_TRUE(host->tapText("Cancel"));
    host->runUntilIdle();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_TRUE(delegate->picked.empty());
}

TEST_F(ImagePickerTest, AHugePictureArrivesScaledDown) {
#ifdef LEDRIX_TEST_THREAD_SANITIZER
    // Decoding 96 megapixels under the thread checker takes minutes; the other picker tests
    // check the picture queue's threads, the plain and address-checked builds this scaling.
    GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
    // 12000 by 8000 is 96 million pixels, far more than the picker hands out.
    platform::FileManager::defaultManager().copyItemAtPath(std::string(LEDRIX_TEST_DATA_DIR) +
                                                               "/services/huge_12000x8000.png",
                                                           pictures + "/c-huge.png");
    // Not presented: the thumbnails would decode the huge picture once more.
    picker->reloadImages();
    picker->pickImageAtIndex(indexOf("c-huge.png"));
    host->runUntilIdle();
    ASSERT_EQ(delegate->picked.size(), 1u);
    const auto& image = *delegate->picked[0].originalImage;
    // The product is formed in 64 bits, so the check itself cannot overflow.
    EXPECT_LE(std::int64_t(image.pixelWidth()) * image.pixelHeight(),
              ImagePickerController::kMaximumPixels);
    // The lower bound keeps the picture from being shrunk much more than the limit asks for; the
    // ratio stays at 12000 / 8000 = 1.5.
    EXPECT_GT(image.pixelWidth(), 7000);
    EXPECT_NEAR(double(image.pixelWidth()) / image.pixelHeight(), 1.5, 0.01);
}

TEST_F(ImagePickerTest, AnUnreadablePictureIsNotHandedOutAndAnAlertSaysSo) {
    // Only the name makes this a picture, and that is enough to be listed; the content is found to
    // be unreadable when it is picked.
    platform::FileManager::defaultManager().writeAtomically(
        pictures + "/broken.png", platform::bytesFromString("\x89PNG but not really"));
    present();
    picker->pickImageAtIndex(indexOf("broken.png"));
    host->runUntilIdle();
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_THAT(host->dumpViewTree(), HasSubstr("broken.png cannot be read"));
}

TEST_F(ImagePickerTest, SourcesAreAvailableWhenTheirFolderExistsAndTheCameraBySetting) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(
        ImagePickerControllerSourceType::PhotoLibrary));
    EXPECT_FALSE(
        ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));
    // The album folder does not exist until a first picture is saved, so this source is not
    // offered before that.
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(
        ImagePickerControllerSourceType::SavedPhotosAlbum))
        << "no picture saved yet";
    defaults()->setBool(true, platform::kCameraAvailableSetting);
    EXPECT_TRUE(
        ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera));

    // The folder setting is read at each call, so the same source turns unavailable as soon as it
    // names a missing folder. The picker can still be presented; it then lists nothing and says
    // why.
    defaults()->setObject(folder.path("missing"), platform::kPhotoLibraryFolderSetting);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(
        ImagePickerControllerSourceType::PhotoLibrary));
    picker->setSourceType(ImagePickerControllerSourceType::PhotoLibrary);
    present();
    EXPECT_TRUE(picker->imagePaths().empty());
    EXPECT_THAT(host->dumpViewTree(), HasSubstr("does not exist"));
}

TEST_F(ImagePickerTest, AnUnavailableCameraShowsAMessageAndCancelOnly) {
    picker->setSourceType(ImagePickerControllerSourceType::Camera);
    present();
    EXPECT_TRUE(picker->imagePaths().empty());
    EXPECT_TRUE(host->findViewWithText("No camera is available."));
    // With an empty list even index 0 is out of range, and picking it must do nothing.
    picker->pickImageAtIndex(0);
    host->runUntilIdle();
    EXPECT_TRUE(delegate->picked.empty());
}

class PhotoAlbumTest : public ServicesTest {};

TEST_F(PhotoAlbumTest, SavingTwiceGivesTwoFilesInTheAlbum) {
    // The Pictures folder is not created here, so saving has to make it along with the album
    // inside it.
    defaults()->setObject(folder.path("Pictures"), platform::kPhotoLibraryFolderSetting);
    std::vector<std::optional<platform::ServiceError>> results;
    auto picture = smallPicture();
    // Under this mask a file created in the ordinary way would be readable by everyone (0666
    // becomes 0644), so the check for 0600 below proves that the mode is set on purpose. The mask
    // is put back only after the host is idle, because the files may be written later than the
    // calls.
    mode_t previousMask = ::umask(022);
    // The completion writes to a local vector by reference, so the host must run until idle before
    // the test ends.
    platform::imageWriteToSavedPhotosAlbum(picture, [&](auto error) { results.push_back(error); });
    platform::imageWriteToSavedPhotosAlbum(picture, [&](auto error) { results.push_back(error); });
    EXPECT_TRUE(results.empty()) << "completions come later, on the main queue";
    host->runUntilIdle();
    ::umask(previousMask);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    auto names = platform::FileManager::defaultManager().contentsOfDirectoryAtPath(
        platform::savedPhotosAlbumDirectory());
    ASSERT_TRUE(names);
    // Two files for the same picture: the second save must pick a new name and not overwrite the
    // first.
    ASSERT_EQ(names->size(), 2u);
    for (const auto& name : *names) {
        // A picture of the books is readable by the user only, whatever the umask.
        struct stat status {};
        ASSERT_EQ(
            ::stat(platform::appendingPathComponent(platform::savedPhotosAlbumDirectory(), name)
                       .c_str(),
                   &status),
            0);
        // The mask drops the file type bits and keeps the permissions together with the set-user,
        // set-group and sticky bits.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
    }
    auto saved = Image::imageWithContentsOfFile(
        platform::appendingPathComponent(platform::savedPhotosAlbumDirectory(), names->at(1)));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelWidth(), 30);
    // The saved pictures are what the album source of the picker lists.
    ImagePickerController picker;
    picker.setSourceType(ImagePickerControllerSourceType::SavedPhotosAlbum);
    // This picker is never presented; setting the source is enough to fill its list.
    EXPECT_EQ(picker.imagePaths().size(), 2u);
}

TEST_F(PhotoAlbumTest, AnUnwritablePicturesFolderGivesTheCompletionAnError) {
    defaults()->setObject(unwritableFolder(), platform::kPhotoLibraryFolderSetting);
    std::vector<std::optional<platform::ServiceError>> results;
    platform::imageWriteToSavedPhotosAlbum(smallPicture(),
                                           [&](auto error) { results.push_back(error); });
    host->runUntilIdle();
    // The completion is called once on failure too, so a caller waiting for it is not left
    // hanging.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_NE(results[0]->code, 0);
    EXPECT_THAT(results[0]->localizedDescription, HasSubstr("could not be saved"));
}

TEST(ImageFileTest, APdfFileLoadsAsItsFirstPage) {
    TemporaryFolder folder;
    std::string path = folder.path("three.pdf");
    // The page size given here, 200 by 100, is the size the loaded picture must have. The three
    // pages are left blank, since only the size is compared.
    auto pdf = platform::PdfDocument::create(path, {0, 0, 200, 100});
    ASSERT_TRUE(pdf);
    for (int i = 0; i < 3; ++i)
        pdf->beginPage();
    // Closing finishes the file, so it has to come before the load.
    ASSERT_TRUE(pdf->close());
    auto image = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 200);
    EXPECT_EQ(image->size().height, 100);
    // A missing file gives a null picture, with no exception to catch.
    EXPECT_FALSE(Image::imageWithContentsOfFile(folder.path("missing.pdf")));
}

} // namespace
} // namespace ledrix::test
