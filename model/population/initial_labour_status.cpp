/*
 * Draws a labour-status history, age by age, for each row present at the reference period and
 * stores it in the columns up to that period. For each row the education level and history length
 * are fixed first, then a history is simulated from the stored uniform draws; where a match with
 * the observed states is wanted, fresh draws replace the stored ones until the history fits or the
 * tries run out. Partners' offers are aligned only after every row has been written, and the later
 * periods are then evaluated in order unless the caller goes period by period.
 */
#include "population/initial_labour_status.h"

#include <algorithm>

#include "core/nint.h"
#include "events/event_table_reads.h"
#include "events/labour_status.h"
#include "numerics/age_year_pension_ages.h"
#include "population/kept_starting_population.h"

namespace {

// The level of the education stage in which the current age lies.
std::int32_t history_education_level(const Job& job, std::int32_t row, std::int32_t age) {
  // The last stage whose end age lies strictly below the age decides. With end ages 16 and 18, age
  // 18 still has the level of entry 2, and age 19 that of entry 3.
  const PopulationStore& p = job.population;
  if (!(job.options.ModelOptions(62) > 0.5)) return 1;
  std::int32_t level = nint(table_at(p.education, "education", row, 1));
  for (int stage = 1; stage <= 4; ++stage)
    if (nint(table_at(p.educndage, "educndage", row, stage)) < age)
      level = nint(table_at(p.education, "education", row, stage + 1));
  return level;
}

std::int32_t history_health_state(const Job& job, std::int32_t row, std::int32_t age,
                                  std::int32_t period) {
  const JobOptions& o = job.options;
  if (!(o.ModelOptions(45) > 0.5)) return 1;
  if (!(age > nint(o.HealthOptions(7)) || o.HealthOptions(3) > 0.5)) return 1;
  // Ages lived before the first stored column have no health record, so they count as state 1.
  if (period < 1) return 1;
  return nint(table_at(job.population.hlthstate, "hlthstate", row, period));
}

// The sequential draw of the four states at one age from one uniform draw,
// each decision rescaling the draw for the next.
void draw_states(const Job& job, const LabourProbabilities& pi, double u, double adults,
                 double& s1, double& s2, double& s3, double& s4) {
  // With p1 = 0.2, p2 = 0.25, p3 = 0.4 and u = 0.6, the draw becomes 0.5 after the first decision
  // and 0.333 after the second; that is below p3, so s3 = 0 and u = 0.833 is left for s4.
  // Rescaling keeps the draw uniform given the earlier outcomes, so one number serves all four
  // decisions and their order matters.
  const OptionRecord& e = job.options.EmploymentOptions;
  const double p1 = pi.self_employed, p2 = pi.public_sector, p3 = pi.no_offer,
               p4 = pi.partner_no_offer;
  s1 = s2 = s3 = s4 = 0.0;
  if (u < p1 && p1 > 1e-8) {
    s1 = 1.0;
    s3 = 1.0;
    s4 = 1.0;
    return;
  }
  u = (u - p1) / (1.0 - p1);
  if (u < p2 && p2 > 1e-8) {
    s2 = 1.0;
    u = u / p2;
  } else {
    u = (u - p2) / (1.0 - p2);
  }
  if (!(e(3) > 0.5)) return;
  if (u < p3) {
    s3 = 0.0;
    u = u / p3;
  } else {
    s3 = 1.0;
    u = (u - p3) / (1.0 - p3);
  }
  // A row without a second adult, or a run without this option, gets 1 here.
  s4 = (e(4) > 0.5 && adults > 1.5 && u < p4) ? 0.0 : 1.0;
}

bool history_matches(const Job& job, std::int32_t row, const LabourHistory& h, std::int32_t k) {
  const JobOptions& o = job.options;
  const PopulationStore& p = job.population;
  // Only the reference period is compared, and only the states whose options are on; k must be the
  // history entry for the row's age at that period.
  const int t = p.reference_period;
  if (o.SelfEmploymentOptions(1) > 0.5 &&
      nint(h.semp(k)) != nint(table_at(p.semp, "semp", row, t)))
    return false;
  if (o.EmploymentOptions(7) > 0.5 &&
      nint(h.pubsec(k)) != nint(table_at(p.pubsec, "pubsec", row, t)))
    return false;
  if (o.EmploymentOptions(11) > 0.5 && o.EmploymentOptions(3) > 0.5) {
    if (nint(h.wage_offer(k)) != nint(table_at(p.wage_offer, "wage_offer", row, t)))
      return false;
    if (o.EmploymentOptions(4) > 0.5 &&
        nint(h.wage_offer2(k)) != nint(table_at(p.wage_offer2, "wage_offer2", row, t)))
      return false;
  }
  return true;
}

void write_history(Job& job, std::int32_t row, const LabourHistory& h) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const double lowest = o.ModelOptions(6);
  const std::int32_t highest = nint(o.ModelOptions(5));
  for (int period = 1; period <= p.reference_period; ++period) {
    const double age = p.age(row, period);
    if (!(age > 0.5) || age < lowest || nint(age) > highest) continue;
    // Entry 1 is the lowest model age: with lowest 20, age 23 reads entry 4.
    const std::int32_t k = nint(age - lowest + 1.0);
    if (k < 1 || k > h.semp.size()) continue;
    if (p.semp.present()) p.semp(row, period) = h.semp(k);
    if (p.pubsec.present()) p.pubsec(row, period) = h.pubsec(k);
    if (p.wage_offer.present()) p.wage_offer(row, period) = h.wage_offer(k);
    if (p.wage_offer2.present()) p.wage_offer2(row, period) = h.wage_offer2(k);
  }
}

// The unit's offers on a partner's row at the reference period, as the
// yearly draws write them on both rows from the next year on; the partner's
// own history stays in the years before.
void repeat_unit_offers_on_partner_rows(Job& job) {
  PopulationStore& p = job.population;
  const int t = p.reference_period;
  if (!p.wage_offer.present() || !p.spouse_link.present()) return;
  for (std::int32_t row = 1; row <= p.unit_count; ++row) {
    const std::int32_t reference = p.spouse_link(row, t);
    // Rows that head their own unit are skipped, as are links to a row of another unit.
    if (!(p.age(row, t) > 0.5) || reference < 1 || reference > p.unit_count ||
        nint(p.ben_unit(row, t)) == nint(p.psnno(row)) ||
        nint(p.ben_unit(row, t)) != nint(p.psnno(reference)))
      continue;
    p.wage_offer(row, t) = p.wage_offer(reference, t);
    if (p.wage_offer2.present()) p.wage_offer2(row, t) = p.wage_offer2(reference, t);
  }
}

}  // namespace

void simulate_labour_history(const Job& job, std::int32_t row, std::int32_t education_level,
                             std::int32_t n, LabourHistory& h) {
  const PopulationStore& p = job.population;
  const Innovations& in = job.innovations;
  const int offset = job.derived.table_age_offset;
  // The caller reuses one history object for all rows and tries, so its size and contents are
  // reset here.
  for (Vec1<double>* v : {&h.semp, &h.pubsec, &h.wage_offer, &h.wage_offer2}) {
    v->resize(n + 1);
    v->fill(0.0);
  }
  std::int32_t years_since_first = 0;
  AgeYearOptionalOutputs outputs;
  outputs.years_since_first_simulated = &years_since_first;
  for (std::int32_t k = 1; k <= n + 1; ++k) {
    std::int32_t age = 0, year = 0;
    derive_age_year_and_pension_ages(job, k, p.bcohort(row), age, year, outputs);
    const std::int32_t health =
        history_health_state(job, row, age, p.reference_period + years_since_first);
    // The first age has no predecessor and starts from four zeros; later ages depend on the states
    // just drawn, so the loop must run in order.
    LabourState previous{0.0, 0.0, 0.0, 0.0};
    if (k > 1) previous = {h.semp(k - 1), h.pubsec(k - 1), h.wage_offer(k - 1), h.wage_offer2(k - 1)};
    const LabourProbabilities pi =
        compute_mlogit_probabilities(job, age, year, education_level, health, health, previous);
    const double u = table_at(in.labour_status_draws, "labour_status_draws", row, k);
    const double adults = table_at(in.adults_by_age, "adults_by_age", row, k + offset);
    draw_states(job, pi, u, adults, h.semp(k), h.pubsec(k), h.wage_offer(k), h.wage_offer2(k));
  }
}

void initialise_labour_status(Job& job, std::int32_t period_by_period) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const JobSettings& js = job.settings;
  UniformGenerator& uniform = job.run.uniform_generator;
  // All rows share this one generator, so the number of redraws for one row shifts the draws of
  // the rows after it.
  uniform.reseed();

  if (starting_cross_section_in_store(job)) {
    const bool stored_draws = js.innovations_from_base_files == 1 ||
                              js.innovations_from_simulation == 1;
    LabourHistory history;
    const int t = p.reference_period;
    for (std::int32_t row = 1; row <= p.unit_count; ++row) {
      const double age = p.age(row, t);
      if (!(age > 0.5)) continue;
      const std::int32_t level = history_education_level(job, row, nint(age));
      // With ages 20 to 100 modelled, a row aged 45 has n = 25 and 26 entries, the last for age
      // 45; older rows stop at the highest age.
      const std::int32_t n = nint(std::min(age, o.ModelOptions(5)) - o.ModelOptions(6));
      if (n < 0) continue;  // below the lowest model age: no history to draw
      // Stored innovations must stay as they were supplied, so they rule out redrawing, as does a
      // row flagged in data_labour_status or one above the highest model age.
      const bool match_wanted =
          (!p.data_labour_status.present() || p.data_labour_status(row) < 0.5) &&
          nint(o.ModelOptions(5) - age) >= 0 && !stored_draws;
      for (int tries = 1;; ++tries) {
        simulate_labour_history(job, row, level, n, history);
        if (!match_wanted || history_matches(job, row, history, n + 1)) break;
        // At most 999 histories are tried, and the last one is kept even without a match.
        // Redrawing starts at entry 2, so a history of a single entry could not change.
        if (tries + 1 >= 1000 || n <= 0) break;
        Array2<double>& draws = job.innovations.labour_status_draws;
        for (std::int32_t k = 2; k <= n + 1; ++k)
          table_at(draws, "labour_status_draws", row, k) = uniform.draw();
      }
      write_history(job, row, history);
    }
    // Must follow the loop over all rows: a partner's row may precede its reference row, and
    // write_history would overwrite the copied offers.
    repeat_unit_offers_on_partner_rows(job);
  }

  const std::int32_t b =
      p.reference_period + js.demographic_projection_start_year - nint(o.SimulationFrameOptions(3));
  // The start column is clamped to 1, and the last period evaluated is the one before the last
  // held.
  if (b < p.years_held && period_by_period == 0)
    for (std::int32_t d = std::max(b, 1); d <= p.years_held - 1; ++d) evaluate_labour_status(job, d);

  if (p.data_labour_status.present()) p.data_labour_status.release();
}
