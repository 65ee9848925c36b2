#include "analysis/long_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis_work.h"
#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/nint.h"
#include "numerics/csv_number_format.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void write_failed(const fs::path& file) {
  stop_on_file({"problem writing output"}, file.string(), errno);
}

bool is_32_bit_whole(double value) {
  // Within the range a whole value is the one its truncation gives back
  // (an inline conversion, where std::round is a call per value).
  return std::isfinite(value) && value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max() &&
         value == static_cast<double>(static_cast<std::int64_t>(value));
}

// The text of a line that is not a whole 32-bit value.
char* format_fractional_line(char* out, double value, int form) {
  const std::int32_t code = form == kLongFileInteger       ? kCsvInteger
                            : form == kLongFileTwoDecimals ? kCsvTwoDecimals
                                                           : kCsvGeneral;
  return format_csv_cell(out, value, code, 5);
}

// Most lines of a series are whole (zeros above all): written straight from
// the integer, as the integer form writes it; a zero (of either sign) is "0".
inline char* format_line(char* out, double value, int form) {
  if (value == 0.0) {
    *out = '0';
    return out + 1;
  }
  if (is_32_bit_whole(value))
    return std::to_chars(out, out + kCsvCellMaxChars, static_cast<std::int32_t>(value)).ptr;
  return format_fractional_line(out, value, form);
}

// One line with its line end at `out`; returns the end.
inline char* put_line(char* out, double value, int form) {
  char* end = format_line(out, value, form);
  *end = '\n';
  return end + 1;
}

// The text of a block of lines, grown by doubling; each line is written in
// place, with room for the longest line made first.
class LineText {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  // Where the next `lines` lines go, with room for them at their longest;
  // `written` then takes the end of what was written there.
  char* room_for(std::size_t lines) {
    const std::size_t needed = lines * kLongestLine;
    if (capacity_ - size_ < needed) reserve(std::max(2 * capacity_, size_ + needed));
    return data_.get() + size_;
  }
  void written(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  static constexpr std::size_t kLongestLine = kCsvCellMaxChars + 1;

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Writes the text of one series file, held in blocks in line order, to a
// temporary name and renames it into place.
void write_series_file(const fs::path& path, const std::vector<LineText>& blocks) {
  FileReplacement file(path);
  errno = 0;
  if (!file.open())
    stop_on_file({"problem opening file to write long-file format microdata"}, path.string(),
                 errno);
  for (const LineText& text : blocks) {
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.stream()) write_failed(file.target());
  }
  errno = 0;
  if (!file.commit()) write_failed(file.target());
}

// One series file of the export: what its lines hold and their number form.
struct Series {
  enum class Kind { kPerson, kYear, kArray, kComponent, kEducation };
  std::string name;
  int form;
  Kind kind;
  const StoreArray2* array = nullptr;
  const StoreArray3* family = nullptr;
  int component = 0;
};

struct Export {
  const PopulationStore& store;
  fs::path directory;
  int rows;
  int years;
  double frame_year;
  int reference_period;
  std::vector<Series> files;

  // The store's arrays cover the rows in use and the years held; one that
  // does not is a broken store, never read past.
  template <typename Array>
  void check_extents(const char* name, const Array& a, int components = 0) const {
    bool short_array = a.extent(1) < rows || a.extent(2) < years;
    if constexpr (Array::rank == 3) short_array = short_array || a.extent(3) < components;
    if (short_array && rows > 0 && years > 0)
      internal_error(std::string("the store's array ") + name +
                     " is smaller than the rows and years to export");
  }
  void series(const std::string& name, int form, Series::Kind kind) {
    files.push_back({name, form, kind});
  }
  void array(const char* name, const StoreArray2& a, int form) {
    check_extents(name, a);
    files.push_back({std::string(name) + ".dat", form, Series::Kind::kArray, &a});
  }
  void family(const char* stem, const StoreArray3& a, int components, int form) {
    check_extents(stem, a, components);
    for (int c = 1; c <= components; ++c)
      files.push_back({std::string(stem) + std::to_string(c) + ".dat", form,
                       Series::Kind::kComponent, nullptr, &a, c});
  }
  void optional(const char* name, const StoreArray2& test, const StoreArray2& a, int form) {
    if (test.present()) array(name, a, form);
  }
  void education() {
    const PopulationStore& s = store;
    if (rows > 0 && (s.education.extent(1) < rows || s.education.extent(2) < 5 ||
                     s.educndage.extent(1) < rows || s.educndage.extent(2) < 4))
      internal_error("the store's education records are smaller than the rows to export");
    check_extents("age", s.age);
    series("education.dat", kLongFileInteger, Series::Kind::kEducation);
  }

  // Appends the lines of rows first_row to last_row: value(row, year) for
  // rows outer, years inner. A row's lines are written through a pointer of
  // the loop's own, so nothing is read back from memory between lines.
  template <typename Value>
  void format_lines(LineText& text, int form, int first_row, int last_row,
                    Value&& value) const {
    const int n = years;
    for (int row = first_row; row <= last_row; ++row) {
      char* p = text.room_for(static_cast<std::size_t>(std::max(n, 0)));
      for (int year = 1; year <= n; ++year) p = put_line(p, value(row, year), form);
      text.written(p);
    }
  }
  // The lines of one year column read down the rows: the column's values
  // are `stride` apart along a row.
  void format_table_lines(LineText& text, int form, int first_row, int last_row,
                          const double* first_of_row, std::int64_t stride) const {
    format_lines(text, form, first_row, last_row, [=](int row, int year) {
      return first_of_row[static_cast<std::int64_t>(row - first_row) +
                          static_cast<std::int64_t>(year - 1) * stride];
    });
  }
  void format(const Series& f, int first_row, int last_row, LineText& text) const;
  void format_education(int first_row, int last_row, LineText& text) const;
};

// The person's education level at each age: the stage moves on when the age
// passes the end of the current stage, and the level is the entry of the
// education record for the stage reached. Before the first stage ends it is
// the person's initial level, entry 1.
void Export::format_education(int first_row, int last_row, LineText& text) const {
  const PopulationStore& s = store;
  for (int row = first_row; row <= last_row; ++row) {
    int stage = 1;
    double level = s.education(row, 1);
    char* p = text.room_for(static_cast<std::size_t>(std::max(years, 0)));
    for (int year = 1; year <= years; ++year) {
      const double age = s.age(row, year);
      if (age <= 0.5) {
        p = put_line(p, 0.0, kLongFileInteger);
        continue;
      }
      const int whole_age = nint(age);
      while (stage < 5 && whole_age > nint(s.educndage(row, stage))) {
        ++stage;
        level = s.education(row, stage);
      }
      p = put_line(p, level, kLongFileInteger);
    }
    text.written(p);
  }
}

void Export::format(const Series& f, int first_row, int last_row, LineText& text) const {
  switch (f.kind) {
    case Series::Kind::kPerson:
      format_lines(text, f.form, first_row, last_row, [&](int row, int) { return store.psnno(row); });
      return;
    case Series::Kind::kYear:
      format_lines(text, f.form, first_row, last_row, [&](int, int year) {
        return frame_year + static_cast<double>(year - reference_period);
      });
      return;
    case Series::Kind::kArray:
      format_table_lines(text, f.form, first_row, last_row, &(*f.array)(first_row, 1),
                         f.array->extent(1));
      return;
    case Series::Kind::kComponent:
      format_table_lines(text, f.form, first_row, last_row, &(*f.family)(first_row, 1, f.component),
                         f.family->extent(1));
      return;
    case Series::Kind::kEducation:
      format_education(first_row, last_row, text);
      return;
  }
}

// The files differ several-fold in their cost (a series of zeros against one
// of general-form reals), so the work is shared out in blocks of rows: each
// block is formatted on its own, and the block that completes a file has its
// file written, the blocks in line order.
class BlockedExport {
 public:
  explicit BlockedExport(const Export& e)
      : e_(e),
        rows_per_block_(std::clamp((e.rows + kBlocksPerFile - 1) / kBlocksPerFile, kFewestRows,
                                   kMostRows)),
        blocks_per_file_(e.rows > 0 ? (e.rows + rows_per_block_ - 1) / rows_per_block_ : 1),
        texts_(e.files.size()),
        blocks_left_(e.files.size()) {
    for (std::size_t file_idx = 0; file_idx < e.files.size(); ++file_idx) {
      texts_[file_idx].resize(static_cast<std::size_t>(blocks_per_file_));
      blocks_left_[file_idx].store(blocks_per_file_, std::memory_order_relaxed);
    }
  }

  std::int64_t item_count() const {
    return static_cast<std::int64_t>(e_.files.size()) * blocks_per_file_;
  }

  // Item = file * blocks_per_file + block: a file's blocks are consecutive
  // items, so the first failing item is in the first failing file.
  void run(std::int64_t item) {
    const auto file_idx = static_cast<std::size_t>(item / blocks_per_file_);
    const int block = static_cast<int>(item % blocks_per_file_);
    const int first_row = 1 + block * rows_per_block_;
    const int last_row = std::min(e_.rows, first_row + rows_per_block_ - 1);
    LineText& text = texts_[file_idx][static_cast<std::size_t>(block)];
    if (first_row <= last_row && e_.years > 0) {
      const auto years = static_cast<std::size_t>(e_.years);
      text.reserve(static_cast<std::size_t>(last_row - first_row + 1) * years * 8 +
                   years * LineText::kLongestLine);
      e_.format(e_.files[file_idx], first_row, last_row, text);
    }
    if (blocks_left_[file_idx].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::vector<LineText> done = std::move(texts_[file_idx]);
    write_series_file(e_.directory / e_.files[file_idx].name, done);
  }

 private:
  static constexpr int kBlocksPerFile = 16;
  static constexpr int kFewestRows = 64;
  static constexpr int kMostRows = 4096;
  const Export& e_;
  int rows_per_block_;
  int blocks_per_file_;
  std::vector<std::vector<LineText>> texts_;
  std::vector<std::atomic<int>> blocks_left_;
};

}  // namespace

char* format_number_line(char* out, double value, int form) { return format_line(out, value, form); }

void append_number_line(std::string& line, double value, int form) {
  char text[kCsvCellMaxChars];
  line.append(text, format_number_line(text, value, form));
}

void write_number_line(std::ostream& out, double value, int form) {
  std::string line;
  append_number_line(line, value, form);
  line += '\n';
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (!out) fatal_stop({"problem writing output"});
}

namespace {

void list_long_file_series(const Job& job, Export& e) {
  const PopulationStore& s = job.population;
  const int child_groups = job.settings.child_group_count;
  const int user_tax_count =
      nint(job.options.PolicyParameters(13) - job.options.PolicyParameters(12));
  constexpr int I = kLongFileInteger, D = kLongFileTwoDecimals, G = kLongFileGeneral;

  e.series("psnno.dat", I, Series::Kind::kPerson);
  e.series("year.dat", I, Series::Kind::kYear);
  if (s.education.present()) e.education();
  e.array("age", s.age, I);
  if (s.alc_dy.present()) {
    e.array("alc_dy", s.alc_dy, D);
    e.array("ful_dy", s.ful_dy, D);
    e.array("ihr_dy", s.ihr_dy, D);
    e.array("isr_dy", s.isr_dy, D);
    e.array("tbc_dy", s.tbc_dy, D);
    e.array("vat_sr", s.vat_sr, D);
    e.array("vat_rr", s.vat_rr, D);
  }
  e.family("ben", s.ben, 7, D);
  e.array("benagg", s.benagg, D);
  e.array("ben_unit", s.ben_unit, I);
  e.array("cons", s.cons, D);
  e.optional("cons_ind", s.cons_ind, s.cons_ind, D);
  e.array("comexcc", s.comexcc, D);
  e.array("comexhl", s.comexhl, D);
  e.array("comexhs", s.comexhs, D);
  e.array("comexot", s.comexot, D);
  e.optional("cp1", s.cp1, s.cp1, G);
  e.optional("cp2", s.cp2, s.cp2, D);
  e.optional("cpinc", s.cpinc, s.cpinc, D);
  e.optional("dppart", s.dppart, s.dppart, G);
  e.array("emp1", s.emp1, G);
  e.array("emp2", s.emp2, G);
  e.array("eqs", s.eqs, G);
  e.optional("hlthstate", s.hlthstate, s.hlthstate, I);
  e.array("hsgmd", s.hsgmd, D);
  e.array("hsgmr", s.hsgmr, D);
  e.array("hsgrret", s.hsgrret, D);
  e.array("hsgtrans", s.hsgtrans, I);
  e.array("hsguret", s.hsguret, D);
  e.array("hsgw", s.hsgw, D);
  e.array("humcap", s.humcap, D);
  e.optional("ind_eff", s.ind_eff, s.ind_eff, G);
  e.optional("isa", s.isa, s.isa, D);
  e.optional("isa_cont", s.isa, s.isa_cont, D);
  e.array("labinc", s.labinc, D);
  e.array("leis", s.leis, G);
  e.array("na", s.na, I);
  e.array("net", s.net, D);
  e.array("nic", s.nic, D);
  e.array("ninvinc", s.ninvinc, D);
  e.array("nk", s.nk, I);
  if (s.nk_all.present() && child_groups > 0) e.family("nk_all", s.nk_all, child_groups, I);
  if (s.nkd_all.present() && child_groups > 0) e.family("nkd_all", s.nkd_all, child_groups, I);
  e.optional("obw", s.obw, s.obw, D);
  e.optional("OPcont", s.OPpen, s.OPcont, D);
  e.optional("OPpen", s.OPpen, s.OPpen, D);
  e.optional("parttr1", s.parttr1, s.parttr1, G);
  e.optional("parttr2", s.parttr1, s.parttr2, G);
  e.array("peninc", s.peninc, D);
  e.array("ppc", s.ppc, D);
  e.optional("PPcr", s.PPcr, s.PPcr, D);
  e.optional("PPcont", s.PPpen, s.PPcont, D);
  e.optional("PPpen", s.PPpen, s.PPpen, D);
  e.array("prett", s.prett, D);
  e.optional("pubsec", s.pubsec, s.pubsec, I);
  e.optional("region", s.region, s.region, I);
  e.array("ret", s.ret, I);
  e.optional("ri", s.ri, s.ri, G);
  e.optional("semp", s.semp, s.semp, I);
  e.optional("student", s.student, s.student, D);
  e.family("tax", s.tax, 7, D);
  e.array("taxagg", s.taxagg, D);
  e.optional("train_decis", s.training, s.train_decis, I);
  e.optional("training", s.training, s.training, I);
  e.optional("traintime", s.training, s.traintime, G);
  if (s.user_tax.present() && user_tax_count > 0) e.family("user_tax", s.user_tax, user_tax_count, G);
  e.optional("unempins", s.unempins, s.unempins, D);
  e.array("Val", s.Val, G);
  e.array("w", s.w, D);
  e.array("w2", s.w2, D);
  e.optional("wage_offer", s.wage_offer, s.wage_offer, I);
  e.optional("wage_offer2", s.wage_offer2, s.wage_offer2, D);
}

struct LongFileRun {
  std::optional<Export> e;
  std::optional<BlockedExport> blocked;
};

}  // namespace

// The files are independent: written side by side, a failure reported for
// the first failing file in the order listed.
AnalysisWork long_file_work(Job& job) {
  auto run = std::make_shared<LongFileRun>();
  AnalysisWork w;
  w.step([run, &job] {
    const PopulationStore& s = job.population;
    const fs::path directory = job.run.job_directory / "long_file";
    std::error_code ec;
    fs::create_directories(directory, ec);  // a failure shows at the first file
    run->e.emplace(Export{s, directory, s.unit_count, s.years_held,
                          job.options.SimulationFrameOptions(3), s.reference_period, {}});
    list_long_file_series(job, *run->e);
    run->blocked.emplace(*run->e);
  });
  w.phase([run] { return run->blocked->item_count(); },
          [run](int, std::int64_t item) { run->blocked->run(item); },
          [run] {
            run->blocked.reset();
            run->e.reset();
          });
  return w;
}

void write_long_file_microdata(Job& job) { run_analysis_work(long_file_work(job)); }
