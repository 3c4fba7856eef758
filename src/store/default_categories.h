// The built-in category tree every new profile receives: 64 categories in two levels (8 income,
// 56 expense of which 13 are top-level), with fixed lower-case keys that are the same in every
// database and on every device, so that synchronisation treats a built-in category on both sides as
// one record; and the two hidden categories of imported transactions. Names are string-table keys,
// localised when a database is filled. Migration and the category logic share this table.
//
//   for (const DefaultCategory& category : defaultCategories()) {
//       insert(category.primaryKey, localizedString(category.nameKey), ...);
//   }
#pragma once

#include <span>
#include <string_view>

namespace ledrix {

struct DefaultCategory {
    std::string_view primaryKey;
    std::string_view nameKey;          // key of the name in the string table
    std::string_view imageName;        // built-in numbered icon
    int flowType;                      // 1 income, 2 expense
    std::string_view parentPrimaryKey; // empty for a top-level category
};

// The tree in insertion order: parents before their children.
std::span<const DefaultCategory> defaultCategories();

inline constexpr std::string_view kIncomeImportCategoryKey = "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593";
inline constexpr std::string_view kOutcomeImportCategoryKey =
    "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593";
inline constexpr std::string_view kIncomeImportCategoryNameKey = "CategoryIncomeImport";
inline constexpr std::string_view kOutcomeImportCategoryNameKey = "CategoryOutcomeImport";

} // namespace ledrix
