// The state vector of a grid point from its position on the line and its
// line: log and linear axes, the snap to zero, the wage floor and the skip
// rules, by hand.

#include "decisions/solution/grid_point_decoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/test_job.h"

namespace {

using SD = StateDimension;

GridAxisRecord axis(double lower, double upper, int count) {
  return {lower, upper, static_cast<double>(count),
          count > 1 ? (count - 1) / (upper - lower) : 0.0};
}

struct DecoderCase {
  TestJob t;
  StatePositions positions{};
  std::vector<GridAxisRecord> axes;

  DecoderCase() {
    JobOptions& o = t.options();
    o.ModelOptions(5) = 60;
    o.StatePensionOptions(7) = 0.5;  // wage floor
  }
  void add(SD d, GridAxisRecord a) {
    axes.push_back(a);
    positions[static_cast<std::size_t>(d)] = static_cast<int>(axes.size());
  }
  GridPointDecoder decoder(int age) {
    return make_grid_point_decoder(t.job, age, positions, axes, static_cast<int>(axes.size()));
  }
};

TEST(GridPointDecoder, LogAndLinearAxesOverTheLinesOfACell) {
  DecoderCase c;
  JobOptions& o = c.t.options();
  o.GridOptions(2) = 1, o.GridOptions(4) = 10;  // wealth: ln(x + 10)
  c.add(SD::kWealth, axis(std::log(10.0), std::log(1010.0), 3));
  c.add(SD::kWage, axis(0.0, 2.0, 3));  // profile wage model, linear
  c.add(SD::kCp2PensionRights, axis(0.0, 100.0, 2));
  const GridPointDecoder g = c.decoder(40);
  EXPECT_EQ(g.points_per_line, 3);
  EXPECT_EQ(g.lines_per_cell, 6);
  EXPECT_EQ(g.points_per_cell, 18);
  const struct {
    int w;
    std::int64_t j;
    double wealth, wage, cp2;
  } cases[] = {
      {1, 1, 0.0, 0.5, 0.0},  // exp(ln 10) - 10 snaps to 0; a wage of 0 takes the floor
      {2, 1, std::sqrt(10.0 * 1010.0) - 10.0, 0.5, 0.0},
      {3, 1, 1000.0, 0.5, 0.0},
      {1, 2, 0.0, 1.0, 0.0},
      {1, 3, 0.0, 2.0, 0.0},
      {1, 4, 0.0, 0.5, 100.0},
      {3, 6, 1000.0, 2.0, 100.0},
  };
  for (const auto& k : cases) {
    double state[3] = {-1, -1, -1};
    double training = -1.0;
    int skip = 0;
    decode_grid_point(g, DecoderCell{}, k.w, k.j, state, training, skip);
    EXPECT_NEAR(state[0], k.wealth, 1e-9) << k.w << " " << k.j;
    EXPECT_DOUBLE_EQ(state[1], k.wage) << k.w << " " << k.j;
    EXPECT_DOUBLE_EQ(state[2], k.cp2) << k.w << " " << k.j;
    EXPECT_EQ(training, 0.0);
    EXPECT_EQ(skip, 0);
  }
}

TEST(GridPointDecoder, EstimatedWagesAndTheTrainingStateAreRaw) {
  DecoderCase c;
  c.t.options().WageEquationParameters(1) = 1;
  c.add(SD::kWealth, axis(-1.0, 1.0, 3));
  c.add(SD::kWage, axis(-0.2, 0.2, 3));
  c.add(SD::kTrainingTime, axis(0.0, 1.0, 2));
  const GridPointDecoder g = c.decoder(40);
  double state[3];
  double training = 0.0;
  int skip = 0;
  decode_grid_point(g, DecoderCell{1.0, false, 0.7}, 1, 5, state, training, skip);
  EXPECT_EQ(state[0], -1.0);
  EXPECT_DOUBLE_EQ(state[1], 0.0);  // raw: not snapped, no floor
  EXPECT_EQ(state[2], 1.0);
  EXPECT_EQ(training, 1.0);  // the point's own training state, not the cell's
}

TEST(GridPointDecoder, SkipRulesOfTheSingleAdultsPensionAndTheSelfEmployment) {
  DecoderCase c;
  JobOptions& o = c.t.options();
  o.PensionOptions(17) = 1;
  o.StatePensionOptions(23) = 4;  // linear occupational axis: threshold digit 3
  o.StatePensionOptions(6) = 10;  // single CP1 maximum 5
  c.add(SD::kWealth, axis(0.0, 10.0, 2));
  c.add(SD::kOccupationalPension, axis(0.0, 40.0, 5));
  c.add(SD::kSelfEmploymentValue, axis(0.0, 1.0, 2));
  c.add(SD::kCp1Pension, axis(0.0, 10.0, 2));
  const struct {
    int age;
    double adults;
    bool self_employed;
    std::int64_t j;
    int skip;
  } cases[] = {
      {40, 1.0, false, 3, 0},   // digit 2
      {40, 1.0, false, 4, 1},   // digit 3 reaches the threshold
      {40, 2.0, false, 4, 0},   // a couple keeps it
      {70, 1.0, false, 4, 0},   // past the working age kept
      {40, 1.0, false, 6, 1},   // business value in a cell that is not self-employed
      {40, 1.0, true, 6, 0},
      {40, 1.0, true, 11, 1},   // CP1 above the single maximum
      {40, 2.0, true, 11, 0},
  };
  for (const auto& k : cases) {
    const GridPointDecoder g = c.decoder(k.age);
    double state[4];
    double training = 0.0;
    int skip = 0;
    decode_grid_point(g, DecoderCell{k.adults, k.self_employed, 0.0}, 1, k.j, state, training,
                      skip);
    EXPECT_EQ(skip, k.skip) << k.age << " " << k.adults << " " << k.j;
  }
}

}  // namespace
