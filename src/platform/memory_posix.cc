#include <malloc.h>

#include "platform/memory.h"

namespace zel {

// A fixed threshold also ends the raising (mallopt(3), M_MMAP_THRESHOLD).
void mapLargeBlocksApart() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

}  // namespace zel
