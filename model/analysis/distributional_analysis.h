#pragma once
// The distributional analysis over cross-sections, lifetimes and time series,
// written into a copy of DA1.xls.

#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"

// Ten weighted deciles of the counted rows, in ascending order of their keys
// (equal keys in row order): element r (1-based; element 0 unused) is the
// decile of row r, -1 for a row not counted. With fewer than 20 counted rows
// every counted row is in decile 1. Otherwise the rows take decile d in rank
// order, d moving on once the running weight exceeds d tenths of the counted
// weight.
std::vector<std::int32_t> weighted_deciles(const Vec1<double>& keys,
                                           const std::vector<bool>& counted,
                                           const Vec1<double>& weights);

void analyse_distribution(Job& job);
