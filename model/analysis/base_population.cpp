/*
 * Loads the base in a fixed order: the header first, whose unit count decides whether to go on,
 * then the arrays sized from its years, the files, the uprating and last the spending. One table
 * of variables drives the sizing, reading and uprating, and each of those loops asks the same
 * switch test, so a variable that is off is left out of all three. Text files are all tried before
 * a stop lists their problems together, while stream files stop at the first that fails.
 */
#include "analysis/base_population.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/path_names.h"
#include "core/text.h"
#include "jobs/workbook_exchange.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_files.h"

namespace fs = std::filesystem;

namespace {

// Completes the message of base_price_index, which then begins "cannot restate the base population
// in the prices of the simulation".
constexpr const char* kRestatedForDeciles = "in the prices of the simulation";

// The base variables in reading order, with the switch that holds each
// optional one and whether it is money.
struct BaseVariable {
  // The file name without its extension; the header's storage form decides between .csv and .uft.
  const char* stem;
  // A pointer to member, so the one constant table serves whichever BasePopulation is being
  // filled.
  Array2<double> BasePopulation::*array;
  bool uprated;
  int switch_kind;  // 0 always; 1 MO 26; 2 MO 64; 3 MO 62 (one column); 4 PO 14
};
constexpr BaseVariable kBaseVariables[] = {
    {"na", &BasePopulation::na, false, 0},
    {"age", &BasePopulation::age, false, 0},
    {"Val", &BasePopulation::Val, false, 0},
    {"leis", &BasePopulation::leis, false, 0},
    {"net", &BasePopulation::net, true, 0},
    {"prett", &BasePopulation::prett, true, 0},
    {"labinc", &BasePopulation::labinc, true, 0},
    {"w2", &BasePopulation::w2, true, 0},
    {"w", &BasePopulation::w, true, 0},
    {"PPcont", &BasePopulation::PPcont, true, 1},
    {"training", &BasePopulation::training, false, 2},
    {"education", &BasePopulation::education, false, 3},
    {"emp1", &BasePopulation::emp1, false, 0},
    {"emp2", &BasePopulation::emp2, false, 0},
    {"PPcr", &BasePopulation::PPcr, false, 4},
    {"comexcc", &BasePopulation::comexcc, true, 0},
    {"comexhl", &BasePopulation::comexhl, true, 0},
    {"comexhs", &BasePopulation::comexhs, true, 0},
    {"comexot", &BasePopulation::comexot, true, 0},
    {"cons", &BasePopulation::cons, true, 0},
};

// Options are reals used as switches: above 0.5 is on. Kind 0 falls to the default and is always
// on.
bool variable_on(const Job& job, int switch_kind) {
  const JobOptions& o = job.options;
  switch (switch_kind) {
    case 1:
      return o.ModelOptions(26) > 0.5;
    case 2:
      return o.ModelOptions(64) > 0.5;
    case 3:
      return o.ModelOptions(62) > 0.5;
    case 4:
      return o.PensionOptions(14) > 0.5;
    default:
      return true;
  }
}

fs::path base_directory(const Job& job) {
  if (job.options.AnalysisOptions(40) < 0.5) return job.settings.base_files_directory;
  const std::string name = trim_right(job.settings.base_simulation_name);
  // Checked before it is joined to the path, since a separator or ".." in the name could lead out
  // of the simulations directory.
  if (!is_plain_path_name(name))
    fatal_stop(
        {format("the base simulation name \"%s\" is not a folder name", printable(name).c_str()),
         "expected the name of a run under the simulations directory, without a path "
         "separator or \"..\""});
  return job.run.root_directory / "simulations" / name;
}

ReferencePopulationBounds read_base_header(const Job& job, const fs::path& directory) {
  // Only a named run gets this message of its own; for the base-files directory a missing header
  // file is left to the reader below.
  if (job.options.AnalysisOptions(40) >= 0.5 &&
      !fs::is_regular_file(directory / kReferenceBoundsFileName))
    fatal_stop(
        {"unable to open file that records population bounds", "from comparison simulation"});
  return read_reference_population_bounds(directory);
}

void read_csv_files(const Job& job, BasePopulation& base, const fs::path& directory,
                    const BaseCsvRead& csv_read) {
  const int rows = job.population.unit_count;
  std::vector<std::string> problems;
  for (const BaseVariable& v : kBaseVariables) {
    if (!variable_on(job, v.switch_kind)) continue;
    Array2<double>& a = base.*v.array;
    // The width is that of the array as load_base_population sized it, so the sizing must come
    // before any reading.
    const int columns = static_cast<int>(a.extent(2));
    BaseTextRead read = read_base_text_file(csv_read, directory / (std::string(v.stem) + ".csv"),
                                            a.data(), rows, columns);
    if (read.status != 0) problems.push_back(std::move(read.problem));
  }
  stop_unless_base_text_files_read(problems);
}

void read_stream_files(const Job& job, BasePopulation& base, const fs::path& directory) {
  const int rows = job.population.unit_count;
  SavedFileBlock block;
  for (const BaseVariable& v : kBaseVariables) {
    if (!variable_on(job, v.switch_kind)) continue;
    Array2<double>& a = base.*v.array;
    const fs::path file = directory / (std::string(v.stem) + ".uft");
    // Returns only when the file was read whole, so the copy below never takes a partial block.
    // The block is passed by reference, and its problem text is therefore the one this read left.
    check_base_stream_read(block.read_stream(file, rows, a.extent(2)), block, file);
    if (a.size() > 0) std::copy(block.data(), block.data() + a.size(), a.data());
  }
}

}  // namespace

// Reads into an array of its own and copies that out whatever the status, so on a failure the old
// contents of data are lost too and the caller must go by the status. With no rows or no columns
// it returns 0 without opening the file.
int read_base_csv_file(const fs::path& path, double* data, int rows, int columns) {
  if (rows <= 0 || columns <= 0) return 0;
  Array2<double> block(rows, columns);
  const int status = read_csv_file(path, block);
  std::copy(block.data(), block.data() + block.size(), data);
  return status;
}

void load_base_population(Job& job, BasePopulation& base, const BaseCsvRead& csv_read) {
  // Cleared first, so an early return below leaves an empty base with base_loaded false, not one
  // from an earlier load.
  base = BasePopulation{};
  JobOptions& o = job.options;
  if (!(o.AnalysisOptions(35) > 0.5)) return;
  const fs::path directory = base_directory(job);
  base.header = read_base_header(job, directory);
  const int rows = job.population.unit_count;
  if (base.header.unit_count != rows) {
    job.console().line("base population size not the same as simulated population");
    job.console().line("cannot calculate difference statistics");
    // With the element cleared, a further call for this job returns at the first test.
    o.AnalysisOptions(35) = 0.0;
    return;
  }
  base.base_loaded = true;
  // A header with a negative span of years counts as none, which keeps the column counts below
  // valid.
  base.base_years = std::max(base.header.saved_years(), 0);
  base.statistics.resize(job.settings.age_count, 181);
  // For 1000 units and 20 base years each array is 1000 x 20, and education 1000 x 1. Variables
  // switched off keep their empty arrays.
  for (const BaseVariable& v : kBaseVariables) {
    if (!variable_on(job, v.switch_kind)) continue;
    (base.*v.array).resize(rows, v.switch_kind == 3 ? 1 : base.base_years);
  }
  // The numbers are the switch kinds of the table above, so each flag agrees with whether its
  // array was sized and read.
  base.has_PPcont = variable_on(job, 1);
  base.has_training = variable_on(job, 2);
  base.has_education = variable_on(job, 3);
  base.has_PPcr = variable_on(job, 4);
  if (o.AnalysisOptions(37) > 0.5) base.compensating_variations.resize(rows, 3);

  if (base.header.storage_flag == 0) {
    read_csv_files(job, base, directory, csv_read);
  } else {
    read_stream_files(job, base, directory);
  }

  // The base's money in the price year of the simulated population.
  const int simulated_price_year = nint(o.SimulationFrameOptions(8));
  // The index of the simulated price year over that of the base's: with 120 and 100 the factor is
  // 1.2, and 50 in the base becomes 60. A zero index stops the run inside base_price_index, so the
  // division never meets one.
  base.base_price_factor =
      base_price_index(job, simulated_price_year, "the simulated population's price year",
                       kRestatedForDeciles) /
      base_price_index(job, base.header.reference_year, "the base population's price year",
                       kRestatedForDeciles);
  for (const BaseVariable& v : kBaseVariables) {
    if (!v.uprated || !variable_on(job, v.switch_kind)) continue;
    for (double& x : (base.*v.array).storage()) x *= base.base_price_factor;
  }
  // Taken after the uprating, so spending is already in simulated prices and must not be scaled
  // again.
  base.spending = base.cons;
  if (o.PolicyParameters(10) > 0.5) {
    // The four parts have the shape of cons and were uprated with it, so one flat index adds
    // matching cells of the same price year.
    for (std::int64_t k = 0; k < base.spending.size(); ++k)
      base.spending.data()[k] += base.comexcc.data()[k] + base.comexhl.data()[k] +
                                 base.comexhs.data()[k] + base.comexot.data()[k];
  }
  if (o.AnalysisOptions(37) > 0.5) base.compensating_variations.fill(0.0);
}

double base_price_index(const Job& job, int year, const char* which, const char* restated) {
  const Vec1<double>& index = job.derived.MacroYearSeries(6);
  // Entries count from 1: with a first year of 1990, the year 1995 is entry 6. The sum is done in
  // 64 bits so that a far-off year cannot overflow before the range test.
  const std::int64_t entry = static_cast<std::int64_t>(year) - job.derived.first_series_year + 1;
  if (entry < 1 || entry > index.size() || !(index(entry) != 0.0))
    fatal_stop({format("cannot restate the base population %s: no price index for %s %d", restated,
                       which, year),
                format("the price index runs from %d to %lld", job.derived.first_series_year,
                       static_cast<long long>(job.derived.first_series_year + index.size() - 1))});
  return index(entry);
}

BaseTextRead read_base_text_file(const BaseCsvRead& csv_read, const fs::path& path, double* data,
                                 int rows, int columns) {
  BaseTextRead read;
  read.status = csv_read(path, data, rows, columns);
  // With no cells to fill, the reader's status stands alone and the file's shape is not checked.
  if (rows <= 0 || columns <= 0) return read;
  SavedFileBlock block;
  // The file is checked even when the reader reports success, because the reader may accept a file
  // that does not hold exactly these rows and columns; a status of 0 then becomes 1. A failure
  // found here also gives a more exact problem line than the reader's number can.
  if (block.check_text(path, rows, columns) != ReadOutcome::kRead) {
    if (read.status == 0) read.status = 1;
    // Reached when the file passes the check but the reader still failed, so only the expected
    // shape can be named.
    read.problem = "file \"" + path.string() + "\": " + block.problem();
  } else if (read.status != 0) {
    read.problem = "file \"" + path.string() + "\": the file could not be read as " +
                   std::to_string(rows) + " rows of " + std::to_string(columns) + " values";
  }
  return read;
}

void stop_on_base_text_files(std::vector<std::string> lines,
                             const std::vector<std::string>& problems) {
  // The caller's general lines stay first and the files follow in the order they were tried.
  lines.insert(lines.end(), problems.begin(), problems.end());
  fatal_stop(std::move(lines));
}

void stop_unless_base_text_files_read(const std::vector<std::string>& problems) {
  if (!problems.empty())
    stop_on_base_text_files({"problem in loading data for reference population",
                             "note that comparisons between populations are only",
                             "possible when the populations are comprised of the",
                             "same benefit units, observed for the same years"},
                            problems);
}

void check_base_stream_read(ReadOutcome outcome, const SavedFileBlock& block,
                            const std::filesystem::path& file) {
  const std::string where = "file \"" + file.string() + "\": " + block.problem();
  // Each failure ends in a stop, so no case runs on into the next. The call after the switch
  // catches a value outside the listed outcomes, which would otherwise pass as a good read.
  switch (outcome) {
    case ReadOutcome::kRead:
      return;
    case ReadOutcome::kMissing:
      fatal_stop({"problem loading base population when evaluating decile differences", where});
    case ReadOutcome::kBad:
      fatal_stop({"generic error reading simulated output", where});
    case ReadOutcome::kShort:
      fatal_stop({"insufficient data in saved file", where});
    case ReadOutcome::kLong:
      fatal_stop({"saved file holds more than popn_reference.dat describes", where});
  }
  internal_error("an unknown outcome of a saved file's read");
}
