/*
 * Checks the loading of a saved population against files written by the writer, so that the two
 * must agree on file names, layout and number forms. A test saves a fixture store through
 * SavedSet, usually damages or alters one file or option, then loads the folder into a separate
 * Loading job and compares the store, or catches the stop with stop_lines and compares its lines.
 * The tests go from clean round trips in both forms, through the rows and years taken, the header
 * and a store already allocated, to missing, short, long and non-finite files. The last ones cover
 * a set read ahead of the start and options that do not fit the store. Each case builds a new
 * loading job, since a load fills the store, the return series and the settings.
 */
#include "population/saved_population_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "core/nint.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_read_ahead.h"
#include "population/saved_population_test_job.h"
#include "population/saved_population_writer.h"

namespace fs = std::filesystem;

namespace {

// A saved set written by the writer from a fixture store.
struct SavedSet {
  // The job whose store is saved. It stays unchanged by the load, so the tests can use it as the
  // expected values.
  SavedPopulationTestJob saver;
  SavedSet(bool every_option, double storage, int rows = SavedPopulationTestJob::kRows)
      : saver(every_option) {
    // Chooses the form of the files: 1.0 gives the .uft stream files and 0.0 the .csv text files.
    // It has to be set before save(), which takes its options from this job.
    saver.job.options.SimulationFrameOptions(7) = storage;
    saver.make_store(rows);
  }
  // Kept apart from the constructor so that a test can still change the store first, as
  // SetWithoutRows does with unit_count.
  void save() { save_simulated_population(saver.job); }
  const PopulationStore& store() const { return saver.job.population; }
  fs::path dir() const { return saver.dir(); }
  // fs::remove returns false when nothing was there, so a mistyped file name fails the test
  // instead of letting it pass on an undamaged set.
  void remove(const char* file) const { ASSERT_TRUE(fs::remove(dir() / file)) << file; }
  // Keeps the first `bytes` bytes and drops the rest. A stream value takes 8 bytes, so 8 leaves a
  // single value.
  void truncate(const char* file, std::uintmax_t bytes) const { fs::resize_file(dir() / file, bytes); }
};

// A job that loads, with an empty store and a risky-return series of zeros.
struct Loading : SavedPopulationTestJob {
  explicit Loading(bool every_option = true) : SavedPopulationTestJob(every_option) {
    // With every entry at zero beforehand, an entry the load should not touch can be told from one
    // it wrote.
    job.derived.MacroYearSeries(1).fill(0.0);
  }
  // A unit count and a year are not negative, so -1 still standing after a call shows that nothing
  // was written here.
  int saved_units = -1;
  int saved_last_year = -1;
  void load(const fs::path& dir, std::optional<int> maximum = std::nullopt) {
    load_saved_population(job, dir, saved_units, saved_last_year, maximum);
  }
};

// The fixed first line of a stop, and whether a later line names `file` and
// holds `detail`.
struct StopSeen {
  std::string first;
  bool names_file = false;
};
StopSeen seen_stop(const std::vector<std::string>& lines, const fs::path& file,
                   const std::string& detail = "") {
  StopSeen seen;
  // No stop gives no lines. Returning the blank result makes the caller's comparison fail, where
  // front() on an empty vector would be undefined.
  if (lines.empty()) return seen;
  seen.first = lines.front();
  // Starts at the second line because the first is the fixed text compared on its own. The path
  // and the detail must stand in the same line; a message that spreads them over two lines does
  // not count.
  for (std::size_t k = 1; k < lines.size(); ++k)
    if (lines[k].find(file.string()) != std::string::npos &&
        lines[k].find(detail) != std::string::npos)
      seen.names_file = true;
  return seen;
}

// Stricter than comparing with ==: 0.0 and -0.0 differ here, while two NaNs with the same bits are
// equal. The extents are compared first, so both arrays have the same size by the time memcmp runs
// and testing one of them for emptiness is enough.
template <typename A>
bool same_bits(const A& a, const A& b) {
  // memcmp may not be given the null data of an array never allocated.
  return a.extents() == b.extents() &&
         (a.storage().empty() ||
          std::memcmp(a.data(), b.data(), sizeof(*a.data()) * a.storage().size()) == 0);
}

// Calls `fn` with the catalogue entry and the array it points to. The arrays have different types
// for one, two and three dimensions, so `fn` must be a generic callable.
template <typename Fn>
void for_each_saved_array(const PopulationStore& s, Fn&& fn) {
  for (const SavedVariable& v : saved_population_catalogue()) {
    // The risky returns are kept in the job's MacroYearSeries and not in the store, so tests
    // compare them separately. Variables that this store does not hold under its options are
    // passed over as well.
    if (v.section == SavedSection::kRiskyReturn || !saved_variable_held(v, s)) continue;
    if (v.vec) fn(v, s.*v.vec);
    if (v.array2) fn(v, s.*v.array2);
    if (v.array3) fn(v, s.*v.array3);
  }
}

// The bcohort the loader derives from a row's first age above 0.5 in column y.
double derived_bcohort(const Job& job, int year, double age) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  // Column to calendar year to birth year, then scaled so that birth year sf(11) is 1 and sf(10)
  // is sf(12). With the fixture, column 1 is 1 - 2 + 2015 = 2014; a birth year of 1982 gives (1982
  // - 1950) / 40 * 4 + 1 = 4.2.
  const double x = ((year - job.population.reference_period) + sf(3) - age - sf(11)) /
                       (sf(10) - sf(11)) * (sf(12) - 1) +
                   1;
  // Birth years outside the range take the end points: 1945 would give 0.5 and becomes 1.
  return std::min(sf(12), std::max(1.0, x));
}

TEST(SavedPopulationReader, StreamRoundTripIsBitExact) {
  // With and without the optional variables, because the options decide which arrays the store
  // holds and so which files are written and read.
  for (bool every_option : {true, false}) {
    SavedSet set(every_option, 1.0);
    set.save();
    Loading t(every_option);
    t.load(set.dir());
    EXPECT_EQ(t.saved_units, 3);
    EXPECT_EQ(t.saved_last_year, 2017);
    EXPECT_EQ(t.store().unit_count, 3);
    EXPECT_EQ(t.store().years_held, 4);
    EXPECT_EQ(t.store().reference_period, 2);
    EXPECT_EQ(t.job.settings.loaded_reference_year, 2016);
    EXPECT_EQ(t.job.settings.loaded_cross_section_year, 2030);
    int compared = 0;
    for_each_saved_array(set.store(), [&](const SavedVariable& v, const auto& saved) {
      // The loader derives bcohort from age and does not take it from a file, so its bits need not
      // match the saved ones. It is checked against derived_bcohort further down.
      if (std::string(v.name) == "bcohort") return;
      ++compared;
      const PopulationStore& s = t.store();
      using A = std::decay_t<decltype(saved)>;
      // The lambda is compiled once for each array type, and in each of these all three branches
      // must yield the same pointer type, hence the casts. At run time the branch taken is the one
      // whose member `saved` came from, so the cast is then to the array's own type.
      const A* loaded = v.vec ? reinterpret_cast<const A*>(&(s.*v.vec))
                        : v.array2 ? reinterpret_cast<const A*>(&(s.*v.array2))
                                   : reinterpret_cast<const A*>(&(s.*v.array3));
      EXPECT_TRUE(same_bits(saved, *loaded)) << v.name;
    });
    // Guards against a loop that compares too little: without it, a catalogue entry wrongly taken
    // as not held would be skipped in silence.
    EXPECT_EQ(compared, every_option ? 90 : 45);
    for (int row = 1; row <= 3; ++row)
      EXPECT_EQ(t.store().bcohort(row), derived_bcohort(t.job, 1, set.store().age(row, 1)));
    EXPECT_DOUBLE_EQ(t.store().bcohort(1), 4.2);  // born 1982: between 1950 (1) and 1990 (5)
    const Vec1<double>& risky = t.job.derived.MacroYearSeries(1);
    // The four saved years 2014 to 2017 fill entries 5 to 8. The other entries must keep the zeros
    // set by Loading, which shows that the load writes only the years of the set.
    for (int k = 1; k <= 20; ++k)
      EXPECT_EQ(risky(k), k >= 5 && k <= 8 ? set.saver.job.derived.MacroYearSeries(1)(k) : 0.0);
    EXPECT_EQ(t.out.str(), "");
  }
}

// Text files hold rounded numbers, so each variable is compared within the error its own form
// allows, not bit for bit.
TEST(SavedPopulationReader, TextRoundTripWithinTheNumberForms) {
  SavedSet set(true, 0.0);
  set.save();
  Loading t;
  t.load(set.dir());
  const PopulationStore& s = t.store();
  for_each_saved_array(set.store(), [&](const SavedVariable& v, const auto& saved) {
    if (std::string(v.name) == "bcohort") return;
    const ArrayStorage<double>* loaded = v.vec     ? &(s.*v.vec).storage()
                                        : v.array2 ? &(s.*v.array2).storage()
                                                   : &(s.*v.array3).storage();
    // Must come before the loop: `loaded` is indexed up to its own size, so a larger array would
    // read past the end of the saved one.
    ASSERT_EQ(loaded->size(), saved.storage().size()) << v.name;
    for (std::size_t k = 0; k < loaded->size(); ++k) {
      const double x = saved.storage()[k], y = (*loaded)[k];
      // Whole numbers must come back exactly rounded. Two decimals may be off by half of 0.01,
      // with a small relative margin for large values.
      switch (v.format_code) {
        case 1:
          EXPECT_EQ(y, std::round(x)) << v.name;
          break;
        case 2:
          EXPECT_NEAR(y, x, 0.005 + 1e-9 * std::fabs(x)) << v.name;
          break;
        default: {
          // A form without a digit count of its own is held to 5 digits. Half a unit in the last
          // of d digits is at most 0.5 * 10^(1-d) of the value: 1234.56 written as 1234.6 is off
          // by 0.04, within 0.5 * 10^-4 * 1234.56 = 0.062. The last factor leaves room for the
          // arithmetic of the bound itself.
          const int digits = v.significant_digits > 0 ? v.significant_digits : 5;
          EXPECT_NEAR(y, x, 0.5 * std::pow(10.0, 1 - digits) * std::fabs(x) * 1.0000001) << v.name;
        }
      }
    }
  });
  EXPECT_EQ(t.out.str(), "");
}

TEST(SavedPopulationReader, RowsAndYearsTaken) {
  // Five saved rows, so that a population size can lie below (3, 2) or above (8) the saved count.
  SavedSet set(false, 1.0, 5);
  set.save();
  {  // a population size below the saved units: the first rows are taken
    Loading t(false);
    t.job.settings.population_size = 3;
    t.load(set.dir());
    EXPECT_EQ(t.saved_units, 5);
    EXPECT_EQ(t.store().unit_count, 3);
    EXPECT_EQ(t.store().cons.extent(1), 3);
    EXPECT_EQ(t.store().cons(3, 4), set.store().cons(3, 4));
  }
  {  // room for more rows than the saved units
    Loading t(false);
    t.job.settings.population_size = 8;
    t.load(set.dir(), 8);
    EXPECT_EQ(t.store().unit_count, 5);
    EXPECT_EQ(t.store().cons.extent(1), 8);
    // Row 6 is allocated but lies beyond the 5 saved units, so it keeps the fresh-row default.
    EXPECT_EQ(t.store().death_age(6), 999);
  }
  {  // the population size passed for the saved units becomes them
    Loading t(false);
    t.job.settings.population_size = 2;
    int last = 0;
    load_saved_population(t.job, set.dir(), t.job.settings.population_size, last);
    EXPECT_EQ(t.job.settings.population_size, 5);
    EXPECT_EQ(t.store().unit_count, 5);
  }
  struct Case {
    int first_simulated_year;
    int projection_years;
    int reference_period;
    int years_held;
    int years_copied;
  };
  // The set covers 2014 to 2017, and the last projected year is first_simulated_year +
  // projection_years - 1. For {2015, 2} that is 2016: years_held = 2 + 1 = 3 and the years copied
  // are 2014 to 2016, also 3. For {2015, 5} it is 2019: 2 + 4 = 6 years are held, but the set ends
  // in 2017, so 4 are copied.
  const Case cases[] = {
      {2015, 3, 2, 4, 4},  // the saved years exactly
      {2015, 2, 2, 3, 3},  // 2017 saved but not copied
      {2015, 5, 2, 6, 4},  // 2018 and 2019 keep the fresh defaults
      {2015, 0, 2, 2, 1},  // 2015 keeps the fresh defaults
      {2016, 1, 3, 3, 3},
  };
  for (const Case& c : cases) {
    Loading t(false);
    t.job.options.SimulationFrameOptions(3) = c.first_simulated_year;
    t.store().projection_years = c.projection_years;
    t.load(set.dir());
    const PopulationStore& s = t.store();
    EXPECT_EQ(s.reference_period, c.reference_period);
    EXPECT_EQ(s.years_held, c.years_held);
    // Goes over every year held, not just those copied, so that a copy running one column too far
    // is caught by the defaults 1.0 and 0.0.
    for (int year = 1; year <= c.years_held; ++year) {
      const bool copied = year <= c.years_copied;
      EXPECT_EQ(s.leis(2, year), copied ? set.store().leis(2, year) : 1.0) << year;
      EXPECT_EQ(s.age(2, year), copied ? set.store().age(2, year) : 0.0) << year;
    }
  }
}

TEST(SavedPopulationReader, SetWithoutRows) {
  for (double storage : {0.0, 1.0}) {
    SavedSet set(true, storage);
    // The arrays keep their rows but none is counted, so the set is written for zero units.
    set.saver.store().unit_count = 0;
    set.save();
    Loading t;
    t.job.settings.population_size = 0;
    // Without the maximum of 2 the store would be sized for unit_count, here 0 rows, and leis(1,
    // 1) below would not exist.
    t.load(set.dir(), 2);
    EXPECT_EQ(t.saved_units, 0);
    EXPECT_EQ(t.store().unit_count, 0);
    EXPECT_EQ(t.store().leis(1, 1), 1.0);
    // The return series has values by year and not by unit, so it is loaded even when there are no
    // rows.
    EXPECT_NEAR(t.job.derived.MacroYearSeries(1)(5), set.saver.job.derived.MacroYearSeries(1)(5),
                1e-12);
  }
}

TEST(SavedPopulationReader, HeaderStops) {
  SavedSet set(false, 1.0);
  set.save();
  struct Case {
    const char* header;  // nullptr: no header file
    const char* stop;    // nullptr: loads
  };
  // The stops are, in order: no file, only five of the six lines, a year that is not whole, and a
  // word in place of a number. The last header must load in spite of blank lines, spaces, a second
  // value after 2014 and no final line end.
  const Case cases[] = {
      {nullptr, "unable to open file that records reference population bounds"},
      {"1\n3\n2014\n2017\n2016\n", "problem loading in data for reference population bounds"},
      {"1\n3\n2014\n2017.5\n2016\n2030\n", "problem loading in data for reference population bounds"},
      {"1\nthree\n2014\n2017\n2016\n2030\n", "problem loading in data for reference population bounds"},
      {"2\n\n 3 \n2014, 1\n2017\n\n2016\n2030", nullptr},  // any flag but 0 is the stream form
  };
  for (const Case& c : cases) {
    // The header written by save() goes first, so that the nullptr case really has none.
    fs::remove(set.dir() / "popn_reference.dat");
    if (c.header) set.saver.root.write_file("popn_reference.dat", c.header);
    Loading t(false);
    if (c.stop) {
      const StopSeen seen =
          seen_stop(stop_lines([&] { t.load(set.dir()); }), set.dir() / "popn_reference.dat");
      EXPECT_EQ(seen.first, c.stop);
      EXPECT_TRUE(seen.names_file) << c.stop;
    } else {
      t.load(set.dir());
      EXPECT_EQ(t.store().cons(3, 4), set.store().cons(3, 4));
    }
  }
}

TEST(SavedPopulationReader, HeaderClaimingMoreUnitsThanItsFilesHold) {
  for (double storage : {0.0, 1.0}) {
    SavedSet set(false, storage);
    set.save();
    // The count still fits an int, whose largest value is 2147483647. The row files are left with
    // their 3 rows, so only the header is wrong.
    set.saver.root.write_file("popn_reference.dat",
                              std::string(storage > 0.5 ? "1" : "0") +
                                  "\n2000000000\n2014\n2017\n2016\n2030\n");
    Loading t(false);
    // The first file whose rows disagree stops the load at once, naming itself.
    const fs::path first = set.dir() / (storage > 0.5 ? "death_age.uft" : "region.csv");
    const StopSeen seen = seen_stop(stop_lines([&] { t.load(set.dir()); }), first, "2000000000");
    EXPECT_EQ(seen.first, "insufficient data in saved file");
    EXPECT_TRUE(seen.names_file);
    // The count from the header is handed back before the files are read, so it is set even though
    // the load stops.
    EXPECT_EQ(t.saved_units, 2000000000);
    // The store is sized from min(saved units, population_size) = 3, so a huge count in the header
    // does not lead to a huge allocation.
    EXPECT_EQ(t.store().unit_count, 3);
  }
}

TEST(SavedPopulationReader, PopulationInMemory) {
  SavedSet set(false, 1.0);
  set.save();
  {  // the same first year: the same columns, nothing defaulted
    Loading t(false);
    allocate_population_characteristics(t.job, 4, 4);
    // 777 marks the allocated store. Row 4 is beyond the 3 saved units and must keep it, since a
    // store already in memory is not given the fresh-row defaults again.
    t.store().leis.fill(777);
    t.store().death_age.fill(777);
    t.load(set.dir());
    EXPECT_EQ(t.store().years_held, 4);
    EXPECT_EQ(t.store().leis(2, 3), set.store().leis(2, 3));
    EXPECT_EQ(t.store().death_age(4), 777);
  }
  {  // another first year is refused
    Loading t(false);
    // Reference period 3 makes the first year held 2015 - 3 + 1 = 2013, one before the set's 2014.
    // It must be set before the allocation and the load.
    t.store().reference_period = 3;
    allocate_population_characteristics(t.job, 4, 4);
    EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }),
              (std::vector<std::string>{
                  "the saved population in \"" + set.dir().string() +
                      "\" starts in 2014, but the population in memory starts in 2013",
                  "expected a saved population whose first year is the first year held"}));
  }
  {  // too few rows
    Loading t(false);
    // Two rows for a set of three units. The years fit, so only the rows cause the refusal.
    allocate_population_characteristics(t.job, 2, 4);
    const std::vector<std::string> lines = stop_lines([&] { t.load(set.dir()); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "but the population in memory has room for 2 rows and 4 years");
  }
  {  // a saved first year after the first simulated year
    Loading t(false);
    // The reference period would be 2013 - 2014 + 1 = 0, which is no column of the store.
    t.job.options.SimulationFrameOptions(3) = 2013;
    const std::vector<std::string> lines = stop_lines([&] { t.load(set.dir()); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("starts in 2014, after the first simulated year 2013"),
              std::string::npos);
  }
}

// The loader's rules for files that are missing or short.
TEST(SavedPopulationReader, TextFilesThatDoNotLoad) {
  const std::string failed = "Error in loading population characteristics";
  {  // an optional file: passed over
    SavedSet set(true, 0.0);
    set.save();
    set.remove("carer.csv");
    Loading t;
    t.load(set.dir());
    EXPECT_EQ(t.store().carer(1, 1), 0.0);
    EXPECT_EQ(t.out.str(), "");
  }
  // Counted files: a missing one is noted, the remaining files are still read, and the stop comes
  // at the end.
  for (const char* file : {"hlthstate.csv", "wage_offer.csv", "cons.csv", "ben3.csv", "nk_all2.csv"}) {
    SavedSet set(true, 0.0);
    set.save();
    set.remove(file);
    Loading t;
    const StopSeen seen =
        seen_stop(stop_lines([&] { t.load(set.dir()); }), set.dir() / file, "not there");
    EXPECT_EQ(seen.first, failed) << file;
    EXPECT_TRUE(seen.names_file) << file;
    // every file was read first
    EXPECT_EQ(t.store().w2(3, 4), std::round(set.store().w2(3, 4) * 100) / 100) << file;
  }
  {  // child places without a file are none; the load goes on
    SavedSet set(true, 0.0);
    set.save();
    set.remove("nk_psnno.csv");
    Loading t;
    t.load(set.dir());
    for (double x : t.store().nk_psnno.storage()) EXPECT_EQ(x, 0.0);
    EXPECT_EQ(t.out.str(), "");
  }
  {  // blanks around the values and blank lines are read as the table reader reads them
    SavedSet set(true, 0.0);
    set.save();
    // Commas, spaces, a blank line, a CR LF line end and a last line without one, all in one file
    // that must still give 3 rows of 4.
    set.saver.root.write_file("eqs.csv", "1, 2,3,4\n\n 5 6 7 8\r\n9,10,11,12");
    Loading t;
    t.load(set.dir());
    // The store lists its values column by column, so the first three are the first value of each
    // line: 1, 5, 9.
    const std::vector<double> expected{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12};
    EXPECT_EQ(t.store().eqs.to_vector(), expected);
  }
  {  // a short counted file
    SavedSet set(true, 0.0);
    set.save();
    set.saver.root.write_file("eqs.csv", "1,2,3,4\n");
    Loading t;
    const StopSeen seen =
        seen_stop(stop_lines([&] { t.load(set.dir()); }), set.dir() / "eqs.csv", "too few for 3 rows");
    EXPECT_EQ(seen.first, failed);
    EXPECT_TRUE(seen.names_file);
  }
  {
    SavedSet set(true, 0.0);
    set.save();
    // This file has its own message and stops the load at once, unlike the counted files above.
    set.remove("immig_type.csv");
    Loading t;
    EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }),
              (std::vector<std::string>{"if wish to distinguish immigrants by region of origin",
                                        "then regions must be identified in simulation base",
                                        "file \"" + (set.dir() / "immig_type.csv").string() +
                                            "\": the file is not there"}));
    EXPECT_EQ(t.store().age(1, 1), 0.0);  // stopped before age
  }
  {
    SavedSet set(true, 0.0);
    set.save();
    set.remove("education.csv");
    Loading t;
    EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }),
              (std::vector<std::string>{
                  "education not included in data for reference population",
                  "need to omit education from analysis or project from data",
                  "that includes education status.",
                  "file \"" + (set.dir() / "education.csv").string() + "\": the file is not there"}));
  }
  {  // a missing further tax output is 0 throughout; the others load
    SavedSet set(true, 0.0);
    set.save();
    // In text form each further output has its own file, so losing the second leaves the first
    // usable. The stream form holds them in one file and behaves differently, as the next test
    // shows.
    set.remove("user_tax2.csv");
    Loading t;
    t.load(set.dir());
    for (int year = 1; year <= 4; ++year) {
      EXPECT_EQ(t.store().user_tax(2, year, 2), 0.0);
      EXPECT_NEAR(t.store().user_tax(2, year, 1), set.store().user_tax(2, year, 1),
                  1e-4 * set.store().user_tax(2, year, 1));
    }
  }
}

TEST(SavedPopulationReader, StreamFilesThatDoNotLoad) {
  const auto opened = [](const SavedSet& set, const char* file) {
    return std::vector<std::string>{
        "unable to open saved population file \"" + (set.dir() / file).string() + "\"",
        "the file cannot be opened; the system reports: No such file or directory"};
  };
  // In stream form these stop at the first file that cannot be opened, with one common message,
  // even for immig_type, which has its own in text form.
  for (const char* file : {"death_age.uft", "immig_type.uft", "user_tax.uft", "cons.uft", "ben.uft"}) {
    SavedSet set(true, 1.0);
    set.save();
    set.remove(file);
    Loading t;
    EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }), opened(set, file)) << file;
  }
  for (const char* file : {"cons.uft", "tax.uft", "risky_r.uft", "inherit_val.uft"}) {
    SavedSet set(true, 1.0);
    set.save();
    set.truncate(file, 8);
    Loading t;
    const StopSeen seen =
        seen_stop(stop_lines([&] { t.load(set.dir()); }), set.dir() / file, "holds 8 bytes");
    EXPECT_EQ(seen.first, "insufficient data in saved file") << file;
    EXPECT_TRUE(seen.names_file) << file;
  }
  {  // passed over or zero-filled, without a message: files that are not
     // there, and further outputs or child places short of the job's
    SavedSet set(true, 1.0);
    set.save();
    set.remove("wage_offer.uft");
    set.remove("carer.uft");
    set.remove("cpinc.uft");
    set.remove("alc_dy.uft");
    set.remove("cp1.uft");
    // One output takes 3 rows * 4 years * 8 bytes = 96 bytes. The first output is therefore
    // complete in the file, yet the whole array must come back as zeros.
    set.truncate("user_tax.uft", 8 * 3 * 4);  // 1 of 2 outputs
    set.truncate("nk_psnno.uft", 8 * 3);      // 1 of 2 places
    Loading t;
    t.load(set.dir());
    const PopulationStore& s = t.store();
    EXPECT_EQ(s.wage_offer(1, 1), 1.0);
    // The neighbouring variable still loads, so passing over wage_offer does not end the reading.
    EXPECT_EQ(s.wage_offer2(1, 1), set.store().wage_offer2(1, 1));
    EXPECT_EQ(s.carer(1, 1), 0.0);
    EXPECT_EQ(s.cpinc(1, 1), 0.0);
    EXPECT_EQ(s.cp1(1, 1), 0.0);
    EXPECT_EQ(s.alc_dy(1, 1), 0.0);
    for (double x : s.user_tax.storage()) EXPECT_EQ(x, 0.0);
    for (double x : s.nk_psnno.storage()) EXPECT_EQ(x, 0.0);
    EXPECT_EQ(t.out.str(), "");
  }
}

// Overwrites value `index` (from 1) of a stream file with `value`.
void put_stream_value(const fs::path& file, std::size_t index, double value) {
  // Both `in` and `out` are needed: `out` alone would empty the file before the one value is
  // written.
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  char bytes[8];
  // Lowest byte first whatever the machine's own order, so the file gets the same bytes
  // everywhere.
  for (int b = 0; b < 8; ++b) bytes[b] = static_cast<char>((bits >> (8 * b)) & 0xffu);
  // Value 1 is at byte 0 and value 5 at byte 32.
  f.seekp(static_cast<std::streamoff>(8 * (index - 1)));
  f.write(bytes, 8);
}

void append_bytes(const fs::path& file, std::size_t count) {
  // Eight zero bytes read as 0.0, a finite number, so appending them makes only the length wrong
  // and not the values.
  std::ofstream(file, std::ios::binary | std::ios::app) << std::string(count, '\0');
}

// A file that is there must hold exactly the rows and years of its header,
// every value finite, whatever its rule: the load stops at once (or, for a
// counted text file, after every file), naming the file and the place.
TEST(SavedPopulationReader, FilesThatDisagreeWithTheirHeaderAreRefused) {
  const std::string counted = "Error in loading population characteristics";
  const std::string short_file = "insufficient data in saved file";
  const std::string long_file = "saved file holds more than popn_reference.dat describes";
  const std::string bad = "generic error reading simulated output";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A plain stream array has 3 * 4 * 8 = 96 bytes, so 96 more give the 192 reported. Places are
  // counted down the columns of 3 rows: value 5 is row 2, column 2, and value 12 is row 3, column
  // 4. nk_psnno.uft has 3 * 2 * 8 = 48 bytes; 4 more make 52, which is no whole number of values,
  // so it gets the general error and not the one for a long file.
  struct Case {
    double storage;
    const char* file;
    const char* text;    // the text file's new content, or nullptr
    std::size_t value;   // stream: the value made `replaced`, or 0
    double replaced;
    std::size_t extra;   // stream: bytes appended
    std::string stop;
    const char* detail;
  } cases[] = {
      {0, "cons.csv", "1,2,3,4\n1,2,3,4\n1,2,3,4\n1,2,3,4\n", 0, 0, 0, counted, "line 4 is row 4"},
      {0, "cons.csv", "1,2,3,4\n1,2,3,4,5\n1,2,3,4\n", 0, 0, 0, counted, "line 2 holds 5 values"},
      {0, "cons.csv", "1,2,3,4\n1,nan,3,4\n1,2,3,4\n", 0, 0, 0, counted, "line 2, value 2 (\"nan\")"},
      {0, "w.csv", "1,2,3,4\n1,2,3,4\n1,2,3,inf\n", 0, 0, 0, counted, "expected a finite number"},
      {0, "death_age.csv", "1\n2\n", 0, 0, 0, counted, "too few for 3 rows of 1 values"},
      {0, "carer.csv", "1,2,3,4\n1,2,3,4\n", 0, 0, 0, short_file, "too few for 3 rows of 4 values"},
      {0, "immig_type.csv", "1\n2\n3\n4\n", 0, 0, 0, long_file, "line 4 is row 4"},
      {0, "region.csv", "12345678,2,3,4\n1,2,3,4\n", 0, 0, 0, short_file, "holds 2 rows; expected 3"},
      {0, "alc_dy.csv", "1,2,3,4\n1,2,3,4\n1,2,3,-inf\n", 0, 0, 0, bad, "line 3, value 4"},
      {0, "cp1.csv", "1,2,3,4\n1,2,3,4\n1,2,3,NaN\n", 0, 0, 0, bad, "line 3, value 4"},
      {0, "user_tax1.csv", "1,2,3,4\n1,2,3,4\n1,2,3,4\n5,6,7,8\n", 0, 0, 0, long_file, "row 4"},
      {1, "cons.uft", nullptr, 0, 0, 8 * 12, long_file, "holds 192 bytes; expected 96"},
      {1, "cons.uft", nullptr, 5, nan, 0, bad, "value 5 (row 2, column 2) is nan"},
      {1, "net.uft", nullptr, 12, inf, 0, bad, "value 12 (row 3, column 4) is inf"},
      {1, "risky_r.uft", nullptr, 2, -inf, 0, bad, "value 2 (row 2, column 1) is -inf"},
      {1, "carer.uft", nullptr, 0, 0, 8, long_file, "holds 104 bytes; expected 96"},
      {1, "region.uft", nullptr, 1, nan, 0, bad, "value 1 (row 1, column 1)"},
      {1, "nk_psnno.uft", nullptr, 0, 0, 4, bad, "holds 52 bytes"},
      {1, "ben.uft", nullptr, 0, 0, 96, long_file, "holds 768 bytes; expected 672"},
      {1, "cp2.uft", nullptr, 3, nan, 0, bad, "value 3"},
  };
  for (const Case& c : cases) {
    SavedSet set(true, c.storage);
    set.save();
    const fs::path file = set.dir() / c.file;
    // Each case uses just one of the three kinds of damage, so the stop can be put down to it.
    if (c.text) set.saver.root.write_file(c.file, c.text);
    if (c.value > 0) put_stream_value(file, c.value, c.replaced);
    if (c.extra > 0) append_bytes(file, c.extra);
    Loading t;
    const StopSeen seen = seen_stop(stop_lines([&] { t.load(set.dir()); }), file, c.detail);
    EXPECT_EQ(seen.first, c.stop) << c.file << " " << c.detail;
    EXPECT_TRUE(seen.names_file) << c.file << " " << c.detail;
    // A region file that is there but wrong must not be treated as an absent one, which would put
    // the rows in region 1 and go on.
    EXPECT_EQ(t.out.str(), "") << c.file;  // never the region lines
  }
}

// A folder where a file of the set belongs stops the load at once, naming
// the path and saying it is a folder, whatever the file's rule: a counted
// file, an optional one, one whose absence puts every row in region 1, a
// child-group slice, and either form.
TEST(SavedPopulationReader, AFolderWhereAFileBelongsIsRefusedNamingItsPath) {
  const struct {
    double storage;
    const char* file;
  } cases[] = {{0, "w.csv"},   {0, "carer.csv"}, {0, "region.csv"}, {0, "nk_all2.csv"},
               {0, "cp1.csv"}, {1, "w.uft"},     {1, "carer.uft"},  {1, "nk_psnno.uft"}};
  for (const auto& c : cases) {
    SavedSet set(true, c.storage);
    set.save();
    const fs::path file = set.dir() / c.file;
    // The file has to go first, since a folder cannot be made under a name that a file still
    // holds.
    fs::remove(file);
    fs::create_directories(file);
    Loading t;
    EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }),
              (std::vector<std::string>{"unable to open saved population file \"" + file.string() + "\"",
                                        "the file cannot be opened; the system reports: Is a directory"}))
        << c.file;
    EXPECT_EQ(t.out.str(), "") << c.file;
  }
}

TEST(SavedPopulationReader, SetWithoutRegionLoadsInRegionOneWithWarning) {
  for (double storage : {0.0, 1.0}) {
    SavedSet set(false, storage);
    set.save();
    set.remove(storage > 0.5 ? "region.uft" : "region.csv");
    Loading t(false);
    t.job.warnings.create();
    t.load(set.dir());
    EXPECT_EQ(t.out.str(),
              "reference data do not include region of residence\n"
              "region of residence set to 1 in loaded data\n");
    ASSERT_EQ(t.job.warnings.warning_count(), 1);
    EXPECT_EQ(t.job.warnings.entry(1), 131);
    for (double x : t.store().region.storage()) EXPECT_EQ(x, 1.0);
    // The margin of 0.5 covers text values rounded to whole numbers, so one check serves both
    // forms.
    EXPECT_NEAR(t.store().ret(3, 4), set.store().ret(3, 4), 0.5);  // the load went on
  }
}

// The set read whole at the job's load and kept: the store, the risky
// returns and the loaded years are as before until the start takes it, and
// the start then holds exactly what a load at the start gives, every field
// from the read (the region lines and warning said once, at the read).
TEST(SavedPopulationReader, ASetReadAheadIsWhatTheStartWouldRead) {
  for (double storage : {0.0, 1.0}) {
    SCOPED_TRACE(storage);
    SavedSet set(true, storage);
    set.save();
    // Taking region away makes the load print its lines and raise its warning, which gives the
    // checks on what is said, and how often, something to count.
    set.remove(storage > 0.5 ? "region.uft" : "region.csv");
    // The expected result: an ordinary load of the same folder with the same number of rows.
    Loading direct;
    direct.load(set.dir(), SavedPopulationTestJob::kRows);

    Loading t;
    t.job.warnings.create();
    // Values that the header does not hold (it has 2016 and 2030), so that a read that sets them
    // too early shows.
    t.job.settings.loaded_reference_year = 1;
    t.job.settings.loaded_cross_section_year = 2;
    const Vec1<double> series_before = t.job.derived.MacroYearSeries(1);
    read_saved_population_ahead(t.job, set.dir(), SavedPopulationTestJob::kRows);
    EXPECT_FALSE(population_in_memory(t.job));
    EXPECT_EQ(t.store().unit_count, 0);
    EXPECT_EQ(t.store().years_held, SavedPopulationTestJob::kYears);
    EXPECT_EQ(t.store().reference_period, 2);
    EXPECT_TRUE(same_bits(t.job.derived.MacroYearSeries(1), series_before));
    EXPECT_EQ(t.job.settings.loaded_reference_year, 1);
    EXPECT_EQ(t.job.settings.loaded_cross_section_year, 2);
    const std::string said = t.out.str();
    EXPECT_EQ(said, direct.out.str());
    ASSERT_EQ(t.job.warnings.warning_count(), 1);

    // Changed between the read and the take. The take must put in only the set's own years;
    // copying back the whole series as it stood at the read would lose the 7.0.
    t.job.derived.MacroYearSeries(1)(20) = 7.0;  // a year the set does not hold
    int units = -1, last_year = -1;
    ASSERT_TRUE(take_saved_population_read_ahead(t.job, set.dir(), SavedPopulationTestJob::kRows,
                                                 units, last_year));
    // The copy serves one start only and is given up once taken.
    EXPECT_EQ(t.job.saved_population_read_ahead, nullptr);
    EXPECT_EQ(units, direct.saved_units);
    EXPECT_EQ(last_year, direct.saved_last_year);
    EXPECT_EQ(t.job.settings.loaded_reference_year, direct.job.settings.loaded_reference_year);
    EXPECT_EQ(t.job.settings.loaded_cross_section_year,
              direct.job.settings.loaded_cross_section_year);
    const PopulationStore& s = t.store();
    EXPECT_EQ(s.unit_count, direct.store().unit_count);
    EXPECT_EQ(s.years_held, direct.store().years_held);
    EXPECT_EQ(s.reference_period, direct.store().reference_period);
    int arrays = 0, compared = 0;
    for_each_store_array(direct.job.population, [&](const char* name, const auto& loaded) {
      ++arrays;
      for_each_store_array(s, [&](const char* other, const auto& taken) {
        // The inner walk meets arrays of other types, for which same_bits would not compile, so
        // those pairs are dropped at compile time before the names are compared.
        if constexpr (std::is_same_v<decltype(loaded), decltype(taken)>) {
          if (std::string(other) != name) return;
          ++compared;
          // Whether an array is present is compared as well as its contents, so an optional array
          // allocated on one side only is a difference.
          EXPECT_TRUE(loaded.present() == taken.present() && same_bits(loaded, taken)) << name;
        }
      });
    });
    EXPECT_GT(arrays, 90);
    // Equal counts show that each array found its partner; one missing from the inner walk would
    // otherwise go unchecked.
    EXPECT_EQ(compared, arrays);
    Vec1<double> expected = direct.job.derived.MacroYearSeries(1);
    expected(20) = 7.0;
    EXPECT_TRUE(same_bits(t.job.derived.MacroYearSeries(1), expected));
    EXPECT_EQ(t.out.str(), said);
    EXPECT_EQ(t.job.warnings.warning_count(), 1);
  }
}

// A start whose frame is not the one the set was read for reads the set
// itself: the copy is dropped and nothing else changes.
TEST(SavedPopulationReader, AChangedFrameDropsTheSetReadAhead) {
  SavedSet set(true, 1.0);
  set.save();
  // Shared by all the cases: a refused take must leave them alone, so units stays -1 to the end.
  int units = -1, last_year = -1;
  // Each case changes one part of the frame. In the last, no maximum would also come to 3 rows,
  // but the request itself differs from the 3 it was read with, and that is enough to drop the
  // copy.
  const struct {
    const char* change;
    std::function<void(Job&)> make;
    fs::path directory;
    std::optional<int> maximum_rows;
  } cases[] = {
      {"population size", [](Job& job) { job.settings.population_size = 2; }, set.dir(), 3},
      {"projection years", [](Job& job) { job.population.projection_years = 2; }, set.dir(), 3},
      {"first simulated year", [](Job& job) { job.options.SimulationFrameOptions(3) = 2016; },
       set.dir(), 3},
      {"folder", [](Job&) {}, set.dir() / "other", 3},
      {"rows", [](Job&) {}, set.dir(), std::nullopt},
  };
  for (const auto& c : cases) {
    Loading t;
    read_saved_population_ahead(t.job, set.dir(), 3);
    c.make(t.job);
    // A refused take still clears the kept copy, so the start then has to load the folder itself,
    // and the store must not have been allocated on the way.
    EXPECT_FALSE(take_saved_population_read_ahead(t.job, c.directory, c.maximum_rows, units,
                                                  last_year))
        << c.change;
    EXPECT_EQ(t.job.saved_population_read_ahead, nullptr);
    EXPECT_FALSE(population_in_memory(t.job));
    EXPECT_EQ(units, -1);
  }
}

TEST(SavedPopulationReader, FurtherTaxOutputsThatTheOptionsDoNotCount) {
  // The set itself is complete; only the loading job's options are changed, so the stop comes from
  // them and not from a file.
  SavedSet set(true, 1.0);
  set.save();
  Loading t;
  t.job.options.PolicyParameters(12) = 0.4;
  t.job.options.PolicyParameters(13) = 0.6;  // user_tax held with no slice
  EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }),
            std::vector<std::string>{"problem in loading user_tax input - contact TOVEK for support"});
}

TEST(SavedPopulationReader, ChildGroupsOfAnotherStoreAreRefused) {
  SavedSet set(true, 1.0);
  set.save();
  Loading t;
  allocate_population_characteristics(t.job, 3, 4);
  // Set after the allocation, which was made with 2 groups. Changing it earlier would size nk_all
  // for 3 and there would be no disagreement to refuse.
  t.job.settings.child_group_count = 3;
  EXPECT_EQ(stop_lines([&] { t.load(set.dir()); }),
            (std::vector<std::string>{
                "the population in memory holds 2 child groups in nk_all, but child_group_count "
                "gives 3",
                "expected a population in memory allocated under the job's options"}));
}

}  // namespace
