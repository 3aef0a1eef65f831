#include "PageMemory.h"

#include <mutex>
#include <new>
#include <vector>

// Under AddressSanitizer blocks are plain heap memory, never kept: it then
// sees every access past a picture or after its release.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVAN_PLAIN_PAGE_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVAN_PLAIN_PAGE_MEMORY 1
#endif
#endif

#if defined(__linux__) && !defined(QUORVAN_PLAIN_PAGE_MEMORY)
#define QUORVAN_MAPPED_PAGE_MEMORY 1
#include <sys/mman.h>
#endif

namespace {
#if defined(QUORVAN_PLAIN_PAGE_MEMORY)
constexpr std::size_t kSpareBlocks = 0;
#else
constexpr std::size_t kSpareBlocks = 4;
#endif

struct Spares {
  std::mutex mutex;
  std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
};
// Never destroyed: pictures held by globals give their memory back at exit.
Spares& TheSpares() {
  static Spares* spares = new Spares;
  return *spares;
}

std::uint8_t* Map(std::size_t size) {
#if defined(QUORVAN_MAPPED_PAGE_MEMORY)
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(p);
#else
  return new std::uint8_t[size];
#endif
}

void Unmap(std::uint8_t* bytes, std::size_t size) {
#if defined(QUORVAN_MAPPED_PAGE_MEMORY)
  munmap(bytes, size);
#else
  (void)size;
  delete[] bytes;
#endif
}
}  // namespace

void PageMemoryRelease::operator()(std::uint8_t* bytes) const {
  if (!bytes) return;
  if (kSpareBlocks == 0) {
    Unmap(bytes, size);
    return;
  }
  // The block given back is the likeliest to be asked for next: it stays, and
  // the one kept longest goes when there are too many.
  Spares& spares = TheSpares();
  std::pair<std::uint8_t*, std::size_t> oldest{nullptr, 0};
  {
    const std::lock_guard lock(spares.mutex);
    if (spares.blocks.size() == kSpareBlocks) {
      oldest = spares.blocks.front();
      spares.blocks.erase(spares.blocks.begin());
    }
    spares.blocks.emplace_back(bytes, size);
  }
  if (oldest.first) Unmap(oldest.first, oldest.second);
}

PageMemoryBlock AllocatePageMemory(std::size_t size) {
  Spares& spares = TheSpares();
  {
    const std::lock_guard lock(spares.mutex);
    for (auto it = spares.blocks.begin(); it != spares.blocks.end(); ++it)
      if (it->second == size) {
        std::uint8_t* bytes = it->first;
        spares.blocks.erase(it);
        return PageMemoryBlock(bytes, PageMemoryRelease{size});
      }
  }
  return PageMemoryBlock(Map(size), PageMemoryRelease{size});
}

QImage PrefaultedImage(int width, int height, QImage::Format format) {
  // Rows aligned to 32 bits, as QImage lays them out itself.
  const qsizetype bytesPerLine = ((qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32) * 4;
  if (width <= 0 || height <= 0 || bytesPerLine <= 0) return QImage(width, height, format);
  PageMemoryBlock block = AllocatePageMemory(std::size_t(bytesPerLine) * std::size_t(height));
  std::uint8_t* bytes = block.get();
  auto* owner = new PageMemoryBlock(std::move(block));
  return QImage(bytes, width, height, bytesPerLine, format, [](void* info) { delete static_cast<PageMemoryBlock*>(info); },
                owner);
}
