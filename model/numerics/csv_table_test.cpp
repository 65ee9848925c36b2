/*
 * Exercises the table writer, the free-format reader and the file copy against real files, with a
 * TempRoot of its own in each test. Expected results are exact file contents, reader statuses or
 * the message lines of a stop. Failure cases go through a helper that turns a fatal stop into its
 * lines, so they are compared like ordinary values. Several tests also look for the writer's
 * temporary name afterwards, because both a completed and a failed write must leave none behind.
 */
#include "numerics/csv_table.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "core/fatal.h"
#include "core/file_replacement.h"
#include "numerics/csv_number_format.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// Fills the cells row by row, so the list reads like the file: {1, 2.5, 0, -3} with two columns
// puts 0 at (2, 1). A list that is too short leaves the remaining cells as the resize made them,
// which suits tests that fill the cells later or never look at them.
CsvBuffer table(std::int32_t rows, std::int32_t columns, std::initializer_list<double> values) {
  CsvBuffer b;
  b.values.resize(rows, columns);
  auto it = values.begin();
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= columns && it != values.end(); ++c) b.values(r, c) = *it++;
  b.row_count = rows;
  b.column_count = columns;
  return b;
}

// Runs f and returns the message lines of the FatalStop it throws. An f that returns normally
// gives an empty list, so comparing with a non-empty list also fails when no stop happened. Other
// exceptions pass through to the test framework.
std::vector<std::string> stop_lines(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalStop& stop) {
    return stop.lines();
  }
  return {};
}

TEST(CsvTable, WritesTheWorkedTableByteForByte) {
  TempRoot root;
  const std::string path = (root.path() / "t.csv").string();
  // The blanks added to the path must be dropped: the file is then looked up as plain t.csv. The
  // general format writes 0.1 as 0.10 but 2.5 without a padding digit.
  write_table_csv(table(3, 2, {1, 2.5, 0, -3, 4, 0.1}), path + "   ", kCsvGeneral);
  EXPECT_EQ(root.read_file("t.csv"), "1,2.5\n0,-3\n4,0.10\n");
  EXPECT_FALSE(fs::exists(replacement_temporary_name(path)));
}

TEST(CsvTable, ReplacesAnExistingFileAndWritesEmptyTables) {
  TempRoot root;
  const std::string path = (root.path() / "t.csv").string();
  root.write_file("t.csv", "old contents that are longer than the new ones\n");
  // The integer format rounds, and the half in 2.5 goes up to 3. The old contents are longer than
  // the new line, so leftovers would show if the file were overwritten in place without being cut.
  write_table_csv(table(1, 3, {7, -12, 2.5}), path, kCsvInteger);
  EXPECT_EQ(root.read_file("t.csv"), "7,-12,3\n");
  write_table_csv(table(0, 3, {}), path, kCsvInteger);
  EXPECT_EQ(root.read_file("t.csv"), "");
  CsvBuffer no_columns = table(2, 1, {});
  // The counts of the buffer, not the size of its array, decide what is written. With two rows and
  // no columns each row still ends its line, which gives two bare line ends, whereas zero rows
  // give an empty file.
  no_columns.column_count = 0;
  write_table_csv(no_columns, path, kCsvInteger);
  EXPECT_EQ(root.read_file("t.csv"), "\n\n");
}

TEST(CsvTable, WriteThatCannotCompleteStops) {
  TempRoot root;
  // The table is first opened under a temporary name, yet the message has to name the target the
  // caller asked for.
  const std::string missing_folder = (root.path() / "no such folder" / "t.csv").string();
  EXPECT_EQ(stop_lines([&] { write_table_csv(table(1, 1, {1}), missing_folder, 0); }),
            (std::vector<std::string>{"error writing CSV file",
                                      "could not open \"" + missing_folder + "\".",
                                      "the system reports: No such file or directory"}));
  // A folder in the table's place: the complete table cannot be put there.
  fs::create_directories(root.path() / "taken.csv" / "inside");
  // Here the temporary can be written in full and only the final rename fails, since a file cannot
  // take the place of a folder.
  const std::string taken = (root.path() / "taken.csv").string();
  EXPECT_EQ(stop_lines([&] { write_table_csv(table(1, 1, {1}), taken, 0); }),
            (std::vector<std::string>{"error writing CSV file",
                                      "could not write \"" + taken + "\".",
                                      "the system reports: Is a directory"}));
  // The failed rename must remove the finished temporary as well.
  EXPECT_FALSE(fs::exists(replacement_temporary_name(taken)));
}

// A write refused part way (here: over a file size limit, once the first
// buffer of the table goes out) stops with the write message, leaves the old
// table as it was and no temporary behind, and closes the file while its
// buffer is still there.
TEST(CsvTable, WriteRefusedPartWayStopsAndKeepsTheOldTable) {
  TempRoot root;
  const std::string path = (root.path() / "big.csv").string();
  root.write_file("big.csv", "old\n");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards without special rights.
  limited.rlim_cur = 64 * 1024;
  // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit fails
  // with an error the writer can report, so this has to come before the limit is set.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // Each row is "123456" and a line end, 7 bytes, so the file would reach 2.8 million bytes
  // against a limit of 65536.
  const int rows = 400000;  // about 3 MB of cells, several buffers
  CsvBuffer big = table(rows, 1, {});
  for (int row = 1; row <= rows; ++row) big.values(row, 1) = 123456.0;
  // The lines are kept in a variable so that the limit and the signal handler are restored before
  // any expectation is checked.
  const auto lines = stop_lines([&] { write_table_csv(big, path, kCsvInteger); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(lines, (std::vector<std::string>{"error writing CSV file",
                                             "could not write \"" + path + "\".",
                                             "the system reports: File too large"}));
  EXPECT_EQ(root.read_file("big.csv"), "old\n");
  EXPECT_FALSE(fs::exists(replacement_temporary_name(path)));
}

TEST(CsvTable, WriteReadRoundTrip) {
  TempRoot root;
  const std::string path = (root.path() / "round.csv").string();
  std::mt19937 rng(3);
  std::normal_distribution<double> normal(0.0, 1000.0);
  CsvBuffer out;
  out.values.resize(40, 7);
  for (double& v : out.values.storage()) v = normal(rng);
  out.values(3, 4) = 0.0;
  out.row_count = 40;
  out.column_count = 7;
  // Fifteen significant digits keep the relative rounding error within about 5e-15, which the
  // tolerance of 1e-14 below covers. The small absolute term allows for cells at or near zero,
  // such as the exact zero set at (3, 4).
  write_table_csv(out, path, kCsvGeneral, 15);
  CsvBuffer in;
  // The reader takes the numbers per row from the array's columns, so column_count of the
  // receiving buffer need not be set.
  in.values.resize(40, 7);
  in.row_count = 40;
  ASSERT_EQ(read_table_file(in, path), 0);
  for (std::int64_t i = 1; i <= out.values.size(); ++i) {
    const double x = out.values.storage()[i - 1], y = in.values.storage()[i - 1];
    EXPECT_NEAR(y, x, 1e-14 * std::fabs(x) + 1e-12);
  }
}

TEST(CsvTable, ReaderStatusesAndFreeFormat) {
  TempRoot root;
  const struct {
    const char* name;
    const char* text;
    int status;
    std::vector<double> filled;  // the 3 x 2 buffer afterwards, row by row (-1 untouched)
  } cases[] = {
      {"commas and blanks", "1,2\n3 , 4\n5\t6\n", 0, {1, 2, 3, 4, 5, 6}},
      {"rest of a line skipped", "1,2,99\n3,4 junk\n5,6\n", 0, {1, 2, 3, 4, 5, 6}},
      {"row continues on the next line", "1\n2\n\n3,4\n5,6", 0, {1, 2, 3, 4, 5, 6}},
      {"number forms", "1.0E-05,-2.5E+06\n+7,.5\n-.50,1e3\r\n", 0,
       {1e-5, -2.5e6, 7, 0.5, -0.5, 1000}},
      {"file ends early", "1,2\n3,4\n", kReadEndOfFile, {1, 2, 3, 4, -1, -1}},
      {"file ends inside a row", "1,2\n3,4\n5\n", kReadEndOfFile, {1, 2, 3, 4, -1, -1}},
      {"not a number", "1,2\n3,x\n5,6\n", kReadBadValue, {1, 2, -1, -1, -1, -1}},
      {"empty field", "1,,2\n3,4\n5,6\n", kReadBadValue, {-1, -1, -1, -1, -1, -1}},
      {"two signs", "1,2\n+-3,4\n5,6\n", kReadBadValue, {1, 2, -1, -1, -1, -1}},
      {"a lone plus", "1,2\n+,4\n5,6\n", kReadBadValue, {1, 2, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    root.write_file("r.csv", c.text);
    CsvBuffer b;
    b.values.resize(3, 2);
    // No case contains -1, so a cell that still holds it was not stored. For "3,x" the whole
    // second row must stay at -1 although the 3 was readable: a row is stored complete or not at
    // all, while earlier rows keep their numbers.
    b.values.fill(-1.0);
    b.row_count = 3;
    EXPECT_EQ(read_table_file(b, (root.path() / "r.csv").string()), c.status) << c.name;
    // The expected list is flat and 0-based while the buffer is 1-based: row 2, column 1 is entry
    // (2 - 1) * 2 + 1 - 1 = 2.
    for (int r = 1; r <= 3; ++r)
      for (int col = 1; col <= 2; ++col)
        EXPECT_EQ(b.values(r, col), c.filled[(r - 1) * 2 + col - 1]) << c.name;
  }
  // A file that cannot be opened has a status of its own, distinct from bad contents.
  CsvBuffer b = table(1, 1, {});
  EXPECT_EQ(read_table_file(b, (root.path() / "missing.csv").string()), kReadOpenFailed);
}

TEST(CsvTable, CopyFileOverwritesAReadOnlyTarget) {
  TempRoot root;
  root.write_file("template.csv", "new");
  root.write_file("out/copy.csv", "old");
  const fs::path target = root.path() / "out" / "copy.csv";
  // Takes away the write permission, so that simply opening the target for writing would normally
  // be refused.
  fs::permissions(target, fs::perms::owner_read, fs::perm_options::replace);
  copy_file((root.path() / "template.csv").string() + "  ", target.string());
  EXPECT_EQ(root.read_file("out/copy.csv"), "new");
  // A missing source and a target that cannot be created stop with different messages. The second
  // case also shows that a missing target folder is not created.
  EXPECT_EQ(stop_lines([&] { copy_file((root.path() / "nothing").string(), target.string()); }),
            std::vector<std::string>{"cannot find file requested for transfer"});
  EXPECT_EQ(stop_lines([&] {
              copy_file((root.path() / "template.csv").string(),
                        (root.path() / "no folder" / "x").string());
            }),
            std::vector<std::string>{"problem encountered when copying file"});
}

TEST(CsvTable, CopyFileCopiesAWorkbookFolderWholeReplacingTheTarget) {
  TempRoot root;
  root.write_file("book.xls/sheet1.csv", "1,2\n");
  root.write_file("book.xls/sheet2.csv", "label\n");
  root.write_file("out/copy.xls/sheet1.csv", "old\n");
  // This sheet exists only in the target. It must be gone afterwards, because the target folder is
  // replaced and not merged with the source.
  root.write_file("out/copy.xls/stale.csv", "old\n");
  copy_file((root.path() / "book.xls").string(), (root.path() / "out" / "copy.xls").string());
  EXPECT_EQ(root.read_file("out/copy.xls/sheet1.csv"), "1,2\n");
  EXPECT_EQ(root.read_file("out/copy.xls/sheet2.csv"), "label\n");
  EXPECT_FALSE(fs::exists(root.path() / "out" / "copy.xls" / "stale.csv"));
  // The source has to survive, which a move into place would not give.
  EXPECT_EQ(root.read_file("book.xls/sheet1.csv"), "1,2\n");
  EXPECT_EQ(stop_lines([&] {
              copy_file((root.path() / "book.xls").string(),
                        (root.path() / "no folder" / "x.xls").string());
            }),
            std::vector<std::string>{"problem encountered when copying file"});
}

}  // namespace
