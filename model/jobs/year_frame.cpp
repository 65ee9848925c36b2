#include "jobs/year_frame.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/budget/tax_input_builder.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/zero_search.h"
#include "parameters/derive_parameters.h"
#include "jobs/run_job.h"
#include "population/saved_population_header.h"
#include "population/saved_population_writer.h"

namespace {

constexpr double kNoLowerBoundYet = 900000.0;
constexpr int kLowerBoundChildGroups = 50;
constexpr int kNoChildAge = 99;

// The tax input of the lower-bound runs: a single adult with no income and no
// assets but the lower bound of the next age.
TaxPrepArguments lower_bound_unit(const Job& job) {
  const JobOptions& o = job.options;
  TaxPrepArguments in;
  if (o.PensionOptions(21) < 0.5 && o.PensionOptions(22) > 0.5) {
    in.state_pension_addition_single = o.PensionOptions(93) * o.PolicyParameters(182);
    in.state_pension_addition_couple = o.PensionOptions(94) * o.PolicyParameters(182);
  }
  in.wealth_return_factor = 1.0;
  in.housing_return_factor = 1.0;
  in.borrowing_rate = o.ExpectationOptions(6);
  in.borrowing_rate_ceiling = o.ExpectationOptions(7);
  in.health1 = 1.0;
  in.health2 = 1.0;
  in.adults = 1.0;
  in.children = 0.0;
  in.ni_switch = 0;
  in.tax_residual_switch = nint(o.PolicyParameters(16));
  in.takeup_draw = 0.0;
  in.ownership_draw = 1.0;
  in.mortgage_draw = 0.0;
  return in;
}

// Disposable resources of the unit after committed costs and indirect tax.
double minimum_resources(const Job& job, TaxPrepArguments& in, std::vector<double>& tax_inputs,
                         std::vector<double>& outputs, TaxVarsRoutine* routine) {
  const JobOptions& o = job.options;
  double committed = 0.0;
  double housing_return = 0.0;
  TaxPrepOptional optional;
  optional.housing_return_uncounted = &housing_return;
  TAX_PREP(job, in, tax_inputs, committed, optional);
  const int output_count = job.settings.tax_output_count;
  std::fill(outputs.begin(), outputs.end(), 0.0);
  TAX_WRP(in.age, in.year, kTaxInputCount, tax_inputs.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          outputs.data(), output_count, routine);
  TaxOutputsInModelPrices split;
  split_tax_outputs_to_model_prices(job, outputs, split);
  const double t = o.IndirectTaxParameters(1) * o.IndirectTaxParameters(5);
  return (1.0 - t) * (split.net_income + housing_return -
                      (split.cost1 + split.cost2 + split.cost3 + committed) * (1.0 + t));
}

void run_lower_bound_ages(Job& job, int last_age_index, TaxVarsRoutine* routine) {
  Vec1<double>& bound = job.options.schedules.column11;
  TaxPrepArguments in = lower_bound_unit(job);
  const std::vector<double> no_children(kLowerBoundChildGroups, 0.0);
  const std::vector<int> no_child_ages(kLowerBoundChildGroups, kNoChildAge);
  if (job.settings.child_group_count > kLowerBoundChildGroups)
    internal_error("more child groups than the lower-bound runs pass");
  in.child_values_a = no_children;
  in.child_values_b = no_children;
  in.child_ages = no_child_ages;
  std::vector<double> tax_inputs(kTaxInputCount);
  std::vector<double> outputs(std::max(job.settings.tax_output_count, 20));

  for (int age_idx = last_age_index; age_idx >= 1; --age_idx) {
    in.liquid_wealth = bound(age_idx + 1);
    double low = kNoLowerBoundYet;
    for (int cohort = 1; cohort <= job.settings.birth_cohort_count; ++cohort) {
      std::int32_t state_pension_age = 0;
      AgeYearOptionalOutputs extra;
      extra.state_pension_age = &state_pension_age;
      derive_age_year_and_pension_ages(job, age_idx, cohort, in.age, in.year, extra);
      in.pension_age = state_pension_age;
      low = std::min(low, minimum_resources(job, in, tax_inputs, outputs, routine));
    }
    bound(age_idx) = (bound(age_idx + 1) - low) * job.options.ModelOptions(21);
  }
}

// The shift x of a log-spaced axis of n points over 0 .. 2v that keeps m
// points within 0 .. v.
double log_axis_shift(double v, double n, double m, const char* axis) {
  const double params[3] = {v, n, m};
  double root = 0.0;
  std::int32_t status = kZeroConverged;
  ZERO_SEARCH(1.0, 1e10, root, kZeroLogAxisShift, 0.0, 0.0, 0, 0, {}, 3, params, 1e-7, status);
  // A wide final bracket still holds the root; only a bracket without a sign
  // change leaves no shift at all.
  if (status == kZeroNoSignChange)
    fatal_stop(
        {format("no shift of the log-spaced %s puts point %g of %g at its bound %g", axis, m, n, v),
         "expected a bound above 0 and fewer points within the bound than on the axis; "
         "check GridOptions and StatePensionOptions"});
  return root;
}

// Keeps the points within the bound below the points of the axis: at least 4
// points with 3 inside, else half the points plus one.
void limit_points_within_bound(double& n, double& m, double first_half) {
  if (nint(first_half) < nint(m)) return;
  if (nint(n) <= 3) {
    n = 4.0;
    m = 3.0;
  } else {
    m = nint(0.5 * n) + 1;
  }
}

double odd_count(double n) { return 2.0 * std::trunc(0.5 * n) + 1.0; }

}  // namespace

void read_year_frame(Job& job) {
  const JobOptions& o = job.options;
  JobSettings& s = job.settings;
  PopulationStore& frame = job.population;
  if (o.ModelOptions(30) > 0.5) {
    const ReferencePopulationBounds b = read_reference_population_bounds(s.base_files_directory);
    // Line 5 of the header is the price year of the saved values, not a
    // year of the population's frame: the year projected first is the job's
    // first simulated year, which the saved population must hold.
    const int reference_year = nint(o.SimulationFrameOptions(3));
    if (reference_year < b.first_year || reference_year > b.last_year)
      fatal_stop({format("the reference population in \"%s\" holds the years %d to %d,",
                         (s.base_files_directory / "popn_reference.dat").string().c_str(),
                         b.first_year, b.last_year),
                  format("but SimulationFrameOptions element 3 asks to project from %d; expected "
                         "a year the population holds",
                         reference_year)});
    s.population_size = b.unit_count;
    s.reference_year = reference_year;
    s.evolving_cross_section_year = b.cross_section_year;
    frame.history_years = reference_year - b.first_year;
    frame.projection_years = b.last_year - reference_year + 1;
    frame.years_held = b.saved_years();
    return;
  }
  s.reference_year = nint(o.SimulationFrameOptions(3));
  frame.projection_years = nint(o.SimulationFrameOptions(4));
  frame.history_years = nint(o.SimulationFrameOptions(5));
  // The simulation saves its population under the header these options give;
  // refuse now a frame whose header would not describe the years it holds.
  if (s.save_output_flag == 1 && job_simulates_population(o)) {
    ReferencePopulationBounds header;
    header.first_year = s.reference_year - frame.history_years;
    header.last_year = nint(o.SimulationFrameOptions(3) + o.SimulationFrameOptions(4) - 1.0);
    check_saved_population_years(job, header,
                                 frame.history_years + std::max(1, frame.projection_years));
  }
}

void derive_lower_bound_of_resources(Job& job, TaxVarsRoutine* routine) {
  OptionRecord& mo = job.options.ModelOptions;
  const int ages = job.settings.age_count;
  Vec1<double>& bound = job.options.schedules.column11;
  if (bound.size() < ages) internal_error("lower bound of resources shorter than the ages");
  if (!(mo(14) > 0.1)) {
    bound.fill(0.0);
  } else {
    const int first_zero = nint(mo(22) - mo(6) + 1.0);
    if (first_zero < 1 || first_zero > ages)
      fatal_stop({format("ModelOptions element 22 (%g) gives the lower bound of resources its "
                         "first zero at age index %d",
                         mo(22), first_zero),
                  format("expected an age from ModelOptions element 6 (%g) to element 7 (%g)",
                         mo(6), mo(7))});
    for (int age_idx = first_zero; age_idx <= ages; ++age_idx) bound(age_idx) = 0.0;
    // Otherwise the rows before the first zero keep the workbook values. A
    // job that derives no year series has no price index to take money into
    // the tax library's prices; its lower bound has no reader, so the tax
    // runs are left out and those rows keep the workbook values too.
    if (mo(15) < 0.1 && derives_year_series(job.options))
      run_lower_bound_ages(job, nint(mo(22) - mo(6)), routine);
  }
  if (ages < 1) return;

  int smallest = 1;
  for (int age_idx = 2; age_idx <= ages; ++age_idx)
    if (bound(age_idx) < bound(smallest)) smallest = age_idx;
  double& wealth_bound = job.options.GridOptions(4);
  if (std::abs(bound(smallest)) > wealth_bound) wealth_bound = std::abs(bound(smallest)) + 5.0;
}

void derive_pension_axes(Job& job, int pp_dimension_suppressed, int employment_option_mode) {
  JobOptions& o = job.options;
  OptionRecord& po = o.PensionOptions;
  OptionRecord& sp = o.StatePensionOptions;
  OptionRecord& go = o.GridOptions;
  if (!(po(17) > 0.5)) return;
  const double employment_addition = employment_option_mode == 2 ? o.EmploymentOptions(32) : 0.0;

  if (o.ModelOptions(11) > 0.5) {
    double element40 = po(40);
    if (pp_dimension_suppressed == 1) element40 += po(39) + employment_addition;
    const double v = std::min(po(41), element40);
    if (go(14) > 0.5) {
      double n = sp(23), m = go(15);
      limit_points_within_bound(n, m, 1.0 + 0.5 * n);
      sp(23) = n;
      go(15) = m;
      go(16) = log_axis_shift(v, n, m, "pension axis 2");
      po(40) = po(41) = 2.0 * v;
      sp(24) = sp(23);
    } else {
      po(41) = 2.0 * po(41);
      po(40) = 2.0 * v;
      sp(23) = sp(24) = odd_count(sp(23));
    }
  } else {
    po(41) = 2.0 * po(41);
  }

  if (!(o.ModelOptions(26) > 0.5 && pp_dimension_suppressed == 0)) return;
  const double w = std::min(po(41), po(39) + employment_addition);
  const bool copy_to_axis2 = o.ModelOptions(11) < 0.5;
  if (go(11) > 0.5) {
    double n = sp(21), m = go(12);
    limit_points_within_bound(n, m, (n - 1.0) * 0.5 + 1.0);
    sp(21) = n;
    go(12) = m;
    go(13) = log_axis_shift(w, n, m, "pension axis 1");
    sp(22) = sp(21);
    po(39) = 2.0 * w;
    if (copy_to_axis2) {
      sp(23) = sp(24) = sp(21);
      po(40) = po(41) = 2.0 * w;
      go(14) = go(11);
      go(15) = go(12);
      go(16) = go(13);
    }
  } else {
    po(39) = 2.0 * w;
    sp(21) = sp(22) = odd_count(sp(21));
    if (copy_to_axis2) {
      go(14) = go(11);
      sp(23) = sp(24) = sp(21);
      po(40) = po(41) = 2.0 * w;
    }
  }
}

void set_year_frame_and_lower_bound_of_resources(Job& job) {
  read_year_frame(job);
  derive_lower_bound_of_resources(job);
}

void set_pension_axes(Job& job) {
  derive_pension_axes(job, job.settings.pp_dimension_suppressed,
                      job.settings.employment_option_mode);
}
