/*
 * Writes a numeric buffer as comma-separated text, reads one back, and copies single files or
 * whole folders. Table writes and single-file copies fill a temporary name first and reach the
 * target by a commit, while folders get the same treatment by explicit renames. Reading loads the
 * whole text and then takes it row by row through one advancing position. Failed writes and copies
 * end in a fatal stop, whereas read failures come back as status codes for the caller to handle.
 */
#include "numerics/csv_table.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/input_file.h"
#include "core/file_replacement.h"
#include "core/text.h"
#include "numerics/csv_number_format.h"

namespace fs = std::filesystem;

namespace {

// Closes the stream on early exits only; the normal path releases the pointer first so that the
// result of the close can be checked.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The writer's two lines, then the system's reason when it gave one.
[[noreturn]] void csv_write_stop(const char* what, const std::string& path, int error_number) {
  std::vector<std::string> lines{"error writing CSV file",
                                 std::string(what) + " \"" + path + "\"."};
  if (error_number != 0) lines.push_back(system_reason_line(error_number));
  fatal_stop(std::move(lines));
}
// Reads errno at the moment of the call, so it must directly follow the operation that failed,
// before anything else can change it.
[[noreturn]] void csv_write_failed(const std::string& path) {
  csv_write_stop("could not write", path, errno);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// A newline ends a token but is not a blank, so read_row meets line ends itself.
bool ends_token(char c) { return c == ',' || c == '\n' || is_blank(c); }

// One row's free-format read from `pos`: `count` numbers into `row`. Returns 0,
// kReadEndOfFile or kReadBadValue; on success `pos` stands after the line of the
// row's last number.
int read_row(const char*& pos, const char* end, std::vector<double>& row) {
  bool after_comma = true;  // a comma before any value is an empty field
  std::size_t got = 0;
  const char* p = pos;
  while (got < row.size()) {
    while (p < end && is_blank(*p)) ++p;
    // Also reached when the text ends partway through a row; the numbers already taken stay in
    // `row`, and `pos` is not moved.
    if (p == end) return kReadEndOfFile;
    if (*p == '\n') {
      // A row may run over several lines, and after_comma keeps its value across them: "1,2" then
      // "3" fills a row of three.
      ++p;
      continue;
    }
    if (*p == ',') {
      // Two commas with no value between them fail: in "1,,2" the second comma finds after_comma
      // still true.
      if (after_comma) return kReadBadValue;
      after_comma = true;
      ++p;
      continue;
    }
    const char* token_end = p;
    while (token_end < end && !ends_token(*token_end)) ++token_end;
    double value;
    if (!parse_number(p, token_end, value)) return kReadBadValue;
    row[got++] = value;
    after_comma = false;
    p = token_end;
  }
  while (p < end && *p != '\n') ++p;
  // Whatever follows the last number wanted on its line is dropped unread, so "1,2,x" is a good
  // row of two.
  if (p < end) ++p;
  pos = p;
  return 0;
}

}  // namespace

// Fills the temporary file and closes it but does not commit, so the caller decides when the
// target is replaced.
void write_table_csv_unplaced(const CsvBuffer& buffer, ReplacementPath& replacement,
                             std::int32_t format_code, std::optional<int> significant_digits) {
  const std::string name = replacement.target().string();
  const std::int32_t rows = buffer.row_count, columns = buffer.column_count;
  if ((rows > 0 && buffer.values.extent(1) < rows) ||
      (rows > 0 && columns > 0 && buffer.values.extent(2) < columns))
    internal_error(format("CSV buffer of %lld x %lld written as %d rows and %d columns",
                          static_cast<long long>(buffer.values.extent(1)),
                          static_cast<long long>(buffer.values.extent(2)), rows, columns));
  // Declared before `file` so that it is destroyed after it: the stream uses this memory until it
  // is closed.
  std::vector<char> io_buffer(1 << 20);
  // Cleared so that a failed open which sets no errno does not report a stale reason.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(replacement.temporary().c_str(), "wb"));
  if (!file) csv_write_stop("could not open", name, errno);
  std::setvbuf(file.get(), io_buffer.data(), _IOFBF, io_buffer.size());

  const int digits = csv_significant_digits(significant_digits);
  std::string line;
  for (std::int32_t row = 1; row <= rows; ++row) {
    line.clear();
    for (std::int32_t column = 1; column <= columns; ++column) {
      if (column > 1) line += ',';
      append_csv_cell(line, buffer.values(row, column), format_code, digits);
    }
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size())
      csv_write_failed(name);
  }
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) csv_write_failed(name);
  // Buffered data can still fail to reach the disk at closing, so the result counts as a write
  // error. Releasing first keeps FileCloser from closing the stream twice.
  if (std::fclose(file.release()) != 0) csv_write_failed(name);
}

void write_table_csv(const CsvBuffer& buffer, std::string_view path, std::int32_t format_code,
                     std::optional<int> significant_digits) {
  const std::string name = trim_right(path);
  ReplacementPath replacement{fs::path(name)};
  write_table_csv_unplaced(buffer, replacement, format_code, significant_digits);
  if (!replacement.commit()) csv_write_failed(name);
}

int read_table_file(CsvBuffer& buffer, std::string_view path) {
  std::ifstream in;
  // The reason stays in errno, where the callers' stops look for it.
  if (const int error = open_input_file(in, fs::path(trim_right(path))); error != 0) {
    errno = error;
    return kReadOpenFailed;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return kReadBadValue;
  if (buffer.row_count > buffer.values.extent(1))
    internal_error(format("CSV buffer of %lld rows read as %d rows",
                          static_cast<long long>(buffer.values.extent(1)), buffer.row_count));

  const std::int64_t columns = buffer.values.extent(2);
  // Each row is parsed here and copied over only when complete, so a failing row leaves its part
  // of the buffer untouched, though earlier rows are already overwritten.
  std::vector<double> row(static_cast<std::size_t>(columns));
  const char* pos = text.data();
  const char* end = text.data() + text.size();
  for (std::int32_t row_idx = 1; row_idx <= buffer.row_count; ++row_idx) {
    const int status = read_row(pos, end, row);
    if (status != 0) return status;
    for (std::int64_t column = 1; column <= columns; ++column)
      buffer.values(row_idx, column) = row[static_cast<std::size_t>(column - 1)];
  }
  return 0;
}

namespace {

// A workbook held as a folder of sheets is copied whole: into a temporary
// folder beside the target first, then renamed into place, an earlier target
// being moved aside only for the rename, so a failed copy leaves it whole.
bool copy_folder_replacing(const fs::path& from, const fs::path& to) {
  const fs::path temporary = replacement_temporary_name(to);
  std::error_code ec;
  // Clears leftovers at the temporary name, which the recursive copy would otherwise merge with
  // the new content.
  fs::remove_all(temporary, ec);
  fs::copy(from, temporary, fs::copy_options::recursive, ec);
  if (ec) {
    fs::remove_all(temporary, ec);
    return false;
  }
  fs::path old = temporary;
  old += "old";
  // The link itself is examined, not what it points to, so a dangling link at the target is also
  // moved aside.
  const bool had_target = fs::exists(fs::symlink_status(to, ec));
  if (had_target) {
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(old, ec);
    ec.clear();
    fs::rename(to, old, ec);
    if (ec) {
      fs::remove_all(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, to, ec);
  if (ec) {
    std::error_code ignored;
    // Puts the earlier target back under its name; the separate error code keeps this attempt from
    // overwriting `ec`.
    if (had_target) fs::rename(old, to, ignored);
    fs::remove_all(temporary, ignored);
    return false;
  }
  // The new folder is already in place, so failing to delete the old one does not turn the copy
  // into a failure.
  if (had_target) fs::remove_all(old, ec);
  return true;
}

}  // namespace

void copy_file(std::string_view source, std::string_view target) {
  const fs::path from(trim_right(source)), to(trim_right(target));
  std::error_code ec;
  if (!fs::exists(from, ec)) fatal_stop({"cannot find file requested for transfer"});
  if (fs::is_directory(from, ec)) {
    if (!copy_folder_replacing(from, to)) fatal_stop({"problem encountered when copying file"});
    return;
  }
  // A read-only target is made writable first; a missing one is no matter.
  fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
  ReplacementPath replacement(to);
  ec.clear();
  fs::copy_file(from, replacement.temporary(), fs::copy_options::overwrite_existing, ec);
  if (ec || !replacement.commit()) fatal_stop({"problem encountered when copying file"});
}
