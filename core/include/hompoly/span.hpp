// A view of contiguous elements, pointer and size: the part of C++20's
// std::span the project uses, so the code builds as C++17.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace hompoly {

template <class T>
class span {
 public:
  using element_type = T;
  using value_type = std::remove_cv_t<T>;
  using size_type = std::size_t;
  using iterator = T*;

  constexpr span() noexcept = default;
  constexpr span(T* data, std::size_t size) noexcept : data_(data), size_(size) {}
  template <std::size_t N>
  constexpr span(T (&array)[N]) noexcept : data_(array), size_(N) {}
  // From a container with data() and size() of the same element type; a
  // temporary only for a view of const elements, as std::span allows.
  template <class V,
            class = std::enable_if_t<std::is_convertible_v<decltype(std::declval<V&>().data()), T*> &&
                                     (std::is_lvalue_reference_v<V> || std::is_const_v<T>)>>
  constexpr span(V&& container) noexcept : data_(container.data()), size_(container.size()) {}
  // A span<const T> from a span<T>.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
  constexpr span(const span<U>& other) noexcept : data_(other.data()), size_(other.size()) {}

  [[nodiscard]] constexpr T* data() const noexcept { return data_; }
  [[nodiscard]] constexpr std::size_t size() const noexcept { return size_; }
  [[nodiscard]] constexpr bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] constexpr T* begin() const noexcept { return data_; }
  [[nodiscard]] constexpr T* end() const noexcept { return data_ + size_; }
  [[nodiscard]] constexpr T& operator[](std::size_t i) const noexcept { return data_[i]; }
  [[nodiscard]] constexpr T& front() const noexcept { return data_[0]; }
  [[nodiscard]] constexpr T& back() const noexcept { return data_[size_ - 1]; }
  [[nodiscard]] constexpr span first(std::size_t count) const noexcept { return {data_, count}; }
  [[nodiscard]] constexpr span subspan(std::size_t offset) const noexcept {
    return {data_ + offset, size_ - offset};
  }
  [[nodiscard]] constexpr span subspan(std::size_t offset, std::size_t count) const noexcept {
    return {data_ + offset, count};
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

template <class T, std::size_t N>
span(T (&)[N]) -> span<T>;
template <class V>
span(V&) -> span<std::remove_pointer_t<decltype(std::declval<V&>().data())>>;
template <class V>
span(const V&) -> span<std::remove_pointer_t<decltype(std::declval<const V&>().data())>>;

}  // namespace hompoly
