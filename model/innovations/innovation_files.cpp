/*
 * Lays a set of innovations out as 23 numbered positions, reads them back from a text or stream
 * file, and saves them so that an interrupted save never looks like a complete set. A read starts
 * from the small reference file, whose sizes and storage form fix how many values each position
 * holds and which data file is opened; the data file is measured against that count before memory
 * is taken for it. Positions then pass in order through one shared buffer to the caller's `take`.
 * A save writes the reference, data and planes record as temporaries and renames the reference
 * last, because a set counts as stored only while its reference stands. Failures end in
 * `fatal_stop`.
 */
#include "innovations/innovation_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/binary_reals.h"
#include "core/fatal.h"
#include "core/input_file.h"
#include "core/path_names.h"
#include "core/file_replacement.h"
#include "core/real_text.h"
#include "core/text.h"
#include "innovations/innovation_text.h"

namespace fs = std::filesystem;

// The order of this list is the file order, and element k is position k + 1. Arrays 10 and 11 of
// `Innovations` share position 10, so 24 arrays give 23 positions and every later array sits one
// position below its number: array 18, `children_by_age`, is position 17. The views point into the
// arrays of `s`, so `s` must outlive them and its arrays must not be reallocated while they are in
// use.
std::array<PositionView, kStoredPositions> stored_positions(Innovations& s, bool for_saving) {
  using L = PositionLayout;
  // A flat array is a view of one plane, so the same description serves one, two and three
  // dimensions. The name is what error messages call the position.
  auto view2 = [](const char* name, L layout, Array2<double>& a) {
    return PositionView{name, layout, a.data(), a.extent(1), a.extent(2), 1};
  };
  auto view3 = [](const char* name, Array3<double>& a) {
    return PositionView{name, L::kRowsByTableAgesPlanes, a.data(), a.extent(1), a.extent(2), a.extent(3)};
  };
  auto view1 = [](const char* name, L layout, Vec1<double>& v) {
    return PositionView{name, layout, v.data(), v.extent(1), 1, 1};
  };
  // Consumers rescale `health_draws` in place, so a save prefers the copy kept from creation;
  // otherwise the set would store rescaled values as if they were fresh draws. A read always
  // targets `health_draws` itself.
  const bool saved_copy = for_saving && s.saved_health_draws.has_value();
  std::array<PositionView, kStoredPositions> positions{{
      view2("wage_shocks", L::kRowsByAges, s.wage_shocks),
      view2("second_wage_shocks", L::kRowsByAges, s.second_wage_shocks),
      view2("pension_rate_category_draws", L::kRowsByAges, s.pension_rate_category_draws),
      view2("labour_status_draws", L::kRowsByAges, s.labour_status_draws),
      view2("pension_contribution_draws", L::kRowsByAges, s.pension_contribution_draws),
      view2("family_event_draws", L::kRowsByTableAges, s.family_event_draws),
      view1("risky_return_shocks", L::kYearVector, s.risky_return_shocks),
      view2("education_draws", L::kRowsByAges, s.education_draws),
      view2("individual_effect_shocks", L::kRows, s.individual_effect_shocks),
      saved_copy ? view2("saved_health_draws", L::kRowsByAges, *s.saved_health_draws)
                 : view2("health_draws", L::kRowsByAges, s.health_draws),
      view2("take_up_draws", L::kRowsByAges, s.take_up_draws),
      view2("home_ownership_draws", L::kRowsByAges, s.home_ownership_draws),
      view2("mortgage_draws", L::kRowsByAges, s.mortgage_draws),
      view2("migration_draws", L::kRowsByAges, s.migration_draws),
      view2("immigration_projection_draws", L::kRowsByAges, s.immigration_projection_draws),
      view2("adults_by_age", L::kRowsByTableAges, s.adults_by_age),
      view3("children_by_age", s.children_by_age),
      view3("disabled_children_by_age", s.disabled_children_by_age),
      view1("education_age_bound_1", L::kRows, s.education_age_bound_1),
      view1("education_age_bound_2", L::kRows, s.education_age_bound_2),
      view2("health_state_by_age", L::kRowsByAges, s.health_state_by_age),
      view1("disability_age_mark", L::kRows, s.disability_age_mark),
      view2("carer_status_by_age", L::kRowsByAges, s.carer_status_by_age),
  }};
  // The list holds position numbers, not indexes, hence the - 1. Position 10 is marked whichever
  // of the two health arrays fills it. Adding or moving a position means renumbering this list as
  // well.
  for (const int position : {3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15}) positions[position - 1].uniform = true;
  return positions;
}

namespace {

// Products and sums of stored extents saturate at the largest 64-bit count:
// a header near the integer limits asks for more values than any file holds,
// and the size checks refuse it without a wrapped count.
constexpr std::int64_t kCountLimit = std::numeric_limits<std::int64_t>::max();

// The callers here pass counts that are zero or more, so an overflow can only be upward and the
// upper limit is the right end to stop at.
std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kCountLimit : product;
}

// The second term may be negative, as the -1 of the year vector is; added to a count of zero or
// more it cannot overflow downward.
std::int64_t saturating_sum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kCountLimit : sum;
}

// A count at the limit has lost its exact value, so the message gives it as a lower bound.
std::string count_text(std::int64_t count) {
  return count == kCountLimit ? "more than " + std::to_string(kCountLimit) : std::to_string(count);
}

}  // namespace

// The count comes from the sizes in the shape, not from the extents of the view, so it can be
// taken before the arrays have their final size. Negative sizes count as zero. With 10 rows, 5
// ages, 8 table ages and 3 planes, a rows-by-ages position holds 50 values, a table-ages position
// 80, and a position with planes 240.
std::int64_t StoredShape::count(const PositionView& view) const {
  auto nonneg = [](std::int64_t x) { return x < 0 ? std::int64_t{0} : x; };
  const std::int64_t sp = nonneg(rows);
  switch (view.layout) {
    case PositionLayout::kRowsByAges: return saturating_product(sp, nonneg(ages));
    case PositionLayout::kRowsByTableAges: return saturating_product(sp, nonneg(table_ages));
    case PositionLayout::kRowsByTableAgesPlanes:
      return saturating_product(saturating_product(sp, nonneg(table_ages)), nonneg(planes));
    case PositionLayout::kYearVector:
      // One value for each of 2 x ages - 1 years: 5 ages give 9. With no ages the sum is -1, which
      // the outer `nonneg` turns into an empty position.
      return nonneg(saturating_sum(saturating_product(2, nonneg(ages)), -1));
    // The only layout that takes its width from the view: the individual effects have two columns
    // and the per-row vectors one.
    case PositionLayout::kRows: return saturating_product(sp, view.columns);
  }
  return 0;
}

// ---------------------------------------------------------------- reading

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// A UTF-8 byte-order mark at the start of a text file is not part of its
// first value.
void skip_byte_order_mark(std::istream& in) {
  char mark[3] = {};
  in.read(mark, 3);
  if (in.gcount() == 3 && mark[0] == '\xEF' && mark[1] == '\xBB' && mark[2] == '\xBF') return;
  // A file shorter than three bytes leaves the stream in a failed state, in which `seekg` would do
  // nothing; clearing it first lets the reading start again at the first byte.
  in.clear();
  in.seekg(0);
}

std::string reason_of(int error) { return std::error_code(error, std::generic_category()).message(); }

// One whole integer at the start of a line's first item (list-directed input).
bool parse_integer_item(const std::string& line, int& value, std::string& item) {
  // Only the first item counts, so text after a separator is ignored: "1000, rows" gives the item
  // "1000". `item` is set even when the parse fails, because the caller quotes it in its message.
  std::size_t b = 0;
  while (b < line.size() && is_separator(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !is_separator(line[e])) ++e;
  item = line.substr(b, e - b);
  // A line of separators alone, such as a single comma, has no item and is refused with an empty
  // `item`.
  if (b == e) return false;
  return parse_number(line.data() + b, line.data() + e, value);
}

// A folder where a stored set's file belongs is said to be one.
std::vector<std::string> with_folder_reason(std::vector<std::string> lines, int error) {
  if (error == EISDIR) lines.push_back(system_reason_line(error));
  return lines;
}

// In the order of the four lines of the reference file; the index that stores a value also picks
// its name for the messages.
constexpr const char* kHeaderValues[4] = {"the stored population size", "the lowest age",
                                          "the highest age", "the storage form"};

}  // namespace

// Takes one value from each of four non-blank lines: population, lowest age, highest age, storage
// form. It returns only when all four were read, so the caller never sees a partly filled header.
InnovationReference read_innovation_reference(const fs::path& file) {
  std::ifstream in;
  if (const int error = open_input_file(in, file); error != 0)
    fatal_stop({"unable to open file that records innovation population bounds",
                "the file \"" + file.string() + "\" cannot be opened: " + reason_of(error)});
  skip_byte_order_mark(in);
  int values[4];
  std::string line, item;
  // Counts every line of the file, blank ones included, and runs on across the four values, so a
  // message names the line an editor would show.
  int line_number = 0;
  for (int k = 0; k < 4; ++k) {
    // Each read starts on a new line; blank lines are passed over, as
    // list-directed input does.
    bool found = false, read = false;
    // `found` and `read` keep two failures apart: a file that ends too early leaves `found` false,
    // while a line that is present but is not a whole number leaves only `read` false.
    while (std::getline(in, line)) {
      ++line_number;
      if (trim(line).empty()) continue;
      found = true;
      read = parse_integer_item(line, values[k], item);
      break;
    }
    if (!found)
      fatal_stop({"problem loading in data for innovation population bounds",
                  quoted_path(file) + " ends after line " + std::to_string(line_number) +
                      "; value " + std::to_string(k + 1) + " of 4 (" + kHeaderValues[k] + ") is missing"});
    if (!read)
      fatal_stop({"problem loading in data for innovation population bounds",
                  quoted_path(file) + ", line " + std::to_string(line_number) + ": expected " +
                      kHeaderValues[k] + " as a whole number, found \"" + printable(item) + "\""});
  }
  return {values[0], values[1], values[2], values[3]};
}

namespace {

// The order of the tests matters: once non-finite values are dealt with, a refused value can only
// be one outside the range for uniform draws. Seventeen significant digits identify a double
// exactly, so a value just outside the range is not rounded into it in the message.
std::string what_is_refused(double value) {
  if (!std::isfinite(value)) return "a value that is not a finite number";
  return "the value " + format("%.17g", value) + ", outside [0, 1) where a uniform draw is stored";
}

std::string element_text(const PositionView& view, int position, std::int64_t element) {
  return "element " + std::to_string(element) + " of position " + std::to_string(position) + ", " + view.name;
}

// One copy for the positions in turn, as large as the largest, so that its
// pages are taken once and not again for every position.
std::vector<double> allocate_stored_copy(const std::array<PositionView, kStoredPositions>& positions,
                                         const StoredShape& shape) {
  std::int64_t largest = 0;
  for (const auto& view : positions) largest = std::max(largest, shape.count(view));
  try {
    // The caller views the front of this buffer for each position. A count beyond what a vector
    // can hold throws `length_error` rather than `bad_alloc`; both end in the same stop below.
    return std::vector<double>(static_cast<std::size_t>(largest));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  fatal_stop({"Allocation error in generating simulation innovations 2"});
}

// Values of all 23 positions of a set of `planes` child-age planes.
std::int64_t values_with_planes(const std::array<PositionView, kStoredPositions>& positions,
                                const StoredShape& shape, std::int64_t planes) {
  // Works on a copy of the shape with only the planes replaced, so a caller can ask what the same
  // rows and ages would hold with any number of planes, zero included.
  StoredShape s = shape;
  s.planes = planes;
  std::int64_t n = 0;
  for (const auto& view : positions) n = saturating_sum(n, s.count(view));
  return n;
}

// The line that tells a job reading with `shape.planes` that the set holds
// `planes`, and what to set.
std::string planes_remedy_line(const std::array<PositionView, kStoredPositions>& positions,
                               const StoredShape& shape, std::int64_t planes) {
  // The option element is one less than the number of planes, so a set of 3 planes is described as
  // stored with element 6 = 2. The advice then depends on where the job's number came from: a
  // planes record beside the data, or the job's own option.
  const std::string stored = "they are the values of a set of " + std::to_string(planes) +
                             " child-age planes, stored by a job with DemographicOptions element 6 = " +
                             std::to_string(planes - 1) + "; ";
  const std::string read = std::to_string(shape.planes) + " (" +
                           count_text(values_with_planes(positions, shape, shape.planes)) + " values)";
  if (!shape.planes_record.empty())
    return stored + "its record " + quoted_path(shape.planes_record) + " gives " + read +
           ", a record of another set: save the set again, or remove the record and set "
           "InnovationOptions element 6 to " +
           std::to_string(planes - 1) + ", and restart";
  return stored + "this job's InnovationOptions element 6, " + std::to_string(shape.planes - 1) +
         ", reads " + read + ": set it to " + std::to_string(planes - 1) + ", and restart";
}

// A set without a planes record is read with the planes InnovationOptions
// element 6 names. A file whose values are exactly those of a set of another
// number of planes was stored with that number, and read with this one every
// position after the planes would be taken from the wrong place. The line
// that says so, or "" when no other number of planes fits `total`.
std::string other_planes_line(const std::array<PositionView, kStoredPositions>& positions,
                              const StoredShape& shape, std::int64_t total) {
  // The total grows by a fixed amount per plane, so the planes can be solved for. With 10 rows, 5
  // ages and 8 table ages, the positions without planes hold 919 values, and each plane adds 160
  // (two positions of 10 x 8). A file of 1399 values leaves 480 over, which is 3 planes.
  const std::int64_t none = values_with_planes(positions, shape, 0);
  const std::int64_t per_plane = values_with_planes(positions, shape, 1) - none;
  // Guards the division and the answer. Without rows or table ages, or when both totals have
  // reached the count limit, a plane adds nothing and would divide by zero; a total no larger than
  // `none` leaves no room for a plane; a remainder means that no whole number of planes fits.
  if (per_plane <= 0 || total <= none || (total - none) % per_plane != 0) return "";
  const std::int64_t planes = (total - none) / per_plane;
  // The job already reads this number of planes, so there is nothing to tell.
  if (planes == shape.planes) return "";
  return planes_remedy_line(positions, shape, planes);
}

[[noreturn]] void stop_other_planes(const fs::path& file, std::int64_t total,
                                    const std::string& planes_line) {
  fatal_stop({"the stored innovations in " + quoted_path(file) + " hold " + std::to_string(total) +
                  " values, more than its innov_reference.dat calls for with the child-age planes "
                  "this job reads",
              planes_line});
}

// The stream file opened into `in`, holding the values its header calls for:
// its size is known before any read, so a header that asks for more than the
// file holds never leads to a huge allocation. Values beyond the ones the
// reads take are ignored, unless they show the set's planes to be others.
void open_stream_set(std::ifstream& in, const fs::path& file, std::int64_t expected,
                     const std::array<PositionView, kStoredPositions>& positions, const StoredShape& shape) {
  if (const int error = open_input_file(in, file); error != 0)
    fatal_stop(with_folder_reason({"unformatted innovations file does not exist",
                                   "expected the file \"" + file.string() + "\""},
                                  error));
  // When the size cannot be obtained, `ec` switches off both size checks below. A read then finds
  // a short file by itself, when `read_reals_le` fails within a position.
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  const auto total = static_cast<std::int64_t>(bytes / 8);
  const std::string planes_line = ec ? "" : other_planes_line(positions, shape, total);
  // Bytes after the last whole value are dropped by the division, so a file cut in the middle of a
  // value counts as one value short.
  if (!ec && bytes / 8 < static_cast<std::uintmax_t>(expected)) {
    std::vector<std::string> lines{"error reading unformatted innovations",
                                   quoted_path(file) + " holds " + std::to_string(bytes) + " bytes, " +
                                       std::to_string(bytes / 8) +
                                       " values; its innov_reference.dat calls for " +
                                       count_text(expected) + " values of 8 bytes"};
    if (!planes_line.empty()) lines.push_back(planes_line);
    fatal_stop(std::move(lines));
  }
  // Files that are too short have stopped above, so another fitting number of planes here means
  // more planes than the job reads. The size must also be a whole number of 8-byte values before
  // the surplus is taken as evidence of that.
  if (!planes_line.empty() && bytes % 8 == 0) stop_other_planes(file, total, planes_line);
}

// Each position is read whole, checked whole and only then handed on, so `take` never receives a
// value that was refused.
void read_stream_set(const fs::path& file, std::int64_t expected,
                     const std::array<PositionView, kStoredPositions>& positions, const StoredShape& shape,
                     const std::function<void(int, std::span<const double>)>& take) {
  std::ifstream in;
  open_stream_set(in, file, expected, positions, shape);
  std::vector<double> copy = allocate_stored_copy(positions, shape);
  for (int k = 0; k < kStoredPositions; ++k) {
    const PositionView& view = positions[k];
    // Every position reuses the front of the one buffer, and its length comes from the shape. The
    // data pointer of the view is not used here; storing the values is left to `take`.
    const std::span<double> values(copy.data(), static_cast<std::size_t>(shape.count(view)));
    if (!read_reals_le(in, values.data(), values.size()))
      fatal_stop({"error reading unformatted innovations",
                  quoted_path(file) + " ends within position " + std::to_string(k + 1) + ", " +
                      view.name});
    for (std::size_t e = 0; e < values.size(); ++e)
      if (!stored_value_acceptable(view, values[e]))
        fatal_stop({"the stored innovations in \"" + file.string() + "\" hold " +
                    what_is_refused(values[e]) + ": " +
                    element_text(view, k + 1, static_cast<std::int64_t>(e) + 1)});
    // The span is good only during this call, because the next position overwrites the buffer;
    // `take` must copy what it wants to keep.
    take(k + 1, values);
  }
}

using CFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The text file opened, not too small for the values its header calls for:
// every value takes a character and a separator, so a file too small for the
// header's count is short before any allocation is made for it.
CFile open_text_set(const fs::path& file, std::int64_t expected) {
  int error = 0;
  // `unique_ptr` does not call its deleter on a null pointer, so a failed open never reaches
  // `fclose`.
  CFile in(open_input_cfile(file, error), &std::fclose);
  if (!in)
    fatal_stop(with_folder_reason({"problem opening file sim_innov1.dat in", "original_innovations sim directory",
                                   "expected the file \"" + file.string() + "\""},
                                  error));
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  // The last value needs no separator, hence the + 1: "1 2 3" is 5 bytes, and (5 + 1) / 2 allows 3
  // values, while 4 bytes allow only 2. Passing this test does not prove that the file is long
  // enough, since real values are usually longer than one character.
  if (!ec && static_cast<std::uintmax_t>(expected) > (bytes + 1) / 2)
    fatal_stop({"Insufficient data to match stored innovations",
                quoted_path(file) + " holds " + std::to_string(bytes) +
                    " bytes, too few for the " + count_text(expected) +
                    " values its innov_reference.dat calls for"});
  return in;
}

void read_text_set(const fs::path& file, std::int64_t expected,
                   const std::array<PositionView, kStoredPositions>& positions, const StoredShape& shape,
                   const std::function<void(int, std::span<const double>)>& take) {
  const CFile in = open_text_set(file, expected);
  // The descriptor belongs to `in` and is closed with it, so `in` must stay alive as long as the
  // reader.
  const int descriptor = ::fileno(in.get());
  InnovationTextReader reader(descriptor, first_text_byte(descriptor));
  // Values of the positions already completed. Together with the reader's count within the current
  // position it gives the values met so far in the whole file.
  std::int64_t taken = 0;
  std::vector<double> copy = allocate_stored_copy(positions, shape);
  for (int k = 0; k < kStoredPositions; ++k) {
    const PositionView& view = positions[k];
    const std::span<double> values(copy.data(), static_cast<std::size_t>(shape.count(view)));
    const auto status = reader.read(view, values.data(), static_cast<std::int64_t>(values.size()));
    const std::string where = quoted_path(file) + ", line " + std::to_string(reader.line_number());
    // `values_read()` is the number of good values before the one that failed, so + 1 gives the
    // failing element counted from 1. The text is built for every position but used only when a
    // read fails.
    const std::string element = element_text(view, k + 1, reader.values_read() + 1);
    // Any failed read fails at once: a bad value and an early end of the
    // file can never cancel out.
    switch (status) {
      case InnovationTextReader::Status::kOk: break;
      case InnovationTextReader::Status::kBadValue:
        fatal_stop({"Error in reading stored innovations - check code",
                    where + ": \"" + printable(reader.token()) + "\" is not a number (" + element + ")"});
      case InnovationTextReader::Status::kRefusedValue:
        // The refused number has been put in the buffer but not counted, so `values_read()`
        // without the + 1 is its index from zero.
        fatal_stop({"the stored innovations in \"" + file.string() + "\" hold " +
                    what_is_refused(values[static_cast<std::size_t>(reader.values_read())]) +
                    ": " + element + ", line " + std::to_string(reader.line_number())});
      case InnovationTextReader::Status::kEndOfFile: {
        std::vector<std::string> lines{
            "Insufficient data to match stored innovations",
            quoted_path(file) + " ends at line " + std::to_string(reader.line_number()) +
                " within position " + std::to_string(k + 1) + ", " + view.name + ", after " +
                std::to_string(reader.values_read()) + " of its " + std::to_string(values.size()) +
                " values"};
        // At the end of the file the values met are all it holds, so this sum can be tested
        // against other numbers of planes. In the example of 919 values plus 160 per plane, a job
        // reading 3 planes wants 1399; a file that ends after 1239 is recognised as a set of 2.
        const std::string planes_line =
            other_planes_line(positions, shape, taken + reader.values_read());
        if (!planes_line.empty()) lines.push_back(planes_line);
        fatal_stop(std::move(lines));
      }
    }
    taken += static_cast<std::int64_t>(values.size());
    take(k + 1, values);
  }
  // A surplus is ignored, unless it shows the set's planes to be others.
  const std::int64_t total = taken + reader.count_rest();
  // With no surplus the total is what this shape calls for, so only a longer file needs the test.
  if (total > taken) {
    const std::string planes_line = other_planes_line(positions, shape, total);
    if (!planes_line.empty()) stop_other_planes(file, total, planes_line);
  }
}

}  // namespace

namespace {

// The total to which the data file is held. It saturates, so an absurd header still gives a count
// that no file reaches.
std::int64_t stored_value_count(const std::array<PositionView, kStoredPositions>& positions,
                                const StoredShape& shape) {
  std::int64_t expected = 0;
  for (const auto& view : positions) expected = saturating_sum(expected, shape.count(view));
  return expected;
}

}  // namespace

// Tests the length of a stored set without a buffer or a `take`, so a job can stop before it
// depends on the set. The stream form is settled by file size alone; the text form has to be run
// through to count its values. Neither branch tests the values for range, which is left to the
// read.
void check_stored_innovation_files(const fs::path& directory, const InnovationReference& header,
                                   const StoredShape& shape,
                                   const std::array<PositionView, kStoredPositions>& positions) {
  const std::int64_t expected = stored_value_count(positions, shape);
  if (header.storage_form != 0) {
    std::ifstream in;
    open_stream_set(in, directory / kInnovationStreamFile, expected, positions, shape);
    return;
  }
  // The values of the text are counted, not laid anywhere: a read takes at
  // most that many, so fewer than the header calls for cannot be read.
  const fs::path file = directory / kInnovationTextFile;
  // The cheap test on file size comes first, so a file that is plainly too small stops before its
  // text is counted.
  const CFile in = open_text_set(file, expected);
  const int descriptor = ::fileno(in.get());
  InnovationTextReader reader(descriptor, first_text_byte(descriptor));
  const std::int64_t held = reader.count_rest();
  if (held < expected) {
    std::vector<std::string> lines{"Insufficient data to match stored innovations",
                                   quoted_path(file) + " holds " + std::to_string(held) + " values, fewer than the " +
                                       count_text(expected) + " its innov_reference.dat calls for"};
    const std::string planes_line = other_planes_line(positions, shape, held);
    if (!planes_line.empty()) lines.push_back(planes_line);
    fatal_stop(std::move(lines));
  }
}

// Describes the positions of a set from its sizes alone, for counting and checking before any
// arrays exist. Names, layouts and uniform marks come from `stored_positions` on an empty set,
// which keeps the file order defined in one place.
std::array<PositionView, kStoredPositions> position_extents(std::int64_t rows, std::int64_t ages,
                                                           std::int64_t table_ages, std::int64_t planes) {
  Innovations none;
  std::array<PositionView, kStoredPositions> positions = stored_positions(none, false);
  for (PositionView& view : positions) {
    // The views refer to the local `none`, which is gone on return, so its pointers must not leave
    // this function.
    view.data = nullptr;
    view.rows = view.layout == PositionLayout::kYearVector ? 2 * ages - 1 : rows;
    // Replaces the extents of the empty arrays. A per-row layout falls through to one column,
    // which is right for the vectors and is corrected for the individual effects after the loop.
    view.columns = view.layout == PositionLayout::kRowsByAges               ? ages
                   : view.layout == PositionLayout::kRowsByTableAges ||
                           view.layout == PositionLayout::kRowsByTableAgesPlanes
                       ? table_ages
                       : 1;
    view.planes = view.layout == PositionLayout::kRowsByTableAgesPlanes ? planes : 1;
  }
  // Must come after the loop, which has just set one column. `StoredShape::count` multiplies the
  // rows by this number, so with 1 the position would be read at half its length and every later
  // position would start too early.
  positions[8].columns = 2;  // position 9, the individual effects: two columns
  return positions;
}

// Any storage form other than 0 means the stream file. Whichever form is read, `take` is called
// once per position, in order from 1 to 23.
void read_stored_innovations(const fs::path& directory, const InnovationReference& header,
                             const StoredShape& shape,
                             const std::array<PositionView, kStoredPositions>& positions,
                             const std::function<void(int, std::span<const double>)>& take) {
  const std::int64_t expected = stored_value_count(positions, shape);
  if (header.storage_form != 0)
    read_stream_set(directory / kInnovationStreamFile, expected, positions, shape, take);
  else
    read_text_set(directory / kInnovationTextFile, expected, positions, shape, take);
}

// The record is named after the data file it describes, so a text set and a stream set in the same
// folder each have their own.
fs::path innovation_planes_record_path(const fs::path& directory, const InnovationReference& header) {
  return directory / (std::string(header.storage_form != 0 ? kInnovationStreamFile : kInnovationTextFile) +
                      kInnovationPlanesSuffix);
}

std::optional<std::int64_t> recorded_planes_of_stored_set(
    const fs::path& directory, const InnovationReference& header, const StoredShape& shape,
    const std::array<PositionView, kStoredPositions>& positions, bool element_given) {
  const fs::path record = innovation_planes_record_path(directory, header);
  std::error_code ec;
  // Only a definite absence gives `nullopt`. If the check itself fails, the code goes on to open
  // the record and stops with the reason, instead of treating the set as one without a record.
  if (!fs::exists(record, ec) && !ec) return std::nullopt;  // a set saved before the record
  std::ifstream in;
  if (const int error = open_input_file(in, record); error != 0)
    fatal_stop({"the record of the child-age planes of the stored innovations cannot be read",
                "the file " + quoted_path(record) + " cannot be opened: " + reason_of(error)});
  std::string word, count, rest;
  std::int64_t planes = 0;
  // The file must hold exactly two words: "planes 3" is read, while "planes 3 4" and "planes 0"
  // are refused. The failed third extraction is what proves that nothing follows the number.
  const bool read = static_cast<bool>(in >> word >> count) && !(in >> rest) && word == "planes" &&
                    parse_number(count.data(), count.data() + count.size(), planes) && planes >= 1 &&
                    planes <= std::numeric_limits<int>::max();
  if (!read)
    fatal_stop({"the record of the child-age planes of the stored innovations cannot be read",
                "file " + quoted_path(record) +
                    ": expected the line \"planes <whole number of 1 or more>\""});
  // A job that named its own number of planes must agree with the record. Without one, the
  // recorded number is simply returned for the caller to use.
  if (element_given && planes != shape.planes) {
    const fs::path data = directory / (header.storage_form != 0 ? kInnovationStreamFile : kInnovationTextFile);
    fatal_stop({"the stored innovations in " + quoted_path(data) + " hold " + std::to_string(planes) +
                    " child-age planes, as " + quoted_path(record) + " records",
                planes_remedy_line(positions, shape, planes) +
                    " (or to 0, to read the planes the set records)"});
  }
  return planes;
}

// ---------------------------------------------------------------- writing

namespace {

// Without an error code, the reason is the system's last (errno).
[[noreturn]] void stop_write_error(const fs::path& file, std::error_code ec = {}) {
  std::vector<std::string> lines{"input/output error writing \"" + file.string() + "\""};
  // A code passed in wins over `errno`. When both are empty the message has no system line, which
  // is why the save sets `errno` to 0 before its steps: an old error would otherwise be reported
  // as the reason.
  if (!ec && errno != 0) ec = std::error_code(errno, std::generic_category());
  if (ec) lines.push_back("the system reports: " + ec.message());
  fatal_stop(std::move(lines));
}

}  // namespace

// Removing the reference alone is enough, since without it the data and record beside it do not
// count as a set. A reference that is already absent is no error for `fs::remove`, so the call may
// be repeated.
void withdraw_stored_innovations(const fs::path& directory) {
  const fs::path reference = directory / kInnovationReferenceFile;
  std::error_code ec;
  fs::remove(reference, ec);
  if (ec)
    fatal_stop({"the stored innovations of an earlier run in " + quoted_path(directory) + " cannot be withdrawn",
                "the file " + quoted_path(reference) + " cannot be removed: " + ec.message(),
                "expected to remove it before the population of this run replaces that run's"});
}

// Works in two stages: all three files are first written in full as temporaries, then swapped in
// by renames. The views must point at live data, and their order becomes the order in the file.
void write_innovation_set(const fs::path& directory, const InnovationReference& header,
                          const std::array<PositionView, kStoredPositions>& positions, int rows,
                          const InnovationSaveProbe& probe, const std::function<void()>& written) {
  // The probe may be empty; when given, it is told of each step as soon as that step is complete.
  auto reached = [&](InnovationSaveStep step) {
    if (probe) probe(step);
  };
  FileReplacement reference(directory / kInnovationReferenceFile);
  errno = 0;
  if (!reference.open()) {
    std::vector<std::string> lines{"error writing innov reference file",
                                   "could not open \"" + reference.target().string() + "\"."};
    if (errno != 0) lines.push_back(system_reason_line(errno));
    fatal_stop(std::move(lines));
  }
  errno = 0;  // from here, the reason of a failed write
  // One value per line, because the reader takes only the first item of each line. The blanks with
  // which "%4d" pads an age are skipped there as separators. Any non-zero storage form is written
  // as 1.
  reference.stream() << header.population << "\r\n"
                     << format("%4d", header.lowest_age) << "\r\n"
                     << format("%4d", header.highest_age) << "\r\n"
                     << (header.storage_form != 0 ? 1 : 0) << "\r\n";
  // The reference is complete here but not yet in place; its commit is the last action of the
  // function.
  if (!reference.finish()) stop_write_error(reference.target());

  const bool stream_form = header.storage_form != 0;
  FileReplacement data(directory / (stream_form ? kInnovationStreamFile : kInnovationTextFile));
  errno = 0;
  if (!data.open())
    stop_on_file({stream_form ? "problem opening file job_dir\\sim_innov1.uft"
                              : "problem opening file job_dir\\sim_innov1.dat in"},
                 data.target().string(), errno);
  errno = 0;
  // Positions follow one another with nothing between them in the stream form, so its size is 8
  // bytes times the number of values, which the size checks of a later read rely on.
  for (const auto& view : positions) {
    if (stream_form) {
      for_each_stored_chunk(view, rows, [&](const double* first, std::size_t count) {
        write_reals_le(data.stream(), first, count);
      });
    } else {
      write_innovation_text(data.stream(), view, rows);
    }
    // Testing after each position stops a failing disk early, and `written` is called only for a
    // position whose output has not failed so far. `finish` is tested as well, since buffered
    // output can still fail later.
    if (!data.stream()) stop_write_error(data.target());
    if (written) written();
  }
  if (!data.finish()) stop_write_error(data.target());

  // The planes of the three-dimensional positions, which the reference file
  // does not hold.
  FileReplacement record(innovation_planes_record_path(directory, header));
  errno = 0;
  if (!record.open()) stop_write_error(record.target());
  // Index 16 is position 17, `children_by_age`, the first position with planes. The word and
  // number must keep this form, because `recorded_planes_of_stored_set` accepts nothing else.
  record.stream() << "planes " << positions[16].planes << "\n";
  if (!record.finish()) stop_write_error(record.target());
  reached(InnovationSaveStep::kTemporariesWritten);

  // The earlier reference file is set aside before the data are renamed, so
  // no reference ever names data of another set: a kill from here to the last
  // rename leaves no reference file (no stored set), and the aside copies are
  // removed as stale temporaries by the next save. The earlier record goes
  // aside too, so that no record stands beside data of another set. When the
  // data cannot be put in place both go back, and the earlier set stands.
  ReplacementPath earlier(directory / (std::string(kInnovationReferenceFile) + ".earlier"));
  // `+=` extends the file name itself, where `/` would make ".earlier" an entry inside a folder of
  // that name.
  ReplacementPath earlier_record(fs::path(record.target()) += ".earlier");
  // Returns whether there was a file to move. A first save has none, which is not an error; any
  // other failure of the rename stops the save.
  auto set_aside = [](const fs::path& file, const ReplacementPath& aside) {
    std::error_code ec;
    fs::rename(file, aside.temporary(), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) stop_write_error(file, ec);
    return !ec;
  };
  // The reference goes first, so while the record and data are being exchanged there is no
  // reference that could pair them wrongly.
  const bool had_earlier = set_aside(reference.target(), earlier);
  reached(InnovationSaveStep::kEarlierReferenceSetAside);
  const bool had_earlier_record = set_aside(record.target(), earlier_record);
  reached(InnovationSaveStep::kEarlierRecordSetAside);
  if (!data.commit()) {
    // The record goes back before the reference, so the earlier reference never stands without its
    // record. Errors of these renames are not reported; the message is about the data file that
    // could not be put in place.
    std::error_code ec;
    if (had_earlier_record) fs::rename(earlier_record.temporary(), record.target(), ec);
    if (had_earlier) fs::rename(earlier.temporary(), reference.target(), ec);
    stop_write_error(data.target());
  }
  reached(InnovationSaveStep::kDataInPlace);
  // The record follows the data and precedes the reference, so a reader that finds a reference
  // also finds the planes that belong to it.
  if (!record.commit()) stop_write_error(record.target());
  reached(InnovationSaveStep::kRecordInPlace);
  // From this rename on the new set exists for readers; until it succeeds the folder holds no
  // stored set.
  if (!reference.commit()) stop_write_error(reference.target());
}
