#include "innovations/innovations.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/page_release.h"
#include "core/parallel_for.h"
#include "core/parallel_resizes.h"
#include "core/path_names.h"
#include "core/text.h"
#include "innovations/innovation_files.h"
#include "innovations/standard_normal.h"

namespace fs = std::filesystem;

namespace {

// The job's extents. H is the highest age the arrays hold, L + N - 1: with
// whole-number age options it is NINT(ModelOptions element 7); with
// fractional ones N = NINT(element 7 - element 6 + 1) can differ from
// NINT(element 7) - NINT(element 6) + 1, and H then follows the arrays so
// that no age maps outside them.
struct JobShape {
  int rows;            // P
  int ages;            // N
  int lowest_age;      // L
  int highest_age;     // H
  int table_offset;    // D
  int table_ages;      // A = N + D
  int planes;          // K
  int first_table_age() const { return lowest_age - table_offset; }
};

JobShape job_shape(const Job& job) {
  JobShape s{};
  s.rows = job.settings.population_size;
  s.ages = job.settings.age_count;
  s.lowest_age = nint(job.options.ModelOptions(6));
  s.highest_age = s.lowest_age + s.ages - 1;
  s.table_offset = job.settings.first_table_age;
  s.table_ages = s.ages + s.table_offset;
  s.planes = nint(job.options.DemographicOptions(6) + 1);
  return s;
}

bool save_innovations_flag(const Job& job) { return job.settings.health_innovations_on == 1; }

void allocate_arrays(Innovations& set, const JobShape& s) {
  const int p = s.rows, n = s.ages, a = s.table_ages, k = s.planes;
  // Some twenty arrays of similar size, shaped side by side.
  ParallelResizes resizes;
  try {
    resizes.resize(set.take_up_draws, p, n);
    resizes.resize(set.family_event_draws, p, a);
    resizes.resize(set.education_draws, p, n);
    resizes.resize(set.health_draws, p, n);
    resizes.resize(set.home_ownership_draws, p, n);
    resizes.resize(set.wage_shocks, p, n);
    resizes.resize(set.second_wage_shocks, p, n);
    resizes.resize(set.pension_rate_category_draws, p, n);
    resizes.resize(set.risky_return_shocks, 2 * n - 1);
    resizes.resize(set.individual_effect_shocks, p, 2);
    resizes.resize(set.labour_status_draws, p, n);
    resizes.resize(set.pension_contribution_draws, p, n);
    resizes.resize(set.mortgage_draws, p, n);
    resizes.resize(set.migration_draws, p, n);
    resizes.resize(set.immigration_projection_draws, p, n);
    resizes.resize(set.adults_by_age, p, a);
    resizes.resize(set.children_by_age, p, a, k);
    resizes.resize(set.disabled_children_by_age, p, a, k);
    resizes.resize(set.education_age_bound_1, p);
    resizes.resize(set.education_age_bound_2, p);
    resizes.resize(set.disability_age_mark, p);
    resizes.resize(set.health_state_by_age, p, n);
    resizes.resize(set.carer_status_by_age, p, n);
    resizes.run();
    return;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  fatal_stop({"Allocation error in generating simulation innovations 1"});
}

template <typename Array>
void fill_uniform(LecuyerStream& stream, Array& array) {
  fill_uniform_in_parallel(stream,
                           std::span<double>(array.data(), static_cast<std::size_t>(array.size())));
}

// Draws every array of a set that allocate_arrays has just allocated.
void draw_fresh(LecuyerStream& stream, Innovations& set) {
  auto normal = [&](Array2<double>& m) {
    fill_standard_normal(stream, m.data(), static_cast<int>(m.extent(1)), static_cast<int>(m.extent(2)));
  };
  normal(set.wage_shocks);
  normal(set.second_wage_shocks);
  normal(set.individual_effect_shocks);
  fill_standard_normal(stream, set.risky_return_shocks.data(), 1,
                       static_cast<int>(set.risky_return_shocks.size()));
  for (auto* uniform : {&set.labour_status_draws, &set.pension_contribution_draws, &set.education_draws,
                        &set.pension_rate_category_draws, &set.health_draws, &set.take_up_draws,
                        &set.migration_draws, &set.immigration_projection_draws, &set.family_event_draws,
                        &set.home_ownership_draws, &set.mortgage_draws})
    fill_uniform(stream, *uniform);
  // The per-unit records start empty: the arrays were just allocated, filled
  // with 0 (allocate_arrays), so only the records that start elsewhere are set.
  set.education_age_bound_2.fill(999.0);
  set.education_age_bound_1.fill(-1.0);
  set.disability_age_mark.fill(-1.0);
}

fs::path stored_set_directory(const Job& job) {
  if (job.settings.innovations_from_base_files == 1) return job.settings.base_files_directory;
  const std::string name = trim(job.settings.innovations_simulation_name);
  if (!is_plain_path_name(name))
    fatal_stop({"the innovations simulation name \"" + name +
                "\" must name one simulation folder, without a path separator or \"..\""});
  return job.run.root_directory / "simulations" / name;
}

// Lays one stored position over its array: rows 1 to R, the ages both sets
// hold, the planes both hold, the year vector aligned on its middle entry.
struct Overlay {
  const JobShape& job;
  const InnovationReference& header;
  const StoredShape& stored;
  int plane_limit;  // planes laid over in arrays 18 and 19

  void operator()(const PositionView& view, std::span<const double> values) const {
    const std::int64_t copy_rows =
        (header.population < 1 || job.rows < 1) ? 0 : std::min<std::int64_t>(header.population, job.rows);
    const std::int64_t sp = std::max<std::int64_t>(stored.rows, 0);
    auto copy_column = [&](std::int64_t new_col, std::int64_t stored_col) {
      for (std::int64_t row = 0; row < copy_rows; ++row)
        view.data[new_col * view.rows + row] = values[static_cast<std::size_t>(stored_col * sp + row)];
    };
    // Columns of a large set, each copied whole by one thread: a gigabyte
    // in all, and no two threads write one column.
    auto copy_columns = [&](std::int64_t count, auto&& column_pair) {
      parallel_for(0, count, Schedule::kStatic, [&](int, std::int64_t k) {
        const auto [new_col, stored_col] = column_pair(k);
        if (new_col >= 0) copy_column(new_col, stored_col);
      });
    };
    switch (view.layout) {
      case PositionLayout::kRows:
        copy_columns(view.columns, [](std::int64_t col) { return std::pair{col, col}; });
        break;
      case PositionLayout::kRowsByAges:
        copy_columns(stored.ages, [&](std::int64_t s) {
          const std::int64_t age = header.lowest_age + s;
          const bool held = age >= job.lowest_age && age <= job.highest_age;
          return std::pair{held ? age - job.lowest_age : std::int64_t{-1}, s};
        });
        break;
      case PositionLayout::kRowsByTableAges:
      case PositionLayout::kRowsByTableAgesPlanes: {
        if (job.first_table_age() > header.highest_age) break;
        const std::int64_t last = std::min<std::int64_t>(
            {std::min(header.highest_age, job.highest_age) - job.first_table_age() + 1, view.columns,
             stored.table_ages});
        const std::int64_t planes =
            view.layout == PositionLayout::kRowsByTableAges
                ? 1
                : std::min<std::int64_t>({plane_limit, view.planes, stored.planes});
        if (last > 0)
          copy_columns(planes * last, [&](std::int64_t k) {
            const std::int64_t plane = k / last, a = k % last;
            return std::pair{plane * view.columns + a, plane * stored.table_ages + a};
          });
        break;
      }
      case PositionLayout::kYearVector: {
        const std::int64_t stored_entries = static_cast<std::int64_t>(values.size());
        for (std::int64_t k = 1; k <= view.rows; ++k) {
          const std::int64_t sk = k + stored.ages - job.ages;
          if (sk >= 1 && sk <= stored_entries) view.data[k - 1] = values[static_cast<std::size_t>(sk - 1)];
        }
        break;
      }
    }
  }
};

}  // namespace

namespace {

bool uses_stored_set(const Job& job) {
  return job.settings.innovations_from_base_files + job.settings.innovations_from_simulation >= 1;
}

// The header of the stored set in `directory`, refused when the set holds
// fewer rows than the job.
InnovationReference read_stored_header(const fs::path& directory, const JobShape& shape) {
  const InnovationReference header = read_innovation_reference(directory / kInnovationReferenceFile);
  // The rows beyond a smaller set would take fresh draws, so the job would
  // not repeat the one that stored them, with no word of it.
  if (header.population < shape.rows)
    fatal_stop({"the stored innovations in \"" + directory.string() + "\" hold " +
                    std::to_string(header.population) + " population rows (innov_reference.dat),",
                "fewer than the " + std::to_string(shape.rows) +
                    " rows of this job; expected a set stored by a job of at least as many rows"});
  return header;
}

StoredShape stored_shape_of(const Job& job, const InnovationReference& header, const JobShape& shape) {
  StoredShape stored;
  stored.rows = header.population;
  stored.ages = std::int64_t{header.highest_age} - header.lowest_age + 1;
  stored.table_ages = std::int64_t{header.highest_age} - shape.first_table_age() + 1;
  stored.planes = nint(job.options.InnovationOptions(6) + 1);
  return stored;
}

// The planes of the set's record, when it has one, put into `stored`.
// Element 6 at 0 leaves the planes to the set's record.
std::optional<std::int64_t> take_recorded_planes(const Job& job, const fs::path& directory,
                                                 const InnovationReference& header, StoredShape& stored,
                                                 const std::array<PositionView, kStoredPositions>& positions) {
  const std::optional<std::int64_t> recorded = recorded_planes_of_stored_set(
      directory, header, stored, positions, nint(job.options.InnovationOptions(6)) != 0);
  if (recorded) {
    stored.planes = *recorded;
    stored.planes_record = innovation_planes_record_path(directory, header);
  }
  return recorded;
}

}  // namespace

void check_stored_innovations_at_load(const Job& job) {
  if (!uses_stored_set(job)) return;
  const JobShape shape = job_shape(job);
  const fs::path directory = stored_set_directory(job);
  const InnovationReference header = read_stored_header(directory, shape);
  StoredShape stored = stored_shape_of(job, header, shape);
  const auto positions = position_extents(shape.rows, shape.ages, shape.table_ages, shape.planes);
  take_recorded_planes(job, directory, header, stored, positions);
  check_stored_innovation_files(directory, header, stored, positions);
}

void init_simulation_innovations(Job& job) {
  UniformGenerator& generator = job.run.uniform_generator;
  // One seed per set: every array continues the same stream, so no two
  // arrays can repeat each other's draws.
  generator.reseed();
  Innovations& set = job.innovations;
  if (set.allocated) fatal_stop({"Multiple requests to initialise innovations", kContactSupport});

  const JobShape shape = job_shape(job);
  const bool use_stored = uses_stored_set(job);
  InnovationReference header;
  fs::path directory;
  if (use_stored) {
    directory = stored_set_directory(job);
    header = read_stored_header(directory, shape);
  }
  StoredShape stored = stored_shape_of(job, header, shape);

  allocate_arrays(set, shape);
  set.allocated = true;

  generator.with_stream([&](LecuyerStream& stream) {
    if (stored.ages != shape.ages)
      fill_standard_normal(stream, set.risky_return_shocks.data(), 1,
                           static_cast<int>(set.risky_return_shocks.size()));
    const bool covers = header.population >= shape.rows && header.lowest_age <= shape.lowest_age &&
                        header.highest_age >= shape.highest_age;
    if (!covers) draw_fresh(stream, set);
  });

  if (use_stored) {
    const auto positions = stored_positions(set, false);
    const std::optional<std::int64_t> recorded = take_recorded_planes(job, directory, header, stored, positions);
    const int plane_limit =
        recorded ? static_cast<int>(std::min<std::int64_t>(nint(job.options.DemographicOptions(6)) + 1, *recorded))
                 : std::min(nint(job.options.DemographicOptions(6)), nint(job.options.InnovationOptions(6))) + 1;
    const Overlay overlay{shape, header, stored, plane_limit};
    read_stored_innovations(directory, header, stored, positions,
                            [&](int position, std::span<const double> values) {
                              overlay(positions[static_cast<std::size_t>(position - 1)], values);
                            });
  }

  if (save_innovations_flag(job)) {
    try {
      set.saved_health_draws = set.health_draws;
    } catch (const std::bad_alloc&) {
      fatal_stop({"problem allocating temporary storage for health innovations"});
    }
  }
}

namespace {

// The blocks of every array of a set.
std::vector<PageRange> innovation_pages(Innovations& set) {
  std::vector<PageRange> pages;
  for (const PositionView& v : stored_positions(set, false))
    pages.push_back({v.data, static_cast<std::size_t>(v.rows * v.columns * v.planes) * sizeof(double)});
  if (set.saved_health_draws)
    pages.push_back({set.saved_health_draws->data(),
                     static_cast<std::size_t>(set.saved_health_draws->size()) * sizeof(double)});
  return pages;
}

}  // namespace

void save_and_release_innovations(Job& job, int population_size) {
  Innovations& set = job.innovations;
  if (!set.allocated)
    fatal_stop({"call to deallocate simulation innovations when innovations not allocated", kContactSupport});
  if (save_innovations_flag(job) && job.run.mpi_rank == 0) {
    if (population_size < 0 || population_size > set.take_up_draws.extent(1))
      internal_error("innovations saved for " + std::to_string(population_size) +
                     " rows when the set has " + std::to_string(set.take_up_draws.extent(1)));
    InnovationReference header;
    header.population = population_size;
    header.lowest_age = nint(job.options.ModelOptions(6));
    // The ages the arrays hold, so that the header always describes the data.
    header.highest_age = header.lowest_age + static_cast<int>(set.take_up_draws.extent(2)) - 1;
    header.storage_form = job.options.GridOptions(19) >= 0.5 ? 1 : 0;
    // The text form of a large job's draws takes seconds and hundreds of
    // megabytes; a dot per array shows that it is going on.
    const bool show = header.storage_form == 0 && job.settings.progress_messages_on == 1;
    std::function<void()> written;
    if (show) {
      job.console().text("saving the innovations in text form to sim_innov1.dat");
      written = [&job] { job.console().text("."); };
    }
    try {
      write_innovation_set(job.run.job_directory, header, stored_positions(set, true),
                           population_size, {}, written);
    } catch (...) {
      if (show) job.console().line("");  // a stop's lines start on a line of their own
      throw;
    }
    if (show) job.console().line(" ");
  }
  // Several hundred megabytes: their pages go back while the analyses run.
  job.run.background_release.hand_over(std::exchange(set, Innovations{}), innovation_pages);
}
