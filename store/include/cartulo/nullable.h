// A value that may be absent, null or given. Absent and null both mean "no value", but an
// update treats them apart: absent keeps the stored value, null clears it to NULL.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace cartulo {

template <class T>
class Nullable {
public:
    Nullable() = default;  // absent
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Nullable> && std::constructible_from<T, U &&>)
    Nullable(U&& value) : state_(State::value), value_(std::forward<U>(value)) {}
    static Nullable null() {
        Nullable n;
        n.state_ = State::null;
        return n;
    }

    bool has_value() const { return state_ == State::value; }
    explicit operator bool() const { return has_value(); }
    bool is_null() const { return state_ == State::null; }
    bool is_absent() const { return state_ == State::absent; }

    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    T value_or(T fallback) const { return has_value() ? value_ : std::move(fallback); }
    // Null and absent alike become nullopt.
    std::optional<T> to_optional() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }

    bool operator==(const Nullable&) const = default;

private:
    enum class State { absent, null, value };
    State state_ = State::absent;
    T value_{};
};

}  // namespace cartulo
