#pragma once
// Index checks for the derived per-year and per-age tables that the tax
// interface reads from `Job::derived`: the price index (MacroYearSeries 6),
// FinancialYearTable, CommittedExpenditureBandFactors, the first
// health-transition table and TaxResidualProfiles.

struct Job;

// Year index of `year` in the derived per-year series; a year outside them
// stops the run naming `what` and the years held.
int tax_table_year_index(const Job& job, int year, const char* what);

// Age index (age - first age + 1) of `age`; outside 1 .. age_count stops the
// run naming `what`.
int tax_table_age_index(const Job& job, int age, const char* what);

// FinancialYearTable(year index, column); a table narrower than `column`
// stops the run naming `what`.
double financial_year_value(const Job& job, int year_idx, int column, const char* what);
