/*
 * Reduces a saved population on disk to one figure, the mean fiscal contribution over a budget
 * window. The header comes first because its storage flag, unit count and years fix how each
 * variable file is opened and the shape it must have. The files then become owned arrays, looked
 * up by name and handed as pointers to the budget window code, which sums and averages them.
 */
#include "experiments/baseline_fiscal_aggregates.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/fatal.h"
#include "experiments/budget_window.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_files.h"
#include "population/saved_population_header.h"

namespace fs = std::filesystem;

namespace {

struct BaseVariable {
  const char* name;
  bool required;
};

// In reading order.
constexpr BaseVariable kBaseVariables[] = {
    {"age", true},     {"alc_dy", false}, {"benagg", true}, {"ful_dy", false}, {"ihr_dy", false},
    {"isr_dy", false}, {"na", true},      {"nic", true},    {"taxagg", true},  {"tbc_dy", false},
    {"vat_rr", false}, {"vat_sr", false}, {"cpinc", false},
};
constexpr int kVariableCount = sizeof(kBaseVariables) / sizeof(kBaseVariables[0]);

// Compares the text, not the pointers, so any spelling equal to a table entry matches; a name
// outside the table is a programming error and stops.
int index_of(const char* name) {
  for (int k = 0; k < kVariableCount; ++k)
    if (std::string(kBaseVariables[k].name) == name) return k;
  internal_error(std::string("no base variable ") + name);
}

// The thirteen arrays; an optional variable that is absent stays empty and
// counts as zero.
struct BaseArrays {
  std::array<std::optional<Array2<double>>, kVariableCount> values;
  // The pointer leads into this object and is valid only while it lives; null stands for a
  // variable that was not loaded.
  const Array2<double>* of(const char* name) const {
    const auto& v = values[static_cast<std::size_t>(index_of(name))];
    return v ? &*v : nullptr;
  }
};

// The copy is needed because one block serves every file in turn and the next read replaces its
// contents.
Array2<double> copied(const SavedFileBlock& block, std::int64_t rows, std::int64_t columns) {
  Array2<double> a(rows, columns);
  if (rows > 0 && columns > 0) std::copy_n(block.data(), rows * columns, a.data());
  return a;
}

BaseArrays read_base_arrays(const fs::path& directory, const ReferencePopulationBounds& header,
                            std::int64_t rows, std::int64_t columns) {
  const StorageForm form = storage_form_of_flag(header.storage_flag);
  BaseArrays arrays;
  SavedFileBlock block;
  // In the text form a required file that fails is only noted, so the remaining files are still
  // tried and the stop comes after the loop. The stream form stops at the first failure.
  bool required_failed = false;
  for (int k = 0; k < kVariableCount; ++k) {
    const BaseVariable& v = kBaseVariables[k];
    const fs::path path = saved_file_path(directory, v.name, form);
    auto& target = arrays.values[static_cast<std::size_t>(k)];
    if (form == StorageForm::kText) {
      if (block.read_text(path, rows, columns) == ReadOutcome::kRead)
        target = copied(block, rows, columns);
      else if (v.required)
        required_failed = true;
      continue;
    }
    const ReadOutcome outcome = block.read_stream(path, rows, columns);
    if (outcome == ReadOutcome::kMissing) {
      if (v.required) fatal_stop({"error opening file to write simulated output"});
      continue;
    }
    // Being optional excuses only a missing stream file: one that exists but is short or bad stops
    // the run even for cpinc.
    if (outcome == ReadOutcome::kShort) fatal_stop({"insufficient data in saved file"});
    if (outcome == ReadOutcome::kBad) fatal_stop({"generic error reading simulated output"});
    target = copied(block, rows, columns);
  }
  if (required_failed) fatal_stop({"Error in loading population characteristics"});
  return arrays;
}

}  // namespace

void read_baseline_fiscal_aggregates(Job& job, double& baseline) {
  const fs::path directory = job.settings.base_files_directory;
  const ReferencePopulationBounds header = read_reference_population_bounds(directory);
  job.settings.loaded_reference_year = header.reference_year;
  job.settings.loaded_cross_section_year = header.cross_section_year;
  // Negative counts become zero, which gives empty arrays instead of a negative size.
  const std::int64_t rows = std::max(header.unit_count, 0);
  const std::int64_t columns = std::max(header.saved_years(), 0);
  const std::string what = "the base population in " + directory.string();

  // Must outlive `fiscal`, which holds pointers into it.
  const BaseArrays arrays = read_base_arrays(directory, header, rows, columns);
  const double factor = model_price_factor(
      job, header.reference_year,
      "the price year on line 5 of " + (directory / kReferenceBoundsFileName).string());

  const JobOptions& o = job.options;
  const BudgetWindow window =
      budget_window_of(o, header.first_year, static_cast<int>(columns), what);
  FiscalArrays fiscal;
  fiscal.age = arrays.of("age");
  fiscal.na = arrays.of("na");
  fiscal.taxagg = arrays.of("taxagg");
  fiscal.nic = arrays.of("nic");
  fiscal.benagg = arrays.of("benagg");
  fiscal.cpinc = arrays.of("cpinc");
  // vat_sr precedes vat_rr here, the reverse of the reading order; the lookup by name keeps the
  // two orders independent.
  fiscal.indirect = {arrays.of("alc_dy"), arrays.of("ful_dy"), arrays.of("ihr_dy"),
                     arrays.of("isr_dy"), arrays.of("tbc_dy"), arrays.of("vat_sr"),
                     arrays.of("vat_rr")};
  fiscal.rows = rows;
  const FiscalMean mean = sum_fiscal_contributions(fiscal, window, budget_discount_rate(o),
                                                   o.ModelOptions(18) > 0.5, factor, what);
  baseline = mean_fiscal_contribution(mean, o, what);
}
