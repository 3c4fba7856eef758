// Each pass across a row sums it once (a running total) and takes every window as a difference
// of two totals; each pass down keeps a sum per column over the window's rows, adding the row
// that enters and taking off the one that leaves. Clear rows, common in the shadows of thin
// lines, are skipped in both. The inner loops run over blocks of 16 pixels so that the compiler
// vectorises them.
#include "platform/graphics/mask_blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

void blurMaskByBoxes(unsigned char* data, int width, int height, int stride, int radius) {
    if (radius <= 0 || width <= 0 || height <= 0 || stride < width)
        return;
    const int r = std::min(radius, 127);
    const std::uint32_t window = 2 * static_cast<std::uint32_t>(r) + 1;
    // sum · reciprocal >> 16 divides by the window to within one level; sums stay below
    // 255 · window, so the product fits 32 bits.
    const std::uint32_t reciprocal = (65536u + window - 1) / window;
    auto divide = [reciprocal](std::uint32_t sum) {
        return static_cast<unsigned char>(std::min<std::uint32_t>(255, (sum * reciprocal) >> 16));
    };
    constexpr int block = 16;
    auto rowAt = [stride](unsigned char* base, int y) {
        return base + static_cast<std::ptrdiff_t>(y) * stride;
    };
    std::vector<std::uint32_t> totals(static_cast<std::size_t>(width) + 1, 0);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(width));
    std::vector<unsigned char> before(static_cast<std::size_t>(stride) * height);
    std::vector<char> clear(static_cast<std::size_t>(height));

    for (int pass = 0; pass < 3; ++pass) {
        // Across: window [x − r, x + r] within the row.
        const std::uint32_t* t = totals.data();
        for (int y = 0; y < height; ++y) {
            unsigned char* row = rowAt(data, y);
            std::uint32_t total = 0, any = 0;
            for (int x = 0; x < width; ++x) {
                any |= row[x];
                totals[x + 1] = total += row[x];
            }
            clear[y] = any == 0;
            if (clear[y])
                continue;
            const int middleEnd = width - r; // windows wholly inside: x in [r, width − r)
            for (int x = 0; x < std::min(width, r); ++x)
                row[x] = divide(t[std::min(width, x + r + 1)]);
            int x = r;
            for (; x + block <= middleEnd; x += block)
                for (int k = 0; k < block; ++k)
                    row[x + k] = divide(t[x + k + r + 1] - t[x + k - r]);
            for (; x < middleEnd; ++x)
                row[x] = divide(t[x + r + 1] - t[x - r]);
            for (x = std::max(r, middleEnd); x < width; ++x)
                row[x] = divide(t[width] - t[x - r]);
        }

        // Down: window [y − r, y + r] within the mask, over the rows as the pass across left
        // them (kept aside, since each is overwritten before it leaves the window).
        for (int y = 0; y < height; ++y)
            if (!clear[y])
                std::memcpy(rowAt(before.data(), y), rowAt(data, y), width);
        std::fill(sums.begin(), sums.end(), 0);
        int counted = 0; // rows in the window that are not clear
        auto take = [&](int y, bool entering) {
            if (clear[y])
                return;
            const unsigned char* from = rowAt(before.data(), y);
            std::uint32_t* to = sums.data();
            int x = 0;
            if (entering) {
                ++counted;
                for (; x + block <= width; x += block)
                    for (int k = 0; k < block; ++k)
                        to[x + k] += from[x + k];
                for (; x < width; ++x)
                    to[x] += from[x];
            } else {
                --counted;
                for (; x + block <= width; x += block)
                    for (int k = 0; k < block; ++k)
                        to[x + k] -= from[x + k];
                for (; x < width; ++x)
                    to[x] -= from[x];
            }
        };
        for (int y = 0; y <= r && y < height; ++y)
            take(y, true);
        for (int y = 0; y < height; ++y) {
            unsigned char* row = rowAt(data, y);
            if (counted == 0) {
                std::memset(row, 0, width);
            } else {
                const std::uint32_t* from = sums.data();
                int x = 0;
                for (; x + block <= width; x += block)
                    for (int k = 0; k < block; ++k)
                        row[x + k] = divide(from[x + k]);
                for (; x < width; ++x)
                    row[x] = divide(from[x]);
            }
            if (y - r >= 0)
                take(y - r, false);
            if (y + r + 1 < height)
                take(y + r + 1, true);
        }
    }
}

} // namespace platform
