/*
 * Checks which sheets and names the loaders accept and what they say when they refuse one. The
 * tests write small CSV files under a TempRoot and run the loaders on them: LOAD_MODELPARAMS for a
 * job workbook, TableSheet and KeyedSheet for single sheets, and read_sheet for a sheet that is a
 * folder. Refusals are compared by their text, so the expected strings fix the workbook, sheet,
 * row and column that a message names, and rewording a message means changing them here.
 */
#include "sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "comms/comms.h"
#include "table_sheet.h"
#include "testing/temp_root.h"

namespace {

// The first line of the WorkbookError that `f` throws; "" when none.
template <typename F>
std::string refusal(F&& f) {
  // Only WorkbookError is caught; an exception of another type escapes and fails the test.
  try {
    f();
  } catch (const comms::WorkbookError& error) {
    return error.lines().front();
  }
  return "";
}

// Joins with commas between the cells and none at the end, so repeat("", 14) is 13 commas, which
// reads as 14 blank cells.
std::string repeat(const std::string& cell, int times) {
  std::string row;
  for (int k = 0; k < times; ++k) row += (k ? "," : "") + cell;
  return row;
}

// A job workbook of a 3-row, 4-column table whose row 1 is `row`.
void write_job_workbook(const TempRoot& root, const std::string& row,
                        const std::string& settings_extra = "") {
  // The header is row 1 of the sheet, so the tested `row` is reported as row 2.
  root.write_file("Job File1/job_table.csv", "a,b,c,d\n" + row + "\n1,2,3,4\n");
  // job_settings is row 3, which makes settings_extra start at row 4.
  root.write_file("Job File1/settings.csv", "job_name,j\nbase_files_set_name,uk\njob_settings," +
                                                repeat("0", 14) + "\n" + settings_extra);
}

// Returns the refusal, or "" when the workbook loads. The 12 values are the 4 columns of 3 rows
// given in the call.
std::string load_job_table(const TempRoot& root, std::array<double, 12>& table) {
  return refusal([&] {
    comms::ModelParams params;
    int mode = 0, counter = 1;
    comms::LOAD_MODELPARAMS(root.path(), "Job File1", params, mode, 4, 17, table.data(), counter,
                            14, 3, {1});
  });
}

}  // namespace

// Covers both sheets of the job workbook. A short row is accepted, while surplus cells are refused
// even when they are blank: "3,23,5,7," has five cells, and the empty fifth is the one named.
TEST(WorkbookRows, ARowWiderThanItsSheetIsRefusedAtItsFirstExtraCell) {
  const std::string stray =
      "; a stray comma (a decimal comma, as in \"3,23\") splits a cell in two and shifts the rest "
      "of the row";
  const struct {
    const char* name;
    std::string row, settings;
    std::string refused;  // "" when the workbook reads
  } cases[] = {
      {"a full row", "1,2,3,4", "", ""},
      {"a short row", "1,2", "", ""},
      {"a decimal comma and a blank last cell", "3,23,5,7,", "",
       "workbook \"Job File1\", sheet \"job_table\", row 2, column 5: the row has 5 cells, more "
       "than the 4 "
       "columns of the job table" +
           stray},
      {"blank cells past the table", "1,2,3,4,,", "",
       "workbook \"Job File1\", sheet \"job_table\", row 2, column 5: the row has 6 cells, more "
       "than the 4 "
       "columns of the job table" +
           stray},
      {"settings padded to the widest setting", "1,2,3,4",
       "comparison_job_count,1" + repeat("", 14) + "\n", ""},
      {"a settings row past the widest setting", "1,2,3,4",
       "comparison_job_settings," + repeat("0", 24) + ",\n",
       "workbook \"Job File1\", sheet \"settings\", row 4, column 26: the row has 26 cells, more "
       "than the 25 "
       "cells of the widest setting, comparison_job_settings" +
           stray},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    // Writes a valid settings sheet first; a case with settings of its own then overwrites it.
    write_job_workbook(root, c.row, "");
    if (!c.settings.empty()) {
      // Replaces the job_settings row when the case gives one.
      const std::string base = "job_name,j\nbase_files_set_name,uk\n";
      // Unless the case brings its own job_settings row, a valid one goes in front, which puts the
      // tested setting in row 4, as the expected message says.
      root.write_file("Job File1/settings.csv",
                      base + (c.settings.starts_with("job_settings")
                                  ? c.settings
                                  : "job_settings," + repeat("0", 14) + "\n" + c.settings));
    }
    std::array<double, 12> table{};
    EXPECT_EQ(load_job_table(root, table), c.refused);
    if (c.refused.empty()) {
      // The table is stored by column with three rows each, so index 3 is the first row of column
      // 2. The accepted cases all have 2 there.
      EXPECT_EQ(table[3], 2.0) << "column 2, row 1";
    }
  }
}

// Here the limit is the width of the header row, so padding is accepted when the header is padded
// alike and refused when only a data row has it.
TEST(WorkbookRows, TableAndKeyedSheetsRefuseRowsWiderThanTheirHeader) {
  const struct {
    const char* name;
    std::string table;  // table1.csv: ages by years 2000-2001
    std::string keyed;  // keyed.csv: key "band", values 1-2
    std::string refused;
  } cases[] = {
      {"rows as wide as the header", "age,2000,2001\n20,1,2\n", "band,1,2\n1,5,6\n", ""},
      {"header and rows padded alike, as a spreadsheet saves them", "age,2000,2001,,\n20,1,2,,\n",
       "band,1,2,\n1,5,6,\n", ""},
      {"a table row one cell wider, its extra cell blank", "age,2000,2001\n20,1,2,\n",
       "band,1,2\n1,5,6\n",
       "workbook \"wb\", sheet \"table1\", row 2, column 4: the row has 4 cells, more than the 3 "
       "cells of the "
       "sheet's header row"},
      {"a decimal comma in a keyed row", "age,2000,2001\n20,1,2\n", "band,1,2\n1,5,6,5\n",
       "workbook \"wb\", sheet \"keyed\", row 2, column 4: the row has 4 cells, more than the 3 "
       "cells of the "
       "sheet's header row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    root.write_file("wb/table1.csv", c.table);
    root.write_file("wb/keyed.csv", c.keyed);
    // The table sheet is read first, so a case that expects the keyed sheet to be refused needs a
    // table that loads. The expectations inside run only for sheets that were accepted.
    const std::string got = refusal([&] {
      const comms::TableSheet table(root.path() / "wb", "table1", {}, {});
      EXPECT_EQ(table.at(20, 2001), 2.0);
      const comms::KeyedSheet keyed(root.path() / "wb", "keyed", {"band"}, 2);
      EXPECT_EQ(keyed.row({1}, {1})[1], 6.0);
    });
    if (c.refused.empty()) {
      EXPECT_EQ(got, "");
    } else {
      // Compares the start only, because the message goes on with the hint about a stray comma.
      EXPECT_TRUE(got.starts_with(c.refused)) << got;
    }
  }
}

// Were the mark kept, it would become part of the first cell, and "job_name", "age" or "band"
// would no longer match. The three loaders are each tried with it.
TEST(WorkbookRows, AByteOrderMarkIsNotPartOfTheFirstCell) {
  const std::string bom = "\xEF\xBB\xBF";
  TempRoot root;
  write_job_workbook(root, "1,2,3,4");
  root.write_file(
      "Job File1/settings.csv",
      bom + "job_name,j\nbase_files_set_name,uk\njob_settings," + repeat("7", 14) +
          "\ncomparison_job_settings,0,0,0,0,0,0,0,1.5\n");
  std::array<double, 12> table{};
  comms::ModelParams params;
  int mode = 0, counter = 1;
  comms::LOAD_MODELPARAMS(root.path(), "Job File1", params, mode, 4, 17, table.data(), counter, 14,
                          3, {1});
  EXPECT_EQ(params.job_name, "j");
  // Index 13 is the last of the 14 settings, so the whole row was read.
  EXPECT_EQ(params.job_settings[13], 7);
  // Six values per comparison job: value 2 of job 2, the rest 0.
  EXPECT_EQ(params.comparison_job_settings[7], 1.5);
  // The row holds only 8 of its 24 values; the last one is past its end and reads as 0.
  EXPECT_EQ(params.comparison_job_settings[23], 0.0);

  root.write_file("wb/table1.csv", bom + "age,2000\n20,1.5\n");
  root.write_file("wb/keyed.csv", bom + "band,1\n1,5\n");
  EXPECT_EQ(comms::TableSheet(root.path() / "wb", "table1", {}, {}).at(20, 2000), 1.5);
  EXPECT_EQ(comms::KeyedSheet(root.path() / "wb", "keyed", {"band"}, 1).row({1}, {1})[0], 5.0);
}

// The label limit is inclusive at both ends, as the last case shows. -2147483648 still fits an int
// and is refused for its range, while 2147483648 does not fit and gets the message about whole
// numbers instead.
TEST(WorkbookRows, LabelsNearTheIntegerLimitAreRefusedWithoutOverflow) {
  const struct {
    const char* name;
    std::string table;
    std::string refused;
  } cases[] = {
      {"column labels up to the limit", "age,2147483646,2147483647\n20,1,2\n",
       "workbook \"wb\", sheet \"table1\", row 1, column 2: the label 2147483646 lies outside the "
       "labels a "
       "table can carry, -1000000 to 1000000"},
      {"a row label at the lower limit", "age,2000\n-2147483648,1\n",
       "workbook \"wb\", sheet \"table1\", row 2, column 1: the label -2147483648 lies outside"},
      {"a label past the integer range", "age,2000\n2147483648,1\n",
       "workbook \"wb\", sheet \"table1\", row 2, column 1: expected a whole-number row label"},
      {"labels at the edge of the range", "age,999999,1000000\n-1000000,1,2\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    root.write_file("wb/table1.csv", c.table);
    // Only constructs the sheet, so the refusal has to come while loading and not at a later
    // lookup.
    const std::string got =
        refusal([&] { comms::TableSheet(root.path() / "wb", "table1", {}, {}); });
    // An accepted case is tested with empty(), since every text starts with "" and starts_with
    // would let any refusal pass.
    EXPECT_TRUE(c.refused.empty() ? got.empty() : got.starts_with(c.refused)) << got;
  }
}

// Tries each name by two routes: as the job name in the settings sheet, where the cell is named,
// and handed directly to JOBFILESSAVE, which has a message of its own.
TEST(WorkbookNames, NamesThatLeaveTheirFolderAreRefused) {
  // The length 3 keeps the null character inside the last name; built from the literal alone, the
  // string would end at "a".
  for (const std::string& name :
       std::vector<std::string>{".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    TempRoot root;
    write_job_workbook(root, "1,2,3,4");
    root.write_file(
        "Job File1/settings.csv",
        "job_name," + name + "\nbase_files_set_name,uk\njob_settings," + repeat("0", 14) + "\n");
    std::array<double, 12> table{};
    const std::string got = load_job_table(root, table);
    EXPECT_TRUE(
        got.starts_with("workbook \"Job File1\", sheet \"settings\", row 1, column 2: the name"))
        << got;

    std::filesystem::path grids, job;
    EXPECT_TRUE(
        refusal([&] {
          comms::JOBFILESSAVE(0, 0, "", grids, job, root.path(), {}, "Job File1", name);
        }).starts_with("the job name \"" + name + "\" cannot name a directory under simulations"));
    // The refusal has to come before a directory is created under simulations.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "simulations" / "Job File1"));
  }
}

namespace {

// A sheet replaced by a folder of its name reads as no sheet at all unless
// it is refused: the system opens the folder, then fails every read.
TEST(WorkbookSheets, ASheetThatIsAFolderIsRefusedNamingItsPath) {
  TempRoot root;
  // Makes a directory with the exact file name that read_sheet looks for.
  std::filesystem::create_directories(root.path() / "book.xls" / "sheet1.csv");
  // Stays empty if nothing is thrown, so the comparison below fails in that case too.
  std::vector<std::string> lines;
  try {
    comms::read_sheet(root.path() / "book.xls", "sheet1");
  } catch (const comms::WorkbookError& error) {
    lines = error.lines();
  }
  // Both lines are compared, since the second carries the reason, which read_sheet supplies itself
  // as is_a_directory after finding the folder.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "unable to read the sheet \"" + (root.path() / "book.xls" / "sheet1.csv").string() + "\"",
                       "the system reports: Is a directory"}));
}

}  // namespace
