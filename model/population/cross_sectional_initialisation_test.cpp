#include "population/cross_sectional_initialisation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/nint.h"
#include "events/demographic_setup.h"
#include "events/events_testing.h"
#include "population/family_history_search.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

// The search's progress line: a dot per tenth of the rows.
constexpr const char* kMatchingLine =
    "matching the starting cross-section's family histories.......... \n";

// Six persons of a starting cross-section in column 4 (2010): couples in rows
// 1-2 and 4-5, singles in 3 and 6, no children; marriage of singles at 0.4 a
// year, separation at 0.3. The demographic projection starts after the last
// held year, so nothing is projected.
struct InitialisationFixture : EventFixture {
  explicit InitialisationFixture(int first_table_age = 16, int rows_ = 6)
      : EventFixture(first_table_age, rows_, 12, 4) {
    DerivedParameters& d = derived();
    for (int m = 1; m <= 7; ++m) d.PartnershipRateTables(m).fill(0.3);
    for (int m = 8; m <= 14; ++m) d.PartnershipRateTables(m).fill(0.4);
    d.AgeYearDemographicProfiles(1).fill(0.0);
    JobOptions& o = job().options;
    o.ModelOptions(18) = 1;
    o.ExpectationOptions(16) = 0.4;
    JobSettings& s = job().settings;
    s.start_from_cross_section = 1;
    s.demographic_projection_start_year = 2018;
    job().run.uniform_generator.use_seed(5);
    Innovations& in = job().innovations;
    in.disabled_children_by_age.resize(rows, in.children_by_age.extent(2),
                                       in.children_by_age.extent(3));
    PopulationStore& p = job().population;
    p.spouse_link.allocate(rows, years);
    const int unit[] = {1, 1, 3, 4, 4, 6};
    for (int r = 1; r <= rows; ++r) {
      p.age(r, 4) = 24 + (r % 6);
      p.ben_unit(r, 4) = unit[(r - 1) % 6] + 6 * ((r - 1) / 6);
      const bool couple = r % 6 != 3 && r % 6 != 0;
      job().innovations.adults_by_age(r, observed_index(r)) = couple ? 2 : 1;
      p.w(r, 4) = 100;
    }
    for (int i = 1; i <= job().innovations.family_event_draws.extent(2); ++i)
      for (int r = 1; r <= rows; ++r)
        job().innovations.family_event_draws(r, i) = 0.013 * ((7 * r + 3 * i) % 71) + 0.02;
  }
  int current_index(int r) {
    return static_cast<int>(job().population.age(r, 4)) - 20 + derived().table_age_offset + 1;
  }
  int observed_index(int r) { return current_index(r) + 1; }
  std::string console() const { return t.out.str(); }
};

// What the matching of the family histories leaves: the draws kept, the
// histories, the units and their balances, the composition, the report and
// where the uniform stream stands.
struct MatchingResult {
  std::vector<double> draws, adults, children, ben_unit, w, na, nk;
  std::string console;
  double next_uniform;
  bool operator==(const MatchingResult&) const = default;

  static MatchingResult of(InitialisationFixture& f) {
    const Innovations& in = f.job().innovations;
    const PopulationStore& p = f.job().population;
    return MatchingResult{in.family_event_draws.to_vector(), in.adults_by_age.to_vector(),
                          in.children_by_age.to_vector(), p.ben_unit.to_vector(), p.w.to_vector(),
                          p.na.to_vector(), p.nk.to_vector(), f.console(),
                          f.job().run.uniform_generator.draw()};
  }
};

TEST(CrossSectionalInitialisation, HistoriesMatchedAndDrawsWrittenBack) {
  InitialisationFixture f;
  CrossSectionWork work;
  std::int32_t row_count = -1;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  const PopulationStore& p = f.job().population;
  Innovations& in = f.job().innovations;
  EXPECT_EQ(row_count, 6);
  for (int r = 1; r <= 6; ++r) {
    const double expected = r == 3 || r == 6 ? 1.0 : 2.0;
    EXPECT_EQ(p.na(r, 4), expected) << r;
    EXPECT_EQ(in.adults_by_age(r, f.observed_index(r)), 0.0) << "observed value cleared " << r;
    // The draws kept rebuild the matched household.
    initialise_demographics_for_person(f.job(), r, 4);
    EXPECT_EQ(in.adults_by_age(r, f.current_index(r)), expected) << r;
  }
  EXPECT_EQ(p.spouse_link(1, 4), 2);
  EXPECT_EQ(p.spouse_link(2, 4), 1);
  EXPECT_EQ(p.spouse_link(4, 4), 5);
  EXPECT_EQ(p.spouse_link(5, 4), 4);
  EXPECT_EQ(p.spouse_link(3, 4), 0);
  EXPECT_EQ(work.status.capture_flag, 0);
  EXPECT_EQ(f.console(), kMatchingLine);
}

// An adult of the last age has no later history index: its observed household
// stands at its current one and is matched there, single (row 3) or in a
// couple (row 4 with row 5), and the run goes on.
TEST(CrossSectionalInitialisation, AdultOfTheLastAgeIsMatchedAtItsCurrentIndex) {
  InitialisationFixture f;
  PopulationStore& p = f.job().population;
  Innovations& in = f.job().innovations;
  const int last = static_cast<int>(in.adults_by_age.extent(2));
  for (int r : {3, 4}) {
    p.age(r, 4) = 20 + last - f.derived().table_age_offset - 1;
    ASSERT_EQ(f.current_index(r), last);
    in.adults_by_age(r, last) = r == 3 ? 1 : 2;
  }
  CrossSectionWork work;
  std::int32_t row_count = 0;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  for (int r : {3, 4}) {
    const double expected = r == 3 ? 1.0 : 2.0;
    EXPECT_EQ(p.na(r, 4), expected) << r;
    EXPECT_EQ(in.adults_by_age(r, last), expected) << "the matched household stands " << r;
    initialise_demographics_for_person(f.job(), r, 4);
    EXPECT_EQ(in.adults_by_age(r, last), expected) << "the draws kept rebuild it " << r;
  }
  EXPECT_EQ(p.spouse_link(4, 4), 5);
  EXPECT_EQ(p.spouse_link(5, 4), 4);
}

TEST(CrossSectionalInitialisation, SplitCoupleRestartsAtThePartnerAndIsReported) {
  // No table ages below the model ages: a person aged 20 has no draws, so row 2
  // can never be the couple the data show and is split from row 1.
  InitialisationFixture f(20);
  PopulationStore& p = f.job().population;
  p.age(2, 4) = 20;
  Innovations& in = f.job().innovations;
  in.adults_by_age(2, f.observed_index(2)) = 2;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  EXPECT_EQ(p.ben_unit(1, 4), 1.0);
  EXPECT_EQ(p.ben_unit(2, 4), 2.0);
  EXPECT_EQ(p.w(1, 4), 60.0);  // the partner takes 1 - ExpectationOptions 16 of the wealth
  EXPECT_EQ(p.w(2, 4), 40.0);
  // Row 1 was matched again, as the single it now is.
  EXPECT_EQ(p.na(1, 4), 1.0);
  EXPECT_EQ(p.na(2, 4), 1.0);
  EXPECT_EQ(p.spouse_link(1, 4), 0);
  EXPECT_EQ(p.spouse_link(2, 4), 0);
  EXPECT_EQ(work.status.capture_flag, 1);
  EXPECT_EQ(work.status.capture_message, "proportion of population not captured =  0.1667");
  EXPECT_EQ(f.console(),
            std::string(kMatchingLine) + "proportion of population not captured =  0.1667\n");
}

// The progress line is a progress message: a job with them off prints nothing.
TEST(CrossSectionalInitialisation, NoProgressLineWithProgressMessagesOff) {
  InitialisationFixture f;
  f.job().options.AnalysisOptions(48) = 2;
  f.job().population.spouse_link.release();
  f.job().settings.progress_messages_on = 0;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  EXPECT_EQ(f.console(), "");
}

TEST(CrossSectionalInitialisation, FirstHistoriesKeptWhenAskedAndNothingReported) {
  InitialisationFixture f;
  f.job().options.AnalysisOptions(48) = 2;
  f.job().population.spouse_link.release();  // first histories need not pair up
  const Array2<double> draws = f.job().innovations.family_event_draws;
  CrossSectionWork work;
  std::int32_t row_count = 0;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  EXPECT_EQ(f.job().innovations.family_event_draws.storage(), draws.storage());
  EXPECT_EQ(work.status.capture_flag, 0);
  EXPECT_EQ(f.console(), kMatchingLine);
}

// The first histories of the test of the demographic routines keep the
// couples of the data at the current index, so the couples of the reference
// year are linked and none is left without a partner; the draws and the
// history before the current index stay as drawn.
TEST(CrossSectionalInitialisation, FirstHistoriesKeepTheDataCouplesSoEveryCoupleIsLinked) {
  InitialisationFixture f;
  f.job().options.AnalysisOptions(48) = 2;
  Innovations& in = f.job().innovations;
  const Array2<double> draws = in.family_event_draws;
  // What the first histories give at the current index, against the data.
  int drawn_otherwise = 0;
  {
    InitialisationFixture g;
    for (int r = 1; r <= 6; ++r) {
      initialise_demographics_for_person(g.job(), r, 4);
      const bool couple = r % 6 != 3 && r % 6 != 0;
      drawn_otherwise += nint(g.job().innovations.adults_by_age(r, g.current_index(r))) != (couple ? 2 : 1);
    }
  }
  ASSERT_GT(drawn_otherwise, 0);
  CrossSectionWork work;
  std::int32_t row_count = 0;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  const PopulationStore& p = f.job().population;
  const std::int32_t partner[] = {2, 1, 0, 5, 4, 0};
  for (int r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(p.na(r, 4), partner[r - 1] > 0 ? 2.0 : 1.0);
    EXPECT_EQ(p.spouse_link(r, 4), partner[r - 1]);
    EXPECT_EQ(in.adults_by_age(r, f.current_index(r)), partner[r - 1] > 0 ? 2.0 : 1.0);
  }
  EXPECT_EQ(in.family_event_draws.storage(), draws.storage());
  EXPECT_EQ(work.status.capture_flag, 0);
  // Only the progress line of the search: no share of the population is
  // reported as not captured.
  EXPECT_EQ(f.console(), kMatchingLine);
}

TEST(CrossSectionalInitialisation, SameResultAtOneAndEightThreads) {
  auto run = [](int threads) {
    InitialisationFixture f(16, 240);
    ScopedThreadCount count(threads);
    CrossSectionWork work;
    std::int32_t row_count = 0;
    DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
    const PopulationStore& p = f.job().population;
    return std::make_pair(p.spouse_link.storage(), f.job().innovations.family_event_draws.storage());
  };
  const auto one = run(1), eight = run(8);
  EXPECT_EQ(one.first, eight.first);
  EXPECT_EQ(one.second, eight.second);
  int linked = 0;
  for (std::int32_t v : one.first) linked += v != 0;
  EXPECT_GT(linked, 100);
}

// The search over planned histories against the one that rebuilds every
// history in the records, in try order on one thread: persons matched at once,
// after a few tries, after many (births of given ages), and never (twins, or
// a couple where the draws give none), in both modes.
TEST(CrossSectionalInitialisation, PlannedSearchGivesTheOrderedResultAtOneAndEightThreads) {
  auto run = [](bool planned, int threads, double impose) {
    InitialisationFixture f(16, 120);
    DerivedParameters& d = f.derived();
    for (int m = 1; m <= 10; ++m) d.BirthRateTables(m).fill(0.25);
    f.job().options.DemographicOptions(2) = impose;
    f.job().options.DemographicOptions(5) = 0.5;
    Innovations& in = f.job().innovations;
    for (int r = 1; r <= 120; ++r) {
      const int o = f.observed_index(r);
      if (r % 5 == 1) in.children_by_age(r, o, 2) = 1;    // a child aged 1
      if (r % 7 == 2) {                                    // aged 0 and 3
        in.children_by_age(r, o, 1) = 1;
        in.children_by_age(r, o, 4) = 1;
      }
      if (r % 13 == 4) in.children_by_age(r, o, 3) = 2;  // twins aged 2: never
      if (r % 17 == 9) in.children_by_age(r, o, 1) = 1;  // a baby
    }
    ScopedThreadCount count(threads);
    CrossSectionWork work;
    work.replay_history_plans = planned;
    std::int32_t row_count = 0;
    DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
    return MatchingResult::of(f);
  };
  for (double impose : {0.0, 1.0}) {
    const MatchingResult ordered = run(false, 1, impose);
    if (impose == 0.0) {
      EXPECT_NE(ordered.console, "") << "the twins are not captured";
    }
    EXPECT_TRUE(run(true, 1, impose) == ordered) << "mode " << impose;
    EXPECT_TRUE(run(true, 8, impose) == ordered) << "mode " << impose;
  }
}

// The searches prepared a batch of rows at a time, and the matched records
// rebuilt a batch at a time, give what the search with every history rebuilt
// in the records gives, at one thread and at eight, for batches of one row,
// of a few and of all: persons matched at once, after many tries and never,
// and couples split where one partner (aged 20, no history) can never be
// in a couple, the partner after it (whose prepared target is then stale) or
// before it (matching restarts there), one of the last age.
TEST(CrossSectionalInitialisation, BatchedSearchesGiveTheSerialResultAtOneAndEightThreads) {
  constexpr int kRows = 48;
  auto run = [](bool planned, int threads, std::int32_t batch_rows) {
    InitialisationFixture f(20, kRows);
    DerivedParameters& d = f.derived();
    for (int m = 1; m <= 10; ++m) d.BirthRateTables(m).fill(0.25);
    f.job().options.DemographicOptions(5) = 0.5;
    PopulationStore& p = f.job().population;
    Innovations& in = f.job().innovations;
    for (int r = 1; r <= kRows; ++r) {
      if (r % 12 == 1 || r % 12 == 11) p.age(r, 4) = 20;  // partners 2 and 10 split off
      const int o = f.observed_index(r);
      in.adults_by_age(r, o) = r % 6 != 3 && r % 6 != 0 ? 2 : 1;
      if (r % 5 == 1) in.children_by_age(r, o, 2) = 1;
      if (r % 7 == 2) in.children_by_age(r, o, 1) = in.children_by_age(r, o, 4) = 1;
      if (r == 16) in.children_by_age(r, o, 3) = 2;  // twins: never
    }
    // Row 22, split off by row 23, is of the last age: its matched records and
    // its observed household share one index.
    const int last = static_cast<int>(in.adults_by_age.extent(2));
    p.age(22, 4) = 20 + last - f.derived().table_age_offset - 1;
    in.adults_by_age(22, last) = 2;
    ScopedThreadCount count(threads);
    CrossSectionWork work;
    work.replay_history_plans = planned;
    work.family_history_batch_rows = batch_rows;
    std::int32_t row_count = 0;
    DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
    return MatchingResult::of(f);
  };
  const MatchingResult serial = run(false, 1, 1);
  EXPECT_NE(serial.console, "");
  int singles = 0;
  for (double na : serial.na) singles += na > 0.5 && na < 1.5;
  EXPECT_GT(singles, kRows / 3) << "the split partners are single";
  for (std::int32_t batch_rows : {1, 5, kRows})
    for (int threads : {1, 8})
      EXPECT_TRUE(run(true, threads, batch_rows) == serial) << batch_rows << " " << threads;
}

// Persons aged 20 to 22 in 2010 living on to 2018; the family events are
// projected from 2010 through the births and couples of each period.
void project_from_2010(InitialisationFixture& f) {
  PopulationStore& p = f.job().population;
  f.job().settings.demographic_projection_start_year = 2010;
  for (int r = 1; r <= f.rows; ++r) {
    const double age = 20 + (r % 6 == 2 ? (r - 1) % 3 : r % 3);  // partners of an age
    for (int t = 4; t <= 12; ++t) p.age(r, t) = age + (t - 4);
    Innovations& in = f.job().innovations;
    for (int i = 1; i <= in.adults_by_age.extent(2); ++i)
      if (i != f.observed_index(r)) in.adults_by_age(r, i) = 0;
    in.adults_by_age(r, f.observed_index(r)) = r % 6 != 3 && r % 6 != 0 ? 2 : 1;
  }
}

// The units' years of each projected period run over runs of rows in
// parallel: 1,200 rows give the same units, links and histories at 1 and 8
// threads.
TEST(CrossSectionalInitialisation, ProjectedPeriodsAreTheSameAtOneAndEightThreads) {
  auto run = [](int threads) {
    InitialisationFixture f(16, 1200);
    project_from_2010(f);
    ScopedThreadCount count(threads);
    CrossSectionWork work;
    std::int32_t row_count = 0;
    DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
    const PopulationStore& p = f.job().population;
    const Innovations& in = f.job().innovations;
    return std::make_tuple(p.ben_unit.storage(), p.spouse_link.storage(), p.na.storage(),
                           in.adults_by_age.storage(), in.children_by_age.storage());
  };
  const auto one = run(1);
  EXPECT_TRUE(one == run(8));
  int couples = 0;
  for (double v : std::get<2>(one)) couples += v > 1.5;
  EXPECT_GT(couples, 1000);
}

TEST(CrossSectionalInitialisation, ProjectedPeriodsKeepEveryCoupleLinkedBothWays) {
  InitialisationFixture f(16, 60);
  PopulationStore& p = f.job().population;
  project_from_2010(f);
  CrossSectionWork work;
  std::int32_t row_count = 0;
  DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
  EXPECT_EQ(row_count, 60);  // no births without fertility tables: nobody leaves home
  int couples = 0, singles = 0;
  for (int t = 5; t <= 12; ++t)
    for (int r = 1; r <= 60; ++r) {
      ASSERT_GT(p.ben_unit(r, t), 0.5) << r << " " << t;
      const std::int32_t s = p.spouse_link(r, t);
      if (p.na(r, t) > 1.5) {
        ++couples;
        ASSERT_GT(s, 0) << r << " " << t;
        EXPECT_EQ(p.spouse_link(s, t), r) << r << " " << t;
        EXPECT_EQ(p.ben_unit(s, t), p.ben_unit(r, t)) << r << " " << t;
        EXPECT_GT(p.na(s, t), 1.5) << r << " " << t;
      } else {
        ++singles;
        EXPECT_EQ(p.ben_unit(r, t), p.psnno(r)) << r << " " << t;
      }
    }
  EXPECT_GT(couples, 0);
  EXPECT_GT(singles, 0);
}

// A couple row whose unit no other row shares stops naming the row, the
// year and the value, in the saved set's ben_unit file when the population
// came from one.
TEST(CrossSectionalInitialisation, CoupleWithoutAPartnerRowStopsNamingTheRowAndValue) {
  const struct {
    const char* set;
    const char* header;  // popn_reference.dat; nullptr: none
    std::string file;    // the file the stop names
  } cases[] = {
      {"a saved set in text form", "0\n6\n2007\n2018\n2010\n2010\n", "ben_unit.csv"},
      {"a saved set in stream form", "1\n6\n2007\n2018\n2010\n2010\n", "ben_unit.uft"},
      {"a saved set whose header has gone since the load", nullptr, "ben_unit.csv or .uft"},
  };
  for (const auto& c : cases) {
    InitialisationFixture f;
    TempRoot set;
    if (c.header) set.write_file("popn_reference.dat", c.header);
    f.job().settings.base_files_directory = set.path();
    f.job().population.ben_unit(2, 4) = 2;  // row 1's partner has left its unit
    f.job().options.DemographicOptions(2) = 1;
    f.job().settings.start_from_cross_section = 0;
    for (int r = 1; r <= 6; ++r) f.job().population.na(r, 4) = r == 1 ? 2 : 1;
    CrossSectionWork work;
    std::int32_t row_count = 0;
    const std::string file = c.header ? (set.path() / c.file).string() : (set.path() / "ben_unit").string() + ".csv or .uft";
    EXPECT_EQ(fatal_lines([&] { DEMOG_PREALLOCATE(f.job(), work, 0, row_count); }),
              (std::vector<std::string>{
                  "problem in identifying spouse of benefit unit reference person", kContactSupport, "1",
                  "\"" + file + "\", row 1, year 2010 (column 4): ben_unit 1, which no other row holds that year",
                  "expected a partner row with the same ben_unit (the psnno of the unit's reference adult), as the "
                  "row's na is 2"}))
        << c.set;
  }
}

// The planned search scores its replayed households on bit masks: every
// household of up to five slots against every target of counts 0, 1 and 2
// (twins), both adult counts and both modes scores as the slots in turn do.
TEST(CrossSectionalInitialisation, MaskScoresAreTheSlotScoresForEveryHousehold) {
  int cases = 0, exact = 0;
  for (int X : {1, 3, 5}) {
    int targets = 1;
    for (int j = 0; j < X; ++j) targets *= 3;
    for (int code = 0; code < targets; ++code) {
      FamilyHistoryTarget target;
      target.penalty = X + 9.5;
      for (int j = 0, c = code; j < X; ++j, c /= 3) target.children.push_back(c % 3);
      for (bool compare : {true, false})
        for (double adults : {1.0, 2.0})
          for (int household_adults : {1, 2})
            for (std::uint64_t children = 0; children < (std::uint64_t{1} << X); ++children) {
              target.compare = compare;
              target.adults = adults;
              const HouseholdEnd end{household_adults, children};
              const FamilyHistoryScore slots = score_household_by_slots(target, end);
              const FamilyHistoryScore masks = score_household_by_masks(target, end);
              ASSERT_EQ(masks.value, slots.value) << X << " " << code << " " << children;
              ASSERT_EQ(masks.exact, slots.exact) << X << " " << code << " " << children;
              ++cases;
              exact += slots.exact;
            }
    }
  }
  EXPECT_GT(exact, 100);
  EXPECT_GT(cases, 10000);
}

// The try kept when no try matches, found from the lowest score of each chunk,
// is the one the scan of every try in order keeps: the earliest of the lowest
// whole-number scores, after higher ones with fractions, or none when every
// score is 999 or more; in every chunk.
TEST(CrossSectionalInitialisation, KeptTryIsTheOneTheScanInOrderKeeps) {
  constexpr int kTries = 40;
  const std::vector<int> starts = {6, 10, 17, 30, kTries + 1};
  auto in_order = [](const std::vector<double>& scores) {
    int best = 999, kept = 0;
    for (int t = 1; t <= kTries; ++t)
      if (best > scores[t]) {
        best = static_cast<int>(scores[t]);
        kept = t;
      }
    return kept > 0 && best < 998.5 ? kept : 0;
  };
  auto kept = [&](const std::vector<double>& scores) {
    std::vector<double> lows(starts.size(), 999.0);
    for (int t = 1; t <= kTries; ++t) {
      std::size_t c = 0;
      while (t >= starts[c]) ++c;
      lows[c] = std::min(lows[c], scores[t]);
    }
    return kept_family_history_try(scores, lows, starts);
  };
  std::vector<std::vector<double>> cases;
  cases.push_back(std::vector<double>(kTries + 1, 999.0));  // none kept
  cases.push_back(std::vector<double>(kTries + 1, 999.0));
  cases.back()[33] = 998.5;  // the only one below 999, in the last chunk
  cases.push_back(std::vector<double>(kTries + 1, 999.0));
  for (int t = 1; t <= 5; ++t) cases.back()[7 + t] = 5.5 - 0.4 * t;  // 5.1 4.7 4.3 3.9 3.5 over two chunks
  unsigned state = 12345;
  for (int k = 0; k < 200; ++k) {
    std::vector<double> scores(kTries + 1, 0.0);
    for (int t = 1; t <= kTries; ++t) {
      state = state * 1103515245u + 12345u;
      const unsigned v = (state >> 16) % 30;
      scores[t] = v >= 24 ? 999.0 : 3 + 0.5 * v;
    }
    cases.push_back(scores);
  }
  int none = 0, later_chunks = 0;
  for (const std::vector<double>& scores : cases) {
    const int expected = in_order(scores);
    ASSERT_EQ(kept(scores), expected);
    none += expected == 0;
    later_chunks += expected >= starts[1];
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(later_chunks, 0);
}

// Each child place links to the first later row holding the child's person
// number: numbers held by several rows, by earlier rows only or by none, and
// links already set (kept), at one thread and at eight.
TEST(CrossSectionalInitialisation, ChildLinksAreTheFirstLaterRowAtOneAndEightThreads) {
  constexpr int kRows = 240, kPlaces = 3;
  auto run = [](int threads) {
    InitialisationFixture f(16, kRows);
    PopulationStore& p = f.job().population;
    f.job().settings.child_place_count = kPlaces;
    p.nk_psnno.allocate(kRows, kPlaces);
    p.child_link.allocate(kRows, kPlaces);
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = 1 + (r * 7) % 90;  // every number on two or three rows
      for (int k = 1; k <= kPlaces; ++k) {
        const int code = (r * 11 + k * 5) % 13;
        p.nk_psnno(r, k) = code == 0 ? 0.0 : code == 1 ? 500.0 : 1 + (r * 3 + k * 17) % 90;
        if (code == 2) p.child_link(r, k) = 1000 + k;  // already linked
      }
    }
    ScopedThreadCount count(threads);
    CrossSectionWork work;
    std::int32_t row_count = 0;
    DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
    return std::make_pair(p.child_link.storage(), p);
  };
  const auto [one, store] = run(1);
  int linked = 0, none = 0;
  for (int i = 1; i <= kRows; ++i)
    for (int k = 1; k <= kPlaces; ++k) {
      std::int32_t expected = 0;
      const double wanted = store.nk_psnno(i, k);
      if ((i * 11 + k * 5) % 13 == 2) {
        expected = 1000 + k;
      } else if (wanted > 0.5) {
        for (int j = i + 1; j <= kRows && expected == 0; ++j)
          if (store.psnno(j) == wanted) expected = j;
      }
      EXPECT_EQ(store.child_link(i, k), expected) << i << " " << k;
      linked += expected > 0 && expected < 1000;
      none += wanted > 0.5 && expected == 0;
    }
  EXPECT_GT(linked, 200);
  EXPECT_GT(none, 20);
  EXPECT_EQ(run(8).first, one);
}

}  // namespace
