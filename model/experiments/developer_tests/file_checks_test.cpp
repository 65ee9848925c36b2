/*
 * Runs the file routines inside temporary folders and compares the files, console lines and stop
 * messages they leave with values worked out here. CSV text is either compared exactly or parsed
 * back into numbers and held to the rounding its digits allow. The search test alters the
 * process's current directory and the variable "cwd", and puts both back after its calls.
 */
#include "experiments/developer_tests/file_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "innovations/standard_normal.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

// Splits on line ends and commas; a final line end adds no extra row, and a cell that is not a
// number reads as 0.
std::vector<std::vector<double>> parse_csv(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');)
      row.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

TEST(DeveloperFileTests, CsvWriterWritesBothTablesWithFiveSignificantDigits) {
  TempRoot folder;
  run_csv_writer_test(folder.path());
  const std::string check1 = folder.read_file("check1.csv");
  EXPECT_EQ(check1.substr(0, check1.find('\n')), "0,1.2356,0.0012356,1235.6");
  const auto rows = parse_csv(check1);
  const Array2<double> table = csv_writer_test_table();
  ASSERT_EQ(rows.size(), 5u);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(rows[i - 1].size(), 4u);
    // Rounding to five significant digits moves a value by at most 5e-5 of its size: 1.235566
    // becomes 1.2356, off by 0.000034 with 0.000062 allowed. A zero gets no tolerance and must
    // read back exactly.
    for (int j = 1; j <= 4; ++j)
      EXPECT_NEAR(rows[i - 1][j - 1], table(i, j), 5e-5 * std::fabs(table(i, j))) << i << "," << j;
  }
  EXPECT_EQ(folder.read_file("check2.csv"), "0\n2\n1\n0\n2\n");
}

TEST(DeveloperFileTests, DrawOutputLeavesTheCsvWritersTableOfScaledDraws) {
  TempRoot root;
  // The folder has to exist first, because opening an output stream does not create directories.
  std::filesystem::create_directories(root.path() / "simulations");
  UniformGenerator generator, replica;
  generator.use_seed(7);
  // Seeded alike, the replica repeats the normal draws the routine takes, which gives the expected
  // matrix without reading it from the file.
  replica.use_seed(7);
  SecondaryUniform secondary;
  const Array2<double> X = run_draw_output_test(root.path(), generator, secondary);

  Array2<double> expected(5000, 5);
  draw_standard_normal_matrix(replica, expected);
  const auto rows = parse_csv(root.read_file("simulations/test1.csv"));
  ASSERT_EQ(rows.size(), 5000u);  // not the 25,000-line listing written before it
  for (int i = 1; i <= 5000; ++i) {
    ASSERT_EQ(rows[i - 1].size(), 5u) << i;
    for (int j = 1; j <= 5; ++j) {
      // Exact equality holds because both sides multiply the same draw by the same 1000.
      EXPECT_EQ(X(i, j), 1000.0 * expected(i, j));
      // Three significant digits allow a relative error of 5e-3: 1234 may come back as 1230, off
      // by 4 with about 6.2 allowed. The added 5e-3 covers draws close to 0.
      EXPECT_NEAR(rows[i - 1][j - 1], X(i, j), 5e-3 * std::fabs(X(i, j)) + 5e-3) << i << "," << j;
    }
  }
}

TEST(DeveloperFileTests, DrawOutputStopsWhenItsFileCannotBeOpened) {
  TempRoot root;  // no simulations folder
  UniformGenerator generator;
  generator.use_seed(7);
  SecondaryUniform secondary;
  EXPECT_EQ(fatal_lines([&] { run_draw_output_test(root.path(), generator, secondary); }),
            std::vector<std::string>{"problem opening file test1.csv"});
}

}  // namespace

namespace {

TEST(DeveloperFileTests, CsvSaveLoopWritesTheTableAgainAndAgainAsWholeNumbers) {
  TempRoot root;
  root.write_file("simulations/temp/test.csv", "1.4,2.6,3\n4,5,6.5\n");
  std::ostringstream out;
  std::istringstream in;
  Console console(out, in);
  // Eleven passes take the file number from one digit to two, and the 3 x 3 size asks for one row
  // more than the file holds.
  run_csv_save_loop_test(console, root.path(), CsvSaveLoopSize{3, 3, 11});
  EXPECT_EQ(csv_save_loop_file_name(9), "test_out9.csv");
  EXPECT_EQ(csv_save_loop_file_name(10), "test_out10.csv");
  EXPECT_EQ(csv_save_loop_file_name(100), "test_out100.csv");
  std::string expected_console;
  for (int k = 1; k <= 11; ++k) {
    // Rounding is to the nearest whole number, 1.4 to 1 and 2.6 to 3, with the half in 6.5 going
    // up to 7.
    expected_console += "completed saving iteration " + std::to_string(k) + "\n";
    // The third row of the table is not in the file, and stays 0.
    EXPECT_EQ(root.read_file("simulations/temp/" + csv_save_loop_file_name(k)), "1,3,3\n4,5,7\n0,0,0\n") << k;
  }
  EXPECT_EQ(out.str(), expected_console);
}

TEST(DeveloperFileTests, FileSearchEntersTheSetsCsvFolderAndFindsTheWorkbookThroughCwd) {
  TempRoot root;
  std::filesystem::create_directories(root.path() / "base_files/uk/csv");
  root.write_file("elsewhere/DEMOGRAPHIC PARAMETERSBB.xls", "");
  const auto before = std::filesystem::current_path();
  const char* old_cwd = std::getenv("cwd");
  // The text is copied because a later setenv may invalidate the pointer getenv returned.
  const std::string kept = old_cwd ? old_cwd : "";
  // The missing folder in front shows that the search passes over it and goes on to the next
  // entry.
  setenv("cwd", ("/nowhere:" + (root.path() / "elsewhere").string()).c_str(), 1);
  const FileSearchResult found = run_file_search_test(root.path(), "uk");
  const auto entered = std::filesystem::current_path();
  std::filesystem::current_path(before);
  // A variable that was not set before is removed again, not left as an empty one.
  if (old_cwd) setenv("cwd", kept.c_str(), 1); else unsetenv("cwd");
  // The system reports the directory with symbolic links resolved, so the expected path is made
  // canonical before the comparison.
  EXPECT_EQ(std::filesystem::path(found.current_directory), std::filesystem::canonical(root.path() / "base_files/uk/csv"));
  EXPECT_EQ(entered, std::filesystem::path(found.current_directory));
  EXPECT_EQ(found.found, (root.path() / "elsewhere" / "DEMOGRAPHIC PARAMETERSBB.xls").string());

  // In the current directory it is found before the folders of "cwd".
  root.write_file("base_files/uk/csv/DEMOGRAPHIC PARAMETERSBB.xls", "");
  // Both folders now hold the workbook, so only the search order decides which path comes back.
  setenv("cwd", (root.path() / "elsewhere").string().c_str(), 1);
  const FileSearchResult first = run_file_search_test(root.path(), "uk");
  std::filesystem::current_path(before);
  if (old_cwd) setenv("cwd", kept.c_str(), 1); else unsetenv("cwd");
  EXPECT_EQ(std::filesystem::path(first.found).filename(), "DEMOGRAPHIC PARAMETERSBB.xls");
  EXPECT_EQ(std::filesystem::path(first.found).parent_path(), std::filesystem::canonical(root.path() / "base_files/uk/csv"));

  // A set with no csv folder leaves the directory as it was, and nothing is found.
  unsetenv("cwd");
  // With "cwd" unset and the directory unchanged, the result stays blank as long as no folder
  // searched holds the workbook.
  const FileSearchResult none = run_file_search_test(root.path(), "missing");
  std::filesystem::current_path(before);
  if (old_cwd) setenv("cwd", kept.c_str(), 1);
  EXPECT_EQ(none.current_directory, before.string());
  EXPECT_EQ(none.found, "");
}

}  // namespace
