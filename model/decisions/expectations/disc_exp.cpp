/*
 * Builds the possible next-age out-turns of one discrete cell by running a fixed sequence of
 * stages over a shared frame. The frame carries the number of out-turns so far, the next-age
 * dimension being filled, its stride and the point count of the dimension below. Dimensions are
 * filled from the last one down, so the order of the stage calls has to match the order of the
 * axes. Each cell starts from reset tables and ends by setting the evaluation's test columns and
 * finishing the out-turns. A cell with no moving discrete dimension skips the stages and goes
 * straight to the next-age values.
 */
#include "decisions/expectations/disc_exp.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/expectations/outcome_stages.h"
#include "numerics/state_switches.h"

namespace {

// Dimensions count from 1 while the vector of axes counts from 0. The count is stored as a double
// and is rounded to the nearest integer; a result below 1 stops the run, because dimension_step
// divides by it.
std::int64_t next_axis_points(const DiscExpFrame& f, int dimension) {
  const std::int64_t points = nint64(f.in.next_axes[static_cast<std::size_t>(dimension - 1)].count);
  if (points < 1)
    internal_error(
        format("next-age dimension %d of age %d has no grid points", dimension, f.ax.period.age));
  return points;
}

// The flags and columns of the decision evaluation's out-turn tests.
void set_outturn_tests(const DiscExpInputs& in, AgeExpectations& ax) {
  // Runs after the stages, because the decision-pair flag is only known once the wage
  // discontinuity stage has run. An active pension take-up channel takes precedence; the wage
  // discontinuity column stands in for it only when take-up does not move and the penalty switch
  // is on.
  const OutcomeChannels& ch = ax.channels;
  ExpectationTables& t = ax.tables;
  if (ax.outturns.wage_discontinuity_decision_pair == 1) {
    t.employment_test = 1;
    t.employment_test_column = ch.wage_discontinuity.dim_next;
  }
  if (ch.pension_take_up.active_next == 1) {
    t.pension_in_payment_test = 1;
    t.pension_in_payment_test_column = ch.pension_take_up.dim_next;
  } else if (ch.wage_discontinuity.active_next == 1 &&
             state_switch::penalty_with_take_up(in.job.options)) {
    t.pension_in_payment_test = 1;
    t.pension_in_payment_test_column = ch.wage_discontinuity.dim_next;
  }
}

// Every out-turn weight 1, every next-age value 0, every destination the
// first point of the next age, and the work vectors sized for the age.
void reset_outturns(const DiscExpInputs& in, AgeExpectations& ax) {
  // Weights start at 1 because the stages scale what is already there, and destinations at 1
  // because they add strides to it. Whole columns are filled up to the capacity, so no row keeps a
  // weight or destination of the previous cell.
  ExpectationTables& t = ax.tables;
  const int x = t.capacity();
  t.outcome_probability.fill(1.0);
  t.outcome_next_state.fill(0.0);
  // No decision out-turn yet: an earlier cell's participation values, moved
  // into these rows by its pruning, must not mark this cell's out-turns.
  t.outcome_value_a.fill(-1.0);
  t.employment_test = t.employment_test_column = 0;
  t.pension_in_payment_test = t.pension_in_payment_test_column = 0;
  DiscExpWork& w = ax.work;
  w.destination_cell.resize(x);
  w.destination_cell.fill(1);
  w.next_health_state.resize(x, 2);
  const int nk = std::max(in.settings.child_group_count, 0);
  w.child_group_dimension.resize(nk);
  w.child_group_stride.resize(nk);
}

// More than one active family dimension means child groups, which lie above the relationship
// dimension and are therefore filled first. With a single relationship outcome the state is set to
// 1 and no destination moves, as the first point adds no stride; the step after the branches
// serves both cases.
void run_family_stages(DiscExpFrame& f) {
  const OutcomeChannels& ch = f.ax.channels;
  if (ch.family.active_next > 1) child_group_outcomes(f);
  if (ch.family.active_next < 1) return;
  if (ch.relationship_outcome_count > 1) {
    relationship_outcomes(f);
  } else {
    for (int i = 1; i <= f.n; ++i) f.ax.tables.outcome_next_state(i, f.d) = 1.0;  // single
  }
  f.dimension_step();
}

}  // namespace

// The stride is divided before c is replaced, as it needs the count of the dimension being moved
// to. With axes of 3, 2 and 2 points the frame starts at d = 3, s = 6, c = 2; one step gives d =
// 2, s = 3, c = 3 and the next d = 1, s = 1. At d = 1 there is no lower axis to read, so c keeps
// its last value.
void DiscExpFrame::dimension_step() {
  if (c < 1) internal_error(format("next-age dimension %d has no grid points", d - 1));
  s /= c;
  d -= 1;
  if (d > 1) c = next_axis_points(*this, d - 1);
}

// The product is formed in 64 bits so that a large n cannot wrap round and pass the test. A stage
// has to call this before it writes rows beyond n.
void DiscExpFrame::expect_room(int factor, const char* stage) const {
  if (static_cast<std::int64_t>(n) * factor > ax.tables.capacity())
    fatal_stop(
        {"issue identifying expectation out-turns",
         format("%s would make %lld out-turns of a cell at age %d, which has room for %d", stage,
                static_cast<long long>(n) * factor, ax.period.age, ax.tables.capacity())});
}

void DiscExpFrame::move_destinations(double value) {
  Vec1<std::int64_t>& dest = ax.work.destination_cell;
  const double step = static_cast<double>(s) * value;
  for (int i = 1; i <= n; ++i)
    dest(i) = static_cast<std::int64_t>(static_cast<double>(dest(i)) + step);
}

// With 2 out-turns kept, 9 nodes each and 4 next-age axes there are 18 evaluation points, a point
// size of 302 and a node size of 12 x 18 + 1500 = 1716.
void set_outturn_work_sizes(const DiscExpInputs& in, AgeExpectations& ax, int kept,
                            int& point_work_size, int& node_work_size) {
  const bool working = ax.period.age <= nint(in.job.options.ModelOptions(5));
  const int per_outturn =
      working ? in.settings.nodes_per_outcome_working : in.settings.nodes_per_outcome_later;
  ax.outturns.kept_outcome_count = kept;
  ax.outturns.evaluation_point_count = kept * per_outturn;
  point_work_size = kept + 300;
  node_work_size =
      (static_cast<int>(in.next_axes.size()) + 8) * ax.outturns.evaluation_point_count + 1500;
}

void set_outturns_without_uncertainty(const DiscExpInputs& in, AgeExpectations& ax,
                                      int& point_work_size, int& node_work_size) {
  // A cell without moving states carries no decision pair of an earlier cell.
  ax.outturns.wage_discontinuity_decision_pair = 0;
  const int x = ax.tables.capacity();
  // DISC_EXP has already reset this vector, but a caller that comes here directly may bring one
  // that is too short for the X out-turns.
  if (ax.work.destination_cell.extent(1) < x) {
    ax.work.destination_cell.resize(x);
    ax.work.destination_cell.fill(1);
  }
  set_outturn_work_sizes(in, ax, x, point_work_size, node_work_size);
  build_expected_next_values(in.value_function_link, in.points_per_cell, ax.work.destination_cell,
                             x, in.job.options.ModelOptions(49) > 0.5, ax.next_values);
}

void DISC_EXP(const DiscExpInputs& in, AgeExpectations& ax, double training_value,
              int& point_work_size, int& node_work_size) {
  reset_outturns(in, ax);
  const OutcomeChannels& ch = ax.channels;
  if (ch.next_discrete_dimension_count == 0) {
    set_outturns_without_uncertainty(in, ax, point_work_size, node_work_size);
    return;
  }

  DiscExpFrame f{in, ax, training_value};
  const int nsn = static_cast<int>(in.next_axes.size());
  if (nsn < 2)
    internal_error(
        format("a cell of age %d has moving discrete states but %d next-age "
               "dimensions",
               ax.period.age, nsn));
  // The product leaves out the last axis and so is the stride of that axis, where filling begins.
  double stride = 1.0;
  for (int dim = 1; dim < nsn; ++dim)
    stride *= in.next_axes[static_cast<std::size_t>(dim - 1)].count;
  f.s = nint64(stride);
  f.c = next_axis_points(f, nsn - 1);
  f.d = nsn;
  const JobOptions& o = in.job.options;
  f.graduate_gate = ch.education.active_next != 0 && o.EducationOptions(2) >= 0.5 &&
                            ch.education.cell_value >= nint(o.EducationOptions(1))
                        ? 1.0
                        : 0.0;

  run_family_stages(f);
  if (ch.education.active_next == 1) education_outcomes(f);
  if (ch.pension_take_up.active_next == 1) pension_take_up_outcomes(f);
  if (ch.contribution_rate.active_next == 1) contribution_rate_outcomes(f);
  if (ch.student.active_next == 1) student_outcomes(f);
  // The stage below only ever raises this flag, so it is cleared first; otherwise the pair of an
  // earlier cell would carry over.
  ax.outturns.wage_discontinuity_decision_pair = 0;
  if (ch.wage_discontinuity.active_next == 1) wage_discontinuity_outcomes(f);
  // The self-employment, public-sector and wage-offer stages share these probabilities, so they
  // are worked out once, ahead of the first of them.
  if (ch.self_employment.active_next + ch.public_sector.active_next + ch.wage_offer.active_next > 0)
    labour_market_probabilities(f);
  if (ch.self_employment.active_next == 1) self_employment_outcomes(f);
  if (ch.public_sector.active_next == 1) public_sector_outcomes(f);
  // Filled to the full capacity, so rows that later stages add also start from a factor of 1.
  ax.tables.outcome_wage_factor.fill(1.0);
  if (ch.health.active_next == 1) health_outcomes(f);
  if (ch.dlastate.active_next == 1) dlastate_outcomes(f);
  if (ch.carer.active_next == 1) carer_outcomes(f);
  // With one child group the channel is a next-age dimension too; its stage
  // is asked for whenever the channel moves.
  if (ch.child_disability.active_next > 0) child_disability_outcomes(f);
  if (ch.wage_offer.active_next == 1) wage_offer_outcomes(f);
  if (ch.cohort.active_next == 1) cohort_outcomes(f);
  if (state_switch::training(o)) training_outcomes(f);
  set_outturn_tests(in, ax);
  finish_outcomes(f, point_work_size, node_work_size);
}
