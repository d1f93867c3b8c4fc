#include "zero_pages.h"

#include <sys/mman.h>

#include <cstdlib>

namespace itimage {

ZeroPages::ZeroPages(std::size_t bytes) noexcept : size_(bytes) {
  if (bytes == 0) return;
  // MAP_NORESERVE: the reservation is address space, not a promise of
  // memory for pages that may never be written.
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped != MAP_FAILED) {
    data_ = mapped;
    mapped_ = true;
    return;
  }
  data_ = std::calloc(bytes, 1);
}

ZeroPages::~ZeroPages() {
  if (data_ == nullptr) return;
  if (mapped_) {
    ::munmap(data_, size_);
  } else {
    std::free(data_);
  }
}

}  // namespace itimage
