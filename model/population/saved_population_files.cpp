#include "population/saved_population_files.h"

#include <fstream>

#include "core/binary_reals.h"

namespace fs = std::filesystem;

namespace {

// A file too small for the values asked for ends early; found from its size,
// so that a header claiming a huge population allocates nothing for it.
bool too_small(const fs::path& path, std::int64_t values, std::int64_t bytes_per_value,
               std::int64_t slack) {
  if (values <= 0) return false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return !ec && static_cast<std::int64_t>(size) + slack < values * bytes_per_value;
}

}  // namespace

ReadOutcome SavedFileBlock::read_text(const fs::path& path, std::int64_t rows,
                                      std::int64_t columns) {
  // Every value takes a character and a separator, but the last. A file that
  // is not there is found before the buffer is sized.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    data_ = nullptr;
    rows_ = 0;
    return ReadOutcome::kMissing;
  }
  if (rows > 0 && columns > 0 && too_small(path, rows * columns, 2, 1)) {
    rows_ = 0;
    data_ = nullptr;
    return ReadOutcome::kShort;
  }
  if (csv_.values.extent(1) != rows || csv_.values.extent(2) != columns)
    csv_.values.resize(rows, columns);
  csv_.row_count = static_cast<std::int32_t>(rows);
  csv_.column_count = static_cast<std::int32_t>(columns);
  data_ = csv_.values.data();
  rows_ = rows;
  const int status = read_table_file(csv_, path.string());
  if (status == 0) return ReadOutcome::kRead;
  if (status == kReadOpenFailed) return ReadOutcome::kMissing;
  return status < 0 ? ReadOutcome::kShort : ReadOutcome::kBad;
}

ReadOutcome SavedFileBlock::read_stream(const fs::path& path, std::int64_t rows,
                                        std::int64_t columns, std::int64_t slices) {
  rows_ = rows;
  const std::int64_t count = rows > 0 && columns > 0 && slices > 0 ? rows * columns * slices : 0;
  std::error_code ec;
  if (fs::is_directory(path, ec)) return ReadOutcome::kMissing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadOutcome::kMissing;
  if (too_small(path, count, 8, 0)) return ReadOutcome::kShort;
  stream_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  data_ = stream_.data();
  if (read_reals_le(in, stream_.data(), stream_.size())) return ReadOutcome::kRead;
  return in.bad() ? ReadOutcome::kBad : ReadOutcome::kShort;
}
