#pragma once
// Reading one file of a saved population into a block of reals: rows x
// columns (x slices), row index fastest, the layout of both storage forms. A
// text file is read by the shared table reader; a stream file by one read.
//
// A file must hold exactly what its header describes: a text file one line
// per row and, where the columns come from the header or are fixed, exactly
// that many values per line; a stream file a whole number of blocks of
// header rows x columns reals (exactly one for a two-index file). Every value
// must be a finite number. A file that does not is refused (kShort, kLong or
// kBad), and `problem()` says where and what was expected. A folder where the
// file belongs is kMissing, its problem the system's reason (a folder).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "numerics/csv_table.h"

enum class ReadOutcome {
  kRead,     // every value asked for was read
  kShort,    // the file ended first
  kLong,     // the file holds more than its header describes
  kBad,      // a value that is not a finite number, or a read error
  kMissing,  // the file could not be opened
};

class SavedFileBlock {
 public:
  // Reads `rows` x `columns` values of a text file. With `fixed_columns`
  // false (a count from the job's settings, not from the header) a line may
  // hold more values than are read. The buffer keeps its contents from file
  // to file while the shape stays; rows that a failed read did not reach keep
  // them too, as the table reader leaves them.
  ReadOutcome read_text(const std::filesystem::path& path, std::int64_t rows,
                        std::int64_t columns, bool fixed_columns = true);
  // Checks, keeping no values, that a text file read by another reader holds
  // exactly `rows` lines of `columns` finite numbers (kMissing when it is
  // not there).
  ReadOutcome check_text(const std::filesystem::path& path, std::int64_t rows,
                         std::int64_t columns);
  // Reads rows x columns x slices 8-byte little-endian reals of a stream file.
  // With `more_slices_allowed` (slices counted from the job's settings) a
  // file of more whole slices is read for the slices asked for.
  ReadOutcome read_stream(const std::filesystem::path& path, std::int64_t rows,
                          std::int64_t columns, std::int64_t slices = 1,
                          bool more_slices_allowed = false);

  // The block of the last read: element (row, column, slice) at
  // (row - 1) + rows * ((column - 1) + columns * (slice - 1)); null when a
  // text file was too small to read into it.
  const double* data() const { return data_; }
  std::int64_t rows() const { return rows_; }
  // Where the last read failed and what was expected.
  const std::string& problem() const { return problem_; }

 private:
  ReadOutcome fail(ReadOutcome outcome, std::string problem);
  static std::string absent_file_problem(const std::filesystem::path& path);
  ReadOutcome check_text_shape(const std::filesystem::path& path, std::int64_t rows,
                               std::int64_t columns, bool fixed_columns);

  CsvBuffer csv_;
  std::vector<double> stream_;
  const double* data_ = nullptr;
  std::int64_t rows_ = 0;
  std::string problem_;
};
