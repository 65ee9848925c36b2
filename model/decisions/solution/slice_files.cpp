#include "decisions/solution/slice_files.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/binary_reals.h"
#include "core/fatal.h"
#include "core/input_file.h"
#include "core/file_replacement.h"
#include "core/parallel_for.h"
#include "core/real_text.h"
#include "core/text.h"

namespace {

using V = SolutionVector;

// Text files are formatted in blocks of this many values (about 400 kB of
// text), each thread taking a few blocks per round.
constexpr std::int64_t kTextBlockValues = 1 << 14;
constexpr int kTextBlocksPerThread = 2;

std::filesystem::path grids_file(const std::filesystem::path& grids_directory, const std::string& name) {
  return std::filesystem::path(trim_right(grids_directory.string())) / name;
}

// Writes whole vectors to a replacement file; false when a write failed,
// with the system's reason of the first failure kept in error(). Text is
// formatted in blocks of values, a round of blocks at a time in parallel,
// each block into its own buffer; the buffers are written in block order, so
// the file is the same at any thread count.
class GridFileWriter {
 public:
  GridFileWriter(const std::filesystem::path& file, GridFileForm form) : file_(file), form_(form) {}
  bool open() { return file_.open(); }

  // `integers`: whole values as bare integers (slice files), else every value
  // in the real field (link files).
  bool write(const double* values, std::int64_t count, bool integers) {
    errno = 0;
    if (form_ == GridFileForm::kStream)
      return kept(write_reals_le(file_.stream(), values, static_cast<std::size_t>(count)));
    const std::int64_t blocks = (count + kTextBlockValues - 1) / kTextBlockValues;
    const std::int64_t round = std::int64_t{kTextBlocksPerThread} * max_threads();
    if (static_cast<std::int64_t>(blocks_.size()) < std::min(round, blocks))
      blocks_.resize(static_cast<std::size_t>(std::min(round, blocks)));
    for (std::int64_t first = 0; first < blocks; first += round) {
      const std::int64_t n = std::min(round, blocks - first);
      auto format_block = [&](int, std::int64_t b) {
        std::string& text = blocks_[static_cast<std::size_t>(b)];
        text.clear();
        const std::int64_t begin = (first + b) * kTextBlockValues;
        const std::int64_t end = std::min(count, begin + kTextBlockValues);
        for (std::int64_t i = begin; i < end; ++i) {
          if (integers)
            append_slice_text_value(text, values[i]);
          else
            append_real_field(text, values[i]);
          text += '\n';
        }
      };
      if (n == 1)
        format_block(0, 0);
      else
        parallel_for(0, n, Schedule::kDynamic, format_block);
      for (std::int64_t b = 0; b < n; ++b)
        if (!put(blocks_[static_cast<std::size_t>(b)])) return false;
    }
    return true;
  }
  bool commit() {
    errno = 0;
    return kept(static_cast<bool>(file_.stream())) && kept(file_.commit());
  }
  int error() const { return error_; }

 private:
  bool put(const std::string& text) {
    file_.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    return kept(static_cast<bool>(file_.stream()));
  }
  bool kept(bool ok) {
    if (!ok && error_ == 0) error_ = errno;
    return ok;
  }
  FileReplacement file_;
  GridFileForm form_;
  std::vector<std::string> blocks_;  // one round's formatted blocks
  int error_ = 0;
};

// Reads values in order from a text or stream file. Every read reports a
// status: 0 success, positive a value that is not a number (or a failed
// read), negative the end of the file before all the values were read.
class GridFileReader {
 public:
  GridFileReader(const std::filesystem::path& file, GridFileForm form) : form_(form) {
    int error = 0;
    file_.reset(open_input_cfile(file, error));
  }
  bool is_open() const { return file_ != nullptr; }

  // A value that is not a finite number is a positive status, as a value
  // that is no number at all.
  int read(double* out, std::int64_t count) {
    if (form_ == GridFileForm::kStream) return read_stream(out, count);
    if (load_text()) return read_loaded(out, count);
    const char* begin = nullptr;
    const char* end = nullptr;
    for (std::int64_t i = 0; i < count; ++i) {
      const int status = next_token(begin, end);
      if (status != 0) return status;
      ++values_read_;
      if (!parse_number(begin, end, out[i])) return 1;
    }
    return 0;
  }
  // The values read so far, the failing one included.
  std::int64_t values_read() const { return values_read_; }
  // The count of the values after those read, or -1 when one of them is not a
  // finite number (or a stream file ends inside a real).
  std::int64_t rest() {
    if (form_ == GridFileForm::kStream) {
      const long at = std::ftell(file_.get());
      if (at < 0 || std::fseek(file_.get(), 0, SEEK_END) != 0) return -1;
      const long size = std::ftell(file_.get());
      if (size < at || (size - at) % static_cast<long>(sizeof(double)) != 0 ||
          std::fseek(file_.get(), at, SEEK_SET) != 0)
        return -1;
      std::int64_t count = 0;
      double value;
      while (std::fread(&value, sizeof value, 1, file_.get()) == 1) {
        ++count;
        ++values_read_;
        if (!std::isfinite(value)) return -1;
      }
      return count;
    }
    if (load_text()) {
      if (first_bad_ >= next_) {
        values_read_ += first_bad_ - next_ + 1;
        next_ = first_bad_ + 1;
        return -1;
      }
      const std::int64_t count = total() - next_;
      values_read_ += count;
      next_ = total();
      return count;
    }
    std::int64_t count = 0;
    const char* begin = nullptr;
    const char* end = nullptr;
    while (next_token(begin, end) == 0 && begin != end) {
      ++count;
      ++values_read_;
      double value;
      if (!parse_number(begin, end, value)) return -1;
    }
    return count;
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
      for (std::size_t i = 0; i < wanted; ++i) {
        ++values_read_;
        if (!std::isfinite(out[i])) return 1;
      }
      return 0;
    }
    values_read_ += static_cast<std::int64_t>(got);
    return std::ferror(file_.get()) ? 1 : -1;
  }

  int fill() {
    used_ = 0;
    held_ = std::fread(buffer_, 1, sizeof buffer_, file_.get());
    if (held_ == 0) return std::ferror(file_.get()) ? 1 : -1;
    return 0;
  }
  static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == ','; }

  std::int64_t total() const { return static_cast<std::int64_t>(values_.size()); }

  // A text file is read whole at its first read and its values are parsed
  // in parallel, each piece of the text (cut between values) on a thread of
  // its own: the values, and the place of the first that is not a finite
  // number, are those of a reading in order. A file that cannot be read to
  // its end is read in order instead, up to the failure.
  bool load_text() {
    if (loaded_) return whole_;
    loaded_ = true;
    const long start = std::ftell(file_.get());
    if (start < 0) return false;
    std::string text;
    char piece[1 << 16];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file_.get())) > 0) text.append(piece, got);
    if (std::ferror(file_.get())) {
      std::clearerr(file_.get());
      if (std::fseek(file_.get(), start, SEEK_SET) != 0) std::clearerr(file_.get());
      return false;
    }
    parse_text(text);
    whole_ = true;
    return true;
  }

  void parse_text(const std::string& text) {
    const char* data = text.data();
    const auto size = static_cast<std::int64_t>(text.size());
    const std::int64_t pieces =
        std::max<std::int64_t>(1, std::min<std::int64_t>(max_threads(), size / (1 << 16)));
    // Piece k is [cut[k], cut[k + 1]); each cut follows a blank, so that no
    // value is split.
    std::vector<std::int64_t> cut(static_cast<std::size_t>(pieces + 1), size);
    cut[0] = 0;
    for (std::int64_t k = 1; k < pieces; ++k) {
      std::int64_t at = std::max(cut[static_cast<std::size_t>(k - 1)], size * k / pieces);
      while (at < size && at > 0 && !blank(data[at - 1])) ++at;
      cut[static_cast<std::size_t>(k)] = at;
    }
    // Each piece parses into its own list; the lists are joined in order.
    std::vector<std::vector<double>> parsed(static_cast<std::size_t>(pieces));
    std::vector<std::int64_t> bad(static_cast<std::size_t>(pieces), -1);
    parallel_for(0, pieces, Schedule::kStatic, [&](int, std::int64_t k) {
      const char* at = data + cut[static_cast<std::size_t>(k)];
      const char* const end = data + cut[static_cast<std::size_t>(k + 1)];
      std::vector<double>& out = parsed[static_cast<std::size_t>(k)];
      out.reserve(static_cast<std::size_t>((end - at) / 8 + 1));
      std::int64_t first_bad = -1;
      while (true) {
        while (at < end && blank(*at)) ++at;
        if (at == end) break;
        const char* const first = at;
        while (at < end && !blank(*at)) ++at;
        double value = 0.0;
        if (!parse_number(first, at, value) && first_bad < 0)
          first_bad = static_cast<std::int64_t>(out.size());
        out.push_back(value);
      }
      bad[static_cast<std::size_t>(k)] = first_bad;
    });
    first_bad_ = -1;
    if (pieces == 1) {
      values_.swap(parsed[0]);
      first_bad_ = bad[0];
      return;
    }
    std::size_t count = 0;
    for (const std::vector<double>& piece : parsed) count += piece.size();
    values_.resize(count);
    std::size_t at = 0;
    for (std::size_t k = 0; k < parsed.size(); ++k) {
      if (first_bad_ < 0 && bad[k] >= 0) first_bad_ = static_cast<std::int64_t>(at) + bad[k];
      if (!parsed[k].empty())
        std::memcpy(values_.data() + at, parsed[k].data(), parsed[k].size() * sizeof(double));
      at += parsed[k].size();
      std::vector<double>().swap(parsed[k]);
    }
  }

  // Status as read() gives it, from the values parsed at the first read.
  int read_loaded(double* out, std::int64_t count) {
    std::int64_t good = std::min(count, total() - next_);
    if (first_bad_ >= next_) good = std::min(good, first_bad_ - next_);
    if (good > 0)
      std::memcpy(out, values_.data() + next_, static_cast<std::size_t>(good) * sizeof(double));
    next_ += good;
    values_read_ += good;
    if (good == count) return 0;
    if (next_ == first_bad_) {
      ++next_;
      ++values_read_;
      return 1;
    }
    return -1;
  }

  // The next blank-separated token, as [begin, end): in the buffer where it
  // lies whole in it, else gathered in token_ across refills (valid until the
  // next read).
  int next_token(const char*& begin, const char*& end) {
    token_.clear();
    while (true) {
      if (used_ == held_) {
        const int status = fill();
        if (status > 0) return status;
        if (status < 0) {
          if (token_.empty()) return -1;
          begin = token_.data();
          end = begin + token_.size();
          return 0;
        }
      }
      if (token_.empty())
        while (used_ < held_ && blank(buffer_[used_])) ++used_;
      const std::size_t start = used_;
      while (used_ < held_ && !blank(buffer_[used_])) ++used_;
      if (used_ == held_) {  // the token may go on in the next buffer
        token_.append(buffer_ + start, used_ - start);
        continue;
      }
      if (token_.empty()) {
        if (start == used_) continue;  // only blanks: cannot happen before the end
        begin = buffer_ + start;
        end = buffer_ + used_;
      } else {
        token_.append(buffer_ + start, used_ - start);
        begin = token_.data();
        end = begin + token_.size();
      }
      ++used_;  // the blank that ends it
      return 0;
    }
  }

  GridFileForm form_;
  std::unique_ptr<std::FILE, Closer> file_;
  char buffer_[1 << 16];
  std::size_t held_ = 0, used_ = 0;
  std::string token_;
  std::int64_t values_read_ = 0;
  // The text read whole: its values, the next to hand out and the first that
  // is not a finite number (-1: none).
  bool loaded_ = false, whole_ = false;
  std::vector<double> values_;
  std::int64_t next_ = 0, first_bad_ = -1;
};

[[noreturn]] void stop_on_open(const std::filesystem::path& file, GridFileForm form,
                               const char* text_message, const char* stream_message) {
  stop_on_file({form == GridFileForm::kText ? text_message : stream_message}, file.string(), errno);
}

// The stop of a failed read: the fixed line, then the file and the place;
// `recorded`, when given, is the count the grid record holds, named after a
// file that ends early.
[[noreturn]] void stop_on_read(const std::filesystem::path& file, int status,
                               const GridFileReader& reader, const char* bad_message,
                               const char* short_message, std::int64_t recorded = -1) {
  const std::string where = "file \"" + file.string() + "\"";
  if (status > 0)
    fatal_stop({bad_message, where + ": value " + std::to_string(reader.values_read()) +
                                 " is not a finite number"});
  std::string ends = where + ": the file ends after " + std::to_string(reader.values_read()) +
                     " values";
  if (recorded >= 0)
    ends += "; file \"" + slice_grid_record_path(file).string() + "\" records " +
            std::to_string(recorded) + " written by its solve";
  fatal_stop({short_message, ends});
}

// FNV-1a over the storage form and the bits of the grid's axes table (what
// n_grid.dat holds): equal for the same grid, different for another in all
// but a vanishing share of cases.
}  // namespace

std::string slice_grid_fingerprint(const Array3<double>& grid_axes, GridFileForm form) {
  std::uint64_t hash = 1469598103934665603ULL;
  auto mix = [&hash](std::uint64_t word) {
    for (int b = 0; b < 8; ++b) {
      hash ^= (word >> (8 * b)) & 0xffu;
      hash *= 1099511628211ULL;
    }
  };
  mix(form == GridFileForm::kText ? 0 : 1);
  for (int d = 1; d <= 3; ++d) mix(static_cast<std::uint64_t>(grid_axes.extent(d)));
  for (const double value : grid_axes.storage()) mix(std::bit_cast<std::uint64_t>(value));
  return format("%016llx", static_cast<unsigned long long>(hash));
}

namespace {

struct SliceGridRecord {
  std::string fingerprint;
  std::int64_t values = -1;
};

SliceGridRecord read_slice_grid_record(const std::filesystem::path& record) {
  SliceGridRecord r;
  std::ifstream in(record, std::ios::binary);
  std::string grid_word, values_word;
  long long values = -1;
  if (in >> grid_word >> r.fingerprint >> values_word >> values && grid_word == "grid" &&
      values_word == "values")
    r.values = values;
  return r;
}

// A slice file is read only beside the record of the solve that wrote it and
// only when that solve ran on this job's grid; returns the values the solve
// wrote.
std::int64_t check_slice_grid(const std::filesystem::path& file, GridFileForm form,
                              const Array3<double>& grid_axes) {
  const std::filesystem::path record = slice_grid_record_path(file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(record, ec))
    fatal_stop({"the solved grids in \"" + file.string() + "\" have no record of the grid they "
                "were solved on",
                "file \"" + record.string() + "\" is not there (an unfinished or earlier solve); "
                "expected the slices of a finished solve on this job's grid: solve again "
                "(ModelOptions element 28)"});
  const SliceGridRecord r = read_slice_grid_record(record);
  if (r.values < 0)
    fatal_stop({"the record of the grid of \"" + file.string() + "\" cannot be read",
                "file \"" + record.string() + "\": expected the lines \"grid <fingerprint>\" "
                "and \"values <count>\""});
  const std::string mine = slice_grid_fingerprint(grid_axes, form);
  if (r.fingerprint != mine)
    fatal_stop({"the solved grids in \"" + file.string() + "\" were solved on another grid "
                "than this job's",
                "file \"" + record.string() + "\" gives grid " + r.fingerprint +
                    "; this job's grid (n_grid.dat) is " + mine +
                    "; expected a solve with this job's grid options: solve again "
                    "(ModelOptions element 28)"});
  return r.values;
}

// After the reads: the file holds exactly the values its solve wrote (more
// than a reader needs is accepted, as they are the same grid's).
void check_slice_length(const std::filesystem::path& file, GridFileReader& reader,
                        std::int64_t recorded) {
  const std::int64_t before = reader.values_read();
  const std::int64_t rest = reader.rest();
  if (rest < 0)
    fatal_stop({"the solved grids in \"" + file.string() + "\" hold a value that is not a "
                "finite number",
                "value " + std::to_string(reader.values_read()) + " of the file; expected " +
                    std::to_string(recorded) + " finite numbers"});
  if (before + rest != recorded)
    fatal_stop({"the solved grids in \"" + file.string() + "\" hold " +
                    std::to_string(before + rest) + " values",
                "file \"" + slice_grid_record_path(file).string() + "\" records " +
                    std::to_string(recorded) +
                    " written by its solve; expected the whole file of that solve"});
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

std::filesystem::path slice_grid_record_path(const std::filesystem::path& slice_file) {
  std::filesystem::path record = slice_file;
  record += ".grid";
  return record;
}

void append_slice_text_value(std::string& out, double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (value >= kLow && value <= kHigh && value == std::round(value)) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits,
                                   static_cast<std::int32_t>(std::lround(value))).ptr;
    out.append(digits, end);
    return;
  }
  append_real_field(out, value);
}

std::string slice_text_value(double value) {
  std::string out;
  append_slice_text_value(out, value);
  return out;
}

namespace {

// The record of the earlier solve goes before its file is replaced and the
// new one comes last, so a kill in between leaves a file without a record,
// which no reader takes, rather than a record beside the file of another grid
// or a file cut short.
void remove_grid_record(const std::filesystem::path& file, const char* message) {
  const std::filesystem::path record = slice_grid_record_path(file);
  std::error_code ec;
  std::filesystem::remove(record, ec);
  if (ec) stop_on_file({message}, record.string(), ec.value());
}

void write_grid_record(const std::filesystem::path& file, GridFileForm form,
                       const Array3<double>& grid_axes, std::int64_t count, const char* message) {
  const std::filesystem::path record = slice_grid_record_path(file);
  FileReplacement out(record);
  errno = 0;
  if (!out.open()) stop_on_file({message}, record.string(), errno);
  out.stream() << "grid " << slice_grid_fingerprint(grid_axes, form) << "\nvalues " << count << "\n";
  errno = 0;
  if (!out.commit()) stop_on_file({message}, record.string(), errno);
}

}  // namespace

void write_slice_file(const std::filesystem::path& file, GridFileForm form,
                      const GridSolution& solution, const Array3<double>& grid_axes) {
  remove_grid_record(file, "problem writing grid output");
  GridFileWriter writer(file, form);
  errno = 0;
  if (!writer.open())
    stop_on_file({form == GridFileForm::kText ? "problem opening file to save grids data (1)"
                                              : "problem opening file to save grids data (2)"},
                 trim_right(file.string()), errno);
  bool written = true;
  std::int64_t count = 0;
  for (int k = 1; k <= kSolutionVectorCount && written; ++k) {
    const auto v = static_cast<SolutionVector>(k);
    if (!solution.has(v)) continue;
    const Vec1<double>& values = solution.vector(v);
    written = writer.write(values.data(), values.size(), true);
    count += values.size();
  }
  if (!written || !writer.commit())
    stop_on_file({"problem writing grid output"}, trim_right(file.string()), writer.error());
  write_grid_record(file, form, grid_axes, count, "problem writing grid output");
}

void write_link_file(const std::filesystem::path& file, GridFileForm form,
                     const ValueFunctionLink& link, const Array3<double>& grid_axes) {
  remove_grid_record(file, "error in writing temporary grid file");
  GridFileWriter writer(file, form);
  errno = 0;
  if (!writer.open())
    stop_on_file({form == GridFileForm::kText ? "problem opening auxilliary file for saving grids data"
                                              : "problem opening file to save grids data (3)"},
                 trim_right(file.string()), errno);
  // Columns are contiguous in the column-major table: column 1, then 2, then 3.
  const bool written = writer.write(link.values.data(), link.values.size(), false);
  if (!written || !writer.commit())
    stop_on_file({"error in writing temporary grid file"}, trim_right(file.string()), writer.error());
  write_grid_record(file, form, grid_axes, link.values.size(), "error in writing temporary grid file");
}

ValueFunctionLink read_link_file(const std::filesystem::path& file, GridFileForm form,
                                 std::int64_t point_count, int columns,
                                 const Array3<double>& grid_axes) {
  GridFileReader reader(file, form);
  if (!reader.is_open()) fatal_stop({"problem opening file: ", trim_right(file.string())});
  const std::int64_t recorded = check_slice_grid(file, form, grid_axes);
  ValueFunctionLink link;
  link.values.resize(point_count, columns);
  int status = 0;
  for (int col = 1; col <= columns && status == 0; ++col)
    status = reader.read(&link.values(1, col), point_count);
  if (status != 0)
    stop_on_read(file, status, reader, "Error in reading stored value function link - check code",
                 "Insufficient data to fill value function expectations", recorded);
  check_slice_length(file, reader, recorded);
  return link;
}

ValueFunctionLink read_link_from_one_age_slice(const std::filesystem::path& file, GridFileForm form,
                                               const SolutionLayout& layout, int age_index,
                                               std::int64_t point_count, int columns,
                                               const Array3<double>& grid_axes) {
  errno = 0;
  GridFileReader reader(file, form);
  if (!reader.is_open())
    stop_on_open(file, form, "problem opening file for reading grids auxilliary data (1)",
                 "problem opening file for reading grids auxilliary data (2)");
  const std::int64_t recorded = check_slice_grid(file, form, grid_axes);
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
  if (status != 0)
    stop_on_read(file, status, reader, "Error in reading stored grid results - check code",
                 "Insufficient data to complete grid results");
  check_slice_length(file, reader, recorded);
  return link;
}

void restore_slice_file(const std::filesystem::path& file, GridFileForm form,
                        GridSolution& solution, const Array3<double>& grid_axes) {
  errno = 0;
  GridFileReader reader(file, form);
  if (!reader.is_open())
    stop_on_open(file, form, "problem opening file to read grids data for global variables (1)",
                 "problem opening file to read grids data for global variables (2)");
  const std::int64_t recorded = check_slice_grid(file, form, grid_axes);
  int status = 0;
  for (int k = 1; k <= kSolutionVectorCount && status == 0; ++k) {
    const auto v = static_cast<SolutionVector>(k);
    if (!solution.has(v)) continue;
    Vec1<double>& values = solution.vector(v);
    status = reader.read(values.data(), values.size());
  }
  if (status != 0)
    stop_on_read(file, status, reader, "Error in reading stored grid results 2 - check code",
                 "Insufficient data to complete grid results 2");
  check_slice_length(file, reader, recorded);
}

SliceReadOutcome read_slice_vectors(const std::filesystem::path& file, GridFileForm form,
                                    GridSolution& solution, const Array3<double>& grid_axes,
                                    int last_vector) {
  SliceReadOutcome outcome;
  GridFileReader reader(file, form);
  if (!reader.is_open()) return outcome;
  outcome.opened = true;
  const std::int64_t recorded = check_slice_grid(file, form, grid_axes);
  for (int k = 1; k <= std::min(last_vector, kSolutionVectorCount); ++k) {
    const auto v = static_cast<SolutionVector>(k);
    if (!solution.has(v)) continue;
    Vec1<double>& values = solution.vector(v);
    outcome.status = reader.read(values.data(), values.size());
    if (outcome.status != 0) {
      outcome.failed_vector = k;
      outcome.failed_value = reader.values_read();
      return outcome;
    }
  }
  check_slice_length(file, reader, recorded);
  return outcome;
}
