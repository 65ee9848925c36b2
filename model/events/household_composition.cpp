/*
 * Works out the adults and children in a person's household and the equivalence scale that
 * follows. For a stored population, update_household_composition_and_eqscales either writes plain
 * counts or sorts each row's children into groups and passes them to
 * equivalence_scale_from_population, which writes adults, children and scale to the store.
 * draw_state_composition_and_scale stands apart: from one state and one uniform it returns next
 * year's adults, children and scale without touching the store. Table lookups go through cell,
 * which stops the run on an index outside the table.
 */
#include "events/household_composition.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_rows.h"
#include "numerics/age_year_pension_ages.h"

namespace {

// A table cell outside its table is a fault of the caller's frame, stopped
// rather than read out of bounds.
void check_cell(const char* table, std::int64_t i, std::int64_t n1, std::int64_t j,
                std::int64_t n2) {
  if (i < 1 || i > n1 || j < 1 || j > n2)
    fatal_stop({std::string("household composition asked for cell (") + std::to_string(i) +
                    ", " + std::to_string(j) + ") of " + table + ", which has " +
                    std::to_string(n1) + " x " + std::to_string(n2) + " cells",
                kContactSupport});
}

double cell(const Array2<double>& t, const char* name, std::int64_t i, std::int64_t j) {
  check_cell(name, i, t.extent(1), j, t.extent(2));
  return t(i, j);
}

// 0.3 for the children of a group while the adult is less than 13.5 years
// past the group's reference age, 0.5 after.
double child_weight(double age, double reference_age) {
  // With whole ages, differences 0 to 13 give 0.3: for reference age 28, age 41 still gets 0.3 and
  // age 42 gets 0.5.
  const double d = age - reference_age;
  return d > -0.5 && d < 13.5 ? 0.3 : 0.5;
}

bool children_by_group(const JobOptions& o) { return o.ModelOptions(19) > 0.1; }

// Caps and reference ages alternate in the options: group 1 uses elements 8 and 9, group 2 uses 10
// and 11.
double reference_age(const Job& job, int k) { return job.options.DemographicOptions(7 + 2 * k); }
double group_cap(const Job& job, int k) { return job.options.DemographicOptions(6 + 2 * k); }

}  // namespace

// G is read only when ModelOptions 18 and 19 are both on; without 18 the expected values of the
// tables are stored instead of the person's history.
void equivalence_scale_from_population(Job& job, std::int32_t row, std::int32_t period,
                                       std::int32_t age, std::int32_t year,
                                       const Vec1<double>& G) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  const int A6 = nint(o.ModelOptions(6));
  // Index 1 is the first table age, which lies table_age_offset years below A6: with A6 = 20 and
  // an offset of 4, age 26 gives 11.
  const int i = age - A6 + d.table_age_offset + 1;
  const int j = year - d.first_table_year + 1;
  const auto& single_children = d.CompositionRateTables(2);
  const auto& couple_children = d.CompositionRateTables(3);

  if (o.ModelOptions(18) > 0.5) {
    const Array2<double>& adults = job.innovations.adults_by_age;
    const double Na = cell(adults, "the adults history", row, i);
    p.na(row, period) = Na;
    const double base = 1.0 + 0.5 * (Na - 1.0);
    if (o.ModelOptions(19) > 0.5) {
      const int K = nint(o.DemographicOptions(7));
      const int held = job.settings.child_group_count;
      if (K > G.size() || K > p.nk_all.extent(3))
        fatal_stop({"household composition needs " + std::to_string(K) +
                        " child groups in nk_all, which holds " +
                        std::to_string(p.nk_all.extent(3)),
                    kContactSupport});
      double eqs = base;
      for (int k = 1; k <= K; ++k) {
        const double capped = std::min(group_cap(job, k), G(k));
        p.nk_all(row, period, k) = capped;
        eqs += child_weight(age, reference_age(job, k)) * capped;
      }
      double nk = 0.0;
      // The total stops at the groups the settings hold, while the scale above takes in all K.
      for (int k = 1; k <= std::min(held, K); ++k) nk += p.nk_all(row, period, k);
      p.nk(row, period) = nk;
      p.eqs(row, period) = eqs;
    } else {
      // With Na at 1 or 2 one weight is zero and the sum picks a single table, yet both cells must
      // exist because both are looked up.
      const double nk = (2.0 - Na) * cell(single_children, "the children of a single adult", i, j) +
                        (Na - 1.0) * cell(couple_children, "the children of a couple", i, j);
      p.nk(row, period) = nk;
      p.eqs(row, period) = base + 0.3 * nk;
    }
    return;
  }
  // Expected composition; a fraction of adults between 1 and 2.
  const double Na = cell(d.CompositionRateTables(1), "the expected adults", i, j);
  p.na(row, period) = Na;
  // For Na = 1.6 with 0.5 children for a single adult and 1.5 for a couple, nk is 0.4 * 0.5 + 0.6
  // * 1.5 = 1.1 and the scale 1 + 0.3 + 0.33 = 1.63.
  const double nk = (2.0 - Na) * cell(single_children, "the children of a single adult", i, j) +
                    (Na - 1.0) * cell(couple_children, "the children of a couple", i, j);
  p.nk(row, period) = nk;
  p.eqs(row, period) = 1.0 + 0.5 * (Na - 1.0) + 0.3 * nk;
}

void update_household_composition_and_eqscales(Job& job, std::int32_t period, std::int32_t n) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const Innovations& in = job.innovations;
  const int A6 = nint(o.ModelOptions(6));
  const int S = nint(o.DemographicOptions(6));
  const int K = std::max(0, nint(o.DemographicOptions(7)));
  // Between 1.5 and 3.5 the adults and all child slots are copied as counts; above 3.5 only
  // children that fall in a group are counted. Both leave the stored scale as it was. Other values
  // go on to the full calculation.
  const double mode = o.AnalysisOptions(48);
  const bool children_explicit = o.ModelOptions(19) > 0.5;
  if (period < 1 || period > p.age.extent(2) || n > p.age.extent(1))
    fatal_stop({"household composition asked for column " + std::to_string(period) + " and " +
                    std::to_string(n) + " rows of a store with " +
                    std::to_string(p.age.extent(2)) + " columns and " +
                    std::to_string(p.age.extent(1)) + " rows",
                kContactSupport});

  // Birth-age bands of the groups: up to midway between two reference ages.
  Vec1<int> lower(std::max(K, 1)), upper(std::max(K, 1));
  for (int k = 1; k <= K; ++k) {
    // Reference ages 25 and 30 give a first band up to 27 and a second from 28. The 0.01 keeps a
    // whole midpoint stored slightly low from being truncated to the year below. The bands are
    // contiguous, so a birth age falls in one group at most.
    upper(k) = k < K ? static_cast<int>(0.5 * (reference_age(job, k) + reference_age(job, k + 1)) +
                                        0.01)
                     : nint(o.ModelOptions(7));
    lower(k) = k == 1 ? 0 : upper(k - 1) + 1;
  }

  // Each row's composition is its own: the rows are worked out in parallel,
  // each thread with its own child-group counts.
  std::vector<Vec1<double>> group_counts(static_cast<std::size_t>(std::max(1, max_threads())),
                                         Vec1<double>(std::max(K, 1)));
  parallel_for_rows(1, n, [&](int thread_id, std::int64_t row) {
    const auto r = static_cast<std::int32_t>(row);
    Vec1<double>& G = group_counts[static_cast<std::size_t>(thread_id)];
    const int A = nint(p.age(r, period));
    // Leaves this row only; an absent person's stored values stay untouched.
    if (A <= 0) return;
    const int i = A - A6 + job.derived.table_age_offset + 1;
    if (r > in.children_by_age.extent(1) || i < 1 || i > in.children_by_age.extent(2) ||
        S + 1 > in.children_by_age.extent(3) || i > in.adults_by_age.extent(2))
      fatal_stop({"household composition of row " + std::to_string(r) + " aged " +
                      std::to_string(A) + " needs table age " + std::to_string(i) +
                      " and " + std::to_string(S + 1) +
                      " child slots in the household histories of the innovations",
                  kContactSupport});
    if (mode > 1.5 && mode < 3.5) {
      double total = 0.0;
      for (int s = 1; s <= in.children_by_age.extent(3); ++s) total += in.children_by_age(r, i, s);
      p.na(r, period) = in.adults_by_age(r, i);
      p.nk(r, period) = total;
      return;
    }
    // The thread reuses this vector for its next row, so the previous row's counts must be
    // cleared.
    G.fill(0.0);
    if (children_explicit)
      for (int s = 0; s <= S; ++s) {
        const int b = A - s;  // the adult's age at the child's birth
        for (int k = 1; k <= K; ++k) {
          // A group counts only from its reference age until S years later. With reference ages 25
          // and 30, S = 18 and an adult of 33, a child of 5 was born at 28 and goes to group 2, a
          // child of 6 to group 1.
          const bool active = nint(reference_age(job, k)) <= A &&
                              A <= nint(reference_age(job, k) + o.DemographicOptions(6));
          if (active && lower(k) <= b && b <= upper(k)) G(k) += in.children_by_age(r, i, s + 1);
        }
      }
    if (mode > 3.5) {
      double total = 0.0;
      for (int k = 1; k <= K; ++k) total += G(k);
      p.na(r, period) = in.adults_by_age(r, i);
      p.nk(r, period) = total;
      return;
    }
    std::int32_t a = 0, y = 0;
    // The table year comes from the person's cohort and age, not from the period column.
    derive_age_year_and_pension_ages(job, A - A6 + 1, p.bcohort(r), a, y);
    equivalence_scale_from_population(job, r, period, a, y, G);
  });
}

// c_next is read as well as written, so its values on entry matter. The single uniform R settles
// both the partnership and the number of births.
void draw_state_composition_and_scale(const Job& job, std::int32_t A, std::int32_t y,
                                      double cohort_position, std::int32_t E, std::int32_t h1,
                                      std::int32_t h2, double student, double B,
                                      const Vec1<double>& c, double R, double& e,
                                      Vec1<double>& c_next, double& scale) {
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  const int A6 = nint(o.ModelOptions(6));
  const int i = A - A6 + d.table_age_offset + 1;
  const int j = y - d.first_table_year + 1;
  const int groups = job.settings.child_group_count;
  auto FRT = [&](int m) {
    return cell(d.PartnershipRateTables(m), "the partnership rates", i, j);
  };

  if (children_by_group(o) && (c.size() < groups || c_next.size() < groups))
    fatal_stop({"composition draw needs " + std::to_string(groups) +
                    " child-group counts, the vectors hold " + std::to_string(c.size()) +
                    " and " + std::to_string(c_next.size()),
                kContactSupport});
  if (!children_by_group(o) && c_next.size() < 1)
    fatal_stop({"composition draw needs one count of expected children", kContactSupport});
  double T = 0.0;
  for (int k = 1; k <= std::min<std::int64_t>(groups, c.size()); ++k) T += c(k);
  // Row of the birth probabilities: 1 for no children, 3 for two, and 5 for four or more.
  const int P = std::min(nint(T + 1.0), 5);
  const bool has_children = P > 1;

  // Formation (u) and dissolution (m) ratios of the person's subgroup and health.
  const double f8 = FRT(8), f1 = FRT(1);
  // A zero base rate yields a neutral ratio of 1 instead of a division by zero.
  auto over8 = [&](double x) { return f8 > 0.0 ? x / f8 : 1.0; };
  auto over1 = [&](double x) { return f1 > 0.0 ? x / f1 : 1.0; };
  double u = 1.0, m = 1.0;
  if (o.ModelOptions(62) >= 0.5 && o.EducationOptions(2) >= 0.5) {
    if (E < nint(o.EducationOptions(1))) {
      // A ratio of 0 makes D equal to 1 for a single student, and the health ratio below cannot
      // lift it.
      u = o.EducationOptions(6) > 0.5 && nint(student) > 0 && o.EducationOptions(101) < 0.5
              ? 0.0
              : over8(FRT(10));
      m = over1(FRT(3));
    } else {
      u = over8(FRT(9));
      m = over1(FRT(2));
    }
  }
  if (o.ModelOptions(45) > 0.5 && o.HealthOptions(10) > 0.5 &&
      (A > nint(o.HealthOptions(7)) || o.HealthOptions(3) > 0.5 || o.HealthOptions(13) > 0.5)) {
    if (std::max(h1, h2) < nint(o.HealthOptions(11))) {
      u *= over8(FRT(13));
      m *= over1(FRT(6));
    } else {
      u *= over8(FRT(14));
      m *= over1(FRT(7));
    }
  }

  // Probability of being single next year. Members 4 and 11 of the
  // partnership rates are those of units without children, 5 and 12 those of
  // units with children.
  const double q = cell(d.AgeYearDemographicProfiles(1), "the death probabilities", A - A6 + 1,
                        y - d.first_series_year + 1);
  const bool by_group = children_by_group(o);
  double D;
  if (by_group) {
    // D for a single person is the chance of not forming a couple; for a couple it joins
    // separation with the partner's death. With a separation rate of 0.02, m = 1 and q = 0.01, D =
    // 0.02 * 0.99 + 0.01 = 0.0298.
    if (B < 1.5)
      D = 1.0 - u * (has_children ? FRT(12) : FRT(11));
    else
      D = m * (has_children ? FRT(5) : FRT(4)) * (1.0 - q) + q;
  } else {
    D = B < 1.5 ? 1.0 - u * FRT(8) : m * FRT(1) * (1.0 - q) + q;
  }

  double L, H;
  if (A >= nint(o.DemographicOptions(1) - 1.0)) {
    e = 1.0;
    L = 0.0;
    H = 0.0;
  } else if (D > R) {
    e = 1.0;
    L = 0.0;
    H = D;
  } else {
    // L and H mark the stretch of the unit interval that the chosen outcome occupies. With D = 0.9
    // and R = 0.95 the person is in a couple, L is 0.9 and H is 0.1.
    e = 2.0;
    L = D;
    H = 1.0 - D;
  }

  if (by_group) {
    int F = 0;
    for (int k = 1; k <= groups; ++k)
      if (nint(reference_age(job, k)) == A + 1) F = k;
    std::int32_t a1 = 0, y1 = 0;
    derive_age_year_and_pension_ages(job, 1, cohort_position, a1, y1);
    const int cohort_index = y1 - d.first_series_year + 1;  // year the cohort reaches age A6
    for (int k = 1; k <= groups; ++k) {
      // Next year's age is past the group's last year, so its children no longer count.
      if (A + 1 > nint(reference_age(job, k)) + o.DemographicOptions(6)) {
        c_next(k) = 0.0;
      } else if (k == F) {
        const Array4<double>& block = d.FertilityProbabilities(B >= 1.5 ? 2 : 1);
        if (k > block.extent(1) || cohort_index < 1 || cohort_index > block.extent(2))
          fatal_stop({"household composition asked for the birth probabilities of group " +
                          std::to_string(k) + " and cohort year " + std::to_string(y1) +
                          ", outside the fertility probabilities",
                      kContactSupport});
        // A group with no mass left, or outcomes that do not reach the draw,
        // end at the fifth outcome: four or more children.
        int outcome = 5;
        // Starting at L reuses R within the chosen stretch: with L = 0.9, H = 0.1 and a first
        // probability of 0.6, the sum reaches 0.96, above R = 0.95, so outcome 1 means no child.
        double sum = L;
        for (int oc = 1; oc <= 5; ++oc) {
          sum += H * block(k, cohort_index, P, oc);
          if (sum > R) {
            outcome = oc;
            break;
          }
        }
        // A count above 0.5 that the caller already placed here is kept; otherwise the outcome
        // less one is stored, up to the group's cap.
        if (!(c_next(k) > 0.5)) c_next(k) = std::min(group_cap(job, k), outcome - 1.0);
      } else {
        c_next(k) = c(k);
      }
    }
    if (B > 1.5 && e < 1.5) {
      double total = 0.0;
      for (int k = 1; k <= groups; ++k) total += nint(c_next(k));
      // When a couple ends, a share of the children is removed, lower groups first. Counts of 1
      // and 3 with a share of 0.5 give x = 2: group 1 falls to 0 and group 2 to 2.
      int x = nint(total * o.DemographicOptions(5));
      for (int k = 1; k <= groups && x > 0; ++k) {
        const double old = c_next(k);
        c_next(k) = std::max(0.0, old - x);
        x = std::max(0, x - nint(old));
      }
    }
    scale = 1.0 + 0.5 * (e - 1.0);
    for (int k = 1; k <= groups; ++k) scale += child_weight(A, reference_age(job, k)) * c_next(k);
  } else {
    // Expected children one table age and one year ahead.
    c_next(1) =
        (2.0 - e) * cell(d.CompositionRateTables(2), "the children of a single adult", i + 1,
                         j + 1) +
        (e - 1.0) * cell(d.CompositionRateTables(3), "the children of a couple", i + 1, j + 1);
    // Without groups there is no reference age to weigh by, so each expected child adds a flat
    // 0.3.
    scale = 1.0 + 0.5 * (e - 1.0) + 0.3 * c_next(1);
  }
}
