#include "parameters/fertility_cache.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/parallel_for.h"
#include "core/real_text.h"
#include "core/text.h"

namespace fs = std::filesystem;

fs::path fertility_cache_path(const fs::path& base_files_directory) {
  return base_files_directory / kFertilityCacheFileName;
}

void write_fertility_cache(const fs::path& file, const Array4<double>& single_blocks,
                           const Array4<double>& couple_blocks) {
  FileReplacement replacement(file);
  if (!replacement.open()) fatal_stop({"problem opening file base_dir\\fert_probs.dat (1)"});
  std::string text;
  text.reserve(static_cast<std::size_t>(single_blocks.size() + couple_blocks.size()) *
               (kRealFieldWidth + 1));
  for (const Array4<double>* block : {&single_blocks, &couple_blocks})
    for (double value : block->storage()) {
      append_real_field(text, value);
      text += '\n';
    }
  replacement.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!replacement.commit())
    fatal_stop({"problem writing file base_dir\\fert_probs.dat", "(" + file.string() + ")"});
}

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\f' || c == '\v';
}

// The numbers of the file in order; stops at the first field that is not a
// finite number.
std::vector<double> read_numbers(const std::string& text) {
  std::vector<double> values;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && is_separator(text[pos])) ++pos;
    if (pos == text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !is_separator(text[end])) ++end;
    double value = 0.0;
    if (!parse_number(text.data() + pos, text.data() + end, value) || !std::isfinite(value))
      fatal_stop({"Error in reading fertility probabilities - check code"});
    values.push_back(value);
    pos = end;
  }
  return values;
}

}  // namespace

void read_fertility_cache(const fs::path& file, Array4<double>& single_blocks,
                          Array4<double>& couple_blocks) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fatal_stop({"problem opening file base_dir\\fert_probs.dat (2)"});
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) fatal_stop({"Error in reading fertility probabilities - check code"});
  const std::vector<double> values = read_numbers(text);
  const auto per_part = static_cast<std::size_t>(single_blocks.size());
  const std::size_t expected = per_part + static_cast<std::size_t>(couple_blocks.size());
  if (values.size() < expected) fatal_stop({"Insufficient data in saved fertility probabilities"});
  if (values.size() > expected)
    fatal_stop({"saved fertility probabilities do not fit this job: fert_probs.dat holds " +
                    std::to_string(values.size()) + " values,",
                std::to_string(expected) + " expected for " +
                    std::to_string(single_blocks.extent(1)) + " child groups and " +
                    std::to_string(single_blocks.extent(2)) + " cohorts"});
  std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(per_part),
            single_blocks.storage().begin());
  std::copy(values.begin() + static_cast<std::ptrdiff_t>(per_part), values.end(),
            couple_blocks.storage().begin());
}

namespace {

void require_groups(const Array4<double>& destination, const Array4<double>& source, int groups) {
  if (groups > destination.extent(1) || groups > source.extent(1))
    internal_error(
        "fertility blocks of " + std::to_string(groups) + " child groups asked of arrays holding " +
        std::to_string(destination.extent(1)) + " and " + std::to_string(source.extent(1)));
}

template <typename Cell>
void fill_cohort(FertilityBlockPair destination, ConstFertilityBlockPair source, int groups,
                 Cell&& cell) {
  require_groups(destination.single_blocks, source.single_blocks, groups);
  require_groups(destination.couple_blocks, source.couple_blocks, groups);
  // Each thread writes the blocks of its own groups.
  parallel_for(1, groups + 1, Schedule::kStatic, [&](int, std::int64_t g) {
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) {
        cell(destination.single_blocks, source.single_blocks, g, j, i);
        cell(destination.couple_blocks, source.couple_blocks, g, j, i);
      }
  });
}

}  // namespace

void copy_fertility_blocks(FertilityBlockPair destination, int c, ConstFertilityBlockPair source,
                           int b, int groups) {
  fill_cohort(destination, source, groups,
              [&](Array4<double>& to, const Array4<double>& from, std::int64_t g, int j, int i) {
                to(g, c, j, i) = from(g, b, j, i);
              });
}

void blend_fertility_blocks(FertilityBlockPair destination, int c, ConstFertilityBlockPair source,
                            int a, int b, double w, int groups) {
  fill_cohort(destination, source, groups,
              [&](Array4<double>& to, const Array4<double>& from, std::int64_t g, int j, int i) {
                to(g, c, j, i) = w * from(g, a, j, i) + (1.0 - w) * from(g, b, j, i);
              });
}

void map_cached_fertility_probabilities(FertilityBlockPair destination,
                                        ConstFertilityBlockPair cache, CachedCohortRange range,
                                        double rho, int groups) {
  const int last_stored = range.stored_last - range.stored_first + 3;  // B
  for (int c = 1; c <= range.cohorts; ++c) {
    const int Y = range.first_entry_year + c - 1;
    if (Y < range.stored_first) {
      const double w = std::pow(rho, range.stored_first - Y);
      blend_fertility_blocks(destination, c, cache, 3, 1, w, groups);
    } else if (Y <= range.stored_last) {
      copy_fertility_blocks(destination, c, cache, Y - range.stored_first + 3, groups);
    } else {
      const double w = std::pow(rho, Y - range.stored_last);
      blend_fertility_blocks(destination, c, cache, last_stored, 2, w, groups);
    }
  }
}
