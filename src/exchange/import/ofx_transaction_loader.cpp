#include "exchange/import/ofx_transaction_loader.h"

#include "logic/import/ofx_transaction.h"
#include "logic/reference/payee_logic.h"
#include "logic/rules/date_with_string.h"
#include "logic/rules/string_methods.h"
#include "store/balance.h"
#include "store/payee.h"
#include "store/stored_date.h"

#include <cmath>
#include <vector>

namespace ledrix {
namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a blank between digit groups at `at` (a blank, U+00A0 or U+202F), or 0.
std::size_t groupBlankLength(std::string_view text, std::size_t at) {
    if (text[at] == ' ')
        return 1;
    if (text.substr(at, 2) == "\xC2\xA0")
        return 2;
    if (text.substr(at, 3) == "\xE2\x80\xAF")
        return 3;
    return 0;
}

// True when exactly three digits follow `at` and no further digit.
bool threeDigitGroupAt(std::string_view text, std::size_t at) {
    return at + 3 <= text.size() && isAsciiDigit(text[at]) && isAsciiDigit(text[at + 1]) &&
           isAsciiDigit(text[at + 2]) && (at + 3 == text.size() || !isAsciiDigit(text[at + 3]));
}

// Folds ASCII letters to lower case, as SQLite's LIKE compares them.
std::string foldedName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Dates that a failed reading of old used to give: they count as no date.
bool isNoDate(platform::Date date) {
    const double seconds = timeInterval(date);
    return seconds == 0 || seconds == 978307200.0 - 31644000.0;
}

} // namespace

double doubleValueOfx(std::string_view text) {
    std::string number;
    number.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        number += text[at++];
    // The number's digits and marks, blanks between digit groups left out.
    std::size_t lastComma = std::string::npos, lastPoint = std::string::npos;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isAsciiDigit(c) || c == ',' || c == '.') {
            if (c == ',')
                lastComma = number.size();
            if (c == '.')
                lastPoint = number.size();
            number += c;
            continue;
        }
        const std::size_t blank = groupBlankLength(text, at);
        if (blank > 0 && !number.empty() && isAsciiDigit(number.back()) &&
            threeDigitGroupAt(text, at + blank)) {
            at += blank - 1;
            continue;
        }
        break;
    }
    const std::string_view rest = text.substr(at);
    if (lastComma != std::string::npos && lastPoint != std::string::npos) {
        const char grouping = lastComma > lastPoint ? '.' : ',';
        std::erase(number, grouping);
    }
    for (char& c : number)
        if (c == ',')
            c = '.';
    // An exponent, when the number has one.
    if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E'))
        number.append(rest);
    return StringMethods::doubleValue(number);
}

bool OfxTransactionLoader::readsAsOfxDate(std::string_view word) {
    // Every form of an OFX date starts with a digit; most words of a bank's text do not, and
    // they need not go through the date reading.
    if (word.empty() || !isAsciiDigit(word.front()))
        return false;
    const std::optional<platform::Date> date = DateWithString::parseOfxDate(word);
    return date && !isNoDate(*date);
}

OfxTransactionLoader::PayeeDirectory::PayeeDirectory(PayeeLogic& payees) {
    // By name in byte order, so the first of a folded name is the one LIKE finds first.
    for (const auto& record : payees.getArray(true))
        if (auto payee = std::dynamic_pointer_cast<Payee>(record))
            byFoldedName_.try_emplace(foldedName(payee->name()), payee);
}

std::shared_ptr<Payee> OfxTransactionLoader::PayeeDirectory::find(std::string_view name) const {
    if (name.empty())
        return nullptr;
    const auto found = byFoldedName_.find(foldedName(name));
    return found == byFoldedName_.end() ? nullptr : found->second;
}

std::shared_ptr<Payee>
OfxTransactionLoader::PayeeDirectory::newPayee(const std::string& name) const {
    auto& made = madeByName_[name];
    if (!made) {
        made = std::make_shared<Payee>();
        made->setName(name);
    }
    return made;
}

void OfxTransactionLoader::fillPayee(OfxTransaction& row, const PayeeDirectory& payees) {
    if (row.isImported || !row.ofx || !row.transaction)
        return;
    // The transaction's fields, without making it.
    RowTransaction& transaction = row.transaction;
    transaction.setPayee(payees.find(row.ofx->PAYEE()));
    if (transaction.payee())
        return;

    std::string symbol;
    if (auto other = row.cashFlow())
        symbol = other->currencySymbol();
    std::vector<std::string_view> kept;
    std::size_t words = 0;
    bool dropped = false;
    const std::string text = row.ofx->PAYEE();
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view word(text.data() + start, end - start);
        start = end + 1;
        // Every piece between blanks counts, so a text with doubled blanks is written anew.
        ++words;
        if (word.empty())
            continue;
        const bool isMaskedCard = word.size() == 16 && word.find("++++++") == 6;
        if ((!symbol.empty() && word == symbol) || readsAsOfxDate(word) ||
            std::fabs(doubleValueOfx(word) - transaction.sum()) <
                OfxTransaction::kAmountTolerance ||
            isMaskedCard) {
            dropped = true;
            continue;
        }
        kept.push_back(word);
    }
    if (kept.size() != words) {
        std::string cleaned;
        for (const std::string_view word : kept) {
            if (!cleaned.empty())
                cleaned += ' ';
            cleaned.append(word);
        }
        row.ofx->setPAYEE(cleaned);
        transaction.setPayee(payees.find(cleaned));
    }
    if (!transaction.payee() && !row.ofx->PAYEE().empty() && !dropped) {
        transaction.setPayee(payees.newPayee(row.ofx->PAYEE()));
    }
}

} // namespace ledrix
