/*
 * Answers every question about a transaction kind from one constant table, with the identifier as
 * the row index. The lookups go through builtIn, which does the range check, so an unknown
 * identifier gives an empty name, no key, sign 0 or false. An object adds only its identifier to
 * the base fields, and the archive does the same.
 */
#include "store/transaction_type.h"

#include "store/text_lookup.h"

#include <array>

namespace ledrix {
namespace {

// A row's position must equal its identifier, because builtIn indexes by position and never
// compares the first column. Sign and income flag are separate facts: rows 7 and 8 have sign +1
// but are not income.
constexpr std::array<BuiltInTransactionType, TransactionType::kTypeCount> kBuiltInTypes = {{
    {0, "CEAFD00D-D319-4311-B405-A58CC28848D6", "TransactionType_0", -1, false, false, "134"},
    {1, "24715B86-D04C-48E5-9D64-97C7281ECDF4", "TransactionType_1", +1, false, true, "135"},
    {2, "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "TransactionType_2", 0, false, false, "136"},
    {3, "18FA1777-6B4C-497D-83FE-8AA32E54D470", "TransactionType_3", -1, false, false, "102"},
    {4, "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "TransactionType_4", +1, false, true, "137"},
    {5, "09867C96-F234-4B34-8A3B-E907F087D318", "TransactionType_5", +1, false, true, "135"},
    {6, "34B65126-F1C7-4093-B3A3-704AB4130CFC", "TransactionType_6", -1, false, false, "134"},
    {7, "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593", "TransactionType_7", +1, true, false, "111"},
    {8, "F9EA3B78-2BED-11DE-829A-8CA455D89593", "TransactionType_8", +1, true, false, "111"},
}};

} // namespace

const BuiltInTransactionType* TransactionType::builtIn(std::int32_t identifier) {
    // Checked before the cast, since -1 would turn into a huge index; 9 is the first value
    // rejected at the upper end.
    if (identifier < 0 || identifier >= kTypeCount) {
        return nullptr;
    }
    return &kBuiltInTypes[static_cast<std::size_t>(identifier)];
}

std::string TransactionType::nameForIdentifier(std::int32_t identifier) {
    const BuiltInTransactionType* type = builtIn(identifier);
    return type ? localizedString(type->nameKey) : std::string();
}

std::optional<std::string> TransactionType::primaryKeyForIndentifier(std::int32_t identifier) {
    const BuiltInTransactionType* type = builtIn(identifier);
    if (!type) {
        return std::nullopt;
    }
    return std::string(type->primaryKey);
}

// A result of 0 has two meanings: identifier 2 has sign 0 in the table, and 42 has no row at all.
std::int32_t TransactionType::resolveIncomeExpense() const {
    const BuiltInTransactionType* type = builtIn(identifier_);
    return type ? type->sign : 0;
}

bool TransactionType::isSystemTransactionType() const {
    const BuiltInTransactionType* type = builtIn(identifier_);
    return type && type->system;
}

bool TransactionType::isIncome() const {
    const BuiltInTransactionType* type = builtIn(identifier_);
    return type && type->income;
}

void TransactionType::encodeWithCoder(platform::Coder& coder) const {
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeInt32(identifier_, "identifier");
}

void TransactionType::initWithCoder(platform::Coder& coder) {
    BaseGuideObject::initWithCoder(coder);
    // Stored without a range check; for a value outside 0 to 8 the lookups fall back to their
    // neutral answers.
    identifier_ = coder.decodeInt32ForKey("identifier");
}

} // namespace ledrix
