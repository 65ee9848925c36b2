#include "experiments/developer_tests/file_access_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

std::vector<double> values_of(const Array2<double>& m) { return {m.storage().begin(), m.storage().end()}; }

// The five phases on small large records: what each leaves, the console's
// "error2" and the stop at the last read naming the file.
TEST(DeveloperFileAccessTest, EachPhaseLeavesWhatItsModeGivesAndTheLastReadEndsTheRun) {
  TempRoot root;
  const auto scratch = root.path() / "check.dat";
  std::ostringstream out;
  std::istringstream in;
  Console console(out, in);
  FileAccessTrace trace;
  const std::vector<std::string> lines = fatal_lines(
      [&] { run_file_access_test(console, scratch, FileAccessTestSize{950, 40, 20}, &trace); });

  EXPECT_TRUE(trace.large_records_read_back);
  EXPECT_FALSE(trace.large_records_skipped);
  EXPECT_EQ(out.str(), "error2\n");
  // The record held 10, 20 and 30; the rest of V stays cleared.
  const std::vector<double> short_read(trace.v_after_short_read.storage().begin(),
                                       trace.v_after_short_read.storage().end());
  EXPECT_EQ(short_read, (std::vector<double>{10, 20, 30, 0, 0, 0, 0, 0, 0, 0}));

  // Column 1 of M, then V's ten values, then the first ten of columns 2 and 3.
  EXPECT_EQ(values_of(trace.m_after_first_stream_read),
            (std::vector<double>{1, 2, 3, 4, 5, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 2, 4, 6, 8, 10, 3, 6, 9, 12, 15}));
  // Read in the shapes it was written, the stream gives M and V back.
  std::vector<double> m_by_i_times_j;
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 5; ++i) m_by_i_times_j.push_back(i * j);
  EXPECT_EQ(values_of(trace.m_after_second_stream_read), m_by_i_times_j);
  EXPECT_EQ(trace.v_after_second_stream_read(3), 30.0);
  // The formatted write: a line of 24 characters per value, 15 significant
  // digits (one before the point) and a three-digit exponent; the values are
  // M's, column after column (10 the first with two digits).
  std::istringstream formatted(trace.formatted_text);
  std::vector<std::string> formatted_lines;
  for (std::string line; std::getline(formatted, line);) formatted_lines.push_back(line);
  ASSERT_EQ(formatted_lines.size(), 25u);
  for (const std::string& line : formatted_lines) {
    EXPECT_EQ(line.size(), 24u) << line;
    EXPECT_EQ(line.find('.'), 4u) << line;
    EXPECT_EQ(line.find('E'), 19u) << line;  // 14 digits between the point and the E
  }
  EXPECT_EQ(formatted_lines[0], "   1.00000000000000E+000");
  EXPECT_EQ(formatted_lines[9], "   1.00000000000000E+001");
  EXPECT_EQ(formatted_lines[24], "   2.50000000000000E+001");
  EXPECT_EQ(values_of(trace.m_after_formatted_read), m_by_i_times_j);
  EXPECT_EQ(values_of(trace.m_after_direct_reads), m_by_i_times_j);

  EXPECT_EQ(lines, (std::vector<std::string>{
                       "file access test: direct-access read of record 1: 10 values (80 bytes) do not fit a record of 40 bytes",
                       "file \"" + scratch.string() + "\""}));
}

TEST(DeveloperFileAccessTest, LargeRecordsBeyondTheMemoryArePassedOverWithALine) {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  Console console(out, in);
  FileAccessTrace trace;
  // 10^6 x 10^6 reals: far beyond any machine's memory.
  fatal_lines([&] {
    run_file_access_test(console, root.path() / "check.dat", FileAccessTestSize{1000000, 1000000, 1000000},
                         &trace);
  });
  EXPECT_TRUE(trace.large_records_skipped);
  EXPECT_EQ(out.str().rfind("file access test: the three large records (", 0), 0u) << out.str();
  EXPECT_NE(out.str().find("error2\n"), std::string::npos);
}

}  // namespace
