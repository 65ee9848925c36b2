/*
 * Checks which dimension numbers the state variables and outcome channels get at an age and at the
 * next, and that a layout disagreeing with the state grid stops with a message naming the
 * difference. lay_out settles the channels of an age first, because set_outcome_dimensions takes
 * them as input, and returns both records for the edge cases to inspect. The second test passes
 * axis lists that are too short, then a grid whose count agrees but whose positions do not.
 */
#include "decisions/expectations/state_vector_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decisions/expectations/expectation_test_support.h"

namespace {

using SD = StateDimension;

struct LayoutRun {
  OutcomeChannels channels;
  StateVectorLayout layout;
};

// Settles the channels of `age` and lays out a state vector of as many
// dimensions as the layout asks for, the next-age axes with the given uppers.
LayoutRun lay_out(ExpectationTestJob& t, int age, std::vector<GridAxisRecord> next = {}) {
  LayoutRun run;
  settle_outcome_channels(t.job, t.settings, age, run.channels);
  PeriodState period;
  period.age = age;
  // Age 20 is period 1, so age 40 is period 21, the pair the second test writes out by hand.
  period.period = age - 19;
  // First pass for the counts, then with axes of those counts.
  std::vector<GridAxisRecord> now;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      // Without axes this call stops, but it has stored the counts in run.layout by then; the
      // second pass depends on that.
      set_outcome_dimensions(t.job, t.settings, period, now, next, run.channels, run.layout);
      break;
    } catch (const FatalStop&) {
      now.assign(static_cast<std::size_t>(run.layout.dimension_count_now), make_grid_axis(0, 1, 2));
      // A list passed by the caller is kept, so it must already hold as many axes as the layout
      // counts for the next age.
      if (next.empty())
        next.assign(static_cast<std::size_t>(run.layout.dimension_count_next),
                    make_grid_axis(0, 1, 2));
    }
  }
  return run;
}

TEST(StateVectorLayout, EdgeCasesOfTheAge) {
  {
    SCOPED_TRACE("last age: terminal bounds");
    ExpectationTestJob t;
    t.options().ModelOptions(11) = 1;
    t.options().ModelOptions(47) = 1;
    t.options().PensionOptions(23) = 1;
    t.settings.pension_rights_mode = 1;
    const LayoutRun r = lay_out(t, 80);
    EXPECT_EQ(r.layout[SD::kWealth].next_upper_bound, 1e10);
    EXPECT_EQ(r.layout.wealth_next_lower_bound, 0.0);
    for (SD d : {SD::kOccupationalPension, SD::kCp2PensionRights, SD::kIsa})
      EXPECT_EQ(r.layout[d].next_upper_bound, 1e10) << candidate_name(d);
  }
  {
    SCOPED_TRACE("Emax: the wage and working-age channels end next");
    ExpectationTestJob t;
    t.options().EmploymentOptions(3) = 1;  // wage offer
    t.options().ModelOptions(18) = 1;      // family
    const LayoutRun r = lay_out(t, 60);
    EXPECT_EQ(r.layout[SD::kWage].dim_now, 2);
    EXPECT_EQ(r.layout[SD::kWage].dim_next, 0);
    EXPECT_EQ(r.channels.wage_offer.dim_now, 3);
    EXPECT_EQ(r.channels.wage_offer.dim_next, 0);
    // The four dimensions at age 60 shrink to wealth and family at 61, so family drops from 4 to
    // 2.
    EXPECT_EQ(r.channels.family.dim_now, 4);
    EXPECT_EQ(r.channels.family.dim_next, 2);  // moves forward behind wealth
  }
  {
    SCOPED_TRACE("annuities without occupational pensions: next only at E");
    ExpectationTestJob t;
    t.options().PensionOptions(156) = 1;
    const LayoutRun r = lay_out(t, 60);
    EXPECT_EQ(r.layout[SD::kOccupationalPension].dim_now, 0);
    EXPECT_EQ(r.layout[SD::kOccupationalPension].dim_next, 2);  // the wage has ended
  }
  {
    SCOPED_TRACE("wealth and family only, above Emax");
    ExpectationTestJob t;
    t.options().ModelOptions(18) = 1;
    // Past Emax the wage axis is absent from both ages, which leaves family right behind wealth in
    // each.
    const LayoutRun r = lay_out(t, 65);
    EXPECT_EQ(r.channels.family.dim_now, 2);
    EXPECT_EQ(r.channels.family.dim_next, 2);
  }
  {
    SCOPED_TRACE("personal pot on the occupational axis from E");
    ExpectationTestJob t;
    t.options().ModelOptions(26) = 1;
    t.options().PensionOptions(156) = 1;
    t.options().GridOptions(11) = 1;  // log axis of the personal pot
    t.options().GridOptions(13) = 1;
    t.options().GridOptions(14) = 1;  // and of the occupational pot
    t.options().GridOptions(16) = 2;
    // The second axis ends at 3 in logs, which the layout has to turn back into a level.
    std::vector<GridAxisRecord> next = {make_grid_axis(0, 1, 2), make_grid_axis(0, 3, 4)};
    const LayoutRun r = lay_out(t, 65, next);
    EXPECT_EQ(r.layout[SD::kPersonalPension].dim_now, 2);
    EXPECT_EQ(r.layout[SD::kPersonalPension].dim_next, 2);
    // The personal pot shares dimension 2, so it has no position of its own.
    EXPECT_EQ(r.layout.position_now[static_cast<int>(SD::kPersonalPension)], 0);
    // exp(3) - 2 is about 18.09. The 2 comes from GridOptions 16, and the personal pot takes the
    // same bound rather than one built with its own GridOptions 13.
    EXPECT_NEAR(r.layout[SD::kOccupationalPension].next_upper_bound, std::exp(3.0) - 2, 1e-12);
    EXPECT_EQ(r.layout[SD::kPersonalPension].next_upper_bound,
              r.layout[SD::kOccupationalPension].next_upper_bound);
  }
}

TEST(StateVectorLayout, DisagreementWithTheGridStops) {
  ExpectationTestJob t;
  t.options().ModelOptions(18) = 1;
  OutcomeChannels channels;
  settle_outcome_channels(t.job, t.settings, 40, channels);
  PeriodState period{21, 40, 0, 0, 0};
  StateVectorLayout layout;
  // Three axes match what age 40 needs with the family switch on; the two-axis lists below are one
  // short.
  const auto axes = axes_with_points({3, 4, 2});
  auto lines = fatal_lines([&] {
    set_outcome_dimensions(t.job, t.settings, period, axes_with_points({3, 4}), axes, channels,
                           layout);
  });
  // ASSERT leaves the test when no stop was recorded, before lines[0] is read.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "the state layout of age 40 disagrees with the state grid: 3 dimensions in the "
            "expectations, 2 in the grid");
  lines = fatal_lines([&] {
    set_outcome_dimensions(t.job, t.settings, period, axes, axes_with_points({3, 4}), channels,
                           layout);
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("3 next-age dimensions in the expectations, 2 in the grid"),
            std::string::npos);

  // Same count, different dimension: the position check names it.
  set_outcome_dimensions(t.job, t.settings, period, axes, axes, channels, layout);
  // Handing position 3 from adults to carer keeps the count at three, so comparing counts alone
  // would not notice it.
  StatePositions grid = layout.position_now;
  grid[static_cast<int>(SD::kAdults)] = 0;
  grid[static_cast<int>(SD::kCarer)] = 3;
  lines = fatal_lines(
      [&] { check_layout_matches_grid_positions(40, layout, grid, layout.position_next); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "the state layout of age 40 disagrees with the state grid: carer (HealthOptions "
            "element 5) at position 0 in the expectations, dimension 3 in the grid");
}

}  // namespace
