#include "analysis/decile_analysis.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/analysis_output.h"
#include "analysis/compensating_variations.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "core/ordered_parallel_for.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/ranking.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStatistics = 17;
constexpr int kTenths = 10;
constexpr int kBoundaryColumn = 171;  // + tenth

int statistic_column(int statistic, int tenth) { return 1 + kTenths * (statistic - 1) + tenth; }

// The frame of the analysis: column t of the store is calendar year
// first_simulated_year - reference_period + t.
struct DecileFrame {
  int rows = 0;
  int years = 0;  // T
  int reference_period = 0;
  int first_simulated_year = 0;  // NINT of SimulationFrameOptions element 3
  double first_simulated_real = 0.0;
  double year_rate = 0.0;  // SimulationFrameOptions element 15
  int age_count = 0;
  double first_age = 0.0;  // ModelOptions element 6

  explicit DecileFrame(const Job& job) {
    const JobOptions& o = job.options;
    rows = job.population.unit_count;
    years = job.population.years_held;
    reference_period = job.population.reference_period;
    first_simulated_real = o.SimulationFrameOptions(3);
    first_simulated_year = nint(first_simulated_real);
    year_rate = o.SimulationFrameOptions(15);
    age_count = job.settings.age_count;
    first_age = o.ModelOptions(6);
  }
  int year_of_column(int column) const { return first_simulated_year - reference_period + column; }
  double year_factor(int year) const {
    return std::pow(1.0 + year_rate, -(year - first_simulated_year));
  }
  int age_index(double age) const { return nint(age - first_age + 1.0); }
};

// The calendar year in which a row of cohort position `cohort` is at age
// index `age_idx`.
int year_at_age(const Job& job, int age_idx, double cohort) {
  std::int32_t age = 0, year = 0;
  derive_age_year_and_pension_ages(job, age_idx, cohort, age, year);
  return year;
}

void find_birth_years(const Job& job, const DecileFrame& f, DecileRanking& r) {
  const PopulationStore& s = job.population;
  r.birth_year.assign(static_cast<std::size_t>(f.rows) + 1, 0);
  r.in_window.assign(static_cast<std::size_t>(f.rows) + 1, 0);
  for (int row = 1; row <= f.rows; ++row) {
    for (int t = 1; t <= f.years; ++t) {
      if (s.age(row, t) > 0.5) {
        r.birth_year[row] = t - f.reference_period + nint(f.first_simulated_real - s.age(row, t));
        r.in_window[row] = 1;  // present at all; the window test follows
        break;
      }
    }
  }
}

// The analysed columns c1..c2 and the birth-year window; false when the
// calendar-year window holds no year of the simulation.
bool choose_window(Job& job, const DecileFrame& f, DecileRanking& r, int& c1, int& c2) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  int first_birth = 0, last_birth = 10000;
  if (ao(36) < 0.5) {
    c1 = 1;
    c2 = f.years;
    first_birth = nint(ao(38));
    last_birth = nint(ao(39));
  } else {
    c1 = nint(ao(38) - f.first_simulated_real) + f.reference_period;
    c2 = nint(ao(39) - f.first_simulated_real) + f.reference_period;
    if (std::max(c1, 1) > std::min(c2, f.years)) {
      job.console().line("no cross-sections to be considered for decile analysis");
      job.console().line("covered by simulated data - decile analysis skipped");
      return false;
    }
    if (c1 < 1) {
      job.console().line("some of the oldest cross-sections considered for decile");
      job.console().line("analysis not covered by simulated data - analysis constrained");
      c1 = 1;
    }
    if (c2 > f.years) {
      job.console().line("some of the youngest cross-sections considered for decile");
      job.console().line("analysis not covered by simulated data - analysis constrained");
      c2 = f.years;
    }
  }
  for (int row = 1; row <= f.rows; ++row)
    r.in_window[row] =
        r.in_window[row] && r.birth_year[row] >= first_birth && r.birth_year[row] <= last_birth;
  return true;
}

// Mean over the years of X / eqs times the year factor, in the years the
// store's age is above 0.1; X is the store's or the base's net income.
void compute_ranking_income(const Job& job, const DecileFrame& f, const BasePopulation* base,
                            int c1, int c2, DecileRanking& r) {
  const PopulationStore& s = job.population;
  r.ranking_income.resize(std::max(f.rows, 0), 2);
  // Each row's mean is its own sum over its years in order; the rows run in
  // parallel, in blocks of rows, and a stop is that of the first row in order.
  constexpr int kRowsPerItem = 256;
  const int items = (std::max(f.rows, 0) + kRowsPerItem - 1) / kRowsPerItem;
  for (int p = 1; p <= (base ? 2 : 1); ++p) {
    parallel_for_first_failure_in_order(0, items, [&](int, std::int64_t item) {
      const int first_row = static_cast<int>(item) * kRowsPerItem + 1;
      const int last_row = std::min(first_row + kRowsPerItem - 1, f.rows);
      for (int row = first_row; row <= last_row; ++row) {
        if (!r.in_window[row]) continue;
        double sum = 0.0;
        int count = 0;
        auto add = [&](int t, double x) {
          if (!(s.age(row, t) > 0.1)) return;
          if (!(s.eqs(row, t) != 0.0))
            fatal_stop({format("row %d of the simulated population has an equivalence scale of %g "
                               "in %d while present",
                               row, s.eqs(row, t), f.year_of_column(t)),
                        "expected a scale other than 0 to rank the units by equivalised income"});
          const int year = year_at_age(job, f.age_index(s.age(row, t)), s.bcohort(row));
          sum += x / s.eqs(row, t) * f.year_factor(year);
          ++count;
        };
        if (p == 1) {
          for (int t = c1; t <= c2; ++t) add(t, s.net(row, t));
        } else {
          for (int t : r.common_columns)
            add(t, base->net(row, base->column_of_year(f.year_of_column(t))));
        }
        if (count > 0) r.ranking_income(row, p) = sum / count;
      }
    });
  }
}

void rank_units(const DecileFrame& f, DecileRanking& r) {
  SortRankVectors v;
  v.sort_vector.resize(std::max(f.rows, 0));
  v.rank_vector.resize(std::max(f.rows, 0));
  for (int row = 1; row <= f.rows; ++row) v.sort_vector(row) = r.ranking_income(row, 1);
  if (f.rows > 0) rank_sort_vector(v, f.rows);
  r.rank.assign(static_cast<std::size_t>(f.rows), 0);
  for (int k = 1; k <= f.rows; ++k) r.rank[static_cast<std::size_t>(k - 1)] = v.rank_vector(k);
}

// One row's values at an age.
struct Observation {
  double weight = 0.0;
  double values[kStatistics] = {};
};

// What one thread holds while it tabulates an age: one observation per row
// observed at the age (the row's last year there), in bucket order, the row
// of each, and their positions in rank order. Sized once per thread for the
// largest age.
struct AgeWork {
  std::vector<Observation> observations;
  std::vector<int> rows;
  std::vector<int> ordered;
};

// The (row, column) pairs of each age index, in the scan order of rows and,
// within a row, of the common years: recording them in this order gives the
// same overwrites and the same weight sums as a scan of every row and year
// for every age.
struct AgeBuckets {
  std::vector<int> start;  // age_count + 2
  std::vector<std::pair<int, int>> entries;
};

class PopulationTable {
 public:
  PopulationTable(const Job& job, const DecileFrame& f, const DecileRanking& r,
                  const BasePopulation* base)
      : job_(job),
        f_(f),
        r_(r),
        base_(base),
        rank_position_(static_cast<std::size_t>(f.rows) + 1, 0) {
    for (std::size_t k = 0; k < r.rank.size(); ++k) rank_position_[r.rank[k]] = static_cast<int>(k);
    const PopulationStore& s = job.population;
    const bool committed = job.options.PolicyParameters(10) > 0.5;
    if (!base_) {
      consumption_.resize(std::max(f.rows, 0), std::max(f.years, 0));
      parallel_for(1, f.years + 1, Schedule::kStatic, [&](int, std::int64_t t) {
        for (int row = 1; row <= f.rows; ++row) {
          double c = s.cons(row, t);
          if (committed)
            c += s.comexcc(row, t) + s.comexhl(row, t) + s.comexhs(row, t) + s.comexot(row, t);
          consumption_(row, t) = c;
        }
      });
    }
  }

  // The ages are independent items: each works over its own rows into its
  // own row of the table, on its thread's arrays; a stop is that of the first
  // age in order, as when the ages run in turn.
  Array2<double> tabulate() {
    Array2<double> table(std::max(f_.age_count, 0), kDecileColumns);
    bucket_by_age();
    std::size_t largest = 0;
    for (int k = 1; k <= f_.age_count; ++k)
      largest =
          std::max(largest, static_cast<std::size_t>(buckets_.start[k + 1] - buckets_.start[k]));
    std::vector<AgeWork> work(static_cast<std::size_t>(max_threads()));
    for (AgeWork& w : work) {
      w.observations.reserve(largest);
      w.rows.reserve(largest);
      w.ordered.reserve(largest);
    }
    parallel_for_first_failure_in_order(1, f_.age_count + 1, [&](int thread, std::int64_t age_idx) {
      tabulate_age(static_cast<int>(age_idx), table, work[static_cast<std::size_t>(thread)]);
    });
    return table;
  }

 private:
  // The population's own age of a row in a population-1 column.
  double own_age(int row, int t) const {
    if (!base_) return job_.population.age(row, t);
    return base_->age(row, base_->column_of_year(f_.year_of_column(t)));
  }

  void bucket_by_age() {
    buckets_.start.assign(static_cast<std::size_t>(f_.age_count) + 2, 0);
    std::vector<std::pair<int, int>> all;
    for (int row = 1; row <= f_.rows; ++row) {
      if (!r_.in_window[row]) continue;
      for (int t : r_.common_columns) {
        const int k = f_.age_index(own_age(row, t));
        if (k < 1 || k > f_.age_count) continue;
        all.emplace_back(row, t);
        ++buckets_.start[k + 1];
      }
    }
    for (int k = 1; k <= f_.age_count; ++k) buckets_.start[k + 1] += buckets_.start[k];
    buckets_.entries.resize(all.size());
    std::vector<int> next(buckets_.start);
    for (const auto& [row, t] : all)
      buckets_.entries[static_cast<std::size_t>(next[f_.age_index(own_age(row, t))]++)] = {row, t};
  }

  void record(int row, int t, int age_idx, double& weight_sum, double& largest,
              Observation& obs) const {
    const PopulationStore& s = job_.population;
    const JobOptions& o = job_.options;
    double na, age, Val, leis, emp1, emp2, net, prett, labinc, cons, w2, w, pp;
    int year;
    if (!base_) {
      na = s.na(row, t);
      age = s.age(row, t);
      Val = s.Val(row, t);
      leis = s.leis(row, t);
      emp1 = s.emp1(row, t);
      emp2 = s.emp2(row, t);
      net = s.net(row, t);
      prett = s.prett(row, t);
      labinc = s.labinc(row, t);
      cons = consumption_(row, t);
      w2 = s.w2(row, t);
      w = s.w(row, t);
      pp = s.PPcont.present() ? s.PPcont(row, t) : 0.0;
      year = year_at_age(job_, age_idx, s.bcohort(row));
    } else {
      const int j = base_->column_of_year(f_.year_of_column(t));
      na = base_->na(row, j);
      age = base_->age(row, j);
      Val = base_->Val(row, j);
      leis = base_->leis(row, j);
      emp1 = base_->emp1(row, j);
      emp2 = base_->emp2(row, j);
      net = base_->net(row, j);
      prett = base_->prett(row, j);
      labinc = base_->labinc(row, j);
      cons = base_->spending(row, j);
      w2 = base_->w2(row, j);
      w = base_->w(row, j);
      pp = base_->has_PPcont ? base_->PPcont(row, j) : 0.0;
      year = base_->header.first_year + j - 1;
    }
    const double factor = f_.year_factor(year);
    const double weight = o.ModelOptions(18) > 0.5 ? 1.0 / na : 1.0;
    double pension = pp * factor;
    if (age >= nint(s.prec(row, 1))) {
      const int at = year_at_age(job_, age_idx, s.bcohort(row));
      const Array2<double>& annuity = job_.derived.AgeYearDemographicProfiles(2);
      const std::int64_t column =
          static_cast<std::int64_t>(at) - job_.derived.first_series_year + 1;
      if (age_idx > annuity.extent(1) || column < 1 || column > annuity.extent(2))
        fatal_stop(
            {format("the decile analysis needs the annuity factor of age index %d in %d,", age_idx,
                    at),
             format("but the table holds %lld ages and %lld years from %d",
                    static_cast<long long>(annuity.extent(1)),
                    static_cast<long long>(annuity.extent(2)), job_.derived.first_series_year)});
      pension = pension / job_.settings.pension_scale_value * annuity(age_idx, column);
    }
    const int employed = (emp1 >= 0.995 ? 1 : 0) + (emp2 >= 0.995 ? 1 : 0);
    obs.weight = weight;
    double* v = obs.values;
    v[0] = na;
    v[1] = cons * factor;
    v[2] = leis;
    v[3] = employed > 0 ? 1.0 : 0.0;
    v[4] = na < 1.5 ? employed : 0.5 * employed;
    v[5] = labinc * factor;
    v[6] = pension;
    v[7] = pension > 0.0001 ? 1.0 : 0.0;
    v[8] = prett * factor;
    v[9] = net * factor;
    v[10] = w < 0.0 ? -w * factor : 0.0;
    v[11] = w < 0.0 ? 1.0 : 0.0;
    v[12] = w >= 0.0 ? w * factor : 0.0;
    v[13] = (w2 - w) * factor;
    v[14] = w2 * factor;
    v[15] = r_.ranking_income(row, base_ ? 2 : 1);
    v[16] = Val;
    weight_sum += weight;
    largest = std::max(largest, weight);
  }

  void tabulate_age(int age_idx, Array2<double>& table, AgeWork& w) const {
    double weight_sum = 0.0, largest = 0.0;
    // The entries of a row stand together in its bucket: a row recorded in
    // two years is one observation, of its last year, and both years count
    // in the sums that admit the age.
    w.observations.clear();
    w.rows.clear();
    for (int e = buckets_.start[age_idx]; e < buckets_.start[age_idx + 1]; ++e) {
      const int row = buckets_.entries[e].first;
      if (w.rows.empty() || w.rows.back() != row) {
        w.rows.push_back(row);
        w.observations.emplace_back();
      }
      record(row, buckets_.entries[e].second, age_idx, weight_sum, largest, w.observations.back());
    }
    // The rows observed at the age in rank order: the walks below visit
    // exactly the rows of positive weight of a walk over every row, in the
    // same order.
    w.ordered.resize(w.rows.size());
    for (std::size_t k = 0; k < w.ordered.size(); ++k) w.ordered[k] = static_cast<int>(k);
    std::sort(w.ordered.begin(), w.ordered.end(),
              [&](int a, int b) { return rank_position_[w.rows[a]] < rank_position_[w.rows[b]]; });
    std::vector<Observation>& observations = w.observations;
    int n = 0;
    for (int k : w.ordered)
      if (observations[k].weight > 0.0) ++n;
    if (!((weight_sum / 20.0 > largest && largest > 0.1) || n > 100)) return;

    const OptionRecord& mo = job_.options.ModelOptions;
    const int m = mo(66) > 0.5 ? std::max(1, static_cast<int>(std::floor(n * mo(67) / 100.0))) : 0;
    table(age_idx, 1) = n - 2 * m;
    if (m > 0) {
      int c = 0;
      for (int k : w.ordered) {
        if (!(observations[k].weight > 0.0)) continue;
        ++c;
        if (c <= m || c >= n - m + 1) observations[k].weight = 0.0;
      }
    }
    double remaining = 0.0;
    for (int k : w.ordered)
      if (observations[k].weight > 0.0) remaining += observations[k].weight;
    const double T10 = remaining / 10.0;

    double sums[kTenths + 1][kStatistics] = {};
    double C = 0.0, W = 0.0;
    int J = 1;
    auto close = [&](int tenth, int row) {
      table(age_idx, kBoundaryColumn + tenth) = r_.ranking_income(row, 1);
      for (int stat = 1; stat <= kStatistics; ++stat)
        table(age_idx, statistic_column(stat, tenth)) = sums[tenth][stat - 1] / W;
    };
    for (int k : w.ordered) {
      const Observation& obs = observations[k];
      const int row = w.rows[k];
      const double weight = obs.weight;
      if (!(weight > 0.0)) continue;
      C += weight;
      const int q = std::min(static_cast<int>(std::floor(C / T10)) + 1, kTenths);
      for (int stat = 0; stat < kStatistics; ++stat) sums[q][stat] += weight * obs.values[stat];
      if (q > J) {
        close(J, row);
        J = q;
        W = weight;
      } else {
        W += weight;
      }
      if (C - 10.0 * T10 > -1e-5) close(J, row);
    }
  }

  const Job& job_;
  const DecileFrame& f_;
  const DecileRanking& r_;
  const BasePopulation* base_;
  Array2<double> consumption_;
  std::vector<int> rank_position_;  // 0-based position of each row in the rank order
  AgeBuckets buckets_;
};

constexpr const char* kDecileWorkbook = "analysis_dec.xls";
constexpr const char* kDecileCsv[] = {"analysis_dec1.csv", "analysis_dec2.csv",
                                      "analysis_dec_cv_counts.csv"};

// A file of the analysis that this run does not write goes, so that an
// earlier run's tables (another base's differences) are not read as this
// run's.
void remove_unwritten_output(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// One row beside the differences table: the valued units, the three kinds of
// answers cut off at a bound and the unit years the base does not hold.
Array2<double> counts_row(const CompensatingVariationCounts& c) {
  Array2<double> row(1, 5);
  row(1, 1) = c.valued_units;
  row(1, 2) = c.cut_at_lower_bound;
  row(1, 3) = c.cut_at_upper_bound;
  row(1, 4) = c.cut_at_own_resources;
  row(1, 5) = c.unit_years_not_held;
  return row;
}

void write_tables(const Job& job, const Array2<double>& first, const Array2<double>* differences,
                  const CompensatingVariationCounts* counts) {
  if (analysis_output_form(job) == AnalysisOutputForm::kWorkbook) {
    std::vector<AnalysisRange> ranges{{"sample averages", 3, 2, first}};
    if (differences) ranges.push_back({"differences with base", 3, 2, *differences});
    if (differences && counts)
      ranges.push_back({"differences with base", 2, kDecileCountsColumn, counts_row(*counts)});
    write_analysis_workbook(job, kDecileWorkbook, kDecileWorkbook, ranges);
    for (const char* name : kDecileCsv) remove_unwritten_output(analysis_csv_path(job, name));
    return;
  }
  std::vector<AnalysisCsvTable> tables{{kDecileCsv[0], first, 3, std::nullopt}};
  if (differences) tables.push_back({kDecileCsv[1], *differences, 3, std::nullopt});
  else remove_unwritten_output(analysis_csv_path(job, kDecileCsv[1]));
  if (differences && counts) tables.push_back({kDecileCsv[2], counts_row(*counts), 3, std::nullopt});
  else remove_unwritten_output(analysis_csv_path(job, kDecileCsv[2]));
  write_analysis_csv_tables(job, kDecileWorkbook, kDecileWorkbook, tables);
}

void remove_every_output(const Job& job) {
  remove_unwritten_output(analysis_workbook_path(job, kDecileWorkbook));
  for (const char* name : kDecileCsv) remove_unwritten_output(analysis_csv_path(job, name));
}

// The base holds fewer of the window's years than the simulated population:
// the comparison covers the common years only, which the analyst is told.
void say_window_narrowed_to_base(Job& job, const DecileFrame& f, const BasePopulation& base, int c1, int c2,
                                 const std::vector<int>& common) {
  Console& console = job.console();
  const std::string window = std::to_string(f.year_of_column(c1)) + " to " + std::to_string(f.year_of_column(c2));
  console.line("the base population holds the years " + std::to_string(base.header.first_year) + " to " +
               std::to_string(base.header.first_year + base.base_years - 1) + ", fewer than the decile window " +
               window + ":");
  if (common.empty())
    console.line("no year of the window is compared with the base");
  else
    console.line("the differences with the base cover " + std::to_string(f.year_of_column(common.front())) +
                 " to " + std::to_string(f.year_of_column(common.back())) + " only");
}

}  // namespace

Array2<double> tabulate_deciles(const Job& job, const DecileRanking& ranking,
                                const BasePopulation* base) {
  const DecileFrame f(job);
  return PopulationTable(job, f, ranking, base).tabulate();
}

bool rank_for_deciles(Job& job, const BasePopulation* base, DecileRanking& ranking) {
  const DecileFrame f(job);
  ranking = DecileRanking{};
  find_birth_years(job, f, ranking);
  int c1 = 0, c2 = 0;
  if (!choose_window(job, f, ranking, c1, c2)) return false;
  for (int t = c1; t <= c2; ++t)
    if (!base || base->column_of_year(f.year_of_column(t)) > 0) ranking.common_columns.push_back(t);
  if (base && static_cast<int>(ranking.common_columns.size()) < c2 - c1 + 1)
    say_window_narrowed_to_base(job, f, *base, c1, c2, ranking.common_columns);
  compute_ranking_income(job, f, base, c1, c2, ranking);
  rank_units(f, ranking);
  return true;
}

void analyse_deciles_against_base(Job& job) {
  run_decile_analysis(job, {read_base_csv_file, compute_decile_compensating_variations});
}

void run_decile_analysis(Job& job, const DecileAnalysisRoutines& routines) {
  BasePopulation base;
  load_base_population(job, base, routines.csv_read);
  const BasePopulation* second = base.base_loaded ? &base : nullptr;

  const DecileFrame f(job);
  DecileRanking ranking;
  if (!rank_for_deciles(job, second, ranking)) {
    remove_every_output(job);
    return;
  }

  const Array2<double> first = PopulationTable(job, f, ranking, nullptr).tabulate();
  if (!second) {
    write_tables(job, first, nullptr, nullptr);
    return;
  }
  base.statistics = PopulationTable(job, f, ranking, second).tabulate();
  Array2<double> differences = first;
  for (std::int64_t k = 0; k < differences.size(); ++k)
    differences.data()[k] -= base.statistics.data()[k];
  if (job.options.AnalysisOptions(37) > 0.5) {
    if (!routines.compensating_variations)
      internal_error("compensating variations are asked for but not part of this build");
    routines.compensating_variations(job, differences, ranking, base);
  } else {
    for (int age_idx = 1; age_idx <= f.age_count; ++age_idx)
      for (int column = 162; column <= 171; ++column) {
        const double own = first(age_idx, column);
        differences(age_idx, column) = own > 1e-07 ? differences(age_idx, column) / own : 0.0;
      }
  }
  const CompensatingVariationCounts& counts = base.compensating_variation_counts;
  write_tables(job, first, &differences, counts.computed ? &counts : nullptr);
}
