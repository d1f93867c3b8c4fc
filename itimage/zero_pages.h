#pragma once

// Memory that reads as zeros and costs nothing until it is written.
//
// The converters keep their song data in fixed-capacity slots sized for the
// largest module (tens of MiB), yet a typical module fills a few of them.
// An anonymous private mapping gives exactly that: the kernel backs a page
// (with zeros) only when it is first written, so a small module pays for
// the slots it fills and nothing more, and no load has to clear them.

#include <cstddef>
#include <new>
#include <type_traits>

namespace itimage {

class ZeroPages {
 public:
  // Null data() when not even a zero-filled heap block of that size could
  // be had.
  explicit ZeroPages(std::size_t bytes) noexcept;
  ~ZeroPages();
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;

  void* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;  // false: a calloc block stands in
};

// A fixed array of N records of T held in zero pages. The zero bytes are
// taken as the records' default state, so T must be a plain record whose
// every default member value is zero and that needs no destructor; it is
// never constructed, so no page is touched before it is used.
template <class T, std::size_t N>
class ZeroPageArray {
  static_assert(std::is_aggregate_v<T> && std::is_trivially_destructible_v<T> &&
                std::is_trivially_copyable_v<T>);

 public:
  ZeroPageArray() noexcept : pages_(sizeof(T) * N) {}

  // False only when the address space (and the heap) ran out.
  bool ok() const noexcept { return pages_.data() != nullptr; }
  static constexpr std::size_t size() { return N; }
  T* data() const noexcept { return std::launder(static_cast<T*>(pages_.data())); }
  T& operator[](std::size_t i) const noexcept { return data()[i]; }
  T* begin() const noexcept { return data(); }
  T* end() const noexcept { return data() + N; }

 private:
  ZeroPages pages_;
};

}  // namespace itimage
