#include "population/saved_population_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/file_replacement.h"
#include "core/nint.h"
#include "core/text.h"
#include "innovations/innovation_files.h"
#include "numerics/csv_table.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_header.h"
#include "population/saved_population_reader.h"
#include "population/saved_population_test_job.h"
#include "testing/child_process.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> expected_files(const SavedPopulationTestJob& t, StorageForm form) {
  std::set<std::string> names{"popn_reference.dat", "variables_key.csv"};
  const PopulationStore& s = t.job.population;
  for (const SavedVariable& v : saved_population_catalogue()) {
    if (!saved_variable_held(v, s)) continue;
    const std::string name = v.name;
    if (form == StorageForm::kStream) {
      names.insert(name + ".uft");
      continue;
    }
    int slices = 0;
    if (name == "ben" || name == "tax") slices = 7;
    if (name == "nk_all" || name == "nkd_all") slices = 2;
    if (name == "user_tax") slices = 2;
    if (slices == 0) names.insert(name + ".csv");
    for (int k = 1; k <= slices; ++k) names.insert(name + std::to_string(k) + ".csv");
  }
  return names;
}

// The first line of a text file.
std::string first_line(const fs::path& path) {
  std::istringstream in(file_text(path));
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(SavedPopulationHeader, LinesAsTheFieldsGiveThem) {
  struct Case {
    double storage;  // SimulationFrameOptions 7
    double first;    // element 3
    double forward;  // element 4
    int reference_period;
    int units;
    int cross_section;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 2015, 3, 2, 3, 2030, "1\n3\n2014\n2017\n2016\n2030\n"},
      {0.4999, 2015, 3, 2, 9, 0, "0\n9\n2014\n2017\n2016\n   0\n"},
      {1, 2015, 3, 21, 10, 2030, "1\n10\n1995\n2017\n2016\n2030\n"},
      {0, 2015.5, 3, 1, 123456, 2030, "0\n123456\n2016\n2018\n2016\n2030\n"},
      {0, 2010.4, 20.4, 1, 0, 2030, "0\n0\n2010\n2030\n2016\n2030\n"},
      {0, 2015, 3, 2, -4, 2030, "0\n0\n2014\n2017\n2016\n2030\n"},
      // An element 7 that is not a number: the stream form, as the files take.
      {std::nan(""), 2015, 3, 2, 3, 2030, "1\n3\n2014\n2017\n2016\n2030\n"},
  };
  for (const Case& c : cases) {
    SavedPopulationTestJob t;
    t.job.options.SimulationFrameOptions(7) = c.storage;
    t.job.options.SimulationFrameOptions(3) = c.first;
    t.job.options.SimulationFrameOptions(4) = c.forward;
    t.store().reference_period = c.reference_period;
    t.store().unit_count = c.units;
    t.job.settings.evolving_cross_section_year = c.cross_section;
    EXPECT_EQ(reference_population_bounds_text(reference_population_bounds_of(t.job)), c.text)
        << c.text;
  }
}

TEST(SavedPopulationWriter, FileSetOfEachFormWithEveryOptionAndWithNone) {
  for (bool every_option : {true, false}) {
    for (double storage : {0.0, 0.5}) {
      SavedPopulationTestJob t(every_option);
      t.job.options.SimulationFrameOptions(7) = storage;
      t.make_store();
      save_simulated_population(t.job);
      const StorageForm form = storage >= 0.5 ? StorageForm::kStream : StorageForm::kText;
      const std::set<std::string> expected = expected_files(t, form);
      EXPECT_EQ(file_names(t.dir()), expected) << every_option << " " << storage;
      EXPECT_EQ(file_text(t.dir() / "popn_reference.dat"),
                std::string(storage >= 0.5 ? "1" : "0") + "\n3\n2014\n2017\n2016\n2030\n");
      // 92 variables, or the 47 that every store holds; slices of the text form
      // (ben and tax 7, nk_all, nkd_all and user_tax 2 each); the header and the key.
      EXPECT_EQ(expected.size(), every_option ? (storage >= 0.5 ? 94u : 109u)
                                              : (storage >= 0.5 ? 49u : 61u));
    }
  }
}

// The set under a header of the caller's, without the child places: every
// file of the simulated set but nk_psnno, in both forms, and the caller's
// header lines.
TEST(SavedPopulationWriter, CallersHeaderAndSetWithoutChildPlaces) {
  for (double storage : {0.4999, 0.5}) {
    SavedPopulationTestJob t;
    t.job.options.SimulationFrameOptions(7) = storage;
    t.make_store();
    ASSERT_TRUE(t.store().nk_psnno.present());
    const StorageForm form = storage >= 0.5 ? StorageForm::kStream : StorageForm::kText;
    std::set<std::string> expected = expected_files(t, form);
    ASSERT_EQ(expected.erase(form == StorageForm::kStream ? "nk_psnno.uft" : "nk_psnno.csv"), 1u);
    ReferencePopulationBounds header = reference_population_bounds_of(t.job);
    header.reference_year = 2011;
    header.cross_section_year = 2044;
    write_saved_population(t.job, header, false);
    EXPECT_EQ(file_names(t.dir()), expected) << storage;
    EXPECT_EQ(file_text(t.dir() / "popn_reference.dat"),
              std::string(storage >= 0.5 ? "1" : "0") + "\n3\n2014\n2017\n2011\n2044\n");
    // The files after nk_psnno are those of the simulated set.
    const std::string age = form == StorageForm::kStream ? "age.uft" : "age.csv";
    const std::string written = file_text(t.dir() / age);
    fs::remove_all(t.dir());
    fs::create_directories(t.dir());
    save_simulated_population(t.job);
    EXPECT_EQ(file_text(t.dir() / age), written);
  }
}

// The files are written in parallel: every file of the set has the same bytes
// at 1 and 8 threads, in both forms, whether its section is written straight
// from the store (every allocated row in use) or gathered (rows to spare).
TEST(SavedPopulationWriter, SameFilesAtOneAndEightThreads) {
  for (double storage : {0.0, 1.0}) {
    for (int rows_in_use : {3, 2}) {
      SavedPopulationTestJob t;
      t.job.options.SimulationFrameOptions(7) = storage;
      t.make_store();
      t.store().unit_count = rows_in_use;
      std::map<std::string, std::string> bytes_at[2];
      for (int run = 0; run < 2; ++run) {
        ScopedThreadCount threads(run == 0 ? 1 : 8);
        for (const std::string& name : file_names(t.dir())) fs::remove_all(t.dir() / name);
        save_simulated_population(t.job);
        for (const std::string& name : file_names(t.dir()))
          bytes_at[run][name] = file_text(t.dir() / name);
      }
      EXPECT_GT(bytes_at[0].size(), 40u);
      EXPECT_EQ(bytes_at[0], bytes_at[1]) << "storage " << storage << ", rows " << rows_in_use;
    }
  }
}

TEST(SavedPopulationWriter, BenefitStreamHoldsRowsThenYearsThenComponents) {
  SavedPopulationTestJob t;
  t.job.options.SimulationFrameOptions(7) = 1;
  t.make_store();
  save_simulated_population(t.job);
  const std::vector<double> values = stream_values(t.dir() / "ben.uft");
  ASSERT_EQ(file_text(t.dir() / "ben.uft").size(), 8u * 3 * 4 * 7);
  const Array3<double>& ben = t.store().ben;
  for (int component = 1; component <= 7; ++component)
    for (int year = 1; year <= 4; ++year)
      for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(values[static_cast<std::size_t>((row - 1) + 3 * ((year - 1) + 4 * (component - 1)))],
                  ben(row, year, component));
  // Per-row, fixed-index and per-year files and the risky-return series.
  EXPECT_EQ(stream_values(t.dir() / "death_age.uft"),
            (std::vector<double>{t.store().death_age(1), t.store().death_age(2),
                                 t.store().death_age(3)}));
  EXPECT_EQ(stream_values(t.dir() / "inherit_age.uft").size(), 15u);
  EXPECT_EQ(stream_values(t.dir() / "inherit_age.uft")[14], t.store().inherit_age(3, 5));
  EXPECT_EQ(stream_values(t.dir() / "nk_all.uft").size(), 3u * 4 * 2);
  EXPECT_EQ(stream_values(t.dir() / "user_tax.uft").size(), 3u * 4 * 2);
  // risky_r from the first year held, 2014: series elements 5 to 8 (from 2010).
  const Vec1<double>& risky = t.job.derived.MacroYearSeries(1);
  EXPECT_EQ(stream_values(t.dir() / "risky_r.uft"),
            (std::vector<double>{risky(5), risky(6), risky(7), risky(8)}));
}

TEST(SavedPopulationWriter, OnlyRowsInUseAndYearsHeldAreSaved) {
  SavedPopulationTestJob t;
  t.job.options.SimulationFrameOptions(7) = 1;
  // Six year columns for the outcome arrays, four held; two of five rows in use.
  allocate_population_characteristics(t.job, 5, 6);
  t.store().unit_count = 2;
  for (int row = 1; row <= 5; ++row) {
    t.store().prec(row, 1) = 60 + row;
    t.store().prec(row, 2) = 70 + row;
    for (int year = 1; year <= 6; ++year) t.store().cons(row, year) = 10 * row + year;
  }
  save_simulated_population(t.job);
  EXPECT_EQ(stream_values(t.dir() / "prec.uft"), (std::vector<double>{61, 62}));
  EXPECT_EQ(stream_values(t.dir() / "cons.uft"),
            (std::vector<double>{11, 21, 12, 22, 13, 23, 14, 24}));
  EXPECT_EQ(stream_values(t.dir() / "age.uft").size(), 8u);
}

TEST(SavedPopulationWriter, NumberFormOfEachKindOfVariable) {
  SavedPopulationTestJob t;
  t.make_store();
  PopulationStore& s = t.store();
  s.bcohort(1) = 2.123456789012345678;
  s.death_age(1) = 81.5;
  s.inherit_val(1, 1) = -0.5;
  s.na(1, 1) = 2;
  s.na(2, 1) = 1.5;
  s.Val(1, 1) = 1234.56789;
  s.cp1(1, 1) = 0.123456;
  s.cons(1, 1) = 1234.567;
  s.cons(2, 1) = 12345678.901;  // beyond ten million: written in full, two decimals
  s.cons(3, 1) = -2.5e13;
  s.hsgtrans(1, 1) = 0.0;
  s.age(1, 1) = 41;
  save_simulated_population(t.job);
  struct Case {
    const char* file;
    int line;
    const char* first_cell;
  };
  const Case cases[] = {
      {"bcohort.csv", 1, "2.12345678901235"},
      {"death_age.csv", 1, "82"},
      {"inherit_val.csv", 1, "-.50"},
      {"na.csv", 1, "2"},
      {"na.csv", 2, "1.5"},
      {"Val.csv", 1, "1234.568"},
      {"cp1.csv", 1, "0.12346"},
      {"cons.csv", 1, "1234.57"},
      {"cons.csv", 2, "12345678.90"},
      {"cons.csv", 3, "-25000000000000.00"},
      {"hsgtrans.csv", 1, "0"},
      {"age.csv", 1, "41"},
      {"risky_r.csv", 1, "0.0525"},
  };
  for (const Case& c : cases) {
    std::istringstream in(file_text(t.dir() / c.file));
    std::string line;
    for (int k = 1; k <= c.line; ++k) std::getline(in, line);
    EXPECT_EQ(line.substr(0, line.find(',')), c.first_cell) << c.file << " line " << c.line;
  }
  // Every line ends with a line feed, and a per-year file has one cell per year.
  const std::string cons = file_text(t.dir() / "cons.csv");
  EXPECT_EQ(cons.back(), '\n');
  EXPECT_EQ(cons.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(cons.begin(), cons.end(), '\n'), 3);
  const std::string cons_first = first_line(t.dir() / "cons.csv");
  EXPECT_EQ(std::count(cons_first.begin(), cons_first.end(), ','), 3);
  // The large amounts read back to the cent.
  CsvBuffer buffer;
  buffer.values.resize(3, 4);
  buffer.row_count = 3;
  buffer.column_count = 4;
  ASSERT_EQ(read_table_file(buffer, (t.dir() / "cons.csv").string()), 0);
  EXPECT_NEAR(buffer.values(2, 1), 12345678.901, 0.005);
  EXPECT_NEAR(buffer.values(3, 1), -2.5e13, 0.005);
}

// The format code (and digits) of every variable's text file, as the cells
// show them: a first cell of 1234.5678 in every file.
TEST(SavedPopulationWriter, EveryVariableInItsNumberForm) {
  const char* const kForms =
      "bcohort:1234.5678 death_age:1235 donor:1235 emig_age:1235 immig_age:1235 "
      "immig_type:1235 prec:1235 psnno:1235 yrenter:1235 inherit_age:1235 inherit_val:1234.57 "
      "education:1235 educndage:1235 nk_psnno:1235 age:1235 alc_dy:1234.57 ful_dy:1234.57 "
      "ihr_dy:1234.57 isr_dy:1234.57 tbc_dy:1234.57 vat_sr:1234.57 vat_rr:1234.57 "
      "ben1:1234.57 ben7:1234.57 benagg:1234.57 ben_unit:1235 carer:1235 comexcc:1234.57 "
      "comexhl:1234.57 comexhs:1234.57 comexot:1234.57 cons:1234.57 cons_ind:1234.57 cp1:1234.6 "
      "cp2:1234.57 cpinc:1234.57 dppart:1234.6 dlastate:1235 emp1:1234.6 emp2:1234.6 "
      "eqs:1234.6 hlthstate:1235 hsgmd:1234.57 hsgmr:1234.57 hsgrret:1234.57 hsgtrans:1235 "
      "hsguret:1234.57 hsgw:1234.57 humcap:1234.57 ind_eff:1234.6 isa:1234.57 isa_cont:1234.57 "
      "labinc:1234.57 leis:1234.6 na:1235 net:1234.57 nic:1234.57 ninvinc:1234.57 "
      "nk:1235 nk_all1:1235 nk_all2:1235 nkd_all1:1235 nkd_all2:1235 obw:1234.57 "
      "OPcont:1234.57 OPpen:1234.57 OPpenb:1234.57 parttr1:1234.6 parttr2:1234.6 "
      "peninc:1234.57 ppc:1234.57 PPcr:1234.6 PPcont:1234.57 PPpen:1234.57 PPpenb:1234.57 "
      "prett:1234.57 pubsec:1235 region:1235 ret:1235 ri:1234.6 semp:1235 student:1235 "
      "tax1:1234.57 tax7:1234.57 taxagg:1234.57 train_decis:1235 training:1235 traintime:1234.6 "
      "user_tax1:1234.6 user_tax2:1234.6 unempins:1234.57 Val:1234.568 w:1234.57 w2:1234.57 "
      "wage_offer:1235 wage_offer2:1235";
  SavedPopulationTestJob t;
  t.make_store();
  for_each_store_array(t.store(), [](const char*, auto& a) {
    for (auto& x : a.storage()) x = static_cast<std::decay_t<decltype(x)>>(1234.5678);
  });
  save_simulated_population(t.job);
  std::istringstream forms(kForms);
  std::string entry;
  int checked = 0;
  while (forms >> entry) {
    const std::string file = entry.substr(0, entry.find(':')) + ".csv";
    const std::string line = first_line(t.dir() / file);
    EXPECT_EQ(line.substr(0, line.find(',')), entry.substr(entry.find(':') + 1)) << file;
    ++checked;
  }
  EXPECT_EQ(checked, 96);
}

TEST(SavedPopulationWriter, StoreWithoutRowsInUse) {
  for (double storage : {0.0, 1.0}) {
    SavedPopulationTestJob t(false);
    t.job.options.SimulationFrameOptions(7) = storage;
    t.make_store();
    t.store().unit_count = 0;
    save_simulated_population(t.job);
    EXPECT_EQ(first_line(t.dir() / "popn_reference.dat"), std::to_string(nint(storage)));
    EXPECT_EQ(file_text(t.dir() / "popn_reference.dat").substr(2, 2), "0\n");
    const char* ext = storage > 0.5 ? ".uft" : ".csv";
    for (const char* name : {"death_age", "age", "inherit_age", "cons"})
      EXPECT_EQ(file_text(t.dir() / (std::string(name) + ext)), "") << name;
    if (storage > 0.5) {
      EXPECT_EQ(stream_values(t.dir() / "risky_r.uft").size(), 4u);
    } else {
      EXPECT_EQ(file_text(t.dir() / "risky_r.csv"), "0.0525\n0.0636\n0.0749\n0.0864\n");
    }
  }
}

TEST(SavedPopulationWriter, FilesOfTheOtherFormAndOtherFilesStay) {
  SavedPopulationTestJob t;
  t.make_store();
  t.job.options.SimulationFrameOptions(7) = 1;
  save_simulated_population(t.job);
  t.root.write_file("notes.txt", "kept");
  t.job.options.SimulationFrameOptions(7) = 0;
  t.store().cons(1, 1) = 7.25;
  save_simulated_population(t.job);
  const std::set<std::string> names = file_names(t.dir());
  EXPECT_TRUE(names.count("cons.uft") && names.count("cons.csv") && names.count("notes.txt"));
  EXPECT_EQ(first_line(t.dir() / "popn_reference.dat"), "0");
  EXPECT_EQ(first_line(t.dir() / "cons.csv").substr(0, 4), "7.25");
  // Nothing is left under a temporary name.
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(SavedPopulationWriter, HeaderThatWouldNotDescribeTheFilesIsRefusedBeforeAnyWrite) {
  struct Case {
    double first;    // SimulationFrameOptions 3
    double forward;  // element 4
  };
  // Element 4 below 1 gives one year fewer than held; non-whole elements 3 and
  // 4 give one year more.
  const Case cases[] = {{2015, 0.5}, {2015.4, 3.4}};
  for (const Case& c : cases) {
    for (double storage : {0.0, 1.0}) {
      SavedPopulationTestJob t;
      t.job.options.SimulationFrameOptions(7) = storage;
      t.job.options.SimulationFrameOptions(3) = c.first;
      t.job.options.SimulationFrameOptions(4) = c.forward;
      t.make_store();
      t.root.write_file("popn_reference.dat", "old header");
      const std::vector<std::string> lines = stop_lines([&] { save_simulated_population(t.job); });
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_NE(lines[0].find("SimulationFrameOptions elements 3"), std::string::npos) << lines[0];
      EXPECT_NE(lines[1].find("the 4 years 2014 to 2017"), std::string::npos) << lines[1];
      EXPECT_EQ(file_names(t.dir()), std::set<std::string>{"popn_reference.dat"});
      EXPECT_EQ(file_text(t.dir() / "popn_reference.dat"), "old header");
    }
  }
  SavedPopulationTestJob t;
  t.job.options.SimulationFrameOptions(4) = 0.5;
  t.make_store();
  EXPECT_EQ(stop_lines([&] { save_simulated_population(t.job); }),
            (std::vector<std::string>{
                "cannot save the population: SimulationFrameOptions elements 3 (2015) and 4 "
                "(0.5) give popn_reference.dat the years 2014 to 2015,",
                "but the population holds the 4 years 2014 to 2017; expected whole-number "
                "elements 3 and 4, element 4 at least 1"}));
}

TEST(SavedPopulationWriter, RiskyReturnSeriesShortOfTheYearsHeldIsRefused) {
  SavedPopulationTestJob t;
  t.job.derived.MacroYearSeries(1).resize(6);  // 2010 to 2015
  t.make_store();
  EXPECT_EQ(stop_lines([&] { save_simulated_population(t.job); }),
            (std::vector<std::string>{
                "cannot save the population: the risky-return series holds the years 2010 to 2015,",
                "but the population holds the years 2014 to 2017; expected a series over every "
                "year held"}));
  EXPECT_TRUE(file_names(t.dir()).empty());
}

TEST(SavedPopulationWriter, FailuresStopWithTheirMessages) {
  {  // no job directory: nothing is written
    SavedPopulationTestJob t;
    t.make_store();
    t.job.run.job_directory = t.dir() / "missing";
    const std::string header = (t.dir() / "missing" / "popn_reference.dat").string();
    EXPECT_EQ(stop_lines([&] { save_simulated_population(t.job); }),
              (std::vector<std::string>{"error writing CSV file",
                                        "could not open \"" + header + "\".",
                                        "file \"" + header + "\"",
                                        "the system reports: No such file or directory"}));
    EXPECT_FALSE(fs::exists(t.dir() / "missing"));
  }
  {  // a stream file whose temporary cannot be created
    SavedPopulationTestJob t;
    t.job.options.SimulationFrameOptions(7) = 1;
    t.make_store();
    // A non-empty folder at the temporary name: the writer cannot clear it away.
    fs::create_directories(replacement_temporary_name(t.dir() / "psnno.uft") / "occupied");
    EXPECT_EQ(stop_lines([&] { save_simulated_population(t.job); }),
              (std::vector<std::string>{"error opening file to write simulated output",
                                        "file \"" + (t.dir() / "psnno.uft").string() + "\"",
                                        "the system reports: Is a directory"}));
    // Nothing of the set is put in place before every file is written.
    EXPECT_FALSE(fs::exists(t.dir() / "prec.uft"));
    EXPECT_FALSE(fs::exists(t.dir() / "popn_reference.dat"));
  }
  {  // a stream file that cannot be put in place: the header stays away
    SavedPopulationTestJob t;
    t.job.options.SimulationFrameOptions(7) = 1;
    t.make_store();
    t.root.write_file("donor.uft/occupied", "x");
    const std::vector<std::string> lines = stop_lines([&] { save_simulated_population(t.job); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "error writing simulated output to file");
    EXPECT_EQ(lines[2], "file \"" + (t.dir() / "donor.uft").string() + "\"");
    EXPECT_FALSE(fs::exists(t.dir() / "popn_reference.dat"));
  }
  for (int threads : {1, 8}) {  // two files that cannot be opened: the first in writing order
    ScopedThreadCount scoped(threads);
    SavedPopulationTestJob t;
    t.job.options.SimulationFrameOptions(7) = 1;
    t.make_store();
    for (const char* name : {"w2.uft", "donor.uft", "Val.uft"})
      fs::create_directories(replacement_temporary_name(t.dir() / name) / "occupied");
    EXPECT_EQ(stop_lines([&] { save_simulated_population(t.job); }),
              (std::vector<std::string>{"error opening file to write simulated output",
                                        "file \"" + (t.dir() / "donor.uft").string() + "\"",
                                        "the system reports: Is a directory"}))
        << threads << " threads";
    // Only the folders in the way are left of the temporaries.
    std::set<std::string> temporaries;
    for (const std::string& name : file_names(t.dir()))
      if (name.find(".tmp") != std::string::npos) temporaries.insert(name);
    EXPECT_EQ(temporaries.size(), 3u) << threads << " threads";
    EXPECT_FALSE(fs::exists(t.dir() / "popn_reference.dat"));
  }
  {  // a text file that cannot be opened
    SavedPopulationTestJob t;
    t.make_store();
    // A non-empty folder at the temporary name: the writer cannot clear it away.
    fs::create_directories(replacement_temporary_name(t.dir() / "donor.csv") / "occupied");
    EXPECT_EQ(stop_lines([&] { save_simulated_population(t.job); }),
              (std::vector<std::string>{
                  "error writing CSV file",
                  "could not open \"" + (t.dir() / "donor.csv").string() + "\".",
                  "the system reports: Is a directory"}));
  }
}

// A set saved over an earlier one whose rows and years are the same, so
// that only the header decides what a reader accepts; values differ.
struct ReplacedSet {
  SavedPopulationTestJob earlier, later;
  bool every_option;
  explicit ReplacedSet(double storage, bool every_option = true)
      : earlier(every_option), later(every_option), every_option(every_option) {
    for (SavedPopulationTestJob* t : {&earlier, &later}) {
      t->job.options.SimulationFrameOptions(7) = storage;
      t->make_store();
    }
    later.job.run.job_directory = earlier.dir();
    for (double& x : later.job.population.cons.storage()) x += 1000.0;
    save_simulated_population(earlier.job);
  }
  // cons(1, 1) of what a job loads from the folder, or the first line of its stop.
  std::string loaded() const {
    SavedPopulationTestJob t(every_option);
    t.job.derived.MacroYearSeries(1).fill(0.0);
    int units = 0, last = 0;
    try {
      load_saved_population(t.job, earlier.dir(), units, last);
    } catch (const FatalStop& stop) {
      return stop.lines().front();
    }
    return format("%.1f", t.job.population.cons(1, 1));
  }
  std::string value_of(const SavedPopulationTestJob& t) const {
    return format("%.1f", t.job.population.cons(1, 1));
  }
  std::set<std::string> temporaries() const {
    std::set<std::string> names;
    for (const std::string& name : file_names(earlier.dir()))
      if (name.find(".tmp") != std::string::npos) names.insert(name);
    return names;
  }
};

// A kill at any rename of a save leaves either the earlier set whole (before
// its header is set aside) or no header at all, which every reader refuses;
// never the new header beside older files, nor older files read under a new
// header. The next save removes the dead run's temporaries and replaces the
// set whole. Every rename of the stream form, with every optional array; in
// the text form the first, middle and last renames.
TEST(SavedPopulationWriter, KillAtEveryRenameLeavesTheEarlierSetOrNone) {
  for (double storage : {1.0, 0.0}) {
    const bool every_rename = storage > 0.5;
    ReplacedSet set(storage, every_rename);
    const std::string earlier = set.value_of(set.earlier), later = set.value_of(set.later);
    TempRoot pristine;
    fs::copy(set.earlier.dir(), pristine.path(), fs::copy_options::recursive);
    const auto restore_earlier_set = [&] {
      for (const std::string& name : file_names(set.earlier.dir()))
        fs::remove_all(set.earlier.dir() / name);
      fs::copy(pristine.path(), set.earlier.dir(), fs::copy_options::recursive);
    };
    int renames = 0;
    save_simulated_population(set.later.job, [&](int) { ++renames; });
    ASSERT_GT(renames, 3);
    for (int kill_at = 0; kill_at < renames; ++kill_at) {
      const bool sampled = kill_at <= 2 || kill_at == renames / 2 || kill_at >= renames - 2;
      if (!every_rename && !sampled) continue;
      restore_earlier_set();
      in_child([&] {
        save_simulated_population(set.later.job, [&](int index) {
          if (index == kill_at) ::_exit(9);
        });
      });
      const std::string expected =
          kill_at == 0 ? earlier : "unable to open file that records reference population bounds";
      EXPECT_EQ(set.loaded(), expected) << "storage " << storage << ", killed at rename " << kill_at;
      if (kill_at > 0) {
        EXPECT_FALSE(set.temporaries().empty());
      }
      if (kill_at != 1 && kill_at != renames / 2 && kill_at != renames - 1) continue;
      save_simulated_population(set.later.job);
      EXPECT_EQ(set.loaded(), later) << "storage " << storage << ", killed at rename " << kill_at;
      EXPECT_EQ(set.temporaries(), std::set<std::string>{}) << kill_at;
    }
  }
}

// A full disk, as the file size limit makes one: the write fails with the
// system's reason, every temporary is removed and the earlier set loads whole.
TEST(SavedPopulationWriter, FullDiskLeavesTheEarlierSetWhole) {
  struct Case {
    double storage;
    const char* first_line;
  } cases[] = {{0.0, "error writing CSV file"}, {1.0, "error writing simulated output to file"}};
  for (const Case& c : cases) {
    ReplacedSet set(c.storage);
    const std::string earlier = set.value_of(set.earlier);
    const std::vector<std::string> lines = in_child([&] {
      report_file_size_limit_as_write_failure();
      const rlimit limit{40, 40};  // smaller than any variable file of the set
      ::setrlimit(RLIMIT_FSIZE, &limit);
      save_simulated_population(set.later.job);
    });
    ASSERT_FALSE(lines.empty()) << c.storage;
    EXPECT_EQ(lines.front(), c.first_line);
    EXPECT_EQ(lines.back(), "the system reports: File too large");
    EXPECT_EQ(set.loaded(), earlier) << c.storage;
    EXPECT_EQ(set.temporaries(), std::set<std::string>{}) << c.storage;
  }
}

// A job that saves its draws after its population withdraws the earlier
// run's draws before it writes the population: whatever then stops the save
// of the draws (a full disk at the planes record, a kill), a later job that
// takes the folder's draws finds none, never the earlier run's beside this
// run's population. A job that saves no draws leaves them, as a job that
// repeats the folder's own draws relies on them.
TEST(SavedPopulationWriter, ASaveOfDrawsToComeWithdrawsTheEarlierDraws) {
  for (const int saves_draws : {0, 1}) {
    SCOPED_TRACE(saves_draws);
    SavedPopulationTestJob t;
    t.make_store();
    t.root.write_file("innov_reference.dat", "3\r\n  20\r\n  22\r\n1\r\n");
    t.root.write_file("sim_innov1.uft", std::string(8 * 40, '\0'));
    t.root.write_file("sim_innov1.uft.planes", "planes 2\n");
    t.job.settings.health_innovations_on = saves_draws;
    save_simulated_population(t.job);
    EXPECT_TRUE(fs::exists(t.dir() / "popn_reference.dat"));
    EXPECT_EQ(fs::exists(t.dir() / "innov_reference.dat"), saves_draws == 0);
    if (saves_draws == 0) continue;
    const fs::path reference = t.dir() / "innov_reference.dat";
    const std::vector<std::string> lines = stop_lines([&] { read_innovation_reference(reference); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "unable to open file that records innovation population bounds");
    EXPECT_EQ(lines[1], "the file \"" + reference.string() + "\" cannot be opened: No such file or directory");
  }
}

TEST(SavedPopulationWriter, EndOfSimulationSavesOnlyWhenAsked) {
  struct Case {
    int save_flag;
    int progress;
    const char* console;
    bool saved;
  };
  const Case cases[] = {
      {0, 1, "", false},
      {1, 0, "", true},
      {1, 1, "completed simulation of population - saving output\n", true},
      {2, 1, "completed simulation of population - saving output\n", true},
  };
  for (const Case& c : cases) {
    SavedPopulationTestJob t;
    t.make_store();
    t.job.settings.save_output_flag = c.save_flag;
    t.job.settings.progress_messages_on = c.progress;
    save_population_after_simulation(t.job);
    EXPECT_EQ(t.out.str(), c.console);
    EXPECT_EQ(fs::exists(t.dir() / "popn_reference.dat"), c.saved);
  }
}

}  // namespace
