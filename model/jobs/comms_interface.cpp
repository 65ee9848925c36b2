/*
 * Hands the job's settings and arrays to the comms functions, which take arrays as flat spans
 * beside their bounds and counts. The arrays must have their full size before a call, since a span
 * cannot grow them. A workbook's bounds are loaded before its tables, because the table loaders
 * pass on the same TableBounds arrays. Each comms call runs inside calling_comms, so a workbook
 * error ends in a fatal stop.
 */
#include "jobs/comms_interface.h"

#include "comms/comms.h"
#include "comms/parameter_workbooks.h"
#include "core/fatal.h"

namespace {

// Runs a callable that returns its results through captured references. Only comms::WorkbookError
// is caught, and its lines become the stop's message unchanged; other exceptions travel on to the
// caller.
template <typename Call>
void calling_comms(Call&& call) {
  try {
    call();
  } catch (const comms::WorkbookError& error) {
    fatal_stop(error.lines());
  }
}

}  // namespace

// Loads into a local params, which starts with the job's present name, and copies the fields to
// job.settings only once a job is known to be there. The job table is different: the call gets the
// job's own storage for it.
ModelParamsCall load_model_params(Job& job, const std::string& job_file_name, int load_mode) {
  ModelParamsCall result;
  result.load_mode_copy = load_mode;
  JobSettings& s = job.settings;
  comms::ModelParams params;
  params.job_name = s.job_name;
  calling_comms([&] {
    comms::LOAD_MODELPARAMS(job.run.root_directory, job_file_name, params, result.load_mode_copy,
                            kJobTableColumns, 17, job.options.JobParameterTable.data(),
                            job.run.job_counter, 14, kJobTableRows, s.CommsFlags);
  });
  // From kNoJobLeft on there is no job to take over. Returning here keeps the names and comparison
  // lists in job.settings as they were and leaves result.job_settings at its initial value.
  if (job.run.job_counter >= comms::kNoJobLeft) return result;
  // params ends with this function, so a field added to it is lost unless it is copied here too.
  s.job_name = params.job_name;
  s.base_files_set_name = params.base_files_set_name;
  s.innovations_simulation_name = params.innovations_simulation_name;
  s.base_simulation_name = params.base_simulation_name;
  s.reference_simulation_name = params.reference_simulation_name;
  s.comparison_job_names = params.comparison_job_names;
  s.comparison_job_bounds = params.comparison_job_bounds;
  s.comparison_job_count = params.comparison_job_count;
  s.comparison_job_settings = params.comparison_job_settings;
  result.job_settings = params.job_settings;
  return result;
}

// Reads the settings through a const reference and returns nothing; a workbook error raised while
// saving stops the run just as one raised while loading does.
void save_job_files(Job& job, int load_mode_copy, const std::string& job_file_name) {
  const JobSettings& s = job.settings;
  calling_comms([&] {
    comms::JOBFILESSAVE(load_mode_copy, s.grids_from_reference, s.reference_simulation_name,
                        job.run.grids_directory, job.run.job_directory, job.run.root_directory,
                        s.base_files_directory, job_file_name, s.job_name);
  });
}

namespace {

// A view of the array's whole storage, which the array goes on owning: it must not be resized or
// destroyed while the span is in use.
template <typename T, std::size_t Rank>
std::span<T> all(ArrayN<T, Rank>& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The entries from number `first` on, counted from 1: with `first` 3, a vector of 10 entries gives
// a span of 8 that begins at the third. `first` must lie between 1 and the size plus 1, the latter
// giving an empty span.
std::span<int> from(Vec1<int>& v, int first) {
  return all(v).subspan(static_cast<std::size_t>(first - 1));
}

}  // namespace

// The arrays go in the order of LOAD_MIGRATION's parameters, not of their numbers: M2 before M1,
// and M5 and M6 before M3 and M4. Arrays of one element type can be swapped without the compiler
// noticing.
void load_migration_tables(Job& job, int regions, int immigration_years, int emigration_years,
                           int origin_types) {
  MigrationTables& m = job.migration;
  calling_comms([&] {
    comms::LOAD_MIGRATION(job.settings.base_files_directory, regions, all(m.M2), all(m.M1),
                          immigration_years, emigration_years, origin_types, all(m.M5), all(m.M6),
                          all(m.M3), all(m.M4), job.settings.CommsFlags);
  });
}

void load_workbook_bounds(Job& job, ParameterWorkbook workbook, TableBounds& b) {
  const auto& base = job.settings.base_files_directory;
  const auto& flags = job.settings.CommsFlags;
  const int n = b.table_count();
  // A and B are the first and last rows, C and D the first and last columns. All four are spans of
  // int, so only their order tells them apart in the calls below.
  auto A = all(b.first_row), B = all(b.last_row), C = all(b.first_column), D = all(b.last_column);
  calling_comms([&] {
    // A workbook added to the enum needs a case of its own here: without one no loader runs and
    // the bounds stay as they were.
    switch (workbook) {
      case ParameterWorkbook::kDemographic: comms::LOAD_DEMOGINIT(base, A, B, C, D, n, flags); break;
      case ParameterWorkbook::kSelfEmployment: comms::LOAD_SEINIT(base, A, B, C, D, n, flags); break;
      case ParameterWorkbook::kEmployee: comms::LOAD_EEINIT(base, A, B, C, D, n, flags); break;
      case ParameterWorkbook::kPublicEmployee: comms::LOAD_PEINIT(base, A, B, C, D, n, flags); break;
      case ParameterWorkbook::kNonGraduate: comms::LOAD_NGINIT(base, A, B, C, D, n, flags); break;
      case ParameterWorkbook::kHealth: comms::LOAD_HLINIT(base, A, B, C, D, n, flags); break;
    }
  });
}

// The financial workbook has a function of its own because its call also takes yearly_series_rows,
// a reference to the caller's variable, and gets fixed counts rather than b.table_count().
void load_financial_bounds(Job& job, TableBounds& b, int& yearly_series_rows) {
  calling_comms([&] {
    comms::LOAD_FININIT(job.settings.base_files_directory, all(b.first_row), all(b.last_row),
                        all(b.first_column), all(b.last_column), 11, 18, yearly_series_rows,
                        job.settings.CommsFlags);
  });
}

// The upper bound of rows and of columns goes before the lower one, and the other table loads
// below keep that order for their blocks. Swapping a pair would turn the range round.
void load_demographic_tables(Job& job, DemographicWorkbookTables& t) {
  WorkbookTableBlock& DB = t.DB;
  TableBounds& b = t.bounds;
  calling_comms([&] {
    comms::LOAD_DEMOGPARAM(job.settings.base_files_directory, all(DB.values), DB.row_hi, DB.row_lo,
                           DB.column_hi, DB.column_lo, DB.table_count, all(b.first_row),
                           all(b.last_row), all(b.first_column), all(b.last_column),
                           job.settings.CommsFlags);
  });
}

// Besides the tables in t, the call gets the job's own pension_contribution_data. Its width and
// year count come from the settings and have to describe the array as it was allocated.
void load_financial_tables(Job& job, FinancialWorkbookTables& t) {
  const JobSettings& s = job.settings;
  TableBounds& b = t.bounds;
  calling_comms([&] {
    comms::LOAD_FINPARAM(s.base_files_directory, all(t.FY.values), t.FY.row_hi, t.FY.row_lo,
                         t.FY.column_hi, t.FY.column_lo, t.FY.table_count, all(t.FA),
                         t.FA_last_year, t.FA_first_year, 9, all(t.FB), t.D10, t.C10, all(t.FC),
                         t.D11, t.C11, all(t.FD), t.K, t.E, all(job.pension_contribution_data),
                         s.contribution_data_width, s.contribution_data_year_count,
                         all(b.first_row), all(b.last_row), all(b.first_column),
                         all(b.last_column), s.CommsFlags);
  });
}

// The three profile workbooks share one table layout and one argument list, so the workbook only
// chooses the loader.
void load_profile_tables(Job& job, ParameterWorkbook workbook, ProfileWorkbookTables& t) {
  const auto& base = job.settings.base_files_directory;
  const auto& flags = job.settings.CommsFlags;
  WorkbookTableBlock& k = t.block;
  auto A = all(t.bounds.first_row), B = all(t.bounds.last_row), C = all(t.bounds.first_column),
       D = all(t.bounds.last_column);
  calling_comms([&] {
    switch (workbook) {
      case ParameterWorkbook::kSelfEmployment:
        comms::LOAD_SEPARAM(base, all(k.values), k.row_hi, k.row_lo, k.column_hi, k.column_lo,
                            k.table_count, A, B, C, D, flags);
        break;
      case ParameterWorkbook::kEmployee:
        comms::LOAD_EEPARAM(base, all(k.values), k.row_hi, k.row_lo, k.column_hi, k.column_lo,
                            k.table_count, A, B, C, D, flags);
        break;
      case ParameterWorkbook::kPublicEmployee:
        comms::LOAD_PEPARAM(base, all(k.values), k.row_hi, k.row_lo, k.column_hi, k.column_lo,
                            k.table_count, A, B, C, D, flags);
        break;
      // The demographic, non-graduate and health workbooks end here, as their tables have other
      // shapes and loaders of their own. Reaching this is a mistake in the calling code, not in a
      // user's workbook.
      default:
        internal_error("a profile workbook load was asked for another workbook");
    }
  });
}

// N1 and N2 are passed without entries of t.bounds. The bounds handed over start at entry 3, so
// the first table of the N3 block goes with entry 3 and the second with entry 4.
void load_non_graduate_tables(Job& job, NonGraduateWorkbookTables& t) {
  WorkbookTableBlock& N3 = t.N3;
  TableBounds& b = t.bounds;
  calling_comms([&] {
    comms::LOAD_NGPARAM(job.settings.base_files_directory, {t.N1.data(), t.N1.size()}, all(t.N2),
                        t.A2, t.B2, all(N3.values), N3.row_hi, N3.row_lo, N3.column_hi,
                        N3.column_lo, N3.table_count, from(b.first_row, 3), from(b.last_row, 3),
                        from(b.first_column, 3), from(b.last_column, 3), job.settings.CommsFlags);
  });
}

// Here the bounds start at entry 4, for the tables of the H4 block; H1, H2 and H3 go without. The
// health_pair_table belongs to the job rather than to t, so it outlasts the workbook tables.
void load_health_tables(Job& job, HealthWorkbookTables& t) {
  WorkbookTableBlock& H4 = t.H4;
  TableBounds& b = t.bounds;
  calling_comms([&] {
    comms::LOAD_HLPARAM(job.settings.base_files_directory, t.A1, t.B1,
                        job.settings.health_state_count, all(t.H1), all(job.health_pair_table),
                        t.A2, t.B2, all(t.H2), all(t.H3), t.A3, t.B3, all(H4.values), H4.row_hi,
                        H4.row_lo, H4.column_hi, H4.column_lo, H4.table_count,
                        from(b.first_row, 4), from(b.last_row, 4), from(b.first_column, 4),
                        from(b.last_column, 4), job.settings.CommsFlags);
  });
}
