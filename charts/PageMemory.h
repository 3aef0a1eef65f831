#pragma once
// Memory for whole pictures and encoder buffers. Fresh memory is expensive on
// first touch (a fault per 4 KiB, and on virtual machines the host's own), so
// blocks are mapped with their pages present and, once given back, kept for
// the next picture of the same size: a renderer drawing eleven pages cycles
// through two or three blocks instead of touching eleven new ones.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>

struct PageMemoryRelease {
  std::size_t size;
  void operator()(std::uint8_t* bytes) const;  // back to the spare blocks, or unmapped
};
using PageMemoryBlock = std::unique_ptr<std::uint8_t[], PageMemoryRelease>;

// size bytes, their content undefined; throws std::bad_alloc when none is left.
// Safe to call and to release from any thread.
PageMemoryBlock AllocatePageMemory(std::size_t size);

// A picture of the size and format over such memory (its content undefined).
QImage PrefaultedImage(int width, int height, QImage::Format format);
