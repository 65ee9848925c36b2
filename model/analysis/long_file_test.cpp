/*
 * Checks the long-file export at two levels: the text of single number lines, and whole exports
 * read back from a temporary job directory. The export tests share one fixture, which sets the
 * years and options, sizes the store and then reads files by name. Options that decide which
 * arrays the store holds are set before the rows are allocated, and values are filled in after
 * that. Expected files are spelled out in full, so a change of line order, number form or row
 * count shows up as a text difference.
 */
#include "analysis/long_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "population/population_test_job.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

TEST(LongFileNumberLine, FormsOfTheExampleValues) {
  // A value equal to a 32-bit integer drops its decimals whatever the form, so 100 in form 2 gives
  // "100", while 0.004 is not an integer and gives "0.00". 2147483648 is one past the 32-bit range
  // and so keeps its two decimals. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  const struct {
    double value;
    int form;
    const char* text;
  } cases[] = {
      {2.6, 2, "2.60"},         {1234.5, 2, "1234.50"},     {0.05, 2, "0.05"},
      {0.004, 2, "0.00"},       {-0.5, 2, "-.50"},          {-0.05, 2, "-.05"},
      {100, 2, "100"},          {0, 2, "0"},                {2.5, 1, "3"},
      {-2.5, 1, "-3"},          {0.4, 1, "0"},              {3.7, 3, "3.7"},
      {123.456789, 3, "123.46"}, {0.25, 3, "0.250"},        {0.004, 3, "0.004"},
      {12345.678, 3, "12346"},  {9.99999, 3, "10"},         {0.0001234, 3, "1.234E-04"},
      {2000000.3, 3, "2.0E+06"}, {1.5e-120, 3, "1.5E-120"}, {42, 3, "42"},
      {-7, 7, "-7"},            {2147483647.0, 2, "2147483647"},
      {-2147483648.0, 2, "-2147483648"}, {2147483648.0, 2, "2147483648.00"},
      {-0.0, 2, "0"},           {1e10, 2, "10000000000.00"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    write_number_line(out, c.value, c.form);
    EXPECT_EQ(out.str(), std::string(c.text) + "\n") << c.value << " form " << c.form;
  }
}

TEST(LongFileNumberLine, AFailedWriteStops) {
  std::ostringstream out;
  // Setting the bad bit beforehand makes the write fail without needing a full or broken disk.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(fatal_lines([&] { write_number_line(out, 1.0, 1); }),
            std::vector<std::string>{"problem writing output"});
}

struct LongFileJob {
  TempRoot root;
  PopulationTestJob t;
  explicit LongFileJob(int years = 3) {
    PopulationStore& s = t.store();
    s.years_held = years;
    // Column 2 stands for the 2015 set below, so column k is the year 2013 + k and column 1 is
    // 2014.
    s.reference_period = 2;
    t.job.run.job_directory = root.path() / "job";
    fs::create_directories(t.job.run.job_directory);
    t.set(&JobOptions::SimulationFrameOptions, 3, 2015);
  }
  // Sizes the arrays for the years held, then sets the row count that the export goes by.
  void allocate(int rows) {
    allocate_population_characteristics(t.job, rows, t.store().years_held);
    t.store().unit_count = rows;
  }
  std::string file(const std::string& name) const { return root.read_file("job/long_file/" + name); }
  bool has(const std::string& name) const {
    return fs::exists(root.path() / "job" / "long_file" / name);
  }
};

TEST(LongFile, TwoRowsThreeYearsLineUpByRowThenYear) {
  LongFileJob f;
  f.allocate(2);
  PopulationStore& s = f.t.store();
  s.psnno(1) = 11;
  s.psnno(2) = 12;
  for (int k = 1; k <= 3; ++k) {
    s.age(1, k) = 40 + k;
    s.age(2, k) = k == 1 ? 0 : 30 + k;  // absent in the first year
    s.net(1, k) = 100.25 * k;
    s.net(2, k) = -0.5;
    // Only row 1 gets a value, so row 2 shows an untouched cell as "0", not "0.00".
    s.tax(1, k, 7) = 1.5;
  }
  write_long_file_microdata(f.t.job);
  EXPECT_EQ(f.file("psnno.dat"), "11\n11\n11\n12\n12\n12\n");
  EXPECT_EQ(f.file("year.dat"), "2014\n2015\n2016\n2014\n2015\n2016\n");
  EXPECT_EQ(f.file("age.dat"), "41\n42\n43\n0\n32\n33\n");
  EXPECT_EQ(f.file("net.dat"), "100.25\n200.50\n300.75\n-.50\n-.50\n-.50\n");
  EXPECT_EQ(f.file("tax7.dat"), "1.50\n1.50\n1.50\n0\n0\n0\n");
  for (const char* name : {"ben1.dat", "ben7.dat", "tax1.dat", "Val.dat", "w2.dat", "hsgtrans.dat"})
    EXPECT_TRUE(f.has(name)) << name;
  // Arrays the store does not hold give no file.
  for (const char* name : {"education.dat", "alc_dy.dat", "isa.dat", "nk_all1.dat", "user_tax1.dat"})
    EXPECT_FALSE(f.has(name)) << name;
}

// A file is formatted in blocks of rows on several threads: its lines still
// come row after row, none lost or repeated, the last block a short one.
TEST(LongFile, ManyRowsKeepTheirOrderAcrossBlocks) {
  // 1237 is prime, so no block size between 1 and the row count divides it evenly.
  constexpr int kRows = 1237;
  LongFileJob f(2);
  f.allocate(kRows);
  PopulationStore& s = f.t.store();
  std::string psnno, net;
  for (int row = 1; row <= kRows; ++row) {
    s.psnno(row) = 1000 + row;
    for (int k = 1; k <= 2; ++k) {
      // Quarters and halves are exact in binary and never whole, so every line has two decimals
      // and no rounding doubt.
      s.net(row, k) = row + 0.25 * k;
      psnno += std::to_string(1000 + row) + "\n";
      net += std::to_string(row) + (k == 1 ? ".25\n" : ".50\n");
    }
  }
  // Both runs must give the same text, and the second writes over the files of the first.
  for (int threads : {1, 8}) {
    ScopedThreadCount count(threads);
    write_long_file_microdata(f.t.job);
    EXPECT_EQ(f.file("psnno.dat"), psnno) << threads << " threads";
    EXPECT_EQ(f.file("net.dat"), net) << threads << " threads";
  }
}

TEST(LongFile, EducationIsTheLevelReachedAtTheAgeAndZeroWhenAbsent) {
  LongFileJob f(6);
  f.t.set(&JobOptions::ModelOptions, 62, 1);
  f.allocate(1);
  PopulationStore& s = f.t.store();
  ASSERT_TRUE(s.education.present());
  // Initial level 2, then 3 after age 18, 4 after 21, 5 after 23, 6 after 25.
  const double levels[] = {2, 3, 4, 5, 6};
  const double ends[] = {18, 21, 23, 25};
  for (int h = 1; h <= 5; ++h) s.education(1, h) = levels[h - 1];
  for (int h = 1; h <= 4; ++h) s.educndage(1, h) = ends[h - 1];
  // Age 18 still gives level 2, because a stage's end age belongs to that stage. Age 22 is past 21
  // but not 23, giving level 4, and the 0 marks an absent year.
  const double ages[] = {17, 18, 0, 22, 26, 40};
  for (int k = 1; k <= 6; ++k) s.age(1, k) = ages[k - 1];
  write_long_file_microdata(f.t.job);
  // The person's own initial level (2), not the number 1, before any stage
  // ends; past all four ends the last entry.
  EXPECT_EQ(f.file("education.dat"), "2\n2\n0\n4\n6\n6\n");
}

TEST(LongFile, FamiliesNumberTheirComponentsAndSkipEmptyCounts) {
  LongFileJob f(1);
  // Ten groups take the component number to two digits, which the file name carries without
  // padding.
  f.t.job.settings.child_group_count = 10;
  f.t.set(&JobOptions::ModelOptions, 19, 1);
  f.t.set(&JobOptions::PolicyParameters, 12, 20);
  f.t.set(&JobOptions::PolicyParameters, 13, 20);
  f.allocate(1);
  ASSERT_TRUE(f.t.store().nk_all.present());
  f.t.store().nk_all(1, 1, 10) = 2;
  write_long_file_microdata(f.t.job);
  EXPECT_TRUE(f.has("nk_all9.dat"));
  EXPECT_EQ(f.file("nk_all10.dat"), "2\n");
  EXPECT_FALSE(f.has("nk_all11.dat"));
  EXPECT_FALSE(f.has("user_tax1.dat"));
}

TEST(LongFile, NoRowsGiveEmptyFilesAndASecondExportReplaces) {
  LongFileJob f;
  f.allocate(2);
  f.t.store().psnno(1) = 5;
  write_long_file_microdata(f.t.job);
  // The arrays stay allocated and only the count drops, so lines left from the first export, such
  // as the three 5s, would show here.
  f.t.store().unit_count = 0;
  write_long_file_microdata(f.t.job);
  EXPECT_EQ(f.file("psnno.dat"), "");
  EXPECT_EQ(f.file("cons.dat"), "");
}

TEST(LongFile, AFolderInTheWayStopsAtTheFirstFile) {
  LongFileJob f;
  f.allocate(2);
  // A plain file takes the folder's name, so no path below it can be opened.
  f.root.write_file("job/long_file", "not a folder");
  const std::vector<std::string> lines = fatal_lines([&] { write_long_file_microdata(f.t.job); });
  // Stops the test here on a wrong count, since the checks below index three lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "problem opening file to write long-file format microdata");
  // Searching backwards from position 0 is a starts-with test, which leaves open which series is
  // opened first.
  EXPECT_EQ(lines[1].rfind("file \"" + (f.root.path() / "job" / "long_file").string() + "/", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[2], "the system reports: Not a directory");
}

}  // namespace
