// Helpers on lists of records and values that the whole program uses: look-ups that never fail
// on a bad index, copies with an element added or removed, sorting of records by date, name or
// display order, and the locked list of records kept one per primary key.
//
//   auto second = arrayObjectAtIndex(accounts, 1);              // nullptr past the end
//   auto newest = sortedByDate(transactions, false);            // equal dates by primary key
//   RecordArray<Payee> cache;
//   cache.addObjectIfNeed(payee);                               // replaces the same key
//
// Elements compare as C++ values compare: records (shared pointers) by identity, texts and
// numbers by value. Lists passed by value or const reference are the caller's own; a list other
// threads use is a RecordArray, whose operations hold its own recursive lock and walk a snapshot.
#pragma once

#include "store/base_object.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ledrix {

// The index that stands for "not found".
inline constexpr std::size_t kNotFound = 2147483647;

template <class T> std::size_t arrayIndexOfObject(const std::vector<T>& array, const T& object) {
    const auto found = std::find(array.begin(), array.end(), object);
    return found == array.end() ? kNotFound : static_cast<std::size_t>(found - array.begin());
}

// The element, or an empty element (nullptr for records) for an index outside the array.
template <class T> T arrayObjectAtIndex(const std::vector<T>& array, std::size_t index) {
    return index < array.size() ? array[index] : T{};
}

// A copy with the object appended; the array itself for an empty record pointer.
template <class T> std::vector<T> addArrayObject(const std::vector<T>& array, const T& object) {
    std::vector<T> result = array;
    if constexpr (std::is_constructible_v<bool, T>) {
        if (!object) {
            return result;
        }
    }
    result.push_back(object);
    return result;
}

template <class T>
std::vector<T> addArrayObjectsFromArray(const std::vector<T>& array, const std::vector<T>& other) {
    std::vector<T> result = array;
    result.insert(result.end(), other.begin(), other.end());
    return result;
}

// A copy without the first element equal to the object.
template <class T> std::vector<T> removeObject(const std::vector<T>& array, const T& object) {
    std::vector<T> result = array;
    const auto found = std::find(result.begin(), result.end(), object);
    if (found != result.end()) {
        result.erase(found);
    }
    return result;
}

// A copy sorted by each record's date(); between records of equal dates the smaller primary key
// comes first, so lists of the same records always show in the same order.
template <class Record>
std::vector<std::shared_ptr<Record>> sortedByDate(const std::vector<std::shared_ptr<Record>>& array,
                                                  bool ascending) {
    std::vector<std::shared_ptr<Record>> result = array;
    std::stable_sort(result.begin(), result.end(), [ascending](const auto& a, const auto& b) {
        if (!a || !b) {
            return static_cast<bool>(b) && !a;
        }
        const auto dateA = a->date();
        const auto dateB = b->date();
        if (dateA != dateB) {
            return ascending ? dateA < dateB : dateB < dateA;
        }
        if constexpr (std::is_base_of_v<BaseObject, Record>) {
            return a->primaryKey() < b->primaryKey();
        } else {
            return false;
        }
    });
    return result;
}

// A copy sorted by each record's name(), compared as plain text.
template <class Record>
std::vector<std::shared_ptr<Record>> sortedByName(const std::vector<std::shared_ptr<Record>>& array,
                                                  bool ascending) {
    std::vector<std::shared_ptr<Record>> result = array;
    std::stable_sort(result.begin(), result.end(), [ascending](const auto& a, const auto& b) {
        if (!a || !b) {
            return static_cast<bool>(b) && !a;
        }
        return ascending ? a->name() < b->name() : b->name() < a->name();
    });
    return result;
}

// A copy sorted by each record's indexNumber() (display order).
template <class Record>
std::vector<std::shared_ptr<Record>>
sortedByIndex(const std::vector<std::shared_ptr<Record>>& array, bool ascending) {
    std::vector<std::shared_ptr<Record>> result = array;
    std::stable_sort(result.begin(), result.end(), [ascending](const auto& a, const auto& b) {
        if (!a || !b) {
            return static_cast<bool>(b) && !a;
        }
        return ascending ? a->indexNumber() < b->indexNumber()
                         : b->indexNumber() < a->indexNumber();
    });
    return result;
}

// Only the inner lists that have at least one element, in order.
template <class T>
std::vector<std::vector<T>> arrayWithOutZeroArray(const std::vector<std::vector<T>>& arrays) {
    std::vector<std::vector<T>> result;
    for (const auto& inner : arrays) {
        if (!inner.empty()) {
            result.push_back(inner);
        }
    }
    return result;
}

// A list of records shared between threads, guarded by its own recursive lock (a caller already
// holding it through withLock may call the other operations again). It holds at most one record
// per primary key when filled through addObjectIfNeed: the one added last.
template <class Record> class RecordArray {
public:
    using Pointer = std::shared_ptr<Record>;

    RecordArray() = default;
    explicit RecordArray(std::vector<Pointer> records) : records_(std::move(records)) {}

    std::vector<Pointer> snapshot() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }

    // Runs `work` on the list with the lock held.
    template <class Work> auto withLock(Work&& work) {
        std::lock_guard lock(mutex_);
        return std::forward<Work>(work)(records_);
    }

    bool containsObjectByPrimaryKey(std::string_view key) const {
        return objectByPrimaryKey(key) != nullptr;
    }

    Pointer objectByPrimaryKey(std::string_view key) const {
        for (const Pointer& record : snapshot()) {
            if (record && record->primaryKey() == key) {
                return record;
            }
        }
        return nullptr;
    }

    // Appends the record unless it is null. Locked like every other change of the list, as the
    // list may be read on another thread at that moment.
    void addMutableArrayObject(const Pointer& record) {
        if (!record) {
            return;
        }
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    }

    // Removes every occurrence of this very record.
    void removeObjectIfNeed(const Pointer& record) {
        std::lock_guard lock(mutex_);
        std::erase(records_, record);
    }

    // Removes every record with the key; true when one or more were removed.
    bool removeObjectByPrimaryKey(std::string_view key) {
        std::lock_guard lock(mutex_);
        return std::erase_if(records_, [key](const Pointer& record) {
                   return record && record->primaryKey() == key;
               }) > 0;
    }

    // Nothing for null or a record already listed; otherwise every record with the same primary
    // key leaves the list and this one is appended.
    void addObjectIfNeed(const Pointer& record) {
        if (!record) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (std::find(records_.begin(), records_.end(), record) != records_.end()) {
            return;
        }
        std::erase_if(records_, [&record](const Pointer& listed) {
            return listed && listed->primaryKey() == record->primaryKey();
        });
        records_.push_back(record);
    }

private:
    mutable std::recursive_mutex mutex_;
    std::vector<Pointer> records_;
};

} // namespace ledrix
