#include "analysis/calibration_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/analysis_output.h"
#include "analysis/analysis_work.h"
#include "analysis/employment_level.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/ranking.h"
#include "numerics/sample_statistics.h"

namespace {

// Employment categories of an observed row: three for a single row, six pairs
// of states for a couple row.
enum Category {
  kSingleNotEmployed, kSinglePartTime, kSingleFullTime,
  kBothNotEmployed, kPartTimeNotEmployed, kBothPartTime,
  kFullTimeNotEmployed, kFullTimePartTime, kBothFullTime,
  kCategoryCount
};

struct StateShares {
  double not_employed = 0, part_time = 0, full_time = 0;
};

// The rows observed at one age row, in row order, with their per-row values:
// entry j belongs to row row(j). Sized once for every row of the store.
struct ObservedRows {
  int n = 0;
  Vec1<std::int32_t> row;
  Vec1<double> weight, adults, leisure, net, consumption, wealth, wealth2, education, emp1, emp2,
      labour, scale, pension_contributions, contribution_code, train_decision, training;
  Array2<double> categories;  // entries x 9 category shares
  void size_for(int rows) {
    row.resize(rows);
    for (Vec1<double>* v : {&weight, &adults, &leisure, &net, &consumption, &wealth, &wealth2,
                            &education, &emp1, &emp2, &labour, &scale, &pension_contributions,
                            &contribution_code, &train_decision, &training})
      v->resize(rows);
    categories.resize(rows, static_cast<int>(kCategoryCount));
  }
};

// A wage rate that the observation of a row at an age row sets: in column 1
// (single) or 2 (couple) of the wage table, with the row's weight in column 3.
struct WageEntry {
  int row = 0;
  int column = 0;  // 0: the observation sets no wage
  double rate = 0, weight = 0;
};

// A thread's working areas for one age row at a time, sized for the most
// entries it is given (the rows of the largest age row, or every row for the
// wage distributions): the weight total of a sample runs over all its rows,
// and the zeros beyond the entries filled add nothing to it.
struct AgeRowWork {
  ObservedRows obs;
  CalibrationSample sample;  // capacity x 2; zero beyond the entries last filled
  int sample_filled = 0;
  Vec1<double> sort_values;
  Vec1<std::int32_t> rank, merge_work;
  int capacity = -1;
  void size_for(int entries) {
    if (entries <= capacity) return;
    capacity = entries;
    obs.size_for(entries);
    sample.resize(entries, 2);
    sample_filled = 0;
    sort_values.resize(entries);
    rank.resize(entries);
    merge_work.resize(entries);
  }
  // Empties the sample, which holds rows 1..n afterwards.
  void refill_sample(int n) {
    for (int m = 1; m <= sample_filled; ++m) sample(m, 1) = sample(m, 2) = 0.0;
    sample_filled = n;
  }
  // Ranks values 1..n of sort_values (stable: equal values in entry order).
  void rank_sort_values(int n) {
    if (n > 0) merge_rank(&sort_values(1), &rank(1), n, &merge_work(1));
  }
};

struct Calibration {
  const Job& job;
  const PopulationStore& s;
  const OptionRecord& mo;
  int rows;
  int ages;
  int first_age;
  int frame_year;
  Array2<double> consumption_measure;
  Array2<double> wage;  // rows x 3: single wage, couple wage, weight
  CalibrationResult result;
  // Age-55-to-60 weight totals of the summary column.
  double total_a = 0, total_b = 0, total_c6 = 0, total_c7 = 0;

  explicit Calibration(const Job& j)
      : job(j),
        s(j.population),
        mo(j.options.ModelOptions),
        rows(j.population.unit_count),
        ages(j.settings.age_count),
        first_age(nint(j.options.ModelOptions(6))),
        frame_year(nint(j.options.SimulationFrameOptions(3))) {
    result.table.resize(ages, kCalibrationColumns);
    result.wealth_by_band.resize(s.years_held, 7);
    wage.resize(rows, 3);
    consumption_measure.resize(rows, s.cons.extent(2));
  }

  // Column `column` of the consumption measure.
  void fill_consumption_measure(Array2<double>::Index column) {
    const bool committed = job.options.PolicyParameters(10) > 0.5;
    for (int i = 1; i <= rows; ++i)
      consumption_measure(i, column) =
          committed ? s.cons(i, column) + s.comexcc(i, column) + s.comexhl(i, column) +
                          s.comexhs(i, column) + s.comexot(i, column)
                    : s.cons(i, column);
  }

  double& cell(int r, int column) { return result.table(r, column); }

  // (1 + g) to the power -(the year in which the cohort has the age of the
  // age row - the frame's first year).
  double deflator(int age_row, double cohort_position) const {
    std::int32_t age = 0, year = 0;
    derive_age_year_and_pension_ages(job, age_row, cohort_position, age, year);
    return std::pow(1.0 + job.options.SimulationFrameOptions(15), frame_year - year);
  }

  int observation_column(int r, std::optional<int> year, std::optional<int> cohort) const {
    if (cohort) return s.reference_period + *cohort + r + first_age - frame_year - 1;
    if (year) return s.reference_period + *year - frame_year;
    return s.reference_period;
  }

  // The age row at which row i is observed in column c.
  int age_row_of(int i, int c) const { return nint(s.age(i, c) - mo(6) + 1.0); }

  // The rows each age row observes in its column, in row order: those of age
  // row r at observed_rows[first_observed[r]] to
  // observed_rows[first_observed[r + 1] - 1].
  std::vector<std::int32_t> observed_rows;
  std::vector<std::int64_t> first_observed;
  int most_observed = 0;  // the entries of the largest age row

  // Lists them from one pass over the rows per column read (every age row
  // reads the same column in a cross-section, each its own for a cohort):
  // one item per column, which writes the entries of its own age rows only,
  // first counting them, then (once the counts are summed) placing them.
  std::vector<int> column;     // of each age row
  std::vector<int> columns;    // the distinct columns read
  std::vector<std::int64_t> next_observed;
  void find_columns_read() {
    first_observed.assign(static_cast<std::size_t>(std::max(ages, 0)) + 2, 0);
    for (int r = 1; r <= ages; ++r) {
      const int c = column[static_cast<std::size_t>(r)];
      if (c >= 1 && c <= s.years_held && std::find(columns.begin(), columns.end(), c) == columns.end())
        columns.push_back(c);
    }
  }
  template <typename Take>
  void each_observation(std::int64_t item, Take&& take) const {
    const int c = columns[static_cast<std::size_t>(item)];
    for (int i = 1; i <= rows; ++i) {
      const int r = age_row_of(i, c);
      if (r >= 1 && r <= ages && column[static_cast<std::size_t>(r)] == c) take(r, i);
    }
  }
  void count_observations(std::int64_t item) {
    each_observation(item, [&](int r, int) { ++first_observed[static_cast<std::size_t>(r) + 1]; });
  }
  void sum_observation_counts() {
    for (int r = 1; r <= ages; ++r) {
      const auto entries = static_cast<int>(first_observed[static_cast<std::size_t>(r) + 1]);
      most_observed = std::max(most_observed, entries);
      first_observed[static_cast<std::size_t>(r) + 1] = entries + first_observed[static_cast<std::size_t>(r)];
    }
    observed_rows.resize(static_cast<std::size_t>(first_observed.back()));
    next_observed = first_observed;
  }
  void place_observations(std::int64_t item) {
    each_observation(item, [&](int r, int i) {
      observed_rows[static_cast<std::size_t>(next_observed[static_cast<std::size_t>(r)]++)] = i;
    });
  }

  // A level from 0 to 2 split between its two neighbouring states, or in the
  // two-state case a share of full time.
  static StateShares split(double x, double threshold, bool two_state) {
    StateShares out;
    if (two_state) {
      out.full_time = x;
      out.not_employed = 1.0 - x;
    } else if (x < threshold) {
      out.not_employed = 1.0 - x;
      out.part_time = x;
    } else {
      out.part_time = 2.0 - x;
      out.full_time = x - 1.0;
    }
    return out;
  }

  void employment_categories(ObservedRows& obs, int j, int i, int c) const {
    const OptionRecord& eo = job.options.EmploymentOptions;
    const bool two_state = employment_without_part_time(eo);
    for (int k = 1; k <= kCategoryCount; ++k) obs.categories(j, k) = 0.0;
    const double x1 = two_state ? s.emp1(i, c) : employment_level(s.emp1(i, c), eo);
    const StateShares a = split(x1, 1.0, two_state);
    if (s.na(i, c) < 1.5) {
      obs.categories(j, kSingleNotEmployed + 1) = a.not_employed;
      obs.categories(j, kSinglePartTime + 1) = a.part_time;
      obs.categories(j, kSingleFullTime + 1) = a.full_time;
      return;
    }
    const double x2 = two_state ? s.emp2(i, c) : employment_level(s.emp2(i, c), eo);
    const StateShares b = split(x2, x1 >= 1.0 ? 1.0001 : 1.0, two_state);
    obs.categories(j, kBothNotEmployed + 1) = a.not_employed * b.not_employed;
    obs.categories(j, kPartTimeNotEmployed + 1) = a.part_time * b.not_employed + a.not_employed * b.part_time;
    obs.categories(j, kBothPartTime + 1) = a.part_time * b.part_time;
    obs.categories(j, kFullTimeNotEmployed + 1) = a.full_time * b.not_employed + a.not_employed * b.full_time;
    obs.categories(j, kFullTimePartTime + 1) = a.full_time * b.part_time + a.part_time * b.full_time;
    obs.categories(j, kBothFullTime + 1) = a.full_time * b.full_time;
  }

  static double share(const ObservedRows& obs, int j, Category k) { return obs.categories(j, k + 1); }

  // Selects the rows observed at age row r in column c and fills their
  // entries and, when `wages` is given, the wage each sets; returns W, the
  // sum of their weights.
  double observe(int r, int c, ObservedRows& obs, WageEntry* wages) const {
    obs.n = 0;
    if (c < 1 || c > s.years_held) return 0.0;
    double total = 0.0;
    const auto last = static_cast<std::size_t>(first_observed[static_cast<std::size_t>(r) + 1]);
    for (auto entry = static_cast<std::size_t>(first_observed[static_cast<std::size_t>(r)]); entry < last; ++entry) {
      const int i = observed_rows[entry];
      const int j = ++obs.n;
      obs.row(j) = i;
      std::int32_t age = 0, year = 0;
      derive_age_year_and_pension_ages(job, r, s.bcohort(i), age, year);
      const double defl = std::pow(1.0 + job.options.SimulationFrameOptions(15), frame_year - year);
      double level = 1.0;
      if (mo(62) > 0.5 && s.education.present()) {
        level = s.education(i, 1);
        for (int h = 1; h <= 4; ++h)
          if (age > nint(s.educndage(i, h))) level = s.education(i, h + 1);
      }
      obs.weight(j) = 1.0 / s.na(i, c);
      obs.adults(j) = s.na(i, c);
      obs.leisure(j) = s.leis(i, c);
      obs.net(j) = defl * s.net(i, c);
      obs.consumption(j) = defl * consumption_measure(i, c);
      obs.wealth(j) = defl * s.w(i, c);
      obs.wealth2(j) = defl * s.w2(i, c);
      obs.education(j) = level;
      obs.emp1(j) = s.emp1(i, c);
      obs.emp2(j) = s.emp2(i, c);
      obs.labour(j) = defl * s.labinc(i, c);
      obs.scale(j) = s.eqs(i, c);
      obs.pension_contributions(j) = s.PPcont.present() ? defl * s.PPcont(i, c) : 0.0;
      obs.contribution_code(j) = s.PPcr.present() ? s.PPcr(i, c) : 0.0;
      obs.train_decision(j) = s.training.present() ? s.train_decis(i, c) : 0.0;
      obs.training(j) = s.training.present() ? s.training(i, c) : 0.0;
      employment_categories(obs, j, i, c);
      const double labour = obs.labour(j);
      // Wage rate = labour income / hours worked, the hours being the share of
      // the time budget not spent in leisure times its weekly hours
      // (EmploymentOptions element 6). A job that gives no time budget (0) or a
      // row with no time at work has no wage rate: its entry stays empty (0),
      // which keeps it out of the wage distributions, rather than infinite.
      const double hours = (1.0 - obs.leisure(j)) * job.options.EmploymentOptions(6);
      if (wages) {
        WageEntry& entry = wages[j - 1];
        entry = WageEntry{i};
        if (labour > 0.5 && hours > 0.0) {
          if (s.na(i, c) < 1.5 || mo(18) <= 0.5) {
            entry = {i, 1, labour / hours, obs.weight(j)};
          } else {
            entry = {i, 2, labour / (2.0 * hours), obs.weight(j)};
          }
        }
      }
      total += obs.weight(j);
    }
    return total;
  }

  // Weighted mean and variance of the log of `values` over the entries of a
  // group (0 all, 1 single, 2 couple) with positive values; 0 below 11 rows.
  void log_statistic(int r, int column, const Vec1<double>& values, int group, AgeRowWork& work) {
    const ObservedRows& obs = work.obs;
    work.refill_sample(0);
    int n = 0;
    for (int j = 1; j <= obs.n; ++j) {
      if (obs.weight(j) == 0.0 || !(values(j) > 0.0)) continue;
      if (group == 1 && !(obs.adults(j) < 1.5)) continue;
      if (group == 2 && !(obs.adults(j) > 1.5)) continue;
      ++n;
      work.sample(n, 1) = std::log(values(j));
      work.sample(n, 2) = obs.weight(j);
    }
    work.sample_filled = n;
    if (n < 11) return;
    double mean = 0, variance = 0;
    compute_weighted_mean_variance(work.sample, mean, variance, n);
    cell(r, column) = mean;
    cell(r, column + 1) = variance;
  }

  // The rows not observed have weight 0 in the statistics over every row
  // and add nothing to their sums, so the sums over the entries alone are
  // the same to the last bit; the ranking is stable, so the entries keep the
  // order that the rows had among every row.
  void wealth_fifths(int r, double total, AgeRowWork& work) {
    const ObservedRows& obs = work.obs;
    for (int j = 1; j <= obs.n; ++j) work.sort_values(j) = obs.wealth2(j);
    work.rank_sort_values(obs.n);
    std::array<double, 5> fifth{};
    double running = 0.0;
    for (int m = 1; m <= obs.n; ++m) {
      const int j = work.rank(m);
      const double w = obs.weight(j);
      if (w == 0.0) continue;
      int k = 1;
      while (k < 5 && running > k * total / 5.0) ++k;
      fifth[static_cast<std::size_t>(k - 1)] +=
          w * (share(obs, j, kSingleNotEmployed) + share(obs, j, kBothNotEmployed));
      running += w;
    }
    for (int k = 1; k <= 5; ++k) cell(r, k) = fifth[static_cast<std::size_t>(k - 1)] * 5.0 / total;
  }

  void age_row_statistics(int r, double total, AgeRowWork& work) {
    const ObservedRows& obs = work.obs;
    if (r <= nint(mo(5) - mo(6) + 1.0)) wealth_fifths(r, total, work);
    double singles = 0, leisure = 0, scale = 0, in_debt = 0, deep_debt = 0;
    std::array<double, kCategoryCount> category{};
    for (int j = 1; j <= obs.n; ++j) {
      const double w = obs.weight(j);
      if (w == 0.0) continue;
      if (obs.adults(j) < 1.5) singles += w;
      leisure += w * obs.leisure(j);
      scale += w * obs.scale(j);
      if (obs.wealth(j) < 0.0) in_debt += w;
      if (obs.wealth(j) < -500.0) deep_debt += w;
      for (int k = 0; k < kCategoryCount; ++k)
        category[static_cast<std::size_t>(k)] += w * share(obs, j, static_cast<Category>(k));
    }
    const double single_share = singles / total;
    cell(r, 6) = single_share;
    cell(r, 7) = leisure / total;
    log_statistic(r, 9, obs.net, 0, work);
    log_statistic(r, 11, obs.net, 1, work);
    log_statistic(r, 13, obs.net, 2, work);
    log_statistic(r, 15, obs.consumption, 0, work);
    log_statistic(r, 17, obs.consumption, 1, work);
    log_statistic(r, 19, obs.consumption, 2, work);
    log_statistic(r, 22, obs.labour, 0, work);
    log_statistic(r, 24, obs.labour, 1, work);
    log_statistic(r, 26, obs.labour, 2, work);
    // Mean and spread of w2 over every row, rows not observed with weight 0.
    work.refill_sample(obs.n);
    for (int j = 1; j <= obs.n; ++j) {
      work.sample(j, 1) = obs.wealth2(j);
      work.sample(j, 2) = obs.weight(j);
    }
    double mean = 0, variance = 0;
    if (rows > 0) compute_weighted_mean_variance(work.sample, mean, variance, obs.n);
    cell(r, 21) = mean;
    cell(r, 35) = variance > 0.0 ? std::sqrt(variance) : variance;
    cell(r, 28) = scale / total;
    auto c = [&](Category k) { return category[static_cast<std::size_t>(k)]; };
    if (single_share > 0.0) {
      cell(r, 29) = c(kSingleFullTime) / (total * single_share);
      cell(r, 30) = c(kSinglePartTime) / (total * single_share);
      cell(r, 31) = c(kSingleNotEmployed) / (total * single_share);
    }
    if (single_share < 1.0) {
      const double couples = total * (1.0 - single_share);
      cell(r, 32) = (c(kBothFullTime) + (c(kFullTimeNotEmployed) + c(kFullTimePartTime)) / 2) / couples;
      cell(r, 33) = (c(kBothPartTime) + (c(kFullTimePartTime) + c(kPartTimeNotEmployed)) / 2) / couples;
      cell(r, 34) = (c(kBothNotEmployed) + (c(kFullTimeNotEmployed) + c(kPartTimeNotEmployed)) / 2) / couples;
    }
    cell(r, 36) = in_debt / total;
    cell(r, 37) = deep_debt / total;
    const OptionRecord& po = job.options.PensionOptions;
    if (po(11) > 0.5) pension_savers(r, total, single_share, obs);
    if (mo(64) > 0.5) training_by_education(r, obs);
    if (po(11) > 0.5 && po(14) > 0.5) contribution_codes(r, obs);
    cell(r, 83) = total;
  }

  void pension_savers(int r, double total, double single_share, const ObservedRows& obs) {
    double singles = 0, couples = 0;
    for (int j = 1; j <= obs.n; ++j) {
      if (obs.weight(j) == 0.0 || !(obs.pension_contributions(j) > 0.01)) continue;
      (obs.adults(j) < 1.5 ? singles : couples) += obs.weight(j);
    }
    if (single_share > 0.0) cell(r, 38) = singles / (total * single_share);
    if (single_share < 1.0) cell(r, 39) = couples / (total * (1.0 - single_share));
  }

  void training_by_education(int r, const ObservedRows& obs) {
    const int groups = std::clamp(nint(job.options.EducationOptions(1)), 1, 4);
    std::array<double, 4> single_weight{}, couple_weight{};
    for (int j = 1; j <= obs.n; ++j) {
      const double w = obs.weight(j);
      if (w == 0.0) continue;
      const int g = nint(obs.education(j)) + 1;
      if (g < 1 || g > groups) continue;
      const int k = 3 * (g - 1);
      const bool single = obs.adults(j) < 1.5;
      (single ? single_weight : couple_weight)[static_cast<std::size_t>(g - 1)] += w;
      const int own = single ? 40 + k : 52 + k;
      const int decision = nint(obs.train_decision(j));
      if (decision == 1) {
        cell(r, own) += w;
        cell(r, 64 + k) += w;
      } else if (decision == 2) {
        cell(r, own + 1) += w;
        cell(r, 65 + k) += w;
      }
      const double in_training = std::trunc(obs.training(j) + 0.01);
      cell(r, own + 2) += in_training;
      cell(r, 66 + k) += in_training;
    }
    for (int g = 1; g <= groups; ++g) {
      const int k = 3 * (g - 1);
      const double sw = single_weight[static_cast<std::size_t>(g - 1)];
      const double cw = couple_weight[static_cast<std::size_t>(g - 1)];
      for (int j = 0; j < 3; ++j) {
        if (sw > 0.0) cell(r, 40 + k + j) /= sw;
        if (cw > 0.0) cell(r, 52 + k + j) /= cw;
        if (sw + cw > 0.0) cell(r, 64 + k + j) /= sw + cw;
      }
    }
  }

  void contribution_codes(int r, const ObservedRows& obs) {
    double total = 0.0;
    for (int j = 1; j <= obs.n; ++j) {
      if (obs.weight(j) == 0.0 || !(obs.pension_contributions(j) > 0.01)) continue;
      const double m = obs.emp1(j) > 0.5 && obs.emp2(j) > 0.5 ? 2.0 : 1.0;
      const double code = obs.contribution_code(j);
      const int column = code < 1.5 ? 76 : code < 2.5 ? 77 : code < 3.5 ? 78 : code < 4.5 ? 79 : 80;
      cell(r, column) += m * obs.weight(j);
      total += m * obs.weight(j);
    }
    for (int column = 76; column <= 80; ++column) cell(r, column) /= std::max(1.0, total);
  }

  bool summary_age(int r) const {
    const int age = nint(mo(6) - 1.0) + r;
    return age >= 55 && age <= 60;
  }

  // Sums over the rows of ages 55 to 60, age row after age row: one running
  // sum each, so these age rows are summed in order on one thread.
  void ages_55_to_60(int r, double total, const ObservedRows& obs) {
    if (total <= 0.0 || !summary_age(r)) return;
    const double needs = job.options.ExpectationOptions(12);
    const OptionRecord& edo = job.options.EducationOptions;
    for (int j = 1; j <= obs.n; ++j) {
      const double w = obs.weight(j);
      if (w == 0.0) continue;
      const double full_time = share(obs, j, kSingleFullTime) + share(obs, j, kBothFullTime) +
                               share(obs, j, kFullTimePartTime) + share(obs, j, kFullTimeNotEmployed);
      const double a = w * (1.0 - full_time), b = w * full_time;
      if (a > 0.00001) {
        cell(2, 8) += a * std::log(obs.consumption(j));
        cell(4, 8) += a * obs.wealth(j);
        total_a += a;
      }
      if (b > 0.00001) {
        cell(3, 8) += b * std::log(obs.consumption(j));
        cell(5, 8) += b * obs.wealth(j);
        total_b += b;
      }
      if (w > 0.00001) {
        const double v = obs.consumption(j) / obs.scale(j) / needs / obs.leisure(j);
        if (nint(obs.education(j)) < nint(edo(1)) || edo(2) < 0.5) {
          cell(6, 8) += w * v;
          total_c6 += w;
        } else {
          cell(7, 8) += w * v;
          total_c7 += w;
        }
      }
    }
  }

  void complete_ages_55_to_60() {
    if (total_a > 0.00001) {
      cell(2, 8) = std::exp(cell(2, 8) / total_a);
      cell(4, 8) /= total_a;
    }
    if (total_b > 0.00001) {
      cell(3, 8) = std::exp(cell(3, 8) / total_b);
      cell(5, 8) /= total_b;
    }
    if (total_c6 > 0.01) cell(6, 8) /= total_c6;
    if (total_c7 > 0.01) cell(7, 8) /= total_c7;
  }

  void wage_distribution(int column, int mean_row, int percentile_row, int threshold_row,
                         AgeRowWork& work) {
    for (int i = 1; i <= rows; ++i) work.sort_values(i) = wage(i, column);
    work.rank_sort_values(rows);
    work.refill_sample(0);
    int n = 0;
    for (int m = 1; m <= rows; ++m) {
      const int i = work.rank(m);
      if (!(wage(i, column) > 0.5)) continue;
      ++n;
      work.sample(n, 1) = std::log(wage(i, column));
      work.sample(n, 2) = wage(i, 3);
    }
    work.sample_filled = n;
    if (n < 21) return;
    const CalibrationSample& sample = work.sample;
    double mean = 0, variance = 0;
    compute_weighted_mean_variance(sample, mean, variance, n);
    cell(mean_row, 8) = mean;
    cell(mean_row + 1, 8) = variance;
    if (n < 501) return;
    static constexpr std::array<double, 9> kCuts = {0.01, 0.05, 0.1, 0.25, 0.5,
                                                    0.75, 0.9,  0.95, 0.99};
    double weights = 0.0;
    for (int m = 1; m <= n; ++m) weights += sample(m, 2);
    double cumulative = 0.0;
    int k = 1, j = 1;
    for (int m = 1; m <= n; ++m) {
      cumulative += sample(m, 2) / weights;
      const double v = std::exp(sample(m, 1));
      if (k <= 9 && cumulative > kCuts[static_cast<std::size_t>(k - 1)]) {
        cell(percentile_row + k - 1, 8) = std::exp(sample(std::max(m - 1, 1), 1));
        ++k;
      }
      if (j <= 5 && v > job.options.AnalysisOptions(42 + j)) {
        cell(threshold_row + j - 1, 8) = cumulative;
        ++j;
      }
    }
  }

  // The age rows whose holders of tax-favoured savings are counted (0 when
  // none are): one (year, age row) cell per item, 2 items per age row.
  int tax_favoured_savings_rows() const {
    if (!(mo(54) > 0.5 && mo(47) > 0.5 && job.options.SimulationFrameOptions(4) > 1.5)) return 0;
    if (!s.isa.present()) return 0;
    return std::max(std::min(nint(mo(5) - mo(6) + 1.0), ages), 0);
  }
  void tax_favoured_savings(std::int64_t item, int last_row) {
    const int offset = static_cast<int>(item / last_row);
    const int r = 1 + static_cast<int>(item % last_row);
    const int c = s.reference_period + offset;
    if (c < 1 || c > s.years_held) return;
    double total = 0.0, holders = 0.0;
    for (int i = 1; i <= rows; ++i) {
      if (nint(s.age(i, c) - mo(6) + 1.0) != r) continue;
      const double w = 1.0 / s.na(i, c);
      total += w;
      if (deflator(r, s.bcohort(i)) * s.isa(i, c) > 0.01) holders += w;
    }
    if (total > 0.0) cell(r, 81 + offset) = holders / total;
  }

  // One running sum over every row and year: it runs on one thread,
  // the discount factor of each year column worked out once.
  void net_fiscal_contribution() {
    const OptionRecord& sf = job.options.SimulationFrameOptions;
    int first_column = 1, last_column = s.years_held, first_birth = 0, last_birth = 0, R = 0;
    if (mo(72) < 0.5) {
      first_birth = last_birth = nint(mo(73));
      R = s.reference_period + nint(mo(73) + mo(6) - sf(3));
    } else {
      R = s.reference_period + nint(mo(73) - sf(3));
      first_column = last_column = R;
      first_birth = nint(sf(11));
      last_birth = nint(sf(10));
    }
    first_column = std::max(first_column, 1);
    last_column = std::min(last_column, s.years_held);
    const double discount = 1.0 + mo(75);
    std::vector<double> discount_of_column(static_cast<std::size_t>(std::max(last_column, 0)) + 1);
    for (int c = first_column; c <= last_column; ++c)
      discount_of_column[static_cast<std::size_t>(c)] = std::pow(discount, R - c);
    double sum = 0.0;
    long long count = 0;
    for (int i = 1; i <= rows; ++i)
      for (int c = first_column; c <= last_column; ++c) {
        const double a = s.age(i, c);
        if (!(a > 0.1)) continue;
        const int birth = c - s.reference_period + nint(sf(3) - a);
        if (birth < first_birth || birth > last_birth) continue;
        // A store without the CP pension arrays holds no cpinc: none is paid.
        double x = 52.0 * (s.taxagg(i, c) + s.nic(i, c) - s.benagg(i, c) -
                           (s.cpinc.present() ? s.cpinc(i, c) : 0.0));
        if (s.alc_dy.present())
          x += 52.0 * (s.alc_dy(i, c) + s.ful_dy(i, c) + s.ihr_dy(i, c) + s.isr_dy(i, c) +
                       s.tbc_dy(i, c) + s.vat_sr(i, c) + s.vat_rr(i, c));
        sum += x * discount_of_column[static_cast<std::size_t>(c)] / s.na(i, c);
        ++count;
      }
    cell(1, 8) = count > 0 ? sum / static_cast<double>(count) : 0.0;
  }

  // The reference-year age band of each row, for the wealth of the bands.
  std::vector<int> band;
  void find_age_bands() {
    const int ref = s.reference_period;
    band.assign(static_cast<std::size_t>(rows) + 1, 0);
    if (ref >= 1 && ref <= s.years_held)
      for (int i = 1; i <= rows; ++i) {
        const double a = s.age(i, ref);
        band[static_cast<std::size_t>(i)] = a < 17.5   ? 0
                                            : a < 21.5 ? 1
                                            : a < 30.5 ? 2
                                            : a < 40.5 ? 3
                                            : a < 50.5 ? 4
                                            : a < 60.5 ? 5
                                            : a < 70.5 ? 6
                                                       : 7;
      }
  }
  // The mean wealth of the bands in year column t, summed over the rows in
  // order.
  void wealth_by_age_band(int t) {
    std::array<int, 7> count{};
    std::array<double, 7> weight{}, wealth{};
    for (int i = 1; i <= rows; ++i) {
      const int b = band[static_cast<std::size_t>(i)];
      if (b == 0 || !(s.age(i, t) > 0.5)) continue;
      count[static_cast<std::size_t>(b - 1)] += 1;
      weight[static_cast<std::size_t>(b - 1)] += 1.0 / s.na(i, t);
      wealth[static_cast<std::size_t>(b - 1)] += s.w(i, t) / s.na(i, t);
    }
    for (int b = 1; b <= 7; ++b)
      if (count[static_cast<std::size_t>(b - 1)] > 19.5)
        result.wealth_by_band(t, b) =
            wealth[static_cast<std::size_t>(b - 1)] / weight[static_cast<std::size_t>(b - 1)];
  }
};

// The analysis as work: the calibration and its working areas are made when
// the work opens, and stay until it is written.
struct CalibrationRun {
  std::optional<Calibration> cal;
  std::vector<WageEntry> wages;
  std::vector<AgeRowWork> work;  // per thread
  int leading = 0, wage_items = 0, savings_rows = 0;
  std::int64_t savings_items = 0;

  void open(const Job& job, std::optional<int> cross_section_year, std::optional<int> birth_year) {
    cal.emplace(job);
    cal->column.resize(static_cast<std::size_t>(std::max(cal->ages, 0)) + 1);
    for (int r = 1; r <= cal->ages; ++r)
      cal->column[static_cast<std::size_t>(r)] =
          cal->observation_column(r, cross_section_year, birth_year);
    cal->find_columns_read();
    work.resize(static_cast<std::size_t>(analysis_thread_slots()));
    // With the summary column, two of its running sums, each in its own
    // cells and taken first, run beside the age rows: the ages 55 to 60 and
    // the net fiscal contribution.
    leading = cal->ages >= kCalibrationSummaryRows ? 2 : 0;
  }

  // Each age row's statistics are its own row of the table, summed over its
  // rows in order by one thread, each with the wage it sets.
  void age_row_item(int thread_id, std::int64_t item) {
    AgeRowWork& w = work[static_cast<std::size_t>(thread_id)];
    w.size_for(cal->most_observed);
    if (item == 0 && leading > 0) {
      cal->net_fiscal_contribution();
      return;
    }
    if (item == 1 && leading > 0) {
      for (int r = 1; r <= cal->ages; ++r) {
        if (!cal->summary_age(r)) continue;
        const double total = cal->observe(r, cal->column[static_cast<std::size_t>(r)], w.obs, nullptr);
        if (total > 0.0) cal->ages_55_to_60(r, total, w.obs);
      }
      cal->complete_ages_55_to_60();
      return;
    }
    const int r = static_cast<int>(item - leading) + 1;
    const double total =
        cal->observe(r, cal->column[static_cast<std::size_t>(r)], w.obs,
                     wages.data() + cal->first_observed[static_cast<std::size_t>(r)]);
    if (total > 0.0) cal->age_row_statistics(r, total, w);
  }

  // The wage table as the age rows, taken in order, leave it: a row observed
  // at several age rows (a birth cohort's) keeps the wage of the last.
  void fill_wage_table() {
    for (const WageEntry& entry : wages)
      if (entry.column > 0) {
        cal->wage(entry.row, entry.column) = entry.rate;
        cal->wage(entry.row, 3) = entry.weight;
      }
    cal->find_age_bands();
    const bool summary = leading > 0;
    wage_items = summary ? 2 : 0;
    savings_rows = summary ? cal->tax_favoured_savings_rows() : 0;
    savings_items = 2 * static_cast<std::int64_t>(savings_rows);
  }

  // The two wage distributions of the summary column (each its own running
  // sum over the wages in rank order, taken first), the holders of
  // tax-favoured savings and the wealth of the age bands in each year held,
  // every item in its own cells.
  void closing_item(int thread_id, std::int64_t item) {
    if (item < wage_items) {
      AgeRowWork& w = work[static_cast<std::size_t>(thread_id)];
      w.size_for(cal->rows);
      if (item == 0) cal->wage_distribution(1, 8, 10, 30, w);
      else cal->wage_distribution(2, 19, 21, 35, w);
      return;
    }
    item -= wage_items;
    if (item < savings_items) {
      cal->tax_favoured_savings(item, savings_rows);
      return;
    }
    cal->wealth_by_age_band(1 + static_cast<int>(item - savings_items));
  }
};

}  // namespace

AnalysisWork calibration_work(const Job& job, std::optional<int> cross_section_year,
                              std::optional<int> birth_year,
                              std::function<void(CalibrationResult&)> write) {
  auto run = std::make_shared<CalibrationRun>();
  AnalysisWork w;
  w.step([run, &job, cross_section_year, birth_year] { run->open(job, cross_section_year, birth_year); });
  // The consumption measure by column, beside the count of the rows each age
  // row observes (one item per column read).
  w.phase([run] { return run->cal->consumption_measure.extent(2) + static_cast<std::int64_t>(run->cal->columns.size()); },
          [run](int, std::int64_t item) {
            const auto measured = run->cal->consumption_measure.extent(2);
            if (item < measured) run->cal->fill_consumption_measure(item + 1);
            else run->cal->count_observations(item - measured);
          },
          [run] {
            run->cal->sum_observation_counts();
            run->wages.resize(run->cal->observed_rows.size());
          });
  w.phase([run] { return static_cast<std::int64_t>(run->cal->columns.size()); },
          [run](int, std::int64_t item) { run->cal->place_observations(item); });
  w.phase([run] { return run->leading + static_cast<std::int64_t>(run->cal->ages); },
          [run](int thread_id, std::int64_t item) { run->age_row_item(thread_id, item); },
          [run] { run->fill_wage_table(); });
  w.phase([run] { return run->wage_items + run->savings_items + run->cal->s.years_held; },
          [run](int thread_id, std::int64_t item) { run->closing_item(thread_id, item); });
  w.write = [run, write = std::move(write)] {
    write(run->cal->result);
    run->cal.reset();
  };
  return w;
}

CalibrationResult compute_calibration(const Job& job, std::optional<int> cross_section_year,
                                      std::optional<int> birth_year) {
  CalibrationResult out;
  run_analysis_work(calibration_work(job, cross_section_year, birth_year,
                                     [&](CalibrationResult& result) { out = std::move(result); }));
  return out;
}

std::string calibration_workbook_name(const std::string& job_name,
                                      std::optional<int> cross_section_year,
                                      std::optional<int> birth_year) {
  char field[16];
  if (cross_section_year) {
    std::snprintf(field, sizeof field, "%4d", *cross_section_year);
    return job_name + " " + field + "cs.xls";
  }
  if (birth_year) {
    std::snprintf(field, sizeof field, "%4d", *birth_year);
    return job_name + " " + field + "by.xls";
  }
  return job_name + "_cal.xls";
}

AnalysisWork calibration_analysis_work(Job& job, std::optional<int> cross_section_year,
                                       std::optional<int> birth_year) {
  const int ages = job.settings.age_count;
  if (ages < kCalibrationSummaryRows)
    fatal_stop({"the calibration analysis needs a life course of at least " +
                    std::to_string(kCalibrationSummaryRows) + " ages for its summary column",
                "this job's life course (ModelOptions elements 6 and 7) holds " +
                    std::to_string(ages) + " ages; switch the analysis off (AnalysisOptions "
                                           "element 1) or lengthen the life course"});
  return calibration_work(job, cross_section_year, birth_year, [&job, cross_section_year, birth_year](CalibrationResult& result) {
    const std::string name =
        calibration_workbook_name(job.settings.job_name, cross_section_year, birth_year);
    if (calibration_output_form(job) == AnalysisOutputForm::kWorkbook) {
      write_analysis_workbook(job, "calibn.xls", name,
                              {{"sim_output", 3, 2, std::move(result.table)},
                               {"model_params", 2, 7, job.options.JobParameterTable},
                               {"wealth", 3, 23, std::move(result.wealth_by_band)}});
      return;
    }
    const std::string csv_name = name.substr(0, name.size() - 3) + "csv";
    write_analysis_csv_tables(job, "calibn.xls", name,
                              {{csv_name, std::move(result.table), 3, std::nullopt}});
  });
}

void analyse_calibration(Job& job, std::optional<int> cross_section_year,
                         std::optional<int> birth_year) {
  run_analysis_work(calibration_analysis_work(job, cross_section_year, birth_year));
}
