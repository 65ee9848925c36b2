#pragma once
// Available physical memory, in units of 2^30 bytes.

#include <string_view>

// From the operating system's memory status; 0 when the query fails.
void available_memory_gb(double& gigabytes);

// The figure of a /proc/meminfo text (its MemAvailable line); 0 when the line
// is missing or malformed.
double available_memory_gb_from_meminfo(std::string_view meminfo);
