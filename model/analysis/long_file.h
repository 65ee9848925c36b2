#pragma once
// The long-file export: the population in the store as microdata in long form,
// one text file per series in the job directory's long_file folder, one value
// per line, line (r - 1) x years_held + k holding row r in year column k in
// every file, so the files line up side by side ("psnno.dat" and "year.dat"
// name each line's person and calendar year). Only reads the store.

#include <iosfwd>
#include <string>

#include "analysis/analysis_work.h"
#include "core/job.h"

// Number forms of a long-file series.
inline constexpr int kLongFileInteger = 1;
inline constexpr int kLongFileTwoDecimals = 2;
inline constexpr int kLongFileGeneral = 3;

// Appends the text of one number line (without its line end) to `line`: a
// value equal to its nearest 32-bit integer, or any value in the integer form,
// as that integer; else two decimals (form 2; a negative value above -1 without
// its leading zero, -0.5 as -.50) or five significant digits in the general
// layout (any other form). No padding.
void append_number_line(std::string& line, double value, int form);
// The same text written at `out` (room for kCsvCellMaxChars characters);
// returns its end.
char* format_number_line(char* out, double value, int form);

// Writes one number line on `out`; a failed write stops with "problem writing
// output".
void write_number_line(std::ostream& out, double value, int form);

// The export as work for the analyses' region: each file is written as soon
// as its lines are made.
AnalysisWork long_file_work(Job& job);
void write_long_file_microdata(Job& job);
