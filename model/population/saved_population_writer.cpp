#include "population/saved_population_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/binary_reals.h"
#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/nint.h"
#include "core/ordered_parallel_for.h"
#include "core/text.h"
#include "innovations/innovation_files.h"
#include "numerics/csv_table.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_header.h"
#include "population/saved_population_key.h"

namespace fs = std::filesystem;

namespace {

using Index = std::int64_t;

struct SaveFrame {
  fs::path directory;
  StorageForm form;
  Index rows;          // R = unit_count
  Index years;         // Y = years_held
  Index first_series;  // position in risky_r of the first year held
  int child_groups;    // child_group_count
  int tax_outputs;     // NT at saving
};

// Rows 1..rows, columns 1..columns and slices first..first+slices-1 of a
// column-major array, row index fastest, appended to `out`.
template <typename A>
void gather(const A& a, Index rows, Index columns, Index first_slice, Index slices,
            std::vector<double>& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(rows * columns * slices));
  if (rows <= 0) return;
  for (Index slice = first_slice; slice < first_slice + slices; ++slice) {
    for (Index column = 1; column <= columns; ++column) {
      const double* from;
      if constexpr (A::rank == 1) {
        from = &a(1);
      } else if constexpr (A::rank == 2) {
        from = &a(1, column);
      } else {
        from = &a(1, column, slice);
      }
      out.insert(out.end(), from, from + rows);
    }
  }
}

// The section shapes each form writes, rows x columns x slices, for the check
// made before anything is written and for the copies.
struct Shape {
  Index rows, columns, slices;
};

Index extent_of(const SavedVariable& v, const PopulationStore& s, std::size_t dim) {
  if (v.vec) return dim == 1 ? (s.*v.vec).extent(1) : 1;
  if (v.array2) return dim <= 2 ? (s.*v.array2).extent(dim) : 1;
  return (s.*v.array3).extent(dim);
}

// What the stream file holds, or (text form) what one slice file holds.
Shape section_shape(const SavedVariable& v, const PopulationStore& s, const SaveFrame& f) {
  const bool stream = f.form == StorageForm::kStream;
  switch (v.section) {
    case SavedSection::kPerRow:
    case SavedSection::kFirstColumn:
      return {f.rows, 1, 1};
    case SavedSection::kRiskyReturn:
      return {f.years, 1, 1};
    case SavedSection::kFixedColumns:
      return {f.rows, extent_of(v, s, 2), 1};
    case SavedSection::kYears:
      return {f.rows, f.years, 1};
    // Arrays whose every column is saved hold the years held (the store
    // allocates them so); their files take exactly those columns, the years
    // of the header, which every reader takes: a file never holds more year
    // columns than its header describes.
    case SavedSection::kAllColumns:
      return {f.rows, f.years, 1};
    case SavedSection::kSevenSlices:
      return {f.rows, f.years, stream ? extent_of(v, s, 3) : 1};
    case SavedSection::kChildGroups:
      return {f.rows, f.years, stream ? extent_of(v, s, 3) : 1};
    case SavedSection::kTaxOutputs:
      return {f.rows, f.years, stream ? extent_of(v, s, 3) : 1};
  }
  return {0, 0, 0};
}

// The number of text files of a variable.
int text_slice_count(const SavedVariable& v, const SaveFrame& f) {
  switch (v.section) {
    case SavedSection::kSevenSlices:
      return 7;
    case SavedSection::kChildGroups:
      return f.child_groups;
    case SavedSection::kTaxOutputs:
      return std::max(f.tax_outputs, 0);
    default:
      return 1;
  }
}

// Every section must lie inside its array; the store allocates its arrays so
// that they do, so a section outside is a broken invariant, found before the
// first file is written.
void check_sections_in_store(const PopulationStore& s, const SaveFrame& f) {
  for (const SavedVariable& v : saved_population_catalogue()) {
    if (v.section == SavedSection::kRiskyReturn || !saved_variable_held(v, s)) continue;
    const Shape shape = section_shape(v, s, f);
    Index slices = shape.slices;
    if (f.form == StorageForm::kText) slices = text_slice_count(v, f);
    const bool fits = shape.rows <= extent_of(v, s, 1) && shape.columns <= extent_of(v, s, 2) &&
                      (slices == 0 || slices <= extent_of(v, s, 3)) &&
                      (v.section != SavedSection::kFirstColumn || extent_of(v, s, 2) >= 1);
    if (!fits)
      internal_error(format("the saved section of %s (%lld rows, %lld columns, %lld slices) lies "
                            "outside its array of %lld x %lld x %lld",
                            v.name, static_cast<long long>(shape.rows),
                            static_cast<long long>(shape.columns), static_cast<long long>(slices),
                            static_cast<long long>(extent_of(v, s, 1)),
                            static_cast<long long>(extent_of(v, s, 2)),
                            static_cast<long long>(extent_of(v, s, 3))));
  }
}

}  // namespace

void check_saved_population_years(const Job& job, const ReferencePopulationBounds& b,
                                  int years_held) {
  if (b.saved_years() == years_held) return;
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  fatal_stop({format("cannot save the population: SimulationFrameOptions elements 3 (%g) and 4 "
                     "(%g) give popn_reference.dat the years %d to %d,",
                     sf(3), sf(4), b.first_year, b.last_year),
              format("but the population holds the %d years %d to %d; expected whole-number "
                     "elements 3 and 4, element 4 at least 1",
                     years_held, b.first_year, b.first_year + years_held - 1)});
}

namespace {

void check_risky_return_covers_years(const Job& job, const ReferencePopulationBounds& b,
                                     const SaveFrame& f) {
  if (f.years <= 0) return;
  const Vec1<double>& series = job.derived.MacroYearSeries(1);
  const Index last = f.first_series + f.years - 1;
  if (f.first_series >= 1 && last <= series.size()) return;
  const int first_series_year = job.derived.first_series_year;
  fatal_stop({format("cannot save the population: the risky-return series holds the years %d to "
                     "%lld,",
                     first_series_year,
                     static_cast<long long>(first_series_year + series.size() - 1)),
              format("but the population holds the years %d to %d; expected a series over every "
                     "year held",
                     b.first_year, b.first_year + static_cast<int>(f.years) - 1)});
}

void write_header(ReplacementPath& file, const ReferencePopulationBounds& b) {
  std::error_code ignored;
  fs::remove(file.temporary(), ignored);
  errno = 0;
  std::ofstream out(file.temporary(), std::ios::binary | std::ios::trunc);
  if (!out) {
    const int reason = errno;
    stop_on_file({"error writing CSV file", "could not open \"" + file.target().string() + "\"."},
                 file.target().string(), reason);
  }
  out << reference_population_bounds_text(b);
  out.close();
  if (out.fail()) {
    const int reason = errno;
    stop_on_file({"error writing CSV file", "could not write \"" + file.target().string() + "\"."},
                 file.target().string(), reason);
  }
}

void write_stream_file(ReplacementPath& file, const double* values, std::size_t count) {
  std::error_code ignored;
  fs::remove(file.temporary(), ignored);
  errno = 0;
  std::ofstream out(file.temporary(), std::ios::binary | std::ios::trunc);
  if (!out) {
    const int reason = errno;
    stop_on_file({"error opening file to write simulated output"}, file.target().string(), reason);
  }
  const bool written = write_reals_le(out, values, count);
  out.close();
  if (!written || out.fail()) {
    const int reason = errno;
    stop_on_file({"error writing simulated output to file"}, file.target().string(), reason);
  }
}

void write_text_file(ReplacementPath& file, const std::vector<double>& values, Index rows,
                     Index columns, const SavedVariable& v, CsvBuffer& buffer) {
  buffer.values.resize(rows, columns);
  std::copy(values.begin(), values.end(), buffer.values.data());
  buffer.row_count = static_cast<std::int32_t>(rows);
  buffer.column_count = static_cast<std::int32_t>(columns);
  std::optional<int> digits;
  if (v.significant_digits > 0) digits = v.significant_digits;
  write_table_csv_unplaced(buffer, file, v.format_code, digits);
}

// The values of one file: the whole stream section, or text slice `slice`.
void gather_section(const Job& job, const SavedVariable& v, const SaveFrame& f, const Shape& shape,
                    Index slice, std::vector<double>& out) {
  const PopulationStore& s = job.population;
  if (v.section == SavedSection::kRiskyReturn) {
    const double* from = shape.rows > 0 ? &job.derived.MacroYearSeries(1)(f.first_series) : nullptr;
    out.assign(from, from + shape.rows);
  } else if (v.vec) {
    gather(s.*v.vec, shape.rows, 1, 1, 1, out);
  } else if (v.array2) {
    gather(s.*v.array2, shape.rows, shape.columns, 1, 1, out);
  } else {
    gather(s.*v.array3, shape.rows, shape.columns, slice, shape.slices, out);
  }
}

// The start of a stream section that lies in one piece in its array (rows
// 1..R of a column-major array whose rows in use fill it, or the first
// column), so that it is written straight from the store; null when it must
// be gathered.
const double* contiguous_section(const PopulationStore& s, const SavedVariable& v,
                                 const Shape& shape) {
  if (shape.rows <= 0) return nullptr;
  if (v.vec) return &(s.*v.vec)(1);
  if (v.array2) {
    const auto& a = s.*v.array2;
    return shape.columns == 1 || shape.rows == a.extent(1) ? &a(1, 1) : nullptr;
  }
  const auto& a = s.*v.array3;
  if (shape.rows != a.extent(1) && shape.columns * shape.slices > 1) return nullptr;
  if (shape.columns != a.extent(2) && shape.slices > 1) return nullptr;
  return &a(1, 1, 1);
}

// One file of the set: its variable, the text slice it holds (1 in the
// stream form and for a text variable of one file) and its replacement,
// complete under its temporary name before any file is renamed into place.
struct SetFile {
  const SavedVariable* variable;
  Index slice;
  std::unique_ptr<ReplacementPath> path;
};

// The files of the set in writing order.
std::vector<SetFile> files_of_set(const PopulationStore& s, const SaveFrame& f,
                                  bool with_child_places) {
  std::vector<SetFile> files;
  for (const SavedVariable& v : saved_population_catalogue()) {
    if (!with_child_places && v.array2 == &PopulationStore::nk_psnno) continue;
    if (!saved_variable_held(v, s)) continue;
    if (f.form == StorageForm::kStream || !v.array3) {
      files.push_back({&v, 1, std::make_unique<ReplacementPath>(
                                  saved_file_path(f.directory, v.name, f.form))});
      continue;
    }
    for (int slice = 1; slice <= text_slice_count(v, f); ++slice)
      files.push_back(
          {&v, slice, std::make_unique<ReplacementPath>(saved_slice_path(f.directory, v.name, slice))});
  }
  return files;
}

// A thread's working areas, sized by the largest file it writes and kept for
// the others.
struct FileScratch {
  std::vector<double> values;
  CsvBuffer buffer;
};

void write_set_file(const Job& job, const SaveFrame& f, SetFile& file, FileScratch& scratch) {
  const SavedVariable& v = *file.variable;
  const Shape shape = section_shape(v, job.population, f);
  if (f.form == StorageForm::kStream) {
    const std::size_t count = static_cast<std::size_t>(shape.rows * shape.columns * shape.slices);
    if (v.section != SavedSection::kRiskyReturn) {
      if (const double* from = contiguous_section(job.population, v, shape)) {
        write_stream_file(*file.path, from, count);
        return;
      }
    }
    gather_section(job, v, f, shape, 1, scratch.values);
    write_stream_file(*file.path, scratch.values.data(), scratch.values.size());
    return;
  }
  gather_section(job, v, f, shape, file.slice, scratch.values);
  write_text_file(*file.path, scratch.values, shape.rows, shape.columns, v, scratch.buffer);
}

// The files are independent, so they are written in parallel, each thread
// with its own working areas; a failure is the first a serial write meets.
void write_set_files(const Job& job, const SaveFrame& f, std::vector<SetFile>& files) {
  std::vector<FileScratch> scratch(static_cast<std::size_t>(max_threads()));
  parallel_for_first_failure_in_order(
      0, static_cast<std::int64_t>(files.size()), [&](int thread_id, std::int64_t file_idx) {
        write_set_file(job, f, files[static_cast<std::size_t>(file_idx)],
                       scratch[static_cast<std::size_t>(thread_id)]);
      });
}

// Puts a written set in place. The earlier header is set aside first and the
// new one renamed last, so popn_reference.dat never stands beside files of
// another set: a kill between the two leaves no header, which every reader
// refuses ("unable to open file that records reference population bounds"),
// never a mix that reads as a population. The aside copy is a temporary that
// the next write into the folder removes.
void place_set(const fs::path& directory, std::vector<SetFile>& files, ReplacementPath& header,
               const SavedPopulationSaveProbe& probe) {
  int rename_index = 0;
  auto reached = [&] {
    if (probe) probe(rename_index);
    ++rename_index;
  };
  ReplacementPath earlier(directory / (std::string(kReferenceBoundsFileName) + ".earlier"));
  reached();
  std::error_code ec;
  fs::rename(header.target(), earlier.temporary(), ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    stop_on_file({"error writing simulated output to file",
                  "the earlier popn_reference.dat could not be set aside"},
                 header.target().string(), ec.value());
  for (SetFile& file : files) {
    reached();
    errno = 0;
    if (!file.path->commit())
      stop_on_file({"error writing simulated output to file",
                    "the folder holds no complete saved population now (its header is written "
                    "last)"},
                   file.path->target().string(), errno);
  }
  reached();
  errno = 0;
  if (!header.commit())
    stop_on_file({"error writing CSV file", "could not write \"" + header.target().string() + "\"."},
                 header.target().string(), errno);
}

// The key beside the set, one line per file written: the variable files
// have no header of their own, so this is where an analyst reads what each
// holds. It follows the set's header, so a set in place always has its key;
// a failure here leaves the set whole and stops.
void write_variables_key(const fs::path& directory, const std::vector<SetFile>& files,
                         StorageForm form) {
  std::vector<SavedFileEntry> entries;
  entries.reserve(files.size());
  for (const SetFile& file : files) {
    const bool sliced = form == StorageForm::kText && file.variable->array3 != nullptr;
    entries.push_back({file.variable, file.path->target().filename().string(),
                       sliced ? static_cast<int>(file.slice) : 0});
  }
  const std::string text = variables_key_text(entries, form);
  FileReplacement key(directory / kVariablesKeyFileName);
  errno = 0;
  if (!key.open())
    stop_on_file({"error writing CSV file", "could not open \"" + key.target().string() + "\"."},
                 key.target().string(), errno);
  key.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  errno = 0;
  if (!key.commit())
    stop_on_file({"error writing CSV file", "could not write \"" + key.target().string() + "\"."},
                 key.target().string(), errno);
}

}  // namespace

void write_saved_population(Job& job, const ReferencePopulationBounds& bounds,
                            bool with_child_places, const SavedPopulationSaveProbe& probe) {
  const PopulationStore& s = job.population;
  SaveFrame f;
  f.directory = job.run.job_directory;
  f.form = storage_form_of_flag(bounds.storage_flag);
  f.rows = std::max(s.unit_count, 0);
  f.years = std::max(s.years_held, 0);
  f.first_series = static_cast<Index>(bounds.first_year) - job.derived.first_series_year + 1;
  f.child_groups = job.settings.child_group_count;
  f.tax_outputs = nint(job.options.PolicyParameters(13) - job.options.PolicyParameters(12));

  check_risky_return_covers_years(job, bounds, f);
  check_sections_in_store(s, f);
  // The job saves its draws after its population: the earlier run's draws go
  // first, so that a save of the draws that fails (a full disk) or never
  // comes (a kill) leaves the new population beside no draws, never beside
  // the earlier run's.
  if (job.settings.health_innovations_on == 1 && job.run.mpi_rank == 0)
    withdraw_stored_innovations(f.directory);

  // The header is written first and put in place last; a failure while the
  // files are written (a full disk) removes every temporary, so the earlier
  // set stays whole.
  ReplacementPath header(f.directory / kReferenceBoundsFileName);
  write_header(header, bounds);
  std::vector<SetFile> files = files_of_set(s, f, with_child_places);
  write_set_files(job, f, files);
  place_set(f.directory, files, header, probe);
  write_variables_key(f.directory, files, f.form);
}

void save_simulated_population(Job& job, const SavedPopulationSaveProbe& probe) {
  const ReferencePopulationBounds bounds = reference_population_bounds_of(job);
  check_saved_population_years(job, bounds, job.population.years_held);
  write_saved_population(job, bounds, true, probe);
}

void save_population_after_simulation(Job& job) {
  if (job.settings.save_output_flag == 0) return;
  if (job.settings.progress_messages_on == 1)
    job.console().line("completed simulation of population - saving output");
  save_simulated_population(job);
}
