#include "platform/memory.h"

namespace zel {

void mapLargeBlocksApart() {}

}  // namespace zel
