#include "population/saved_population_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "population/population_defaults.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_files.h"
#include "population/saved_population_folds.h"
#include "population/saved_population_header.h"

namespace fs = std::filesystem;

namespace {

using Index = std::int64_t;

// How a file is read and what its failure does (see the header of the
// catalogue for the sections):
//   kCounted   always read; a text file that does not load fails the load
//              after the last file; a stream file follows the stream rules
//              (one that cannot be opened, read or ends early stops the run)
//   kHeldCounted  as kCounted, only when the array is held
//   kOptional  only when held; a file that does not load is passed over (a
//              stream file only when it cannot be opened)
//   kFold      always looked for; copied when held, else added into taxagg or w;
//              passed over as kOptional
//   kAdded     as kCounted, added into the array instead of copied
//   kOwnRule   a rule of the variable's own (Loader::load)
enum class Rule { kCounted, kHeldCounted, kOptional, kFold, kAdded, kOwnRule };

struct RuleEntry {
  std::string_view name;
  Rule rule;
};

using R = Rule;
constexpr RuleEntry kTextOrder[] = {
    {"death_age", R::kCounted},   {"donor", R::kCounted},          {"emig_age", R::kCounted},
    {"immig_age", R::kCounted},   {"immig_type", R::kOwnRule},     {"prec", R::kCounted},
    {"psnno", R::kCounted},       {"yrenter", R::kCounted},        {"inherit_age", R::kCounted},
    {"inherit_val", R::kCounted}, {"education", R::kOwnRule},      {"risky_r", R::kOwnRule},
    {"nk_psnno", R::kOwnRule},    {"age", R::kOwnRule},            {"alc_dy", R::kFold},
    {"ben", R::kOwnRule},         {"benagg", R::kCounted},         {"ben_unit", R::kCounted},
    {"comexcc", R::kCounted},     {"carer", R::kOptional},         {"comexhl", R::kCounted},
    {"comexhs", R::kCounted},     {"comexot", R::kCounted},        {"cons", R::kCounted},
    {"cons_ind", R::kOptional},   {"dppart", R::kOptional},        {"dlastate", R::kOptional},
    {"emp1", R::kCounted},        {"emp2", R::kCounted},           {"eqs", R::kCounted},
    {"ful_dy", R::kFold},         {"hlthstate", R::kHeldCounted},  {"hsgmd", R::kCounted},
    {"hsgmr", R::kCounted},       {"hsgrret", R::kCounted},        {"hsgtrans", R::kCounted},
    {"hsguret", R::kCounted},     {"hsgw", R::kCounted},           {"humcap", R::kCounted},
    {"ihr_dy", R::kFold},         {"ind_eff", R::kHeldCounted},    {"isa", R::kOwnRule},
    {"isr_dy", R::kFold},         {"labinc", R::kCounted},         {"leis", R::kCounted},
    {"na", R::kCounted},          {"net", R::kCounted},            {"nic", R::kCounted},
    {"ninvinc", R::kCounted},     {"nk", R::kCounted},             {"nk_all", R::kOwnRule},
    {"nkd_all", R::kOwnRule},     {"obw", R::kFold},               {"OPcont", R::kOwnRule},
    {"OPpen", R::kOwnRule},       {"OPpenb", R::kOwnRule},         {"parttr1", R::kOptional},
    {"parttr2", R::kOptional},    {"peninc", R::kCounted},         {"ppc", R::kCounted},
    {"PPcr", R::kOptional},       {"PPcont", R::kOwnRule},         {"PPpen", R::kOwnRule},
    {"PPpenb", R::kOwnRule},      {"prett", R::kCounted},          {"pubsec", R::kOptional},
    {"region", R::kOwnRule},      {"ret", R::kCounted},            {"ri", R::kOptional},
    {"semp", R::kOptional},       {"student", R::kOptional},       {"tax", R::kOwnRule},
    {"taxagg", R::kAdded},        {"tbc_dy", R::kFold},            {"training", R::kOptional},
    {"train_decis", R::kOptional}, {"traintime", R::kOptional},    {"unempins", R::kFold},
    {"user_tax", R::kOwnRule},    {"Val", R::kCounted},            {"vat_rr", R::kFold},
    {"vat_sr", R::kFold},         {"w", R::kAdded},                {"w2", R::kCounted},
    {"wage_offer", R::kOwnRule},
};
// educndage, isa_cont and wage_offer2 are read with the file before them.

// The stream form reads the per-row series and the three-index files first;
// nothing depends on the difference but which stop a broken set meets first.
constexpr std::string_view kStreamFirst[] = {
    "risky_r",   "nk_psnno",    "death_age",   "donor",   "emig_age", "immig_age", "immig_type",
    "prec",      "psnno",       "yrenter",     "inherit_age", "inherit_val", "education",
    "nk_all",    "nkd_all",     "tax",         "ben",     "user_tax", "age",       "alc_dy"};
constexpr std::string_view kStreamThen[] = {
    "benagg", "ben_unit", "carer", "comexcc", "comexhl", "comexhs", "comexot", "cons",
    "cons_ind", "dppart", "dlastate", "emp1", "emp2", "eqs", "ful_dy"};

Rule rule_of(std::string_view name) {
  for (const RuleEntry& e : kTextOrder)
    if (e.name == name) return e.rule;
  internal_error("no loading rule for " + std::string(name));
}

class Loader {
 public:
  Loader(Job& job, fs::path directory, const ReferencePopulationBounds& bounds)
      : job_(job),
        s_(job.population),
        directory_(std::move(directory)),
        form_(storage_form_of_flag(bounds.storage_flag)),
        saved_rows_(bounds.unit_count),
        saved_years_(bounds.saved_years()),
        first_year_(bounds.first_year) {}

  // The rows and years taken, once the store is sized.
  void set_copied(Index rows, Index years) {
    rows_ = std::max<Index>(rows, 0);
    years_ = std::max<Index>(years, 0);
  }

  void load_variables();
  void load_pension_files();
  // The stop of a counted text file that did not load, made after every file
  // has been read: the fixed line, then the first such file and its fault.
  void stop_if_failed() const {
    if (counted_failures_ == 0) return;
    std::vector<std::string> lines{"Error in loading population characteristics",
                                   "file \"" + first_failure_file_ + "\": " + first_failure_};
    if (counted_failures_ > 1)
      lines.push_back(format("and %d more files that did not load", counted_failures_ - 1));
    fatal_stop(std::move(lines));
  }

 private:
  bool text() const { return form_ == StorageForm::kText; }
  fs::path path(std::string_view name) const { return saved_file_path(directory_, name, form_); }
  std::string shown(const fs::path& p) const { return p.string(); }

  ReadOutcome read(const fs::path& p, Index rows, Index columns, Index slices = 1) {
    return no_folder(text() ? block_.read_text(p, rows, columns)
                            : block_.read_stream(p, rows, columns, slices),
                     p);
  }
  // A file whose count of values or slices comes from the job's settings,
  // not from the header: it may hold more of them than are read.
  ReadOutcome read_settings_slices(const fs::path& p, Index rows, Index columns, Index slices) {
    return no_folder(text() ? block_.read_text(p, rows, columns, false)
                            : block_.read_stream(p, rows, columns, slices, true),
                     p);
  }
  // A folder where a file belongs is refused at once, whatever the file's
  // rule: a file that may be missing is not missing then.
  ReadOutcome no_folder(ReadOutcome outcome, const fs::path& p) const {
    std::error_code ec;
    if (outcome == ReadOutcome::kMissing && fs::is_directory(p, ec)) refuse(outcome, p);
    return outcome;
  }
  // The stop of a file that is there but does not hold what the header
  // describes, and of a stream file that cannot be opened: the fixed line,
  // then the file and its fault.
  [[noreturn]] void refuse(ReadOutcome outcome, const fs::path& p) const {
    std::vector<std::string> lines;
    switch (outcome) {
      case ReadOutcome::kMissing:
        lines.push_back("unable to open saved population file \"" + shown(p) + "\"");
        lines.push_back(block_.problem());
        break;
      case ReadOutcome::kShort:
        lines.push_back("insufficient data in saved file");
        break;
      case ReadOutcome::kLong:
        lines.push_back("saved file holds more than popn_reference.dat describes");
        break;
      default:
        lines.push_back("generic error reading simulated output");
        break;
    }
    if (outcome != ReadOutcome::kMissing)
      lines.push_back("file \"" + shown(p) + "\": " + block_.problem());
    fatal_stop(std::move(lines));
  }
  // A counted read: the values are copied whatever a text file gave.
  void counted_read(const fs::path& p, Index rows, Index columns, Index slices = 1) {
    const ReadOutcome outcome = read(p, rows, columns, slices);
    if (outcome == ReadOutcome::kRead) return;
    if (!text()) refuse(outcome, p);
    if (counted_failures_++ == 0) {
      first_failure_file_ = shown(p);
      first_failure_ = block_.problem();
    }
  }
  // A read that may be passed over when the file is not there: true when its
  // values are to be used. A file that is there must hold its set's values.
  bool optional_read(const fs::path& p, Index rows, Index columns) {
    const ReadOutcome outcome = read(p, rows, columns);
    if (outcome == ReadOutcome::kRead) return true;
    if (outcome == ReadOutcome::kMissing) return false;
    refuse(outcome, p);
  }

  Index file_columns(const SavedVariable& v) const;
  SavedBlock block(const SavedVariable& v, Index slice = 1) const;
  void copy_rows(StoreVec& target, std::string_view name) const;
  void copy_into(const SavedVariable& v, bool add);
  void copy_slice(StoreArray3& target, Index slice, Index block_slice, std::string_view name) const;
  void check_slices(const StoreArray3& a, Index slices, const char* what, std::string_view name,
                    const char* source) const;

  void load(std::string_view name);
  void load_by_rule(const SavedVariable& v, Rule rule);
  void load_checked_text(const SavedVariable& v, std::initializer_list<const char*> lines);
  void load_education();
  void load_risky_return();
  void load_child_places();
  void load_age();
  void load_components(const SavedVariable& v, Index slices);
  void load_tax_outputs();
  void load_region();
  void load_isa();
  void load_wage_offer(const SavedVariable& v);
  void load_pension_family_file(const SavedVariable& v);

  Job& job_;
  PopulationStore& s_;
  fs::path directory_;
  StorageForm form_;
  Index saved_rows_;   // N
  Index saved_years_;  // year columns of every per-year file
  int first_year_;     // F
  Index rows_ = 0;     // unit_count
  Index years_ = 0;    // C
  int counted_failures_ = 0;
  std::string first_failure_file_, first_failure_;
  SavedFileBlock block_;
};

Index Loader::file_columns(const SavedVariable& v) const {
  switch (v.section) {
    case SavedSection::kPerRow:
    case SavedSection::kFirstColumn:
      return 1;
    case SavedSection::kFixedColumns:
      if (v.array2 == &PopulationStore::nk_psnno) return job_.settings.child_place_count;
      return v.array2 == &PopulationStore::educndage ? 4 : 5;
    default:
      return saved_years_;
  }
}

SavedBlock Loader::block(const SavedVariable& v, Index slice) const {
  const Index columns = file_columns(v);
  const Index used = v.section == SavedSection::kFixedColumns ? columns
                     : v.section == SavedSection::kFirstColumn ? 1
                                                               : years_;
  return {block_.data() + saved_rows_ * columns * (slice - 1), saved_rows_, rows_, used};
}

void Loader::copy_rows(StoreVec& target, std::string_view name) const {
  if (rows_ > target.extent(1))
    fatal_stop({format("the saved %.*s of %lld rows does not fit the population in memory of "
                       "%lld rows",
                       static_cast<int>(name.size()), name.data(), static_cast<long long>(rows_),
                       static_cast<long long>(target.extent(1))),
                "expected a population in memory with room for the saved rows"});
  if (rows_ > 0) std::copy_n(block_.data(), rows_, &target(1));
}

void Loader::copy_into(const SavedVariable& v, bool add) {
  if (!block_.data()) return;  // a counted text file too small to be read
  if (v.vec) {
    copy_rows(s_.*v.vec, v.name);
  } else if (add) {
    add_saved_block(block(v), s_.*v.array2, v.name);
  } else {
    copy_saved_block(block(v), s_.*v.array2, v.name);
  }
}

void Loader::copy_slice(StoreArray3& target, Index slice, Index block_slice,
                        std::string_view name) const {
  if (rows_ > target.extent(1) || years_ > target.extent(2) || slice > target.extent(3))
    fatal_stop({format("the saved %.*s of %lld rows and %lld years does not fit the population in "
                       "memory (%lld rows, %lld years)",
                       static_cast<int>(name.size()), name.data(), static_cast<long long>(rows_),
                       static_cast<long long>(years_), static_cast<long long>(target.extent(1)),
                       static_cast<long long>(target.extent(2))),
                "expected a population in memory with room for the saved rows and years"});
  if (rows_ <= 0 || !block_.data()) return;
  const double* from = block_.data() + saved_rows_ * saved_years_ * (block_slice - 1);
  for (Index year = 1; year <= years_; ++year)
    std::copy_n(from + saved_rows_ * (year - 1), rows_, &target(1, year, slice));
}

// A store allocated earlier under other options may hold another number of
// slices than the set: no slice is stored outside the array, none taken from
// beyond the values read.
void Loader::check_slices(const StoreArray3& a, Index slices, const char* what,
                          std::string_view name, const char* source) const {
  if (a.extent(3) == slices) return;
  fatal_stop({format("the population in memory holds %lld %s in %.*s, but %s gives %lld",
                     static_cast<long long>(a.extent(3)), what, static_cast<int>(name.size()),
                     name.data(), source, static_cast<long long>(slices)),
              "expected a population in memory allocated under the job's options"});
}

void Loader::load_by_rule(const SavedVariable& v, Rule rule) {
  const bool held = saved_variable_held(v, s_);
  const fs::path p = path(v.name);
  switch (rule) {
    case Rule::kHeldCounted:
      if (!held) return;
      [[fallthrough]];
    case Rule::kCounted:
    case Rule::kAdded:
      counted_read(p, saved_rows_, file_columns(v));
      copy_into(v, rule == Rule::kAdded);
      return;
    case Rule::kOptional:
      if (held && optional_read(p, saved_rows_, file_columns(v))) copy_into(v, false);
      return;
    case Rule::kFold:
      if (!optional_read(p, saved_rows_, file_columns(v))) return;
      if (held) {
        copy_into(v, false);
      } else {
        add_saved_block(block(v), *fold_receiver(s_, v.name), v.name);
      }
      return;
    case Rule::kOwnRule:
      internal_error(std::string("no rule of its own for ") + v.name);
  }
}

// immig_type and education: a text file that is not there stops at once.
void Loader::load_checked_text(const SavedVariable& v, std::initializer_list<const char*> lines) {
  const fs::path p = path(v.name);
  const ReadOutcome outcome = read(p, saved_rows_, file_columns(v));
  if (outcome != ReadOutcome::kRead) {
    // Their own lines say the data lack the variable: a file that is there
    // but disagrees with its header is refused as any other.
    if (!text() || outcome != ReadOutcome::kMissing) refuse(outcome, p);
    std::vector<std::string> shown_lines(lines.begin(), lines.end());
    shown_lines.push_back("file \"" + shown(p) + "\": " + block_.problem());
    fatal_stop(std::move(shown_lines));
  }
  copy_into(v, false);
}

void Loader::load_education() {
  if (!s_.education.present()) return;
  load_checked_text(saved_variable("education"),
                    {"education not included in data for reference population",
                     "need to omit education from analysis or project from data",
                     "that includes education status."});
  load_by_rule(saved_variable("educndage"), Rule::kCounted);
}

void Loader::load_risky_return() {
  const fs::path p = path("risky_r");
  counted_read(p, saved_years_, 1);
  if (years_ <= 0 || !block_.data()) return;
  Vec1<double>& series = job_.derived.MacroYearSeries(1);
  const int first_series_year = job_.derived.first_series_year;
  const Index first = static_cast<Index>(first_year_) - first_series_year + 1;
  if (first < 1 || first + years_ - 1 > series.size())
    fatal_stop({format("the saved risky returns of %d to %lld in \"%s\" lie outside the job's "
                       "risky-return series of %d to %lld",
                       first_year_, static_cast<long long>(first_year_ + years_ - 1),
                       shown(p).c_str(), first_series_year,
                       static_cast<long long>(first_series_year + series.size() - 1)),
                "expected a saved population within the years of the job's series"});
  std::copy_n(block_.data(), years_, &series(first));
}

void Loader::load_child_places() {
  if (!s_.nk_psnno.present()) return;
  const SavedVariable& v = saved_variable("nk_psnno");
  const Index places = file_columns(v);
  if (s_.nk_psnno.extent(2) > places)
    fatal_stop({format("the population in memory holds %lld child places in nk_psnno, but "
                       "child_place_count is %lld",
                       static_cast<long long>(s_.nk_psnno.extent(2)),
                       static_cast<long long>(places)),
                "expected a population in memory allocated under the job's options"});
  const fs::path p = path(v.name);
  // The stream file as child places of saved_rows_ values each, so that its
  // length must agree with the header's rows whatever the places.
  const ReadOutcome outcome = no_folder(text() ? block_.read_text(p, saved_rows_, places, false)
                                               : block_.read_stream(p, saved_rows_, 1, places, true),
                                        p);
  if (outcome == ReadOutcome::kRead) {
    copy_saved_block({block_.data(), saved_rows_, rows_, s_.nk_psnno.extent(2)}, s_.nk_psnno,
                     v.name);
    return;
  }
  // Fewer places than the job's (or none in a text set) leave every place 0.
  const bool zero_fill = outcome == ReadOutcome::kShort ||
                         (text() && outcome == ReadOutcome::kMissing);
  if (!zero_fill) refuse(outcome, p);
  s_.nk_psnno.fill(0.0);
}

void Loader::load_age() {
  load_by_rule(saved_variable("age"), Rule::kCounted);
  // The birth-cohort position from the first year present: the birth year
  // (calendar year of column y less the age) placed linearly between the
  // lowest cohort birth year (element 11, position 1) and the highest
  // (element 10, position element 12).
  const OptionRecord& sf = job_.options.SimulationFrameOptions;
  const int reference_period = s_.reference_period;
  for (Index row = 1; row <= rows_; ++row) {
    for (Index year = 1; year <= years_; ++year) {
      const double age = s_.age(row, year);
      if (!(age > 0.5)) continue;
      if (sf(12) > 1.5) {
        const double x = (static_cast<double>(year - reference_period) + sf(3) - age - sf(11)) /
                             (sf(10) - sf(11)) * (sf(12) - 1.0) +
                         1.0;
        s_.bcohort(row) = std::min(sf(12), std::max(1.0, x));
      } else {
        s_.bcohort(row) = 1.0;
      }
      break;
    }
  }
}

// ben, tax (7 components) and nk_all, nkd_all (child groups): one text file
// per slice, each counted; one stream file of every slice.
void Loader::load_components(const SavedVariable& v, Index slices) {
  StoreArray3& target = s_.*v.array3;
  if (text()) {
    for (Index slice = 1; slice <= slices; ++slice) {
      counted_read(saved_slice_path(directory_, v.name, static_cast<int>(slice)), saved_rows_,
                   saved_years_);
      copy_slice(target, slice, 1, v.name);
    }
    return;
  }
  const fs::path p = path(v.name);
  // ben and tax hold exactly 7 components; a set may hold more child groups
  // than the job reads.
  const bool groups = v.array3 != &PopulationStore::ben && v.array3 != &PopulationStore::tax;
  const ReadOutcome outcome = groups ? read_settings_slices(p, saved_rows_, saved_years_, slices)
                                     : read(p, saved_rows_, saved_years_, slices);
  if (outcome != ReadOutcome::kRead) refuse(outcome, p);
  for (Index slice = 1; slice <= slices; ++slice) copy_slice(target, slice, slice, v.name);
}

void Loader::load_tax_outputs() {
  if (!s_.user_tax.present()) return;
  const OptionRecord& pp = job_.options.PolicyParameters;
  const int outputs = nint(pp(13) - pp(12));
  if (outputs <= 0) fatal_stop({"problem in loading user_tax input - contact TOVEK for support"});
  check_slices(s_.user_tax, outputs, "further tax outputs", "user_tax",
               "PolicyParameters elements 13 and 12");
  StoreArray3& a = s_.user_tax;
  const Index slice_size = a.extent(1) * a.extent(2);
  if (text()) {
    // A slice that does not load is 0 throughout; the load goes on.
    // A slice that is not there is 0 throughout; the load goes on.
    for (int slice = outputs; slice >= 1; --slice) {
      const fs::path p = saved_slice_path(directory_, "user_tax", slice);
      const ReadOutcome outcome = read(p, saved_rows_, saved_years_);
      if (outcome == ReadOutcome::kRead) {
        copy_slice(a, slice, 1, "user_tax");
      } else if (outcome != ReadOutcome::kMissing) {
        refuse(outcome, p);
      } else if (slice_size > 0) {
        std::fill_n(&a(1, 1, slice), slice_size, 0.0);
      }
    }
    return;
  }
  const fs::path p = path("user_tax");
  const ReadOutcome outcome = read_settings_slices(p, saved_rows_, saved_years_, outputs);
  if (outcome != ReadOutcome::kRead && outcome != ReadOutcome::kShort) refuse(outcome, p);
  // Fewer slices than the job's further outputs leave every slice 0.
  if (outcome != ReadOutcome::kRead) {
    a.fill(0.0);
    return;
  }
  for (int slice = 1; slice <= outputs; ++slice) copy_slice(a, slice, slice, "user_tax");
}

void Loader::load_region() {
  const SavedVariable& v = saved_variable("region");
  const fs::path p = path(v.name);
  const ReadOutcome outcome = read(p, saved_rows_, saved_years_);
  if (outcome == ReadOutcome::kRead) {
    copy_into(v, false);
    return;
  }
  // A region file that is there must load; only a set without one is put in
  // region 1.
  if (outcome != ReadOutcome::kMissing) refuse(outcome, p);
  job_.warnings.append_warning(131);
  job_.console().line("reference data do not include region of residence");
  job_.console().line("region of residence set to 1 in loaded data");
  check_saved_block_fits({block_.data(), saved_rows_, rows_, years_}, s_.region, v.name);
  for (Index year = 1; year <= years_; ++year)
    for (Index row = 1; row <= rows_; ++row) s_.region(row, year) = 1.0;
}

void Loader::load_isa() {
  const SavedVariable& isa = saved_variable("isa");
  const bool held = s_.isa.present();
  if (!optional_read(path(isa.name), saved_rows_, saved_years_)) return;
  if (!held) {
    add_saved_block(block(isa), s_.w, isa.name);
    return;
  }
  copy_into(isa, false);
  load_by_rule(saved_variable("isa_cont"), Rule::kCounted);
}

// A stream file that is missing is passed over; a text file is counted.
void Loader::load_wage_offer(const SavedVariable& v) {
  if (text()) {
    load_by_rule(v, Rule::kCounted);
  } else if (optional_read(path(v.name), saved_rows_, saved_years_)) {
    copy_into(v, false);
  }
}

void Loader::load_pension_family_file(const SavedVariable& v) {
  const PensionFileRoute route = route_pension_family_file(job_, v.name);
  if (!route.target) return;  // dropped, so not read
  if (!optional_read(path(v.name), saved_rows_, saved_years_)) return;
  if (route.add) {
    add_saved_block(block(v), *route.target, v.name);
  } else {
    copy_saved_block(block(v), *route.target, v.name);
  }
}

void Loader::load(std::string_view name) {
  const SavedVariable& v = saved_variable(name);
  if (name == "immig_type") {
    if (s_.immig_type.present())
      load_checked_text(v, {"if wish to distinguish immigrants by region of origin",
                            "then regions must be identified in simulation base"});
  } else if (name == "education") {
    load_education();
  } else if (name == "risky_r") {
    load_risky_return();
  } else if (name == "nk_psnno") {
    load_child_places();
  } else if (name == "age") {
    load_age();
  } else if (name == "ben" || name == "tax") {
    load_components(v, 7);
  } else if (name == "nk_all" || name == "nkd_all") {
    if (!saved_variable_held(v, s_)) return;
    const int groups = job_.settings.child_group_count;
    check_slices(s_.*v.array3, groups, "child groups", name, "child_group_count");
    load_components(v, groups);
  } else if (name == "user_tax") {
    load_tax_outputs();
  } else if (name == "region") {
    load_region();
  } else if (name == "isa") {
    load_isa();
  } else if (name == "wage_offer") {
    if (!s_.wage_offer.present()) return;
    load_wage_offer(v);
    if (s_.wage_offer2.present()) load_wage_offer(saved_variable("wage_offer2"));
  } else if (name.substr(0, 2) == "OP" || name.substr(0, 2) == "PP") {
    if (name == "PPcr") {
      load_by_rule(v, Rule::kOptional);
    } else {
      load_pension_family_file(v);
    }
  } else {
    load_by_rule(v, rule_of(name));
  }
}

void Loader::load_variables() {
  if (text()) {
    for (const RuleEntry& e : kTextOrder) load(e.name);
    return;
  }
  for (std::string_view name : kStreamFirst) load(name);
  for (std::string_view name : kStreamThen) load(name);
  bool after_ful_dy = false;
  for (const RuleEntry& e : kTextOrder) {
    if (after_ful_dy && e.name != "nk_all" && e.name != "nkd_all" && e.name != "tax" &&
        e.name != "user_tax")
      load(e.name);
    if (e.name == "ful_dy") after_ful_dy = true;
  }
}

// cp1, cp2 and cpinc: copied when held; otherwise cp1 and cp2 become pension
// income and wealth. A file that is not there is passed over; one that is
// there must hold the set's values.
void Loader::load_pension_files() {
  for (const char* name : {"cp1", "cp2", "cpinc"}) {
    const SavedVariable& v = saved_variable(name);
    const fs::path p = path(name);
    const ReadOutcome outcome = read(p, saved_rows_, saved_years_);
    if (outcome == ReadOutcome::kMissing) continue;
    if (outcome != ReadOutcome::kRead) refuse(outcome, p);
    if (saved_variable_held(v, s_)) {
      copy_into(v, false);
    } else if (v.array2 != &PopulationStore::cpinc) {
      convert_pension_file(job_, block(v), v.array2 == &PopulationStore::cp1);
    }
  }
}

// The header must describe files a reader can take apart.
void check_header(const ReferencePopulationBounds& b, const fs::path& directory) {
  const std::string file = (directory / kReferenceBoundsFileName).string();
  if (b.unit_count < 0)
    fatal_stop({format("\"%s\" gives %d units on line 2", file.c_str(), b.unit_count),
                "expected a unit count of 0 or more"});
  if (b.saved_years() < 0)
    fatal_stop({format("\"%s\" gives the first year %d and the last year %d", file.c_str(),
                       b.first_year, b.last_year),
                "expected a last year held no earlier than the year before the first"});
}

void check_first_simulated_year_held(const ReferencePopulationBounds& bounds, const fs::path& directory,
                                     int first_simulated_year) {
  if (first_simulated_year - bounds.first_year + 1 < 1)
    fatal_stop({format("the saved population in \"%s\" starts in %d, after the first simulated "
                       "year %d",
                       directory.string().c_str(), bounds.first_year, first_simulated_year),
                "expected a saved population that holds the first simulated year or earlier "
                "years (SimulationFrameOptions element 3)"});
}

}  // namespace

ReferencePopulationBounds check_saved_population_frame(const Job& job, const fs::path& directory) {
  const ReferencePopulationBounds bounds = read_reference_population_bounds(directory);
  check_header(bounds, directory);
  const int first_simulated_year = nint(job.options.SimulationFrameOptions(3));
  check_first_simulated_year_held(bounds, directory, first_simulated_year);
  // The simulation starts from the saved year it first simulates: a set
  // that ends before it leaves every unit without a starting state.
  if (first_simulated_year > bounds.last_year)
    fatal_stop({format("the saved population in \"%s\" holds the years %d to %d (%s), and the first "
                       "simulated year %d is after its last",
                       directory.string().c_str(), bounds.first_year, bounds.last_year,
                       kReferenceBoundsFileName, first_simulated_year),
                bounds.saved_years() < 1
                    ? std::string("expected a saved population that holds at least the first simulated year")
                    : format("expected a first simulated year (SimulationFrameOptions element 3) from %d to %d",
                             bounds.first_year, bounds.last_year)});
  return bounds;
}

int saved_years_copied(const Job& job, int first_year, int last_year) {
  const int last_projected_year =
      nint(job.options.SimulationFrameOptions(3)) + job.population.projection_years - 1;
  return std::max(std::min(last_projected_year, last_year) - first_year + 1, 0);
}

void load_saved_population(Job& job, const fs::path& directory, int& saved_unit_count,
                           int& saved_last_year, std::optional<int> maximum_rows) {
  const ReferencePopulationBounds bounds = read_reference_population_bounds(directory);
  check_header(bounds, directory);
  saved_unit_count = bounds.unit_count;
  saved_last_year = bounds.last_year;
  job.settings.loaded_reference_year = bounds.reference_year;
  job.settings.loaded_cross_section_year = bounds.cross_section_year;

  // Sizes. population_size is read only now, for a caller that passed it as
  // saved_unit_count.
  PopulationStore& s = job.population;
  const int first_simulated_year = nint(job.options.SimulationFrameOptions(3));
  const int years_copied = saved_years_copied(job, bounds.first_year, bounds.last_year);
  s.unit_count = std::max(std::min(bounds.unit_count, job.settings.population_size), 0);

  // The store: saved column y goes into store column y.
  if (!population_in_memory(job)) {
    s.reference_period = first_simulated_year - bounds.first_year + 1;
    check_first_simulated_year_held(bounds, directory, first_simulated_year);
    s.years_held = s.reference_period + std::max(0, s.projection_years - 1);
    const int rows = maximum_rows.value_or(s.unit_count);
    allocate_population_characteristics(job, rows, s.years_held);
    initialise_simulated_characteristics(job, 3, rows);
  } else {
    const int store_first_year = first_simulated_year - s.reference_period + 1;
    if (store_first_year != bounds.first_year)
      fatal_stop({format("the saved population in \"%s\" starts in %d, but the population in "
                         "memory starts in %d",
                         directory.string().c_str(), bounds.first_year, store_first_year),
                  "expected a saved population whose first year is the first year held"});
  }
  if (s.unit_count > s.cons.extent(1) || years_copied > s.years_held)
    fatal_stop({format("the saved population in \"%s\" gives %d rows and %d years to load,",
                       directory.string().c_str(), s.unit_count, std::max(years_copied, 0)),
                format("but the population in memory has room for %lld rows and %d years",
                       static_cast<long long>(s.cons.extent(1)), s.years_held)});

  Loader loader(job, directory, bounds);
  loader.set_copied(s.unit_count, years_copied);
  loader.load_variables();
  loader.load_pension_files();
  loader.stop_if_failed();
}
