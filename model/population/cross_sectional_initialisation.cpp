#include "population/cross_sectional_initialisation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "events/demographic_setup.h"
#include "events/event_table_reads.h"
#include "events/household_composition.h"
#include "events/spouse_links.h"
#include "numerics/age_year_pension_ages.h"
#include "population/cross_section_births.h"
#include "population/family_history_batch.h"
#include "population/family_history_search.h"
#include "population/kept_starting_population.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_header.h"

namespace {

void composition_from_tables(Job& job, int b) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  if (!(b < p.years_held)) return;
  for (std::int32_t row = 1; row <= p.unit_count; ++row)
    for (int t = std::max(b, 1); t <= p.years_held; ++t) {
      const double age = p.age(row, t);
      if (!(age > 0.5)) continue;
      const int a_idx = nint(age - o.ModelOptions(6) + 1);
      std::int32_t a = 0, y = 0;
      derive_age_year_and_pension_ages(job, a_idx, p.bcohort(row), a, y);
      const int r = a_idx + d.table_age_offset, c = y - d.first_table_year + 1;
      const double na = table_at(d.CompositionRateTables(1), "expected adults", r, c);
      p.na(row, t) = na;
      p.nk(row, t) = (2 - na) * table_at(d.CompositionRateTables(2), "children of a single adult", r, c) +
                     (na - 1) * table_at(d.CompositionRateTables(3), "children of a couple", r, c);
      p.eqs(row, t) = 1 + 0.5 * (na - 1) + 0.3 * p.nk(row, t);
    }
}

struct MatchFrame {
  int X = 0;  // child slots
  bool stored_draws = false;
  bool compare = false;
  int R = 0;  // reference period
};

int current_history_index(const Job& job, std::int32_t row) {
  const PopulationStore& p = job.population;
  return nint(p.age(row, p.reference_period) - job.options.ModelOptions(6)) +
         job.derived.table_age_offset + 1;
}

// The observed household stands at the history index after the current one;
// an adult of the last age has no later index, and its observed household
// stands at the current one, which the matching reads before it simulates.
int observed_history_index(const Job& job, std::int32_t row) {
  return std::min(current_history_index(job, row) + 1,
                  static_cast<int>(job.innovations.adults_by_age.extent(2)));
}

void reconcile_disability(Job& job, const MatchFrame& f, std::int32_t e, int h) {
  Innovations& in = job.innovations;
  for (int j = 1; j <= f.X; ++j) {
    double& disabled = table_at(in.disabled_children_by_age, "disabled_children_by_age", e, h, j);
    if (!(nint(in.children_by_age(e, h, j)) < nint(disabled))) continue;
    if (job.options.DemographicOptions(2) > 0.5 || f.stored_draws)
      disabled = 0;
    else
      fatal_stop({"problem reconciling incidence of children at load with",
                  "incidence of child disability"});
  }
}

// The records of a matched planned person, rebuilt from the draws kept.
void finish_matched_row(Job& job, const MatchFrame& f, std::int32_t row,
                        const PreparedFamilyHistory& prepared) {
  const int h = current_history_index(job, row);
  finish_family_history(job, row, h, f.R, prepared, FamilyHistoryOutcome::kMatched);
  reconcile_disability(job, f, row, h);
}

void impose_observed_children(Job& job, const MatchFrame& f, std::int32_t e, int h,
                              const std::vector<double>& observed) {
  Innovations& in = job.innovations;
  for (int j = 1; j <= f.X; ++j) in.children_by_age(e, h, j) = observed[j - 1];
}

// Splits the balances of e with the partner row that shares e's unit; returns
// the partner row.
std::int32_t split_unmatched_couple(Job& job, std::int32_t e) {
  PopulationStore& p = job.population;
  const int R = p.reference_period;
  const OptionRecord& x = job.options.ExpectationOptions;
  const long long unit = nint(p.ben_unit(e, R));
  std::int32_t s = 0;
  for (std::int32_t m = 1; s == 0; ++m) {
    const bool below = e - m >= 1, above = e + m <= p.unit_count;
    if (!below && !above)
      fatal_stop({"cannot find spouse when initialising cross-sectional population"});
    if (above && nint(p.ben_unit(e + m, R)) == unit)
      s = e + m;
    else if (below && nint(p.ben_unit(e - m, R)) == unit)
      s = e - m;
  }
  auto share = [&](StoreArray2& a, double keep) {
    if (!a.present()) return;
    a(s, R) = a(e, R) * keep;
    a(e, R) -= a(s, R);
  };
  share(p.w, 1 - x(16));
  share(p.obw, 1 - x(16));
  share(p.isa, 1 - x(29));
  if (p.OPpen.present()) {
    share(p.OPpen, 1 - x(20));
    share(p.OPpenb, 1 - x(20));
  }
  if (p.PPpen.present()) {
    share(p.PPpen, 1 - x(22));
    share(p.PPpenb, 1 - x(22));
  }
  share(p.cp1, 1 - x(20));
  share(p.cp2, 1 - x(20));
  p.ben_unit(e, R) = p.psnno(e);
  p.ben_unit(s, R) = p.psnno(s);
  Innovations& in = job.innovations;
  in.adults_by_age(e, observed_history_index(job, e)) = 1;
  // The partner's observed adults stand at its own observed index, where its
  // own matching (when its row comes later) reads them.
  in.adults_by_age(s, observed_history_index(job, s)) = 1;
  return s;
}

void read_target(const Job& job, std::int32_t e, FamilyHistoryTarget& target) {
  const Innovations& in = job.innovations;
  const int o_idx = observed_history_index(job, e);
  target.adults = table_at(in.adults_by_age, "adults_by_age", e, o_idx);
  for (std::size_t j = 1; j <= target.children.size(); ++j)
    target.children[j - 1] = in.children_by_age(e, o_idx, static_cast<int>(j));
}

// Finishes the persons matched before: before anything that touches the
// records of other rows or may stop the run.
void finish_pending(Job& job, const MatchFrame& f, FamilyHistoryBatch& batch) {
  batch.finish_pending([&](std::int32_t row, const PreparedFamilyHistory& p) {
    finish_matched_row(job, f, row, p);
  });
}

// The search of row e: over its prepared history (a match finished later, in
// the batch; otherwise the records of e rebuilt at once) or, when none is
// prepared, with the records rebuilt at every try.
FamilyHistoryOutcome search_row(Job& job, const MatchFrame& f, std::int32_t e,
                                PreparedFamilyHistory* prepared, FamilyHistoryBatch& batch,
                                FamilyHistoryTarget& target, FamilyHistorySearchWork& search) {
  const int h = current_history_index(job, e);
  if (prepared != nullptr && prepared->planned) {
    const FamilyHistoryOutcome outcome = search_prepared_family_history(job, e, *prepared, search);
    if (outcome == FamilyHistoryOutcome::kMatched) {
      batch.finish_later(e, prepared);
      return outcome;
    }
    finish_family_history(job, e, h, f.R, *prepared, outcome);
    target = prepared->target;
    return outcome;
  }
  finish_pending(job, f, batch);
  read_target(job, e, target);
  const FamilyHistoryOutcome outcome = search_family_history(job, e, h, f.R, target, search);
  if (outcome == FamilyHistoryOutcome::kMatched) reconcile_disability(job, f, e, h);
  return outcome;
}

// Searches the draws of row e; returns the row from which matching goes on
// (a split partner before e restarts there) or e + 1.
std::int32_t match_row(Job& job, const MatchFrame& f, std::int32_t e, PreparedFamilyHistory* prepared,
                       FamilyHistoryBatch& batch, FamilyHistoryTarget& target,
                       FamilyHistorySearchWork& search, int& not_captured) {
  if (search_row(job, f, e, prepared, batch, target, search) != FamilyHistoryOutcome::kNotCaptured)
    return e + 1;

  Innovations& in = job.innovations;
  const int h = current_history_index(job, e);
  const double a_obs = target.adults;
  const std::vector<double>& observed = target.children;
  ++not_captured;
  const double a_sim = in.adults_by_age(e, h);
  if (a_sim < 1.5 && a_obs > 1.5) {
    if (h >= 2) {
      in.family_event_draws(e, h - 1) = 1;
      initialise_demographics_for_person(job, e, f.R);
    }
    impose_observed_children(job, f, e, h, observed);
    if (in.adults_by_age(e, h) < 1.5) {
      finish_pending(job, f, batch);
      const std::int32_t s = split_unmatched_couple(job, e);
      batch.forget(s);
      if (s < e) return s;
    }
  } else if (a_sim > 1.5 && a_obs < 1.5) {
    if (h >= 2) {
      in.family_event_draws(e, h - 1) = 0;
      initialise_demographics_for_person(job, e, f.R);
    }
    if (in.adults_by_age(e, h) > 1.5) {
      finish_pending(job, f, batch);
      fatal_stop({"probability of marriage set to 100% in period when at least",
                  "one adult observed to be single - check model parameters"});
    }
    impose_observed_children(job, f, e, h, observed);
  } else {
    impose_observed_children(job, f, e, h, observed);
  }
  return e + 1;
}

int match_family_histories(Job& job, const CrossSectionWork& work) {
  const bool replay_plans = work.replay_history_plans;
  PopulationStore& p = job.population;
  const JobSettings& js = job.settings;
  MatchFrame f;
  f.X = nint(job.options.DemographicOptions(6) + 1);
  f.stored_draws = js.innovations_from_base_files == 1 || js.innovations_from_simulation == 1;
  f.compare = job.options.DemographicOptions(2) < 0.5 && !f.stored_draws;
  f.R = p.reference_period;
  FamilyHistoryTarget target;
  target.children.resize(static_cast<std::size_t>(f.X));
  target.compare = f.compare;
  target.penalty = job.options.DemographicOptions(6) + 10;
  FamilyHistorySearchWork search;
  search.replay_plans = replay_plans;
  FamilyHistoryBatch batch(std::max(work.family_history_batch_rows, 1));
  auto finish = [&](std::int32_t row, const PreparedFamilyHistory& prepared) {
    finish_matched_row(job, f, row, prepared);
  };
  auto prepare = [&](std::int32_t row, PreparedFamilyHistory& prepared) {
    if (!(p.age(row, f.R) > 0.5)) return false;
    prepared.target.compare = f.compare;
    prepared.target.penalty = target.penalty;
    prepared.target.children.resize(static_cast<std::size_t>(f.X));
    read_target(job, row, prepared.target);
    prepare_family_history(job, row, current_history_index(job, row), f.R, prepared.target,
                           prepared);
    return true;
  };
  int not_captured = 0;
  // The search is the long part of the initialisation on a large job: a dot
  // per tenth of the rows, on one line, shows it is going on.
  const bool show = js.progress_messages_on == 1 && p.unit_count > 0;
  int tenths_shown = 0;
  if (show) job.console().text("matching the starting cross-section's family histories");
  for (std::int32_t e = 1; e <= p.unit_count;) {
    while (show && tenths_shown < 10 &&
           static_cast<std::int64_t>(e - 1) * 10 >= static_cast<std::int64_t>(tenths_shown + 1) * p.unit_count) {
      job.console().text(".");
      ++tenths_shown;
    }
    if (!(p.age(e, f.R) > 0.5)) {
      ++e;
      continue;
    }
    PreparedFamilyHistory* prepared = nullptr;
    if (replay_plans) {
      if (!batch.covers(e)) batch.start(e, p.unit_count, finish, prepare);
      prepared = batch.take(e);
    }
    try {
      e = match_row(job, f, e, prepared, batch, target, search, not_captured);
    } catch (...) {
      if (show) job.console().line("");  // a stop's lines start on a line of their own
      throw;
    }
  }
  finish_pending(job, f, batch);
  if (show) {
    for (; tenths_shown < 10; ++tenths_shown) job.console().text(".");
    job.console().line(" ");
  }
  return not_captured;
}

void clear_observed(Job& job) {
  PopulationStore& p = job.population;
  Innovations& in = job.innovations;
  const int X = in.children_by_age.extent(3);
  for (std::int32_t r = 1; r <= p.unit_count; ++r) {
    if (!(p.age(r, p.reference_period) > 0.5)) continue;
    // At the last age the observed index is the current one, which now holds
    // the matched household.
    const int o = observed_history_index(job, r);
    if (o == current_history_index(job, r)) continue;
    table_at(in.adults_by_age, "adults_by_age", r, o) = 0;
    for (int j = 1; j <= X; ++j) in.children_by_age(r, o, j) = 0;
  }
}

void link_children_to_rows(Job& job) {
  PopulationStore& p = job.population;
  const int places = job.settings.child_place_count;
  const std::int32_t n = p.unit_count;
  // Every row by its person number and then its row: the first row after i
  // with a number is the first entry at or after (number, i + 1).
  std::vector<std::pair<int, std::int32_t>> by_number(static_cast<std::size_t>(std::max(n, 0)));
  parallel_for(1, n + 1, Schedule::kStatic, [&](int, std::int64_t j) {
    by_number[static_cast<std::size_t>(j - 1)] = {nint(p.psnno(j)), static_cast<std::int32_t>(j)};
  });
  std::sort(by_number.begin(), by_number.end());
  parallel_for(1, n + 1, Schedule::kDynamic, [&](int, std::int64_t i64) {
    const auto i = static_cast<std::int32_t>(i64);
    for (int k = 1; k <= places; ++k) {
      if (!(p.nk_psnno(i, k) > 0.5) || p.child_link(i, k) != 0) continue;
      const int wanted = nint(p.nk_psnno(i, k));
      const auto at = std::lower_bound(by_number.begin(), by_number.end(),
                                       std::pair<int, std::int32_t>{wanted, i + 1});
      if (at != by_number.end() && at->first == wanted) p.child_link(i, k) = at->second;
    }
  });
}

// The saved set's ben_unit file in the form its header names; a set whose
// header can no longer be read (the load read it) is named in both forms.
std::string saved_ben_unit_file(const std::filesystem::path& set) {
  try {
    const ReferencePopulationBounds header = read_reference_population_bounds(set);
    return saved_file_path(set, "ben_unit", storage_form_of_flag(header.storage_flag)).string();
  } catch (const FatalStop&) {
    return (set / "ben_unit").string() + ".csv or .uft";
  }
}

// A row of two adults whose unit identifier no other row holds: the spouse
// search's own lines, then where the value came from (the saved set's
// ben_unit file when the population was loaded from one, whose year columns
// are the store's).
[[noreturn]] void stop_at_row_without_partner(const Job& job, std::int32_t period, std::int32_t row) {
  const PopulationStore& p = job.population;
  const int year = nint(job.options.SimulationFrameOptions(3)) - p.reference_period + period;
  const std::string value = format("ben_unit %g, which no other row holds that year", p.ben_unit(row, period));
  std::vector<std::string> lines{"problem in identifying spouse of benefit unit reference person",
                                 kContactSupport, std::to_string(row)};
  if (!starting_cross_section_in_store(job))
    lines.push_back(format("\"%s\", row %d, year %d (column %d): %s",
                           saved_ben_unit_file(job.settings.base_files_directory).c_str(), row, year,
                           period, value.c_str()));
  else
    lines.push_back(format("row %d of the population in %d: %s", row, year, value.c_str()));
  lines.push_back(format("expected a partner row with the same ben_unit (the psnno of the unit's reference "
                         "adult), as the row's na is %g",
                         p.na(row, period)));
  fatal_stop(lines);
}

}  // namespace

void link_spouses_in_period(Job& job, std::int32_t period) {
  PopulationStore& p = job.population;
  const std::int32_t n = p.unit_count;
  SpouseIndex index;
  index.build(p, period, n);
  // Phase 1 (parallel): each row finds its own partner; phase 2 (row order):
  // both directions are written, so every link is written by one thread once.
  std::vector<std::int32_t> found(static_cast<std::size_t>(n), 0);
  parallel_for(1, n + 1, Schedule::kDynamic, [&](int, std::int64_t i64) {
    const auto i = static_cast<std::int32_t>(i64);
    if (!(p.na(i, period) > 1.5) || p.spouse_link(i, period) != 0) return;
    std::int32_t j = 0, not_found = 0;
    SPOUSE_FIND(job, index, i, j, &not_found);
    found[static_cast<std::size_t>(i - 1)] = not_found ? -1 : j;
  });
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t j = found[static_cast<std::size_t>(i - 1)];
    // The lowest such row is named, at any number of threads.
    if (j < 0) stop_at_row_without_partner(job, period, i);
    if (j == 0) continue;
    p.spouse_link(i, period) = j;
    p.spouse_link(j, period) = i;
  }
}

void DEMOG_PREALLOCATE(Job& job, CrossSectionWork& work, std::int32_t period_by_period,
                       std::int32_t& row_count) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const JobSettings& js = job.settings;
  CrossSectionStatus& status = work.status;
  status.capture_flag = 1;
  status.store_full = 0;
  status.last_full_year = 0;
  row_count = p.unit_count;
  job.run.uniform_generator.reseed();
  const int b =
      p.reference_period + js.demographic_projection_start_year - nint(o.SimulationFrameOptions(3));

  if (!(o.ModelOptions(18) > 0.5)) {
    composition_from_tables(job, b);
    status.capture_flag = 0;
    return;
  }

  int not_captured = 0;
  if (starting_cross_section_in_store(job)) {
    not_captured = match_family_histories(job, work);
    clear_observed(job);
    for (int t = 1; t <= p.reference_period; ++t)
      update_household_composition_and_eqscales(job, t, p.unit_count);
  }
  if (p.spouse_link.present()) {
    link_spouses_in_period(job, p.reference_period);
    for (int t = p.reference_period + 1; t <= b && t <= p.years_held; ++t)
      link_spouses_in_period(job, t);
  }
  if (b < p.years_held && period_by_period == 0) {
    for (int d = std::max(b, 1); d <= p.years_held - 1; ++d) {
      generate_cross_section_births_and_couples(job, work, d, row_count);
      update_household_composition_and_eqscales(job, d + 1, row_count);
      p.unit_count = row_count;
    }
  }
  if (p.child_link.present() && p.nk_psnno.present()) link_children_to_rows(job);

  if (not_captured >= 1 && job.run.mpi_rank == 0) {
    char share[32];
    std::snprintf(share, sizeof share, "%7.4f",
                  static_cast<double>(not_captured) / std::max(p.unit_count, 1));
    std::string text = std::string("proportion of population not captured = ") + share;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    status.capture_message = text;
    job.console().line(text);
  } else {
    status.capture_flag = 0;
  }
}
