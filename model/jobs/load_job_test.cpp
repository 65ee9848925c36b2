/*
 * Writes small job workbooks into temporary root directories, loads them and checks what the load
 * leaves in the job or prints. LoadedJob calls load_job directly and keeps the run and job open to
 * inspection, while fatal_output goes through the whole job loop and keeps only the exit status
 * and console text. The reload tests start from a job that has already had its first load, because
 * they compare what is replaced with what stays. Each case gets a root of its own, so no workbook
 * or output is carried from one case to the next.
 */
#include "jobs/load_job.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/fatal.h"
#include "jobs/announce_job.h"
#include "jobs/job_loop.h"
#include "testing/fatal_lines.h"
#include "testing/job_workbook.h"

namespace {

// Members are initialised in the order they are declared: the run is built from the two streams
// and the job from the run, so this order must stay. The input stream is empty, so a prompt for
// the enter key meets the end of input and cannot hang the test. The load is a first load without
// the banner.
struct LoadedJob {
  std::ostringstream out;
  std::istringstream in;
  Run run;
  Job job;
  explicit LoadedJob(const TempRoot& root) : run(out, in, root.path()), job(run) {
    load_job(job, "Job File1", kFirstLoad, false);
  }
};

// Runs the job loop on the root, so a fatal stop arrives here as printed text and an exit status,
// not as an exception. Use it where the console message matters; tests that call load_job
// themselves catch the stop instead.
std::string fatal_output(const TempRoot& root, int* status) {
  std::ostringstream out;
  std::istringstream in;
  *status = run_model(out, in, root.path());
  return out.str();
}

}  // namespace

// The count is last age minus first age plus one: 100 - 20 + 1 = 81, and 10 - 20 + 1 = -9.
TEST(LoadJob, AgeCountAndSchedules) {
  const struct {
    double first, last;
    int age_count;
  } cases[] = {{20, 100, 81}, {20, 20, 1}, {20, 19, 0}, {20, 10, -9}};
  for (const auto& c : cases) {
    TempRoot root;
    // Element 31 at 0.5 leaves out the working-lifetime profiles, which need a
    // working lifetime inside the model's ages; demographic settings other
    // than the cache's have the fertility probabilities computed, not read.
    JobWorkbook()
        .set(column::ModelOptions, 6, c.first)
        .set(column::ModelOptions, 7, c.last)
        .set(column::ModelOptions, 31, 0.5)
        .set(32, 6, 1)
        .write(root);
    LoadedJob loaded(root);
    EXPECT_EQ(loaded.job.settings.age_count, c.age_count);
    // A negative count is kept as it is in the settings, but the schedules cannot have fewer than
    // 0 rows, so -9 ages must give empty arrays.
    const auto rows = std::max(c.age_count, 0);
    EXPECT_EQ(loaded.job.options.schedules.column11.size(), rows);
    EXPECT_EQ(loaded.job.options.schedules.columns3to5.extent(1), rows);
  }
}

// Each record takes as many rows of its table column as it has elements and ignores the cells
// below. Element 75 is the last of ModelOptions, so the 9.0 in row 76 must not lengthen it, and
// column 47 gives a single element. Column 1 is an age schedule, cut at the 81 model ages. The 777
// in columns 13 to 15 marks cells that must not reach an option record.
TEST(LoadJob, RecordsTakeTheirRowsOnly) {
  TempRoot root;
  JobWorkbook wb;
  wb.set(column::ModelOptions, 75, 5.5).set(column::ModelOptions, 76, 9.0);
  wb.set(47, 1, 1.5).set(47, 2, 2.5);
  wb.set(1, 81, 3.0).set(1, 82, 4.0);
  for (int c = 13; c <= 15; ++c) wb.set(c, 1, 777.0);
  wb.write(root);
  LoadedJob loaded(root);
  const JobOptions& o = loaded.job.options;
  EXPECT_EQ(o.ModelOptions.length(), 75);
  EXPECT_EQ(o.ModelOptions(75), 5.5);
  EXPECT_EQ(o.FirstStageOptions.length(), 1);
  EXPECT_EQ(o.FirstStageOptions(1), 1.5);
  EXPECT_EQ(o.schedules.column1.size(), 81);
  EXPECT_EQ(o.schedules.column1(81), 3.0);
  // Goes through the records by member pointer, so a record added to the column list is checked
  // for the marker without a change here.
  for (const auto& entry : kOptionRecordColumns)
    for (int k = 1; k <= (o.*entry.record).length(); ++k)
      EXPECT_NE((o.*entry.record)(k), 777.0) << entry.name << " " << k;
}

TEST(LoadJob, ReadingPastARecordIsAFatalStop) {
  TempRoot root;
  JobWorkbook().write(root);
  LoadedJob loaded(root);
  try {
    // The record has 100 elements, so 101 is the first index past its end. The stop must name the
    // record and its length, which is what lets a wrong element number be traced.
    loaded.job.options.DemographicOptions(101);
    FAIL();
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines().at(0), "element 101 of DemographicOptions is read, but the record has 100 elements");
  }
}

// Grids are saved while element 63 is at most 0.5; output needs element 59 at most 0.5 as well.
// The case with both at exactly 0.5 pins the boundary: both flags are still 1. With 0.6 in element
// 63 and no simulation, the reset to 0 brings the grids back, and output then depends on element
// 59 alone.
TEST(LoadJob, SaveFlags) {
  // e28/e29: solve and simulate. Without a simulation the option rules turn
  // saved output back on (element 63 to 0) before the flags are derived.
  const struct {
    double e63, e59, e28, e29;
    int grids, output;
  } cases[] = {{0, 0, 1, 1, 1, 1},     {0, 0.6, 1, 1, 1, 0}, {0.6, 0, 1, 1, 0, 0},
               {0.5, 0.5, 1, 1, 1, 1}, {0.6, 0, 0, 0, 1, 1}, {0.6, 0.6, 0, 0, 1, 0}};
  for (const auto& c : cases) {
    TempRoot root;
    JobWorkbook()
        .set(column::ModelOptions, 63, c.e63)
        .set(column::ModelOptions, 59, c.e59)
        .set(column::ModelOptions, 28, c.e28)
        .set(column::ModelOptions, 29, c.e29)
        .set(column::SimulationFrameOptions, 4, 1)
        .write(root);
    LoadedJob loaded(root);
    EXPECT_EQ(loaded.job.settings.save_grids_flag, c.grids) << c.e63 << " " << c.e59;
    EXPECT_EQ(loaded.job.settings.save_output_flag, c.output) << c.e63 << " " << c.e59;
  }
}

// The labour choice count of 4 comes from element 23 of the employment options. A child group
// setting of 0.4 still gives one group, but no child places.
TEST(LoadJob, CountsAndPensionAges) {
  TempRoot root;
  JobWorkbook wb;
  wb.set(column::EmploymentOptions, 1, 1).set(column::EmploymentOptions, 22, 1);
  wb.set(column::EmploymentOptions, 23, 4);
  wb.set(column::ModelOptions, 19, 1).set(column::DemographicOptions, 7, 0.4);
  // Two blocks of pension ages are filled, 66 to 80 from element 87 and 60 to 74 from element 132.
  // The earliest age must come out as 66, so the lower ages of the second block must not count
  // towards it.
  for (int offset : {0, 3, 5, 7, 10, 12, 14}) {
    wb.set(column::PolicyParameters, 87 + offset, 66 + offset);
    wb.set(column::PolicyParameters, 132 + offset, 60 + offset);
  }
  // Overwrites the last cell of the second block, 132 + 14 = 146, which held 74. The latest age
  // must then be 999, showing that this block does count towards the maximum.
  wb.set(column::PolicyParameters, 146, 999);
  wb.write(root);
  LoadedJob loaded(root);
  const JobSettings& s = loaded.job.settings;
  EXPECT_EQ(s.labour_choice_count, 4);
  EXPECT_EQ(s.child_group_count, 1);
  EXPECT_EQ(s.child_place_count, 0);
  EXPECT_EQ(s.earliest_pension_age, 66);
  EXPECT_EQ(s.latest_pension_age, 999);
  EXPECT_EQ(s.base_files_directory, root.path() / "base_files" / "uk");
}

TEST(LoadJob, EstimationJobStops) {
  TempRoot root;
  JobWorkbook().set(column::EstimationOptions, 1, 0.2).write(root);
  int status = 0;
  const std::string out = fatal_output(root, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("routine for loading estimation parameters needs to be updated\npress enter to exit\n"),
            std::string::npos);
}

// Countries 4.5 and 7 match none of the four names, so their line starts at the version number. A
// job version of 3.225 passes without a notice and 3.22 does not, so the tolerance lies between a
// difference of 0.005 and one of 0.01.
TEST(AnnounceJob, BannerAndVersionCheck) {
  const struct {
    double country, version;
    const char* lines;
  } cases[] = {
      {1, 3.23, "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)\n"},
      {2, 3.23, "QUELT model for Australia powered by VORK 3.23 (12 June 2020)\n"},
      {3, 3.23, "GARVEL for Ireland powered by VORK 3.23 (12 June 2020)\n"},
      {4, 3.23, "BROVENTELA for Italy powered by VORK 3.23 (12 June 2020)\n"},
      {4.5, 3.23, "3.23 (12 June 2020)\n"},
      {7, 3.225, "3.23 (12 June 2020)\n"},
      {1, 3.22,
       "job file set up for model version 3.22\n"
       "which differs from current model version 3.23\n"
       "press enter to continue or close window to exit\n"
       "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)\n"},
      {1, 103.5,
       "job file set up for model version 103.50\n"
       "which differs from current model version 3.23\n"
       "press enter to continue or close window to exit\n"
       "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)\n"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    JobWorkbook()
        .set(column::PolicyParameters, 8, c.country)
        .set(column::ModelOptions, 4, c.version)
        .name("job_name", "banner")
        .write(root);
    // Loaded without the announcement and then announced by hand. The comparison below is for the
    // whole output, so it also shows that the load itself printed nothing.
    LoadedJob loaded(root);
    loaded.job.settings.job_name = "banner";
    loaded.run.task_count_text = "Number of MPI tasks = 1";
    announce_job(loaded.job);
    EXPECT_EQ(loaded.out.str(), std::string("   \n") + c.lines +
                                    "Number of MPI tasks = 1\n  \nRunning job banner\n")
        << c.country << " " << c.version;
  }
}

// Each case starts from a valid workbook or name and spoils one thing, so the message can only
// come from that. Sheet row 1 is the header, which puts element n in row n + 1.
TEST(LoadJob, BadWorkbooksStopWithAClearMessage) {
  const struct {
    const char* name;
    void (*make)(const TempRoot&);
    const char* message;
  } cases[] = {
      {"missing settings sheet",
       [](const TempRoot& r) {
         JobWorkbook().write(r);
         std::filesystem::remove(r.path() / "Job File1/settings.csv");
       },
       "workbook \"Job File1\" has no sheet \"settings\""},
      {"text in a number cell",
       [](const TempRoot& r) {
         JobWorkbook().write(r);
         std::string t = r.read_file("Job File1/job_table.csv");
         // Inserted at the start of row 2, in front of a blank first cell, so the whole cell reads
         // "abc".
         t.replace(t.find("\n") + 1, 0, "abc");
         r.write_file("Job File1/job_table.csv", t);
       },
       "workbook \"Job File1\", sheet \"job_table\", row 2, column 1: expected a number, found \"abc\""},
      {"too many columns",
       [](const TempRoot& r) {
         JobWorkbook().write(r);
         std::string t = r.read_file("Job File1/job_table.csv");
         const auto second_line_end = t.find("\n", t.find("\n") + 1);
         t.insert(second_line_end, ",5");
         r.write_file("Job File1/job_table.csv", t);
       },
       "workbook \"Job File1\", sheet \"job_table\", row 2, column 48: the row has 48 cells, more than the 47 "
       "columns of the job table"},
      // The model version 3.23 (ModelOptions element 4, sheet row 5) typed
      // with a decimal comma: the row's last cell is blank, so only its
      // width shows the shift.
      {"a decimal comma",
       [](const TempRoot& r) {
         JobWorkbook().write(r);
         std::string t = r.read_file("Job File1/job_table.csv");
         t.replace(t.find("3.23"), 4, "3,23");
         r.write_file("Job File1/job_table.csv", t);
       },
       "workbook \"Job File1\", sheet \"job_table\", row 5, column 48: the row has 48 cells, more than the 47 "
       "columns of the job table; a stray comma (a decimal comma, as in \"3,23\") splits a cell in two"},
      {"too many rows",
       [](const TempRoot& r) {
         JobWorkbook().write(r);
         // The header and 210 rows fill 211 lines, so the added line is row 212.
         r.write_file("Job File1/job_table.csv", r.read_file("Job File1/job_table.csv") + "1\n");
       },
       "workbook \"Job File1\", sheet \"job_table\", row 212, column 1: the table has 210 rows"},
      {"job name leaves the root",
       [](const TempRoot& r) { JobWorkbook().name("job_name", "../elsewhere").write(r); },
       "workbook \"Job File1\", sheet \"settings\", row 2, column 2: the name \"../elsewhere\" must not be \".\" nor hold"},
      {"job named after its own folder",
       [](const TempRoot& r) { JobWorkbook().name("job_name", ".").write(r); },
       "workbook \"Job File1\", sheet \"settings\", row 2, column 2: the name \".\" must not be \".\""},
      {"base files set with a separator",
       [](const TempRoot& r) { JobWorkbook().name("base_files_set_name", "a/b").write(r); },
       "workbook \"Job File1\", sheet \"settings\", row 1, column 2: the name \"a/b\" must not be \".\" nor hold"},
      {"name too long",
       [](const TempRoot& r) { JobWorkbook().name("job_name", std::string(257, 'x')).write(r); },
       "the name is longer than 256 characters"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    c.make(root);
    int status = 0;
    const std::string out = fatal_output(root, &status);
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("press enter to exit\n"), std::string::npos) << c.name;
  }
}

// A comparison job loaded over the current one: its records, schedules, table,
// derived arrays and names replace the current job's, while the run-wide
// settings of the first load and its base-files directory stay.
TEST(LoadJob, AComparisonJobReloadsOverTheCurrentOne) {
  TempRoot root;
  JobWorkbook()
      .name("job_name", "current")
      .job_setting(4, 1)
      .job_setting(10, 2015)
      .set(column::PensionOptions, 3, 1.5)
      .write(root, "Job File1");
  JobWorkbook()
      .name("job_name", "comparison")
      .name("base_files_set_name", "other")
      .job_setting(4, 0)
      .job_setting(7, 0)
      .job_setting(10, 2001)
      .set(column::ModelOptions, 7, 90)
      .write(root, "Comparison");
  LoadedJob loaded(root);
  Job& job = loaded.job;
  ASSERT_EQ(job.settings.age_count, 81);
  ASSERT_TRUE(job.derived.job_arrays_allocated);
  // Leaves one entry in the log, so that a count of 0 after the reload proves the log was
  // restarted.
  job.warnings.append_warning(120);

  load_job(job, "Comparison", kComparisonReload, false);
  EXPECT_EQ(job.settings.job_name, "comparison");
  EXPECT_EQ(job.options.ModelOptions(7), 90);
  EXPECT_EQ(job.options.JobParameterTable(7, column::ModelOptions), 90);
  EXPECT_EQ(job.options.PensionOptions(3), 0) << "no value of the current job's records is left";
  EXPECT_EQ(job.options.JobParameterTable(3, column::PensionOptions), 0);
  // The last age is now 90, so 90 - 20 + 1 = 71 ages; the schedules and derived arrays must shrink
  // with it, and grow back to 81 on the second reload.
  EXPECT_EQ(job.settings.age_count, 71);
  EXPECT_EQ(job.options.schedules.column11.size(), 71);
  EXPECT_EQ(job.options.schedules.columns3to5.extent(1), 71);
  EXPECT_TRUE(job.derived.job_arrays_allocated);
  EXPECT_EQ(job.derived.counts.age_count, 71);
  EXPECT_EQ(job.derived.DecisionWageProfiles(1).extent(1), 71);
  EXPECT_EQ(job.warnings.warning_count(), 0) << "the option rules start a new log";
  // The first load's settings.
  EXPECT_EQ(job.settings.innovations_from_base_files, 1);
  EXPECT_EQ(job.settings.start_from_cross_section, 1);
  EXPECT_EQ(job.settings.reference_cross_section_year, 2015);
  EXPECT_EQ(job.settings.base_files_directory, root.path() / "base_files" / "uk");
  EXPECT_EQ(loaded.out.str().find("Running job"), std::string::npos) << "no banner on a reload";

  // A second reload, back to the first job, restores its records.
  load_job(job, "Job File1", kComparisonReload, false);
  EXPECT_EQ(job.settings.job_name, "current");
  EXPECT_EQ(job.settings.age_count, 81);
  EXPECT_EQ(job.options.PensionOptions(3), 1.5);
  EXPECT_EQ(job.derived.DecisionWageProfiles(1).extent(1), 81);

  // A comparison job that is not there stops; it is not the end of the jobs.
  job.run.job_counter = 1;
  // In a first load a missing workbook ends the job loop by raising the counter to 1000 or more.
  // In a reload it must be a fatal stop that leaves the counter at 1.
  const auto lines = fatal_lines([&] { load_job(job, "Missing", kComparisonReload, false); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "unable to find the comparison job \"Missing\"");
  EXPECT_EQ(job.run.job_counter, 1);
}

// The years at which the policy segments of the compensating variations
// change are kept as the workbook gives them, in a first load and in a
// reload; a workbook without them gives 0 for all four.
TEST(LoadJob, PolicyChangeYearsAreKept) {
  struct Case {
    const char* bounds;  // cells of the comparison_job_bounds row, or none
    std::array<int, 4> years;
  };
  for (const Case& c : {Case{"2018,2020,2022,0", {2018, 2020, 2022, 0}}, Case{nullptr, {0, 0, 0, 0}}}) {
    TempRoot root;
    JobWorkbook first;
    first.setting_row("comparison_job_count", "2");
    if (c.bounds) first.setting_row("comparison_job_bounds", c.bounds);
    first.write(root, "Job File1");
    // The same workbook under both names: the reload must end with the same four years as the
    // first load.
    first.write(root, "Comparison");
    LoadedJob loaded(root);
    EXPECT_EQ(loaded.job.settings.comparison_job_bounds, c.years);
    EXPECT_EQ(loaded.job.settings.comparison_job_count, 2);
    load_job(loaded.job, "Comparison", kComparisonReload, false);
    EXPECT_EQ(loaded.job.settings.comparison_job_bounds, c.years);
  }
}
