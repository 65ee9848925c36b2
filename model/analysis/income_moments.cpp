/*
 * Turns simulated rows into weighted means and variances of log incomes by age and calendar year,
 * one set per population group, and writes each set as a workbook or as CSV tables. The closures
 * of one work share a single run object: a first step reads the options and sizes the tables, a
 * parallel phase fills them one year and quantity at a time, and a write callback takes the
 * result. The step has to come first, since both the phase's item count and its tables depend on
 * it. Thin cells stay 0 in memory and become NaN only on the way to the output.
 */
#include "analysis/income_moments.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "analysis/analysis_output.h"
#include "analysis/analysis_work.h"
#include "core/nint.h"

namespace {

constexpr std::array<const char*, 12> kBlockNames = {
    "singles - net inc (gm)",  "singles - lab inc (gm)",  "singles - hum cap (gm)",
    "singles - net inc (var)", "singles - lab inc (var)", "singles - hum cap (var)",
    "couples - net inc (gm)",  "couples - lab inc (gm)",  "couples - hum cap (gm)",
    "couples - net inc (var)", "couples - lab inc (var)", "couples - hum cap (var)"};

constexpr int kMinimumCount = kIncomeMomentMinimumCount;

// The education level of a row in a year column: the initial level, replaced
// by the level after stage h for the highest stage h whose end age lies below
// the row's age.
double education_level(const PopulationStore& s, bool education_modelled, int row, int column) {
  if (!education_modelled) return 1.0;
  const int age = nint(s.age(row, column));
  double level = s.education(row, 1);
  // The comparison is strict, so a row exactly at a stage's end age still has the earlier level.
  // With end ages 16, 19, 22 and 25, age 20 passes two stages and takes entry 3.
  for (int stage = 1; stage <= 4; ++stage)
    if (nint(s.educndage(row, stage)) < age) level = s.education(row, stage + 1);
  return level;
}

// Group 1 takes every row and group 4 the self-employed; groups 2 and 3 draw only on the rest.
// When the second education option is below one half, graduates are not told apart: group 2 is
// then empty and group 3 takes all who are not self-employed.
bool in_group(const Job& job, int group, int row, int column) {
  if (group == 1) return true;
  const PopulationStore& s = job.population;
  const double semp = s.semp.present() ? s.semp(row, column) : 0.0;
  if (group == 4) return semp > 0.5;
  // The negated test turns away a NaN as well as the self-employed.
  if (!(semp < 0.5)) return false;
  const int level = nint(education_level(s, s.education.present(), row, column));
  const int graduate = nint(job.options.EducationOptions(1));
  const double apart = job.options.EducationOptions(2);
  if (group == 2) return level == graduate && apart > 0.5;
  return level < graduate || apart < 0.5;
}

}  // namespace

std::vector<IncomeMomentGroup> income_moment_groups(const Job& job) {
  std::vector<IncomeMomentGroup> groups{{1, "income_moments - all.xls"}};
  if (job.options.ModelOptions(62) > 0.5) {
    groups.push_back({2, "income_moments - grad.xls"});
    groups.push_back({3, "income_moments - ngrad.xls"});
  }
  if (job.options.SelfEmploymentOptions(1) > 0.5) groups.push_back({4, "income_moments - semp.xls"});
  return groups;
}

namespace {

// Per thread, the rows of each whole age in one year column, in row order
// (the same rows, in the same order, as a scan of every row per age), held
// as one list of rows grouped by age: the age of each row, the start of
// each age's group (age_idx + 1 holds the end of age_idx's) and the next
// free place of each group while the list is filled; and the logarithms of
// one age's positive values with their kinds, taken once for both passes.
struct RowsByAge {
  std::vector<int> age_of_row, start, next, rows, kinds;
  std::vector<double> logs;
};

// The job is held by reference and must outlive the run. Threads share the tables without locking,
// because each item writes only the cells of its own year and quantity.
struct IncomeMomentsRun {
  const Job& job;
  int group;
  IncomeMoments m;
  int ages = 0, years = 0;
  std::vector<RowsByAge> scratch;

  IncomeMomentsRun(const Job& j, int g) : job(j), group(g) {}

  void open() {
    const OptionRecord& ao = job.options.AnalysisOptions;
    m.first_age = nint(ao(27));
    m.last_age = nint(ao(28));
    m.first_year = nint(ao(29));
    m.last_year = nint(ao(30));
    // A last age below the first gives no ages rather than a negative extent; 39 to 40 gives 2.
    ages = std::max(m.last_age - m.first_age + 1, 0);
    years = std::max(m.last_year - m.first_year + 1, 0);
    m.blocks.assign(12, Array2<double>(ages, years));
    m.counts.assign(6, Array2<double>(ages, years));
    scratch.resize(static_cast<std::size_t>(analysis_thread_slots()));
  }

  // One year column and quantity per item, written by one thread.
  void item(int thread_id, std::int64_t item);
};

void IncomeMomentsRun::item(int thread_id, std::int64_t item) {
  const PopulationStore& s = job.population;
  const int frame_year = nint(job.options.SimulationFrameOptions(3));
  const StoreArray2* quantity[3] = {&s.net, &s.labinc, &s.humcap};
  // Three consecutive items cover one year: item 7 is year index 3 and quantity 1, labour income.
  const int year_idx = 1 + static_cast<int>(item / 3);
  const int q = static_cast<int>(item % 3);
  // With reference period 2 and both frame year and first year 2015, year index 1 reads column 2.
  // If 3 columns are held, index 3 would need column 4, so the item returns and its cells keep
  // their initial 0.
  const int column = s.reference_period + m.first_year + year_idx - 1 - frame_year;
  if (column < 1 || column > s.years_held) return;
  RowsByAge& by_age = scratch[static_cast<std::size_t>(thread_id)];
  // Scratch is reused between items, so old entries must be cleared. Age index 0 marks a row that
  // is out of the group or the age range; element 0 is unused, as rows count from 1.
  by_age.age_of_row.assign(static_cast<std::size_t>(s.unit_count) + 1, 0);
  by_age.start.assign(static_cast<std::size_t>(ages) + 2, 0);
  by_age.rows.resize(static_cast<std::size_t>(s.unit_count));
  by_age.kinds.resize(static_cast<std::size_t>(s.unit_count));
  by_age.logs.resize(static_cast<std::size_t>(s.unit_count));
  for (int row = 1; row <= s.unit_count; ++row) {
    const int age_idx = nint(s.age(row, column)) - m.first_age + 1;
    if (age_idx >= 1 && age_idx <= ages && in_group(job, group, row, column)) {
      by_age.age_of_row[static_cast<std::size_t>(row)] = age_idx;
      // Counted one place higher, so that the running sum below turns the counts into starts.
      ++by_age.start[static_cast<std::size_t>(age_idx) + 1];
    }
  }
  // With 3 rows at the first age and 2 at the second, the starts become 0 and 3 and the final end
  // 5.
  for (int age_idx = 1; age_idx <= ages; ++age_idx)
    by_age.start[static_cast<std::size_t>(age_idx) + 1] += by_age.start[static_cast<std::size_t>(age_idx)];
  // Filling advances these places, while the starts must stay intact to delimit each age
  // afterwards.
  by_age.next = by_age.start;
  for (int row = 1; row <= s.unit_count; ++row)
    if (const int age_idx = by_age.age_of_row[static_cast<std::size_t>(row)])
      by_age.rows[static_cast<std::size_t>(by_age.next[static_cast<std::size_t>(age_idx)]++)] = row;
  const StoreArray2& values = *quantity[q];
  for (int age_idx = 1; age_idx <= ages; ++age_idx) {
    const int* first = by_age.rows.data() + by_age.start[static_cast<std::size_t>(age_idx)];
    const int* last = by_age.rows.data() + by_age.start[static_cast<std::size_t>(age_idx) + 1];
    // kind 0 singles, 1 adults in couples (weight one half)
    std::array<int, 2> count{};
    std::array<double, 2> weight{}, sum{}, squares{}, mean{};
    std::size_t positive = 0;
    for (const int* at = first; at != last; ++at) {
      const int row = *at;
      const double x = values(row, column);
      // Zero, negative and NaN values are skipped, so they enter neither the logarithm nor the
      // count.
      if (!(x > 0.0)) continue;
      const int kind = s.na(row, column) < 1.5 ? 0 : 1;
      const double w = kind == 0 ? 1.0 : 0.5;
      const double log_x = std::log(x);
      by_age.kinds[positive] = kind;
      by_age.logs[positive++] = log_x;
      count[kind] += 1;
      weight[kind] += w;
      sum[kind] += w * log_x;
    }
    for (int kind = 0; kind < 2; ++kind)
      mean[kind] = count[kind] >= kMinimumCount ? sum[kind] / weight[kind] : 0.0;
    // The second pass needs the finished means. The squares are later divided by the sum of
    // weights, not by a count less one: for 11 adults in couples with logs 1 to 11, 55 / 5.5 = 10.
    // For a kind below the minimum the squares are discarded.
    for (std::size_t k = 0; k < positive; ++k) {
      const int kind = by_age.kinds[k];
      const double d = by_age.logs[k] - mean[kind];
      squares[kind] += (kind == 0 ? 1.0 : 0.5) * d * d;
    }
    for (int kind = 0; kind < 2; ++kind) {
      const bool enough = count[kind] >= kMinimumCount;
      // The count is of adults, unweighted, so the minimum applies to heads and not to half
      // weights.
      m.counts[static_cast<std::size_t>(3 * kind + q)](age_idx, year_idx) = count[kind];
      // For couples' human capital (kind 1, q 2) the mean goes to block 8, the variance to block
      // 11 and the count to table 5.
      m.blocks[static_cast<std::size_t>(6 * kind + q)](age_idx, year_idx) = mean[kind];
      m.blocks[static_cast<std::size_t>(6 * kind + 3 + q)](age_idx, year_idx) =
          enough ? squares[kind] / weight[kind] : 0.0;
    }
  }
}

}  // namespace

AnalysisWork income_moments_work(const Job& job, int group,
                                 std::function<void(IncomeMoments&)> write) {
  // Shared ownership keeps the run alive for as long as any of the work's closures exists.
  auto run = std::make_shared<IncomeMomentsRun>(job, group);
  AnalysisWork w;
  w.step([run] { run->open(); });
  // The count is a callable because the number of years is known only once the opening step has
  // run.
  w.phase([run] { return 3 * static_cast<std::int64_t>(run->years); },
          [run](int thread_id, std::int64_t item) { run->item(thread_id, item); });
  w.write = [run, write = std::move(write)] {
    write(run->m);
    run->scratch.clear();
  };
  return w;
}

IncomeMoments compute_income_moments(const Job& job, int group) {
  IncomeMoments out;
  run_analysis_work(income_moments_work(job, group, [&](IncomeMoments& m) { out = std::move(m); }));
  return out;
}

std::vector<Array2<double>> income_moment_blocks_as_written(const IncomeMoments& m) {
  std::vector<Array2<double>> out = m.blocks;
  for (std::size_t k = 0; k < out.size(); ++k) {
    // A mean and its variance share one count table: blocks 7 and 10, couples' labour income, both
    // map to table 4.
    const Array2<double>& counted = m.counts[3 * (k / 6) + k % 3];
    for (Array2<double>::Index y = 1; y <= out[k].extent(2); ++y)
      for (Array2<double>::Index a = 1; a <= out[k].extent(1); ++a)
        if (counted(a, y) < kIncomeMomentMinimumCount)
          out[k](a, y) = std::numeric_limits<double>::quiet_NaN();
  }
  return out;
}

namespace {

void write_income_moments(const Job& job, const IncomeMomentGroup& group, const IncomeMoments& moments) {
  IncomeMoments m;
  m.first_age = moments.first_age;
  m.last_age = moments.last_age;
  m.first_year = moments.first_year;
  m.last_year = moments.last_year;
  m.blocks = income_moment_blocks_as_written(moments);
  const std::string stem =
      group.workbook_name.substr(0, group.workbook_name.size() - 4);  // without ".xls"
  if (analysis_output_form(job) == AnalysisOutputForm::kWorkbook) {
    std::vector<AnalysisRange> ranges;
    for (std::size_t k = 0; k < 12; ++k) ranges.push_back({kBlockNames[k], 3, 2, m.blocks[k]});
    write_analysis_workbook(job, "income_moments.xls", group.workbook_name, ranges);
    return;
  }
  Array2<double> bounds(1, 4);
  bounds(1, 1) = m.first_age;
  bounds(1, 2) = m.last_age;
  bounds(1, 3) = m.first_year;
  bounds(1, 4) = m.last_year;
  const auto ages = m.blocks[0].extent(1), years = m.blocks[0].extent(2);
  // The blocks are stacked down the rows in output order: with 2 ages, the second age of the
  // fourth block lands in row 8.
  Array2<double> all(12 * ages, years);
  for (std::size_t k = 0; k < 12; ++k)
    for (Array2<double>::Index y = 1; y <= years; ++y)
      for (Array2<double>::Index a = 1; a <= ages; ++a)
        all(static_cast<Array2<double>::Index>(k) * ages + a, y) = m.blocks[k](a, y);
  write_analysis_csv_tables(job, "income_moments.xls", group.workbook_name,
                            {{stem + "1.csv", bounds, 1, std::nullopt},
                             {stem + ".csv", all, 3, std::nullopt}});
}

}  // namespace

std::vector<AnalysisWork> income_moments_analysis_work(Job& job) {
  std::vector<AnalysisWork> work;
  // The closure copies the group, as the list it comes from ends with this loop, but refers to the
  // job, which must still exist when the work is run.
  for (const IncomeMomentGroup& group : income_moment_groups(job))
    work.push_back(income_moments_work(job, group.number, [&job, group](IncomeMoments& m) {
      write_income_moments(job, group, m);
    }));
  return work;
}

void analyse_income_moments(Job& job) {
  std::vector<AnalysisWork> work = income_moments_analysis_work(job);
  run_analysis_work(work);
}
