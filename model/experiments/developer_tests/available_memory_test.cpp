/*
 * Tests the meminfo parser on fixed texts and the live query on the machine that runs the tests,
 * which must report some memory.
 */
#include "experiments/developer_tests/available_memory.h"

#include <gtest/gtest.h>

namespace {

TEST(AvailableMemory, FromTheMemoryStatusInGigabytes) {
  EXPECT_DOUBLE_EQ(available_memory_gb_from_meminfo("MemTotal: 33554432 kB\n"
                                                    "MemFree: 1024 kB\n"
                                                    "MemAvailable:    2097152 kB\n"),
                   2.0);
  // Starts at a negative value so that a query that never sets its result fails the check.
  double gigabytes = -1.0;
  available_memory_gb(gigabytes);
  EXPECT_GT(gigabytes, 0.0);  // this machine answers the query
}

TEST(AvailableMemory, ZeroWhenTheQueryFails) {
  // In turn: empty text, no MemAvailable line, a figure that is no number, and a negative one.
  for (const char* text :
       {"", "MemTotal: 100 kB\n", "MemAvailable: lots\n", "MemAvailable: -5 kB\n"})
    EXPECT_EQ(available_memory_gb_from_meminfo(text), 0.0) << text;
}

}  // namespace
