/*
 * Drives the icon grid, the cropper it opens and the cropper's selection square in a headless
 * window, checking geometry, stored names and what reaches the opener. The store links the parts:
 * the grid reads the names of own icons from it, and a cropped picture ends up there under a new
 * name. A test opens the grid with the root screen as its delegate, acts by real taps or by
 * calling a handler with a button's tag, and settles the queues and animations before it looks at
 * the result. Built-in icons have tags from 101 and own icons follow from 141, so the tag alone
 * says which kind a test touches.
 */
#include "guide_screens_test_support.h"

#include "lists/icon_chooser_view_controller.h"
#include "lists/icon_picker_view_controller.h"

#include "ui/app_delegate.h"
#include "ui/image_button.h"

#include "logic/reference/payee_logic.h"
#include "store/payee.h"

#include "platform/foundation/user_defaults.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/image.h"
#include "platform/services/image_picker_controller.h"
#include "platform/services/service_folders.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/scroll_view.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

namespace ledrix {
namespace {

using test::GuideScreensTest;

// Paints an ellipse on a plain field, so no picture file is needed. At scale 1 a size in points is
// also the size in pixels, which the cropping tests rely on when they reason about proportions.
std::shared_ptr<platform::Image> paintedPicture(platform::Size size) {
    auto context = platform::GraphicsContext::makeBitmap(size, 1);
    context->setFillColor(platform::Color::rgba255(40, 120, 200));
    context->fillRect({{0, 0}, size});
    context->setFillColor(platform::Color::rgba255(240, 200, 40));
    context->fillEllipseInRect({size.width / 4, size.height / 4, size.width / 2, size.height / 2});
    return context->makeImage();
}

class IconChooserTest : public GuideScreensTest {
protected:
    std::shared_ptr<SelectImageViewController> openChooser() {
        // The delegate is set before the push, so a chosen icon's name lands in root->items. The
        // caller keeps the returned pointer, and the chooser can still be inspected after it has
        // left the stack.
        auto chooser = std::make_shared<SelectImageViewController>();
        chooser->setDelegate(root);
        push(chooser);
        return chooser;
    }
    // Writes straight to the store, past any open chooser. A chooser that is already on screen
    // shows the new icon only after loadItems().
    std::string addOwnIcon() { return store->addGuideImage(*paintedPicture({120, 120})); }
};

TEST_F(IconChooserTest, BuiltInIconsFillTenRowsAndOwnIconsFollow) {
    auto chooser = openChooser();
    ASSERT_EQ(chooser->iconButtons().size(), 40u);
    EXPECT_EQ(chooser->scrollView()->frame(), (platform::Rect{0, 45, 320, 387}));
    EXPECT_EQ(chooser->scrollView()->contentSize(), (platform::Size{320, 852}));
    // Four icons of 60 points stand in a row with gaps of 16, so the step is 76. Tag 106 has index
    // 5, which is row 1, column 1: 16 + 76 = 92 both ways.
    EXPECT_EQ(chooser->iconButtonWithTag(101)->frame(), (platform::Rect{16, 16, 60, 60}));
    EXPECT_EQ(chooser->iconButtonWithTag(106)->frame(), (platform::Rect{92, 92, 60, 60}));
    for (const auto& button : chooser->iconButtons())
        EXPECT_TRUE(button->image()) << "icon " << button->tag() << " has no picture";
    test::writeScreenshotIfAsked(*host, "icon_chooser");
    // The lowest offset is the content height less the visible height, 852 - 387 = 465, which puts
    // the last row in the second screenshot.
    chooser->scrollView()->setContentOffset({0, 852 - 387});
    settle();
    test::writeScreenshotIfAsked(*host, "icon_chooser_bottom");

    const std::string own = addOwnIcon();
    ASSERT_TRUE(DatabaseProvider::isCustomGuideImageName(own));
    chooser->loadItems();
    const auto first = chooser->iconButtonWithTag(SelectImageViewController::kFirstOwnIconTag);
    ASSERT_TRUE(first);
    // Index 40 opens row 10: 16 + 10 * 76 = 776. The content ends one step below it, at 852, which
    // was already the height with 40 icons.
    EXPECT_EQ(first->frame(), (platform::Rect{16, 776, 60, 60}));
    // The 41st icon still leaves the row after it free: the height only grows at the 44th.
    EXPECT_EQ(chooser->scrollView()->contentSize().height, 852);
    // Three more make 44 icons, which fill eleven rows. One more step is then added to keep a free
    // row at the end: 852 + 76 = 928.
    for (int i = 0; i < 3; ++i)
        addOwnIcon();
    chooser->loadItems();
    EXPECT_EQ(chooser->scrollView()->contentSize().height, 928);
}

TEST_F(IconChooserTest, TappingAnIconHandsItsNameBack) {
    const std::string own = addOwnIcon();
    auto chooser = openChooser();
    // The tap goes to the button's place in the window, so the icon has to lie in the visible part
    // of the scroll view first.
    chooser->scrollView()->scrollRectToVisible(chooser->iconButtonWithTag(117)->frame(), false);
    settle();
    ASSERT_TRUE(host->tap(*chooser->iconButtonWithTag(117)));
    settle();
    ASSERT_EQ(root->items.size(), 1u);
    // A built-in icon is named by its tag written as text. The cast needs exactly a std::string in
    // the std::any and throws for any other type.
    EXPECT_EQ(root->last<std::string>(), "117");
    // The opener keeps bare sender pointers. The comparison is sound because the local shared_ptr
    // holds the chooser after it has taken itself off the stack.
    EXPECT_EQ(root->senders.back(), chooser.get());
    EXPECT_EQ(depth(), 1u);

    auto again = openChooser();
    // Calls the handler by tag, without a tap. An own icon must come back under its stored name,
    // not under its tag as a built-in one does.
    again->buttonClick(SelectImageViewController::kFirstOwnIconTag);
    settle();
    EXPECT_EQ(root->last<std::string>(), own);
}

TEST_F(IconChooserTest, EditModeDeletesOwnIconsAfterAskingAndLeavesBuiltInOnes) {
    const std::string used = addOwnIcon();
    auto payee = std::make_shared<Payee>();
    payee->setName("Bakery");
    // A payee refers to the icon, which leads to the question about an icon in use when it is
    // deleted below.
    payee->setImageName(used);
    ASSERT_TRUE(store->getLogicForType<Payee>()->addObject(payee));
    auto chooser = openChooser();
    ASSERT_TRUE(host->tapText(localizedString("EditButtonTitle")));
    settle();
    EXPECT_TRUE(chooser->isEditing());
    EXPECT_FALSE(chooser->addButton()->isHidden());
    // The add button appears in edit mode and the grid gives up 44 points for it, 387 to 343.
    // Leaving edit mode has to give them back, as the end of the test checks.
    EXPECT_EQ(chooser->scrollView()->frame().size.height, 387 - 44);
    EXPECT_FALSE(chooser->iconButtonWithTag(141)->deleteButton()->isHidden());
    EXPECT_TRUE(chooser->iconButtonWithTag(101)->deleteButton()->isHidden());

    // In edit mode a click on a built-in icon neither chooses nor deletes: nothing reaches the
    // opener, and the chooser stays as the second screen.
    chooser->buttonClick(117);
    settle();
    EXPECT_TRUE(root->items.empty());
    EXPECT_EQ(depth(), 2u);

    // The same handler treats an own icon in edit mode as a request to delete. The icon goes only
    // after the Yes button, and then from both the store and the grid.
    chooser->buttonClick(141);
    settle();
    EXPECT_TRUE(showsKey("DeleteUsedGuideImageMessage"));
    test::writeScreenshotIfAsked(*host, "icon_chooser_delete");
    ASSERT_TRUE(host->tapText(localizedString("YesButtonTitle")));
    settle();
    EXPECT_TRUE(store->getGuideImageNameArray().empty());
    EXPECT_FALSE(chooser->iconButtonWithTag(141));

    ASSERT_TRUE(host->tapText(localizedString("DoneButtonTitle")));
    settle();
    EXPECT_FALSE(chooser->isEditing());
    EXPECT_TRUE(chooser->addButton()->isHidden());
    EXPECT_EQ(chooser->scrollView()->frame().size.height, 387);
}

TEST_F(IconChooserTest, ACroppedPictureIsStoredUnderAKeyAndShownInTheGrid) {
    auto chooser = openChooser();
    // The add button is hidden outside edit mode, so editing must begin before the button can be
    // tapped.
    chooser->setEditing(true, false);
    ASSERT_TRUE(host->tap(*chooser->addButton()));
    settle();
    auto cropper = chooser->iconPicker();
    ASSERT_TRUE(cropper);
    // The source menu comes up by itself half a second later.
    host->advance(0.6);
    settle();
    EXPECT_TRUE(showsKey("CancelButtonTitle"));
    test::writeScreenshotIfAsked(*host, "icon_cropper_sources");
    ASSERT_TRUE(cropper->sourceMenu());
    // The menu is cancelled so that the picture can be handed to the cropper directly. Cancelling
    // leaves it without a picture, and its select button therefore stays disabled.
    cropper->sourceMenu()->dismissWithClickedButtonIndex(cropper->sourceMenu()->cancelButtonIndex(),
                                                         false);
    settle();
    EXPECT_FALSE(cropper->selectItem()->isEnabled());

    cropper->showPicture(paintedPicture({900, 600}));
    settle();
    EXPECT_TRUE(cropper->selectItem()->isEnabled());
    test::writeScreenshotIfAsked(*host, "icon_cropper_picture");
    cropper->selectItem()->performAction();
    settle();
    const auto names = store->getGuideImageNameArray();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(DatabaseProvider::isCustomGuideImageName(names.front()));
    // The chooser takes in the new name by itself; unlike after addOwnIcon(), the test makes no
    // loadItems() call here.
    EXPECT_EQ(chooser->customImageNameArray(), names);
    const auto shown = chooser->iconButtonWithTag(141);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->image());
    // The source is 900 by 600, so equal sides show that the square selection was cut out and not
    // the whole picture stored.
    EXPECT_EQ(shown->image()->size().width, shown->image()->size().height);
    // The new icon is not chosen by itself.
    EXPECT_TRUE(root->items.empty());
}

// Through the platform's picker, as a person adds an icon: the source menu, the library, a
// picture that cannot be read (the picker says so and stays), then a good one, cut and stored.
TEST_F(IconChooserTest, AnIconIsCutFromAPictureOfTheLibrary) {
    const std::string pictures = documentsPath("../Pictures");
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(paintedPicture({640, 480})->writePng(pictures + "/good.png"));
    // The .png ending gets the file listed, although its content is only text. By name it comes
    // before good.png, so index 0 below is the unreadable picture and index 1 the good one.
    std::ofstream(pictures + "/broken.png") << "not a picture";
    platform::UserDefaults::standardUserDefaults()->setObject(platform::PropertyListValue(pictures),
                                                              platform::kPhotoLibraryFolderSetting);
    // The application gets its pickers from this factory, so it has to be set before a source is
    // chosen in the menu.
    app->setImagePickerFactory([] { return std::make_shared<platform::ImagePickerController>(); });

    auto chooser = openChooser();
    chooser->setEditing(true, false);
    chooser->addItemClick();
    settle();
    host->advance(0.6);
    settle();
    auto cropper = chooser->iconPicker();
    ASSERT_TRUE(cropper);
    ASSERT_TRUE(tapFrontmostKey("PhotoLibrarySourceTitle"));
    settle();
    auto picker = std::dynamic_pointer_cast<platform::ImagePickerController>(
        cropper->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->imagePaths().size(), 2u);
    picker->pickImageAtIndex(0);
    settle();
    // A failed read leaves the picker presented and the cropper empty. The alert is dismissed
    // next, and the same picker then serves the second choice.
    EXPECT_EQ(cropper->presentedViewController(), picker);
    EXPECT_FALSE(cropper->selectItem()->isEnabled());
    ASSERT_TRUE(tapFrontmost("OK"));
    settle();
    picker->pickImageAtIndex(1);
    settle();
    EXPECT_FALSE(cropper->presentedViewController());
    ASSERT_TRUE(cropper->selectItem()->isEnabled());
    cropper->selectItem()->performAction();
    settle();
    ASSERT_EQ(store->getGuideImageNameArray().size(), 1u);
    EXPECT_TRUE(chooser->iconButtonWithTag(141));
}

TEST_F(IconChooserTest, AnUnreadablePictureGivesAnAlert) {
    auto cropper = std::make_shared<UIIconPickerViewController>();
    root->presentModalViewController(cropper, false);
    settle();
    cropper->showPicture(nullptr);
    settle();
    EXPECT_TRUE(showsKey("UnreadablePictureMessage"));
    EXPECT_FALSE(cropper->selectItem()->isEnabled());
}

TEST_F(IconChooserTest, ALandscapePhotoFillsTheViewTurnedOnItsSide) {
    auto landscape =
        UIIconPickerViewController::scaleForSize(*paintedPicture({1200, 800}), {320, 460});
    // The box is turned to match a landscape picture and then filled exactly, not fitted: 1200 by
    // 800 has the ratio 1.5, while 460 by 320 has about 1.44.
    EXPECT_EQ(landscape->size(), (platform::Size{460, 320}));
    auto portrait =
        UIIconPickerViewController::scaleForSize(*paintedPicture({600, 1200}), {320, 460});
    EXPECT_EQ(portrait->size(), (platform::Size{320, 460}));

    SelectorView selector({0, 0, 320, 460});
    selector.setImageSize(landscape->size());
    const auto clip = selector.getClipRect();
    EXPECT_EQ(clip.size.width, 320);
    // The 460-point width is shrunk to the view's 320, and the height follows by the same factor:
    // 320 * 320 / 460, about 222.6. That height is also the side of the largest square that fits.
    EXPECT_NEAR(clip.size.height, 320 * 320 / 460.0, 1e-9);
    EXPECT_NEAR(selector.selectedRect().size.width, clip.size.height, 1e-9);
    const auto square = selector.selectedRect();
    EXPECT_NEAR(square.origin.y, clip.origin.y, 1e-9);
    // The square starts one point right of the exact middle: (320 - 222.6) / 2 is about 48.7, and
    // the added 2 inside the bracket makes it 49.7.
    EXPECT_NEAR(square.origin.x, (320 - clip.size.height + 2) / 2, 1e-9);
    EXPECT_LE(square.maxX(), clip.maxX());
}

class SelectorTest : public GuideScreensTest {
protected:
    void SetUp() override {
        GuideScreensTest::SetUp();
        selector = std::make_shared<SelectorView>(platform::Rect{0, 0, 320, 460});
        root->view()->addSubview(selector);
        // The picture has the view's own size, so it covers the view and the limits in these tests
        // are simply 320 and 460.
        selector->setImageSize({320, 460});
        settle();
    }
    std::shared_ptr<SelectorView> selector;
};

TEST_F(SelectorTest, PinchingKeepsTheSquareBetweenSixtyPointsAndThePicture) {
    const auto clip = selector->getClipRect();
    selector->setSelectedRect({100, 150, 100, 100});
    auto fingers = host->touchesDown({{130, 230}, {190, 230}});
    host->touchesMove(fingers, {{150, 230}, {170, 230}});
    EXPECT_EQ(selector->selectedRect().size, (platform::Size{60, 60}));
    // The fingers close from 60 points apart to 20 and then to 10. The side is already at its
    // minimum after the first move, so the second must not change it.
    host->touchesMove(fingers, {{155, 230}, {165, 230}});
    EXPECT_EQ(selector->selectedRect().size, (platform::Size{60, 60}));
    // Fingers 1100 points apart ask for far more than the picture holds. The side stops at the
    // picture's width, and the square must also be moved so that it lies wholly inside.
    host->touchesMove(fingers, {{-400, 230}, {700, 230}});
    host->touchesUp(fingers);
    EXPECT_EQ(selector->selectedRect().size.width, clip.size.width);
    EXPECT_TRUE(clip.contains(selector->selectedRect()));
}

TEST_F(SelectorTest, OneMovingFingerOfTwoDragsAndTheSquareStaysOnThePicture) {
    selector->setSelectedRect({100, 150, 100, 100});
    auto fingers = host->touchesDown({{120, 200}, {180, 200}});
    // Only the second finger moves, by (10, 10), and the square shifts by the same amount. The
    // distance between the fingers grows too, yet the side stays 100, so this is not taken for a
    // pinch.
    host->touchesMove(fingers, {{120, 200}, {190, 210}});
    EXPECT_EQ(selector->selectedRect(), (platform::Rect{110, 160, 100, 100}));
    host->touchesMove(fingers, {{120, 200}, {900, 900}});
    host->touchesUp(fingers);
    // The drag is stopped at the far corner: 320 - 100 = 220 across and 460 - 100 = 360 down.
    EXPECT_EQ(selector->selectedRect(), (platform::Rect{220, 360, 100, 100}));
}

TEST_F(IconChooserTest, AScriptedRunShowsTheChooserTexts) {
    openChooser();
    // An @ marks a key of the localized texts. The last step checks that Done brings the Edit
    // button back; an empty result means that every step passed.
    EXPECT_EQ(runScript("expect @ICONMANAGER\ntap @EditButtonTitle\nexpect @AddButtonTitle\n"
                        "tap @DoneButtonTitle\nexpect @EditButtonTitle\n"),
              "");
}

} // namespace
} // namespace ledrix
