// Images: loading SVG, PNG and JPEG (with the photo's orientation), alpha masks painting the
// fill colour, stretchable and resizable images keeping their caps, scale-and-crop and PNG
// round trips.
#include "platform/graphics/image.h"

#include "graphics_probe.h"
#include "platform/foundation/bundle.h"
#include "platform/graphics/graphics_context.h"
#include "platform/graphics/pdf_document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace platform {
namespace {

using probe::at;
using probe::isClear;
using probe::near;

const Color kImageRed = Color::rgba(1, 0, 0);
const Color kImageBlue = Color::rgba(0, 0, 1);
const Color kGreen = Color::rgba(0, 1, 0);

std::string dataFile(const char* name) {
    return (std::filesystem::path(LEDRIX_TEST_DATA_DIR) / "graphics" / name).string();
}

// A 10×10-point image: a red 3-point frame around a blue middle (the caps of a button).
std::shared_ptr<Image> framedSquare(double scale) {
    auto context = GraphicsContext::makeBitmap({10, 10}, scale);
    context->setFillColor(kImageRed);
    context->fillRect({0, 0, 10, 10});
    context->setFillColor(kImageBlue);
    context->fillRect({3, 3, 4, 4});
    return context->makeImage();
}

TEST(GraphicsImage, SvgIsRenderedAtScaleTwoWithItsDeclaredSize) {
    auto image = Image::imageWithContentsOfFile(dataFile("halves.svg"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (Size{20, 10}));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_TRUE(near(at(*image, 5, 5), kImageRed));
    EXPECT_TRUE(near(at(*image, 15, 5), kImageBlue));
}

TEST(GraphicsImage, NamedImagesFromTheBundleAreFoundByAnyOfTheirNamesAndCached) {
    const Bundle bundle({(std::filesystem::path(LEDRIX_TEST_DATA_DIR) / "graphics").string()});
    struct Case {
        const char* name;
        Size size;
        double scale;
    };
    const Case cases[] = {
        {"halves.png", {20, 10}, 2},    // an SVG stands for the PNG the screens name
        {"halves@2x.png", {20, 10}, 2}, //
        {"halves", {20, 10}, 2},        //
        {"dot.png", {2, 2}, 2},         // a bitmap at twice the scale
        {"dot", {2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image::imageNamed(c.name, bundle);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(Image::imageNamed(c.name, bundle), image); // rendered once
    }
    EXPECT_EQ(Image::imageNamed("halves", bundle), Image::imageNamed("halves.png", bundle));
    // A JPEG of the name serves too, turned by its orientation.
    ASSERT_NE(Image::imageNamed("rotated.png", bundle), nullptr);
    EXPECT_EQ(Image::imageNamed("rotated.png", bundle)->size(), (Size{4, 16}));
    EXPECT_EQ(Image::imageNamed("absent", bundle), nullptr);
}

TEST(GraphicsImage, JpegOrientationIsApplied) {
    // Stored 16×4 with red on the left, marked "rotate 90° clockwise to show".
    auto image = Image::imageWithContentsOfFile(dataFile("rotated.jpg"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (Size{4, 16}));
    EXPECT_TRUE(near(at(*image, 2, 2), kImageRed, 0.1));
    EXPECT_TRUE(near(at(*image, 2, 14), kImageBlue, 0.1));
}

TEST(GraphicsImage, UnreadableInputGivesNoImage) {
    EXPECT_EQ(Image::imageWithContentsOfFile(dataFile("missing.png")), nullptr);
    const std::uint8_t garbage[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Image::imageWithData(garbage), nullptr);
    EXPECT_EQ(Image::imageWithData({}), nullptr);
    EXPECT_EQ(Image::imageNamed("no-such-image.png"), nullptr);
    EXPECT_EQ(Image::imageNamed("../graphics/halves.svg"), nullptr);
    const std::uint8_t tooFew[5] = {};
    EXPECT_EQ(Image::imageWithAlphaBytes(3, 2, tooFew), nullptr);
}

TEST(GraphicsImage, PngRoundTrip) {
    auto original = framedSquare(2);
    const std::vector<std::uint8_t> png = original->pngData();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    auto decoded = Image::imageWithData(png, 2);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), (Size{10, 10}));
    for (Point p : {Point{1, 1}, Point{5, 5}, Point{8.5, 8.5}})
        EXPECT_TRUE(near(at(*decoded, p.x, p.y), at(*original, p.x, p.y), 0.01));
}

TEST(GraphicsImage, WritingPngFiles) {
    auto image = framedSquare(1);
    const std::string path =
        (std::filesystem::path(::testing::TempDir()) / "graphics-icon.png").string();
    std::string error;
    ASSERT_TRUE(image->writePng(path, &error)) << error;
    auto read = Image::imageWithContentsOfFile(path);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(near(at(*read, 5, 5), kImageBlue));
    std::filesystem::remove(path);

    EXPECT_FALSE(image->writePng("/nonexistent-folder/icon.png", &error));
    EXPECT_NE(error.find("/nonexistent-folder/icon.png"), std::string::npos) << error;
}

TEST(GraphicsImage, AlphaBytesPaintTheFillColourWithTheirCoverage) {
    // Rows from the top: opaque, half, nothing.
    const std::uint8_t bytes[] = {255, 255, 128, 128, 0, 0};
    auto mask = Image::imageWithAlphaBytes(2, 3, bytes);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isAlphaMask());
    auto context = GraphicsContext::makeBitmap({2, 3});
    context->setFillColor(kGreen);
    context->drawImage(*mask, {0, 0, 2, 3});
    auto image = context->makeImage();
    EXPECT_TRUE(near(at(*image, 0.5, 0.5), kGreen));
    EXPECT_TRUE(near(at(*image, 0.5, 1.5), kGreen.withAlphaComponent(0.5)));
    EXPECT_TRUE(isClear(at(*image, 0.5, 2.5)));
}

TEST(GraphicsImage, StretchedAlphaMaskPaintsAFrame) {
    // A 3×3 mask with a clear centre, stretched with one-point caps: a one-point frame in the
    // fill colour around a clear middle, however large it is drawn.
    const std::uint8_t bytes[] = {255, 255, 255, 255, 0, 255, 255, 255, 255};
    auto frame = Image::imageWithAlphaBytes(3, 3, bytes)->stretchableImage(1, 1);
    auto context = GraphicsContext::makeBitmap({40, 20}, 2);
    context->setFillColor(kImageRed);
    context->drawImage(*frame, {0, 0, 40, 20});
    auto image = context->makeImage();
    for (Point p : {Point{0.5, 0.5}, Point{20, 0.5}, Point{39.5, 19.5}, Point{0.5, 10}})
        EXPECT_TRUE(near(at(*image, p.x, p.y), kImageRed)) << p.x << "," << p.y;
    for (Point p : {Point{1.5, 1.5}, Point{20, 10}, Point{38.5, 18.5}})
        EXPECT_TRUE(isClear(at(*image, p.x, p.y))) << p.x << "," << p.y;
}

TEST(GraphicsImage, StretchableImageKeepsItsCornersUnscaled) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto button = framedSquare(scale)->stretchableImage(3, 3);
        EXPECT_EQ(button->leftCapWidth(), 3);
        EXPECT_EQ(button->topCapHeight(), 3);
        auto context = GraphicsContext::makeBitmap({100, 40}, 2);
        context->drawImage(*button, {0, 0, 100, 40});
        auto image = context->makeImage();
        // The caps keep their 3 points at every corner...
        for (Point p : {Point{2.5, 2.5}, Point{97.5, 2.5}, Point{2.5, 37.5}, Point{97.5, 37.5},
                        Point{50, 2.5}, Point{2.5, 20}})
            EXPECT_TRUE(near(at(*image, p.x, p.y), kImageRed, 0.05)) << p.x << "," << p.y;
        // ...and the blue middle column and row stretch up to them.
        for (Point p : {Point{3.5, 3.5}, Point{50, 20}, Point{96, 36}})
            EXPECT_TRUE(near(at(*image, p.x, p.y), kImageBlue, 0.05)) << p.x << "," << p.y;
    }
}

// Pieces cut at fractions of a pixel each cover the pixel of their join only in part and leave a
// faint line there. Drawn anywhere, at any size, at either scale and also shrunk below its caps,
// a flat opaque stretchable image is flat and opaque all through.
TEST(GraphicsImage, StretchedPiecesMeetWithoutSeams) {
    auto flat = GraphicsContext::makeBitmap({25, 44}, 2);
    flat->setFillColor(kImageBlue);
    flat->fillRect({0, 0, 25, 44});
    auto image = flat->makeImage()->stretchableImage(12, 12);
    struct Case {
        const char* name;
        double scale;
        Rect target;
    };
    const Case cases[] = {
        {"caps shrunk into a 40-point cell", 2, {7, 55, 286, 40}},
        {"caps shrunk at a fractional place", 2, {7.3, 10.45, 100.2, 40.1}},
        {"narrower than the caps", 2, {3.25, 2.75, 20.3, 30.6}},
        {"grown", 2, {0.7, 0.2, 120.6, 70.3}},
        {"at scale one", 1, {1.5, 2.5, 60.5, 37.5}},
        {"under a scaled transform", 2, {0, 0, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = GraphicsContext::makeBitmap({320, 120}, c.scale);
        if (std::string(c.name) == "under a scaled transform")
            context->scaleCTM(1.3, 0.9);
        context->drawImage(*image, c.target);
        auto drawn = context->makeImage();
        const AffineTransform ctm = context->getCTM();
        const Rect box = ctm.apply(c.target);
        // Every pixel wholly inside the target, one pixel in from its edges.
        const int x0 = static_cast<int>(std::ceil(box.minX() * c.scale)) + 1;
        const int x1 = static_cast<int>(std::floor(box.maxX() * c.scale)) - 1;
        const int y0 = static_cast<int>(std::ceil(box.minY() * c.scale)) + 1;
        const int y1 = static_cast<int>(std::floor(box.maxY() * c.scale)) - 1;
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        int faint = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!near(drawn->pixelColor(x, y), kImageBlue, 1.0 / 255))
                    ++faint;
        EXPECT_EQ(faint, 0);
    }
}

TEST(GraphicsImage, ResizableImageTilesOrStretchesItsMiddle) {
    // 6×2 points: caps of 2 on each side around a middle of red then blue.
    auto source = GraphicsContext::makeBitmap({6, 2});
    source->setFillColor(kGreen);
    source->fillRect({0, 0, 6, 2});
    source->setFillColor(kImageRed);
    source->fillRect({2, 0, 1, 2});
    source->setFillColor(kImageBlue);
    source->fillRect({3, 0, 1, 2});
    auto image = source->makeImage();
    const EdgeInsets caps{0, 2, 0, 2};

    auto tiled = GraphicsContext::makeBitmap({12, 2});
    tiled->drawImage(*image->resizableImage(caps, Image::ResizingMode::Tile), {0, 0, 12, 2});
    auto t = tiled->makeImage();
    const Color expectedTiles[] = {kGreen,    kGreen,     kImageRed, kImageBlue,
                                   kImageRed, kImageBlue, kImageRed, kImageBlue,
                                   kImageRed, kImageBlue, kGreen,    kGreen};
    for (int x = 0; x < 12; ++x)
        EXPECT_TRUE(near(at(*t, x + 0.5, 1), expectedTiles[x], 0.05)) << x;

    auto stretched = GraphicsContext::makeBitmap({12, 2});
    stretched->drawImage(*image->resizableImage(caps, Image::ResizingMode::Stretch), {0, 0, 12, 2});
    auto s = stretched->makeImage();
    EXPECT_TRUE(near(at(*s, 3, 1), kImageRed, 0.05));
    EXPECT_TRUE(near(at(*s, 8.5, 1), kImageBlue, 0.05));
    EXPECT_TRUE(near(at(*s, 11.5, 1), kGreen, 0.05));
}

TEST(GraphicsImage, ScaleAndCropKeepsTheCentre) {
    // 20×10 red|blue halves cropped to a 10×10 square: the middle of the picture, half each.
    auto halves = Image::imageWithContentsOfFile(dataFile("halves.svg"));
    ASSERT_NE(halves, nullptr);
    auto square = halves->scaledAndCropped({10, 10}, 1);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->size(), (Size{10, 10}));
    EXPECT_TRUE(near(at(*square, 2, 5), kImageRed, 0.05));
    EXPECT_TRUE(near(at(*square, 8, 5), kImageBlue, 0.05));

    // A wide strip: scaled by its width, cropped at the top and bottom.
    auto strip = halves->scaledAndCropped({40, 5}, 2);
    EXPECT_EQ(strip->pixelWidth(), 80);
    EXPECT_TRUE(near(at(*strip, 19, 2), kImageRed, 0.05));
    EXPECT_TRUE(near(at(*strip, 21, 2), kImageBlue, 0.05));
    EXPECT_EQ(halves->scaledAndCropped({0, 5}), nullptr);
}

TEST(GraphicsImage, DrawingPartOfAnImage) {
    auto halves = Image::imageWithContentsOfFile(dataFile("halves.svg"));
    ASSERT_NE(halves, nullptr);
    auto context = GraphicsContext::makeBitmap({10, 10});
    context->drawImagePart(*halves, {0.5, 0, 0.5, 1}, {0, 0, 10, 10});
    EXPECT_TRUE(near(at(*context->makeImage(), 1, 5), kImageBlue, 0.05));
}

TEST(GraphicsImage, ABitmapTakenOverHasThePixelsASnapshotHas) {
    // Taken with a state and a transparency layer still open: both end with the context.
    for (bool openLayer : {false, true}) {
        SCOPED_TRACE(openLayer);
        auto context = GraphicsContext::makeBitmap({30, 20}, 2);
        context->setStrokeColor(kImageRed);
        context->setLineWidth(3);
        const Point segment[] = {{2, 3}, {27, 17}};
        context->strokeLineSegments(segment);
        context->saveGState();
        context->setAlpha(0.5);
        if (openLayer)
            context->beginTransparencyLayer();
        context->setFillColor(kImageBlue);
        context->fillRect({5, 5, 12, 7});
        if (openLayer)
            context->endTransparencyLayer();
        const auto snapshot = context->makeImage();
        if (openLayer)
            context->beginTransparencyLayer();
        auto taken = GraphicsContext::takeImage(std::move(context));
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->scale(), 2);
        EXPECT_EQ(taken->pngData(), snapshot->pngData());
    }
    EXPECT_EQ(GraphicsContext::takeImage(nullptr), nullptr);
}

TEST(GraphicsImage, OneImageDrawnFromSeveralThreads) {
    // Icons are shared: screens draw them while a report draws the same ones into a PDF.
    auto icon = framedSquare(2)->stretchableImage(3, 3);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            if (t == 0) {
                auto pdf = PdfDocument::createInMemory();
                for (int i = 0; i < 10; ++i) {
                    pdf->beginPage();
                    pdf->context()->drawImage(*icon, {10, 10, 100, 40});
                }
                wrong += pdf->close() ? 0 : 1;
                return;
            }
            for (int i = 0; i < 20; ++i) {
                auto context = GraphicsContext::makeBitmap({40, 20}, 2);
                context->drawImage(*icon, {0, 0, 40, 20});
                auto image = context->makeImage();
                wrong += near(at(*image, 1, 1), kImageRed) && near(at(*image, 20, 10), kImageBlue)
                             ? 0
                             : 1;
                wrong += near(icon->pixelColor(0, 0), kImageRed) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace platform
