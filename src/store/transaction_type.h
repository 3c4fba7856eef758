// TransactionType: one of the nine built-in kinds of transaction (expense, income, transfer ...).
// The same nine rows with the same fixed keys exist in every profile database; the user may change
// their icons, never their names, which always come from the identifier in the chosen language.
//
//   TransactionType::primaryKeyForIndentifier(7);   // the opening balance's fixed key
//   type->resolveIncomeExpense();                    // -1 expense, +1 income, 0 transfer
#pragma once

#include "store/base_object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ledrix {

class TransactionTypeLogic;

// The fixed properties of the nine kinds, by identifier.
struct BuiltInTransactionType {
    std::int32_t identifier;
    std::string_view primaryKey;
    std::string_view nameKey;
    std::int32_t sign;
    bool system;
    bool income;
    std::string_view imageName; // the icon a new database stores
};

class TransactionType : public BaseGuideObject {
public:
    using Logic = TransactionTypeLogic;
    using BaseGuideObject::BaseGuideObject;
    std::string className() const override { return "TransactionType"; }

    static constexpr std::int32_t kTypeCount = 9;
    // The fixed key of the opening-balance kind (identifier 7).
    static constexpr const char* kOpeningBalanceKey = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
    // The built-in kind of an identifier, none outside 0 to 8.
    static const BuiltInTransactionType* builtIn(std::int32_t identifier);
    // The localised name of 0 to 8, "" for any other value.
    static std::string nameForIdentifier(std::int32_t identifier);
    // The fixed key of 0 to 8, none for any other value.
    static std::optional<std::string> primaryKeyForIndentifier(std::int32_t identifier);

    std::int32_t identifier() const { return identifier_; }
    void setIdentifier(std::int32_t identifier) { identifier_ = identifier; }
    // Always the localised name of the identifier: the stored name is never consulted.
    std::string name() const { return nameForIdentifier(identifier_); }
    std::int32_t resolveIncomeExpense() const;
    bool isSystemTransactionType() const;
    bool isIncome() const;

    // The base keys, then "identifier".
    void encodeWithCoder(platform::Coder& coder) const override;
    void initWithCoder(platform::Coder& coder) override;

private:
    std::int32_t identifier_ = 0;
};

} // namespace ledrix
