/*
 * Finds, for each unit in the chosen window, the resource change that matches its base-population
 * value, then averages the answers by age and rank tenth. The entry point freezes a frame from the
 * current job, then makes one pass, or one per policy segment with another job's options and grid
 * loaded over the shared job. A pass gathers valuations, solves them and writes one row per unit
 * into the base's array. That array and the outcome vector are shared by all passes, so later
 * passes overwrite earlier answers. Tabulation and counting run last, after the current job's
 * configuration is back.
 */
#include "analysis/compensating_variations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/compensating_variation_evaluator.h"
#include "analysis/compensating_variation_state.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "decisions/grid/axes_su.h"
#include "jobs/load_job.h"
#include "numerics/age_year_pension_ages.h"

namespace {

constexpr int kLastYear = 99999;
constexpr int kFirstValueColumn = 161;  // + tenth

// Turns a calendar year into a 1-based entry of the series: with a first series year of 1980, 2005
// is entry 26. The subtraction is done in 64 bits so that an extreme year option cannot overflow
// before the range test. An entry of 0 stops the run because the caller divides one entry by
// another.
double price_index(const Job& job, int year, const char* which) {
  const Vec1<double>& index = job.derived.MacroYearSeries(6);
  const std::int64_t entry = static_cast<std::int64_t>(year) - job.derived.first_series_year + 1;
  if (entry < 1 || entry > index.size() || !(index(entry) != 0.0))
    fatal_stop({format("the compensating variations need the price index of %s %d", which, year),
                format("the price index runs from %d to %lld and may not be 0",
                       job.derived.first_series_year,
                       static_cast<long long>(job.derived.first_series_year + index.size() - 1))});
  return index(entry);
}

// What the stage reads once, from the current job, at its start.
struct StageFrame {
  double price_factor = 1.0;  // F
  bool cohort_window = true;
  int window_birth_year = 0;
  int window_column = 0;
  int unit_count = 0;  // u0
};

// Must run before any comparison job is loaded, since a load replaces the options read here. The
// price factor is the index of the model base year over that of the price year: 100 / 125 gives
// 0.8, and an answer of 800 is later stored as 800 / 0.8 = 1000.
StageFrame stage_frame(const Job& job) {
  const JobOptions& o = job.options;
  StageFrame f;
  f.price_factor = price_index(job, nint(o.ModelOptions(12)), "the model base year (ModelOptions 12)") /
                   price_index(job, nint(o.SimulationFrameOptions(8)),
                               "the simulation's price year (SimulationFrameOptions 8)");
  // AnalysisOptions 38 has two readings. Below 0.5 in element 36 it is a birth year and the window
  // follows that cohort through its years; otherwise it is a calendar year and the window is one
  // column. With 2010, a first simulated year of 2005 and reference period 1, that column is 6.
  f.cohort_window = o.AnalysisOptions(36) < 0.5;
  f.window_birth_year = nint(o.AnalysisOptions(38));
  f.window_column = nint(o.AnalysisOptions(38) - o.SimulationFrameOptions(3)) +
                    job.population.reference_period;
  f.unit_count = job.population.unit_count;
  return f;
}

// The job-wide records a comparison-job reload replaces, kept to be put back.
struct JobConfiguration {
  JobOptions options;
  JobSettings settings;
  WarningLog warnings;  // a reload's option rules start a new log
  DerivedParameters derived;
  MigrationTables migration;
  Array3<double> pension_contribution_data;
  Array2<double> health_pair_table;
  Array2<double> pension_revaluation_factors;
  Array2<std::int32_t> cohort_education_counts;
  StateGrid state_grid;
  std::filesystem::path job_directory, grids_directory;
  std::vector<int> reload_warnings;

  explicit JobConfiguration(const Job& job)
      : options(job.options),
        settings(job.settings),
        warnings(job.warnings),
        derived(job.derived),
        migration(job.migration),
        pension_contribution_data(job.pension_contribution_data),
        health_pair_table(job.health_pair_table),
        pension_revaluation_factors(job.pension_revaluation_factors),
        cohort_education_counts(job.cohort_education_counts),
        state_grid(job.state_grid),
        job_directory(job.run.job_directory),
        grids_directory(job.run.grids_directory) {}

  // The warnings of the reload just made (a reload starts a log of its own),
  // for the current job's report.
  void keep_reload_warnings(const Job& job) {
    for (const int code : job.warnings.codes()) reload_warnings.push_back(code);
  }

  // Moves the saved records out, so it can be called once only, and nothing may read this object's
  // options or settings afterwards.
  void restore(Job& job) {
    job.options = std::move(options);
    job.settings = std::move(settings);
    // The log goes back before the loop below, which would otherwise append to the log of the last
    // reload.
    job.warnings = std::move(warnings);
    // Each code the reloads logged joins the current job's report once; a
    // code the current job logged itself is not repeated.
    for (const int code : reload_warnings) {
      // Read afresh for each code, so that a code appended a moment ago is found and two reloads
      // with the same warning add it once.
      const auto held = job.warnings.codes();
      if (std::find(held.begin(), held.end(), code) == held.end())
        job.warnings.append_warning(code);
    }
    job.derived = std::move(derived);
    job.migration = std::move(migration);
    job.pension_contribution_data = std::move(pension_contribution_data);
    job.health_pair_table = std::move(health_pair_table);
    job.pension_revaluation_factors = std::move(pension_revaluation_factors);
    job.cohort_education_counts = std::move(cohort_education_counts);
    job.state_grid = std::move(state_grid);
    job.run.job_directory = std::move(job_directory);
    job.run.grids_directory = std::move(grids_directory);
  }
};

// The units of a comparison job's pass are the rows of the current job's
// population, and its tables the current job's ages.
void check_comparison_job(const Job& job, const std::string& name, const JobConfiguration& current) {
  const OptionRecord& mo = job.options.ModelOptions;
  const OptionRecord& own = current.options.ModelOptions;
  const std::string head = "the comparison job \"" + name + "\" cannot value the units of job \"" +
                           current.settings.job_name + "\":";
  if (nint(mo(6)) != nint(own(6)) || nint(mo(7)) != nint(own(7)))
    fatal_stop({head, format("its life course runs from age %d to %d (ModelOptions elements 6 "
                             "and 7), expected ages %d to %d as in the current job",
                             nint(mo(6)), nint(mo(7)), nint(own(6)), nint(own(7)))});
  if (job.settings.population_size != current.settings.population_size)
    fatal_stop({head, format("its population size is %d (SimulationFrameOptions element 2 or the "
                             "starting records), expected %d as in the current job",
                             job.settings.population_size, current.settings.population_size)});
}

// The order matters: the axes are built from the options just loaded, and the unit count is set
// after the load so that the pass runs over the current job's rows.
void load_comparison_job(Job& job, const std::string& name, int unit_count) {
  load_job(job, name, kComparisonReload, false);
  AXES_SU(job);
  job.population.unit_count = unit_count;
}

// One valuation of a pass: unit i in year column t, valued as `member`.
struct Valuation {
  int unit = 0, column = 0, year = 0;
  ValuedMember member;
  double target = 0.0;
  double cv = 0.0;
  CompensatingVariationOutcome outcome = CompensatingVariationOutcome::kRoot;
};

// Make a new one for each loaded job: the work area and state buffer belong to the pass, so
// nothing read from one job's grids carries over to the next.
class Pass {
 public:
  // `outcomes`: of the answer stored for each unit (index = row), kept across
  // the passes of the policy segments.
  Pass(Job& job, const StageFrame& f, const DecileRanking& ranking, BasePopulation& base,
       std::vector<CompensatingVariationOutcome>& outcomes)
      : job_(job), f_(f), ranking_(ranking), base_(base), outcomes_(outcomes) {}

  // Values every unit of the window in the calendar years first..last with
  // the grids of the job loaded now; returns the unit years that the base
  // does not hold.
  int run(int first_year, int last_year) {
    int skipped = 0;
    std::vector<Valuation> valuations = gather(first_year, last_year, skipped);
    // Valued in ascending periods of the valued members, so that each slice
    // is read once; stored in the order of the units' own periods, so that
    // a unit's row keeps its oldest valued age.
    std::vector<std::size_t> order(valuations.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return valuations[a].member.period < valuations[b].member.period;
    });
    value(valuations, order);
    store(valuations);
    return skipped;
  }

 private:
  // Periods form the outer loop, so the list comes out in ascending own period. `store` relies on
  // this order. Adds to `skipped` instead of setting it.
  std::vector<Valuation> gather(int first_year, int last_year, int& skipped) {
    const PopulationStore& s = job_.population;
    std::vector<Valuation> valuations;
    const PersonRows rows = rows_of_persons(s);
    for (int p = 1; p <= job_.settings.age_count; ++p) {
      for (int i = 1; i <= s.unit_count; ++i) {
        std::int32_t age = 0, year = 0, dy = 0, rule = 0;
        AgeYearOptionalOutputs out;
        out.years_since_first_simulated = &dy;
        out.state_pension_age_rule = &rule;
        derive_age_year_and_pension_ages(job_, p, s.bcohort(i), age, year, out);
        // The column follows from the years since the first simulated one: with reference period
        // 1, a distance of 4 is column 5. Both branches below test it against the columns held
        // before any array is read at it.
        const int t = dy + s.reference_period;
        if (f_.cohort_window) {
          if (ranking_.birth_year[static_cast<std::size_t>(i)] != f_.window_birth_year) continue;
          if (t < 1 || t > s.years_held) continue;
        } else {
          if (t != f_.window_column || t < 1 || t > s.years_held) continue;
        }
        // Both ends are inclusive. With ascending segment bounds a unit year falls into one
        // segment, so it is neither valued nor counted as skipped twice.
        if (year < first_year || year > last_year) continue;
        if (!(s.age(i, t) > 0.1)) continue;
        // Looked up after the window, segment and age tests, so `skipped` counts only unit years
        // that would otherwise have been valued.
        const int base_column = base_.column_of_year(year);
        if (base_column == 0) {
          ++skipped;
          continue;
        }
        Valuation v;
        v.unit = i;
        v.column = t;
        v.year = year;
        v.member = valued_member(job_, rows, i, t, {i, p, age, rule});
        // The target stays the unit's own base value, even where the state and age come from its
        // reference adult.
        v.target = base_.Val(i, base_column);
        valuations.push_back(v);
      }
    }
    return valuations;
  }

  // Walks the valuations through `order` but writes each answer back to its own place, so the list
  // keeps the order of `gather`.
  void value(std::vector<Valuation>& valuations, const std::vector<std::size_t>& order) {
    const int age_count = job_.settings.age_count;
    const int unit_count = job_.population.unit_count;
    int slice_held = 0, period = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      Valuation& v = valuations[order[k]];
      const ValuedMember& m = v.member;
      // A slice belongs to one period. Without this reset, the first call of a new period would be
      // told that the previous period's slice still applies.
      if (m.period != period) slice_held = 0;
      period = m.period;
      // The row may be the reference adult's, while the column is the unit's own. Both adults are
      // looked up in the same year.
      CompensatingVariationUnit unit{m.row, v.column, m.period, m.age, m.pension_age_rule,
                                     f_.price_factor};
      const int n = build_compensating_variation_state(job_, unit, state_);
      CompensatingVariationCall call;
      call.first_call = k == 0 ? 1 : 0;
      // Raised for the last row at the last period, which a narrow window or segment may not
      // reach. The first call never carries it, so a pass with a single valuation relies on the
      // closing call below.
      call.release = k > 0 && m.row == unit_count && m.period == age_count ? 1 : 0;
      evaluate_compensating_variation(job_, n, m.period, v.target, v.cv, call, slice_held,
                                      state_.data(), v.unit, work_);
      v.outcome = work_.outcome;
    }
    // Closes a pass that ended with a slice still held. It passes no state and discards the
    // result.
    if (work_.held_slice != 0) {
      CompensatingVariationCall close;
      close.release = 1;
      close.skip = 1;
      double unused = 0.0;
      evaluate_compensating_variation(job_, 0, age_count, 0.0, unused, close, slice_held, nullptr,
                                      0, work_);
    }
  }

  // A unit with several valued years is written several times and the last write stays, together
  // with its outcome. The first simulated year, the rate and the weight switch come from the job
  // loaded for the pass, the price factor from the frame.
  void store(const std::vector<Valuation>& valuations) {
    const PopulationStore& s = job_.population;
    const JobOptions& o = job_.options;
    const int first_simulated = nint(o.SimulationFrameOptions(3));
    const double rate = o.SimulationFrameOptions(15);
    Array2<double>& row = base_.compensating_variations;
    for (const Valuation& v : valuations) {
      // At a rate of 0.03, a value of 2010 with 2005 as first simulated year is multiplied by 1.03
      // to the power -5, about 0.863.
      const double discount = std::pow(1.0 + rate, -(v.year - first_simulated));
      row(v.unit, 1) = v.cv / f_.price_factor * discount;
      row(v.unit, 2) = s.age(v.unit, v.column);
      // With ModelOptions 18 on, each adult of a couple weighs 0.5, so that the two together count
      // as one single adult.
      row(v.unit, 3) = o.ModelOptions(18) > 0.5 ? 1.0 / s.na(v.unit, v.column) : 1.0;
      outcomes_[static_cast<std::size_t>(v.unit)] = v.outcome;
    }
  }

  Job& job_;
  const StageFrame& f_;
  const DecileRanking& ranking_;
  BasePopulation& base_;
  std::vector<CompensatingVariationOutcome>& outcomes_;
  CompensatingVariationWork work_;
  std::vector<double> state_;
};

}  // namespace

// Should a person number occur twice, `emplace` keeps the lower row. The clamp keeps a negative
// count from becoming a huge reservation.
PersonRows rows_of_persons(const PopulationStore& s) {
  PersonRows rows;
  rows.reserve(static_cast<std::size_t>(std::max(s.unit_count, 0)));
  for (int r = 1; r <= s.unit_count; ++r) rows.emplace(nint64(s.psnno(r)), r);
  return rows;
}

// Every failed test falls back to `own`, so the caller always gets a usable member. For example,
// person 502 in unit 501 is looked up under 501; if that adult is 45 in the column and
// ModelOptions 6 is 20, the result is that row at period 26.
ValuedMember valued_member(const Job& job, const PersonRows& rows, int i, int t,
                           const ValuedMember& own) {
  const PopulationStore& s = job.population;
  if (!(s.na(i, t) > 1.5)) return own;
  const long long unit = nint64(s.ben_unit(i, t));
  if (unit == nint64(s.psnno(i))) return own;
  const auto found = rows.find(unit);
  if (found == rows.end()) return own;
  const int r = found->second;
  // The adult found must be present in this column and head this same unit in it, as membership is
  // held by year.
  if (!(s.age(r, t) > 0.1) || nint64(s.ben_unit(r, t)) != unit) return own;
  const int period = nint(s.age(r, t) - job.options.ModelOptions(6)) + 1;
  if (period < 1 || period > job.settings.age_count) return own;
  std::int32_t age = 0, year = 0, dy = 0, rule = 0;
  AgeYearOptionalOutputs out;
  out.years_since_first_simulated = &dy;
  out.state_pension_age_rule = &rule;
  derive_age_year_and_pension_ages(job, period, s.bcohort(r), age, year, out);
  // The period was derived from a rounded age, so it is accepted only if it leads back to the same
  // column.
  if (dy + s.reference_period != t) return own;
  return {r, period, age, rule};
}

// With two changes at 2005 and 2010 the segments are 0 to 2004, 2005 to 2009 and 2010 to 99999.
// With no change, the single segment still ends the year before the first bound.
std::vector<PolicySegment> policy_segments(const JobSettings& s) {
  const int n = s.comparison_job_count;
  std::vector<PolicySegment> segments;
  if (n < 0) return segments;
  if (n > 3)
    fatal_stop({format("the job gives %d policy changes (comparison_job_count of its settings)", n),
                "expected at most 3: each change needs its own of the four comparison job names"});
  const auto& Y = s.comparison_job_bounds;
  for (int k = 0; k <= n; ++k) {
    PolicySegment segment;
    segment.first_year = k == 0 ? 0 : Y[static_cast<std::size_t>(k - 1)];
    segment.last_year = k == n ? (k == 0 ? Y[0] - 1 : kLastYear) : Y[static_cast<std::size_t>(k)] - 1;
    // Segment 0 takes the first name whatever the settings say; a later one takes its name only if
    // its setting is on, and otherwise keeps the grids already loaded.
    if (k == 0 || s.comparison_job_setting(k, 2) > 0.5)
      segment.load = s.comparison_job_names[static_cast<std::size_t>(k)];
    segments.push_back(segment);
  }
  return segments;
}

void compute_decile_compensating_variations(Job& job, Array2<double>& differences,
                                            const DecileRanking& ranking, BasePopulation& base) {
  const StageFrame f = stage_frame(job);
  if (base.compensating_variations.extent(1) != f.unit_count ||
      base.compensating_variations.extent(2) != 3)
    internal_error("the base population holds no compensating-variation array of the units");
  int skipped = 0;
  // One element more than there are units, because rows count from 1 and element 0 stays unused.
  std::vector<CompensatingVariationOutcome> outcomes(static_cast<std::size_t>(f.unit_count) + 1,
                                                     CompensatingVariationOutcome::kRoot);
  if (job.options.ModelOptions(40) > 0.1) {
    const std::vector<PolicySegment> segments = policy_segments(job.settings);
    if (!segments.empty()) {
      JobConfiguration current(job);
      // Every comparison job is loaded and checked before the first pass, so a mismatch in the
      // last one stops the run before any unit is valued. The passes below load them again.
      for (const PolicySegment& segment : segments)
        if (!segment.load.empty()) {
          load_job(job, segment.load, kComparisonReload, false);
          check_comparison_job(job, segment.load, current);
        }
      for (const PolicySegment& segment : segments) {
        if (!segment.load.empty()) {
          load_comparison_job(job, segment.load, f.unit_count);
          current.keep_reload_warnings(job);
        }
        skipped += Pass(job, f, ranking, base, outcomes).run(segment.first_year, segment.last_year);
      }
      current.restore(job);
      job.population.unit_count = f.unit_count;
    }
  } else {
    // A job kind that set up no grid before its analyses values on the grid
    // of its own options.
    if (!job.state_grid.built()) AXES_SU(job);
    skipped = Pass(job, f, ranking, base, outcomes).run(0, kLastYear);
  }
  // Runs on the restored options, so the ages and the trimming are the current job's own,
  // whichever jobs did the valuing.
  tabulate_compensating_variations(job, ranking.rank, base.compensating_variations, differences);
  if (skipped > 0)
    job.console().line(format("compensating variations: %d unit years that the base population "
                              "does not hold were left out",
                              skipped));
  CompensatingVariationCounts& counts = base.compensating_variation_counts;
  counts = count_compensating_variation_answers(base.compensating_variations, outcomes);
  // Set after the assignment above, which replaces the whole record.
  counts.unit_years_not_held = skipped;
  if (counts.cut_off() > 0)
    job.console().line(format(
        "compensating variations: %d of %d units reach the base's value nowhere on the range of "
        "resources and take the nearest point: %d the lower bound, %d the upper bound, %d their "
        "own resources (a variation of 0)",
        counts.cut_off(), counts.valued_units, counts.cut_at_lower_bound,
        counts.cut_at_upper_bound, counts.cut_at_own_resources));
}

// `outcomes` needs an element for each row of `cv` plus the unused element 0; a shorter vector
// throws at the `at` call.
CompensatingVariationCounts count_compensating_variation_answers(
    const Array2<double>& cv, const std::vector<CompensatingVariationOutcome>& outcomes) {
  CompensatingVariationCounts counts;
  counts.computed = true;
  for (std::int64_t i = 1; i <= cv.extent(1); ++i) {
    if (!(cv(i, 3) > 0.0)) continue;  // not valued
    ++counts.valued_units;
    switch (outcomes.at(static_cast<std::size_t>(i))) {
      case CompensatingVariationOutcome::kRoot: break;
      case CompensatingVariationOutcome::kCutAtOwnResources: ++counts.cut_at_own_resources; break;
      case CompensatingVariationOutcome::kCutAtLowerBound: ++counts.cut_at_lower_bound; break;
      case CompensatingVariationOutcome::kCutAtUpperBound: ++counts.cut_at_upper_bound; break;
    }
  }
  return counts;
}

namespace {

// "23, 25 to 30 and 41": ascending ages, runs joined.
std::string age_list(const std::vector<int>& ages) {
  std::vector<std::string> runs;
  for (std::size_t k = 0; k < ages.size();) {
    std::size_t end = k;
    while (end + 1 < ages.size() && ages[end + 1] == ages[end] + 1) ++end;
    runs.push_back(end == k ? std::to_string(ages[k]) : format("%d to %d", ages[k], ages[end]));
    k = end + 1;
  }
  std::string text;
  // The last run is joined by "and" without a comma, a single run has no separator, and an empty
  // list gives an empty text.
  for (std::size_t k = 0; k < runs.size(); ++k)
    text += (k == 0 ? "" : k + 1 == runs.size() ? " and " : ", ") + runs[k];
  return text;
}

}  // namespace

// `rank` lists rows from the lowest rank to the highest, and its order alone decides who is
// trimmed and which tenth a unit joins. As a row of `cv` holds one age, a unit counts at one age
// only.
void tabulate_compensating_variations(const Job& job, const std::vector<std::int32_t>& rank,
                                      const Array2<double>& cv, Array2<double>& differences) {
  std::vector<int> too_few;  // ages with 1 to 50 valued units
  const OptionRecord& mo = job.options.ModelOptions;
  for (std::int64_t k = 1; k <= differences.extent(1); ++k)
    for (int j = 1; j <= 10; ++j) differences(k, kFirstValueColumn + j) = 0.0;
  const int first_age = nint(mo(6)), last_age = nint(mo(7));
  std::vector<double> w(static_cast<std::size_t>(cv.extent(1)) + 1, 0.0);
  for (int a = first_age; a <= last_age; ++a) {
    const int k = a - first_age + 1;
    if (k > differences.extent(1)) break;
    int n = 0;
    for (std::int64_t i = 1; i <= cv.extent(1); ++i) {
      w[static_cast<std::size_t>(i)] = nint(cv(i, 2)) == a ? cv(i, 3) : 0.0;
      if (w[static_cast<std::size_t>(i)] > 0.0) ++n;
    }
    if (n <= 50) {
      if (n > 0) too_few.push_back(a);
      continue;
    }
    // Units dropped at each end, at least 1 when trimming is on. With 120 units and 2 percent,
    // floor(2.4) = 2, so units 1, 2, 119 and 120 go; 0.5 percent gives 0 and is raised to 1.
    const int m = mo(66) > 0.5 ? std::max(1, static_cast<int>(std::floor(n * mo(67) / 100.0))) : 0;
    int c = 0;
    double remaining = 0.0;
    for (std::int32_t u : rank) {
      double& weight = w[static_cast<std::size_t>(u)];
      if (!(weight > 0.0)) continue;
      ++c;
      if (c <= m || c >= n - m + 1) weight = 0.0;
      else remaining += weight;
    }
    // If trimming removed every unit this is 0, but the loop below then skips every weight and
    // never divides by it.
    const double P = remaining / 10.0;
    double C = 0.0;
    for (std::int32_t u : rank) {
      const double weight = w[static_cast<std::size_t>(u)];
      if (!(weight > 0.0)) continue;
      C += weight;
      // The running weight includes the unit itself. With 100 weights of 1, P is 10: the ninth
      // unit gives 0.9 and tenth 1, the tenth gives 1.0 and tenth 2, and the last gives 10, which
      // the cap keeps in tenth 10.
      const int j = std::min(static_cast<int>(std::floor(C / P)) + 1, 10);
      // The divisor is a tenth of the total weight, not the weight that landed in this column, so
      // the ten columns add up to ten times the weighted mean of the age.
      differences(k, kFirstValueColumn + j) += cv(u, 1) * weight / P;
    }
  }
  // Tenths of 50 units or fewer would each rest on a handful of answers.
  if (!too_few.empty())
    job.run.console.line("compensating variations: the ages " + age_list(too_few) +
                         " hold 50 or fewer valued units each and are left at 0");
}
