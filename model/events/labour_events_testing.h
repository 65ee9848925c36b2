#pragma once
// The frame of the labour-market and migration event tests: EventFixture's
// ages 20 to 30 (age index 1 to 11) and series years 2000 to 2014 (index 1 to
// 15), with the per-age schedules and the year table the wage routines read.

#include <cmath>

#include "core/nint.h"
#include "events/events_testing.h"

struct LabourFixture : EventFixture {
  explicit LabourFixture(int rows_ = 3, int years_ = 12, int reference_period_ = 4)
      : EventFixture(16, rows_, years_, reference_period_) {
    AgeSchedules& s = job().options.schedules;
    const int N = job().settings.age_count;
    for (Vec1<double>* v : {&s.column1, &s.column2, &s.column16}) {
      v->resize(N);
      v->fill(0.0);
    }
    derived().FinancialYearTable.resize(series_years(), 10);
    derived().FinancialYearTable.fill(1.0);
  }
  int series_years() const { return 15; }
  int age_index(int age) const { return age - 20 + 1; }
  int year_index(int year) const { return year - 2000 + 1; }
  JobOptions& o() { return job().options; }
  PopulationStore& pop() { return job().population; }
  Innovations& draws() { return job().innovations; }
};

// Labour status from the multinomial logit with self-employment and the public
// sector modelled, up to the highest working age 29. Constants e1 = 2, e2 = 3,
// e3 = 1 before the age and year terms: below 29 the probabilities are
// p1 = 2/7 (self-employed), p2 = 3/4 (public sector, given an employee) and
// p3 = 1/5 (no offer, given not self-employed).
struct LogitLabourFixture : LabourFixture {
  explicit LogitLabourFixture(int rows_ = 3) : LabourFixture(rows_) {
    o().ModelOptions(5) = 29;
    o().TransitionOptions(1) = 1;
    o().TransitionOptions(2) = 1;
    o().SelfEmploymentOptions(1) = 1;
    o().EmploymentOptions(7) = 1;
    o().EmploymentOptions(3) = 1;
    o().TransitionOptions(34) = std::log(2.0);
    o().TransitionOptions(66) = std::log(3.0);
    o().TransitionOptions(98) = 0.0;
  }
};
