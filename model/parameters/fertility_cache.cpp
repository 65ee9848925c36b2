/*
 * Saves two fertility blocks as a plain list of numbers, reads them back with a small free-format
 * parser, and fills a job's cohorts from the stored ones. The file holds no shape, so the reader
 * relies on arrays sized by the caller and on the same storage order as the writer. Once the
 * blocks are read, the mapping chooses a copy or a blend for each entry year, and both run through
 * one loop that is parallel over child groups. File and number errors stop the run through
 * fatal_stop.
 */
#include "parameters/fertility_cache.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <cerrno>
#include <vector>

#include "core/fatal.h"
#include "core/input_file.h"
#include "core/file_replacement.h"
#include "core/parallel_for.h"
#include "core/real_text.h"
#include "core/text.h"

namespace fs = std::filesystem;

fs::path fertility_cache_path(const fs::path& base_files_directory) {
  return base_files_directory / kFertilityCacheFileName;
}

// The whole text is built in memory and written in one go; the target takes the new content at the
// commit.
void write_fertility_cache(const fs::path& file, const Array4<double>& single_blocks,
                           const Array4<double>& couple_blocks) {
  FileReplacement replacement(file);
  if (!replacement.open()) fatal_stop({"problem opening file base_dir\\fert_probs.dat (1)"});
  std::string text;
  // One extra character per value for the line end: two blocks of 200 values at 24 characters
  // reserve 400 x 25 = 10000 bytes.
  text.reserve(static_cast<std::size_t>(single_blocks.size() + couple_blocks.size()) *
               (kRealFieldWidth + 1));
  // Nothing in the file marks where the couples begin, so this order must match that of the two
  // read_part calls.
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

// The line end is left out because it also counts lines and closes a part; callers test for it
// themselves.
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '\f' || c == '\v';
}

// A free-format read of the text, one part after the other: a part takes its
// values from as many lines as it needs, the rest of the line on which its
// last value stands is skipped, and the next part starts on the line after.
// Values after the last part's are never read.
class FreeFormatParts {
 public:
  FreeFormatParts(const std::string& text, const fs::path& file) : text_(text), file_(file) {
    // A text shorter than three characters, even an empty one, simply compares unequal here.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a UTF-8 byte-order mark
  }

  // Fills out[0] to out[count - 1], which the caller must have allocated. The part number only
  // chooses the wording of the error.
  void read_part(double* out, std::size_t count, int part) {
    for (std::size_t k = 0; k < count; ++k) {
      skip_separators();
      if (pos_ >= text_.size())
        fatal_stop({"Insufficient data in saved fertility probabilities",
                    file_.string() + " ends after line " + std::to_string(line_count()) +
                        ": " + std::to_string(k) + " of the " + std::to_string(count) +
                        " values of the " +
                        (part == 1 ? "women single" : "women in a couple") + " at the snapshot"});
      // The separators are already skipped, so the token has at least one character.
      std::size_t end = pos_;
      while (end < text_.size() && text_[end] != '\n' && !is_separator(text_[end])) ++end;
      double value = 0.0;
      // Infinities and NaN are refused even where they parse, so they cannot enter the blends. The
      // message quotes at most 40 characters of the token.
      if (!parse_number(text_.data() + pos_, text_.data() + end, value) || !std::isfinite(value))
        fatal_stop({"Error in reading fertility probabilities - check code",
                    file_.string() + ", line " + std::to_string(line_) + ": \"" +
                        text_.substr(pos_, std::min<std::size_t>(end - pos_, 40)) +
                        "\" is not a number"});
      *out++ = value;
      pos_ = end;
    }
    // The next part starts on a new line.
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  }

 private:
  // The only place that moves past a line end, which keeps line_ in step with pos_. The skip at
  // the end of a part stops in front of the line end for this reason.
  void skip_separators() {
    while (pos_ < text_.size() && (is_separator(text_[pos_]) || text_[pos_] == '\n')) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  // A last line without a line end still counts: "a\nb" gives 2, "a\n" gives 1 and an empty text
  // 0.
  int line_count() const {
    const auto ends = std::count(text_.begin(), text_.end(), '\n');
    return static_cast<int>(ends) + (!text_.empty() && text_.back() != '\n' ? 1 : 0);
  }

  // Text and path are held by reference and must outlive the reader.
  const std::string& text_;
  const fs::path& file_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

void read_fertility_cache(const fs::path& file, Array4<double>& single_blocks,
                          Array4<double>& couple_blocks) {
  std::ifstream in;
  // A directory in place of the file gets two more lines, with its path and the system's reason;
  // other failures give the fixed line alone.
  if (const int error = open_input_file(in, file); error == EISDIR)
    fatal_stop({"problem opening file base_dir\\fert_probs.dat (2)", "file \"" + file.string() + "\"",
                system_reason_line(error)});
  else if (error != 0)
    fatal_stop({"problem opening file base_dir\\fert_probs.dat (2)"});
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad())
    fatal_stop({"Error in reading fertility probabilities - check code",
                file.string() + " could not be read"});
  // One reader serves both parts, because the second starts from the position the first left.
  FreeFormatParts parts(text, file);
  parts.read_part(single_blocks.data(), static_cast<std::size_t>(single_blocks.size()),
                  1);
  parts.read_part(couple_blocks.data(), static_cast<std::size_t>(couple_blocks.size()),
                  2);
}

namespace {

// Zero groups pass and lead to an empty loop. Cohort numbers are not looked at here.
void require_groups(const Array4<double>& destination, const Array4<double>& source, int groups) {
  if (groups > destination.extent(1) || groups > source.extent(1))
    internal_error(
        "fertility blocks of " + std::to_string(groups) + " child groups asked of arrays holding " +
        std::to_string(destination.extent(1)) + " and " + std::to_string(source.extent(1)));
}

// Calls cell for each group and each of the 25 (j, i) pairs, once for single women and once for
// couples; the cell function supplies the cohorts.
template <typename Cell>
void fill_cohort(FertilityBlockPair destination, ConstFertilityBlockPair source, int groups,
                 Cell&& cell) {
  // Both checks come before the loop, so a group count that is too large stops the call before a
  // cell is written.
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
                // Both cohorts are read even when w is 0 or 1, so a and b must both exist and hold
                // finite values.
                to(g, c, j, i) = w * from(g, a, j, i) + (1.0 - w) * from(g, b, j, i);
              });
}

void map_cached_fertility_probabilities(FertilityBlockPair destination,
                                        ConstFertilityBlockPair cache, CachedCohortRange range,
                                        double rho, int groups) {
  // Stored years 2000 to 2002 give 2002 - 2000 + 3 = 5, as cohorts 1 and 2 are the limits.
  const int last_stored = range.stored_last - range.stored_first + 3;  // B
  for (int c = 1; c <= range.cohorts; ++c) {
    const int Y = range.first_entry_year + c - 1;
    if (Y < range.stored_first) {
      // With rho 0.9 and stored_first 2000, the year 1998 gets w = 0.81 on cohort 3 and 0.19 on
      // cohort 1.
      const double w = std::pow(rho, range.stored_first - Y);
      blend_fertility_blocks(destination, c, cache, 3, 1, w, groups);
    } else if (Y <= range.stored_last) {
      // For stored years from 2000, the year 2001 takes cohort 2001 - 2000 + 3 = 4.
      copy_fertility_blocks(destination, c, cache, Y - range.stored_first + 3, groups);
    } else {
      // The exponent is at least 1 here, so the first year past the range is already blended: rho
      // 0.9 leaves 0.9 on the last stored cohort.
      const double w = std::pow(rho, Y - range.stored_last);
      blend_fertility_blocks(destination, c, cache, last_stored, 2, w, groups);
    }
  }
}
