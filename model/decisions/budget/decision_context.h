#pragma once
// What the evaluation of one candidate decision reads besides its work arrays:
// the age and cohort being solved, the state of the discrete cell, the
// positions of the state variables now and at the next age, the run-wide
// settings and derived tables, the quadrature rule and the cell's next-period
// out-turns. All of it is fixed while the points of a cell are evaluated and
// only read by the evaluation, so one context serves every thread.

#include <span>

#include "core/arrays.h"
#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"

// The nodes of a quadrature rule that the fixed layout of the work arrays can
// hold: nine node vectors of this length end before element 1501.
inline constexpr int kMaxEvaluationNodes = 17;

// Age, year and pension ages of the age being solved, for the cell's cohort.
struct DecisionPeriod {
  int period = 1;  // age index of the age being solved
  int age = 0;
  int year = 0;
  int years_since_base = 0;  // year - whole(ModelOptions 12)
  int pension_age[6] = {};   // pensionable ages 1 to 5 at [1] .. [5]
  int pension_rule = 1;      // rule number (1..7) of pensionable age 1
};

// The discrete cell of the grid point.
struct DecisionCellState {
  double adults = 1.0;
  double children = 0.0;
  int cohort = 0;          // birth-cohort index, 0 without a cohort dimension
  int education_type = 1;  // 1..5
  int education_stage = 0;
  int next_leaving_stage = 0;  // 1 or 2, 0 when none
  int public_sector = 0;
  int self_employed = 0;
  int pension_status = 0;
  int pension_in_payment = 0;
  int contribution_class = 0;  // index into the per-class pension options
  int contributing = 0;        // currently contributing to a personal pension
  double health1 = 1.0, health2 = 1.0;
  double carer = 0.0;
  double child_age_value = 999.0;  // age of the youngest child, 999 without children
  // Wage factors: f4 a disability share (enters as 1 - f4), f6 education, f8
  // health, f9 the cohort's year factor.
  double f4 = 0.0, f6 = 1.0, f8 = 1.0, f9 = 1.0;
  // Factors of the earnings-band test of the banded pension state.
  double band_f1 = 0.0, band_f2 = 1.0, band_f3 = 1.0;
  int training_modelled = 0;  // the out-turns carry a training state
  int training_flag2 = 0;
  // One entry per child group.
  std::span<const double> child_values_a, child_values_b;
  std::span<const int> child_ages;

  double wage_factor() const { return (1.0 - f4) * f6 * f8 * f9; }
};

// A per-class pension option, element `base` + class (rates, companion
// rates, exclusion flags, charges). A cell without a class (past the ages of
// the contribution-rate state) has none: 0, so it neither contributes nor is
// charged, where element `base` itself would be read as a class's value.
inline double class_option(const OptionRecord& PO, int base, int contribution_class) {
  return contribution_class > 0 ? PO(base + contribution_class) : 0.0;
}

// Positions of the state variables in the state vector (0 = absent).
struct DecisionStatePositions {
  int wealth = 1, wage = 0, second_wage = 0, effect = 0, op = 0, pp = 0, business = 0, cp1 = 0,
      cp2 = 0, isa = 0, ui = 0, education_stage = 0, training = 0;
};

struct DecisionLayout {
  DecisionStatePositions now, next;
  int next_count = 0;     // D: positions of the next-age state vector
  int next_discrete = 0;  // K: the last K of them are discrete
  // Upper bounds of the next-age axes, in levels (1e10 when absent).
  double upper_wealth = 1e10, upper_op = 1e10, upper_pp = 1e10, upper_cp2 = 1e10,
         upper_isa = 1e10, upper_business = 1e10, upper_ui = 1e10;
  // Bounds of the next-age wage axes of the estimated wage model.
  double wage_lower = -1e10, wage_upper = 1e10;
  double second_wage_lower = 0.0, second_wage_upper = 1.0;
  int banded_pension_state = 0;
};

// The cell's next-period out-turns, as the expectations of the cell list them.
struct DecisionOutturns {
  int count = 0;                                   // O
  const Array2<double>* next_state = nullptr;      // (out-turn, next-age position)
  const Array3<double>* probability = nullptr;     // (out-turn, plane, row)
  const Vec1<double>* earnings_factor = nullptr;   // per out-turn
  const Vec1<double>* contribution_flag = nullptr; // per out-turn, below -0.5: no condition
  int employment_test = 0;
  int pension_test = 0;
  // Next-age positions read by single tests (0 = not in the out-turn table).
  int relationship_position = 0, self_employment_position = 0, public_sector_position = 0,
      employment_position = 0, pension_position = 0, training_position = 0,
      education_outcome_position = 0;
};

// The quadrature rule of the age.
struct DecisionQuadrature {
  int node_count = 1;       // n, 1..17
  int wage_node_count = 1;  // n below the last working age, else 1
  double nodes[kMaxEvaluationNodes + 1] = {};
  double weights[kMaxEvaluationNodes + 1] = {};
};

// Run-wide integers and reals that the job load derives.
struct DecisionRunSettings {
  int max_points = 1;  // M
  int cp2_mode = 0;    // 0..4
  int pooled = 0;      // the personal pot travels inside the occupational pot
  int ui_regime = 0;   // 0, 1 or 2
  int employment_option_count = 1;
  double pot_conversion_factor = 1.0;
  double base_price_level = 1.0;
  // (period, cohort) tables; a null table is read as 1 (annuity price) or 0.
  const Array2<double>* annuity_price = nullptr;
  const Array2<double>* cp2_conversion_rate = nullptr;  // (period, rule)
  const Array2<double>* expected_adults = nullptr;
  // Private employees, singles: the age term of the estimated wage model.
  const Array2<double>* wage_age_profile = nullptr;
  const Array2<double>* partner_wage_differential = nullptr;
  // The 14 log-wage profile tables and 28 mean and variance tables by role,
  // and the 8 leaver tables (year x 2); null members stop when read.
  const Array2<double>* wage_factors[15] = {};
  const Array2<double>* wage_profiles[29] = {};
  const Array2<double>* leaver_tables[9] = {};
  int first_series_year = 0;
  int last_series_year = 0;
};

struct DecisionContext {
  explicit DecisionContext(const Job& cell_job) : job(cell_job) {}

  const Job& job;
  DecisionPeriod period;
  DecisionCellState cell;
  DecisionLayout layout;
  DecisionQuadrature quadrature;
  DecisionRunSettings run;
  DecisionOutturns outturns;
  // Index of the year: FinancialYearTable(year row, 10).
  double year_index = 1.0;
  // Stands in for TAX_VARS in tests.
  TaxVarsRoutine* tax_routine = nullptr;
};

// Index of the year for `year`: FinancialYearTable column 10 at the year's row.
double decision_year_index(const Job& job, int year);

// The annuity price A(period, max(1, cohort)); 1 without a table.
double annuity_price_at(const DecisionContext& ctx);

// R2(period, rule); 0 without a table.
double cp2_conversion_at(const DecisionContext& ctx);

// A (period, cohort) table element; outside the table stops naming `what`.
double period_table_value(const Array2<double>* table, const char* what, int period, int cohort);
