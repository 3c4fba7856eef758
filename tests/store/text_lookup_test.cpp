// Text lookup and the language chosen in the application.
#include "store/text_lookup.h"

#include "support/device_settings.h"
#include "support/temporary_folder.h"

#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

namespace ledrix {
namespace {

// A test with user defaults of its own, beside a temporary documents folder.
class LanguageChoice : public ::testing::Test {
protected:
    void SetUp() override {
        previousDocuments_ = files_.documentsDirectory();
        files_.setDocumentsDirectory(folder_.path("Documents"));
        platform::UserDefaults::resetStandardUserDefaults();
        token_ = platform::NotificationCenter::defaultCenter().addObserverForName(
            "changeLanguage", nullptr, nullptr,
            [this](const platform::Notification&) { ++notices_; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        setLanguage("en");
        platform::UserDefaults::resetStandardUserDefaults();
        files_.setDocumentsDirectory(previousDocuments_);
    }

    std::optional<std::string> stored() const {
        return platform::UserDefaults::standardUserDefaults()->stringForKey("localizedBundle");
    }

    int notices_ = 0;

private:
    test::TemporaryFolder folder_;
    platform::FileManager& files_ = platform::FileManager::defaultManager();
    std::string previousDocuments_;
    platform::NotificationCenter::ObserverToken token_ = 0;
};

TEST_F(LanguageChoice, TextsFallBackToEnglishThenToTheKey) {
    EXPECT_EQ(localizedString("MarchTitle"), "March");
    EXPECT_EQ(localizedString("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
    EXPECT_EQ(localizedString(""), "");
}

TEST_F(LanguageChoice, ACarriedLanguageIsStoredAndAnnounced) {
    setLanguage("en");
    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(currentLanguage(), "en");
    EXPECT_EQ(localizedBundle().language(), "en");
    EXPECT_EQ(notices_, 1);
}

TEST_F(LanguageChoice, AnUncarriedLanguageKeepsTheStoredChoiceButStillAnnounces) {
    setLanguage("en");
    setLanguage("xx");
    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(localizedBundle().language(), "en");
    EXPECT_EQ(localizedString("JanuaryTitle"), "January");
    EXPECT_EQ(notices_, 2);
}

TEST_F(LanguageChoice, WithoutAChoiceTheDevicesLanguagesApply) {
    struct Case {
        std::vector<std::string> device;
        const char* shown;
    };
    // Whole codes match with either separator; a language part matches a language alone.
    const Case cases[] = {{{"pt-PT", "en"}, "en"},    {{"pt-BR", "en"}, "pt_BR"},
                          {{"pt_BR", "pt"}, "pt_BR"}, {{"de-AT", "en"}, "de"},
                          {{"xx", "fr"}, "fr"},       {{"ru"}, "en"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.front());
        ScopedPreferredLanguages device(c.device);
        EXPECT_EQ(stored(), std::nullopt);
        EXPECT_EQ(currentLanguage(), c.device.front());
        setLanguage("xx"); // forget any remembered bundle: texts follow the device
        EXPECT_EQ(localizedBundle().language(), c.shown);
    }
}

TEST_F(LanguageChoice, EveryCarriedLanguageIsListedInItsOwnName) {
    const std::vector<LocalizedLanguage> languages = allLocalizedArray();
    ASSERT_EQ(languages.size(), platform::Bundle::mainBundle().localizations().size());
    EXPECT_NE(std::find(languages.begin(), languages.end(), LocalizedLanguage{"en", "English"}),
              languages.end());
}

} // namespace
} // namespace ledrix
