// How the host's allocator treats the blocks tessix frees.
#pragma once

namespace tessix {

// Every image gets its own row blocks, line buffers and file buffers, each
// a few hundred KiB, freed when the image is done. By default the C
// library hands such blocks back to the system and the next image faults
// fresh pages in again, which costs more than the copying itself. Called
// once at the start: freed blocks then stay in the process for the next
// image, so memory stays as flat as before, without the page faults.
void keepFreedBlocksForReuse();

}  // namespace tessix
