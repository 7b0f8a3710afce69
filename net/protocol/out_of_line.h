#pragma once
// A value kept on the heap: copies copy the value, comparisons compare it.
// A variant holds its largest record this way so that every other
// alternative stays small (a one-byte message must not cost the size of the
// largest record).

#include <memory>
#include <utility>

namespace quarrix::server::protocol {

template <class T>
class OutOfLine {
public:
    OutOfLine() : value_(std::make_unique<T>()) {}
    // Implicit, so that a record converts to its slot in the variant.
    OutOfLine(T value) : value_(std::make_unique<T>(std::move(value))) {}
    OutOfLine(const OutOfLine& other) : value_(std::make_unique<T>(*other)) {}
    OutOfLine(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const OutOfLine& other) {
        if (this != &other) value_ = std::make_unique<T>(*other);
        return *this;
    }
    OutOfLine& operator=(OutOfLine&&) noexcept = default;
    ~OutOfLine() = default;

    // A moved-from holder reads as a default record.
    const T& operator*() const { return value_ ? *value_ : Empty(); }
    T& operator*() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    const T* operator->() const { return &**this; }
    T* operator->() { return &**this; }

    friend bool operator==(const OutOfLine& a, const OutOfLine& b) { return *a == *b; }

private:
    static const T& Empty() {
        static const T empty{};
        return empty;
    }
    std::unique_ptr<T> value_;
};

}  // namespace quarrix::server::protocol
