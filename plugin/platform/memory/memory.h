// Hints to the system's memory manager about large blocks.
#ifndef KESTREL_PLATFORM_MEMORY_MEMORY_H_
#define KESTREL_PLATFORM_MEMORY_MEMORY_H_

#include <cstddef>

namespace kestrel::memory {

// Blocks at least this large are worth a hint.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;

// Asks the system to back the block with large pages where it can: a block
// that is about to be filled from start to end then costs a page fault per
// 2 MiB instead of per 4 KiB. Only a hint; smaller blocks and systems
// without such pages are left alone.
void PreferLargePages(void* block, std::size_t bytes);

}  // namespace kestrel::memory

#endif  // KESTREL_PLATFORM_MEMORY_MEMORY_H_
