/*
 * Reads saved population files and refuses those whose shape differs from what the caller expects.
 * Text goes through the shared table reader and is then scanned a second time line by line,
 * because the scan can name the exact line and value that is wrong. Stream files are judged by
 * their byte count before the buffer is sized, then read at once and checked for finite values.
 * Failures pass through fail(), which leaves the explanation in problem_ for the caller to fetch
 * before the next read clears it.
 */
#include "population/saved_population_files.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core/binary_reals.h"
#include "core/fatal.h"
#include "core/input_file.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

using Index = std::int64_t;

std::string count_text(Index count) { return std::to_string(static_cast<long long>(count)); }

// A file too small for the values asked for ends early; found from its size,
// so that a header claiming a huge population allocates nothing for it.
bool too_small(const fs::path& path, Index values, Index bytes_per_value, Index slack) {
  // No values asked for means no file is too small, so an empty population passes here.
  if (values <= 0) return false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The slack allows for a last line without its newline. Six values at 2 bytes each need 12
  // bytes, but "1,2", "3,4", "5,6" on three lines without a final newline take 11, and 11 + 1
  // still passes. When the size cannot be had, the answer is no and the read itself has to find
  // the problem.
  return !ec && static_cast<Index>(size) + slack < values * bytes_per_value;
}

// Carriage return counts as a blank, so lines ending in CR LF do not gain an extra field.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The fields of one line, split at commas and blanks as the table reader
// splits them.
std::vector<std::string_view> fields_of(std::string_view line) {
  // The views point into the caller's text and must not outlive it. Runs of separators count as
  // one, so "1,,2" gives two fields and an empty cell is not seen as a value.
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (blank(line[at]) || line[at] == ',')) ++at;
    // Trailing separators lead here and add no field.
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end]) && line[end] != ',') ++end;
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

std::string open_problem(int error_number) {
  const std::string reason = system_reason_line(error_number);
  return reason.empty() ? "the file cannot be opened" : "the file cannot be opened; " + reason;
}

}  // namespace

// Stores the reason and hands the outcome back, so that a caller can record and return a failure
// in one statement.
ReadOutcome SavedFileBlock::fail(ReadOutcome outcome, std::string problem) {
  problem_ = std::move(problem);
  return outcome;
}

// Every non-blank line one row, each of `columns` finite numbers; the first
// line that is not says where the file and its header part.
ReadOutcome SavedFileBlock::check_text_shape(const fs::path& path, Index rows, Index columns,
                                             bool fixed_columns) {
  // Opens the file afresh, independently of the table reader, and holds its whole text in memory
  // because the fields are views into it.
  std::ifstream in;
  open_input_file(in, path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Index line_number = 0, row = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    // Steps over the newline; after a last line without one this passes the end of the text and
    // ends the loop.
    at = end + 1;
    ++line_number;
    const std::vector<std::string_view> fields = fields_of(line);
    // Blank lines are not rows, but they still count in line_number, so messages give the line an
    // editor shows.
    if (fields.empty()) continue;
    ++row;
    if (row > rows)
      return fail(ReadOutcome::kLong, "line " + count_text(line_number) + " is row " +
                                          count_text(row) + "; expected " + count_text(rows) +
                                          " rows, as popn_reference.dat gives");
    const Index held = static_cast<Index>(fields.size());
    // Too few values are always refused, too many only when the column count is fixed.
    if (held < columns || (fixed_columns && held != columns))
      return fail(held < columns ? ReadOutcome::kShort : ReadOutcome::kLong,
                  "line " + count_text(line_number) + " holds " + count_text(held) +
                      " values; expected " + count_text(columns));
    // Only the columns asked for are parsed. Extra fields on a line that may be longer are not
    // looked at, even if they are not numbers.
    for (Index column = 1; column <= columns; ++column) {
      const std::string_view field = fields[static_cast<std::size_t>(column - 1)];
      double value = 0;
      if (!parse_number(field.data(), field.data() + field.size(), value))
        return fail(ReadOutcome::kBad, "line " + count_text(line_number) + ", value " +
                                           count_text(column) + " (\"" + printable(field) +
                                           "\"): expected a finite number");
    }
  }
  if (row < rows)
    return fail(ReadOutcome::kShort, "the file holds " + count_text(row) + " rows; expected " +
                                         count_text(rows) + ", as popn_reference.dat gives");
  return ReadOutcome::kRead;
}

// A folder of the file's name is no file; said as the system says it.
std::string SavedFileBlock::absent_file_problem(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return open_problem(EISDIR);
  return "the file is not there";
}

// Leaves data() and rows() as the last read set them, since only problem_ changes here.
ReadOutcome SavedFileBlock::check_text(const fs::path& path, Index rows, Index columns) {
  problem_.clear();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fail(ReadOutcome::kMissing, absent_file_problem(path));
  return check_text_shape(path, rows, columns, true);
}

ReadOutcome SavedFileBlock::read_text(const fs::path& path, Index rows, Index columns,
                                      bool fixed_columns) {
  problem_.clear();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    // Clears the block so that a caller cannot take the values of an earlier file for this one.
    data_ = nullptr;
    rows_ = 0;
    return fail(ReadOutcome::kMissing, absent_file_problem(path));
  }
  // The shortest possible value is one digit and a separator, hence 2 bytes. The test stands
  // before the resize so that the buffer grows only for a file that could fill it.
  if (rows > 0 && columns > 0 && too_small(path, rows * columns, 2, 1)) {
    rows_ = 0;
    data_ = nullptr;
    std::error_code size_ec;
    return fail(ReadOutcome::kShort,
                "the file holds " + count_text(static_cast<Index>(fs::file_size(path, size_ec))) +
                    " bytes, too few for " + count_text(rows) + " rows of " + count_text(columns) +
                    " values, as popn_reference.dat gives");
  }
  if (csv_.values.extent(1) != rows || csv_.values.extent(2) != columns)
    csv_.values.resize(rows, columns);
  csv_.row_count = static_cast<std::int32_t>(rows);
  csv_.column_count = static_cast<std::int32_t>(columns);
  data_ = csv_.values.data();
  rows_ = rows;
  // Cleared so that a failed open below reports its own error number and not one left by an
  // earlier call.
  errno = 0;
  const int status = read_table_file(csv_, path.string());
  if (status == kReadOpenFailed) return fail(ReadOutcome::kMissing, open_problem(errno));
  // Runs even when the table reader reports success, and its verdict comes first because it can
  // name the line at fault.
  const ReadOutcome shape = check_text_shape(path, rows, columns, fixed_columns);
  if (shape != ReadOutcome::kRead) return shape;
  if (status == 0) return ReadOutcome::kRead;
  // The table reader stopped where the line check found nothing: a row that
  // continues on the next line, or a read error.
  return fail(status < 0 ? ReadOutcome::kShort : ReadOutcome::kBad,
              "the file could not be read as " + count_text(rows) + " rows of " +
                  count_text(columns) + " values");
}

ReadOutcome SavedFileBlock::read_stream(const fs::path& path, Index rows, Index columns,
                                        Index slices, bool more_slices_allowed) {
  problem_.clear();
  rows_ = rows;
  // A row or column count of zero or less makes the block 0, which guards the remainder below
  // against division by zero.
  const Index block = rows > 0 && columns > 0 ? rows * columns : 0;
  const Index count = slices > 0 ? block * slices : 0;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fail(ReadOutcome::kMissing, absent_file_problem(path));
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(ReadOutcome::kMissing, open_problem(errno));
  const auto size = fs::file_size(path, ec);
  if (!ec) {
    const Index bytes = static_cast<Index>(size);
    const std::string expected =
        "expected " + count_text(count * 8) + " bytes: " + count_text(rows) + " rows x " +
        count_text(columns) + " columns" + (slices != 1 ? " x " + count_text(slices) + " slices" : "") +
        " of 8-byte reals, as popn_reference.dat and the job give";
    const std::string held = "the file holds " + count_text(bytes) + " bytes; ";
    // With 3 rows and 2 columns a slice takes 48 bytes. If 2 slices are wanted and more are
    // allowed, a file of 144 bytes passes and its first 96 are read, while one of 100 bytes is
    // kBad. Where more are not allowed, both are kLong.
    const bool whole_blocks = block > 0 ? bytes % (8 * block) == 0 : bytes == 0;
    // With slices from the job's settings, a length that is no whole number
    // of the header's rows x columns cannot belong to the set, whatever the
    // job reads of it.
    if (!whole_blocks && more_slices_allowed) return fail(ReadOutcome::kBad, held + expected);
    if (bytes < count * 8) return fail(ReadOutcome::kShort, held + expected);
    if (bytes > count * 8 && !more_slices_allowed) return fail(ReadOutcome::kLong, held + expected);
  }
  // Sized only after the length tests, so a count far beyond the file's size is normally refused
  // before any allocation.
  stream_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  data_ = stream_.data();
  if (!read_reals_le(in, stream_.data(), stream_.size()))
    return fail(in.bad() ? ReadOutcome::kBad : ReadOutcome::kShort,
                in.bad() ? "the file could not be read" : "the file ended early");
  for (std::size_t i = 0; i < stream_.size(); ++i) {
    if (std::isfinite(stream_[i])) continue;
    const Index at = static_cast<Index>(i);
    // Turns the zero-based position back into one-based indices. With 3 rows and 2 columns,
    // position 10 is row 10 % 3 + 1 = 2, column 10 / 3 % 2 + 1 = 2 and slice 10 / 6 + 1 = 2. The
    // divisors cannot be 0, because a zero block leaves nothing to loop over.
    const Index row = at % rows + 1, column = at / rows % columns + 1, slice = at / block + 1;
    return fail(ReadOutcome::kBad,
                "value " + count_text(at + 1) + " (row " + count_text(row) + ", column " +
                    count_text(column) + (slices != 1 ? ", slice " + count_text(slice) : "") +
                    ") is " + format("%g", stream_[i]) + "; expected a finite number");
  }
  return ReadOutcome::kRead;
}
