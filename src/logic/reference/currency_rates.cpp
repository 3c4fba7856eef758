/*
 * Turns a default currency into the address of a rates query, and the reply text into code and
 * rate pairs. The two directions share no state. On the reply path parseAnswer cuts the body at
 * semicolons, splits each piece at its equals sign and keeps the pair only if isCurrencyCode and
 * rateOf both accept their half. A rejected piece is skipped and the loop goes on, so one bad pair
 * does not cost the others.
 */
#include "logic/reference/currency_rates.h"

#include "store/currency.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ledrix {

namespace {

bool isCurrencyCode(std::string_view code) {
    if (code.size() != 3) {
        return false;
    }
    for (char letter : code) {
        if (letter < 'A' || letter > 'Z') {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' ||
                             text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> rateOf(std::string_view text) {
    text = trimmed(text);
    double rate = 0;
    auto result =
        std::from_chars(text.data(), text.data() + text.size(), rate, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so the end pointer is checked as
    // well: "0.77x" would otherwise pass as 0.77. It also reads "nan" and "inf"; a NaN is neither
    // below 1e-9 nor above 1e9, so only isfinite keeps it out.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(rate) || rate < 1e-9 || rate > 1e9) {
        return std::nullopt;
    }
    return rate;
}

} // namespace

std::string CurrencyRates::requestAddress(std::string_view serviceAddress,
                                          const Currency& defaultCurrency,
                                          std::optional<double> euroRate) {
    while (!serviceAddress.empty() && serviceAddress.back() == '/') {
        serviceAddress.remove_suffix(1);
    }
    std::string address =
        std::string(serviceAddress) + kPath + "?currency=" + defaultCurrency.key();
    if (!defaultCurrency.isGeneral()) {
        char rate[64];
        auto result = std::to_chars(rate, rate + sizeof rate, euroRate.value_or(0.0),
                                    std::chars_format::fixed, 4);
        address += "&rate=" + std::string(rate, result.ptr);
    }
    return address;
}

std::vector<CurrencyRate> CurrencyRates::parseAnswer(std::string_view body) {
    std::vector<CurrencyRate> rates;
    while (!body.empty()) {
        auto end = body.find(';');
        std::string_view piece = body.substr(0, end);
        // A last pair without a closing semicolon counts too: with `end` at npos the piece is the
        // whole remainder, and the emptied body ends the loop.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        auto equals = piece.find('=');
        if (equals == std::string_view::npos ||
            piece.find('=', equals + 1) != std::string_view::npos) {
            continue;
        }
        std::string_view code = trimmed(piece.substr(0, equals));
        auto rate = rateOf(piece.substr(equals + 1));
        if (!isCurrencyCode(code) || !rate) {
            continue;
        }
        rates.push_back({std::string(code), *rate});
    }
    return rates;
}

} // namespace ledrix
