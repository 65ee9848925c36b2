/*
 * Turns a job's options into the set of solution vectors each age carries, and derives from that
 * the result columns of an age, the point counts of a slice and the length of a vector.
 * solution_layout reads the options; the presence, column and count functions then work from the
 * struct alone. Columns and counts both go through present, so they agree on every age limit. Age
 * indices start at 1 and are turned into model ages before present sees them.
 */
#include "decisions/solution/solution_layout.h"

#include <algorithm>
#include <utility>

#include "core/nint.h"

SolutionLayout solution_layout(const Job& job) {
  const JobOptions& o = job.options;
  const JobSettings& s = job.settings;
  SolutionLayout l;
  l.first_age = nint(o.ModelOptions(6));
  l.employment = o.EmploymentOptions(1) > 0.5;
  l.risky_choice = o.ModelOptions(33) > 0.5;
  l.contributions = o.PensionOptions(11) > 0.5;
  l.isa_saving = o.ModelOptions(47) > 0.5;
  l.training = o.ModelOptions(64) > 0.5;
  l.pension_receipt = o.PolicyParameters(44) > 0.5 && o.EmploymentOptions(12) < 0.5;
  l.quasi_hyperbolic = o.ModelOptions(49) > 0.5;
  l.last_employment_age = nint(o.ModelOptions(5));
  // The limit is exclusive, hence the plus 1: with ModelOptions 5 at 64, a factor of 1 and a
  // latest pension age of 60 it is 65, so 64 is the last age with contributions.
  l.contribution_limit =
      std::max(s.latest_pension_age, nint((o.ModelOptions(5) + 1.0) * o.PolicyParameters(59)));
  l.last_training_age = nint(o.EducationOptions(22));
  l.earliest_pension_age = s.earliest_pension_age;
  l.latest_pension_age = s.latest_pension_age;
  return l;
}

bool SolutionLayout::present(SolutionVector v, int x) const {
  using V = SolutionVector;
  switch (v) {
    case V::kValue:
    case V::kConsumption:
      return true;
    case V::kEmploymentFirst:
    case V::kEmploymentSecond:
      return employment && x <= last_employment_age;
    case V::kRiskyChoice:
      return risky_choice;
    case V::kContribution:
      return contributions && x < contribution_limit;
    case V::kIsaSaving:
      return isa_saving;
    case V::kTraining:
      return training && x <= last_training_age;
    case V::kPensionReceipt:
      // A half-open range: 60 and 65 give ages 60 to 64, and equal ages give none.
      return pension_receipt && earliest_pension_age <= x && x < latest_pension_age;
    case V::kFirstFurtherValue:
    case V::kSecondFurtherValue:
      return quasi_hyperbolic;
  }
  return false;
}

ResultColumns result_columns(const SolutionLayout& layout, int age_index) {
  ResultColumns c;
  const int x = layout.model_age(age_index);
  for (int k = 1; k <= kSolutionVectorCount; ++k) {
    const auto v = static_cast<SolutionVector>(k);
    // Columns count from 1, and an absent vector takes no number, so later ones move up. With
    // employment as the only switch on, an age within its limit has 4 columns and a later age 2.
    if (layout.present(v, x)) c.column_of[static_cast<std::size_t>(k - 1)] = ++c.count;
  }
  return c;
}

int point_count_index(SolutionVector v) {
  using V = SolutionVector;
  switch (v) {
    case V::kEmploymentFirst:
    case V::kEmploymentSecond:
      return 2;
    case V::kContribution:
      return 3;
    case V::kTraining:
      return 4;
    case V::kPensionReceipt:
      return 5;
    // These vectors do not depend on age, so they share the counter over all points. Whether one
    // is switched on is not answered here.
    default:
      return 1;
  }
}

SlicePointCounts slice_point_counts(const SolutionLayout& layout, const Vec1<std::int64_t>& points_per_age,
                                    int first_age_index, int last_age_index) {
  using V = SolutionVector;
  SlicePointCounts c;
  for (int age_idx = first_age_index; age_idx <= last_age_index; ++age_idx) {
    const std::int64_t points = points_per_age(age_idx);
    const int x = layout.model_age(age_idx);
    c(1) += points;
    // One test serves the pair, since present gives both the same answer. The counter holds
    // points, not reals, so a size needs it twice.
    if (layout.present(V::kEmploymentFirst, x)) c(2) += points;
    if (layout.present(V::kContribution, x)) c(3) += points;
    if (layout.present(V::kTraining, x)) c(4) += points;
    if (layout.present(V::kPensionReceipt, x)) c(5) += points;
  }
  return c;
}

std::int64_t vector_length(const SolutionLayout& layout, const SlicePointCounts& counts,
                           SolutionVector v) {
  using V = SolutionVector;
  switch (v) {
    // Counter 1 grows whatever the switches say, so the optional vectors it serves need their
    // switch tested here. Counters 2 to 5 are already 0 when theirs is off.
    case V::kRiskyChoice:
      return layout.risky_choice ? counts(1) : 0;
    case V::kIsaSaving:
      return layout.isa_saving ? counts(1) : 0;
    case V::kFirstFurtherValue:
    case V::kSecondFurtherValue:
      return layout.quasi_hyperbolic ? counts(1) : 0;
    default:
      return counts(point_count_index(v));
  }
}

void store_retired_row(GridResultMatrix& table, std::int64_t point, const RetiredRowResults& r) {
  using V = SolutionVector;
  const std::pair<V, double> cells[] = {
      {V::kValue, r.value},
      {V::kConsumption, r.consumption},
      {V::kRiskyChoice, r.risky_choice},
      {V::kContribution, r.contribution},
      {V::kIsaSaving, r.isa_saving},
      {V::kTraining, r.training},
      {V::kPensionReceipt, r.pension_receipt},
      {V::kFirstFurtherValue, r.first_further_value},
      {V::kSecondFurtherValue, r.second_further_value},
  };
  // A result whose vector has no column at this age is dropped.
  for (const auto& [v, value] : cells)
    if (table.columns.has(v)) table.at(point, v) = value;
  // The employment pair is present only up to the last working age; a row
  // past it that still carries the pair has no employment choice.
  for (V v : {V::kEmploymentFirst, V::kEmploymentSecond})
    if (table.columns.has(v)) table.at(point, v) = kMissingResult;
}
