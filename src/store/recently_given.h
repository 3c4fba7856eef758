// The last few values a thread gave out, the latest first, for the records that share one
// immutable value among many (a statement's rows and entries alternate between a few sets of
// fields): a value found again moves to the front, and a new one pushes the oldest out.
//
//   thread_local RecentlyGiven<std::shared_ptr<const Fields>, 16> recent;
//   if (const auto* kept = recent.find([&](const auto& value) { return *value == wanted; }))
//       return *kept;
//   recent.add(made);
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ledrix {

template <class Value, std::size_t kKept> class RecentlyGiven {
public:
    // The first kept value that `matches`, moved to the front; null when none does.
    template <class Match> const Value* find(Match&& matches) {
        const auto found = std::find_if(values_.begin(), values_.end(), matches);
        if (found == values_.end())
            return nullptr;
        std::rotate(values_.begin(), found, found + 1);
        return &values_.front();
    }
    void add(Value value) {
        if (values_.size() == kKept)
            values_.pop_back();
        values_.insert(values_.begin(), std::move(value));
    }

private:
    std::vector<Value> values_;
};

} // namespace ledrix
