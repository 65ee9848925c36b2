/*
 * Settles what a unit earns in the period and leaves it in the step context for the procedures
 * that follow. The working case copies four precomputed results or runs the wage routine, then may
 * turn unemployment-insurance contributions into extra earnings and rewrite the stored labour
 * income. The income and share step reads that store cell back, so it has to run after the working
 * case. The retired case clears the earnings and sets only a carer's leisure.
 */
#include "simulation/forward/forward_earnings.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "events/event_table_reads.h"
#include "events/unit_earnings.h"
#include "simulation/forward/forward_step_reads.h"

using namespace forward_reads;

void working_case_earnings(ForwardStep& f) {
  const JobOptions& o = f.job.options;
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const int A = age(f);

  if (f.precomputed_decisions == 1) {
    const ReducedFormWork& rf = f.work.reduced_form;
    if (!rf.allocated() || f.h > rf.precomputed_wage_results[0].size())
      internal_error("the forward step finds no precomputed wage results for row " +
                     std::to_string(f.h));
    s.ref_earnings = rf.precomputed_wage_results[0](f.h);
    s.ref_wage = rf.precomputed_wage_results[1](f.h);
    s.partner_earnings = rf.precomputed_wage_results[2](f.h);
    s.work_time = rf.precomputed_wage_results[3](f.h);
  } else {
    s.contracted_out_flag = 0;
    UnitEarningsCase c;
    c.row = f.h;
    c.period = f.work.age_index;
    c.column = f.g;
    c.age = A;
    c.calendar_year = year(f);
    c.state_pension_age = state_pension_age(f);
    c.education_level = s.education_level;
    c.training = s.training_now;
    const UnitEarnings e = compute_earnings_and_leisure(f.job, c, f.bounds);
    s.ref_earnings = e.earnings1;
    s.ref_wage = e.wage_rate;
    s.partner_earnings = e.earnings2;
    s.work_time = e.hours_ratio;
  }

  s.earnings_index =
      table_at(f.job.derived.FinancialYearTable, "FinancialYearTable", year_index(f), 10);
  const OptionRecord& eo = o.EmploymentOptions;
  if (eo(25) > 0.5 && s.semp_now < 0.5 && (s.pubsec_now < 0.5 || eo(33) > 0.5)) {
    const double X = s.earnings_index;
    const double floor = eo(28) * X, ceiling = eo(29) * X;
    // Once earnings pass the floor the rate applies to all of them up to the ceiling, not to the
    // excess alone. With a rate of 0.1, a floor of 100 and a ceiling of 500, earnings of 100 give
    // 0, 101 give 10.1 and 800 give 50.
    auto contribution = [&](double earnings) {
      return earnings > floor ? eo(30) * std::min(earnings, ceiling) : 0.0;
    };
    // Both contributions are taken before the switch adds them to earnings, so neither is computed
    // on an income that already contains it.
    s.ui_contribution_ref = contribution(s.ref_earnings);
    s.ui_contribution_partner = contribution(s.partner_earnings);
    const bool credited =
        A < receipt_age(f) || (o.PolicyParameters(59) > 0.5 && A <= last_work_age(f));
    switch (f.job.settings.employment_option_mode) {
      case 2:
        s.ref_earnings += s.ui_contribution_ref;
        s.partner_earnings += s.ui_contribution_partner;
        s.ui_pension_credit = credited ? s.ui_contribution_ref + s.ui_contribution_partner : 0.0;
        break;
      case 1:
        // The reference adult's contribution builds up its account instead.
        s.partner_earnings += s.ui_contribution_partner;
        s.ui_pension_credit = credited ? s.ui_contribution_partner : 0.0;
        break;
      default:
        s.ref_earnings += s.ui_contribution_ref;
        s.partner_earnings += s.ui_contribution_partner;
        break;
    }
    // The store cell must follow the topped-up earnings, because the labour income and the share
    // are read from it.
    p.labinc(f.h, f.g) = s.ref_earnings + s.partner_earnings;
  }
}

void labour_income_and_share(ForwardStep& f) {
  ForwardStepContext& s = f.s;
  s.labour_income = f.job.population.labinc(f.h, f.g);
  // Labour income without earnings of either adult (a stored income the
  // earnings do not explain) has no share rather than an infinite one.
  const double top = std::max(s.ref_earnings, s.partner_earnings);
  // One earner gives a share of 1; earnings of 600 and 400 give 1000 / 600, about 1.67.
  s.earnings_share = s.labour_income > 0.01 && top > 0.0 ? s.labour_income / top : 0.0;
}

void retired_case_earnings(ForwardStep& f) {
  PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  s.ref_earnings = 0.0;
  s.partner_earnings = 0.0;
  s.ref_wage = 0.0;
  s.contracted_out_flag = 0;
  if (s.carer_status > 0.5) {
    const double adults = p.na(f.h, f.g);
    // Written as a negation so that a NaN count stops too, before it divides.
    if (!(adults > 0.0))
      fatal_stop({"row " + std::to_string(f.h) + " has " + std::to_string(adults) +
                      " adults in year column " + std::to_string(f.g) + " in the forward step",
                  "expected one or two adults in a unit that is stepped"});
    p.leis(f.h, f.g) = 1.0 - f.job.options.HealthOptions(27) / adults;
  }
}
