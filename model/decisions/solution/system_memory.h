#pragma once
// The machine's memory figures that the resource check of the life-cycle
// solution compares its projection with: total physical memory and the
// commit limit (what the system lets all processes commit, physical memory
// and swap together).

#include <optional>
#include <string_view>

struct SystemMemory {
  double physical_bytes = 0.0;
  double commit_limit_bytes = 0.0;
};

// On Linux from /proc/meminfo (MemTotal, CommitLimit), else from sysinfo
// (total RAM, total RAM plus swap); empty when neither can be read.
std::optional<SystemMemory> query_system_memory();

// The figures of a /proc/meminfo text; empty when either line is missing or
// malformed.
std::optional<SystemMemory> parse_meminfo(std::string_view text);
