// TransactionSearch: the matching behind the bills tab's free-text search. A text finds the
// posted and imported transactions (live rows of class type 0 or 3) whose description contains
// it, whose amounts equal the number the text starts with, or whose transaction type, category
// (or parent category), account or payee has a name, description or e-mail address containing
// it. Letters match without regard to ASCII case; "%" and "_" in the text are plain characters.
//
//   TransactionSearch search(store, "12");
//   auto keys = search.findKeys([&] { return operation.isCancelled(); });
//   if (keys) ...                                  // none when the search was cancelled
//
// The transaction logic runs it on its search queue and hands the found records to its delegate
// (TransactionLogic::searchTransactions). Each route is one statement over the matching reference
// rows, so a common word costs five statements however many categories or payees it names.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledrix {

class BaseProvider;

class TransactionSearch {
public:
    // Asked before every row of every statement and between the routes; true stops the search.
    using CancelCheck = std::function<bool()>;

    TransactionSearch(std::shared_ptr<BaseProvider> store, std::string text);

    // The number the text starts with (white space skipped, "." as decimal point, the rest
    // ignored): "12abc" reads as 12; none when the text does not start with a number.
    static std::optional<double> scanAmount(std::string_view text);
    // The LIKE pattern containing the text, for "ESCAPE '\'"; the empty text matches every value.
    static std::string likePattern(std::string_view text);

    // The primary keys of the matching transactions, each once, in the order the routes found
    // them; none when cancelled. A statement that fails adds nothing.
    std::optional<std::vector<std::string>> findKeys(const CancelCheck& isCancelled) const;

private:
    std::shared_ptr<BaseProvider> store_;
    std::string pattern_;
    std::optional<double> amount_;
};

} // namespace ledrix
