#pragma once
// The shared input block: the calling thread's copy of the inputs of its
// latest call that ran the input layer. Every routine but UK tax functions 5
// and 6 reads its unit from here. Each thread has its own block, and every
// call rewrites all that the routines read before they read it, so calls on
// different threads may overlap and a call's result does not depend on the
// calls before it.

namespace taxes {

inline constexpr int kTaxInputCount = 119;

struct SharedInputBlock {
  // Input element k kept as a real, for every element not listed below.
  // Elements held as codes or split parts read 0 here, and 25, 26 and 36 are
  // never written, so no routine can pick up an unrounded or unsplit value.
  double e[kTaxInputCount + 1] = {};

  // Codes rounded to whole numbers, halves away from zero.
  int employment_code_1 = 0;   // element 1
  int employment_code_2 = 0;   // element 2
  int couple_split_flag = 0;   // element 18
  int ni_rebate_switch = 0;    // element 21
  int full_time_code = 0;      // element 22
  int age_limit = 0;           // element 24
  int italian_schedule = 0;    // element 37

  // Investment income split into its taxable and its debt part.
  double investment_positive_1 = 0.0;  // max(0, element 7)
  double investment_negative_1 = 0.0;  // min(0, element 7)
  double investment_positive_2 = 0.0;  // max(0, element 8)
  double investment_negative_2 = 0.0;  // min(0, element 8)

  // Dependant list A (elements 41-61) by age 0 to 20.
  double dependants_a(int age) const { return e[41 + age]; }
  // Dependants of list A aged first_age to last_age, summed from the youngest.
  // The rules read a few age ranges in every state: those are summed once
  // per call, in the same order.
  double dependants_a_sum(int first_age, int last_age) const {
    for (const DependantSum& kept : kept_sums) {
      if (kept.first == first_age && kept.last == last_age) return kept.sum;
    }
    return sum_of_dependants_a(first_age, last_age);
  }
  double sum_of_dependants_a(int first_age, int last_age) const {
    double sum = 0.0;
    for (int age = first_age; age <= last_age; ++age) sum += dependants_a(age);
    return sum;
  }
  struct DependantSum {
    int first, last;
    double sum;
  };
  DependantSum kept_sums[7] = {{0, 20, 0.0},  {0, 19, 0.0}, {0, 14, 0.0}, {0, 12, 0.0},
                               {13, 20, 0.0}, {1, 5, 0.0},  {6, 10, 0.0}};
  // The number of list B entries above 0.5.
  int dependants_b_above_half = 0;
  // Dependant list B (elements 62-82) by age 0 to 20.
  double dependants_b(int age) const { return e[62 + age]; }
  // Health-state probabilities of adult 1 (87-96) and adult 2 (97-106), state 1 to 10.
  double health_1(int state) const { return e[86 + state]; }
  double health_2(int state) const { return e[96 + state]; }
};

// The block of the calling thread.
SharedInputBlock& shared_input_block();

// Checks the count and copies the vector into the block; stops the program
// on a wrong count or a code that cannot be rounded. The entry point has
// checked the counts and health states of the unit (unit_checks.h).
void unpack_tax_inputs(const int& input_count, const double* inputs);

}  // namespace taxes
