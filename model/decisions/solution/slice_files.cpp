#include "decisions/solution/slice_files.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/binary_reals.h"
#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/real_text.h"
#include "core/text.h"

namespace {

using V = SolutionVector;

// Text files are written through a buffer flushed in large pieces.
constexpr std::size_t kTextFlushBytes = 1 << 20;

std::filesystem::path grids_file(const std::filesystem::path& grids_directory, const std::string& name) {
  return std::filesystem::path(trim_right(grids_directory.string())) / name;
}

// Writes whole vectors to a replacement file; false when a write failed.
class GridFileWriter {
 public:
  GridFileWriter(const std::filesystem::path& file, GridFileForm form) : file_(file), form_(form) {}
  bool open() { return file_.open(); }

  // `integers`: whole values as bare integers (slice files), else every value
  // in the real field (link files).
  bool write(const double* values, std::int64_t count, bool integers) {
    if (form_ == GridFileForm::kStream)
      return write_reals_le(file_.stream(), values, static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      if (integers)
        text_ += slice_text_value(values[i]);
      else
        append_real_field(text_, values[i]);
      text_ += '\n';
      if (text_.size() >= kTextFlushBytes && !flush()) return false;
    }
    return true;
  }
  bool commit() { return flush() && file_.commit(); }

 private:
  bool flush() {
    file_.stream().write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
    return static_cast<bool>(file_.stream());
  }
  FileReplacement file_;
  GridFileForm form_;
  std::string text_;
};

// Reads values in order from a text or stream file. Every read reports a
// status: 0 success, positive a value that is not a number (or a failed
// read), negative the end of the file before all the values were read.
class GridFileReader {
 public:
  GridFileReader(const std::filesystem::path& file, GridFileForm form) : form_(form) {
    file_.reset(std::fopen(file.c_str(), "rb"));
  }
  bool is_open() const { return file_ != nullptr; }

  int read(double* out, std::int64_t count) {
    if (form_ == GridFileForm::kStream) return read_stream(out, count);
    for (std::int64_t i = 0; i < count; ++i) {
      const int status = next_token();
      if (status != 0) return status;
      if (!parse_number(token_.data(), token_.data() + token_.size(), out[i])) return 1;
    }
    return 0;
  }
  int skip(std::int64_t count) {
    std::vector<double> scratch(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t n = std::min<std::int64_t>(count - done, static_cast<std::int64_t>(scratch.size()));
      const int status = read(scratch.data(), n);
      if (status != 0) return status;
      done += n;
    }
    return 0;
  }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  int read_stream(double* out, std::int64_t count) {
    const auto wanted = static_cast<std::size_t>(count);
    const std::size_t got = std::fread(out, sizeof(double), wanted, file_.get());
    if (got == wanted) {
      if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < wanted; ++i) {
          std::uint64_t bits;
          std::memcpy(&bits, out + i, 8);
          std::uint64_t swapped = 0;
          for (int b = 0; b < 8; ++b) swapped = (swapped << 8) | ((bits >> (8 * b)) & 0xffu);
          bits = swapped;
          std::memcpy(out + i, &bits, 8);
        }
      }
      return 0;
    }
    return std::ferror(file_.get()) ? 1 : -1;
  }

  int fill() {
    used_ = 0;
    held_ = std::fread(buffer_, 1, sizeof buffer_, file_.get());
    if (held_ == 0) return std::ferror(file_.get()) ? 1 : -1;
    return 0;
  }
  // The next blank-separated token into token_.
  int next_token() {
    token_.clear();
    while (true) {
      if (used_ == held_) {
        const int status = fill();
        if (status > 0) return status;
        if (status < 0) return token_.empty() ? -1 : 0;
      }
      const char c = buffer_[used_++];
      const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ',';
      if (blank) {
        if (!token_.empty()) return 0;
      } else {
        token_ += c;
      }
    }
  }

  GridFileForm form_;
  std::unique_ptr<std::FILE, Closer> file_;
  char buffer_[1 << 16];
  std::size_t held_ = 0, used_ = 0;
  std::string token_;
};

[[noreturn]] void stop_on_open(GridFileForm form, const char* text_message,
                               const char* stream_message) {
  fatal_stop({form == GridFileForm::kText ? text_message : stream_message});
}

}  // namespace

GridFileForm grid_file_form(const JobOptions& options) {
  return options.GridOptions(19) < 0.5 ? GridFileForm::kText : GridFileForm::kStream;
}

std::filesystem::path slice_file_path(const std::filesystem::path& grids_directory, int slice,
                                      GridFileForm form) {
  return grids_file(grids_directory,
                    std::to_string(slice) + (form == GridFileForm::kText ? ".dat" : ".uft"));
}

std::filesystem::path link_file_path(const std::filesystem::path& grids_directory, int slice,
                                     GridFileForm form) {
  return grids_file(grids_directory,
                    std::to_string(slice) + (form == GridFileForm::kText ? "a.dat" : "a.uft"));
}

std::string slice_text_value(double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (value >= kLow && value <= kHigh && value == std::round(value))
    return std::to_string(static_cast<std::int32_t>(std::lround(value)));
  return format_real_field(value);
}

void write_slice_file(const std::filesystem::path& file, GridFileForm form,
                      const GridSolution& solution) {
  GridFileWriter writer(file, form);
  if (!writer.open())
    fatal_stop({form == GridFileForm::kText ? "problem opening file to save grids data (1)"
                                            : "problem opening file to save grids data (2)"});
  bool written = true;
  for (int k = 1; k <= kSolutionVectorCount && written; ++k) {
    const auto v = static_cast<SolutionVector>(k);
    if (!solution.has(v)) continue;
    const Vec1<double>& values = solution.vector(v);
    written = writer.write(values.data(), values.size(), true);
  }
  if (!written || !writer.commit()) {
    if (form == GridFileForm::kStream) fatal_stop({"problem writing grid output"});
    fatal_stop({"problem writing grid output", trim_right(file.string())});
  }
}

void write_link_file(const std::filesystem::path& file, GridFileForm form,
                     const ValueFunctionLink& link) {
  GridFileWriter writer(file, form);
  if (!writer.open())
    fatal_stop({form == GridFileForm::kText ? "problem opening auxilliary file for saving grids data"
                                            : "problem opening file to save grids data (3)"});
  // Columns are contiguous in the column-major table: column 1, then 2, then 3.
  const bool written = writer.write(link.values.data(), link.values.size(), false);
  if (!written || !writer.commit()) {
    if (form == GridFileForm::kStream) fatal_stop({"error in writing temporary grid file"});
    fatal_stop({"error in writing temporary grid file", trim_right(file.string())});
  }
}

ValueFunctionLink read_link_file(const std::filesystem::path& file, GridFileForm form,
                                 std::int64_t point_count, int columns) {
  GridFileReader reader(file, form);
  if (!reader.is_open()) fatal_stop({"problem opening file: ", trim_right(file.string())});
  ValueFunctionLink link;
  link.values.resize(point_count, columns);
  int status = 0;
  for (int col = 1; col <= columns && status == 0; ++col)
    status = reader.read(&link.values(1, col), point_count);
  if (status > 0) fatal_stop({"Error in reading stored value function link - check code"});
  if (status < 0) fatal_stop({"Insufficient data to fill value function expectations"});
  return link;
}

ValueFunctionLink read_link_from_one_age_slice(const std::filesystem::path& file, GridFileForm form,
                                               const SolutionLayout& layout, int age_index,
                                               std::int64_t point_count, int columns) {
  GridFileReader reader(file, form);
  if (!reader.is_open())
    stop_on_open(form, "problem opening file for reading grids auxilliary data (1)",
                 "problem opening file for reading grids auxilliary data (2)");
  ValueFunctionLink link;
  link.values.resize(point_count, columns);
  int status = reader.read(&link.values(1, 1), point_count);
  if (columns == 3) {
    // Vectors 2 to 9 lie between the value and the two further value
    // components; each is read into column 2 and overwritten by the next.
    for (int k = 2; k <= 9 && status == 0; ++k)
      if (layout.present_at_index(static_cast<SolutionVector>(k), age_index))
        status = reader.read(&link.values(1, 2), point_count);
    if (status == 0) status = reader.read(&link.values(1, 2), point_count);
    if (status == 0) status = reader.read(&link.values(1, 3), point_count);
  }
  if (status > 0) fatal_stop({"Error in reading stored grid results - check code"});
  if (status < 0) fatal_stop({"Insufficient data to complete grid results"});
  return link;
}

void restore_slice_file(const std::filesystem::path& file, GridFileForm form,
                        GridSolution& solution) {
  GridFileReader reader(file, form);
  if (!reader.is_open())
    stop_on_open(form, "problem opening file to read grids data for global variables (1)",
                 "problem opening file to read grids data for global variables (2)");
  int status = 0;
  for (int k = 1; k <= kSolutionVectorCount && status == 0; ++k) {
    const auto v = static_cast<SolutionVector>(k);
    if (!solution.has(v)) continue;
    Vec1<double>& values = solution.vector(v);
    status = reader.read(values.data(), values.size());
  }
  if (status > 0) fatal_stop({"Error in reading stored grid results 2 - check code"});
  if (status < 0) fatal_stop({"Insufficient data to complete grid results 2"});
}

SliceReadOutcome read_slice_vectors(const std::filesystem::path& file, GridFileForm form,
                                    GridSolution& solution, int last_vector) {
  SliceReadOutcome outcome;
  GridFileReader reader(file, form);
  if (!reader.is_open()) return outcome;
  outcome.opened = true;
  for (int k = 1; k <= std::min(last_vector, kSolutionVectorCount); ++k) {
    const auto v = static_cast<SolutionVector>(k);
    if (!solution.has(v)) continue;
    Vec1<double>& values = solution.vector(v);
    outcome.status = reader.read(values.data(), values.size());
    if (outcome.status != 0) {
      outcome.failed_vector = k;
      break;
    }
  }
  return outcome;
}
