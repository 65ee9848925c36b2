#include "jobs/load_parameter_workbooks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "jobs/job_loop.h"
#include "jobs/job_records.h"
#include "jobs/load_job.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"

namespace {

const std::string kDemog = "DEMOGRAPHIC PARAMETERS", kFin = "FINANCIAL PARAMETERS",
                  kSe = "SELF EMPLOYMENT PARAMETERS", kNg = "NONGRADUATE PARAMETERS",
                  kHl = "HEALTH PARAMETERS", kMg = "MIGRATION PARAMETERS";

// An age-by-year sheet: ages first..last down, years across after `extras`;
// each cell holds 1000 * age + year (the extras 1 and 2), so a test can tell
// where every value landed.
std::string sheet(int age_lo, int age_hi, int year_lo, int year_hi, const std::string& extras = "",
                  int extra_count = 0) {
  std::ostringstream s;
  s << "age" << extras;
  for (int y = year_lo; y <= year_hi; ++y) s << "," << y;
  s << "\n";
  for (int a = age_lo; a <= age_hi; ++a) {
    s << a;
    for (int e = 1; e <= extra_count; ++e) s << "," << e;
    for (int y = year_lo; y <= year_hi; ++y) s << "," << 1000 * a + y;
    s << "\n";
  }
  return s.str();
}

std::string table(int t) { return "table" + std::to_string(t); }

struct Loaded {
  std::ostringstream out;
  std::istringstream in;
  Run run;
  Job job;
  explicit Loaded(const TempRoot& root) : run(out, in, root.path()), job(run) {
    load_job(job, "Job File1", kFirstLoad, false);
  }
};

// Loads as far as the workbooks and returns the tables as read.
// Loads the job on its own valid workbooks, then reads `books` in their place:
// shapes and placements are checked on workbooks that need not derive.
struct ReadTables {
  std::ostringstream out;
  std::istringstream in;
  Run run;
  Job job;
  WorkbookTables tables;
  ReadTables(const TempRoot& root, const ParameterWorkbooks& books)
      : run(out, in, root.path()), job(run) {
    load_job(job, "Job File1", kFirstLoad, false);
    books.write(root);
    tables = read_parameter_workbooks(job);
  }
};

struct Stopped {
  int status;
  std::string out;
};

Stopped run_in(const TempRoot& root) {
  std::ostringstream out;
  std::istringstream in;
  const int status = run_model(out, in, root.path());
  return {status, out.str()};
}

}  // namespace

TEST(ParameterWorkbooks, BlockShapesSpanTheTablesBounds) {
  TempRoot root;
  // EconomyOptions 67 x 66 = 15 below gives 16 origin types.
  ParameterWorkbooks books(ParameterWorkbookCounts{.health_states = 3, .origin_types = 16});
  // Demographic tables with rows 1-40 and 5-60, columns 3-10 and 1-12; the
  // others inside those bounds.
  for (int t = 1; t <= 42; ++t) books.sheet(kDemog, table(t), sheet(5, 40, 3, 10, ",lead1,lead2", 2));
  books.sheet(kDemog, table(1), sheet(1, 40, 3, 10, ",lead1,lead2", 2));
  books.sheet(kDemog, table(2), sheet(5, 60, 1, 12, ",lead1,lead2", 2));
  for (int t = 3; t <= 10; ++t) books.sheet(kNg, table(t), sheet(5, 40, 3, 10));
  books.sheet(kNg, table(3), sheet(1, 40, 3, 10));
  books.sheet(kNg, table(4), sheet(5, 60, 1, 12));
  // Financial table 11 spans the years 2 to 5.
  books.sheet(kFin, table(11),
              "year,1,2,3,4,5,6,7\nlead1,1,1,1,1,1,1,1\nlead2,2,2,2,2,2,2,2\n2,3,3,3,3,3,3,3\n"
              "3,3,3,3,3,3,3,3\n4,3,3,3,3,3,3,3\n5,3,3,3,3,3,3,3\n");
  JobWorkbook()
      .set(column::HealthOptions, 1, 3)
      .set(column::ModelOptions, 18, 1)  // international migration needs explicit adults
      .set(column::EconomyOptions, 66, 1.5)
      .set(column::EconomyOptions, 67, 10)
      .write(root);
  ReadTables r(root, books);
  const WorkbookTables& t = r.tables;

  const auto& DB = t.demographic.DB;
  EXPECT_EQ(DB.values.extents(), (std::array<std::int64_t, 3>{60, 14, 42}));
  EXPECT_EQ(DB.row_lo, 1);
  EXPECT_EQ(DB.row_hi, 60);
  EXPECT_EQ(DB.column_lo, 1);
  EXPECT_EQ(DB.column_hi, 12);
  EXPECT_EQ(t.non_graduate.N3.values.extents(), (std::array<std::int64_t, 3>{60, 12, 8}));
  EXPECT_EQ(t.financial.FC.extents(), (std::array<std::int64_t, 2>{6, 7}));

  const Job& job = r.job;
  EXPECT_EQ(job.health_pair_table.extents(), (std::array<std::int64_t, 2>{9, 2}));
  EXPECT_EQ(t.health.H1.extent(2), 27);
  EXPECT_EQ(t.health.H2.extent(2), 27);
  EXPECT_EQ(t.health.H2.extent(3), 2);
  EXPECT_EQ(job.settings.health_state_count, 3);
  EXPECT_EQ(job.options.EconomyOptions(67), 15.0);
  EXPECT_EQ(job.settings.migration_year_count, 16);
  EXPECT_EQ(job.migration.M3.extents(), (std::array<std::int64_t, 3>{5, 5, 16}));
  EXPECT_EQ(job.settings.contribution_data_width, 8);
}

TEST(ParameterWorkbooks, ValuesSitWhereTheirKindOfTableSaysTheyDo) {
  TempRoot root;
  ParameterWorkbooks books(ParameterWorkbookCounts{.health_states = 2, .regions = 2});
  // Demographic tables all ages 20-21, years 2015-2016 but table 5 from 2017.
  for (int t = 1; t <= 42; ++t)
    books.sheet(kDemog, table(t), sheet(20, 21, 2015, 2016, ",lead1,lead2", 2));
  // The financial and self-employment tables at age 20 in 2015 unless set below.
  for (int t = 1; t <= 9; ++t) books.sheet(kFin, table(t), "year,value\n2015,0.02\n");
  for (int t = 12; t <= 17; ++t) books.sheet(kFin, table(t), "age,age_only,2015\n20,0.05,0.05\n");
  for (int t = 18; t <= 23; ++t) books.sheet(kFin, table(t), "age,before,drift,2015\n20,1,1,1\n");
  for (int t = 24; t <= 29; ++t) books.sheet(kFin, table(t), "age,2015\n20,0\n");
  for (int t = 2; t <= 3; ++t) books.sheet(kSe, table(t), "age,before,drift,2015\n20,1,1,1\n");
  for (int t = 4; t <= 7; ++t) books.sheet(kSe, table(t), "age,2015\n20,0.1\n");
  books.sheet(kDemog, table(5), sheet(20, 21, 2017, 2018, ",lead1,lead2", 2));
  books.sheet(kDemog, table(6), sheet(20, 22, 2015, 2016, ",lead1,lead2", 2));
  books.sheet(kFin, table(12), sheet(20, 21, 2016, 2017, ",age_only", 1));   // block table 1
  books.sheet(kFin, table(18), sheet(20, 21, 2016, 2016, ",before,drift", 2));  // block table 7
  books.sheet(kFin, table(24), sheet(20, 21, 2014, 2015));                     // block table 13
  books.sheet(kFin, table(3), "year,value\n2013,0.1\n2014,0.2\n");
  books.sheet(kSe, table(1), "age,1,2\n20,7,8\n");
  books.sheet(kHl, "health_pairs", "state1,state2,1,2\n1,1,11,12\n2,1,21,22\n1,2,31,32\n2,2,41,42\n");
  // The migration tables are read with the load itself.
  const std::string shares =
      "band,origin,1,2,3,4,5\n1,1,1,2,3,4,5\n2,1,6,7,8,9,10\n3,1,0,0,0,0,0\n"
      "4,1,0,0,0,0,0\n5,1,0,0,0,0,0\n";
  books.sheet(kMg, "immigrant_income_shares", shares);
  ParameterWorkbooks(ParameterWorkbookCounts{.health_states = 2, .regions = 2})
      .sheet(kMg, "immigrant_income_shares", shares)
      .write(root);
  JobWorkbook()
      .set(column::HealthOptions, 1, 2)
      .set(column::EconomyOptions, 64, 2)
      .set(column::SimulationFrameOptions, 78, 1)  // regions kept only with their check on
      .set(column::ExpectationOptions, 52, 1)
      .write(root);
  ReadTables r(root, books);
  const WorkbookTables& t = r.tables;

  // Demographic: leading values in columns 1 and 2, year y at y - 2015 + 3.
  const auto& DB = t.demographic.DB.values;
  EXPECT_EQ(t.demographic.DB.column_lo, 2015);
  EXPECT_EQ(DB(1, 1, 5), 1.0);
  EXPECT_EQ(DB(1, 2, 5), 2.0);
  EXPECT_EQ(DB(2, 2017 - 2015 + 3, 5), 21000.0 + 2017);
  EXPECT_EQ(DB(3, 2016 - 2015 + 3, 6), 22000.0 + 2016);
  EXPECT_EQ(t.demographic.bounds.first_column(5), 2017);
  EXPECT_EQ(t.demographic.bounds.last_row(6), 22);

  // Financial block, lowest year 2014 (table 24).
  const auto& FY = t.financial.FY;
  ASSERT_EQ(FY.column_lo, 2014);
  EXPECT_EQ(FY.values(1, 2016 - 2014 + 1, 1), 1.0);              // age-only rate before the years
  EXPECT_EQ(FY.values(2, 2017 - 2014 + 2, 1), 21000.0 + 2017);   // unemployment: y - lo + 2
  EXPECT_EQ(FY.values(1, 2016 - 2014 + 1, 7), 1.0);              // factor before the years
  EXPECT_EQ(FY.values(1, 2016 - 2014 + 2, 7), 2.0);              // drift
  EXPECT_EQ(FY.values(1, 2016 - 2014 + 3, 7), 20000.0 + 2016);   // wage factor: y - lo + 3
  EXPECT_EQ(FY.values(2, 2014 - 2014 + 1, 13), 21000.0 + 2014);  // other: y - lo + 1

  // Year series: one row per year from the least first year of tables 1-9.
  EXPECT_EQ(t.financial.FA_first_year, 2013);
  EXPECT_EQ(t.financial.FA(1, 3), 0.1);
  EXPECT_EQ(t.financial.FA(2, 3), 0.2);
  EXPECT_EQ(t.financial.FA(3, 1), 0.02);
  EXPECT_EQ(t.financial.FA(2, 1), 0.0);  // table 1 starts in 2015
  // Table 11: the two leading rows first; the yearly series with its years.
  EXPECT_EQ(t.financial.FC(1, 1), 1.0);
  EXPECT_EQ(t.financial.FD(1, 1), 2015.0);
  EXPECT_EQ(t.financial.FD(1, 2), 1.0);

  // Self-employment table 1: its two parameters in block columns 1 and 2.
  EXPECT_EQ(t.self_employment.block.values(1, 1, 1), 7.0);
  EXPECT_EQ(t.self_employment.block.values(1, 2, 1), 8.0);

  // Health pairs: row (state2 - 1) * h + state1.
  const Job& job = r.job;
  EXPECT_EQ(job.health_pair_table(2, 1), 21.0);
  EXPECT_EQ(job.health_pair_table(3, 2), 32.0);
  // Migration: quintile shares along the middle dimension.
  EXPECT_EQ(job.migration.M3(2, 4, 1), 9.0);
  EXPECT_EQ(job.migration.M1.extents(), (std::array<std::int64_t, 3>{13, 2, 2}));
  EXPECT_EQ(job.migration.M1(1, 1, 2), 0.5);
}

// The tables whose two columns (or two blocks of columns) hold the values of
// two calendar years are read by position, their labels being those years:
// the education table labelled 2000 and 2001, non-graduate table 2 and
// health tables 2 and 3 across the 12 or more years from 2015. The years
// between which the simulation blends them are the labels.
TEST(ParameterWorkbooks, ColumnsLabelledWithYearsGiveTheYearsOfTheirTables) {
  TempRoot root;
  ParameterWorkbooks books(ParameterWorkbookCounts{.health_states = 1});
  std::ostringstream education;
  education << "row,2000,2001\n";
  for (int r = 1; r <= 42; ++r) education << r << "," << r << "," << 100 + r << "\n";
  books.sheet(kNg, table(1), education.str());
  auto by_year = [](int columns) {
    std::ostringstream s;
    s << "age";
    for (int j = 1; j <= columns; ++j) s << "," << 2014 + j;
    s << "\n20";
    for (int j = 1; j <= columns; ++j) s << "," << j;
    s << "\n";
    return s.str();
  };
  books.sheet(kNg, table(2), by_year(12));
  books.sheet(kHl, table(2), by_year(6));
  books.sheet(kHl, table(3), by_year(12));
  ParameterWorkbooks(ParameterWorkbookCounts{.health_states = 1}).write(root);
  JobWorkbook().set(column::HealthOptions, 1, 1).write(root);
  ReadTables r(root, books);
  const WorkbookTables& t = r.tables;
  EXPECT_EQ(t.non_graduate.N1[0], 1.0);          // row 1 of 2000
  EXPECT_EQ(t.non_graduate.N1[42 + 41], 142.0);  // row 42 of 2001
  for (int j = 1; j <= 12; ++j) {
    EXPECT_EQ(t.non_graduate.N2(1, j), j) << j;
    EXPECT_EQ(t.health.H3(1, j), j) << j;
  }
  EXPECT_EQ(t.health.H2(1, 3, 2), 6.0);  // the second plane: columns 4 to 6
  const JobSettings& js = r.job.settings;
  const struct {
    const char* table;
    int first, last, first_year, last_year;
  } years[] = {
      {"education table", js.ng1_first_column, js.ng1_last_column, 2000, 2001},
      {"non-graduate wage profile", js.ng2_first_column, js.ng2_last_column, 2015, 2026},
      {"health transitions", js.hl2_first_column, js.hl2_last_column, 2015, 2020},
      {"health wage profile", js.hl3_first_column, js.hl3_last_column, 2015, 2026},
  };
  for (const auto& y : years) {
    EXPECT_EQ(y.first, y.first_year) << y.table;
    EXPECT_EQ(y.last, y.last_year) << y.table;
  }
}

TEST(ParameterWorkbooks, BadWorkbooksStopNamingWorkbookTableAndCell) {
  const struct {
    const char* name;
    std::string workbook, sheet, text;
    const char* message;
  } cases[] = {
      {"missing workbook", kSe, "", "",
       "the parameter workbook \"SELF EMPLOYMENT PARAMETERS\" is missing"},
      {"missing table", kDemog, table(17), "",
       "workbook \"DEMOGRAPHIC PARAMETERS\" has no sheet \"table17\""},
      {"non-numeric cell", "EMPLOYEE WAGE PARAMETERS", table(3), "age,2015\n20,abc\n",
       "workbook \"EMPLOYEE WAGE PARAMETERS\", sheet \"table3\", row 2, column 2: expected a number, "
       "found \"abc\""},
      {"ages with a gap", kFin, table(13), "age,age_only,2015\n20,1,1\n22,1,1\n",
       "workbook \"FINANCIAL PARAMETERS\", sheet \"table13\", row 3, column 1: expected the row "
       "label 21"},
      {"row shorter than its header", kDemog, table(1), "age,lead1,lead2,2015,2016\n20,1,1,1\n",
       "workbook \"DEMOGRAPHIC PARAMETERS\", sheet \"table1\", row 2, column 5: the row ends after 4 "
       "cells"},
      {"leading columns missing", kDemog, table(2), "age,2015\n20,1\n",
       "sheet \"table2\", row 1, column 2: expected the label \"lead1\""},
      {"fewer health columns than the states need", kHl, table(1), "age,1,2\n20,1,1\n",
       "workbook \"HEALTH PARAMETERS\", sheet \"table1\": expected 18 numbered columns (9 per "
       "health state for 2 health states), found 2, labelled 1 to 2"},
      {"a health pair missing", kHl, "health_pairs", "state1,state2,1,2\n1,1,1,1\n",
       "workbook \"HEALTH PARAMETERS\", sheet \"health_pairs\": no row for state1 2, state2 1"},
      {"education table too short", kNg, table(1), "row,1,2\n1,0,0\n",
       "sheet \"table1\": expected rows numbered 1 to 42"},
      {"migration year missing", kMg, "emigrant_origin_shares", "year,1\n1,0.5\n",
       "workbook \"MIGRATION PARAMETERS\", sheet \"emigrant_origin_shares\": no row for year 2"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    JobWorkbook()
        .set(column::HealthOptions, 1, 2)
        .set(column::EconomyOptions, 70, 2015)
        .set(column::EconomyOptions, 71, 2016)
        .write(root);
    if (c.sheet.empty())
      std::filesystem::remove_all(root.path() / "base_files/uk" / c.workbook);
    else if (c.text.empty())
      std::filesystem::remove(root.path() / "base_files/uk" / c.workbook / (c.sheet + ".csv"));
    else
      root.write_file(std::filesystem::path("base_files/uk") / c.workbook / (c.sheet + ".csv"), c.text);
    const Stopped r = run_in(root);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("press enter to exit\n"), std::string::npos) << c.name;
  }
}

TEST(ParameterWorkbooks, MortalityEndingBeforeTheLastAgeStopsTheLoadWithStatus1) {
  TempRoot root;
  JobWorkbook().write(root);  // model ages 20-100
  ParameterWorkbooks().sheet(kDemog, table(2), sheet(0, 99, 2015, 2015, ",lead1,lead2", 2)).write(root);
  const Stopped r = run_in(root);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("must provide sufficient mortality probabilities\n"
                       "for the entire simulated lifetime\npress enter to exit\n"),
            std::string::npos);
}

TEST(ParameterWorkbooks, TablesThatOutliveTheLoadAreReleasedWithTheJob) {
  TempRoot root;
  ParameterWorkbooks(ParameterWorkbookCounts{.health_states = 3}).write(root);
  JobWorkbook().set(column::HealthOptions, 1, 3).write(root);
  Loaded first(root);
  Job& job = first.job;
  EXPECT_EQ(job.health_pair_table.extent(1), 9);
  EXPECT_FALSE(job.migration.M3.empty());
  release_job_records(job);
  EXPECT_TRUE(job.health_pair_table.empty());
  EXPECT_TRUE(job.migration.M3.empty());
  EXPECT_TRUE(job.pension_contribution_data.empty());

  // A second job with another health count creates its own table.
  TempRoot second_root;
  ParameterWorkbooks(ParameterWorkbookCounts{.health_states = 2}).write(second_root);
  JobWorkbook().set(column::HealthOptions, 1, 2).write(second_root);
  first.run.root_directory = second_root.path();
  job.settings.base_files_directory = second_root.path() / "base_files" / "uk";
  load_job(job, "Job File1", kComparisonReload, false);
  EXPECT_EQ(job.health_pair_table.extent(1), 4);
}
