#include "parameters/education_transitions.h"

#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

using Column = std::array<double, 43>;  // S(1..42) of one year column

[[noreturn]] void stop_on_probabilities() {
  fatal_stop({"error evaluating education transition probabilities",
              "check probabilities in file NONGRADUATE PARAMETERS.xls"});
}

// A divisor of the derivation that is zero (or not a number) would turn the
// table into infinities that no later test catches.
double divide(double numerator, double divisor) {
  if (!(std::fabs(divisor) > 0.0)) stop_on_probabilities();
  return numerator / divisor;
}

Column column_of(const std::array<double, 84>& table, int year_column) {
  Column s{};
  for (int r = 1; r <= 42; ++r) s[r] = table[r - 1 + 42 * (year_column - 1)];
  return s;
}

double factor(double numerator, double denominator) {
  return denominator < 0.00001 ? 1.0 : numerator / denominator;
}

void require_states(const Array3<double>& transitions, int states, const char* layout) {
  if (states < 1 || states > transitions.extent(1))
    fatal_stop({format("element 1 of EducationOptions asks for %d education states; %s holds %ld",
                       states, layout, transitions.extent(1)),
                "please revise model parameters and restart"});
}

void one_category_layout(const std::array<double, 84>& table, const OptionRecord& EducationOptions,
                         Array3<double>& P, Array2<double>& F) {
  const Column weights = column_of(table, 2);
  const bool students = EducationOptions(6) > 0.5;
  const double d = EducationOptions(106);
  for (int year_column = 1; year_column <= 2; ++year_column) {
    const Column S = column_of(table, year_column);
    // w4 times the move from category 4 to the graduate category, over the
    // share outside the graduate category.
    double p = divide(weights[24] * S[23], 1.0 - weights[30]);
    double q = S[29];
    if (students) {
      p = divide(p, 1.0 - d);
      q = divide(q, 1.0 - d);
    }
    P(2, 1, year_column) = p;
    P(1, 1, year_column) = 1.0 - p;
    P(2, 2, year_column) = q;
    P(1, 2, year_column) = 1.0 - q;
    const double a = S[35], b = S[41];
    if (a < 0.00001 || a > 0.99999) {
      F(1, year_column) = F(2, year_column) = 1.0;
    } else {
      F(1, year_column) = (1.0 - b) / (1.0 - a);
      F(2, year_column) = b / a;
    }
  }
}

void five_state_layout(const std::array<double, 84>& table, Array3<double>& P, Array2<double>& F) {
  if (P.extent(1) < 5)
    fatal_stop(
        {format(
             "five education states need all four non-graduate categories; the job switches on %ld",
             P.extent(1) - 1),
         "please revise model parameters and restart"});
  for (int year_column = 1; year_column <= 2; ++year_column) {
    const Column S = column_of(table, year_column);
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= 5; ++i) P(i, j, year_column) = S[6 * (j - 1) + i];
    for (int c = 1; c <= 5; ++c) F(c, year_column) = factor(S[36 + c], S[30 + c]);
  }
}

// Row r of block b (b = 1..7) of a column.
double& cell(Column& S, int block, int row) { return S[6 * (block - 1) + row]; }

void merged_layout(const std::array<double, 84>& table, const OptionRecord& EducationOptions,
                   Array3<double>& P, Array2<double>& F) {
  std::array<bool, 6> active{};
  for (int c = 1; c <= 4; ++c) active[c] = EducationOptions(10 + c) > 0.5;
  active[5] = EducationOptions(2) > 0.5;
  int lowest_active = 0;  // k*: the category that takes category 1 when it is off
  for (int c = 2; c <= 5 && lowest_active == 0; ++c)
    if (active[c]) lowest_active = c;
  std::vector<int> compact;  // the active categories in rising order
  for (int c = 1; c <= 5; ++c)
    if (active[c]) compact.push_back(c);
  const int states = nint(EducationOptions(1));
  // The category weights (the weight rows of the second year column) are one
  // record, merged in place: the second column blends with the weights the
  // first column's pass left.
  const Column weight_rows = column_of(table, 2);
  std::array<double, 6> w{};
  for (int j = 1; j <= 5; ++j) w[j] = weight_rows[6 * j];

  for (int year_column = 1; year_column <= 2; ++year_column) {
    Column S = column_of(table, year_column);

    // Destinations: a switched-off category's row goes to the nearest active
    // one below it (or to k* for category 1), in every block.
    for (int k = 5; k >= 2; --k)
      if (!active[k])
        for (int b = 1; b <= 7; ++b) cell(S, b, k - 1) += cell(S, b, k);
    if (!active[1] && lowest_active != 0)
      for (int b = 1; b <= 7; ++b) cell(S, b, lowest_active) += cell(S, b, 1);

    // Origins: a switched-off category's block is blended into its
    // neighbour's with the weights of the two.
    auto blend = [&](int into, int from) {
      const double total = w[into] + w[from];
      for (int row = 1; row <= 6; ++row)
        cell(S, into, row) =
            divide(w[into] * cell(S, into, row) + w[from] * cell(S, from, row), total);
    };
    for (int k = 5; k >= 2; --k)
      if (!active[k]) {
        blend(k - 1, k);
        w[k - 1] += w[k];
      }
    if (!active[1] && lowest_active != 0) blend(lowest_active, 1);

    // The count test belongs after the table is built; it comes first here
    // only so that a count the tables cannot hold is never written.
    if (static_cast<int>(compact.size()) != states)
      fatal_stop({"problem identifying transition probabilities for education"});
    require_states(P, states, "the transition table");
    for (size_t jc = 1; jc <= compact.size(); ++jc)
      for (size_t ic = 1; ic <= compact.size(); ++ic)
        P(ic, jc, year_column) = cell(S, compact[jc - 1], compact[ic - 1]);
    for (size_t c = 1; c <= compact.size(); ++c)
      F(c, year_column) = factor(S[36 + compact[c - 1]], S[30 + compact[c - 1]]);
  }
}

// Students at entry: the top state's probabilities divided by 1 - d, the
// state below giving up d times the new value, so each column keeps its sum.
void adjust_for_students(const OptionRecord& EducationOptions, Array3<double>& P) {
  if (!(EducationOptions(2) > 0.5 && EducationOptions(6) > 0.5)) return;
  const int m = nint(EducationOptions(1));
  const double d = EducationOptions(106);
  if (m < 2) return;
  for (int year_column = 1; year_column <= 2; ++year_column)
    for (int j = 1; j <= m; ++j) {
      P(m, j, year_column) = divide(P(m, j, year_column), 1.0 - d);
      P(m - 1, j, year_column) -= d * P(m, j, year_column);
    }
}

}  // namespace

void derive_education_transitions(const std::array<double, 84>& education_table,
                                  const OptionRecord& EducationOptions, Array3<double>& transitions,
                                  Array2<double>& factors) {
  const int states = nint(EducationOptions(1));
  if (EducationOptions(10) < 0.5) {
    require_states(transitions, states, "the layout with one non-graduate category");
    one_category_layout(education_table, EducationOptions, transitions, factors);
  } else {
    if (states == 5)
      five_state_layout(education_table, transitions, factors);
    else
      merged_layout(education_table, EducationOptions, transitions, factors);
    require_states(transitions, states, "the transition table");
    adjust_for_students(EducationOptions, transitions);
  }
}

void check_education_transitions(const Array3<double>& transitions,
                                 const OptionRecord& EducationOptions) {
  const int m = nint(EducationOptions(1));
  require_states(transitions, m, "the transition table");
  for (int year_column = 1; year_column <= 2; ++year_column)
    for (int j = 1; j <= m; ++j) {
      double sum = 0.0;
      for (int i = 1; i <= m; ++i) sum += transitions(i, j, year_column);
      if (!(std::fabs(sum - 1.0) <= 0.00001)) stop_on_probabilities();
    }
}
