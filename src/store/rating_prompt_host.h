// What the rating timing and the day count of the settings store ask of the layers above the
// store: two counts of the open profile's books, the promotion screen and a plain alert. The
// application shell registers them at start-up; a slot nobody filled answers 0 or does nothing,
// so without them no day is counted and the rating popup is never due.
//
//   RatingPromptHost host;
//   host.transactionsCount = [] { return transactionLogic()->getTransactionsCount(); };
//   setRatingPromptHost(std::move(host));
#pragma once

#include <functional>
#include <string>

namespace ledrix {

struct RatingPromptHost {
    // TransactionLogic::getTransactionsCount of the open profile.
    std::function<int()> transactionsCount;
    // The live accounts of the open profile, all kinds together.
    std::function<int()> liveAccountCount;
    // Presents the promotion of the other editions (called on the main queue).
    std::function<void()> showGetLedrix;
    // Whether the store's review page is set up; while it is not, the rating popup is never due.
    std::function<bool()> reviewPageConfigured;
    // A plain alert with the message (called on the main queue).
    std::function<void(const std::string&)> showAlert;
};

void setRatingPromptHost(RatingPromptHost host);
RatingPromptHost ratingPromptHost();

} // namespace ledrix
