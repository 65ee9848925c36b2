#include "jobs/cost_input_checks.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "jobs/job_kind.h"
#include "jobs/option_rules_context.h"

namespace {

struct Element {
  int element;
  const char* what;
};

// A negative element stops with `first_line` (the budget's own line, where
// it has one), the element and what it is, and its place in the workbook.
void require_not_negative(const OptionRecord& record, std::initializer_list<Element> elements,
                          const std::string& first_line, const char* expected) {
  for (const Element& e : elements) {
    const double value = record(e.element);
    if (value < 0.0)
      fatal_stop({first_line,
                  format("%s element %d (%s) is %g; expected %s", record.name(), e.element, e.what,
                         value, expected),
                  option_places_line({OptionRules::at(record, e.element)})});
  }
}

// A series of the financial parameters' yearly series (FINANCIAL PARAMETERS,
// sheet yearly_series) that multiplies a cost, in every year of the job.
void require_index_not_negative(const Job& job, int series, const char* what,
                                const std::string& first_line) {
  const DerivedParameters& d = job.derived;
  const Array2<double>& table = d.FinancialYearTable;
  if (series > table.extent(2)) return;  // the budget names the missing series
  for (int row = 1; row <= table.extent(1); ++row)
    if (table(row, series) < 0.0)
      fatal_stop({first_line,
                  format("%s (series %d of sheet yearly_series of FINANCIAL PARAMETERS) is %g in %d; "
                         "expected 0 or more",
                         what, series, table(row, series), d.first_series_year + row - 1)});
}

void check_housing_costs(const Job& job) {
  const OptionRecord& hp = job.options.HousingParameters;
  const std::string rent = "rent costs are negative - check model parameters";
  // A unit's rent is a blend of a social and a private rent of its size, so
  // it is negative only where one of them, or the index, is.
  require_not_negative(hp,
                       {{136, "social rent, one room, a single adult up to the age of element 134"},
                        {137, "social rent, one room, other units from the age of element 133"},
                        {138, "social rent, one room, other units below the age of element 133"},
                        {139, "social rent, two rooms"},
                        {140, "social rent, three rooms"},
                        {141, "social rent, four rooms or more"},
                        {144, "private rent, one room, a single adult up to the age of element 134"},
                        {145, "private rent, one room, other units from the age of element 133"},
                        {146, "private rent, one room, other units below the age of element 133"},
                        {147, "private rent, two rooms"},
                        {148, "private rent, three rooms"},
                        {149, "private rent, four rooms or more"}},
                       rent, "a weekly rent of 0 or more");
  require_index_not_negative(job, 8, "the rent index", rent);
  require_not_negative(hp, {{131, "the mortgage payment rate, a share of the debt"}},
                       "mortgage costs are negative - check model parameters", "a rate of 0 or more");

  // The home is this share of a unit's wealth, and its mortgage a multiple
  // of the home: a negative share makes a negative home and mortgage, and a
  // share above 1 a home worth more than the wealth, leaving the rest of the
  // wealth, which earns the safe return, negative.
  const Vec1<double>& share = job.options.schedules.column9;
  const int first_age = nint(job.options.ModelOptions(6));
  for (int age_idx = 1; age_idx <= static_cast<int>(share.size()); ++age_idx) {
    const double h = share(age_idx);
    if (h >= 0.0 && h <= 1.0) continue;
    fatal_stop({h > 1.0 ? "the housing share of wealth is above 1 - check model parameters"
                        : "the housing share of wealth is negative - check model parameters",
                format("job_table.csv column 9, row %d (age %d): %g; expected a share from 0 to 1",
                       age_idx + 1, first_age + age_idx - 1, h)});
  }
}

void check_childcare_costs(const Job& job) {
  const std::string childcare = "childcare costs are negative - check model parameters";
  require_not_negative(job.options.EconomyOptions,
                       {{18, "full-time childcare, children aged 0 to 2"},
                        {19, "part-time childcare, children aged 0 to 2"},
                        {21, "full-time childcare, children aged 3 and 4"},
                        {22, "part-time childcare, children aged 3 and 4"},
                        {24, "full-time childcare, children aged 5 to 13"},
                        {25, "part-time childcare, children aged 5 to 13"}},
                       childcare, "a weekly cost of 0 or more");
  require_index_not_negative(job, 9, "the childcare index", childcare);
}

// A contribution is a rate times a base of earnings: with the rates at 0 or
// more it is never negative, which the solve and the simulation rely on.
void check_contribution_rates(const Job& job) {
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  const std::string line = "negative pension contribution rate - check model parameters";
  const char* expected = "a contribution rate of 0 or more";
  if (o.ModelOptions(11) > 0.1)
    require_not_negative(po,
                         {{174, "the employee rate of the occupational scheme, private sector"},
                          {175, "the employee rate of the occupational scheme, public sector"},
                          {176, "the rate of the occupational scheme, self-employed"},
                          {178, "the employer rate of the occupational scheme, private sector"},
                          {179, "the employer rate of the occupational scheme, public sector"}},
                         line, expected);
  if (!(o.ModelOptions(26) > 0.1)) return;
  require_not_negative(o.SelfEmploymentOptions,
                       {{24, "the personal pension rate of the self-employed"}}, line, expected);
  if (po(14) > 0.5) {
    for (int k = 1; k <= 5; ++k) {
      const std::string employee = format("the default employee rate of category %d", k);
      const std::string employer = format("the employer rate at the default, category %d", k);
      require_not_negative(po, {{51 + k, employee.c_str()}, {56 + k, employer.c_str()}}, line,
                           expected);
      if (po(144) > 0.5) {
        const std::string threshold = format("the employee rate from which the upper employer rate applies, category %d", k);
        const std::string upper = format("the upper employer rate, category %d", k);
        require_not_negative(po, {{144 + k, threshold.c_str()}, {149 + k, upper.c_str()}}, line, expected);
      }
    }
  } else {
    require_not_negative(po,
                         {{27, "the default employee rate of the personal scheme"},
                          {31, "the employer rate of the personal scheme at the default"}},
                         line, expected);
    if (po(144) > 0.5)
      require_not_negative(po,
                           {{145, "the employee rate from which the upper employer rate applies"},
                            {150, "the upper employer rate"}},
                           line, expected);
  }
}

}  // namespace

void check_cost_inputs(const Job& job) {
  switch (choose_job_kind(job.options)) {
    case JobKind::kTaxTest1:
    case JobKind::kTaxTest2:
    case JobKind::kFertilityCache:
      return;
    default:
      break;
  }
  check_housing_costs(job);
  check_childcare_costs(job);
  check_contribution_rates(job);
}
