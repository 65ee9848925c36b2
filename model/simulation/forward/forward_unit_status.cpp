/*
 * Decides when a unit's private pension starts and whether it counts as retired next period,
 * brings both into line when a single adult marries, and copies labour and training indicators
 * into the step context. The receipt age is one cell per row, prec(h, 1), while ret passes from
 * column g to g1. Matching at marriage reads the receipt age and may overwrite next period's ret,
 * so it belongs after the retirement step.
 */
#include "simulation/forward/forward_unit_status.h"

#include <string>

#include "core/fatal.h"
#include "events/event_table_reads.h"
#include "simulation/forward/forward_step_reads.h"

using namespace forward_reads;

namespace {

// Moves the receipt age to the current age; an age already past the receipt
// age means it has been fixed before.
void check_receipt_age_not_passed(const ForwardStep& f) {
  // An equal age passes, so the receipt age may be set again in the same period: with 65 held, age
  // 65 is accepted and 66 stops.
  if (nint(f.job.population.age(f.h, f.g)) > receipt_age(f))
    fatal_stop(
        {"directive to set age of pension receipt when this age already defined", kContactSupport});
}

void fix_receipt_age(ForwardStep& f) {
  check_receipt_age_not_passed(f);
  f.job.population.prec(f.h, 1) = age(f);
}

// Taking up the pension ends the reference adult's employment when the
// take-up rule of its age band says so.
void take_up_rule(ForwardStep& f) {
  const OptionRecord& pp = f.job.options.PolicyParameters;
  const int A = age(f);
  // A boundary age belongs to the later band: with bounds 60 and 65, age 59 reads element 45, 60
  // reads 50 and 65 reads 55.
  const int element = A < f.record(13) ? 45 : (A < f.record(14) ? 50 : 55);
  if (pp(element) > 0.5) f.job.population.emp1(f.h, f.g) = 0.0;
}

// In the matching, 0 lets it go ahead, 1 asks for a new projection and -1 marks a finished match.
std::int32_t& projection_flag(ForwardStep& f, std::int32_t row) {
  return table_at(f.work.forward_projection_flags, "forward_projection_flags", row, f.g);
}

}  // namespace

// With EmploymentOptions(8) on, a ret of 1 is carried forward or set again in each branch, so the
// receipt age is fixed only in the period retirement begins. With it off, age alone decides.
// Without a next period ret is not written, but the receipt age still can be.
void pension_receipt_age_and_retirement(ForwardStep& f) {
  const OptionRecord& eo = f.job.options.EmploymentOptions;
  PopulationStore& p = f.job.population;
  const int A = age(f), LWA = last_work_age(f);
  const bool next = present_next(f);
  if (eo(8) > 0.5 && A >= f.job.settings.wage_penalty_age) {
    if (p.emp1(f.h, f.g) < 0.5) {
      if (next) p.ret(f.h, f.g1) = 1.0;
      if (eo(12) > 0.5 && p.ret(f.h, f.g) < 0.5) fix_receipt_age(f);
    } else if (A <= LWA) {
      if (next) p.ret(f.h, f.g1) = p.ret(f.h, f.g);
    } else {
      if (next) p.ret(f.h, f.g1) = 1.0;
      if (eo(12) > 0.5 && p.ret(f.h, f.g) < 0.5) {
        check_receipt_age_not_passed(f);
        // With ModelOptions(5) at 64, age 65 is still accepted and 66 stops.
        if (A > nint(f.job.options.ModelOptions(5) + 1.0))
          fatal_stop({"problem identifying age of pension receipt"});
        p.prec(f.h, 1) = A;
      }
    }
  } else if (eo(8) > 0.5) {
    if (next) p.ret(f.h, f.g1) = p.ret(f.h, f.g);
  } else if (next) {
    p.ret(f.h, f.g1) = A >= LWA ? 1.0 : 0.0;
  }
}

bool forward_step_reaches_partner(const Job& job, std::int32_t h, std::int32_t g) {
  const PopulationStore& p = job.population;
  return job.options.ModelOptions(18) > 0.5 && g < p.years_held && p.na(h, g) < 1.5 &&
         p.na(h, g + 1) > 1.5;
}

void match_pension_status_at_marriage(ForwardStep& f) {
  if (!forward_step_reaches_partner(f.job, f.h, f.g)) return;
  PopulationStore& p = f.job.population;
  const std::int32_t s = p.spouse_link.present() ? p.spouse_link(f.h, f.g1) : 0;
  if (s == 0) fatal_stop({"spouse not pre-allocated - please contact TOVEK for support"});
  check_partner_row(p, f.h, s, "next period");
  if (projection_flag(f, s) != 0) return;

  const int A = age(f);
  const bool receives = receipt_age(f) <= A;
  const bool partner_receives = nint(p.prec(s, 1)) <= nint(p.age(s, f.g));
  if (receives == partner_receives) return;

  if (receives) {
    // The partner's period must be projected again with the pension status
    // of the couple.
    projection_flag(f, s) = 1;
    if (nint(p.age(s, f.g1)) == nint(f.job.options.ModelOptions(6)))
      fatal_stop({"problem in matching routine for marriage", "youngest adult matched to retiree",
                  kContactSupport});
    return;
  }

  // From here on this adult does not yet receive, so prec lies above A and setting it to A only
  // brings it forward; the check on a passed receipt age is not needed.
  const bool retirement_held = f.job.options.EmploymentOptions(8) > 0.5;
  // In these years ben_unit is left as stored: the adult takes up the pension only if its own
  // number does not head the couple next period.
  if (year(f) < f.job.settings.demographic_projection_start_year) {
    if (nint(p.ben_unit(f.h, f.g1)) != nint(p.psnno(f.h))) {
      p.prec(f.h, 1) = A;
      take_up_rule(f);
      if (retirement_held) p.ret(f.h, f.g1) = 1.0;
    }
    return;
  }
  // The partner, who already receives its pensions, becomes the reference
  // adult of the couple; both periods are marked as matched.
  p.prec(f.h, 1) = A;
  projection_flag(f, f.h) = -1;
  projection_flag(f, s) = -1;
  p.ben_unit(f.h, f.g1) = p.psnno(s);
  p.ben_unit(s, f.g1) = p.psnno(s);
  take_up_rule(f);
  if (retirement_held) p.ret(f.h, f.g1) = 1.0;
}

void read_status_indicators(ForwardStep& f) {
  const PopulationStore& p = f.job.population;
  ForwardStepContext& s = f.s;
  const bool next = has_next_column(f);
  auto now_of = [&](const StoreArray2& a) { return value_or_zero(a, f.h, f.g); };
  auto next_of = [&](const StoreArray2& a) { return next ? value_or_zero(a, f.h, f.g1) : 0.0; };
  s.pubsec_now = now_of(p.pubsec);
  s.semp_now = now_of(p.semp);
  s.student_now = now_of(p.student);
  s.training_now = now_of(p.training);
  s.train_decis_now = p.training.present() ? value_or_zero(p.train_decis, f.h, f.g) : 0.0;
  s.pubsec_next = next_of(p.pubsec);
  s.semp_next = next_of(p.semp);
  s.student_next = next_of(p.student);
  s.training_next = next_of(p.training);
  // Without its table the offer counts as 1, not 0 like the other indicators.
  s.wage_offer_now = p.wage_offer.present() ? p.wage_offer(f.h, f.g) : 1.0;
}
