#pragma once
// The poverty analysis: poverty rates of ten population groups under six
// income measures (net income, net income less housing costs, total spending,
// and the three equivalised), against absolute lines (those of the first
// analysed year) and relative lines (each year's own), with persistent
// poverty (poor in the year and the four before it) for four groups, the
// government budget, and the lines themselves. A line is a percentage
// (AnalysisOptions element 59) of the weighted median of the measure. The
// analysed years are AnalysisOptions elements 57 to 58; the lines cover the
// four years before them too. The result goes to a copy of
// "poverty analysis.xls" or to poverty1.csv to poverty4.csv under anals.

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/analysis_work.h"

#include "core/arrays.h"
#include "core/job.h"

struct PovertyTables {
  Array2<double> absolute;  // PovertyRateTable against absolute lines: n x 85
  Array2<double> relative;  // PovertyRateTable against relative lines: n x 85
  Array2<double> budget;    // GovernmentBudgetTable: n x 7
  Array2<double> lines;     // PovertyLineTable: (n + 4) x 7
};

// The after-housing-costs equivalence scale of a present row in year column t.
double ahc_equivalence_scale(const Job& job, int row, int column);

// The flag of the dependent-student test for row r in year column f: 1 when
// the row is a student (s above 0.5) and some row aged the youngest model age
// has the row's person number as its donor. A parallel scan of every row,
// whose matches are or-ed into `flag` (set to 0 by the caller).
void test_student_donated_entrant(const Job& job, int column, int row, double s,
                                  std::int32_t& flag);

// The same flags for every row of one year column at once, from an index of
// the donors of the youngest rows (same result, without the scan per row);
// rows are evaluated in parallel, each writing its own element.
std::vector<std::int32_t> dependent_student_flags(const Job& job, int column);

PovertyTables compute_poverty(const Job& job);
// The same as work for the analyses' region, handing the tables to `write`.
AnalysisWork poverty_work(const Job& job, std::function<void(PovertyTables&)> write);

// The whole analysis, its output included.
AnalysisWork poverty_analysis_work(Job& job);

void POVERTY_STATS(Job& job);
