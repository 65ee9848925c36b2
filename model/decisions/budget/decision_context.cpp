/*
 * Looks up the run's year and (period, cohort) tables for the decision evaluation. The two readers
 * of optional tables settle a missing table themselves and leave the index checks to
 * period_table_value, which stops the run instead of reading outside the array.
 */
#include "decisions/budget/decision_context.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/text.h"
#include "decisions/budget/tax_interface_tables.h"

double decision_year_index(const Job& job, int year) {
  const int row = tax_table_year_index(job, year, "the year being solved");
  return financial_year_value(job, row, 10, "the index of the year");
}

// Both indices count from 1. The null test must stay first, because the later conditions read the
// extents through the pointer.
double period_table_value(const Array2<double>* table, const char* what, int period, int cohort) {
  if (table == nullptr || period < 1 || period > table->extent(1) || cohort < 1 ||
      cohort > table->extent(2))
    fatal_stop({format("decision evaluation: %s has no value for period %d and birth cohort %d",
                       what, period, cohort),
                table == nullptr
                    ? std::string("expected the table to be derived for the job")
                    : format("expected a period from 1 to %lld and a cohort from 1 to %lld",
                             static_cast<long long>(table->extent(1)),
                             static_cast<long long>(table->extent(2)))});
  return (*table)(period, cohort);
}

double annuity_price_at(const DecisionContext& ctx) {
  if (ctx.run.annuity_price == nullptr) return 1.0;
  return period_table_value(ctx.run.annuity_price, "the annuity price", ctx.period.period,
                            std::max(1, ctx.cell.cohort));
}

double cp2_conversion_at(const DecisionContext& ctx) {
  if (ctx.run.cp2_conversion_rate == nullptr) return 0.0;
  // The second index is the pension rule, so a stop message from this lookup shows the rule number
  // as the cohort.
  return period_table_value(ctx.run.cp2_conversion_rate, "the CP2 conversion rate",
                            ctx.period.period, ctx.period.pension_rule);
}
