#pragma once
// Reading one file of a saved population into a block of reals: rows x
// columns (x slices), row index fastest, the layout of both storage forms. A
// text file is read by the shared table reader (a row may continue on the
// next line; values beyond the columns of a line are skipped); a stream file
// by one read of exactly the values asked for (values after them are
// ignored).

#include <cstdint>
#include <filesystem>
#include <vector>

#include "numerics/csv_table.h"

enum class ReadOutcome {
  kRead,     // every value asked for was read
  kShort,    // the file ended first
  kBad,      // a value that is not a number, or a read error
  kMissing,  // the file could not be opened
};

class SavedFileBlock {
 public:
  // Reads `rows` x `columns` values of a text file. The buffer keeps its
  // contents from file to file while the shape stays; rows that a failed read
  // did not reach keep them too, as the table reader leaves them.
  ReadOutcome read_text(const std::filesystem::path& path, std::int64_t rows,
                        std::int64_t columns);
  // Reads rows x columns x slices 8-byte little-endian reals of a stream file.
  ReadOutcome read_stream(const std::filesystem::path& path, std::int64_t rows,
                          std::int64_t columns, std::int64_t slices = 1);

  // The block of the last read: element (row, column, slice) at
  // (row - 1) + rows * ((column - 1) + columns * (slice - 1)); null when a
  // text file was too small to read into it.
  const double* data() const { return data_; }
  std::int64_t rows() const { return rows_; }

 private:
  CsvBuffer csv_;
  std::vector<double> stream_;
  const double* data_ = nullptr;
  std::int64_t rows_ = 0;
};
