// The shadows' blur gives, byte for byte, what three plain box passes give: the reference below
// is the straightforward form (a running sum along each row, then one per column over a copy),
// checked over sizes, radii, row strides and masks dense, sparse and clear.
#include "platform/graphics/mask_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

// Blurs in place, rows first and then columns over the result of the rows. Pixels beyond the mask
// count as zero while the divisor stays the full window, so coverage fades towards the borders.
void referenceBoxPass(unsigned char* data, int width, int height, int stride, int radius) {
    // Larger radii behave exactly like 127, which limits the window to 255 pixels.
    radius = std::min(radius, 127);
    const int window = 2 * radius + 1;
    // The reciprocal in 16-bit fixed point is rounded up so that full coverage survives. For
    // radius 1 the window is 3 and the reciprocal 21846: a sum of 765 gives 255, where 21845 would
    // give 254.
    const std::uint32_t reciprocal = (65536u + window - 1) / window;
    auto divide = [&](std::uint32_t sum) {
        return static_cast<unsigned char>(std::min<std::uint32_t>(255, (sum * reciprocal) >> 16));
    };
    // The window still needs original values to the left after those pixels have been overwritten,
    // so sums are taken from a copy of the row.
    std::vector<unsigned char> copy(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::memcpy(copy.data(), row, width);
        std::uint32_t sum = 0;
        // The window of pixel 0 holds only pixels 0 to radius; the loop below then slides it by
        // one after each write.
        for (int x = 0; x <= radius && x < width; ++x)
            sum += copy[x];
        for (int x = 0; x < width; ++x) {
            row[x] = divide(sum);
            if (x - radius >= 0)
                sum -= copy[x - radius];
            if (x + radius + 1 < width)
                sum += copy[x + radius + 1];
        }
    }
    // The copy now holds the row-blurred mask with its padding, so it is indexed by stride. This
    // reads stride * height bytes, including the padding of the last row.
    copy.assign(data, data + static_cast<size_t>(stride) * height);
    std::vector<std::uint32_t> sums(static_cast<size_t>(width), 0);
    auto rowOf = [&](int y) { return copy.data() + static_cast<std::ptrdiff_t>(y) * stride; };
    for (int y = 0; y <= radius && y < height; ++y)
        for (int x = 0; x < width; ++x)
            sums[x] += rowOf(y)[x];
    for (int y = 0; y < height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x)
            row[x] = divide(sums[x]);
        // Row y is written before its window moves on: row y - radius leaves the sums and row y +
        // radius + 1 enters, each only if it exists.
        if (y - radius >= 0)
            for (int x = 0; x < width; ++x)
                sums[x] -= rowOf(y - radius)[x];
        if (y + radius + 1 < height)
            for (int x = 0; x < width; ++x)
                sums[x] += rowOf(y + radius + 1)[x];
    }
}

void referenceBlur(unsigned char* data, int width, int height, int stride, int radius) {
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    // Each pass rounds down to whole bytes before the next reads them, so a single pass with a
    // combined kernel could differ in the last bit.
    for (int pass = 0; pass < 3; ++pass)
        referenceBoxPass(data, width, height, stride, radius);
}

enum class MaskKind { Random, Sparse, ThinLines, Clear, Opaque };

// A mask with its padding bytes (between a row's end and the next row) set to a marker.
std::vector<unsigned char> makeMask(MaskKind kind, int width, int height, int stride,
                                    std::mt19937& random) {
    // Whole buffers are compared later, so a write into the padding shows up as a changed marker.
    std::vector<unsigned char> mask(static_cast<size_t>(stride) * height, 0x5a);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char& v = mask[static_cast<size_t>(y) * stride + x];
            switch (kind) {
            case MaskKind::Random:
                v = static_cast<unsigned char>(random());
                break;
            case MaskKind::Sparse:
                v = random() % 29 == 0 ? 255 : 0;
                break;
            case MaskKind::ThinLines: // a zigzag two rows thick every 9 rows, clear between
                // The offset (x / 3) % 4 steps through 0 to 3, so rows 5 to 8 of each nine stay
                // clear. At x = 4 the offset is 1: rows 1 and 2 hold 160 + 4 = 164.
                v = (y % 9 == (x / 3) % 4 || y % 9 == (x / 3) % 4 + 1) ? 160 + x % 96 : 0;
                break;
            case MaskKind::Clear:
                v = 0;
                break;
            case MaskKind::Opaque:
                v = 255;
                break;
            }
        }
    return mask;
}

TEST(GraphicsMaskBlur, GivesTheBytesOfThreePlainBoxPasses) {
    struct Size {
        int width, height;
        bool everyRadius; // 0 … 127 and beyond, or a few
    };
    const Size sizes[] = {{1, 1, false},   {1, 9, false},   {7, 1, false},   {2, 3, false},
                          {16, 16, false}, {17, 5, true},   {33, 40, false}, {158, 73, false},
                          {101, 12, true}, {40, 130, false}};
    const MaskKind kinds[] = {MaskKind::Random, MaskKind::Sparse, MaskKind::ThinLines,
                              MaskKind::Clear, MaskKind::Opaque};
    // The fixed seed makes runs repeatable, while the generator carries on from case to case and
    // so varies the random masks.
    std::mt19937 random(52);
    for (const Size& size : sizes) {
        // 127, 128 and 400 straddle the radius limit, and many of these windows are wider than the
        // mask itself.
        std::vector<int> radii = {0, 1, 2, 3, 5, 8, 31, 127, 128, 400};
        if (size.everyRadius) {
            radii.clear();
            for (int radius = 0; radius <= 130; ++radius)
                radii.push_back(radius);
        }
        // Tight rows, rows padded to four bytes as cairo makes them, and a wide odd padding.
        const int strides[] = {size.width, (size.width + 3) / 4 * 4, size.width + 13};
        for (int stride : strides)
            for (MaskKind kind : kinds)
                for (int radius : radii) {
                    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 " stride " + std::to_string(stride) + " kind " +
                                 std::to_string(static_cast<int>(kind)) + " radius " +
                                 std::to_string(radius));
                    auto expected = makeMask(kind, size.width, size.height, stride, random);
                    // Both blurs work in place, so each gets its own buffer with identical
                    // starting bytes.
                    auto blurred = expected;
                    referenceBlur(expected.data(), size.width, size.height, stride, radius);
                    blurMaskByBoxes(blurred.data(), size.width, size.height, stride, radius);
                    ASSERT_EQ(blurred, expected);
                }
    }
}

TEST(GraphicsMaskBlur, LeavesTheMaskAloneWithNothingToBlur) {
    std::vector<unsigned char> mask(12, 7);
    // In turn: no width, no height, zero radius and negative radius. The 12 bytes are three rows
    // of stride 4, and all must still be 7 after the four calls.
    for (auto [width, height, radius] :
         {std::array{0, 3, 2}, std::array{4, 0, 2}, std::array{4, 3, 0}, std::array{4, 3, -5}})
        blurMaskByBoxes(mask.data(), width, height, 4, radius);
    EXPECT_EQ(mask, std::vector<unsigned char>(12, 7));
}

} // namespace
} // namespace platform
