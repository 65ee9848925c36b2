#pragma once
// The base population of a decile analysis: the same benefit units simulated
// in an earlier run (row i is the adult of row i of the store), read from
// the base-files directory or from the named base run's directory, its money
// values restated in the price year of the simulated population.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/job.h"
#include "population/saved_population_files.h"
#include "population/saved_population_header.h"

// The units of the compensating variations and how their answers were found:
// those whose value gap has no change of sign on the range of resources get
// the point nearest to the target (a tax cut's units, better off than in the
// base at every level of resources, are cut off at the lower bound).
struct CompensatingVariationCounts {
  bool computed = false;
  int valued_units = 0;
  int cut_at_own_resources = 0, cut_at_lower_bound = 0, cut_at_upper_bound = 0;
  int unit_years_not_held = 0;  // left out: the base does not hold their year
  int cut_off() const { return cut_at_own_resources + cut_at_lower_bound + cut_at_upper_bound; }
};

struct BasePopulation {
  ReferencePopulationBounds header;
  bool base_loaded = false;
  int base_years = 0;  // column j holds calendar year header.first_year + j - 1
  // unit_count x base_years; education has one column. An optional variable
  // the job does not hold stays empty.
  Array2<double> na, age, Val, leis, net, prett, labinc, w2, w, PPcont, training, education, emp1,
      emp2, PPcr, comexcc, comexhl, comexhs, comexot, cons;
  Array2<double> spending;  // consumption as the decile statistics count it
  double base_price_factor = 1.0;
  Array2<double> statistics;               // age_count x 181, the base's decile table
  Array2<double> compensating_variations;  // unit_count x 3, when they are asked for
  CompensatingVariationCounts compensating_variation_counts;

  // Whether the optional variables were read (by the job's switches).
  bool has_PPcont = false, has_training = false, has_education = false, has_PPcr = false;

  // Base column of a calendar year; 0 when the base does not hold it.
  int column_of_year(int year) const {
    const int column = year - header.first_year + 1;
    return column >= 1 && column <= base_years ? column : 0;
  }
};

// Reads one text file of the base into `data` (rows x columns, row index
// fastest, element (i, j) the j-th value of line i); returns 0 when every
// value was read, any other number when the file was not read.
using BaseCsvRead =
    std::function<int(const std::filesystem::path& path, double* data, int rows, int columns)>;

// One text file of a base read through `csv_read`: its status (0 when it was
// read whole) and, when not, the line naming the file and what was expected.
// A file must hold exactly the header's rows, each of `columns` finite
// values, as a saved population's must; a longer file is refused too.
struct BaseTextRead {
  int status = 0;
  std::string problem;
};
BaseTextRead read_base_text_file(const BaseCsvRead& csv_read, const std::filesystem::path& path,
                                 double* data, int rows, int columns);

// Stops the run with `lines`, then the line of every file that was not read.
[[noreturn]] void stop_on_base_text_files(std::vector<std::string> lines,
                                          const std::vector<std::string>& problems);
// Stops the run unless every text file of the base population was read
// (`problems` empty): the base does not hold the units and years simulated.
void stop_unless_base_text_files_read(const std::vector<std::string>& problems);

// Stops the run unless a stream file of the base population was read whole.
void check_base_stream_read(ReadOutcome outcome, const SavedFileBlock& block,
                            const std::filesystem::path& file);

// The price index of a year (MacroYearSeries 6), for restating a base
// population in the prices of the simulation. A year the index does not hold,
// or a zero index, stops the run naming `which` year and `restated` (what
// was being restated).
double base_price_index(const Job& job, int year, const char* which, const char* restated);

// The workbook library's CSV reading, with that contract.
int read_base_csv_file(const std::filesystem::path& path, double* data, int rows, int columns);

// Fills `base` for the job's decile analysis when AnalysisOptions element 35
// asks for differences: the header, the size check (a base of another unit
// count prints two lines, sets element 35 to 0 and leaves base_loaded false),
// the variable files of the job's switches in the header's form, the uprating
// and the spending. Every other failure stops the run.
void load_base_population(Job& job, BasePopulation& base,
                          const BaseCsvRead& csv_read = read_base_csv_file);
