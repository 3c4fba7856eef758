// The two checks every screen relies on: each text key the code looks up has an English text,
// and each image name the code loads resolves to a picture. They read the system's sources (all
// of src/ but the platform), so a key or image added without its resource fails here.
#include "ui/custom_alert_view.h"
#include "ui/wait_view.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/locale.h"
#include "platform/graphics/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace ledrix {
namespace {

namespace fs = std::filesystem;

fs::path sourceFolder() {
    // LEDRIX_TEST_DATA_DIR is <root>/tests/ui/data.
    return fs::path(LEDRIX_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "src";
}

std::set<std::string> matchesInSources(const std::regex& pattern) {
    std::set<std::string> found;
    const fs::path platformFolder = sourceFolder() / "platform";
    for (const auto& entry : fs::recursive_directory_iterator(sourceFolder())) {
        // The platform's own examples name pictures and keys of no real screen.
        if (entry.path().string().starts_with(platformFolder.string()))
            continue;
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string contents = text.str();
        for (std::sregex_iterator it(contents.begin(), contents.end(), pattern), end; it != end;
             ++it)
            found.insert((*it)[1].str());
    }
    return found;
}

std::set<std::string> englishKeys() {
    std::set<std::string> keys;
    auto path = platform::Bundle::mainBundle().pathForResource("Localizable", "strings", "en");
    EXPECT_TRUE(path);
    if (!path)
        return keys;
    std::ifstream in(*path);
    std::string line;
    const std::regex entry(R"re(^\s*"([^"]+)"\s*=\s*"(.*)"\s*;)re");
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, entry) && !match[2].str().empty())
            keys.insert(match[1].str());
    }
    return keys;
}

TEST(Resources, EveryLookedUpKeyHasAnEnglishText) {
    std::set<std::string> used =
        matchesInSources(std::regex(R"(localizedString\(\s*"([A-Za-z0-9_]+)\")"));
    for (int kind = 0; kind < kWaitViewTypeCount; ++kind)
        used.insert(waitViewTypeKey(kind));
    ASSERT_GT(used.size(), 20u);
    const std::set<std::string> english = englishKeys();
    for (const std::string& key : used)
        EXPECT_TRUE(english.count(key)) << "no English text for the key \"" << key << "\"";
}

TEST(Resources, EveryLoadedImageNameResolves) {
    std::set<std::string> names = matchesInSources(std::regex(R"re("([A-Za-z0-9_@\-]+\.png)")re"));
    ASSERT_GT(names.size(), 15u);
    // Names the grouped cells put together from a position and a state.
    for (const char* position : {"One", "Top", "Middle", "Bottom"}) {
        names.insert(std::string("cellBack") + position + ".png");
        names.insert(std::string("cellBack") + position + "Highlighted.png");
    }
    for (const std::string& name : names)
        EXPECT_TRUE(platform::Image::imageNamed(name)) << "no image for \"" << name << "\"";
    for (const AlertMask& mask : kAlertMasks) {
        auto image = alertMaskImage(mask);
        ASSERT_TRUE(image) << "no raw mask \"" << mask.resourceName << "\"";
        EXPECT_TRUE(image->isAlphaMask());
        EXPECT_EQ(image->pixelWidth(), mask.width);
        EXPECT_EQ(image->pixelHeight(), mask.height);
    }
}

// Currency::image names its flag after the code: every ISO currency the device knows has one.
TEST(Resources, EveryCurrencyCodeHasAFlag) {
    const std::vector<std::string> codes = platform::Locale::ISOCurrencyCodes();
    ASSERT_GT(codes.size(), 150u);
    for (const std::string& code : codes) {
        auto flag = platform::Image::imageNamed(code);
        ASSERT_TRUE(flag) << "no flag for " << code;
        EXPECT_EQ(flag->size(), (platform::Size{40, 30})) << code;
    }
}

} // namespace
} // namespace ledrix
