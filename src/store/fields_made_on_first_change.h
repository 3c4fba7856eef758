// A group of a record's fields that most records leave empty, made on its first change: a record
// without them holds one pointer instead of the fields. Reading an unmade group gives empty
// fields; a copy of the record copies the group (never shares it).
#pragma once

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace ledrix {

template <class Fields> class FieldsMadeOnFirstChange {
public:
    FieldsMadeOnFirstChange() = default;
    FieldsMadeOnFirstChange(const FieldsMadeOnFirstChange& other) : fields_(copyOf(other)) {}
    FieldsMadeOnFirstChange& operator=(const FieldsMadeOnFirstChange& other) {
        if (this != &other)
            fields_ = copyOf(other);
        return *this;
    }
    FieldsMadeOnFirstChange(FieldsMadeOnFirstChange&&) noexcept = default;
    FieldsMadeOnFirstChange& operator=(FieldsMadeOnFirstChange&&) noexcept = default;

    const Fields& get() const {
        static const Fields kNone;
        return fields_ ? *fields_ : kNone;
    }
    Fields& toChange() {
        if (!fields_)
            fields_ = std::make_unique<Fields>();
        return *fields_;
    }
    bool isMade() const { return fields_ != nullptr; }
    void reset() { fields_.reset(); }
    void set(Fields fields) { fields_ = std::make_unique<Fields>(std::move(fields)); }
    // Gives one field its value; an empty value on an unmade group makes nothing, as it reads
    // empty already. A negative zero is a value (it is kept as given).
    template <class Value> void assign(Value Fields::*field, Value value) {
        if (!isEmpty(value) || isMade())
            toChange().*field = std::move(value);
    }

private:
    template <class Value> static bool isEmpty(const Value& value) {
        if constexpr (std::is_floating_point_v<Value>)
            return value == 0 && !std::signbit(value);
        else if constexpr (requires { value.empty(); })
            return value.empty();
        else
            return !value;
    }
    static std::unique_ptr<Fields> copyOf(const FieldsMadeOnFirstChange& other) {
        return other.fields_ ? std::make_unique<Fields>(*other.fields_) : nullptr;
    }

    std::unique_ptr<Fields> fields_;
};

} // namespace ledrix
