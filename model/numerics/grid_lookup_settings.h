#pragma once
// What the grid lookups read to lay out a state vector: copies of the option
// records they consult and the run-wide integers of the job, taken once per job
// so that the lookups' inner loops read plain numbers and never a record
// that the next job load replaces.

#include <algorithm>
#include <array>

#include "core/job_options.h"
#include "core/job_settings.h"
#include "numerics/interpolation_grid.h"

// Elements 1..N of an option record; elements past the record read 0.
template <int N>
class OptionValues {
 public:
  OptionValues() { values_.fill(0.0); }
  explicit OptionValues(const OptionRecord& record) : OptionValues() {
    const int n = std::min(N, record.length());
    for (int k = 1; k <= n; ++k) values_[k - 1] = record(k);
  }
  double operator()(int k) const { return values_[k - 1]; }
  double& operator()(int k) { return values_[k - 1]; }

 private:
  std::array<double, N> values_;
};

struct GridLookupSettings {
  OptionValues<75> ModelOptions;
  OptionValues<46> WageEquationParameters;
  OptionValues<19> GridOptions;
  OptionValues<184> PolicyParameters;
  OptionValues<182> PensionOptions;
  OptionValues<46> EmploymentOptions;
  OptionValues<25> SelfEmploymentOptions;
  OptionValues<182> EducationOptions;
  OptionValues<69> HealthOptions;

  int earliest_pension_age = 0;
  int latest_pension_age = 0;
  int pension_state_mode = 0;
  int pp_dimension_suppressed = 0;
  int wage_penalty_age = 0;
  int last_age_before_schedule1 = 0;
  int child_group_count = 0;

  // A5: the maximum age of employment.
  int max_employment_age() const { return round_int(ModelOptions(5)); }
};

// The job's values; the two state-space settings come from the state-space
// set-up of the load.
GridLookupSettings make_grid_lookup_settings(const JobOptions& options,
                                             const JobSettings& settings,
                                             int pension_state_mode,
                                             int pp_dimension_suppressed);

// The continuous positions of a state whose grid is spaced in log(x + s).
struct LogSpacedPosition {
  int position;     // 1-based position in the state
  double shift;     // s
  int layout_step;  // 1..7, as the lookups of a benefit unit name them
};

struct ContinuousLayout {
  int position_count = 0;  // positions the layout hands out
  int log_count = 0;
  std::array<LogSpacedPosition, 12> log{};
};

// Which of the lookups lays the state out: they differ in the threshold of the
// estimated-wage branch and in the test of the employment-option step.
enum class LayoutVariant { kQuantity, kBenefitUnit };

ContinuousLayout continuous_layout(const GridLookupSettings& s, int age, int annuity_switch,
                                   LayoutVariant variant);
