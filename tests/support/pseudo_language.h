// A second language for the tests of the language choice: a pseudo-language whose texts are the
// English ones with accented letters in brackets ("[Ácçóúñţš]"), so a test can tell at a glance
// which texts followed the change. It is made from the English table into a temporary folder and
// added to the program's bundle for the scope's life; no shipped translation is needed.
//
//   test::ScopedPseudoLanguage pseudo;
//   setLanguage(pseudo.code());
//   EXPECT_EQ(localizedString("AboutButtonTitle"), pseudo.text("AboutButtonTitle"));
#pragma once

#include <string>

namespace ledrix::test {

class ScopedPseudoLanguage {
public:
    // The pseudo-locale code of accented English.
    static constexpr const char* kCode = "en-XA";

    ScopedPseudoLanguage();
    ~ScopedPseudoLanguage();
    ScopedPseudoLanguage(const ScopedPseudoLanguage&) = delete;
    ScopedPseudoLanguage& operator=(const ScopedPseudoLanguage&) = delete;

    const char* code() const { return kCode; }
    // The pseudo text of an English text (format markers such as "%@" kept).
    static std::string pseudoText(const std::string& english);
    // The pseudo text of a key's English text.
    static std::string text(const std::string& key);

private:
    std::string folder_;
};

} // namespace ledrix::test
