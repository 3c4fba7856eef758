// Writes the alpha masks of the system's alerts as raw resources: for each SVG given, a file
// "<name>.raw" in the output folder holding one alpha byte per point, rows from the top, no
// header (the SVG's size in points is the mask's size).
//
//   make_alert_masks OUTPUT_DIR Alert_Frame_Alpha.svg ...
#include "platform/graphics/color.h"
#include "platform/graphics/image.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: make_alert_masks OUTPUT_DIR SVG...\n";
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    std::filesystem::create_directories(output);
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path svg(argv[i]);
        auto image = platform::Image::imageWithContentsOfFile(svg.string());
        if (!image) {
            std::cerr << "make_alert_masks: cannot read the mask '" << svg.string() << "'\n";
            return 1;
        }
        const int width = static_cast<int>(std::lround(image->size().width));
        const int height = static_cast<int>(std::lround(image->size().height));
        const double scale = image->scale();
        const int step = std::max(1, static_cast<int>(std::lround(scale)));
        std::vector<std::uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // Each point's alpha is the mean of its pixels.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double sum = 0;
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx)
                        sum += image->pixelColor(x * step + dx, y * step + dy).alpha;
                bytes.push_back(static_cast<std::uint8_t>(
                    std::lround(255.0 * sum / static_cast<double>(step * step))));
            }
        }
        const auto target = output / (svg.stem().string() + ".raw");
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "make_alert_masks: cannot write '" << target.string() << "'\n";
            return 1;
        }
    }
    return 0;
}
