#include "population/saved_population_header.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <array>
#include <fstream>
#include <string>

#include "core/fatal.h"
#include "core/input_file.h"
#include "core/nint.h"
#include "core/text.h"
#include "population/saved_population_catalogue.h"

ReferencePopulationBounds reference_population_bounds_of(const Job& job) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  const PopulationStore& s = job.population;
  ReferencePopulationBounds b;
  // An element that is not a number selects the stream form, as the files do.
  b.storage_flag = sf(7) < 0.5 ? 0 : 1;
  b.unit_count = std::max(s.unit_count, 0);
  b.first_year = nint(sf(3)) - s.reference_period + 1;
  b.last_year = nint(sf(3) + sf(4) - 1.0);
  b.reference_year = nint(sf(8));
  b.cross_section_year = job.settings.evolving_cross_section_year;
  return b;
}

std::string reference_population_bounds_text(const ReferencePopulationBounds& b) {
  // A year beyond four characters is written in full rather than as a field
  // of asterisks, so the reader still reads it.
  return format("%d\n%d\n%4d\n%4d\n%4d\n%4d\n", b.storage_flag, std::max(b.unit_count, 0),
                b.first_year, b.last_year, b.reference_year, b.cross_section_year);
}

namespace {

// The next whole number at the start of a non-blank line: false at the end of
// the file or when the line does not start with a whole number. `line_number`
// counts the lines read.
bool read_header_number(std::istream& in, int& value, int& line_number, bool& at_end) {
  std::string line;
  while (std::getline(in, line)) {
    ++line_number;
    const std::string text = trim(line);
    if (text.empty()) continue;
    const std::size_t end = text.find_first_of(" \t,");
    const std::string field = text.substr(0, end);
    return parse_number(field.data(), field.data() + field.size(), value);
  }
  at_end = true;
  return false;
}

}  // namespace

ReferencePopulationBounds read_reference_population_bounds(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / kReferenceBoundsFileName;
  std::ifstream in;
  if (const int reason = open_input_file(in, file); reason != 0)
    fatal_stop({"unable to open file that records reference population bounds",
                "file \"" + file.string() + "\"", system_reason_line(reason)});
  ReferencePopulationBounds b;
  constexpr const char* kFieldNames[6] = {"the storage flag",  "the unit count",
                                          "the first year",    "the last year",
                                          "the reference year", "the cross-section year"};
  std::array<int*, 6> fields{&b.storage_flag,   &b.unit_count,     &b.first_year,
                             &b.last_year,      &b.reference_year, &b.cross_section_year};
  // Every read is made, as the statuses are tested together after the sixth.
  int line_number = 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    bool at_end = false;
    if (read_header_number(in, *fields[k], line_number, at_end)) continue;
    const std::string place = at_end ? format("the file ends after line %d", line_number)
                                     : format("line %d", line_number);
    fatal_stop({"problem loading in data for reference population bounds",
                format("file \"%s\", %s: expected %s as a whole number (number %zu of six)",
                       file.string().c_str(), place.c_str(), kFieldNames[k], k + 1)});
  }
  return b;
}
