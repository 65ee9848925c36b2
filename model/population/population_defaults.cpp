#include "population/population_defaults.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"

namespace {

constexpr double kNever = 999;

struct RowBlock {
  int first_row;
  int last_row;
  int first_col;
  int last_col;  // the last year held; each array is cut at its own extent
};

// The runs of one initialisation: written at once for a few rows, or, for
// many rows, gathered and then written among the threads. No two runs of an
// initialisation share an element (each group writes its own arrays), so the
// values never depend on the order the runs are written in.
class RunWriter {
 public:
  explicit RunWriter(bool gathered) : gathered_(gathered) {}
  void fill(double* first, std::int64_t count, double value) {
    if (gathered_) {
      runs_.push_back({first, count, value});
    } else {
      std::fill_n(first, count, value);
    }
  }
  void finish() {
    parallel_for(0, static_cast<std::int64_t>(runs_.size()), Schedule::kDynamic, [&](int, std::int64_t k) {
      const Run& run = runs_[static_cast<std::size_t>(k)];
      std::fill_n(run.first, run.count, run.value);
    });
    runs_.clear();
  }

 private:
  struct Run {
    double* first;
    std::int64_t count;
    double value;
  };
  bool gathered_;
  std::vector<Run> runs_;
};

// Rows from which an initialisation's runs are written among the threads.
constexpr int kGatheredRows = 1024;

// Writes `value` into rows first..last of columns first_col..last_col of every
// slice of the third dimension (or into the rows alone for a per-row array).
// One contiguous run per column, since rows are fastest in memory.
template <typename A>
void fill_block(RunWriter& out, A& a, const RowBlock& b, double value) {
  if (!a.present()) return;
  const std::int64_t rows = b.last_row - b.first_row + 1;
  if constexpr (A::rank == 1) {
    out.fill(&a(b.first_row), rows, value);
  } else {
    const std::int64_t last_col = std::min<std::int64_t>(b.last_col, a.extent(2));
    std::int64_t slices = 1;
    if constexpr (A::rank == 3) slices = a.extent(3);
    for (std::int64_t slice = 1; slice <= slices; ++slice) {
      for (std::int64_t col = b.first_col; col <= last_col; ++col) {
        if constexpr (A::rank == 2) {
          out.fill(&a(b.first_row, col), rows, value);
        } else {
          out.fill(&a(b.first_row, col, slice), rows, value);
        }
      }
    }
  }
}

// Every column of a per-row array with a second dimension.
template <typename A>
void fill_all_columns(RunWriter& out, A& a, int first_row, int last_row, double value) {
  if (!a.present()) return;
  fill_block(out, a, {first_row, last_row, 1, static_cast<int>(a.extent(2))}, value);
}

void write_group_p(RunWriter& out, PopulationStore& s, int first_row, int last_row) {
  const RowBlock rows{first_row, last_row, 1, 1};
  fill_block(out, s.bcohort, rows, 1);
  fill_block(out, s.death_age, rows, kNever);
  fill_block(out, s.donor, rows, -1);
  fill_all_columns(out, s.education, first_row, last_row, 1);
  if (s.education.present()) fill_all_columns(out, s.educndage, first_row, last_row, kNever);
  fill_block(out, s.emig_age, rows, kNever);
  fill_block(out, s.immig_age, rows, -1);
  fill_block(out, s.immig_type, rows, 0);
  fill_block(out, s.psnno, rows, 0);
  fill_all_columns(out, s.inherit_age, first_row, last_row, kNever);
  fill_all_columns(out, s.inherit_val, first_row, last_row, 0);
  fill_all_columns(out, s.prec, first_row, last_row, kNever);
  fill_block(out, s.yrenter, rows, 9999);
  fill_all_columns(out, s.nk_psnno, first_row, last_row, 0);
}

void write_group_s(RunWriter& out, PopulationStore& s, const RowBlock& b) {
  for (auto* a : {&s.age, &s.ben_unit, &s.eqs, &s.hlthstate, &s.carer, &s.dlastate, &s.na, &s.nk,
                  &s.region, &s.pubsec, &s.semp, &s.student})
    fill_block(out, *a, b, 0);
  fill_block(out, s.nk_all, b, 0);
  fill_block(out, s.nkd_all, b, 0);
  fill_block(out, s.wage_offer, b, 1);
  fill_block(out, s.wage_offer2, b, 1);
}

void write_group_r(RunWriter& out, PopulationStore& s, const RowBlock& b) {
  if (s.alc_dy.present()) {
    for (auto* a : {&s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_rr, &s.vat_sr})
      fill_block(out, *a, b, 0);
  }
  for (auto* a : {&s.ben, &s.tax, &s.user_tax}) fill_block(out, *a, b, 0);
  for (auto* a : {&s.benagg,   &s.comexcc,  &s.comexhl, &s.comexhs, &s.comexot,  &s.cons,
                  &s.cons_ind, &s.cpinc,    &s.emp1,    &s.emp2,    &s.hsgmd,    &s.hsgmr,
                  &s.hsgrret,  &s.hsgtrans, &s.hsguret, &s.hsgw,    &s.isa_cont, &s.labinc,
                  &s.net,      &s.nic,      &s.ninvinc, &s.OPcont,  &s.peninc,   &s.PPcont,
                  &s.prett,    &s.ppc,      &s.ri,      &s.taxagg,  &s.Val})
    fill_block(out, *a, b, 0);
  fill_block(out, s.leis, b, 1);
  if (s.parttr1.present()) {
    fill_block(out, s.parttr1, b, 0);
    fill_block(out, s.parttr2, b, 0);
  }
  if (s.training.present()) {
    fill_block(out, s.train_decis, b, 0);
    fill_block(out, s.traintime, b, 0);
  }
}

void write_group_w(RunWriter& out, PopulationStore& s, const RowBlock& b) {
  for (auto* a : {&s.cp1, &s.cp2, &s.dppart, &s.humcap, &s.ret, &s.ind_eff, &s.isa, &s.obw, &s.PPcr,
                  &s.training, &s.unempins, &s.w, &s.w2})
    fill_block(out, *a, b, 0);
  if (s.OPpen.present()) {
    fill_block(out, s.OPpen, b, 0);
    fill_block(out, s.OPpenb, b, 0);
  }
  if (s.PPpen.present()) {
    fill_block(out, s.PPpen, b, 0);
    fill_block(out, s.PPpenb, b, 0);
  }
}

// Mode 2: life events that lie after the row's age A in the first year are
// undone; child places naming a row that entered after year Y are emptied.
void restart_life_events(PopulationStore& s, int row, int first_col, const CohortPensionAge& at) {
  if (s.age(row, first_col) > 0.5) {
    s.death_age(row) = kNever;
    s.emig_age(row) = kNever;
  }
  if (s.education.present()) {
    for (int stage = 1; stage <= 4; ++stage) {
      if (at.age < nint(s.educndage(row, stage))) {
        s.educndage(row, stage) = kNever;
        s.education(row, stage + 1) = 1;
      }
    }
  }
  for (int slot = 1; slot <= 5; ++slot) {
    if (at.age < nint(s.inherit_age(row, slot))) {
      s.inherit_age(row, slot) = kNever;
      s.inherit_val(row, slot) = 0;
    }
  }
  if (!s.nk_psnno.present() || s.unit_count <= 0) return;
  const int places = static_cast<int>(s.nk_psnno.extent(2));
  for (int place = 1; place <= places; ++place) {
    if (!(s.nk_psnno(row, place) > 0.5)) continue;
    const double child = nint(s.nk_psnno(row, place));
    int child_row = 0;
    for (int j = 1; j <= s.unit_count; ++j) {
      if (s.psnno(j) == child) {
        child_row = j;
        break;
      }
    }
    if (child_row == 0 || at.year < s.yrenter(child_row)) s.nk_psnno(row, place) = 0;
  }
}

void reset_pension_receipt_age(Job& job, int row, const CohortPensionAge& at) {
  PopulationStore& s = job.population;
  const bool flexible = job.options.PolicyParameters(44) > 0.5;
  const int receipt_age = nint(s.prec(row, 1));
  double value;
  if (!flexible && (at.age <= receipt_age || at.age <= at.pension_age)) {
    value = at.pension_age;
  } else if (flexible && at.age <= receipt_age) {
    value = kNever;
  } else {
    return;
  }
  for (std::int64_t col = 1; col <= s.prec.extent(2); ++col) s.prec(row, col) = value;
}

}  // namespace

void initialise_simulated_characteristics(Job& job, int mode, std::optional<int> row_count,
                                          std::optional<int> single_row,
                                          std::optional<int> first_year,
                                          const CohortPensionAgeQuery& cohort_ages) {
  PopulationStore& s = job.population;
  if (!row_count && !single_row) {
    fatal_stop({"problem in initialising simulated data", kContactSupport});
  }
  const int first_col = first_year.value_or(1);
  if (first_year && (first_col < 1 || first_col > s.years_held)) {
    fatal_stop({"problem in initialising simulated data", kContactSupport});
  }
  const int first_row = single_row ? *single_row : 1;
  const int last_row = single_row ? *single_row : *row_count;
  if (last_row < first_row) return;
  if (!s.cons.present() || first_row < 1 || last_row > s.age.extent(1)) {
    internal_error("population rows " + std::to_string(first_row) + " to " +
                   std::to_string(last_row) + " are not in the store of " +
                   std::to_string(s.age.extent(1)) + " rows");
  }
  if (mode != 3 && mode != 2 && mode != 1) mode = 0;
  RunWriter out(last_row - first_row + 1 >= kGatheredRows && !in_parallel_loop());

  if (mode == 3) {
    // A fresh row: nothing of it is read, since its contents are not yet defined.
    write_group_p(out, s, first_row, last_row);
  } else {
    const CohortPensionAgeQuery ages = cohort_ages ? cohort_ages : cohort_pension_ages_of(job);
    for (int row = first_row; row <= last_row; ++row) {
      const int age_idx = nint(s.age(row, first_col) - job.options.ModelOptions(6) + 1);
      const CohortPensionAge at = ages(age_idx, s.bcohort(row));
      if (mode == 2) restart_life_events(s, row, first_col, at);
      reset_pension_receipt_age(job, row, at);
    }
  }

  // Which groups are written from which column: states and stocks keep column
  // e in mode 2, states are never written in modes 1 and 0, stocks keep column
  // e in mode 0.
  const RowBlock from_e{first_row, last_row, first_col, s.years_held};
  const RowBlock after_e{first_row, last_row, first_col + 1, s.years_held};
  if (mode == 3) write_group_s(out, s, from_e);
  if (mode == 2) write_group_s(out, s, after_e);
  write_group_r(out, s, from_e);
  write_group_w(out, s, mode == 3 || mode == 1 ? from_e : after_e);
  out.finish();
}
