/*
 * Cuts rows into blocks: 1000 rows give size 4 and highest block 250, which is empty.
 */
#include "simulation/driver/block_split.h"

#include <algorithm>

BlockSplit block_split(std::int32_t unit_count) {
  BlockSplit split;
  const std::int32_t rows = std::max<std::int32_t>(unit_count, 0);
  split.block_size = std::max<std::int32_t>((rows / 24) / 10, 1);
  split.highest_block = rows / split.block_size;
  return split;
}
