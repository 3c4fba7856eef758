/*
 * Gives the report tree nodes, future-balance points and export rows their construction,
 * comparison, debug text and colours. A plan-against-actual node reuses the plain item with value
 * 0 and keeps its figures in two further fields, so its comparison checks those first and then
 * falls back to the plain one. A future-balance point reads and writes colours through its series
 * while that series is alive.
 */
#include "reports/report_items.h"

#include "store/transaction.h"

#include <sstream>

namespace ledrix {

ReportItem::ReportItem(std::string name, double value, platform::Color color)
    : name(std::move(name)), value(value), color(color) {}

ReportItem::ReportItem(std::string primaryKey, std::string name, double value,
                       platform::Color color)
    : BaseObject(std::move(primaryKey)), name(std::move(name)), value(value), color(color) {}

bool ReportItem::isEqualToObject(const ReportItem& other) const {
    return name == other.name && value == other.value;
}

DiagramReportItem::DiagramReportItem(std::string name, platform::Color color)
    : ReportItem(std::move(name), 0, color) {}

DiagramReportItem::DiagramReportItem(std::string primaryKey, std::string name,
                                     platform::Color color)
    : ReportItem(std::move(primaryKey), std::move(name), 0, color) {}

bool DiagramReportItem::isEqualToObject(const ReportItem& other) const {
    // A plain item fails this cast and is then compared by name and value alone.
    if (const auto* node = dynamic_cast<const DiagramReportItem*>(&other)) {
        if (node->planValue != planValue || node->factValue != factValue) {
            return false;
        }
    }
    return ReportItem::isEqualToObject(other);
}

std::string DiagramReportItem::logDescription() const {
    std::ostringstream text;
    text << name << " plan " << planValue << " fact " << factValue;
    // Descends one level: grandchildren are left out, and an empty child pointer leaves a blank
    // indented line.
    for (const auto& child : items) {
        text << "\n    ";
        if (const auto* node = dynamic_cast<const DiagramReportItem*>(child.get())) {
            text << node->name << " plan " << node->planValue << " fact " << node->factValue;
        } else if (child) {
            text << child->name << " value " << child->value;
        }
    }
    return text.str();
}

platform::Color FutureBalanceValueReportItem::color() const {
    auto series = balanceReportItem.lock();
    return series ? series->color : DateReportItem::color();
}

void FutureBalanceValueReportItem::setColor(const platform::Color& color) {
    // Writing through one point recolours the whole series, since its points read the same field.
    // The point's own colour is used once the series is gone.
    if (auto series = balanceReportItem.lock()) {
        series->color = color;
    } else {
        DateReportItem::setColor(color);
    }
}

platform::Color FutureBalanceValueReportItem::lightColor() const {
    auto series = balanceReportItem.lock();
    return series ? series->lightColor : DateReportItem::lightColor();
}

void FutureBalanceValueReportItem::setLightColor(const platform::Color& color) {
    if (auto series = balanceReportItem.lock()) {
        series->lightColor = color;
    } else {
        DateReportItem::setLightColor(color);
    }
}

ReportTransaction::ReportTransaction() : date(platform::Date::now()) {}

// An empty pointer gives a row with an empty key, date 0 and no account.
ReportTransaction::ReportTransaction(std::shared_ptr<Transaction> row)
    : BaseObject(row ? row->primaryKey() : std::string()), date(platform::Date(0)) {
    if (row) {
        date = row->date().value_or(platform::Date(0));
        cashFlow = row->cashFlow();
    }
    // Moved last because the reads above still need the pointer.
    transaction = std::move(row);
}

} // namespace ledrix
