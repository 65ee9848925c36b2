#pragma once
// How the rows of the population are cut into the blocks that the parallel
// loop of a simulated age hands out one at a time: about 240 blocks, so that
// threads that draw cheap units take further blocks.

#include <cstdint>

struct BlockSplit {
  std::int32_t block_size = 1;     // block i holds rows i * size + 1 .. (i + 1) * size
  std::int32_t highest_block = 0;  // blocks 0 .. highest_block; the last may be empty
};

// Block size unit_count / 240 (integer division); a population of fewer than
// 240 rows, which would give blocks of no rows, is cut into one row per block.
BlockSplit block_split(std::int32_t unit_count);
