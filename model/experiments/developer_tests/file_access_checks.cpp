#include "experiments/developer_tests/file_access_checks.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "experiments/developer_tests/available_memory.h"

namespace fs = std::filesystem;

namespace {

using Index = std::int64_t;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_file(const fs::path& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

// The outcome of a read that takes a status, as the I/O library reports it.
enum class ReadStatus { kRead, kEndOfFile, kFailed };

// The I/O library's report of a failed operation that takes no status: it
// ends the run, naming the file.
[[noreturn]] void io_error(const fs::path& path, const std::string& what) {
  fatal_stop({"file access test: " + what, "file \"" + path.string() + "\""});
}

// A sequential unformatted record: its length in bytes, the values, the
// length again.
bool write_record(std::FILE* f, const double* values, Index count) {
  const std::int64_t bytes = count * 8;
  return f != nullptr && std::fwrite(&bytes, 8, 1, f) == 1 &&
         (count == 0 || std::fwrite(values, 8, static_cast<std::size_t>(count), f) ==
                            static_cast<std::size_t>(count)) &&
         std::fwrite(&bytes, 8, 1, f) == 1;
}

// Reads `count` values from the next record, passing over the rest of it;
// a record shorter than the read is a failure, as is a length that is no
// record's (a file without framing).
ReadStatus read_record(std::FILE* f, const fs::path& path, double* values, Index count) {
  if (f == nullptr) return ReadStatus::kFailed;
  std::int64_t bytes = 0;
  if (std::fread(&bytes, 8, 1, f) != 1) return std::feof(f) ? ReadStatus::kEndOfFile : ReadStatus::kFailed;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || bytes < 0 || bytes % 8 != 0 || static_cast<std::uintmax_t>(bytes) > size) return ReadStatus::kFailed;
  if (bytes < count * 8) {
    // The values the record holds are taken before the read fails.
    (void)std::fread(values, 8, static_cast<std::size_t>(bytes / 8), f);
    return ReadStatus::kFailed;
  }
  if (count > 0 && std::fread(values, 8, static_cast<std::size_t>(count), f) != static_cast<std::size_t>(count))
    return ReadStatus::kFailed;
  std::int64_t trailer = 0;
  if (std::fseek(f, static_cast<long>(bytes - count * 8), SEEK_CUR) != 0 || std::fread(&trailer, 8, 1, f) != 1 ||
      trailer != bytes)
    return ReadStatus::kFailed;
  return ReadStatus::kRead;
}

bool write_raw(std::FILE* f, const double* values, Index count) {
  return f != nullptr && std::fwrite(values, 8, static_cast<std::size_t>(count), f) == static_cast<std::size_t>(count);
}

bool read_raw(std::FILE* f, double* values, Index count) {
  return f != nullptr && std::fread(values, 8, static_cast<std::size_t>(count), f) == static_cast<std::size_t>(count);
}

double* column(Array2<double>& m, Index j) { return &m(1, j); }

// Phase 1: three records of several gigabytes written and read back.
void large_records(Console& console, const fs::path& scratch, const FileAccessTestSize& size,
                   FileAccessTrace* trace) {
  const Index first = size.rows * size.first_columns, other = size.rows * size.other_columns;
  double available = 0.0;
  available_memory_gb(available);
  const double needed = static_cast<double>(first + 2 * other) * 8.0 / 1073741824.0;
  std::vector<double> a, b, c;
  // The system may promise memory it cannot give and kill the run when the
  // pages are touched, so the arrays are not asked for beyond what it has.
  bool allocated = available <= 0.0 || needed < available;
  if (allocated) {
    try {
      a.assign(static_cast<std::size_t>(first), 1.0);
      b.assign(static_cast<std::size_t>(other), 2.0);
      c.assign(static_cast<std::size_t>(other), 3.0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    } catch (const std::length_error&) {
      allocated = false;
    }
  }
  if (!allocated) {
    console.line("file access test: the three large records (" + std::to_string(needed) +
                 " GB) cannot be allocated; they are passed over");
    if (trace) trace->large_records_skipped = true;
    return;
  }
  {
    File f = open_file(scratch, "wb");
    write_record(f.get(), a.data(), first);
    write_record(f.get(), b.data(), other);
    write_record(f.get(), c.data(), other);
  }
  std::fill(b.begin(), b.end(), 2.0);
  std::fill(c.begin(), c.end(), 2.0);
  File f = open_file(scratch, "rb");
  read_record(f.get(), scratch, a.data(), first);
  read_record(f.get(), scratch, b.data(), other);
  read_record(f.get(), scratch, c.data(), other);
  if (trace)
    trace->large_records_read_back = std::all_of(c.begin(), c.end(), [](double v) { return v == 3.0; }) &&
                                     std::all_of(b.begin(), b.end(), [](double v) { return v == 2.0; });
}

// Phase 2: a read of ten values from a record of three.
void short_record(Console& console, const fs::path& scratch, Vec1<double>& V, FileAccessTrace* trace) {
  {
    File f = open_file(scratch, "wb");
    write_record(f.get(), V.data(), 3);
  }
  V.fill(0.0);
  File f = open_file(scratch, "rb");
  const ReadStatus status = read_record(f.get(), scratch, V.data(), 10);
  if (status == ReadStatus::kEndOfFile) console.line("error1");
  if (status == ReadStatus::kFailed) console.line("error2");
  if (trace) trace->v_after_short_read = V;
}

// Phase 3: raw streams, read back in other shapes than written.
void streams(const fs::path& scratch, Array2<double>& M, Vec1<double>& V, FileAccessTrace* trace) {
  {
    File f = open_file(scratch, "wb");
    write_raw(f.get(), column(M, 1), 5);
    write_raw(f.get(), V.data(), 10);
    write_raw(f.get(), column(M, 2), 20);
  }
  M.fill(0.0);
  {
    File f = open_file(scratch, "rb");
    read_raw(f.get(), M.data(), 25);
  }
  if (trace) trace->m_after_first_stream_read = M;
  M.fill(0.0);
  V.fill(0.0);
  {
    // One statement with a status: it stops at the first item that fails.
    File f = open_file(scratch, "rb");
    (void)(read_raw(f.get(), column(M, 1), 5) && read_raw(f.get(), V.data(), 10) &&
           read_raw(f.get(), column(M, 2), 20));
  }
  if (trace) {
    trace->m_after_second_stream_read = M;
    trace->v_after_second_stream_read = V;
  }
  // The stream has no record framing, so a sequential read fails.
  File f = open_file(scratch, "rb");
  for (int k = 0; k < 3; ++k)
    if (read_record(f.get(), scratch, V.data(), 10) != ReadStatus::kRead) break;
}

// A value in 24 columns with 15 significant digits (one before the point,
// 14 after it) and a three-digit exponent.
std::string scientific_24_15(double value) {
  char mantissa[40];
  int exponent = 0;
  if (value != 0.0 && std::isfinite(value)) {
    exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    double scaled = value / std::pow(10.0, exponent);
    std::snprintf(mantissa, sizeof mantissa, "%.14f", scaled);
    if (std::fabs(std::strtod(mantissa, nullptr)) >= 10.0) {  // rounding carried a digit
      ++exponent;
      scaled = value / std::pow(10.0, exponent);
      std::snprintf(mantissa, sizeof mantissa, "%.14f", scaled);
    }
  } else {
    std::snprintf(mantissa, sizeof mantissa, "%.14f", value);
  }
  char field[64];
  std::snprintf(field, sizeof field, "%sE%c%03d", mantissa, exponent < 0 ? '-' : '+', std::abs(exponent));
  char padded[64];
  std::snprintf(padded, sizeof padded, "%24s", field);
  return padded;
}

// Phase 4: formatted and free-format text.
void formatted(const fs::path& scratch, Array2<double>& M, FileAccessTrace* trace) {
  {
    File f = open_file(scratch, "w");
    for (const double value : M.storage()) {
      const std::string line = scientific_24_15(value) + "\n";
      std::fputs(line.c_str(), f.get());
      if (trace) trace->formatted_text += line;
    }
  }
  {
    File f = open_file(scratch, "w");
    for (Index j = 1; j <= 5; ++j) {
      for (Index i = 1; i <= 5; ++i) std::fprintf(f.get(), " %.17G", M(i, j));
      std::fprintf(f.get(), "\n");
    }
  }
  File f = open_file(scratch, "r");
  for (double& value : M.storage())
    if (f == nullptr || std::fscanf(f.get(), "%lf", &value) != 1) io_error(scratch, "a free-format read of 25 values failed");
  if (trace) trace->m_after_formatted_read = M;
}

// A direct-access file of records of `record_bytes`, record k at byte
// (k - 1) x record_bytes; a write of more than a record holds, or a read
// of more than it holds, ends the run.
class DirectFile {
 public:
  DirectFile(const fs::path& path, Index record_bytes, bool writing) : path_(path), record_bytes_(record_bytes) {
    // A direct-access open keeps the records already there.
    file_ = open_file(path, writing ? "r+b" : "rb");
    if (!file_ && writing) file_ = open_file(path, "w+b");
    if (!file_) io_error(path, "the file cannot be opened for direct access");
  }
  void write(Index record, const double* values, Index count) {
    check_fits(record, count, "write");
    if (std::fseek(file_.get(), static_cast<long>((record - 1) * record_bytes_), SEEK_SET) != 0 ||
        !write_raw(file_.get(), values, count))
      io_error(path_, "direct-access write of record " + std::to_string(record) + " failed");
  }
  void read(Index record, double* values, Index count) {
    check_fits(record, count, "read");
    if (std::fseek(file_.get(), static_cast<long>((record - 1) * record_bytes_), SEEK_SET) != 0 ||
        !read_raw(file_.get(), values, count))
      io_error(path_, "direct-access read of record " + std::to_string(record) + " failed");
  }

 private:
  void check_fits(Index record, Index count, const char* what) const {
    if (count * 8 > record_bytes_)
      io_error(path_, std::string("direct-access ") + what + " of record " + std::to_string(record) + ": " +
                          std::to_string(count) + " values (" + std::to_string(count * 8) +
                          " bytes) do not fit a record of " + std::to_string(record_bytes_) + " bytes");
  }
  fs::path path_;
  Index record_bytes_;
  File file_;
};

}  // namespace

fs::path default_scratch_file() {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  return (ec ? fs::path("/tmp") : folder) / "check.dat";
}

void run_file_access_test(Console& console, const fs::path& scratch, FileAccessTestSize size,
                          FileAccessTrace* trace) {
  Array2<double> M(5, 5);
  Vec1<double> V(10);
  for (Index i = 1; i <= 5; ++i)
    for (Index j = 1; j <= 5; ++j) M(i, j) = static_cast<double>(i * j);
  for (Index k = 1; k <= 10; ++k) V(k) = 10.0 * static_cast<double>(k);

  large_records(console, scratch, size, trace);
  short_record(console, scratch, V, trace);
  streams(scratch, M, V, trace);
  formatted(scratch, M, trace);
  {
    DirectFile f(scratch, 200, true);
    f.write(1, M.data(), 25);
  }
  {
    DirectFile f(scratch, 40, true);
    for (Index k = 1; k <= 5; ++k) f.write(k, column(M, k), 5);
  }
  DirectFile f(scratch, 40, false);
  for (Index k = 1; k <= 5; ++k) f.read(k, column(M, k), 5);
  if (trace) trace->m_after_direct_reads = M;
  f.read(1, V.data(), 10);
  internal_error("file access test: a read of ten values from a record of five was not refused");
}
