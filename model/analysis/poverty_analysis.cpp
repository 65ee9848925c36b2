#include "analysis/poverty_analysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_output.h"
#include "analysis/ascending_order.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/ranking.h"
#include "population/analysed_years.h"

namespace {

constexpr int kMeasures = 6;
constexpr int kGroups = 10;
constexpr int kRowsPerBlock = 512;

// A thread's working areas for the medians: the present rows of a column
// with their values, and their order.
struct MedianWork {
  std::vector<int> rows;
  std::vector<double> values;
  AscendingOrder ascending;
  SortRankVectors ranking;
};

struct Poverty {
  const Job& job;
  const PopulationStore& s;
  int rows;
  Array2<double> total_spending;
  Array2<double> ahc_scale;

  explicit Poverty(const Job& j) : job(j), s(j.population), rows(j.population.unit_count) {
    total_spending.resize(rows, s.cons.extent(2));
    ahc_scale.resize(rows, s.years_held);
  }

  // The columns of the derived measures: one year column per item, so every
  // element is written by one thread.
  std::int64_t measure_columns() const { return std::max<std::int64_t>(s.cons.extent(2), s.years_held); }
  void fill_measure_column(Array2<double>::Index c) {
    if (c <= s.cons.extent(2))
      for (int r = 1; r <= rows; ++r)
        total_spending(r, c) = s.cons(r, c) + s.comexot(r, c) + s.comexcc(r, c) +
                               s.comexhl(r, c) + s.comexhs(r, c);
    if (c <= s.years_held)
      for (int r = 1; r <= rows; ++r)
        if (s.age(r, static_cast<int>(c)) > 0.5)
          ahc_scale(r, c) = ahc_equivalence_scale(job, r, static_cast<int>(c));
  }

  bool present(int r, int f) const { return s.age(r, f) > 0.00001; }

  // Measure m of row r in year column f; the equivalised ones are 0 for a
  // row absent that year.
  double measure(int m, int r, int f) const {
    switch (m) {
      case 1: return s.net(r, f);
      case 2: return s.net(r, f) - s.comexhs(r, f);
      case 3: return total_spending(r, f);
      case 4: return present(r, f) ? s.net(r, f) / s.eqs(r, f) : 0.0;
      case 5: return present(r, f) ? (s.net(r, f) - s.comexhs(r, f)) / ahc_scale(r, f) : 0.0;
      default: return present(r, f) ? total_spending(r, f) / s.eqs(r, f) : 0.0;
    }
  }

  // The weighted median of measure m over the rows present in column f (0
  // when none is), the rows weighted by their persons per adult row: the
  // value at which the running weight of the rows, in ascending order of
  // value (equal values in row order), first reaches half the total. Only a
  // present row adds weight, so only a present row can reach it, and the
  // present rows alone, in that order, are walked.
  double median(int m, int f, MedianWork& work) const {
    const bool adults_explicit = job.options.ModelOptions(18) > 0.5;
    auto weight = [&](int r) { return adults_explicit ? (s.na(r, f) + s.nk(r, f)) / s.na(r, f) : 1.0; };
    double total = 0.0;
    for (int r = 1; r <= rows; ++r)
      if (s.age(r, f) > 0.5) total += weight(r);
    if (total <= 0.00001) return 0.0;
    work.rows.clear();
    work.values.clear();
    bool any_nan = false;
    for (int r = 1; r <= rows; ++r) {
      const double x = measure(m, r, f);
      any_nan = any_nan || std::isnan(x);
      if (s.age(r, f) > 0.5) {
        work.rows.push_back(r);
        work.values.push_back(x);
      }
    }
    const auto present = static_cast<std::int32_t>(work.rows.size());
    if (any_nan || !work.ascending.sort(work.values.data(), present))
      return median_by_ranking_every_row(m, f, total, work.ranking);
    double running = 0.0;
    for (std::int32_t pos = 0; pos < present; ++pos) {
      const auto j = static_cast<std::size_t>(work.ascending.order[static_cast<std::size_t>(pos)]);
      running += weight(work.rows[j]);
      if (!(running < total / 2.0)) return work.values[j];
    }
    return 0.0;  // not reached: the present rows' weights sum to the total
  }

  // The same walk over every row ranked by a comparison sort, for values
  // among which a NaN leaves no ascending order: the sort's order decides.
  double median_by_ranking_every_row(int m, int f, double total, SortRankVectors& sort) const {
    const bool adults_explicit = job.options.ModelOptions(18) > 0.5;
    auto weight = [&](int r) { return adults_explicit ? (s.na(r, f) + s.nk(r, f)) / s.na(r, f) : 1.0; };
    if (sort.sort_vector.size() != rows) {
      sort.sort_vector.resize(rows);
      sort.rank_vector.resize(rows);
    }
    for (int r = 1; r <= rows; ++r) sort.sort_vector(r) = measure(m, r, f);
    rank_sort_vector(sort, rows);
    double running = 0.0;
    for (int pos = 1; pos <= rows; ++pos) {
      const int r = sort.rank_vector(pos);
      if (s.age(r, f) > 0.5) running += weight(r);
      if (!(running < total / 2.0)) return measure(m, r, f);
    }
    return 0.0;
  }
};

}  // namespace

double ahc_equivalence_scale(const Job& job, int row, int column) {
  const PopulationStore& s = job.population;
  const double na = s.na(row, column), nk = s.nk(row, column);
  if (nk < 0.5) return na < 1.5 ? 1.0 : 1.0 / 0.58;
  double children = 0.0;
  if (job.options.ModelOptions(19) > 0.5) {
    const OptionRecord& demo = job.options.DemographicOptions;
    const int groups = nint(demo(7));
    for (int k = 1; k <= groups; ++k) {
      const double c = s.nk_all(row, column, k);
      if (!(c > 0.5)) continue;
      const int child_age = nint(s.age(row, column)) - nint(demo(7 + 2 * k));
      children += (child_age >= 14 ? 0.42 : 0.2) * c;
    }
  } else {
    children = 0.2488888888888889 * nk;
  }
  return (0.58 + 0.42 * (na - 1.0) + children) / 0.58;
}

void test_student_donated_entrant(const Job& job, int column, int row, double s,
                                  std::int32_t& flag) {
  const PopulationStore& p = job.population;
  const int youngest = nint(job.options.ModelOptions(6));
  const long long person = nint64(p.psnno(row));
  std::atomic<bool> found{false};
  parallel_for(1, static_cast<std::int64_t>(p.unit_count) + 1, Schedule::kDynamic,
               [&](int, std::int64_t i) {
                 const int idx = static_cast<int>(i);
                 if (s > 0.5 && nint(p.age(idx, column)) == youngest &&
                     nint64(p.donor(idx)) == person)
                   found.store(true, std::memory_order_relaxed);
               });
  if (found.load()) flag = 1;
}

namespace {

// The donors of the rows of the youngest model age in a year column, sorted.
std::vector<long long> youngest_rows_donors(const Job& job, int column) {
  const PopulationStore& p = job.population;
  const int youngest = nint(job.options.ModelOptions(6));
  std::vector<long long> donors;
  for (int i = 1; i <= p.unit_count; ++i)
    if (nint(p.age(i, column)) == youngest) donors.push_back(nint64(p.donor(i)));
  std::sort(donors.begin(), donors.end());
  return donors;
}

void flag_dependent_students(const Job& job, int column, const std::vector<long long>& donors,
                             int first_row, int last_row, std::vector<std::int32_t>& flags) {
  const PopulationStore& p = job.population;
  for (int r = first_row; r <= last_row; ++r) {
    const double s = p.student.present() ? p.student(r, column) : 0.0;
    if (s > 0.5 && std::binary_search(donors.begin(), donors.end(), nint64(p.psnno(r))))
      flags[static_cast<std::size_t>(r)] = 1;
  }
}

}  // namespace

std::vector<std::int32_t> dependent_student_flags(const Job& job, int column) {
  const int rows = job.population.unit_count;
  const std::vector<long long> donors = youngest_rows_donors(job, column);
  std::vector<std::int32_t> flags(static_cast<std::size_t>(rows) + 1, 0);
  parallel_for(1, static_cast<std::int64_t>(rows) + 1, Schedule::kDynamic,
               [&](int, std::int64_t i) {
                 const int r = static_cast<int>(i);
                 flag_dependent_students(job, column, donors, r, r, flags);
               });
  return flags;
}

namespace {

// The analysis as work: its state made when the work opens.
struct PovertyRun {
  const Job& job;
  const OptionRecord& ao;
  const PopulationStore& s;
  int first_year = 0, last_year = 0, n = 0, first_line_year = 0;
  bool adults_explicit = false, students_apart = false;
  std::int64_t row_blocks = 0, line_items = 0;
  std::optional<Poverty> p;
  PovertyTables t;
  std::vector<std::vector<long long>> donors;            // per analysed year
  std::vector<std::vector<std::int32_t>> student_flags;  // per analysed year
  Array2<double> under_five, working;
  std::vector<MedianWork> medians;  // per thread
  std::vector<std::array<double, kGroups + 1>> totals;

  explicit PovertyRun(const Job& j) : job(j), ao(j.options.AnalysisOptions), s(j.population) {}

  int column_of(int year) const { return year - job.settings.reference_year + s.reference_period; }
  int line_row(int year) const { return year - first_line_year + 1; }

  void open();
  void measure_column_or_donors(std::int64_t item);
  void line_or_row_block(int thread_id, std::int64_t item);
  void year_totals(int i);
  void year_rates(int i, int m);
  void divide_by_totals();

  // A row counts in a year unless absent or, with students apart, a
  // dependent student of 18 or less.
  bool counted(int r, int f) const {
    const double age = s.age(r, f);
    if (!(age > 0.1)) return false;
    const double student = s.student.present() ? s.student(r, f) : 0.0;
    return !(ao(60) >= 0.5 && age <= 18.5 && student >= 0.5);
  }

  // The weights a counted row adds to each of the ten groups.
  std::array<double, kGroups + 1> groups(int r, int f, int i) const {
    const std::vector<std::int32_t>& flags = student_flags[static_cast<std::size_t>(i - 1)];
    const double d = students_apart ? flags[static_cast<std::size_t>(r)] : 0.0;
    const bool working_age = working(r, i) > 0.5;
    const double w = adults_explicit ? 1.0 / s.na(r, f) : 1.0;
    const double na = s.na(r, f), nk = s.nk(r, f);
    std::array<double, kGroups + 1> g{};
    g[1] = w * (na + nk + d);
    g[2] = w * under_five(r, i);
    g[3] = w * nk;
    g[4] = d + w * nk;
    g[6] = working_age && nk + d <= 0.5 ? w * na : 0.0;
    g[7] = working_age && nk + d > 0.5 ? w * na : 0.0;
    g[5] = g[6] + g[7];
    g[9] = !working_age && na < 1.5 ? w : 0.0;
    g[10] = !working_age && na >= 1.5 ? w * na : 0.0;
    g[8] = g[9] + g[10];
    return g;
  }
};

void PovertyRun::open() {
  first_year = nint(ao(57));
  last_year = nint(ao(58));
  n = std::max(nint(ao(58) - ao(57) + 1.0), 0);
  // Every analysed year must be held: the group pass reads its column and the
  // four before it only where they are held.
  check_poverty_years_held(first_year, last_year, first_year - column_of(first_year) + 1, s.years_held);
  p.emplace(job);
  t.lines.resize(n + 4, 7);
  t.absolute.resize(n, 85);
  t.relative.resize(n, 85);
  t.budget.resize(n, 7);
  first_line_year = nint(ao(57) - 4.0);
  for (int li = 1; li <= n + 4; ++li) t.lines(li, 1) = first_line_year + li - 1;
  adults_explicit = job.options.ModelOptions(18) > 0.5;
  students_apart = ao(60) > 0.5;
  donors.resize(static_cast<std::size_t>(n));
  student_flags.resize(static_cast<std::size_t>(n));
  if (students_apart)
    for (auto& flags : student_flags) flags.assign(static_cast<std::size_t>(s.unit_count) + 1, 0);
  under_five.resize(s.unit_count, n);
  working.resize(s.unit_count, n);
  row_blocks = (s.unit_count + kRowsPerBlock - 1) / kRowsPerBlock;
  line_items = static_cast<std::int64_t>(kMeasures) * (n + 4);
  medians.resize(static_cast<std::size_t>(analysis_thread_slots()));
  totals.assign(static_cast<std::size_t>(n) + 1, {});
}

// The derived measures' columns, and with students apart the donors of each
// analysed year's youngest rows.
void PovertyRun::measure_column_or_donors(std::int64_t item) {
  if (item < p->measure_columns()) {
    p->fill_measure_column(item + 1);
    return;
  }
  const int i = 1 + static_cast<int>(item - p->measure_columns());
  donors[static_cast<std::size_t>(i - 1)] = youngest_rows_donors(job, column_of(first_year + i - 1));
}

// The lines' medians (each sorted in the thread's own vectors), and by
// blocks of rows the children under five and the working age of each
// counted row in each analysed year (worked out once for the passes over
// the year that read them) and the dependent-student flags: every element on
// its own, the medians first.
void PovertyRun::line_or_row_block(int thread_id, std::int64_t item) {
  if (item < line_items) {
    const int m = 1 + static_cast<int>(item / (n + 4));
    const int li = 1 + static_cast<int>(item % (n + 4));
    const int f = column_of(first_line_year + li - 1);
    if (f < 1 || f > s.years_held) return;
    MedianWork& work = medians[static_cast<std::size_t>(thread_id)];
    if (work.rows.capacity() < static_cast<std::size_t>(p->rows)) {
      work.rows.reserve(static_cast<std::size_t>(p->rows));
      work.values.reserve(static_cast<std::size_t>(p->rows));
    }
    t.lines(li, 1 + m) = p->median(m, f, work) * ao(59) / 100.0;
    return;
  }
  item -= line_items;
  const bool flags = item >= n * row_blocks;
  if (flags) item -= n * row_blocks;
  const int i = 1 + static_cast<int>(item / row_blocks);
  const int f = column_of(first_year + i - 1);
  const int first_row = 1 + static_cast<int>(item % row_blocks) * kRowsPerBlock;
  const int last_row = std::min(s.unit_count, first_row + kRowsPerBlock - 1);
  if (flags) {
    flag_dependent_students(job, f, donors[static_cast<std::size_t>(i - 1)], first_row, last_row,
                            student_flags[static_cast<std::size_t>(i - 1)]);
    return;
  }
  const OptionRecord& demo = job.options.DemographicOptions;
  for (int r = first_row; r <= last_row; ++r) {
    if (!counted(r, f)) continue;
    const double age = s.age(r, f);
    double children = 0.0;
    if (s.nk_all.present())
      for (int k = 1; k <= job.settings.child_group_count; ++k)
        if (nint(age - demo(7 + 2 * k)) <= 4) children += s.nk_all(r, f, k);
    std::int32_t model_age = 0, model_year = 0, pension_age = 0;
    AgeYearOptionalOutputs out;
    out.state_pension_age = &pension_age;
    derive_age_year_and_pension_ages(job, nint(age - job.options.ModelOptions(6) + 1.0),
                                     s.bcohort(r), model_age, model_year, out);
    under_five(r, i) = children;
    working(r, i) = model_age < pension_age ? 1.0 : 0.0;
  }
}

// One year: the group totals and the budget, summed over the rows in order.
void PovertyRun::year_totals(int i) {
  const int year = first_year + i - 1;
  const int f = column_of(year);
  const double scale = 52.0 * job.options.SimulationFrameOptions(1) / 1.0e6;
  t.absolute(i, 1) = t.relative(i, 1) = t.budget(i, 1) = year;
  std::array<double, kGroups + 1>& total = totals[static_cast<std::size_t>(i)];
  for (int r = 1; r <= p->rows; ++r) {
    if (!counted(r, f)) continue;
    const std::array<double, kGroups + 1> g = groups(r, f, i);
    for (int k = 1; k <= kGroups; ++k) total[static_cast<std::size_t>(k)] += g[static_cast<std::size_t>(k)];
    const double w = adults_explicit ? 1.0 / s.na(r, f) : 1.0;
    t.budget(i, 2) += w * s.taxagg(r, f);
    t.budget(i, 3) += w * s.nic(r, f);
    if (job.options.IndirectTaxParameters(1) > 0.5 && s.alc_dy.present())
      t.budget(i, 4) += w * (s.alc_dy(r, f) + s.ful_dy(r, f) + s.ihr_dy(r, f) + s.isr_dy(r, f) +
                             s.tbc_dy(r, f) + s.vat_sr(r, f) + s.vat_rr(r, f));
    t.budget(i, 5) += w * s.benagg(r, f);
    // A store without the CP pension arrays holds no cpinc: none is paid.
    if (s.cpinc.present()) t.budget(i, 6) += w * s.cpinc(r, f);
  }
  if (!(total[1] > 0.00001)) return;
  for (int c = 2; c <= 6; ++c) t.budget(i, c) *= scale;
  t.budget(i, 7) = t.budget(i, 2) + t.budget(i, 3) + t.budget(i, 4) - t.budget(i, 5) - t.budget(i, 6);
}

constexpr std::array<int, 4> kPersistentGroups = {1, 8, 9, 10};

// One year and measure: the measure's rates are their own cells of the
// tables, summed over the rows in order.
void PovertyRun::year_rates(int i, int m) {
  const int year = first_year + i - 1;
  const int f = column_of(year);
  // Kind 0 the absolute line (the first analysed year's, in every year),
  // kind 1 the relative line of the year; each kind's line in the year and
  // in the four years before it, and its sums in the thread's own cells,
  // added to the tables' cells once the rows are done.
  std::array<std::array<double, 5>, 2> line{};
  for (int j = 0; j <= 4; ++j) {
    line[0][static_cast<std::size_t>(j)] = t.lines(5, 1 + m);
    line[1][static_cast<std::size_t>(j)] = t.lines(line_row(year - j), 1 + m);
  }
  std::array<std::array<double, kGroups + 1>, 2> below{};
  std::array<std::array<double, 5>, 2> persistently_below{};
  // The measure in the years before, read as far as a kind's walk back
  // needs it: NaN where the row is not held or absent.
  std::array<double, 5> earlier{};
  for (int r = 1; r <= p->rows; ++r) {
    if (!counted(r, f)) continue;
    const double x = p->measure(m, r, f);
    if (!(x < line[0][0]) && !(x < line[1][0])) continue;
    const std::array<double, kGroups + 1> g = groups(r, f, i);
    int earlier_known = 0;
    for (std::size_t kind = 0; kind < 2; ++kind) {
      if (!(x < line[kind][0])) continue;
      for (std::size_t k = 1; k <= kGroups; ++k) below[kind][k] += g[k];
      bool persistent = true;
      for (int j = 1; j <= 4 && persistent; ++j) {
        if (j > earlier_known) {
          const int before = f - j;
          earlier[static_cast<std::size_t>(j)] =
              before >= 1 && s.age(r, before) > 0.1 ? p->measure(m, r, before) : std::nan("");
          earlier_known = j;
        }
        persistent = earlier[static_cast<std::size_t>(j)] < line[kind][static_cast<std::size_t>(j)];
      }
      if (persistent)
        for (std::size_t q = 1; q <= 4; ++q)
          persistently_below[kind][q] += g[static_cast<std::size_t>(kPersistentGroups[q - 1])];
    }
  }
  for (std::size_t kind = 0; kind < 2; ++kind) {
    Array2<double>& rates = kind == 1 ? t.relative : t.absolute;
    for (int k = 1; k <= kGroups; ++k)
      rates(i, 1 + 10 * (m - 1) + k) += below[kind][static_cast<std::size_t>(k)];
    for (int q = 1; q <= 4; ++q)
      rates(i, 61 + 4 * (m - 1) + q) += persistently_below[kind][static_cast<std::size_t>(q)];
  }
}

// The share of a group below a line. A group with no members in the year
// has no rate: a 0 there would read as a group that nobody in it is poor
// (children under 5 when the job holds no children by age, say), so it is
// left undefined, which the workbook writes as an empty cell.
double group_rate(double below, double total) {
  if (!(total > 0.0)) return std::nan("");
  return below / std::max(1.0, total);
}

void PovertyRun::divide_by_totals() {
  for (int i = 1; i <= n; ++i) {
    const std::array<double, kGroups + 1>& total = totals[static_cast<std::size_t>(i)];
    const double persons = total[1];
    if (!(persons > 0.00001)) continue;
    for (int m = 1; m <= kMeasures; ++m)
      for (Array2<double>* rates : {&t.absolute, &t.relative}) {
        (*rates)(i, 1 + 10 * (m - 1) + 1) /= persons;
        for (int k = 2; k <= kGroups; ++k) {
          double& rate = (*rates)(i, 1 + 10 * (m - 1) + k);
          rate = group_rate(rate, total[static_cast<std::size_t>(k)]);
        }
        (*rates)(i, 61 + 4 * (m - 1) + 1) /= persons;
        for (int q = 2; q <= 4; ++q) {
          double& rate = (*rates)(i, 61 + 4 * (m - 1) + q);
          rate = group_rate(
              rate, total[static_cast<std::size_t>(kPersistentGroups[static_cast<std::size_t>(q - 1)])]);
        }
      }
  }
}

}  // namespace

AnalysisWork poverty_work(const Job& job, std::function<void(PovertyTables&)> write) {
  auto run = std::make_shared<PovertyRun>(job);
  AnalysisWork w;
  w.step([run] { run->open(); });
  w.phase([run] { return run->p->measure_columns() + (run->students_apart ? run->n : 0); },
          [run](int, std::int64_t item) { run->measure_column_or_donors(item); });
  w.phase([run] { return run->line_items + (run->students_apart ? 2 : 1) * run->n * run->row_blocks; },
          [run](int thread_id, std::int64_t item) { run->line_or_row_block(thread_id, item); });
  // The totals and the rates are summed side by side (the rates read no
  // total), the years' totals first; each rate is then divided by its total.
  w.phase([run] { return static_cast<std::int64_t>(run->n) * (1 + kMeasures); },
          [run](int, std::int64_t item) {
            if (item < run->n) {
              run->year_totals(1 + static_cast<int>(item));
              return;
            }
            item -= run->n;
            run->year_rates(1 + static_cast<int>(item / kMeasures), 1 + static_cast<int>(item % kMeasures));
          },
          [run] { run->divide_by_totals(); });
  w.write = [run, write = std::move(write)] {
    write(run->t);
    run->p.reset();
  };
  return w;
}

PovertyTables compute_poverty(const Job& job) {
  PovertyTables out;
  run_analysis_work(poverty_work(job, [&](PovertyTables& t) { out = std::move(t); }));
  return out;
}

AnalysisWork poverty_analysis_work(Job& job) {
  return poverty_work(job, [&job](PovertyTables& t) {
    const char* kTemplate = "poverty analysis.xls";
    if (analysis_output_form(job) == AnalysisOutputForm::kWorkbook) {
      write_analysis_workbook(job, kTemplate, kTemplate,
                              {{"absolute poverty", 5, 1, std::move(t.absolute)},
                               {"relative poverty", 5, 1, std::move(t.relative)},
                               {"government budget", 3, 1, std::move(t.budget)},
                               {"poverty lines", 3, 1, std::move(t.lines)}});
      return;
    }
    write_analysis_csv_tables(job, kTemplate, kTemplate,
                              {{"poverty1.csv", std::move(t.absolute), 3, std::nullopt},
                               {"poverty2.csv", std::move(t.relative), 3, std::nullopt},
                               {"poverty3.csv", std::move(t.budget), 3, std::nullopt},
                               {"poverty4.csv", std::move(t.lines), 3, std::nullopt}});
  });
}

void POVERTY_STATS(Job& job) { run_analysis_work(poverty_analysis_work(job)); }
