/*
 * Finds the best decisions at the grid points of a list of cells and stores them as rows of the
 * result matrix. evaluate_cells_points hands out whole lines; each line gets a PointEvaluation on
 * its thread's scratch, which must call start_line once and then point for w = 1, 2 and so on. A
 * point is decoded and checked, then makes one retired choice or runs through its option
 * combinations, whose results compete for the record sets. The risky shares and ISA contributions
 * found at one point are passed into the choices of the next, so the order along a line matters.
 */
#include "decisions/solution/grid_point_loop.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "decisions/solution/solution_layout.h"

namespace {

using V = SolutionVector;

// One stored decision of a point: a set's best combination.
struct PointRecord {
  // Fields that are not recorded stay missing, so a point that was skipped or had no feasible
  // combination is still written, as a row of missing values.
  double value = kMissingResult, consumption = kMissingResult;
  double further1 = kMissingResult, further2 = kMissingResult;
  double e = kMissingResult, f = kMissingResult;
  double risky = kMissingResult, contribution = kMissingResult, isa = kMissingResult;
  double training = kMissingResult, take_up = kMissingResult;
  // It is 1 until the set gets its first offer, which is then taken whatever its value.
  int counter = 1;
};

// Moves a choice that falls within 0.01 of -999 to -998, so that it does not carry that code:
// -999.005 becomes -998, while -998.9 is left as it is.
double not_missing(double isa) { return std::fabs(isa + 999.0) < 0.01 ? -998.0 : isa; }

void write_working_row(GridResultMatrix& r, std::int64_t row, const PointRecord& p) {
  const ResultColumns& c = r.columns;
  auto put = [&](V v, double x) {
    // Columns the matrix does not have are passed over, so callers can hand in a full record under
    // any set of options.
    if (c.has(v)) r.values(row, c.column(v)) = x;
  };
  put(V::kValue, p.value);
  put(V::kConsumption, p.consumption);
  put(V::kEmploymentFirst, p.e);
  put(V::kEmploymentSecond, p.f);
  put(V::kRiskyChoice, p.risky);
  put(V::kContribution, p.contribution);
  put(V::kIsaSaving, p.isa);
  put(V::kTraining, p.training);
  put(V::kPensionReceipt, p.take_up);
  put(V::kFirstFurtherValue, p.further1);
  put(V::kSecondFurtherValue, p.further2);
}

class PointEvaluation {
 public:
  // The loop, the scratch and the matrix are held by reference and must outlive this object.
  PointEvaluation(const CellLoop& loop, GridPointScratch& s, GridResultMatrix& results)
      : L_(loop), o_(loop.job.options), s_(s), results_(results) {
    const DecisionPeriod& pd = loop.ctx.period;
    age_ = pd.age;
    for (int k = 1; k <= 5; ++k) pa_[k] = pd.pension_age[k];
    const DecisionCellState& c = loop.ctx.cell;
    adults_ = c.adults;
    self_employed_ = c.self_employed != 0;
    in_payment_ = c.pension_in_payment != 0;
    class_ = c.contribution_class;
    health1_ = c.health1;
    health2_ = c.health2;
    const JobOptions& o = o_;
    last_working_age_ = nint(o.ModelOptions(5));
    last_age_ = nint(o.ModelOptions(7));
    carer_health_limit_ = nint(o.HealthOptions(25));
    not_employed_health_limit_ = nint(o.HealthOptions(12));
  }

  void start_line() {
    // A line is one cell's: its next-age values stay put along it.
    s_.choice.value.begin_point_read_memo();
    // Start values left by another line on the same thread would make the results depend on how
    // lines were shared out, so each line begins from the same ones.
    std::fill(s_.C.begin(), s_.C.end(), 0.01);
    std::fill(s_.B.begin(), s_.B.end(), 0.0);
  }

  void point(int w, std::int64_t j) {
    const std::int64_t p = w + (j - 1) * L_.decoder.points_per_line;
    int skip = 0;
    double training_state = 0.0;
    decode_grid_point(L_.decoder, L_.decoder_cell, w, j, s_.state.data(), training_state, skip);
    if (skipped_by_cell()) skip = 1;
    if (age_ > last_working_age_) {
      retired_point(p, skip != 0);
      return;
    }
    // Clears the records of the previous point, which a skipped point would otherwise store as its
    // own.
    sets_ = {};
    if (skip == 0) working_point(training_state);
    store_working(p);
  }

 private:
  bool skipped_by_cell() const {
    const DecisionCellState& c = L_.ctx.cell;
    // The age equal to pa_[2] is skipped too: a pension can be in payment only from the age after
    // it.
    if (in_payment_ && age_ <= pa_[2]) return true;
    if (o_.ModelOptions(45) > 0.5) {
      if (adults_ < 1.5 && health2_ > 1) return true;
      if (c.carer > 0.5) {
        const int limit = carer_health_limit_;
        // A couple is judged by the lower of its two health values, so with a limit of 2 the pair
        // 3 and 2 is kept and the pair 3 and 3 is skipped.
        const double h = adults_ < 1.5 ? health1_ : std::min(health1_, health2_);
        if (limit < h) return true;
      }
      if (o_.HealthOptions(6) > 0.5) {
        // The two lists are compared pair by pair, up to the end of the shorter one.
        const std::size_t groups = std::min(c.child_values_a.size(), c.child_values_b.size());
        for (std::size_t g = 0; g < groups; ++g)
          if (c.child_values_a[g] < 0.5 && c.child_values_b[g] > 0.5) return true;
      }
    }
    return false;
  }

  void retired_point(std::int64_t p, bool skip) {
    const std::int64_t row = L_.row_offset + p;
    RetiredRowResults r;
    if (!skip) {
      s_.A[0] = 0.0;
      // When the share is not a choice, or at the last age, it is set to 0; otherwise the share
      // found at the previous point of the line is the start value.
      if (o_.ModelOptions(33) < 0.5 || age_ == last_age_) s_.C[0] = 0.0;
      if (o_.ModelOptions(47) < 0.5) s_.B[0] = 0.0;
      ChoiceRequest q;
      q.state = s_.state.data();
      q.D = L_.decoder.D;
      q.training_state = 0.0;
      // The caring time is shared among the adults: an option of 0.3 leaves a couple a leisure of
      // 0.85 and a single adult 0.7.
      q.leisure = o_.HealthOptions(5) > 0.5 && L_.ctx.cell.carer > 0.5
                      ? 1.0 - o_.HealthOptions(27) / adults_
                      : 1.0;
      q.regime = 0;
      q.take_up = in_payment_ ? 0 : 1;
      ChoiceComponents io{s_.C[0], s_.A[0], 0.0, s_.B[0]};
      ChoiceResult out;
      CONTINUOUS_CHOICE(L_.choice, q, io, out, s_.choice);
      // The call replaces the start values in io with the chosen ones, which are kept for the next
      // point.
      s_.A[0] = io.contribution_rate, s_.B[0] = io.isa_contribution, s_.C[0] = io.risky_share;
      r.value = out.value;
      r.consumption = out.consumption;
      r.risky_choice = io.risky_share;
      r.contribution = io.contribution_rate;
      r.isa_saving = not_missing(io.isa_contribution);
      r.pension_receipt = q.take_up;
      r.first_further_value = out.further1;
      r.second_further_value = out.further2;
    }
    store_retired_row(results_, row, r);
  }

  // The take-up flag of pass q, or -1 when the pass is infeasible.
  int take_up_flag(int q, int e, int f) const {
    const OptionRecord& P = o_.PolicyParameters;
    int d = 0;
    // Pass 1 follows the set course: no new take-up when the pension is in payment, take-up in the
    // cases listed, otherwise none. Any other pass takes the pension up now, which is feasible
    // only from pa_[2] on.
    if (q == 1) {
      if (in_payment_)
        d = 0;
      else if (L_.take_up_state_flag == 1 && o_.EmploymentOptions(12) > 0.5 && e == 0 &&
               age_ >= pa_[2])
        d = 1;
      else if ((P(44) > 0.5 && age_ == pa_[5]) || (P(44) < 0.5 && age_ == pa_[1]))
        d = 1;
    } else {
      d = 1;
      if (age_ < pa_[2]) return -1;
    }
    // Picks the pair of work limits for the age band: P(b) bars work when the pension is taken up
    // now, P(b + 1) when it is already in payment. An age equal to pa_[3] but below pa_[4] reads
    // 50 and 51.
    const int b = age_ < pa_[3] ? 45 : age_ < pa_[4] ? 50 : 55;
    if (e + f > 0 && ((d == 1 && P(b) > 0.5) || (q == 1 && in_payment_ && P(b + 1) > 0.5)))
      return -1;
    return d;
  }

  void working_point(double training_state) {
    const OptionRecord& E = o_.EmploymentOptions;
    const OptionRecord& Ed = o_.EducationOptions;
    const bool exogenous = E(1) < 0.5;
    // Training is on offer only when it is switched on, is not fixed by the cell and is not
    // already complete: a state of 0.995 is within 0.01 of 1 and leaves just t = 0.
    const int T = o_.ModelOptions(64) > 0.5 && !L_.training_in_cell &&
                          std::fabs(1.0 - training_state) > 0.01
                      ? L_.training_options
                      : 0;
    int k = 0;  // combinations evaluated so far
    // The second continuous dimension is written only when D is at least 2; with one dimension the
    // scratch entry could be left from another point.
    const double earnings_state = L_.decoder.D >= 2 ? s_.state[1] : 0.0;
    for (int i = 1; i <= L_.E; ++i) {
      for (int t = 0; t <= T; ++t) {
        EmploymentOption opt;
        EMP_TRAINING_ID(L_.job, L_.employment, i, t, L_.full_time_hours, earnings_state, opt);
        if (opt.infeasible) continue;
        const int e = opt.e, f = opt.f;
        for (int z = 1; z <= L_.Zc; ++z) {
          // With two passes, not being employed below pa_[1] is left to the second one, so that it
          // is not evaluated twice.
          if (z == 1 && L_.Zc != 1 && exogenous && e == 0 && age_ < pa_[1]) continue;
          if (exogenous && age_ >= pa_[1] && e > 0) continue;
          if (z == 2 && !(e == 0 && !self_employed_)) continue;
          for (int y = 1; y <= L_.Wc; ++y) {
            if (exogenous) {
              if (adults_ > 1.5 && age_ < pa_[1] && E(4) < 0.5 && f == 0) continue;
              if (adults_ > 1.5 && age_ < pa_[1] && y == 1 && L_.Wc != 1 && f == 0) continue;
              if (age_ >= pa_[1] && f > 0) continue;
            }
            if (y == 2 && !(f == 0 && !self_employed_)) continue;
            for (int q = 1; q <= L_.Yc; ++q) {
              const int d = take_up_flag(q, e, f);
              if (d < 0) continue;
              // evaluate leaves its outcome in best_ and in slot k of the scratch arrays, and
              // keep_best copies from both, so the two calls must stay together and in this order.
              const double v = evaluate(static_cast<std::size_t>(k), opt, z, t, d, training_state);
              keep_best(static_cast<std::size_t>(k), k == 0, v, opt, z, y, t, d, exogenous, Ed);
              // Infeasible combinations take no slot, so k stays below the bound from
              // combinations_per_point, which sizes the arrays.
              ++k;
            }
          }
        }
      }
    }
  }

  // Step values of one regime, from the combination's start values.
  ChoiceResult run_regime(const EmploymentOption& opt, int z, int t, int d, double training_state,
                          int regime, ChoiceComponents& io) {
    ChoiceRequest q;
    q.state = s_.state.data();
    q.D = L_.decoder.D;
    q.training_state = training_state;
    q.leisure = opt.leisure;
    q.hours = opt.hours;
    q.factor1 = opt.factor1;
    q.factor2 = opt.factor2;
    q.employment1 = opt.e;
    q.employment2 = opt.f;
    q.unemployment_pass = z;
    q.training = t;
    q.training_share = opt.training_share;
    q.regime = regime;
    q.take_up = d;
    ChoiceResult out;
    // io is overwritten with the regime's choices, so each regime needs its own copy of the start
    // values.
    CONTINUOUS_CHOICE(L_.choice, q, io, out, s_.choice);
    return out;
  }

  double evaluate(std::size_t k, const EmploymentOption& opt, int z, int t, int d,
                  double training_state) {
    const OptionRecord& PO = o_.PensionOptions;
    const OptionRecord& SE = o_.SelfEmploymentOptions;
    // References into the scratch: what is assigned here is what record stores and what the next
    // point starts from.
    double& A = s_.A[k];
    double& B = s_.B[k];
    double& C = s_.C[k];
    if (o_.ModelOptions(33) < 0.5) C = 0.0;
    if (o_.ModelOptions(47) < 0.5) B = 0.0;
    double companion = 0.0;
    const bool by_class = PO(14) > 0.5;
    if (!self_employed_) {
      A = by_class ? class_option(PO, 51, class_) : PO(27);
      companion = by_class ? class_option(PO, 56, class_) : PO(31);
    } else {
      A = SE(2) > 0.5 ? SE(24) : 0.0;
    }
    ChoiceComponents io{C, A, companion, B};
    // Regime 1 always runs. Regimes 2 and 0 are tried only when it ends with a positive
    // contribution rate outside self-employment, and they start from the share and ISA
    // contribution it found.
    best_ = run_regime(opt, z, t, d, training_state, 1, io);
    A = io.contribution_rate, B = io.isa_contribution, C = io.risky_share;

    auto take = [&](const ChoiceComponents& r) {
      A = r.contribution_rate;
      if (o_.ModelOptions(33) > 0.5) C = r.risky_share;
      B = o_.ModelOptions(47) > 0.5 ? not_missing(r.isa_contribution) : r.isa_contribution;
    };
    // When both regimes have the same class rate, the second run is left out.
    if (PO(144) > 0.1 && A > 1e-5 && !self_employed_ &&
        !(by_class &&
          std::fabs(class_option(PO, 51, class_) - class_option(PO, 144, class_)) < 1e-5)) {
      ChoiceComponents io2{C, by_class ? class_option(PO, 144, class_) : PO(145),
                           by_class ? class_option(PO, 149, class_) : PO(150), B};
      const ChoiceResult r2 = run_regime(opt, z, t, d, training_state, 2, io2);
      // A tie keeps regime 1, whereas the test for regime 0 below uses >=, so a tie there goes to
      // not contributing.
      if (r2.value > best_.value) best_ = r2, take(io2);
    }
    if (PO(12) * PO(11) > 0.1 && A > 1e-5 && !self_employed_) {
      ChoiceComponents io0{C, 0.0, 0.0, B};
      const ChoiceResult r0 = run_regime(opt, z, t, d, training_state, 0, io0);
      if (r0.value >= best_.value) best_ = r0, take(io0);
    }
    return best_.value;
  }

  void record(PointRecord& set, std::size_t k, double e, double f, int t, int d) {
    const OptionRecord& MO = o_.ModelOptions;
    set.value = best_.value;
    set.consumption = best_.consumption;
    set.further1 = best_.further1;
    set.further2 = best_.further2;
    set.e = e;
    set.f = f;
    // Only choices that are switched on are filled in; the others keep the missing value for their
    // column.
    if (MO(33) > 0.5) set.risky = s_.C[k];
    if (o_.PensionOptions(11) > 0.5) set.contribution = s_.A[k];
    if (MO(47) > 0.5) set.isa = not_missing(s_.B[k]);
    if (MO(64) > 0.5) set.training = t;
    if (o_.PolicyParameters(44) > 0.5 && o_.EmploymentOptions(12) < 0.5) set.take_up = d;
  }

  void keep_best(std::size_t k, bool first, double v, const EmploymentOption& opt, int z, int y,
                 int t, int d, bool exogenous, const OptionRecord& Ed) {
    const int e = opt.e, f = opt.f;
    PointRecord& O = sets_.O;
    if (!exogenous) {
      // The first combination is taken whatever its value, and after that the later one wins a
      // tie.
      if (first || v >= O.value) record(O, k, e, f, t, d);
    } else if (v >= O.value && (age_ < pa_[1] ? e > 0 : e == 0)) {
      record(O, k, e, f, t, d);
    }
    const OptionRecord& E = o_.EmploymentOptions;
    // The other three sets are filled only with this option on and outside self-employment.
    if (!(E(3) > 0.5) || self_employed_) return;
    const int H = not_employed_health_limit_;
    // As for the options themselves, the bound reads the cell's health only
    // at ages where health is a state.
    const bool health_ok1 = !L_.employment.health_dimension || H >= health1_;
    const bool health_ok2 = !L_.employment.health_dimension || H >= health2_;
    // Only the last z pass counts, so that the not-employed sets do not mix passes; a training
    // option counts only when Ed(5) allows it.
    const bool first_not_employed = e == 0 && z == L_.Zc && (Ed(5) > 0.5 || t == 0) && health_ok1;
    const bool eligible1 = first_not_employed &&
                           (o_.HealthOptions(5) < 0.5 || o_.HealthOptions(26) > 0.5);
    auto offer = [&](PointRecord& set, double re, double rf) {
      if (set.counter == 1 || v >= set.value) record(set, k, re, rf, t, d);
      ++set.counter;
    };
    if (E(4) > 0.5) {
      if (eligible1) {
        offer(sets_.J, 0.0, f);
        if (adults_ < 1.5) {
          const int ck = sets_.K.counter + 1, ci = sets_.I.counter + 1;
          sets_.K = PointRecord{}, sets_.I = PointRecord{};
          sets_.K.counter = ck, sets_.I.counter = ci;
        }
      }
      if (adults_ > 1.5 && f == 0 && y == L_.Wc && health_ok2) {
        offer(sets_.I, e, 0.0);
        if (first_not_employed) offer(sets_.K, 0.0, 0.0);
      }
    } else if (eligible1) {
      // Without a separate choice for the second adult, K alone holds the case of the first not
      // being employed, with f as it came.
      offer(sets_.K, 0.0, f);
    }
  }

  void store_working(std::int64_t p) {
    const std::int64_t o = L_.row_offset;
    // The sets lie in blocks of m rows with O in the last one. With offset 0, m = 100 and p = 7,
    // four layers use rows 7, 107, 207 and 307 for K, I, J and O.
    if (L_.layers == 0) {
      write_working_row(results_, o + p, sets_.O);
    } else if (L_.layers == 2) {
      write_working_row(results_, o + p, sets_.K);
      write_working_row(results_, o + p + L_.m, sets_.O);
    } else {
      write_working_row(results_, o + p, sets_.K);
      write_working_row(results_, o + p + L_.m, sets_.I);
      write_working_row(results_, o + p + 2 * L_.m, sets_.J);
      write_working_row(results_, o + p + 3 * L_.m, sets_.O);
    }
  }

  struct Sets {
    PointRecord O, K, I, J;
  };

  const CellLoop& L_;
  const JobOptions& o_;
  GridPointScratch& s_;
  GridResultMatrix& results_;
  int age_ = 0;
  int pa_[6] = {};
  double adults_ = 1.0;
  bool self_employed_ = false, in_payment_ = false;
  int class_ = 0;
  double health1_ = 1.0, health2_ = 1.0;
  // Whole-number options, rounded once per line.
  int last_working_age_ = 0, last_age_ = 0;
  int carer_health_limit_ = 0, not_employed_health_limit_ = 0;
  Sets sets_;
  ChoiceResult best_;
};

}  // namespace

GridPointScratch& AgeLoopWork::of_thread(int thread) {
  // The scratch list must already have an entry for this thread; the entry's content is made on
  // first use and kept for later lines.
  std::unique_ptr<GridPointScratch>& s = scratch[static_cast<std::size_t>(thread)];
  if (!s) s = std::make_unique<GridPointScratch>();
  s->choice.poison_stored_points = poison_stored_points;
  s->size_for(combinations);
  return *s;
}

// An upper bound for one point, before infeasible combinations drop out; t = 0 counts as a
// training option, hence the + 1.
std::size_t combinations_per_point(const CellLoop& loop) {
  const bool training = loop.job.options.ModelOptions(64) > 0.5 && !loop.training_in_cell;
  const std::size_t t = training ? static_cast<std::size_t>(loop.training_options) + 1 : 1;
  return static_cast<std::size_t>(std::max(loop.E, 1)) * t * static_cast<std::size_t>(loop.Zc) *
         static_cast<std::size_t>(loop.Wc) * static_cast<std::size_t>(loop.Yc);
}

// The work of one line of the cell: its points times their option combinations.
double line_work(const CellLoop& loop) {
  return static_cast<double>(loop.decoder.points_per_line) *
         static_cast<double>(combinations_per_point(loop));
}

void evaluate_cells_points(const std::vector<const CellLoop*>& cells, AgeLoopWork& work,
                           GridResultMatrix& results, std::int64_t min_parallel_work) {
  if (cells.empty()) return;
  // The cells of the longest lines go first, so that the last lines handed
  // out are short ones and the threads end the loop close together.
  std::vector<const CellLoop*>& order = work.cell_order;
  order.assign(cells.begin(), cells.end());
  // The stable sort keeps cells with equal work in the order they were given, so the order of
  // lines is repeatable.
  std::stable_sort(order.begin(), order.end(), [](const CellLoop* a, const CellLoop* b) {
    return line_work(*a) > line_work(*b);
  });
  std::vector<std::int64_t>& first_line = work.first_line;
  first_line.clear();
  std::int64_t lines = 0;
  double total_work = 0.0;
  work.combinations = 1;
  for (const CellLoop* loop : order) {
    first_line.push_back(lines);
    lines += loop->decoder.lines_per_cell;
    // A thread may get lines of any cell, so its scratch is sized for the largest one. This has to
    // be settled before the first line runs.
    work.combinations = std::max(work.combinations, combinations_per_point(*loop));
    total_work += line_work(*loop) * static_cast<double>(loop->decoder.lines_per_cell);
  }
  auto line_body = [&](int thread, std::int64_t line) {
    // The cell of the line: the last one whose first line is at or below it.
    const auto at = std::upper_bound(first_line.begin(), first_line.end(), line) - 1;
    const CellLoop& loop = *order[static_cast<std::size_t>(at - first_line.begin())];
    PointEvaluation eval(loop, work.of_thread(thread), results);
    eval.start_line();
    const std::int64_t j = line - *at + 1;
    for (int w = 1; w <= loop.decoder.points_per_line; ++w) eval.point(w, j);
  };
  // Small jobs run on the calling thread with scratch 0, in the same line order.
  if (total_work < static_cast<double>(min_parallel_work)) {
    for (std::int64_t line = 0; line < lines; ++line) line_body(0, line);
    return;
  }
  // Lines run at the same time and write to the shared matrix without a lock, which relies on the
  // cells' row ranges not overlapping.
  parallel_for(0, lines, Schedule::kDynamic, line_body);
}
