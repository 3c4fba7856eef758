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
    // The file manager is shared by the whole process, so its documents directory is saved before
    // being replaced and TearDown can put it back.
    void SetUp() override {
        previousDocuments_ = files_.documentsDirectory();
        files_.setDocumentsDirectory(folder_.path("Documents"));
        platform::UserDefaults::resetStandardUserDefaults();
        // The callback captures this fixture, so the token must be kept and the observer removed
        // before the fixture is destroyed.
        token_ = platform::NotificationCenter::defaultCenter().addObserverForName(
            "changeLanguage", nullptr, nullptr,
            [this](const platform::Notification&) { ++notices_; });
    }
    // The order matters. The observer goes first, since setLanguage announces a change. Choosing
    // "en" drops whatever language the test left active, but also stores that choice, so the
    // defaults are reset after it. The documents directory is restored last.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        setLanguage("en");
        platform::UserDefaults::resetStandardUserDefaults();
        files_.setDocumentsDirectory(previousDocuments_);
    }

    // Reads the saved choice straight from the user defaults, bypassing the lookup code; nullopt
    // means no language has been stored.
    std::optional<std::string> stored() const {
        return platform::UserDefaults::standardUserDefaults()->stringForKey("localizedBundle");
    }

    int notices_ = 0;

private:
    // Destroyed with the fixture, after TearDown has pointed the file manager back to the earlier
    // directory.
    test::TemporaryFolder folder_;
    platform::FileManager& files_ = platform::FileManager::defaultManager();
    std::string previousDocuments_;
    platform::NotificationCenter::ObserverToken token_ = 0;
};

// An unknown key comes back unchanged, so a missing text shows up as its key.
TEST_F(LanguageChoice, TextsFallBackToEnglishThenToTheKey) {
    EXPECT_EQ(localizedString("MarchTitle"), "March");
    EXPECT_EQ(localizedString("NoSuchKeyAnywhere"), "NoSuchKeyAnywhere");
    EXPECT_EQ(localizedString(""), "");
}

// The notice is counted by the time setLanguage returns, so the check can follow at once without
// waiting.
TEST_F(LanguageChoice, ACarriedLanguageIsStoredAndAnnounced) {
    setLanguage("en");
    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(currentLanguage(), "en");
    EXPECT_EQ(localizedBundle().language(), "en");
    EXPECT_EQ(notices_, 1);
}

// The first call stores "en" and raises the count to 1. The second finds no "xx", leaves both the
// stored value and the active bundle at "en", and still raises the count to 2.
TEST_F(LanguageChoice, AnUncarriedLanguageKeepsTheStoredChoiceButStillAnnounces) {
    setLanguage("en");
    setLanguage("xx");
    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(localizedBundle().language(), "en");
    EXPECT_EQ(localizedString("JanuaryTitle"), "January");
    EXPECT_EQ(notices_, 2);
}

// The device's list is tried in order. "pt-PT" matches neither "pt_BR" nor a plain "pt", so the
// next entry, "en", is shown. "de-AT" falls back to its language part "de", and "xx" is skipped in
// favour of "fr". "ru" has no match and no successor, which leaves English.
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
        // Checked in each round, so it also proves that the setLanguage("xx") of the round before
        // stored nothing.
        EXPECT_EQ(stored(), std::nullopt);
        // With nothing stored, this is the device's first code as written, even if no texts exist
        // for it: "pt-PT" here, while the bundle shown is "en".
        EXPECT_EQ(currentLanguage(), c.device.front());
        setLanguage("xx"); // forget any remembered bundle: texts follow the device
        EXPECT_EQ(localizedBundle().language(), c.shown);
    }
}

// The size is compared with the main bundle's own list, so adding a language needs no change here.
// The name is checked for English only, as a pair of code and name.
TEST_F(LanguageChoice, EveryCarriedLanguageIsListedInItsOwnName) {
    const std::vector<LocalizedLanguage> languages = allLocalizedArray();
    ASSERT_EQ(languages.size(), platform::Bundle::mainBundle().localizations().size());
    EXPECT_NE(std::find(languages.begin(), languages.end(), LocalizedLanguage{"en", "English"}),
              languages.end());
}

// Counted messages take each language's plural forms: French and Brazilian Portuguese say 0 and
// 1 in the singular, the others only 1; the count is written with the language's grouping.
TEST_F(LanguageChoice, CountedMessagesFollowTheLanguagesPluralRules) {
    struct Case {
        const char* language;
        std::int64_t count;
        const char* skipped;  // OfxEntriesWithoutDateSkipped
        const char* recovery; // a part of RepairLostRowsMessage
    };
    // The skipped text is compared whole, while the recovery text is only a fragment to be found
    // inside a longer message. The 1234 row covers digit grouping, giving "1,234" in English.
    const Case cases[] = {
        {"en", 1, "1 entry without a date was skipped.", "but 1 record could not"},
        {"en", 2, "2 entries without a date were skipped.", "but 2 records could not"},
        {"en", 1234, "1,234 entries without a date were skipped.", "but 1,234 records"},
        {"de", 1, "1 Eintrag ohne Datum wurde übersprungen.", "aber 1 Datensatz ließ sich"},
        {"de", 3, "3 Einträge ohne Datum wurden übersprungen.", "aber 3 Datensätze ließen"},
        {"fr", 0, "0 écriture sans date a été ignorée.", "0 enregistrement n'a pas pu"},
        {"fr", 1, "1 écriture sans date a été ignorée.", "1 enregistrement n'a pas pu"},
        {"fr", 2, "2 écritures sans date ont été ignorées.", "2 enregistrements n'ont pas"},
        {"es", 1, "Se ha omitido 1 apunte sin fecha.", "no se ha podido recuperar 1 registro."},
        {"es", 5, "Se han omitido 5 apuntes sin fecha.", "recuperar 5 registros."},
        {"pt_BR", 1, "1 lançamento sem data foi ignorado.", "1 registro não pôde ser"},
        {"pt_BR", 2, "2 lançamentos sem data foram ignorados.", "2 registros não puderam"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.count));
        // Must come before the lookups below, which take their plural rule and grouping from the
        // active language.
        setLanguage(row.language);
        EXPECT_EQ(localizedCountedString("OfxEntriesWithoutDateSkipped", row.count), row.skipped);
        // Both messages must contain the same counted phrase, so one fragment per row serves the
        // two keys.
        for (const char* key : {"RepairLostRowsMessage", "RestoredBackupRepairLostRowsMessage"}) {
            const std::string text = localizedCountedString(key, row.count);
            EXPECT_NE(text.find(row.recovery), std::string::npos) << key << ": " << text;
            // A placeholder or plural pattern left unfilled would leave one of these characters in
            // the text.
            EXPECT_EQ(text.find_first_of("{}#%"), std::string::npos) << key << ": " << text;
        }
    }
}

} // namespace
} // namespace ledrix
