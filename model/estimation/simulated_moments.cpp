/*
 * Turns the simulated population of the reference period into deviations of its moments from the
 * targets and, when asked, into a covariance of those moments. EVAL_EST1 reads the layout, builds
 * one MomentPass and runs it over the blocks. For each age the pass adds up the rows, forms the
 * means and, for a covariance, goes over the rows again to record their deviations;
 * moment_covariance then multiplies these together and adds the data covariance. The vectors
 * indexed by moment number serve all blocks, kept apart by the block offsets.
 */
#include "estimation/simulated_moments.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "estimation/moment_layout.h"
#include "numerics/ranking.h"

namespace {

double part_time(double e) { return e < 1.0 ? e : 2.0 - e; }
double full_time(double e) { return e < 1.0 ? 0.0 : e - 1.0; }
double employed(double e) { return std::min(e, 1.0); }

// A row enters at most one moment of blocks 1, 2 and 4 and two of block 3.
constexpr int kRowDeviationCapacity = 5;

// The deviations of each row from the moments it entered, kept by row: the
// sums of products over rows in row order are those of the full rows x M
// matrix, whose other entries are 0.
struct RowDeviations {
  Array2<std::int32_t> moment;  // capacity x rows
  Array2<double> value;
  Vec1<std::int32_t> count;
  void allocate(std::int64_t rows) {
    moment.resize(kRowDeviationCapacity, rows);
    value.resize(kRowDeviationCapacity, rows);
    // The counts have to start at 0, since add numbers a row's entries from them; moment and value
    // are read only up to the count, so their other cells do not matter.
    count.resize(rows);
  }
  void add(std::int64_t row, int m, double d) {
    const std::int32_t k = ++count(row);
    // Tested before the two writes, so an entry beyond the capacity stops the run and does not
    // land in another row's column.
    if (k > kRowDeviationCapacity) internal_error("a population row entered too many moments");
    moment(k, row) = m;
    value(k, row) = d;
  }
};

class MomentPass {
 public:
  MomentPass(const Job& job, const MomentLayout& layout, bool count_sample, bool with_covariance)
      : job_(job),
        p_(job.population),
        c_(job.population.reference_period),
        rows_(job.population.age.extent(1)),
        count_sample_(count_sample),
        with_covariance_(with_covariance) {
    const int m = layout.moment_count;
    // Sums and counts are only added to, and the mean of a moment without rows is not assigned, so
    // all three vectors have to start at 0.
    sums_.resize(m);
    counts_.resize(m);
    moments_.resize(m);
    // Sized on request only: sample_rows() may be called only on a pass built with count_sample.
    if (count_sample_) sample_.resize(rows_);
    if (with_covariance_) deviations_.allocate(rows_);
  }

  void run(const MomentBlock& b) {
    if (!b.present) return;
    // One ranking over all ages serves the whole block; the cut into groups is made from it afresh
    // for each age.
    if (b.kind == MomentBlockKind::kEmploymentByWealth) rank_by_wealth();
    for (int age = b.lowest_age; age <= b.highest_age; ++age) {
      if (b.kind == MomentBlockKind::kEmploymentByWealth) assign_wealth_groups(b, age);
      for (std::int64_t r = 1; r <= rows_; ++r)
        if (of_age(r, age)) add_row(b, age, r);
      finish_age(b, age);
      if (!with_covariance_) continue;
      // A second sweep is needed because a deviation takes the mean of its age, which is known
      // only after finish_age.
      for (std::int64_t r = 1; r <= rows_; ++r)
        if (of_age(r, age)) add_deviations(b, age, r);
    }
  }

  const Vec1<double>& moments() const { return moments_; }
  const Vec1<double>& counts() const { return counts_; }
  double sample_rows() const {
    double total = 0.0;
    for (std::int64_t r = 1; r <= rows_; ++r) total += sample_(r);
    return total;
  }
  const RowDeviations& deviations() const { return deviations_; }
  std::int64_t rows() const { return rows_; }

 private:
  // The stored age is a floating-point number and is rounded first, so 39.9999 counts as 40.
  bool of_age(std::int64_t r, int age) const { return nint(p_.age(r, c_)) == age; }
  // 1.5 lies midway between one adult and two, so the test does not hang on exact equality.
  bool single(std::int64_t r) const { return p_.na(r, c_) < 1.5; }
  int family_group(const MomentBlock& b, std::int64_t r) const {
    return b.family_split && !single(r) ? 2 : 1;
  }

  double log_consumption(std::int64_t r) const {
    const double cons = p_.cons(r, c_);
    // Written as a negated test so that a NaN stops the run too; cons <= 0.0 would let it through
    // into the mean.
    if (!(cons > 0.0))
      fatal_stop({format("consumption %.17g of population row %lld, age %d, in %d is not above 0",
                         cons, static_cast<long long>(r), nint(p_.age(r, c_)),
                         job_.settings.reference_year),
                  "expected positive consumption for the log-consumption moments of the "
                  "estimation"});
    return std::log(cons);
  }
  double contributes(std::int64_t r) const { return p_.PPcont(r, c_) > 0.01 ? 1.0 : 0.0; }

  void add(int m, double sum, double count) {
    sums_(m) += sum;
    counts_(m) += count;
  }

  void add_row(const MomentBlock& b, int age, std::int64_t r) {
    // Set to 1 and not added to, so a row that enters several blocks counts once in sample_rows().
    if (count_sample_) sample_(r) = 1.0;
    const double e1 = p_.emp1(r, c_), e2 = p_.emp2(r, c_), na = p_.na(r, c_);
    switch (b.kind) {
      case MomentBlockKind::kLogConsumption:
        return add(b.moment(family_group(b, r), age), log_consumption(r), 1.0);
      case MomentBlockKind::kPensionContributions:
        return add(b.moment(family_group(b, r), age), contributes(r), 1.0);
      case MomentBlockKind::kEmployment:
        if (b.family_split && b.hours_split) {
          if (single(r)) {
            add(b.moment(1, age), part_time(e1), 1.0);
            // The full-time sum goes in without a count; finish_age copies that from the part-time
            // moment.
            sums_(b.moment(2, age)) += full_time(e1);
          } else {
            // A couple enters as two adults, so the mean is per adult: employment of 1.4 and 0.5
            // adds 0.6 + 0.5 = 1.1 part-time and 0.4 full-time over a count of 2.
            add(b.moment(3, age), part_time(e1) + part_time(e2), 2.0);
            sums_(b.moment(4, age)) += full_time(e1) + full_time(e2);
          }
        } else if (b.family_split) {
          if (single(r))
            add(b.moment(1, age), employed(e1), 1.0);
          else
            add(b.moment(2, age), employed(e1) + employed(e2), 2.0);
        } else if (b.hours_split) {
          // The count is the row's number of adults. emp2 is added for singles as well, so it has
          // to contribute 0 where there is no second adult.
          add(b.moment(1, age), part_time(e1) + part_time(e2), na);
          sums_(b.moment(2, age)) += full_time(e1) + full_time(e2);
        } else {
          add(b.moment(1, age), employed(e1) + employed(e2), na);
        }
        return;
      case MomentBlockKind::kEmploymentByWealth:
        // wealth_group_ holds the groups of the age in hand, set by assign_wealth_groups just
        // before this sweep.
        return add(b.moment(wealth_group_(r), age), employed(e1) + employed(e2), na);
    }
  }

  // Means of the age's moments; a full-time moment takes the count of its
  // part-time pair.
  void finish_age(const MomentBlock& b, int age) {
    if (b.kind == MomentBlockKind::kEmployment && b.hours_split) {
      for (const auto& [pt, ft] : {std::pair{1, 2}, std::pair{3, 4}}) {
        // The hours split alone has no pair (3, 4); that pair exists only when the family split is
        // on too.
        if (ft > b.group_count) break;
        counts_(b.moment(ft, age)) = counts_(b.moment(pt, age));
      }
    }
    for (int g = 1; g <= b.group_count; ++g) {
      const int m = b.moment(g, age);
      // The full-time counts must have been copied by now. A moment without rows keeps its 0
      // instead of becoming 0 / 0.
      if (counts_(m) > 0.5) moments_(m) = sums_(m) / counts_(m);
    }
  }

  void add_deviations(const MomentBlock& b, int age, std::int64_t r) {
    const double e1 = p_.emp1(r, c_), e2 = p_.emp2(r, c_), na = p_.na(r, c_);
    auto dev = [&](int g, double d) { deviations_.add(r, b.moment(g, age), d); };
    auto m = [&](int g) { return moments_(b.moment(g, age)); };
    switch (b.kind) {
      case MomentBlockKind::kLogConsumption: {
        const int g = family_group(b, r);
        return dev(g, log_consumption(r) - m(g));
      }
      case MomentBlockKind::kPensionContributions: {
        const int g = family_group(b, r);
        return dev(g, contributes(r) - m(g));
      }
      case MomentBlockKind::kEmployment:
        if (b.family_split && b.hours_split) {
          if (single(r)) {
            dev(1, part_time(e1) - m(1));
            if (e1 >= 1.0) dev(2, full_time(e1) - m(2));
          } else {
            // The two adults share one entry, so their deviations are summed before being squared
            // and their covariance with each other is kept. With a mean of 0.4, shares of 0.6 and
            // 0.5 give 0.2 + 0.1 = 0.3.
            dev(3, (part_time(e1) - m(3)) + (part_time(e2) - m(3)));
            double ft = 0.0;
            bool any = false;
            for (const double e : {e1, e2})
              if (e >= 1.0) {
                ft += full_time(e) - m(4);
                any = true;
              }
            if (any) dev(4, ft);
          }
        } else if (b.family_split) {
          if (single(r))
            dev(1, employed(e1) - m(1));
          else
            dev(2, 2.0 * (employed(e1) + employed(e2) - m(2)));
        } else if (b.hours_split) {
          // The mean is taken off na times because the row added na to the count; summed over the
          // rows of the age these deviations come to 0, up to rounding.
          dev(1, part_time(e1) + part_time(e2) - na * m(1));
          dev(2, full_time(e1) + full_time(e2) - na * m(2));
        } else {
          dev(1, std::max(employed(e1), employed(e2)) - m(1));
        }
        return;
      case MomentBlockKind::kEmploymentByWealth: {
        const int g = wealth_group_(r);
        return dev(g, na * (employed(e1) + employed(e2) - m(g)));
      }
    }
  }

  // Rows by wealth per adult, ascending; rows without adults get the key 0.
  void rank_by_wealth() {
    SortRankVectors v;
    v.sort_vector.resize(rows_);
    v.rank_vector.resize(rows_);
    for (std::int64_t r = 1; r <= rows_; ++r) {
      const double na = p_.na(r, c_);
      v.sort_vector(r) = na > 0.5 ? p_.w2(r, c_) / na : 0.0;
    }
    rank_sort_vector(v, static_cast<std::int32_t>(rows_));
    // Used as an order, not as ranks: entry k is the number of the row in place k, counted from
    // the lowest wealth.
    wealth_order_ = std::move(v.rank_vector);
    wealth_group_.resize(rows_);
  }

  // Cuts the rows of one age into groups holding about equal numbers of adults, not of rows,
  // walking up from the lowest wealth. With 8 adults and 4 groups the boundaries are 2, 4 and 6:
  // four couples bring running to 2, 4, 6 and 8 and fall in groups 1, 2, 3 and 4, since a row that
  // just reaches a boundary stays below it.
  void assign_wealth_groups(const MomentBlock& b, int age) {
    double total = 0.0;
    for (std::int64_t r = 1; r <= rows_; ++r)
      if (of_age(r, age)) total += p_.na(r, c_);
    const int groups = b.group_count;
    double running = 0.0;
    int g = 1;
    for (std::int64_t k = 1; k <= rows_; ++k) {
      const std::int64_t r = wealth_order_(k);
      if (!of_age(r, age)) continue;
      running += p_.na(r, c_);
      // A row that carries running past a boundary goes whole into the next group, so a couple is
      // not split. The test on g keeps the number within the block's groups whatever rounding does
      // to the last boundary.
      if (running > g * total / groups && g < groups) ++g;
      wealth_group_(r) = g;
    }
  }

  // The pass holds references to the caller's job and its population, so it must not outlive them.
  const Job& job_;
  const PopulationStore& p_;
  const int c_;
  const std::int64_t rows_;
  const bool count_sample_, with_covariance_;
  Vec1<double> sums_, counts_, moments_, sample_;
  RowDeviations deviations_;
  Vec1<std::int32_t> wealth_order_, wealth_group_;
};

// covariance := data covariance + D'D scaled by the moment counts.
void moment_covariance(const Job& job, const MomentPass& pass, int m, Array2<double>& cov) {
  Array2<double> s(m, m);
  const RowDeviations& d = pass.deviations();
  // A plain loop in row order, so these floating-point sums do not depend on the number of
  // threads.
  for (std::int64_t r = 1; r <= pass.rows(); ++r)
    for (std::int32_t a = 1; a <= d.count(r); ++a)
      for (std::int32_t b = 1; b <= d.count(r); ++b) {
        const std::int32_t i = d.moment(a, r), j = d.moment(b, r);
        // Only the upper triangle is summed; the scaling below mirrors it.
        if (i <= j) s(i, j) += d.value(a, r) * d.value(b, r);
      }
  const Vec1<double>& counts = pass.counts();
  // Iteration i writes (i, j) and (j, i) for j >= i only.
  parallel_for(1, static_cast<std::int64_t>(m) + 1, Schedule::kStatic,
               [&](int, std::int64_t i) {
                 for (std::int64_t j = i; j <= m; ++j) {
                   const bool observed = counts(i) > 0.0 && counts(j) > 0.0;
                   // Dividing by both counts turns a sum of squares into the variance of a mean:
                   // four rows whose squared deviations add to 8 give 8 / 4 / 4 = 0.5. A pair with
                   // an unobserved moment gets 0, which leaves just the data covariance in the
                   // result.
                   const double c = observed ? s(i, j) / counts(i) / counts(j) : 0.0;
                   s(i, j) = c;
                   s(j, i) = c;
                 }
               });
  cov.resize(m, m);
  const Array2<double>& data = job.estimation_targets.data_moment_covariance;
  for (std::int64_t j = 1; j <= m; ++j)
    for (std::int64_t i = 1; i <= m; ++i) cov(i, j) = data(i, j) + s(i, j);
}

const char* block_name(MomentBlockKind kind) {
  switch (kind) {
    case MomentBlockKind::kLogConsumption: return "mean log consumption";
    case MomentBlockKind::kPensionContributions: return "share contributing to a personal pension";
    case MomentBlockKind::kEmployment: return "employment";
    case MomentBlockKind::kEmploymentByWealth: return "employment by wealth group";
  }
  return "";
}

// A moment no row enters is 0, its deviation minus its target, whatever the
// parameters: named once a search, on its first evaluation. With no moment
// observed at all the loss is a constant and there is nothing to estimate.
void report_moments_without_rows(const Job& job, const MomentLayout& layout,
                                 const Vec1<double>& counts) {
  int empty = 0;
  for (const MomentBlock& b : layout.blocks) {
    if (!b.present) continue;
    for (int g = 1; g <= b.group_count; ++g)
      for (int age = b.lowest_age; age <= b.highest_age; ++age) {
        const int k = b.moment(g, age);
        if (counts(k) > 0.0) continue;
        ++empty;
        job.run.console.line(format(
            "estimation moment %d (%s, group %d, age %d) has no row in the simulated population "
            "of %d: its simulated value is 0 and its deviation minus its target",
            k, block_name(b.kind), g, age, job.settings.reference_year));
      }
  }
  // A layout without moments passes; the stop is for one whose moments are all empty.
  if (layout.moment_count > 0 && empty == layout.moment_count)
    fatal_stop({format("no moment of the estimation has a row in the simulated population of %d: "
                       "the loss does not depend on the parameters",
                       job.settings.reference_year),
                "expected rows at the ages of the moments (EstimationOptions elements 163 to "
                "177)"});
}

}  // namespace

// sample_rows is written only when iteration is 1 and otherwise keeps the caller's value.
// covariance may be null, and then no row deviations are stored and the second sweep over the rows
// is skipped.
void EVAL_EST1(const Job& job, Vec1<double>& deviations, std::int32_t iteration,
               double& sample_rows, Array2<double>* covariance) {
  const MomentLayout layout = moment_layout(job.options.EstimationOptions);
  const int m = layout.moment_count;
  const EstimationTargets& t = job.estimation_targets;
  // Checked before any work because the targets are indexed by moment number below. The size of
  // the data covariance matters only when a covariance is asked for.
  if (m != job.settings.moment_count || t.target_moments.size() != m ||
      (covariance && (t.data_moment_covariance.extent(1) != m ||
                      t.data_moment_covariance.extent(2) != m)))
    internal_error("estimation targets not sized for the moments of the job");
  // One handler covers the vectors of the pass and the output arrays, so running out of memory
  // ends the run with a message.
  try {
    MomentPass pass(job, layout, iteration == 1, covariance != nullptr);
    for (const MomentBlock& b : layout.blocks) pass.run(b);
    deviations.resize(m);
    for (int k = 1; k <= m; ++k) deviations(k) = pass.moments()(k) - t.target_moments(k);
    if (iteration == 1) {
      sample_rows = pass.sample_rows();
      report_moments_without_rows(job, layout, pass.counts());
    }
    if (covariance) moment_covariance(job, pass, m, *covariance);
  } catch (const std::bad_alloc&) {
    fatal_stop({"Allocation error in analysing population for estimations 1"});
  }
}
