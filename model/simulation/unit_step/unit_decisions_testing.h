#pragma once
// A small real job for the tests of the decisions at a unit's state: the
// solver's test job (ages 20 to 23, working up to 21; wealth, wage and one
// wage-effect axis, and the number of adults), its state grid rebuilt after a
// test's option changes, a population store allocated from the same options,
// and the work data of a simulation whose decision rules of an age are set up
// as the slice loader leaves them.

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/nint.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_queries.h"
#include "decisions/solution/solver_test_job.h"
#include "numerics/health_pairs.h"
#include "population/population_store.h"
#include "simulation/simulation_work.h"
#include "simulation/unit_step/unit_decisions.h"

// Personal pensions with a pot axis of their own: 0 to 100 in 3 points.
inline void personal_pensions(Job& job) {
  job.options.ModelOptions(26) = 1;
  job.options.PensionOptions(39) = 100;
  job.options.StatePensionOptions(21) = 3;
  job.options.StatePensionOptions(22) = 3;
}

struct UnitDecisionFixture {
  static constexpr int kYears = 3;
  static constexpr int kReference = 2;

  SolverTestJob solver;
  SimulationWork work;
  int rows;

  explicit UnitDecisionFixture(const std::function<void(Job&)>& configure = {}, int rows_ = 4)
      : rows(rows_) {
    Job& j = job();
    if (configure) {
      configure(j);
      j.state_grid = build_state_grid(j, state_grid_derived_inputs(j));
    }
    j.settings.uses_solved_decisions = 1;
    PopulationStore& p = j.population;
    p.years_held = kYears;
    p.reference_period = kReference;
    p.unit_count = rows;
    allocate_population_characteristics(j, rows, kYears);
    p.prec.fill(999);
    p.na.fill(1);
    p.age.fill(20);
    j.innovations.second_wage_shocks.resize(rows, j.settings.age_count);
    work.unit_contribution_rate.resize(rows);
    work.interpolation_method_setting = nint(j.options.SolverOptions(1));
  }

  Job& job() { return solver.job(); }
  PopulationStore& pop() { return job().population; }
  const StateGrid& grid() { return job().state_grid; }
  int age_of(int age_index) { return age_index + nint(job().options.ModelOptions(6)) - 1; }

  // The decision rules of an age as the slice loader leaves them, with no
  // vector yet.
  void set_age(int age_index) {
    work.age_index = age_index;
    ActiveSliceSolution& d = work.decisions;
    d.vectors.release();
    d.active_grid_points = grid().points_per_age(age_index);
    d.active_dimension_count = grid().active_dimension_count(age_index);
    d.current_axis_records.assign(static_cast<std::size_t>(d.active_dimension_count),
                                  GridAxisRecord{});
    collect_active_grid_dimensions(grid(), d.active_dimension_count, d.current_axis_records.data(),
                                   age_index);
    work.bounds = state_bounds_record(job(), age_index);
  }

  // The solver's result rows of the age: one vector per result column.
  void set_solved_vectors(const GridResultMatrix& results) {
    ActiveSliceSolution& d = work.decisions;
    for (int k = 1; k <= kSolutionVectorCount - 2; ++k) {
      const auto v = static_cast<SolutionVector>(k);
      if (!results.columns.has(v)) continue;
      Vec1<double>& vector = d.vectors.vector(v);
      vector.resize(results.point_count());
      for (std::int64_t point = 1; point <= results.point_count(); ++point)
        vector(point) = results.at(point, v);
      d.vectors.exists[static_cast<std::size_t>(k - 1)] = true;
    }
  }

  // Vectors of one value at every point.
  void set_constant_vectors(std::initializer_list<std::pair<SolutionVector, double>> values) {
    for (const auto& [v, value] : values) {
      Vec1<double>& vector = work.decisions.vectors.vector(v);
      vector.resize(work.decisions.active_grid_points);
      vector.fill(value);
      work.decisions.vectors.exists[static_cast<std::size_t>(vector_number(v) - 1)] = true;
    }
  }
  void drop_vector(SolutionVector v) { work.decisions.vectors.release(v); }

  const GridAxisRecord& axis(int dimension) {
    return work.decisions.current_axis_records[static_cast<std::size_t>(dimension - 1)];
  }
  // Coordinate of node `digit` (from 0) of an axis.
  double node(int dimension, std::int64_t digit) {
    const GridAxisRecord& a = axis(dimension);
    return a.lower + static_cast<double>(digit) * (a.upper - a.lower) / (a.count - 1.0);
  }

  // Wealth and wage at the lowest node of their axes, the wage draw below
  // the lowest node of the wage-effect axis (held on it): every interpolated
  // quantity is then exactly the value of that node.
  void place_at_lowest_nodes(int row, int column) {
    pop().w(row, column) = axis(1).lower;
    if (age_of(work.age_index) <= nint(job().options.ModelOptions(5))) {
      pop().humcap(row, column) = axis(2).lower;
      job().innovations.second_wage_shocks(row, work.age_index) = -40.0;
    }
  }

  // The unit period record the period step builds for the age.
  UnitPeriodRecord record(int direction = 1, int alternative = 0) {
    UnitPeriodRecord r;
    r(1) = direction;
    r(2) = alternative;
    r(3) = age_of(work.age_index);
    std::int32_t f1 = 0, f2 = 0;
    get_policy_switch_flags(job(), r(3), f1, f2);
    r(4) = f1;
    r(5) = f2;
    r(10) = 66;  // state pension age of timetable 1
    r(11) = 1;
    return r;
  }

  void run(int row, int p, int c, const UnitPeriodRecord& r) {
    UnitPeriodFactors factors;
    interpolate_bu_decisions_from_grids(job(), work, row, p, c, r, factors, work.bounds);
  }
};
