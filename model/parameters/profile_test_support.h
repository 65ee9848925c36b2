#pragma once
// Small workbook blocks for the tests of the profile phases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatal.h"
#include "parameters/age_year_block.h"
#include "parameters/financial_profiles.h"

struct TestBlock {
  TestBlock(const char* workbook, int row_lo, int row_hi, int column_lo, int columns, int tables,
            int bound_entries, int table_offset)
      : workbook(workbook), row_lo(row_lo), column_lo(column_lo), table_offset(table_offset) {
    values.resize(row_hi - row_lo + 1, columns, tables);
    for (Vec1<int>* v : {&r, &s, &c, &d}) v->resize(bound_entries);
  }
  // Bounds of block table k (workbook table k + table_offset).
  void bounds(int k, int first_age, int last_age, int first_year, int last_year) {
    r(k + table_offset) = first_age;
    s(k + table_offset) = last_age;
    c(k + table_offset) = first_year;
    d(k + table_offset) = last_year;
  }
  // Block column n counted from 0.
  double& at(int age, int n, int k) { return values(age - row_lo + 1, n + 1, k); }
  AgeYearBlockView view() const {
    return {workbook, &values, row_lo, column_lo, &r, &s, &c, &d, table_offset};
  }

  const char* workbook;
  int row_lo, column_lo, table_offset;
  Array3<double> values;
  Vec1<int> r, s, c, d;
};

// Runs `body` and returns the lines of the fatal stop it raises (none: empty).
template <typename Body>
std::vector<std::string> stop_lines(Body&& body) {
  try {
    body();
  } catch (const FatalStop& stop) {
    return stop.lines();
  }
  return {};
}

// Every unemployment-rate table at the shapes of the catalogue.
inline void size_rates(LabourMarketRates& rates, int ages, int years, int categories,
                       int health_states) {
  for (Array2<double>* a :
       {&rates.FinancialUnemploymentRatesA, &rates.SecondFinancialUnemploymentRatesA,
        &rates.FinancialUnemploymentRatesB, &rates.SecondFinancialUnemploymentRatesB})
    a->resize(ages, years);
  for (Vec1<double>* a :
       {&rates.FinancialAgeUnemploymentRatesA, &rates.SecondFinancialAgeUnemploymentRatesA,
        &rates.FinancialAgeUnemploymentRatesB, &rates.SecondFinancialAgeUnemploymentRatesB})
    a->resize(ages);
  for (Array3<double>* a :
       {&rates.NonGraduateUnemploymentRates, &rates.SecondNonGraduateUnemploymentRates})
    a->resize(ages, years, categories);
  for (Array3<double>* a :
       {&rates.HealthStateUnemploymentRates, &rates.SecondHealthStateUnemploymentRates})
    a->resize(ages, years, health_states);
  for (Array2<double>* a :
       {&rates.NonGraduateAgeUnemploymentRates, &rates.SecondNonGraduateAgeUnemploymentRates})
    a->resize(ages, categories);
  for (Array2<double>* a :
       {&rates.HealthStateAgeUnemploymentRates, &rates.SecondHealthStateAgeUnemploymentRates})
    a->resize(ages, health_states);
}
