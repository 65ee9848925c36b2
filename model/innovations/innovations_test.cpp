/*
 * Checks how a job's random innovations are created, saved, read back and released, against real
 * files in a temporary root folder. A plain set-up record is turned into a job, the job's arrays
 * are overwritten with values that encode their own position, and a save puts them on disk. A
 * second job then lays that set over its own arrays, and the tests compare the result cell by cell
 * or match the text of the stop. The jobs of one root share one run, so the job made last decides
 * the folder that the next save writes to. Further tests damage the stored files, make saves fail,
 * or end a forked process in the middle of a save.
 */
#include "innovations/innovations.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "innovations/innovation_files.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

// The defaults give P = 10, N = 3, A = 3 + 2 = 5 and K = 2. The set then holds 14 arrays of 30
// values, 2 of 50, 2 of 50 x 2 planes, 3 of 10, one of 20 and one of 2 x 3 - 1 = 5, which makes
// 775. File sizes, line numbers and byte offsets in the tests below are worked out from these
// numbers, so a changed default means working them out again.
struct JobSetup {
  int rows = 10;
  double lowest_age = 20;   // ModelOptions element 6
  double highest_age = 22;  // ModelOptions element 7
  int table_offset = 2;     // first_table_age (D)
  double child_ages = 1;    // DemographicOptions element 6: K = 2 planes
  // Read only when the job takes a stored set. A value of 1 claims 2 stored planes, while 0 leaves
  // the count to the planes record beside the data file.
  double stored_child_ages = 1;  // InnovationOptions element 6
  // Goes into health_innovations_on, which decides two things: whether the initialisation keeps a
  // copy of the health draws as drawn, and whether the release writes the set to disk first.
  int save = 0;
  double storage_form = 0;  // GridOptions element 19
  int from_base_files = 0;
  int from_simulation = 0;
  std::string simulation_name;
};

// A root directory and a run whose generator has an injected seed.
class InnovationRoot {
 public:
  // The seed is fixed here so that the draws do not depend on the clock. A test that wants the
  // clock's seeding calls use_clock() afterwards.
  InnovationRoot() { run.uniform_generator.use_seed(2718); }

  // Builds a job from the set-up and points the shared run at simulations/<job_name>, creating
  // that folder. The run is shared, so making a second job also redirects where the first one
  // would save. A test that saves an earlier job later has to set run.job_directory again.
  std::unique_ptr<Job> job(const JobSetup& setup, const std::string& job_name = "job1") {
    auto job = std::make_unique<Job>(run);
    JobOptions& o = job->options;
    o.ModelOptions = OptionRecord("ModelOptions", 75);
    o.DemographicOptions = OptionRecord("DemographicOptions", 100);
    o.InnovationOptions = OptionRecord("InnovationOptions", 100);
    o.GridOptions = OptionRecord("GridOptions", 19);
    o.ModelOptions(6) = setup.lowest_age;
    o.ModelOptions(7) = setup.highest_age;
    o.DemographicOptions(6) = setup.child_ages;
    o.InnovationOptions(6) = setup.stored_child_ages;
    o.GridOptions(19) = setup.storage_form;
    JobSettings& s = job->settings;
    s.population_size = setup.rows;
    // Rounded from the difference of the ages, not taken as the difference of the rounded ages.
    // Ages 19.6 to 22.4 give nint(3.8) = 4 ages, although 20 to 22 would be 3.
    s.age_count = nint(setup.highest_age - setup.lowest_age + 1);
    // An offset below the lowest age in spite of the field's name: with lowest age 20 and offset 2
    // the table arrays begin at age 18.
    s.first_table_age = setup.table_offset;
    s.health_innovations_on = setup.save;
    s.innovations_from_base_files = setup.from_base_files;
    s.innovations_from_simulation = setup.from_simulation;
    s.innovations_simulation_name = setup.simulation_name;
    // This folder is not created here. A test that stores a set in it makes the folder itself.
    s.base_files_directory = root.path() / "base_files" / "uk";
    run.job_directory = root.path() / "simulations" / job_name;
    fs::create_directories(run.job_directory);
    return job;
  }

  // Members are constructed in the order they are declared, and the run takes the two streams and
  // the root's path, so it has to stay last. It is then also destroyed first, while the streams it
  // refers to still exist.
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, root.path()};
};

// Runs f and returns the lines of the fatal stop it raises, so that a test can compare whole
// messages. An exception of another type passes through and fails the test.
template <typename F>
std::vector<std::string> fatal_lines(F&& f) {
  try {
    f();
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.prompt(), "press enter to exit");
    return stop.lines();
  }
  // A marker instead of an empty list, so that a missing stop shows up readably in a failed
  // comparison.
  return {"(no fatal stop)"};
}

// Splits at CR LF pairs only. A lone LF stays inside its line, where the check of the line width
// would catch it.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  for (std::size_t e; (e = text.find("\r\n", b)) != std::string::npos; b = e + 2)
    lines.push_back(text.substr(b, e - b));
  // After the last pair b stands at the end of the text, so a final line without its CR LF leaves
  // b short of it. EXPECT is used because the ASSERT macros need a function that returns void.
  EXPECT_EQ(b, text.size()) << "every line ends with CR LF";
  return lines;
}

// `pattern` with each '*' standing for any text.
bool glob_match(const std::string& pattern, const std::string& text) {
  std::size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == text;
  // The text before the first star has to open the string. The pieces after it are searched for
  // from `at`, the end of what has been matched so far.
  if (text.compare(0, star, pattern, 0, star) != 0) return false;
  std::size_t at = star;
  while (true) {
    const std::size_t next = pattern.find('*', star + 1);
    const std::string piece = pattern.substr(star + 1, next == std::string::npos ? std::string::npos : next - star - 1);
    // The piece after the last star has to end the text without reusing characters already
    // matched. For pattern "ab*b" and text "ab", `at` is 2 and the piece has 1 character, so 2 >=
    // 3 fails and there is no match. A pattern that ends in a star has an empty last piece, which
    // matches whatever remains.
    if (next == std::string::npos)
      return text.size() >= at + piece.size() && text.compare(text.size() - piece.size(), piece.size(), piece) == 0;
    // Taking the leftmost find is enough for a middle piece, since it leaves the longest remainder
    // for the pieces that follow.
    const std::size_t found = text.find(piece, at);
    if (found == std::string::npos) return false;
    at = found + piece.size();
    star = next;
  }
}

bool bit_equal(const std::vector<double>& a, const std::vector<double>& b) {
  // Comparing bytes is stricter than ==, because 0.0 and -0.0 differ here, and it lets a NaN equal
  // itself. The sizes are compared first so that memcmp does not run past the shorter vector.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Start values of the record positions (16 to 23 of the files) when not stored.
double start_value(int position) {
  // These repeat the values that draw_fresh fills in; the other records stay at the 0 of their
  // allocation. A change there has to be made here too.
  switch (position) {
    case 19: return -1.0;
    case 20: return 999.0;
    case 22: return -1.0;
    default: return 0.0;
  }
}

// A recognisable value for every stored element, keyed by what the element
// stands for (row, age, table age, plane, year offset), never a draw; the
// uniform positions hold it scaled into [0, 1), where a uniform draw lies.
struct Coder {
  // These describe the job whose arrays are visited, which need not be the job that stored the
  // values. Codes are built from ages and not from column numbers, so a value keeps its code when
  // it lands in another column of the reading job.
  int lowest_age, ages, table_offset;
  double operator()(int position, const PositionView& v, std::int64_t row, std::int64_t col,
                    std::int64_t plane) const {
    const double code = unscaled(position, v, row, col, plane);
    // The highest position is 23, so a scaled code stays below 0.24, inside the range that the
    // reader demands of a uniform draw.
    return v.uniform ? code / 1e5 : code;
  }
  double unscaled(int position, const PositionView& v, std::int64_t row, std::int64_t col,
                  std::int64_t plane) const {
    const double base = 1000.0 * position;
    switch (v.layout) {
      // With lowest age 20, position 1, row 3, column 2 stands for age 21 and gets 1000 + 3 +
      // 0.021 = 1003.021.
      case PositionLayout::kRowsByAges: return base + row + (lowest_age + col - 1) / 1000.0;
      case PositionLayout::kRowsByTableAges:
      case PositionLayout::kRowsByTableAgesPlanes:
        // The table arrays start table_offset ages lower: with lowest age 20 and offset 2, column
        // 1 is age 18. The plane goes into the sixth decimal, clear of the age in the first three.
        return base + row + (lowest_age - table_offset + col - 1) / 1000.0 + plane / 1e6;
      // Counts from the middle entry, which is entry N of 2N - 1. For N = 3 the five entries run
      // from -2 to 2, and sets with different numbers of ages agree wherever their offsets agree.
      case PositionLayout::kYearVector: return base + (row - ages) / 1000.0;
      case PositionLayout::kRows: return base + row + col / 1000.0;
    }
    return 0.0;
  }
};

// Visits the cells with indices from 1, in the order they lie in memory: rows fastest, then
// columns, then planes. In a 10 x 5 x 2 array, row 3, column 2, plane 2 is at 2 + 10 * (1 + 5 * 1)
// = 62. The visitor receives a reference, so it can also write.
template <typename Visit>
void for_each_element(const PositionView& v, Visit&& visit) {
  for (std::int64_t plane = 1; plane <= v.planes; ++plane)
    for (std::int64_t col = 1; col <= v.columns; ++col)
      for (std::int64_t row = 1; row <= v.rows; ++row)
        visit(v.data[(row - 1) + v.rows * ((col - 1) + v.columns * (plane - 1))], row, col, plane);
}

void code_set(Innovations& set, const Coder& coder) {
  // Asks for the same views that the save writes from. When the job keeps a copy of the health
  // draws, the file takes that copy, so codes written to the working array would not reach the
  // disk.
  const auto positions = stored_positions(set, true);
  for (int k = 0; k < kStoredPositions; ++k)
    for_each_element(positions[k], [&](double& x, std::int64_t r, std::int64_t c, std::int64_t p) {
      x = coder(k + 1, positions[k], r, c, p);
    });
}

// Makes the stored set one saved before the planes record existed.
void remove_planes_record(InnovationRoot& e) {
  // Both names are tried because the record is named after the data file, which depends on the
  // storage form. fs::remove returns false for a file that does not exist and raises no error.
  for (const char* record : {"simulations/store/sim_innov1.dat.planes", "simulations/store/sim_innov1.uft.planes"})
    fs::remove(e.root.path() / record);
}

// Stores a coded set as job "store" with the given shape.
void store_coded_set(InnovationRoot& env, JobSetup setup) {
  // The set-up was passed by value, so switching the save on here leaves the caller's record as it
  // was.
  setup.save = 1;
  auto job = env.job(setup, "store");
  init_simulation_innovations(*job);
  // The codes use the rounded lowest age, as job_shape does, so ages given as 19.6 are coded from
  // 20.
  code_set(job->innovations, {nint(setup.lowest_age), job->settings.age_count, setup.table_offset});
  save_and_release_innovations(*job, setup.rows);
}

// Stores a coded set of the given storage form in the simulation "store" and
// returns the set-up of a job that reuses it.
JobSetup store_coded_set_for_reuse(InnovationRoot& env, double storage_form) {
  JobSetup store;
  store.storage_form = storage_form;
  store_coded_set(env, store);
  // The copy keeps the storing job's rows, ages and planes, so a reuse covers the whole set. Its
  // save flag is still 0, because store_coded_set changed its own copy.
  JobSetup reuse = store;
  reuse.from_simulation = 1;
  reuse.simulation_name = "store";
  return reuse;
}

}  // namespace

TEST(Innovations, FreshSetHasItsShapesStartValuesAndDistinctWageShocks) {
  for (int save : {0, 1}) {
    InnovationRoot env;
    // Replaces the fixed seed of the root, so this test covers the seeding that a run uses by
    // default.
    env.run.uniform_generator.use_clock();  // the default seeding, re-seeded in quick succession
    JobSetup setup;
    setup.save = save;
    auto job = env.job(setup);
    init_simulation_innovations(*job);
    const Innovations& s = job->innovations;
    ASSERT_TRUE(s.allocated);
    EXPECT_EQ(s.wage_shocks.extents(), (std::array<std::int64_t, 2>{10, 3}));
    // Table arrays have N + D = 3 + 2 columns, whereas the arrays by age have N = 3.
    EXPECT_EQ(s.family_event_draws.extents(), (std::array<std::int64_t, 2>{10, 5}));
    EXPECT_EQ(s.children_by_age.extents(), (std::array<std::int64_t, 3>{10, 5, 2}));
    EXPECT_EQ(s.risky_return_shocks.size(), 5);
    EXPECT_EQ(s.individual_effect_shocks.extents(), (std::array<std::int64_t, 2>{10, 2}));
    // Both wage arrays are filled one after the other from a single stream. Equal contents would
    // mean that the stream had been started again between them.
    EXPECT_NE(s.wage_shocks.storage(), s.second_wage_shocks.storage());
    for (const auto* uniform : {&s.labour_status_draws, &s.take_up_draws, &s.family_event_draws,
                                &s.mortgage_draws, &s.health_draws})
      for (double u : uniform->storage()) {
        // A fresh draw lies strictly between 0 and 1. The check of stored values is wider at the
        // lower end and accepts 0 as well.
        EXPECT_GT(u, 0.0);
        EXPECT_LT(u, 1.0);
      }
    for (double x : s.children_by_age.storage()) EXPECT_EQ(x, 0.0);
    for (double x : s.education_age_bound_2.storage()) EXPECT_EQ(x, 999.0);
    for (double x : s.education_age_bound_1.storage()) EXPECT_EQ(x, -1.0);
    for (double x : s.disability_age_mark.storage()) EXPECT_EQ(x, -1.0);
    EXPECT_EQ(s.saved_health_draws.has_value(), save == 1);
    if (save == 1) {
      EXPECT_EQ(s.saved_health_draws->storage(), s.health_draws.storage());
    }
    // Creating the set writes nothing, even with the save flag on; the files come with the
    // release.
    EXPECT_TRUE(fs::is_empty(env.run.job_directory));
  }
}

TEST(Innovations, SecondInitialisationAndSecondReleaseStop) {
  InnovationRoot env;
  auto job = env.job({});
  init_simulation_innovations(*job);
  EXPECT_EQ(fatal_lines([&] { init_simulation_innovations(*job); }),
            (std::vector<std::string>{"Multiple requests to initialise innovations", kContactSupport}));
  // The stopped second initialisation has left the first set allocated, so it can still be
  // released here. The release swaps in an empty Innovations, which clears the allocated flag and
  // makes the next release stop.
  save_and_release_innovations(*job, 10);
  EXPECT_FALSE(job->innovations.allocated);
  EXPECT_TRUE(job->innovations.take_up_draws.empty());
  EXPECT_TRUE(fs::is_empty(env.run.job_directory)) << "save flag 0 writes nothing";
  EXPECT_EQ(fatal_lines([&] { save_and_release_innovations(*job, 10); }),
            (std::vector<std::string>{
                "call to deallocate simulation innovations when innovations not allocated",
                kContactSupport}));
  init_simulation_innovations(*job);  // a release lets the next set be created
}

TEST(Innovations, SavedFilesHaveTheLaidOutSizes) {
  // P = 10, ages 20 to 22 (N = 3), D = 2 (A = 5), K = 2: T = 775 values.
  for (double form : {0.0, 0.4999, 0.5, 1.0}) {
    InnovationRoot env;
    JobSetup setup;
    setup.save = 1;
    setup.storage_form = form;
    auto job = env.job(setup);
    // At 9000 bytes this is longer than the 6200 of the new set, so a stream save that wrote over
    // it without shortening it would fail the size check. A text save leaves it in the folder.
    env.root.write_file("simulations/job1/sim_innov1.uft", std::string(9000, 'x'));  // an older, longer set
    init_simulation_innovations(*job);
    save_and_release_innovations(*job, 10);
    const fs::path dir = env.run.job_directory;
    const bool stream = form >= 0.5;
    EXPECT_EQ(env.root.read_file("simulations/job1/innov_reference.dat"),
              stream ? "10\r\n  20\r\n  22\r\n1\r\n" : "10\r\n  20\r\n  22\r\n0\r\n");
    if (stream) {
      // 775 values of 8 bytes, with no header or separators between the arrays.
      EXPECT_EQ(fs::file_size(dir / "sim_innov1.uft"), 6200u);
      EXPECT_FALSE(fs::exists(dir / "sim_innov1.dat"));
    } else {
      const auto lines = text_lines(env.root.read_file("simulations/job1/sim_innov1.dat"));
      EXPECT_EQ(lines.size(), 775u);
      // With its CR LF a line takes 26 bytes, the stride that later tests use to reach a given
      // value in the text.
      for (const auto& line : lines) ASSERT_EQ(line.size(), 24u) << line;
    }
    // The planes record beside the data file: K = DemographicOptions 6 + 1.
    EXPECT_EQ(env.root.read_file(stream ? "simulations/job1/sim_innov1.uft.planes"
                                        : "simulations/job1/sim_innov1.dat.planes"),
              "planes 2\n");
    // The stream form leaves reference, data and planes record. In the text form the old .uft file
    // is still there as a fourth entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), stream ? 3 : 4)
        << "no temporary file is left";
  }
}

TEST(Innovations, StreamSetReusedBitForBitTextSetToFifteenDigits) {
  for (const bool from_base_files : {false, true}) {
    for (const double form : {1.0, 0.0}) {
      InnovationRoot env;
      JobSetup setup;
      setup.save = 1;
      setup.storage_form = form;
      auto first = env.job(setup);
      // Has to follow the call of env.job, which sets the run's folder itself. The path is the
      // base_files_directory that the second job reads from.
      if (from_base_files) env.run.job_directory = env.root.path() / "base_files" / "uk";
      fs::create_directories(env.run.job_directory);
      init_simulation_innovations(*first);
      Innovations& a = first->innovations;
      // Consumers fill the records and rescale the health draws in place; the
      // file keeps the health draws as drawn.
      for (double& x : a.children_by_age.storage()) x = 2.0;
      for (double& x : a.education_age_bound_1.storage()) x = 17.0;
      for (double& x : a.health_draws.storage()) x *= 0.5;
      a.disability_age_mark(3) = 55.0;
      // The expected values are copied before the save, since the release empties the job's set.
      // The health draws are then put back to the copy as drawn, which is what the file should
      // hold, not the halved ones.
      Innovations expected = a;
      expected.health_draws = *a.saved_health_draws;
      save_and_release_innovations(*first, 10);

      JobSetup reuse = setup;
      reuse.save = 0;
      (from_base_files ? reuse.from_base_files : reuse.from_simulation) = 1;
      // Set in both variants, but stored_set_directory uses it only when the set does not come
      // from the base files.
      reuse.simulation_name = "job1";
      auto second = env.job(reuse, "job2");
      init_simulation_innovations(*second);
      auto got = stored_positions(second->innovations, false);
      auto want = stored_positions(expected, false);
      for (int k = 0; k < kStoredPositions; ++k) {
        const std::size_t n = static_cast<std::size_t>(want[k].rows * want[k].columns * want[k].planes);
        std::vector<double> g(got[k].data, got[k].data + n), w(want[k].data, want[k].data + n);
        if (form >= 0.5) {
          EXPECT_TRUE(bit_equal(g, w)) << want[k].name;
        } else {
          // Rounding to 15 significant digits moves a value by at most half a unit of the last
          // digit. That is 5e-15 for a value of 1 and relatively less for larger leading digits.
          // For a stored 0 the tolerance is 0 and the match has to be exact.
          for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(g[i], w[i], 5e-15 * std::fabs(w[i])) << want[k].name << " " << i;
        }
      }
    }
  }
}

TEST(Innovations, StoredSetLaidOverByRowsAgesAndPlanes) {
  // The reusing job: P = 6, ages 30 to 34 (N = 5), D = 3 (first table age 27), K = 2.
  const struct {
    const char* name;
    int stored_rows, stored_lowest, stored_highest;
    double stored_child_ages;  // DemographicOptions element 6 of the storing job
    double reuse_child_ages;   // DemographicOptions element 6 of the reusing job
  } cases[] = {
      {"same rows and ages", 6, 30, 34, 1, 1},
      {"more stored rows", 9, 30, 34, 1, 1},
      {"stored ages start two later", 6, 32, 34, 1, 1},
      {"stored ages from L-3 to H+2", 6, 27, 36, 1, 1},
      {"fewer stored planes", 6, 30, 34, 0, 1},
      {"more stored planes", 6, 30, 34, 2, 1},
  };
  const int rows = 6, lowest = 30, highest = 34, offset = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InnovationRoot env;
    JobSetup store;
    store.rows = c.stored_rows;
    store.lowest_age = c.stored_lowest;
    store.highest_age = c.stored_highest;
    // Keeps the first table age at 27: a set from age 32 gets offset 5 and a set from age 27 gets
    // offset 0. The overlay pairs table columns by number from the first one, so this makes equal
    // columns mean equal ages.
    store.table_offset = c.stored_lowest - (lowest - offset);  // the same first table age
    store.child_ages = c.stored_child_ages;
    store.storage_form = 1;
    store_coded_set(env, store);

    // The storage form stays at its default 0 although the set is in stream form. The reader is
    // given the set's header, which carries the form.
    JobSetup reuse;
    reuse.rows = rows;
    reuse.lowest_age = lowest;
    reuse.highest_age = highest;
    reuse.table_offset = offset;
    reuse.child_ages = c.reuse_child_ages;
    reuse.stored_child_ages = c.stored_child_ages;
    reuse.from_simulation = 1;
    reuse.simulation_name = "store";
    auto job = env.job(reuse, "reuse");
    init_simulation_innovations(*job);

    // Built from the reusing job's ages. A cell whose code matches has therefore received the
    // value stored for the same age, plane and year offset.
    const Coder coder{lowest, highest - lowest + 1, offset};
    const int copied_rows = std::min(rows, c.stored_rows);
    const int stored_ages = c.stored_highest - c.stored_lowest + 1;
    // A plane is laid over only if both jobs have it: stored planes for element 6 = 2 and a job
    // with 1 give min(2, 1) + 1 = 2.
    const int planes = std::min(nint(c.stored_child_ages), nint(c.reuse_child_ages)) + 1;
    const auto positions = stored_positions(job->innovations, false);
    for (int k = 0; k < kStoredPositions; ++k) {
      const PositionView& v = positions[k];
      for_each_element(v, [&](double x, std::int64_t r, std::int64_t col, std::int64_t plane) {
        bool stored = r <= copied_rows;
        switch (v.layout) {
          case PositionLayout::kRowsByAges: {
            const std::int64_t age = lowest + col - 1;
            stored = stored && age >= c.stored_lowest && age <= c.stored_highest;
            break;
          }
          case PositionLayout::kRowsByTableAges:
          case PositionLayout::kRowsByTableAgesPlanes:
            // There is no lower bound on the age, because both sets start at table age 27.
            stored = stored && lowest - offset + col - 1 <= c.stored_highest && plane <= planes;
            break;
          case PositionLayout::kYearVector: {
            // Three stored ages give 5 entries, offsets -2 to 2, which land on entries 3 to 7 of
            // the job's 9. Ten stored ages give 19 entries, which cover the 9 completely.
            const std::int64_t offset_from_middle = r - (highest - lowest + 1);
            stored = std::abs(offset_from_middle) <= stored_ages - 1;
            break;
          }
          case PositionLayout::kRows: break;
        }
        if (stored) {
          ASSERT_EQ(x, coder(k + 1, v, r, col, plane)) << v.name << " (" << r << "," << col << "," << plane << ")";
        } else if (k + 1 >= 16) {
          // Positions 16 to 23 are records and not draws, so a cell outside the stored set holds
          // its start value.
          ASSERT_EQ(x, start_value(k + 1)) << v.name << " (" << r << "," << col << "," << plane << ")";
        } else {
          // Codes of the normal positions lie near 1000 or above, so a magnitude below 100 there
          // cannot have come from the file.
          ASSERT_LT(std::fabs(x), 100.0) << v.name << " keeps a fresh draw at (" << r << "," << col << ")";
        }
      });
    }
  }
}

TEST(Innovations, DamagedOrMismatchedStoredSetsStopClearly) {
  using Lines = std::vector<std::string>;
  // Compared as a whole with at_load, so it must not equal a real message. Damaged values get it
  // because the check at the load looks at the header, the planes record and the amount of data,
  // not at the numbers.
  const Lines kPasses = {"(passes the check at the load)"};
  const struct {
    const char* name;
    double form;
    // Null leaves the stored files as they were saved. The stored set is changed through this
    // member and the reading job through the next one, so a case can vary either side alone.
    void (*damage)(InnovationRoot&);
    JobSetup (*reuse)(JobSetup);  // changes to the reusing job
    Lines expected;             // an empty second line matches any
    // The stop of the check at the job's load: the same lines when empty;
    // kPasses for a fault of the values, which only the read finds.
    Lines at_load = {};
  } cases[] = {
      {"no reference file", 0, [](InnovationRoot& e) { fs::remove(e.root.path() / "simulations/store/innov_reference.dat"); },
       nullptr, {"unable to open file that records innovation population bounds",
                 "the file \"*innov_reference.dat\" cannot be opened: No such file or directory"}},
      {"three header lines", 0, [](InnovationRoot& e) { e.root.write_file("simulations/store/innov_reference.dat", "10\r\n  20\r\n  22\r\n"); },
       nullptr, {"problem loading in data for innovation population bounds",
                 "\"*innov_reference.dat\" ends after line 3; value 4 of 4 (the storage form) is missing"}},
      {"header age not whole", 0, [](InnovationRoot& e) { e.root.write_file("simulations/store/innov_reference.dat", "10\r\n  20.5\r\n  22\r\n0\r\n"); },
       nullptr, {"problem loading in data for innovation population bounds",
                 "\"*innov_reference.dat\", line 2: expected the lowest age as a whole number, found \"20.5\""}},
      {"text one number short", 0, [](InnovationRoot& e) {
         std::string t = e.root.read_file("simulations/store/sim_innov1.dat");
         // Cuts the last line, 24 characters and CR LF. The read then runs out inside the last
         // array, while the load check counts 774 lines against 775.
         e.root.write_file("simulations/store/sim_innov1.dat", t.substr(0, t.size() - 26)); },
       nullptr, {"Insufficient data to match stored innovations",
                 "\"*sim_innov1.dat\" ends at line 774 within position 23, carer_status_by_age, after 29 of its 30 values"}, {"Insufficient data to match stored innovations", "\"*sim_innov1.dat\" holds 774 values, fewer than the 775 its innov_reference.dat calls for"}},
      {"text bad value", 0, [](InnovationRoot& e) {
         std::string t = e.root.read_file("simulations/store/sim_innov1.dat");
         t.replace(26 * 5, 24, std::string(20, ' ') + "1.2x");
         e.root.write_file("simulations/store/sim_innov1.dat", t); },
       nullptr, {"Error in reading stored innovations - check code",
                 "\"*sim_innov1.dat\", line 6: \"1.2x\" is not a number (element 6 of position 1, wage_shocks)"}, kPasses},
      {"text NUL inside a number", 0, [](InnovationRoot& e) {
         std::string t = e.root.read_file("simulations/store/sim_innov1.dat");
         t[26 * 2 + 16] = '\0';
         e.root.write_file("simulations/store/sim_innov1.dat", t); },
       nullptr, {"Error in reading stored innovations - check code", "\"*sim_innov1.dat\", line 3: \"*\\x00*"}, kPasses},
      {"text uniform draw of 1", 0, [](InnovationRoot& e) {
         std::string t = e.root.read_file("simulations/store/sim_innov1.dat");
         t.replace(26 * 61, 24, "   1.00000000000000     ");  // element 2 of position 3
         e.root.write_file("simulations/store/sim_innov1.dat", t); },
       nullptr, {"the stored innovations in \"*sim_innov1.dat\" hold the value 1, outside [0, 1) where a uniform "
                 "draw is stored: element 2 of position 3, pension_rate_category_draws, line 62"}, kPasses},
      {"stream negative uniform draw", 1, [](InnovationRoot& e) {
         std::fstream f(e.root.path() / "simulations/store/sim_innov1.uft", std::ios::in | std::ios::out | std::ios::binary);
         const double negative = -0.25;
         // Five arrays of 30 values come first, so value 152 counted from 0 is the third of
         // position 6.
         f.seekp(8 * (5 * 30 + 2));  // element 3 of position 6, family_event_draws
         f.write(reinterpret_cast<const char*>(&negative), 8); },
       nullptr, {"the stored innovations in \"*sim_innov1.uft\" hold the value -0.25, outside [0, 1) where a "
                 "uniform draw is stored: element 3 of position 6, family_event_draws"}, kPasses},
      {"text bad value and short: never cancel", 0, [](InnovationRoot& e) {
         std::string t = e.root.read_file("simulations/store/sim_innov1.dat");
         t.replace(0, 24, std::string(21, ' ') + "abc");
         e.root.write_file("simulations/store/sim_innov1.dat", t.substr(0, t.size() - 26)); },
       nullptr, {"Error in reading stored innovations - check code",
                 "\"*sim_innov1.dat\", line 1: \"abc\" is not a number (element 1 of position 1, wage_shocks)"}, {"Insufficient data to match stored innovations", "\"*sim_innov1.dat\" holds 774 values, fewer than the 775 its innov_reference.dat calls for"}},
      {"text data file missing", 0, [](InnovationRoot& e) { fs::remove(e.root.path() / "simulations/store/sim_innov1.dat"); },
       nullptr, {"problem opening file sim_innov1.dat in", "original_innovations sim directory",
                 "expected the file \"*sim_innov1.dat\""}},
      {"stream short", 1, [](InnovationRoot& e) { fs::resize_file(e.root.path() / "simulations/store/sim_innov1.uft", 6192); },
       nullptr, {"error reading unformatted innovations",
                 "\"*sim_innov1.uft\" holds 6192 bytes, 774 values; its innov_reference.dat calls for 775 values of 8 bytes"}},
      {"stream data file missing", 1, [](InnovationRoot& e) { fs::remove(e.root.path() / "simulations/store/sim_innov1.uft"); },
       nullptr, {"unformatted innovations file does not exist", "expected the file \"*sim_innov1.uft\""}},
      {"header population far beyond the stream", 1, [](InnovationRoot& e) {
         // A row takes 77 values and the year vector 5 more, so the header asks for 77 *
         // 2000000000 + 5 = 154000000005. The stop has to come from this count, in 64 bits, before
         // an attempt to read that much.
         e.root.write_file("simulations/store/innov_reference.dat", "2000000000\r\n  20\r\n  22\r\n1\r\n"); },
       nullptr, {"error reading unformatted innovations", "*calls for 154000000005 values of 8 bytes"}},
      {"header extents at the integer limits", 1, [](InnovationRoot& e) {
         // The age range spans 2^32 ages, which already needs 64-bit arithmetic. One array of that
         // many ages by 2^31 - 1 rows comes to 2^63 - 2^32 values, just within the 64-bit limit,
         // and the next arrays take the total past it.
         e.root.write_file("simulations/store/innov_reference.dat", "2147483647\r\n-2147483648\r\n 2147483647\r\n1\r\n"); },
       nullptr, {"error reading unformatted innovations", "*calls for more than 9223372036854775807 values of 8 bytes"}},
      {"header population far beyond the text", 0, [](InnovationRoot& e) {
         e.root.write_file("simulations/store/innov_reference.dat", "2000000000\r\n  20\r\n  22\r\n0\r\n"); },
       nullptr, {"Insufficient data to match stored innovations", "*too few for the 154000000005 values its innov_reference.dat calls for"}},
      {"not a number in the stream", 1, [](InnovationRoot& e) {
         std::fstream f(e.root.path() / "simulations/store/sim_innov1.uft", std::ios::in | std::ios::out | std::ios::binary);
         const double nan = std::nan("");
         f.seekp(8 * 3);
         f.write(reinterpret_cast<const char*>(&nan), 8); },
       nullptr, {"the stored innovations in \"*\" hold a value that is not a finite number: element 4 of position 1, wage_shocks"}, kPasses},
      // The set holds 2 child-age planes (DemographicOptions 6 = 1 when it was
      // stored). Saved without the planes record, the reusing job's
      // InnovationOptions 6 names 1 or 3.
      {"stream read with fewer planes than stored", 1, remove_planes_record,
       [](JobSetup s) { s.stored_child_ages = 0; return s; },
       {"the stored innovations in \"*sim_innov1.uft\" hold 775 values, more than its "
        "innov_reference.dat calls for with the child-age planes this job reads",
        "they are the values of a set of 2 child-age planes, stored by a job with DemographicOptions "
        "element 6 = 1; this job's InnovationOptions element 6, 0, reads 1 (675 values): set it to 1, "
        "and restart"}},
      {"text read with fewer planes than stored", 0, remove_planes_record,
       [](JobSetup s) { s.stored_child_ages = 0; return s; },
       {"the stored innovations in \"*sim_innov1.dat\" hold 775 values*",
        "they are the values of a set of 2 child-age planes*set it to 1, and restart"}, kPasses},
      {"stream read with more planes than stored", 1, remove_planes_record,
       [](JobSetup s) { s.stored_child_ages = 2; return s; },
       {"error reading unformatted innovations",
        "\"*sim_innov1.uft\" holds 6200 bytes, 775 values; its innov_reference.dat calls for 875 values of 8 bytes",
        "they are the values of a set of 2 child-age planes, stored by a job with DemographicOptions "
        "element 6 = 1; this job's InnovationOptions element 6, 2, reads 3 (875 values): set it to 1, "
        "and restart"}},
      {"text read with more planes than stored", 0, remove_planes_record,
       [](JobSetup s) { s.stored_child_ages = 2; return s; },
       {"Insufficient data to match stored innovations", "\"*sim_innov1.dat\" ends at line 775 within position*",
        "they are the values of a set of 2 child-age planes*set it to 1, and restart"}, {"Insufficient data to match stored innovations", "\"*sim_innov1.dat\" holds 775 values, fewer than the 875 its innov_reference.dat calls for", "they are the values of a set of 2 child-age planes*set it to 1, and restart"}},
      // With the record, InnovationOptions 6 other than 0 must agree with it.
      {"stream read with planes other than its record", 1, nullptr,
       [](JobSetup s) { s.stored_child_ages = 2; return s; },
       {"the stored innovations in \"*sim_innov1.uft\" hold 2 child-age planes, as "
        "\"*sim_innov1.uft.planes\" records",
        "they are the values of a set of 2 child-age planes, stored by a job with DemographicOptions "
        "element 6 = 1; this job's InnovationOptions element 6, 2, reads 3 (875 values): set it to 1, "
        "and restart (or to 0, to read the planes the set records)"}},
      {"text read with planes other than its record", 0, nullptr,
       [](JobSetup s) { s.stored_child_ages = 5; return s; },
       {"the stored innovations in \"*sim_innov1.dat\" hold 2 child-age planes, as "
        "\"*sim_innov1.dat.planes\" records",
        "they are the values of a set of 2 child-age planes*InnovationOptions element 6, 5, reads 6 "
        "(1175 values): set it to 1, and restart (or to 0, to read the planes the set records)"}},
      {"planes record not a count", 0, [](InnovationRoot& e) {
         e.root.write_file("simulations/store/sim_innov1.dat.planes", "planes two\n"); },
       [](JobSetup s) { s.stored_child_ages = 0; return s; },
       {"the record of the child-age planes of the stored innovations cannot be read",
        "file \"*sim_innov1.dat.planes\": expected the line \"planes <whole number of 1 or more>\""}},
      {"planes record of no planes", 1, [](InnovationRoot& e) {
         // The line has the right form, but the count is below the 1 that a record has to give.
         e.root.write_file("simulations/store/sim_innov1.uft.planes", "planes 0\n"); },
       nullptr, {"the record of the child-age planes of the stored innovations cannot be read", ""}},
      {"planes record with more than its count", 1, [](InnovationRoot& e) {
         e.root.write_file("simulations/store/sim_innov1.uft.planes", "planes 2\nvalues 775\n"); },
       nullptr, {"the record of the child-age planes of the stored innovations cannot be read", ""}},
      {"planes record a folder", 1, [](InnovationRoot& e) {
         fs::remove(e.root.path() / "simulations/store/sim_innov1.uft.planes");
         fs::create_directory(e.root.path() / "simulations/store/sim_innov1.uft.planes"); },
       nullptr, {"the record of the child-age planes of the stored innovations cannot be read",
                 "the file \"*sim_innov1.uft.planes\" cannot be opened: Is a directory"}},
      // A record left from another set (copied over by hand): the data are
      // not those it records, which the read finds.
      {"planes record of another set", 1, [](InnovationRoot& e) {
         // Element 6 is 0 in this case, so the reader takes 3 planes from the record and expects
         // 575 + 3 * 100 = 875 values, against the 775 in the file.
         e.root.write_file("simulations/store/sim_innov1.uft.planes", "planes 3\n"); },
       [](JobSetup s) { s.stored_child_ages = 0; return s; },
       {"error reading unformatted innovations",
        "\"*sim_innov1.uft\" holds 6200 bytes, 775 values; its innov_reference.dat calls for 875 values of 8 bytes",
        "they are the values of a set of 2 child-age planes, stored by a job with DemographicOptions "
        "element 6 = 1; its record \"*sim_innov1.uft.planes\" gives 3 (875 values), a record of "
        "another set: save the set again, or remove the record and set InnovationOptions element 6 "
        "to 1, and restart"}},
      {"simulation name with a separator", 0, nullptr,
       [](JobSetup s) { s.simulation_name = "../simulations/store"; return s; },
       {"the innovations simulation name \"../simulations/store\" must name one simulation folder, without a path separator or \"..\""}},
      {"empty simulation name", 0, nullptr, [](JobSetup s) { s.simulation_name = ""; return s; },
       {"the innovations simulation name \"\" must name one simulation folder, without a path separator or \"..\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InnovationRoot env;
    JobSetup reuse = store_coded_set_for_reuse(env, c.form);
    // The set is stored first, then damaged, and the job is built after both changes, so it
    // carries the altered set-up.
    if (c.damage) c.damage(env);
    if (c.reuse) reuse = c.reuse(reuse);
    auto job = env.job(reuse, "reuse");
    auto expect_lines = [](const Lines& lines, const Lines& expected) {
      // ASSERT returns from the lambda alone, which is enough to keep the loop below from indexing
      // past the shorter list.
      ASSERT_EQ(lines.size(), expected.size()) << (lines.empty() ? "" : lines.front());
      for (std::size_t k = 0; k < lines.size(); ++k)
        if (!expected[k].empty()) {
          EXPECT_TRUE(glob_match(expected[k], lines[k])) << lines[k];
        }
    };
    // At the load, before the solve; then as the set is read.
    if (c.at_load == kPasses) {
      EXPECT_NO_THROW(check_stored_innovations_at_load(*job));
    } else {
      SCOPED_TRACE("at the load");
      expect_lines(fatal_lines([&] { check_stored_innovations_at_load(*job); }),
                   c.at_load.empty() ? c.expected : c.at_load);
    }
    // The load check takes the job as const and leaves its innovations unallocated, so the same
    // job can go on to the read.
    expect_lines(fatal_lines([&] { init_simulation_innovations(*job); }), c.expected);
  }
}

TEST(Innovations, FractionalAgeOptionsSaveAHeaderThatDescribesTheArrays) {
  // Ages 19.6 to 22.4: N = NINT(3.8) = 4 ages from NINT(19.6) = 20, so the
  // arrays hold ages 20 to 23 although NINT(22.4) is 22.
  InnovationRoot env;
  JobSetup setup;
  setup.lowest_age = 19.6;
  setup.highest_age = 22.4;
  setup.save = 1;
  setup.storage_form = 1;
  store_coded_set(env, setup);
  EXPECT_EQ(env.root.read_file("simulations/store/innov_reference.dat"), "10\r\n  20\r\n  23\r\n1\r\n");
  JobSetup reuse = setup;
  reuse.save = 0;
  reuse.from_simulation = 1;
  reuse.simulation_name = "store";
  auto job = env.job(reuse, "reuse");
  init_simulation_innovations(*job);
  // Four ages from 20, as the arrays hold them. The reusing job has the same shape as the storing
  // one, so each cell is expected to carry a code and none a fresh draw.
  const Coder coder{20, 4, setup.table_offset};
  auto positions = stored_positions(job->innovations, false);
  for (int k = 0; k < kStoredPositions; ++k)
    for_each_element(positions[k], [&](double x, std::int64_t r, std::int64_t col, std::int64_t p) {
      ASSERT_EQ(x, coder(k + 1, positions[k], r, col, p)) << positions[k].name;
    });
}

TEST(Innovations, FailedSavesLeaveTheEarlierSetInPlace) {
  InnovationRoot env;
  JobSetup setup;
  setup.save = 1;
  auto job = env.job(setup);
  env.root.write_file("simulations/job1/innov_reference.dat", "old");
  // A folder with the data file's name cannot be replaced by a file, so the save fails at the step
  // that puts the data in place.
  fs::create_directories(env.run.job_directory / "sim_innov1.dat");  // the data file cannot be put in place
  init_simulation_innovations(*job);
  const auto lines = fatal_lines([&] { save_and_release_innovations(*job, 10); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("input/output error writing \"")) << lines[0];
  EXPECT_EQ(lines[1], "the system reports: Is a directory");
  EXPECT_EQ(env.root.read_file("simulations/job1/innov_reference.dat"), "old");
  // The old reference and the folder remain, and nothing temporary is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.run.job_directory), fs::directory_iterator()), 2);

  env.run.job_directory = env.root.path() / "simulations" / "missing";
  fs::remove_all(env.run.job_directory);
  const std::string path = (env.run.job_directory / "innov_reference.dat").string();
  // The failed save threw before the set was handed over for release, so the job still holds it
  // and can try again. With the folder gone, this attempt stops at the reference file.
  EXPECT_EQ(fatal_lines([&] { save_and_release_innovations(*job, 10); }),
            (std::vector<std::string>{"error writing innov reference file", "could not open \"" + path + "\".",
                                      "the system reports: No such file or directory"}));
}

TEST(Innovations, SaveWithoutTheHealthCopyStoresTheHealthDraws) {
  InnovationRoot env;
  JobSetup setup;
  setup.storage_form = 1;
  auto job = env.job(setup);
  init_simulation_innovations(*job);  // save flag 0: no copy of the health draws
  // Switched on after the initialisation, so the save runs for a set that has no saved copy and
  // has to fall back on the working health array.
  job->settings.health_innovations_on = 1;
  // Copied out before the release empties the set.
  const std::vector<double> health = job->innovations.health_draws.to_vector();
  save_and_release_innovations(*job, 10);
  const std::string bytes = env.root.read_file("simulations/job1/sim_innov1.uft");
  ASSERT_EQ(bytes.size(), 6200u);
  // Position 10 follows 5 P x N arrays, P x A, 2N - 1, P x N and P x 2 values.
  const std::size_t first = 5 * 30 + 50 + 5 + 30 + 20;
  // The values before position 10 come to 150 + 50 + 5 + 30 + 20 = 255, so the health draws start
  // at byte 2040 and take 240 bytes.
  std::vector<double> stored(30);
  std::memcpy(stored.data(), bytes.data() + 8 * first, 8 * 30);
  EXPECT_TRUE(bit_equal(stored, health));
}

TEST(Innovations, SurplusValuesAreIgnoredAndAByteOrderMarkIsPassedOver) {
  using Change = void (*)(InnovationRoot&);
  const struct {
    const char* name;
    double form;
    Change change;
    double reuse_child_ages;  // InnovationOptions element 6 of the reusing job
    bool same_values;         // every position reads back as stored
  } cases[] = {
      {"stream with bytes past its set", 1, [](InnovationRoot& e) {
         // One value of 8 bytes more than the 6200 of the set, far from the 100 values that a
         // further child-age plane would add.
         fs::resize_file(e.root.path() / "simulations/store/sim_innov1.uft", 6208); }, 1, true},
      {"text with a line past its set", 0, [](InnovationRoot& e) {
         std::ofstream(e.root.path() / "simulations/store/sim_innov1.dat", std::ios::app) << "   1.00000000000000     \r\n"; },
       1, true},
      {"text behind byte-order marks", 0, [](InnovationRoot& e) {
         for (const char* file : {"simulations/store/innov_reference.dat", "simulations/store/sim_innov1.dat"})
           e.root.write_file(file, "\xEF\xBB\xBF" + e.root.read_file(file)); },
       1, true},
      // The planes come from the set's record, or, for a set saved before
      // the record, from InnovationOptions element 6.
      {"stream with its planes record, element 6 at 0", 1, nullptr, 0, true},
      {"text with its planes record, element 6 at 0", 0, nullptr, 0, true},
      {"stream with its planes record, element 6 agreeing", 1, nullptr, 1, true},
      {"stream without a planes record, element 6 naming them", 1, remove_planes_record, 1, true},
      {"text without a planes record, element 6 naming them", 0, remove_planes_record, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InnovationRoot env;
    JobSetup reuse = store_coded_set_for_reuse(env, c.form);
    if (c.change) c.change(env);
    reuse.stored_child_ages = c.reuse_child_ages;
    auto job = env.job(reuse, "reuse");
    init_simulation_innovations(*job);
    ASSERT_TRUE(job->innovations.allocated);
    if (!c.same_values) continue;
    const Coder coder{20, 3, reuse.table_offset};
    const auto positions = stored_positions(job->innovations, false);
    for (int k = 0; k < kStoredPositions; ++k)
      for_each_element(positions[k], [&](double x, std::int64_t r, std::int64_t col, std::int64_t p) {
        // The tolerance lies between two limits. Fifteen digits keep a code of up to about 23000
        // to roughly 5e-11, while neighbouring codes differ by at least 1e-8, the step of one age
        // in a scaled uniform position.
        ASSERT_NEAR(x, coder(k + 1, positions[k], r, col, p), 1e-9) << positions[k].name;
      });
  }
}

// A save stopped between its file operations, as a kill stops it (a forked
// run that ends at that point): a later job reads the earlier set or finds no
// stored set, never a reference beside data of another set; the next save
// removes what the stopped one left.
TEST(Innovations, ASaveKilledBetweenItsRenamesLeavesTheEarlierSetOrNone) {
#if defined(__SANITIZE_ADDRESS__)
  // The AddressSanitizer runtime of GCC 12 takes no locks around a fork, so
  // a forked child can wait for ever on its allocator (seen here now and
  // then): the kills are tested in the plain build.
  GTEST_SKIP() << "a forked child of an AddressSanitizer build may hang in its allocator";
#endif
  // At one thread no worker exists to hold a lock (the allocator's, say)
  // when the test forks, which would leave the child waiting on it for ever.
  ScopedThreadCount one_thread(1);
  const struct {
    InnovationSaveStep step;
    // Holds until the earlier reference is moved away. A reader opens the reference first, so from
    // that step on the folder counts as having no set, whatever data lies in it.
    bool earlier_set_stands;
  } cases[] = {
      {InnovationSaveStep::kTemporariesWritten, true},
      {InnovationSaveStep::kEarlierReferenceSetAside, false},
      {InnovationSaveStep::kEarlierRecordSetAside, false},
      {InnovationSaveStep::kDataInPlace, false},
      {InnovationSaveStep::kRecordInPlace, false},
  };
  for (const double form : {0.0, 1.0})
    for (const auto& c : cases) {
      SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)) + ", form " + std::to_string(form));
      InnovationRoot env;
      JobSetup store;
      store.storage_form = form;
      store_coded_set(env, store);  // the earlier set: coded values

      JobSetup fresh = store;
      fresh.save = 1;
      // Makes the new set 875 values long against the earlier 775, so that the file size tells
      // which set's data a stopped save has left.
      fresh.child_ages = 2;  // another set, of 3 child-age planes where the earlier has 2
      auto second = env.job(fresh, "store");
      init_simulation_innovations(*second);  // fresh draws
      // The child gets its own copy of the arrays and stops in the middle of writing them. The
      // parent's copy stays whole and is saved at the end of the case.
      const pid_t child = ::fork();
      if (child == 0) {
        ::alarm(60);  // a hang ends the child with a signal, not the test run
        const fs::path dir = env.run.job_directory;
        InnovationReference header{10, 20, 22, form >= 0.5 ? 1 : 0};
        write_innovation_set(dir, header, stored_positions(second->innovations, true), 10,
                             [&](InnovationSaveStep step) {
                               // _exit ends the process without running destructors or exit
                               // handlers, so no clean-up tidies the folder. Status 0 means that
                               // the wanted step was reached; a save that runs to its end gives 1
                               // and fails the parent's check.
                               if (step == c.step) ::_exit(0);
                             });
        ::_exit(1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

      // Whatever the kill left, a planes record names the planes of the data
      // beside it: 575 values and 100 a plane.
      const fs::path dir = env.root.path() / "simulations" / "store";
      const fs::path data = dir / (form >= 0.5 ? "sim_innov1.uft" : "sim_innov1.dat");
      const fs::path record = fs::path(data) += ".planes";
      if (fs::exists(record)) {
        // Turns the file size into a count of values, at 8 bytes each in the stream and 26 in the
        // text. 775 values give (775 - 575) / 100 = 2 planes, and 875 give 3.
        const auto values = static_cast<std::int64_t>(fs::file_size(data) / (form >= 0.5 ? 8 : 26));
        EXPECT_EQ(env.root.read_file(record.lexically_relative(env.root.path()).string()),
                  "planes " + std::to_string((values - 575) / 100) + "\n");
      }
      EXPECT_EQ(fs::exists(dir / "innov_reference.dat"), c.earlier_set_stands);

      // Read with the planes the record gives (InnovationOptions 6 at 0).
      JobSetup reuse = store;
      // At 0 the count comes from the record, so a record left beside data of another set would
      // make this read fail.
      reuse.stored_child_ages = 0;
      reuse.from_simulation = 1;
      reuse.simulation_name = "store";
      auto job = env.job(reuse, "reuse");
      if (c.earlier_set_stands) {
        init_simulation_innovations(*job);
        const Coder coder{20, 3, reuse.table_offset};
        const auto positions = stored_positions(job->innovations, false);
        for (int k = 0; k < kStoredPositions; ++k)
          for_each_element(positions[k], [&](double x, std::int64_t r, std::int64_t col, std::int64_t p) {
            ASSERT_NEAR(x, coder(k + 1, positions[k], r, col, p), 1e-9) << positions[k].name;
          });
      } else {
        const auto lines = fatal_lines([&] { init_simulation_innovations(*job); });
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "unable to open file that records innovation population bounds");
      }

      // The next save into that folder leaves only its own pair.
      env.run.job_directory = env.root.path() / "simulations" / "store";
      save_and_release_innovations(*second, 10);
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(env.run.job_directory))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      const std::string data_name = data.filename().string();
      // The exact list shows that this save also cleared away the temporaries and the files set
      // aside by the stopped one.
      EXPECT_EQ(names, (std::vector<std::string>{"innov_reference.dat", data_name, data_name + ".planes"}));
    }
}

// Saving the draws in text form is long on a large job (hundreds of
// megabytes), so it shows one short progress line, a dot per array written;
// the quick stream form and a job with progress messages off print nothing.
TEST(Innovations, TextFormSaveShowsAProgressLine) {
  struct Case {
    double form;
    int progress;
    // Null stands for the full progress line, which is put together below from the number of
    // stored positions.
    const char* console;
  } cases[] = {
      {0.0, 1, nullptr},
      {0.0, 0, ""},
      {1.0, 1, ""},
  };
  for (const Case& c : cases) {
    InnovationRoot env;
    JobSetup setup;
    setup.save = 1;
    setup.storage_form = c.form;
    auto job = env.job(setup);
    job->settings.progress_messages_on = c.progress;
    init_simulation_innovations(*job);
    // Drops what was printed up to here, so that the comparison sees the output of the save alone.
    env.out.str("");
    save_and_release_innovations(*job, 10);
    const std::string expected =
        c.console ? std::string(c.console)
                  : "saving the innovations in text form to sim_innov1.dat" +
                        std::string(kStoredPositions, '.') + " \n";
    EXPECT_EQ(env.out.str(), expected) << c.form << " " << c.progress;
  }
}

// A save that stops ends the progress line first, so the stop's lines start
// on a line of their own.
TEST(Innovations, TextFormSaveThatStopsEndsItsProgressLine) {
  InnovationRoot env;
  JobSetup setup;
  setup.save = 1;
  setup.storage_form = 0.0;
  auto job = env.job(setup);
  job->settings.progress_messages_on = 1;
  init_simulation_innovations(*job);
  // Without its folder the save fails before the first array is written, so the expected line
  // carries no dots. Its line end comes from the handler that catches the stop and throws it on.
  fs::remove_all(env.run.job_directory);
  env.out.str("");
  EXPECT_NE(fatal_lines([&] { save_and_release_innovations(*job, 10); }),
            std::vector<std::string>{"(no fatal stop)"});
  EXPECT_EQ(env.out.str(), "saving the innovations in text form to sim_innov1.dat\n");
}

namespace {

// A stored set of fewer rows than the job would leave the rows beyond it to
// fresh draws, so the job would not repeat the one that stored the set.
TEST(Innovations, AStoredSetOfFewerRowsStopsNamingTheSetAndTheCounts) {
  InnovationRoot env;
  JobSetup store;
  store.rows = 4;
  store.lowest_age = 30;
  store.highest_age = 34;
  // Ages and offset equal those of the reusing job below, so the row count, 4 against 6, is the
  // one thing that can cause the stop.
  store.table_offset = 3;
  store.storage_form = 1;
  store_coded_set(env, store);

  JobSetup reuse;
  reuse.rows = 6;
  reuse.lowest_age = 30;
  reuse.highest_age = 34;
  reuse.table_offset = 3;
  reuse.from_simulation = 1;
  reuse.simulation_name = "store";
  auto job = env.job(reuse, "reuse");
  // The stop is raised while the header is read, before any array of the job is allocated.
  const std::vector<std::string> lines = fatal_lines([&] { init_simulation_innovations(*job); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("store"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("hold 4 population rows (innov_reference.dat),"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "fewer than the 6 rows of this job; expected a set stored by a job of at least as many rows");
}

}  // namespace
