#pragma once
// The time use of one employment combination and training option of a
// benefit unit at a grid point: each adult's employment option, the unit's
// hours, the adults' earnings factors, the training time share and cost, the
// fixed time cost of work, care time and the leisure left, and whether the
// combination is feasible at all. Called on every thread of the grid-point
// loop for every combination of every working-age point: it reads only the
// job and the cell constants and allocates nothing.

#include "core/job.h"

// What the option decoding takes of the cell and the age; fixed for a cell.
struct EmploymentCell {
  int option_count = 1;          // n = employment_option_count; codes 0..n-1
  bool couple = false;           // more than 1.5 adults and ModelOptions 18 >= 0.5
  double adults = 1.0;
  int education_type = 1;        // 1..5
  bool self_employed = false;
  bool student = false;
  int health1 = 1, health2 = 1;  // health states of the two adults
  int health_state_count = 1;
  bool health_dimension = false;  // health is a state of the cell's age
  bool carer_dimension = false;   // HealthOptions 5 > 0.5
  bool carer = false;             // the cell's carer flag
  double wage_factor = 1.0;       // (1 - f4) f6 f8 f9
  int age = 0;
  int period = 1;                 // age index, for AgeSchedules 16 and 17
  int pension_age1 = 0;
  // The minimum-wage test: on when EmploymentOptions 5 > 0.5 and the cell is
  // not self-employed; `hourly_floor` is the age's floor in model prices.
  bool minimum_wage_test = false;
  double hourly_floor = 0.0;
};

// Fills the cell constants from the cell's state; `year_row` is the row of
// the year in FinancialYearTable. Stops when a health state cannot index the
// per-state limits of HealthOptions.
EmploymentCell make_employment_cell(const Job& job, int age, int period, int pension_age1,
                                    double adults, int education_type, bool self_employed,
                                    bool student, int health1, int health2, bool carer,
                                    double wage_factor, int year_row);

struct EmploymentOption {
  int e = 0, f = 0;            // employment options of adult 1 and 2
  double training_share = 0.0;  // g
  double training_cost = 0.0;   // Ic
  double factor1 = 0.0, factor2 = 0.0;  // F_1, F_2
  double hours = 0.0;          // P
  double work_cost = 0.0;      // Nw
  double care_time = 0.0;      // Oc
  double leisure = 1.0;
  bool infeasible = false;
};

// Combination i (1..E) and training option t (0..T) at full-time hours b and
// earnings state `earnings_state` (state value 2; under the estimated wage
// model a log wage); returns the leisure as well.
double EMP_TRAINING_ID(const Job& job, const EmploymentCell& cell, int i, int t, double b,
                       double earnings_state, EmploymentOption& out);
