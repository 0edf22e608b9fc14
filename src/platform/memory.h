// How the process's allocator deals with large blocks.
#pragma once

namespace zel {

// Blocks of 1 MiB and more (decoded images, font atlases, the textures a software renderer
// keeps) are mapped apart and go back to the system when freed. glibc's malloc otherwise raises
// the size from which it maps a block apart to the largest such block freed so far: after the
// first large buffer is freed the next ones come from the arenas, and an arena keeps a freed
// top below a limit that rose with it (an arena of another thread than the first keeps it for
// good; malloc_trim does not reach it). Call before the large buffers are made. Windows:
// nothing; the heap gives blocks of that size back on free.
void mapLargeBlocksApart();

}  // namespace zel
