#pragma once
// A small job that the per-age solver can solve for real: the state grid's
// test job (ages 20 to 23, working up to 21, an estimated wage equation with
// one wage effect) with couples as a next-age state, flat prices, flat
// family rates, multilinear interpolation and Brent then the simplex, and a
// linear stand-in for the taxes library. `solve_age` runs TM_GRID_CAL on one
// age from a given link of the next age.

#include <cmath>
#include <memory>

#include "decisions/budget/decision_test_support.h"
#include "decisions/expectations/state_vector_layout.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_test_job.h"
#include "decisions/solution/solution_layout.h"
#include "decisions/solution/solution_services.h"
#include "decisions/solution/tm_grid_cal.h"
#include "testing/flat_decision_tables.h"

struct SolverTestJob {
  GridTestJob t;

  explicit SolverTestJob(int first_age = 20, int last_age = 23, int last_working_age = 21)
      : t(first_age, last_age, last_working_age) {
    JobOptions& o = t.options();
    o.ModelOptions(18) = 1;  // the relationship is a next-age state
    o.DemographicOptions(1) = 200;
    o.ExpectationOptions(4) = 3;
    o.ExpectationOptions(1) = 1.02;
    o.ExpectationOptions(11) = 0.01;  // floor consumption of an infeasible start
    o.ExpectationOptions(12) = 1;     // equivalence scales as they are
    o.WageEquationParameters(26) = 2000;
    o.WageEquationParameters(21) = 0.01, o.WageEquationParameters(22) = 0.9;
    o.ModelOptions(12) = 2000, o.PolicyParameters(9) = 2000, o.PolicyParameters(13) = 20;
    o.SimulationFrameOptions(10) = 1980, o.SimulationFrameOptions(11) = 1980;
    o.HealthOptions(1) = 1;
    o.SolverOptions(1) = 2;  // multilinear
    o.SolverOptions(2) = 2, o.SolverOptions(3) = 1, o.SolverOptions(4) = 2;
    o.ModelOptions(1) = 1.5, o.ModelOptions(2) = 0.95, o.ModelOptions(8) = 0.5;
    o.ModelOptions(9) = 0.5, o.ModelOptions(10) = 1.0, o.ModelOptions(13) = 0.1;
    o.EmploymentOptions(1) = 1;  // employment chosen: not employed or full time
    o.EmploymentOptions(6) = 5000;  // full-time hours 2000 / 5000 of the time budget
    JobSettings& s = t.job.settings;
    s.tax_output_count = 20;
    s.time_endowment = 1.0;
    s.labour_choice_count = 2;
    s.nodes_per_outcome_working = 9;  // wage and wage-effect nodes, as the load counts them
    s.nodes_per_outcome_later = 1;
    for (Vec1<double>* column : {&o.schedules.column9, &o.schedules.column10,
                                 &o.schedules.column11, &o.schedules.column12,
                                 &o.schedules.column16, &o.schedules.column17})
      column->resize(s.age_count);
    set_flat_decision_tables(t.job);
    set_flat_decision_profiles(t.job, 3);
    t.job.state_grid = build_state_grid(t.job, state_grid_derived_inputs(t.job));
    services = std::make_shared<SolutionServices>();
    services->solve_age = TM_GRID_CAL;
    services->tax_routine = linear_tax_routine;
    services->min_parallel_work = 0;  // every age over the threads
    t.run.solution_services = services;
  }

  Job& job() { return t.job; }
  JobOptions& options() { return t.options(); }

  // A next-age value that varies from point to point, in the next age's
  // point numbering (one row of zeros above the last age).
  ValueFunctionLink link_of(int age_index) const {
    if (age_index > t.job.state_grid.age_count()) return terminal_value_function_link(t.job.options);
    ValueFunctionLink link;
    link.values.resize(t.job.state_grid.points_per_age(age_index), 1);
    for (std::int64_t r = 1; r <= link.values.extent(1); ++r)
      link.values(r, 1) = 2.0 + 0.5 * std::sin(0.37 * static_cast<double>(r));
    return link;
  }

  // TM_GRID_CAL on age index `age_index` from `link`; the rows it reports.
  GridResultMatrix solve_age(int age_index, const ValueFunctionLink& link, std::int64_t& first_row,
                             std::int64_t& end_row) {
    const StateGrid& g = t.job.state_grid;
    const std::vector<GridAxisRecord> current = active_axes_of_age(g, age_index);
    const std::vector<GridAxisRecord> next = age_index < g.age_count()
                                                 ? active_axes_of_age(g, age_index + 1)
                                                 : std::vector<GridAxisRecord>(1);
    GridResultMatrix results;
    results.columns = result_columns(solution_layout(t.job), age_index);
    results.values.resize(g.points_per_age(age_index), results.columns.count);
    const AgeSolverInputs inputs{link, next, current};
    const TaskPointRanges& r = g.task_point_ranges;
    TM_GRID_CAL(t.job, inputs, results, age_index, r.first_cell(1, age_index),
                r.last_cell(1, age_index), first_row, end_row);
    return results;
  }

  std::shared_ptr<SolutionServices> services;
};
