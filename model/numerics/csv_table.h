#pragma once
// The CSV table buffer: the one table of reals through which the system's
// comma-separated tables are written and read back, and the file copy of the
// analysis templates. Used from serial code on the main thread only.
//
// CSV files: one line per table row, cells separated by single commas; no
// header, no quotes, no blanks, no trailing comma; every line ends with a line
// end; every cell of a file in the one number form its writer chose
// (numerics/csv_number_format.h).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/arrays.h"

class ReplacementPath;

struct CsvBuffer {
  Array2<double> values;  // (row, column), 1-based
  std::int32_t row_count = 0;
  std::int32_t column_count = 0;
};

// Writes rows 1..row_count and columns 1..column_count of the buffer to `path`
// (trailing blanks are not part of the name), replacing any existing file. The
// table goes to a temporary name in the same folder first and is renamed into
// place once complete; a file that cannot be opened, written, closed or
// renamed stops the run, so a truncated table never passes as written.
void write_table_csv(const CsvBuffer& buffer, std::string_view path, std::int32_t format_code,
                     std::optional<int> significant_digits = std::nullopt);

// The same table written to the temporary file of `replacement` and left
// there (closed) for the caller to rename into place with the other files of
// a set. Messages name the target.
void write_table_csv_unplaced(const CsvBuffer& buffer, ReplacementPath& replacement,
                              std::int32_t format_code,
                              std::optional<int> significant_digits = std::nullopt);

// Fills rows 1..row_count of the buffer, as many numbers per row as the array
// has columns, from a text file. Numbers are separated by commas, blanks or line
// ends; a row may continue on the next line, and whatever follows a row's last
// number on its line is skipped. A row whose read fails is left as it was.
// Returns 0 when every row was read, a negative status when the file ended
// first, a positive one when it could not be opened or held something that is
// not a number (an empty field between two commas included).
inline constexpr int kReadEndOfFile = -1;
inline constexpr int kReadBadValue = 1;
inline constexpr int kReadOpenFailed = 2;
int read_table_file(CsvBuffer& buffer, std::string_view path);

// Copies `source` to `target`, overwriting it even when it is read-only. A
// workbook held as a folder of sheets is copied whole, replacing the target
// folder.
void copy_file(std::string_view source, std::string_view target);
