/*
 * Checks the lookup of solved values at benefit-unit states, and the reader that places one unit
 * for several reads, on grids small enough to work out by hand. Most of the tests build a shared
 * grid of eleven positions whose own values are constant within a block, so a result tells which
 * block was read whatever the wealth and wage. The stop tests spoil a valid state, a value or the
 * value count, then compare the lines of the fatal stop. The last tests turn to two-axis grids,
 * where the value itself shows whether a position was interpolated, taken as an index or held at
 * its first point.
 */
#include "numerics/grid_lookup_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "numerics/interpolation_test_support.h"

namespace {

using namespace interpolation_testing;

// An age of working life (A5 = 60) with explicit adults and two child groups,
// education, health, the child-disability pair and both wage offers:
//   positions 1-2   wealth, wage            3 points each (continuous)
//   position  3     first adult's offer     2 points (the lower offer dimension)
//   position  4     second adult's offer    3 points (the upper offer dimension)
//   positions 5-6   child disability g1, g2 2 points each
//   position  7     health (codes 1..3)     3 points
//   position  8     education (codes 1..3)  3 points
//   position  9     adults (1, 2)           2 points
//   positions 10-11 children of g1, g2      3 and 2 points
// Every block of 9 values holds its own block number.
struct UnitGrid {
  static constexpr int kF = 11;
  GridLookupSettings settings;
  std::vector<GridAxisRecord> axes;
  std::vector<double> values;
  // Both the values and the radices of block_of come from these counts, so a change here has to be
  // matched in the code ranges that the first test lists by hand.
  std::vector<int> counts = {3, 3, 2, 3, 2, 2, 3, 3, 2, 3, 2};

  UnitGrid() {
    auto& s = settings;
    // With 60 as the last working age, the ages used with this grid (35 and 40) are working ages,
    // so education, the offers, child disability and the child counts are all dimensions. Above 60
    // they drop out and the eleven positions would be laid out differently.
    s.ModelOptions(5) = 60;
    s.ModelOptions(18) = 1;
    s.ModelOptions(19) = 1;
    s.ModelOptions(62) = 1;
    s.ModelOptions(45) = 1;
    s.HealthOptions(3) = 1;
    s.HealthOptions(6) = 1;
    s.EmploymentOptions(3) = 1;
    s.EmploymentOptions(4) = 1;
    s.child_group_count = 2;
    s.earliest_pension_age = 62;
    s.latest_pension_age = 70;
    // For the discrete and demographic positions the lookup takes strides and index limits from
    // the point count alone. Their indices come from the untransformed state, not from the copy
    // snapped to the axis bounds.
    for (int p = 0; p < kF; ++p) axes.push_back(make_grid_axis(0.0, counts[p] - 1.0, counts[p]));
    // The two continuous axes get real ranges: wealth at 0, 50, 100 and wage at 1, 3, 5. The
    // wealth step of 50 is the one that the snapping and off-grid cases multiply by.
    axes[0] = make_grid_axis(0.0, 100.0, 3);
    axes[1] = make_grid_axis(1.0, 5.0, 3);
    std::size_t total = 1;
    for (int n : counts) total *= n;
    values.resize(total);
    // Integer division gives entries 0 to 8 the value 0, entries 9 to 17 the value 1, and so on up
    // to 2591 in the last of the 23328 entries.
    for (std::size_t e = 0; e < total; ++e) values[e] = static_cast<double>(e / 9);
  }

  // Block number of a state, read as a mixed-radix number over positions 3..11.
  double block_of(const std::vector<double>& state) const {
    // The casts cut off fractions instead of rounding, so callers pass whole codes in positions 3
    // to 11. Health, education and adults are coded from 1 and lose 1 here; the other positions
    // are indices already.
    std::vector<int> index(kF);
    index[2] = static_cast<int>(state[2]);  // each offer on its own dimension
    index[3] = static_cast<int>(state[3]);
    index[4] = static_cast<int>(state[4]);
    index[5] = static_cast<int>(state[5]);
    index[6] = static_cast<int>(state[6]) - 1;
    index[7] = static_cast<int>(state[7]) - 1;
    index[8] = static_cast<int>(state[8]) - 1;
    index[9] = static_cast<int>(state[9]);
    index[10] = static_cast<int>(state[10]);
    double block = 0.0, radix = 1.0;
    // Position 3 varies fastest, and the radices run 1, 2, 6, 12, 24, 72, 216, 432, 1296. For
    // kSomeState the indices 1, 1, 0, 1, 2, 1, 1, 1, 0 give 1 + 2 + 12 + 48 + 72 + 216 + 432 =
    // 783.
    for (int p = 2; p < kF; ++p) block += index[p] * radix, radix *= counts[p];
    return block;
  }

  void run(const std::vector<double>& states, int N, std::vector<double>& results, int age = 40,
           int value_count = -1) {
    InterpolationScratch scratch;
    // Block numbers start at 0, so a unit that the lookup left unwritten would still show -1.
    results.assign(N, -1.0);
    // A negative value_count stands for the whole array; a test can pass a smaller count without
    // shortening the storage behind it.
    INT_DISGRID(values.data(), value_count < 0 ? static_cast<int>(values.size()) : value_count,
                kF, axes.data(), 1, states.data(), N, results.data(), age, 1, 0, std::nullopt,
                settings, scratch);
  }
};

// N x F state matrix, unit index fastest.
std::vector<double> state_matrix(const std::vector<std::vector<double>>& units) {
  // The list must not be empty, and the first unit sets F for the others. Position p of unit u
  // lands at u + p * N, which is why the lookup reads a unit from states + u with stride N.
  const std::size_t N = units.size(), F = units.front().size();
  std::vector<double> m(N * F);
  for (std::size_t u = 0; u < N; ++u)
    for (std::size_t p = 0; p < F; ++p) m[u + p * N] = units[u][p];
  return m;
}

// Valid in every position at age 40. Tests copy it and change one element, so a stop can be traced
// to that element.
const std::vector<double> kSomeState = {37.5, 2.2, 1, 1, 0, 1, 3, 2, 2, 1, 0};

TEST(GridLookupUnit, EveryDiscreteAdultAndChildOffsetSelectsItsBlock) {
  UnitGrid grid;
  std::vector<std::vector<double>> units;
  // Every combination of positions 3..11, in state codes.
  std::vector<int> code(UnitGrid::kF, 0);
  // Lowest code of each position: health, education and adults start at 1, the rest at 0. The
  // continuous positions are set separately in the loop.
  const int first[UnitGrid::kF] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0};
  // State value ranges: position 3 holds the first offer (2 values), 4 the second (3).
  const int range[UnitGrid::kF] = {1, 1, 2, 3, 2, 2, 3, 3, 2, 3, 2};
  for (int p = 2; p < UnitGrid::kF; ++p) code[p] = first[p];
  for (;;) {
    std::vector<double> state(UnitGrid::kF);
    // Wealth cycles through 10 to 89 and wage through 1 to 4, inside their axes. The result must
    // not depend on either, since the nine values of a block are equal.
    state[0] = 10.0 + units.size() % 80;
    state[1] = 1.0 + (units.size() % 7) * 0.5;
    for (int p = 2; p < UnitGrid::kF; ++p) state[p] = code[p];
    // Codes held as reals a little off the whole number, as simulated states are.
    state[6] += 0.2;
    // A count of 0 becomes -0.3 and must still round to index 0 rather than be refused as
    // negative; a count of 2 becomes 1.7 and rounds back to 2.
    state[9] -= 0.3;
    units.push_back(state);
    // Counts up like an odometer with position 3 fastest: a position that passes its last code
    // returns to its first one and carries into the next. A carry out of position 11 means that
    // all combinations have been listed.
    int p = 2;
    while (p < UnitGrid::kF && ++code[p] == first[p] + range[p]) code[p] = first[p], ++p;
    if (p == UnitGrid::kF) break;
  }
  // The ranges multiply to 2592 states, one for each block, so two positions with exchanged
  // strides could not go unnoticed.
  ASSERT_EQ(units.size(), grid.values.size() / 9);
  std::vector<double> results;
  grid.run(state_matrix(units), static_cast<int>(units.size()), results);
  for (std::size_t u = 0; u < units.size(); ++u) {
    std::vector<double> rounded = units[u];
    // block_of truncates, so the codes moved off the whole number are rounded first; a child count
    // of 1.7 would otherwise be taken as 1.
    for (int p = 2; p < UnitGrid::kF; ++p) rounded[p] = std::lround(rounded[p]);
    ASSERT_EQ(results[u], grid.block_of(rounded)) << "unit " << u;
  }
}

// A reader places a unit's state once and reads each quantity bit for bit
// as the lookup of that unit alone: across units, quantities, kernels and
// ages, and again after the axes change in place.
TEST(GridLookupUnit, ReaderReadsEveryQuantityAsTheLookupOfTheUnit) {
  UnitGrid grid;
  std::vector<double> uneven(grid.values.size());
  // Unlike the block numbers, these values differ within a block, and the term in e % 5 keeps them
  // from being linear, so the result depends on the corner weights too.
  for (std::size_t e = 0; e < uneven.size(); ++e)
    uneven[e] = 0.37 * static_cast<double>(e) + 1.3 * static_cast<double>(e % 5) - 4.0;
  struct Quantity {
    const std::vector<double>* values;
    int non_negative, cubic;
    std::optional<InterpolationMethod> method;
  };
  // The flags and methods change from entry to entry while the unit stays placed, so the corner
  // weights kept for multilinear reads have to stay valid whatever is read in between.
  const Quantity quantities[] = {{&grid.values, 1, 1, std::nullopt},
                                 {&uneven, 0, 1, std::nullopt},
                                 {&uneven, 1, 1, 1},
                                 {&uneven, 0, 0, 2},
                                 {&uneven, 0, 1, 3},
                                 {&grid.values, 0, 0, std::nullopt},
                                 {&uneven, 1, 0, 1}};
  // The second unit sits on the lower bounds of both continuous axes. The codes 2.8, 1.2 and 1.7
  // have to round the same way in the reader as in the lookup.
  const std::vector<std::vector<double>> units = {
      kSomeState,
      {0.0, 1.0, 0, 0, 1, 0, 1, 1, 1, 0, 1},
      {100.0 - 1e-7, 5.0, 1, 2, 1, 1, 2.8, 3, 2, 2, 1},  // snapped onto the top of wealth
      {63.1, 4.4, 1, 1, 0, 0, 1.2, 2, 1, 1.7, 0}};
  struct Setting {
    int age;
    bool move_wealth_axis;  // changed in place, at the same address
  };
  // The repeated 40 lets the reader keep its layout, and 35 makes it build a new one. A false
  // entry does not move the axis back, so the last setting still runs on the moved one.
  const Setting settings[] = {{40, false}, {40, false}, {35, false}, {40, true}, {40, false}};
  UnitGridReader reader;
  // Separate scratch storage keeps the reader from picking up anything the lookup left behind, and
  // the other way round.
  InterpolationScratch scratch, lookup_scratch;
  for (const Setting& setting : settings) {
    // This has to come before set_age, which copies the axes into the reader. On 0 to 120 the step
    // is 60, so the wealth just under 100 is now an interior point instead of one snapped to the
    // top.
    if (setting.move_wealth_axis) grid.axes[0] = make_grid_axis(0.0, 120.0, 3);
    reader.set_age(grid.settings, UnitGrid::kF, grid.axes.data(), setting.age, 0);
    for (std::size_t u = 0; u < std::size(units); ++u) {
      // The reader keeps this pointer for the dump of an unsolved state, so the unit's vector must
      // outlive the reads that follow.
      reader.place(units[u].data());
      for (std::size_t q = 0; q < std::size(quantities); ++q) {
        const Quantity& quantity = quantities[q];
        const auto count = static_cast<int>(quantity.values->size());
        double expected = 0.0;
        INT_DISGRID(quantity.values->data(), count, UnitGrid::kF, grid.axes.data(),
                    quantity.non_negative, units[u].data(), 1, &expected, setting.age,
                    quantity.cubic, 0, quantity.method, grid.settings, lookup_scratch);
        const double read = reader.read(quantity.values->data(), count, quantity.non_negative,
                                        quantity.cubic, quantity.method, scratch);
        // Comparing bytes is stricter than ==: it also tells 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0)
            << "age " << setting.age << " unit " << u << " quantity " << q << ": " << read
            << " against " << expected;
      }
    }
  }
}

TEST(GridLookupUnit, StateValuesOutsideTheirDimensionsStop) {
  struct Case {
    const char* name;
    int position;  // 1-based
    double value;
    std::vector<std::string> lines;
    std::string prompt;
  };
  const std::string outside = "error in interpolation routine - discrete state outside grid";
  // Codes that start at 1 lose 1 before the check, so education 0 gives index -1 and health 4
  // gives index 3; child counts and offers are checked as they stand. Wealth of 100.01 lies beyond
  // the snapping distance of 0.0001 * 50 = 0.005. The not-a-number test covers all positions and
  // runs before any index is formed, so a discrete position stops there too.
  const Case cases[] = {
      {"education code 0", 8, 0.0,
       {outside, "age =  40", "state position 8 holds 0.0000000000000000: index -1, expected 0 to 2"},
       kPressEnterToExit},
      {"health code 4", 7, 4.0,
       {outside, "age =  40", "state position 7 holds 4.0000000000000000: index 3, expected 0 to 2"},
       kPressEnterToExit},
      {"three adults", 9, 3.0,
       {outside, "age =  40", "state position 9 holds 3.0000000000000000: index 2, expected 0 to 1"},
       kPressEnterToExit},
      {"children of group 2 beyond its points", 11, 2.0,
       {outside, "age =  40", "state position 11 holds 2.0000000000000000: index 2, expected 0 to 1"},
       kPressEnterToExit},
      {"first offer 2 on its two-point dimension", 3, 2.0,
       {outside, "age =  40", "state position 3 holds 2.0000000000000000: index 2, expected 0 to 1"},
       kPressEnterToExit},
      {"wealth 0.0002 steps above", 1, 100.0 + 0.0002 * 50, {"error in interpolation routine - point outside grids 2"},
       kPressEnterToExit},
      {"wage below the grid", 2, 0.5, {"error in interpolation routine - point outside grids 2"},
       kPressEnterToExit},
      {"discrete state not a number", 5, std::nan(""), {"error in XX evaluation"}, kPressEnterToExit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnitGrid grid;
    std::vector<double> state = kSomeState;
    state[c.position - 1] = c.value;
    std::vector<double> results;
    expect_stop([&] { grid.run(state_matrix({state}), 1, results); }, c.lines, c.prompt);
  }
}

TEST(GridLookupUnit, SnapsWealthWithinATenThousandthOfAStep) {
  UnitGrid grid;
  std::vector<double> state = kSomeState;
  // This is 100.0025, within the 0.005 that is snapped back to the upper bound, so the lookup goes
  // on and returns the block number.
  state[0] = 100.0 + 0.00005 * 50;  // half a ten-thousandth of a step above
  std::vector<double> results;
  grid.run(state_matrix({state}), 1, results);
  EXPECT_EQ(results[0], grid.block_of(state));
}

TEST(GridLookupUnit, LogSpacedStatesBelowTheirShiftStop) {
  struct Case {
    int switch_element, shift_element, position;
    const char* line;
  };
  // Each row pairs the element that turns on log spacing for a position with the element that
  // holds its shift. With a shift of 2, the state -2.5 lies below -2 and stops before the
  // logarithm of -0.5 is taken.
  const Case cases[] = {{2, 4, 1, "error in evaluation of X - 1"},
                        {1, 3, 2, "error in evaluation of X - 2"}};
  for (const auto& c : cases) {
    UnitGrid grid;
    grid.settings.GridOptions(c.switch_element) = 1;
    grid.settings.GridOptions(c.shift_element) = 2.0;
    std::vector<double> state = kSomeState;
    state[c.position - 1] = -2.5;
    std::vector<double> results;
    expect_stop([&] { grid.run(state_matrix({state}), 1, results); }, {c.line});
  }
}

TEST(GridLookupUnit, MissingSolutionDumpsTheState) {
  UnitGrid grid;
  const std::vector<double> state = kSomeState;
  const std::size_t block = static_cast<std::size_t>(grid.block_of(state));
  // Offset 4 is the middle node of the 3 by 3 block. Wealth 37.5 lies between 0 and 50 and wage
  // 2.2 between 1 and 3, so this node is a corner of the cell with a weight above zero.
  grid.values[block * 9 + 4] = -999.0;
  std::vector<double> results;
  try {
    grid.run(state_matrix({state}), 1, results);
    ADD_FAILURE() << "expected the dump";
  } catch (const FatalStop& stop) {
    // An assertion that ends the test, because the lines are indexed right after it.
    ASSERT_EQ(stop.lines().size(), 5u);
    EXPECT_EQ(stop.lines()[0], " ");
    EXPECT_EQ(stop.lines()[1], "reference to point outside permissible state space");
    EXPECT_EQ(stop.lines()[2], "age =  40");
    EXPECT_EQ(stop.lines()[3], "interpolated states:");
    // The dump holds the state as it was passed in, not the mapped copy, with enough digits to be
    // read back as the same numbers.
    std::istringstream dumped(stop.lines()[4]);
    for (double expected : state) {
      double v = 0.0;
      dumped >> v;
      EXPECT_DOUBLE_EQ(v, expected);
    }
    EXPECT_EQ(stop.prompt(), kPressEnterToExit);
  }
}

TEST(GridLookupUnit, BlockBeyondTheValuesStops) {
  UnitGrid grid;
  std::vector<double> state = {50, 3, 1, 2, 1, 1, 3, 3, 2, 2, 1};  // the last block
  std::vector<double> results;
  // The last block is number 2591, whose first value is 23320 counted from 1 and whose end is
  // 23328. A count of 23327 leaves it one value short.
  expect_stop([&] { grid.run(state_matrix({state}), 1, results, 40, static_cast<int>(grid.values.size()) - 1); },
              {"error in interpolation routine - grid reference wrong"}, "press enter to terminate");
}

TEST(GridLookupUnit, NoAdultsAndNoDiscretePositionsIsOneBlock) {
  GridLookupSettings settings;
  settings.ModelOptions(5) = 60;
  const std::vector<GridAxisRecord> axes = {make_grid_axis(0.0, 4.0, 5), make_grid_axis(0.0, 2.0, 3)};
  const auto values = grid_values(axes, [](const std::vector<double>& x) { return x[0] + 10 * x[1]; });
  // Unit index fastest: the units are (1.5, 0.5) and (3.0, 2.0), which give 1.5 + 5 = 6.5 and 3 +
  // 20 = 23.
  const std::vector<double> states = {1.5, 3.0, 0.5, 2.0};  // two units
  double results[2] = {0, 0};
  InterpolationScratch scratch;
  INT_DISGRID(values.data(), 15, 2, axes.data(), 1, states.data(), 2, results, 40, 0, 0, 2,
              settings, scratch);
  EXPECT_NEAR(results[0], 6.5, 1e-12);
  EXPECT_NEAR(results[1], 23.0, 1e-12);
}

TEST(GridLookupUnit, AnnuitySwitchAbovePensionAgeHoldsTheTopPositionAtItsFirstPoint) {
  GridLookupSettings settings;
  settings.ModelOptions(5) = 60;
  settings.earliest_pension_age = 62;
  const std::vector<GridAxisRecord> axes = {make_grid_axis(0.0, 4.0, 5), make_grid_axis(0.0, 2.0, 3)};
  const auto values = grid_values(axes, [](const std::vector<double>& x) { return x[0] + 10 * x[1]; });
  const std::vector<double> states = {1.5, 1.7};
  double result = 0.0;
  InterpolationScratch scratch;
  // Age 65 is past the earliest pension age of 62, so the annuity switch takes one position off
  // the interpolated ones. The second position is then read at its first point, 0, and its 1.7 is
  // ignored: the result is 1.5, not 18.5.
  INT_DISGRID(values.data(), 15, 2, axes.data(), 1, states.data(), 1, &result, 65, 0, 1, 2,
              settings, scratch);
  EXPECT_NEAR(result, 1.5, 1e-12);
}

}  // namespace

namespace {

using namespace interpolation_testing;

TEST(GridLookupUnit, EachDiscreteStateIsPresentOnlyWhereItsRulesSay) {
  // Wealth (2 points) and one more position of 3 points whose node i holds
  // i - 1. When the position is a discrete state, the lookup returns its
  // index; when it is not, it is interpolated as a continuous one and the
  // lookup returns the state value itself.
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*adjust)(GridLookupSettings&);
    int age;
    double x;
    double result;
  };
  // Each x is chosen so that the two readings differ: 1.2 gives 1 as a rounded index but 1.2 when
  // interpolated. Ages sit at or next to a limit where one applies. For the contribution rate the
  // limit is max(70, (60 + 1) * 1) = 70, so 69 has the state and 70 does not, and 2.2 less 1
  // rounds to index 1.
  const Case cases[] = {
      {"D1 education at working age", [](GridLookupSettings& s) { s.ModelOptions(62) = 1; }, 40, 2.0, 1.0},
      {"D1 absent above A5", [](GridLookupSettings& s) { s.ModelOptions(62) = 1; }, 61, 2.0, 2.0},
      {"D1 absent with its switch at 0.3, as on the grid",
       [](GridLookupSettings& s) { s.ModelOptions(62) = 0.3; }, 40, 2.0, 2.0},
      {"D2 pension timing inside the pension ages",
       [](GridLookupSettings& s) { s.PolicyParameters(44) = 1; }, 65, 1.2, 1.0},
      {"D2 absent at the earliest pension age",
       [](GridLookupSettings& s) { s.PolicyParameters(44) = 1; }, 62, 1.2, 1.2},
      {"D3 contribution rate below the age limit",
       [](GridLookupSettings& s) { s.PensionOptions(14) = 1, s.PolicyParameters(59) = 1; }, 69, 2.2, 1.0},
      {"D3 absent at the latest pension age",
       [](GridLookupSettings& s) { s.PensionOptions(14) = 1, s.PolicyParameters(59) = 1; }, 70, 1.2, 1.2},
      {"D4 participation below the age limit",
       [](GridLookupSettings& s) { s.PensionOptions(20) = 1; }, 69, 1.2, 1.0},
      {"D5 student below element 104: rounded",
       [](GridLookupSettings& s) { s.EducationOptions(6) = 1; }, 18, 2.2, 2.0},
      {"D5 student from element 104: a flag",
       [](GridLookupSettings& s) { s.EducationOptions(6) = 1; }, 22, 2.2, 1.0},
      {"D5 student from element 104: below a half is 0",
       [](GridLookupSettings& s) { s.EducationOptions(6) = 1; }, 22, 0.4, 0.0},
      {"D5 absent from element 105", [](GridLookupSettings& s) { s.EducationOptions(6) = 1; }, 25, 1.2, 1.2},
      {"D6 retirement after the wage-penalty age",
       [](GridLookupSettings& s) { s.EmploymentOptions(8) = 1; }, 55, 1.2, 1.0},
      {"D6 absent at the wage-penalty age",
       [](GridLookupSettings& s) { s.EmploymentOptions(8) = 1; }, 50, 1.2, 1.2},
      {"D6 at A5 + 1 through element 12",
       [](GridLookupSettings& s) { s.EmploymentOptions(8) = s.EmploymentOptions(12) = 1; }, 61,
       1.2, 1.0},
      {"D6 absent at A5 + 1 without the wage discontinuity",
       [](GridLookupSettings& s) { s.EmploymentOptions(12) = 1; }, 61, 1.2, 1.2},
      {"D7 self-employment", [](GridLookupSettings& s) { s.SelfEmploymentOptions(1) = 1; }, 40, 1.2, 1.0},
      {"D8 public sector", [](GridLookupSettings& s) { s.EmploymentOptions(7) = 1; }, 40, 1.2, 1.0},
      {"D8 absent above A5", [](GridLookupSettings& s) { s.EmploymentOptions(7) = 1; }, 61, 1.2, 1.2},
      {"D9 health above element 7", [](GridLookupSettings& s) { s.ModelOptions(45) = 1; }, 55, 2.0, 1.0},
      {"D9 absent up to element 7", [](GridLookupSettings& s) { s.ModelOptions(45) = 1; }, 50, 2.0, 2.0},
      {"D10 dlastate from the age before the schedule",
       [](GridLookupSettings& s) { s.HealthOptions(4) = 1; }, 64, 1.2, 1.0},
      {"D10 absent before it", [](GridLookupSettings& s) { s.HealthOptions(4) = 1; }, 63, 1.2, 1.2},
      {"D11 carer", [](GridLookupSettings& s) { s.HealthOptions(5) = 1; }, 80, 1.2, 1.0},
      {"D14 needs D13", [](GridLookupSettings& s) { s.EmploymentOptions(4) = 1; }, 40, 1.2, 1.2},
      {"adults alone above A5", [](GridLookupSettings& s) { s.ModelOptions(18) = 1; }, 65, 2.0, 1.0},
  };
  const std::vector<GridAxisRecord> axes = {make_grid_axis(0.0, 1.0, 2), make_grid_axis(0.0, 2.0, 3)};
  // Wealth varies fastest and both of its points hold the same value, so the wealth of 0.3 has no
  // effect on the result.
  const std::vector<double> values = {0, 0, 1, 1, 2, 2};
  for (const auto& c : cases) {
    GridLookupSettings s;
    s.ModelOptions(5) = 60;
    s.HealthOptions(7) = 50;
    s.EducationOptions(104) = 20;
    s.EducationOptions(105) = 25;
    s.earliest_pension_age = 62;
    s.latest_pension_age = 70;
    s.wage_penalty_age = 50;
    s.last_age_before_schedule1 = 64;
    // Applied after the common limits, so a case can override them.
    c.adjust(s);
    const double states[2] = {0.3, c.x};
    double result = -1.0;
    InterpolationScratch scratch;
    try {
      INT_DISGRID(values.data(), 6, 2, axes.data(), 1, states, 1, &result, c.age, 0, 0, 2, s, scratch);
      EXPECT_NEAR(result, c.result, 1e-12) << c.name;
    } catch (const FatalStop& stop) {
      // A stop is reported under the name of its case and the loop goes on to the remaining cases.
      ADD_FAILURE() << c.name << ": " << stop.what();
    }
  }
}

}  // namespace
