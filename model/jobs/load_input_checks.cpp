/*
 * Works out which years the population will hold and tests the loaded options and input files
 * against them before the solve. check_inputs_at_load settles how the simulation starts, derives
 * the held years from that and hands them to the notes and checks. Comparisons that would come out
 * empty are told on the console and the job goes on, while a partly held list of high-level years
 * stops it. The year frame, age count and adjusted options must be set beforehand;
 * report_comparisons_turned_off instead runs before the options are adjusted.
 */
#include "jobs/load_input_checks.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string>

#include "core/fatal.h"
#include "core/path_names.h"
#include "core/nint.h"
#include "core/text.h"
#include "innovations/innovations.h"
#include "jobs/job_kind.h"
#include "population/analysed_years.h"
#include "population/saved_population_reader.h"
#include "population/starting_couple_money.h"
#include "population/starting_couple_structure.h"
#include "population/starting_cross_section.h"
#include "population/starting_pop_records.h"

namespace {

// Every record the cross-sectional initialisation will read, through the
// same reader and the same checks of each record's own fields.
void check_starting_records(Job& job) {
  const int records = job.settings.starting_record_count;
  // With no records asked for, the file is not even opened, so its absence does not matter here.
  if (records < 1) return;
  const auto path = job.settings.base_files_directory / "starting_pop.dat";
  const std::string file = quoted_path(path);
  std::ifstream in = open_starting_pop_file(path, file);
  StartingPopBatchReader reader(in, records);
  // Records that were read whole are checked first, so a bad field in an early record is reported
  // before a later record that cannot be read. Messages count records from 1.
  const std::span<const StartingRecord> whole = reader.take_whole_records();
  for (std::size_t r = 0; r < whole.size(); ++r)
    check_starting_record(job, whole[r], static_cast<int>(r) + 1, file);
  // Fewer whole records than asked for: the next one is read singly to learn why it was refused.
  // With 1000 asked for and 640 whole, that is record 641.
  if (static_cast<int>(whole.size()) < records) {
    StartingRecord record{};
    const int row = static_cast<int>(whole.size()) + 1;
    stop_at_refused_starting_record(reader, reader.read(record), file, row, records);
  }
  // The couple checks compare records with each other, so they take the full set once each record
  // has passed its own check.
  check_starting_couple_structure(job, whole, file);
  warn_of_couple_money_differences(job, whole, file);
}

// The first year and the count of years the population will hold.
struct HeldYears {
  // The years held run from first to first + count - 1.
  int first = 0;
  int count = 0;
};

HeldYears held_years(const Job& job, bool from_saved_set, int saved_first_year) {
  const JobSettings& s = job.settings;
  const PopulationStore& frame = job.population;
  if (job.options.ModelOptions(30) > 0.5) return {s.reference_year - frame.history_years, frame.years_held};
  if (from_saved_set) {
    // The reference year counts in both parts, hence the projection years less one. A set saved
    // from 1995 with reference year 2015 has reference period 21; 10 projection years add 9, which
    // makes 30 years, 1995 to 2024.
    const int reference_period = s.reference_year - saved_first_year + 1;
    return {saved_first_year, reference_period + std::max(0, frame.projection_years - 1)};
  }
  // The reference year is held even with no projection years, so at least one year follows the
  // history: 20 years of history before 2015 and none projected give 21 years, 1995 to 2015.
  return {s.reference_year - frame.history_years, frame.history_years + std::max(1, frame.projection_years)};
}

// The jobs whose run starts by setting up the simulation's innovations,
// reading a stored set when the job names one.
bool reads_innovations_at_once(const JobOptions& o) {
  switch (choose_job_kind(o)) {
    case JobKind::kReferenceDataProjection:
    case JobKind::kSimulateOnly:
      return true;
    case JobKind::kSolveAndOrSimulate:
      // This kind of job counts only with ModelOptions element 29 on; for the kinds under default
      // the stored set is not checked at load.
      return o.ModelOptions(29) > 0.5;
    default:
      return false;
  }
}

std::string years_text(int first, int last) { return std::to_string(first) + " to " + std::to_string(last); }

}  // namespace

void report_empty_compensating_variations(const Job& job, int first_held, int last_held) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  Console& console = job.run.console;
  const JobSettings& s = job.settings;
  // Valued with the decile analysis's differences against a base.
  if (!(ao(34) > 0.1 && ao(35) > 0.5 && ao(37) > 0.5)) return;
  if (job.options.ModelOptions(40) > 0.1) {
    const int count = s.comparison_job_count;
    // Years before the bound are valued, so the last one is bound - 1. With 2015 as the first year
    // held, a bound of 2015 leaves nothing (2014 < 2015) and 2016 leaves 2015 itself. A bound of 0
    // falls before any real year.
    const int bound = s.comparison_job_bounds[0];
    std::string why;
    if (count < 0)
      why = format("but comparison_job_count (settings.csv) is %d: no comparison job values a unit", count);
    else if (count == 0 && bound - 1 < first_held)
      why = format("but with comparison_job_count 0 (settings.csv) only the years before the first of "
                   "comparison_job_bounds, %d, are valued, and the population holds %s: no unit is valued",
                   bound, years_text(first_held, last_held).c_str());
    // An empty reason means that neither case applies, and nothing is said about comparison jobs.
    if (!why.empty()) {
      console.line("AnalysisOptions element 37 asks for compensating variations, which a simulate-only job "
                   "(ModelOptions element 40) values with its comparison jobs,");
      console.line(why + ", and the variations are 0");
    }
  }
  // Independent of the note above, so a job can get both. It states the rule for cohort windows
  // without counting units, which do not exist yet at load.
  if (ao(36) < 0.5) {
    console.line(format("AnalysisOptions element 37: in a cohort window (element 36 below 0.5) the compensating "
                        "variations value the units born in %d (element 38),",
                        nint(ao(38))));
    console.line("and an age with 50 or fewer of them is left at 0 (the console names those ages after the analysis)");
  }
}

namespace {

// Comparisons the job asks for that would write nothing, or tables of zeros,
// said at load (the run would otherwise end with status 0 and no word).
void report_empty_comparisons(const Job& job, const HeldYears& held) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  Console& console = job.run.console;
  auto note = [&](std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) console.line(line);
  };
  const bool deciles = ao(34) > 0.1, high_level = ao(73) > 0.1;
  // The three switches work as a chain: element 37 needs 35, and both need 34. The case with 34
  // off is told by report_comparisons_turned_off.
  if (ao(37) > 0.5 && deciles && !(ao(35) > 0.5))
    note({"AnalysisOptions element 37 asks for compensating variations, which need the differences",
          "against a base (element 35 above 0.5): none is computed"});
  if (ao(74) > 0.5 && !high_level)
    note({"AnalysisOptions element 74 asks for high-level differences against base_files/" +
              job.settings.base_files_set_name + ", but element 73",
          "(the high-level statistics, which write them) is 0: no difference is written"});
  if (high_level) {
    const int listed = nint(ao(75));
    bool any_held = false;
    // The years sit in elements 76 to 80, so a count above 5 is cut to 5 to keep the read inside
    // them. A count of 0 or less skips the loop and ends in the note that no file is written.
    for (int position = 1; position <= std::min(listed, 5); ++position) {
      const int year = nint(ao(75 + position));
      any_held = any_held || (year >= held.first && year < held.first + held.count);
    }
    if (!any_held) {
      note({"AnalysisOptions element 73 turns the high-level statistics on, but elements 75 to 80 list no",
            "year of " + years_text(held.first, held.first + held.count - 1) +
                " (element 75 the count, 76 to 80 the years): no high-level file is written"});
    } else {
      // Some listed years held and another not: the statistics would stop
      // at that year, after the simulation.
      for (int position = 1; position <= std::min(listed, 5); ++position) {
        // With 2015 to 2024 held, a list of 2010 and 2020 stops the job at element 76, while 2010
        // alone only gives the note above.
        const int year = nint(ao(75 + position));
        if (year < held.first || year >= held.first + held.count)
          fatal_stop({format("the high-level statistics ask for the year %d (AnalysisOptions element %d), "
                             "which the population does not hold",
                             year, 75 + position),
                      "the years held are " + years_text(held.first, held.first + held.count - 1)});
      }
    }
  }
  report_empty_compensating_variations(job, held.first, held.first + held.count - 1);
  if (deciles) {
    const int first = nint(ao(38)), last = nint(ao(39));
    const int last_held = held.first + held.count - 1;
    const int youngest = nint(job.options.ModelOptions(6)), oldest = youngest + job.settings.age_count - 1;
    if (ao(36) < 0.5) {
      // The oldest unit in the first year held has the earliest birth year, the youngest in the
      // last year the latest. For 2015 to 2024 and ages 20 to 90 that is 1925 to 2004. A window
      // sharing even one year with this range gets no note.
      const int earliest_birth = held.first - oldest, latest_birth = last_held - youngest;
      if (last < earliest_birth || first > latest_birth)
        note({"AnalysisOptions elements 38 and 39 give the birth years " + years_text(first, last) +
                  " (element 36 below 0.5: a cohort window),",
              "but the units of " + years_text(held.first, last_held) + " aged " + years_text(youngest, oldest) +
                  " are born in " + years_text(earliest_birth, latest_birth) +
                  ": the decile tables will hold zeros only"});
    } else if (last < held.first || first > last_held) {
      note({"AnalysisOptions elements 38 and 39 give the years " + years_text(first, last) +
                " (element 36 above 0.5: cross-sections),",
            "but the population holds " + years_text(held.first, last_held) + ": the decile tables will hold zeros only"});
    }
  }
}

}  // namespace

void report_comparisons_turned_off(const Job& job) {
  const OptionRecord& ao = job.options.AnalysisOptions;
  // The load turns these off with the decile analysis (element 34), unsaid.
  if (!(ao(34) > 0.1) && (ao(35) > 0.5 || ao(37) > 0.5)) {
    // When both elements are on, only 35 is named, in the number and in the wording alike.
    job.run.console.line("AnalysisOptions element " + std::string(ao(35) > 0.5 ? "35" : "37") +
                         " asks for " +
                         (ao(35) > 0.5 ? "differences against a base population" : "compensating variations") +
                         ", but element 34");
    job.run.console.line("(the decile analysis, which writes them) is 0: nothing is compared");
  }
}

void check_inputs_at_load(Job& job) {
  const JobOptions& o = job.options;
  const bool reference_projection = o.ModelOptions(30) > 0.5;
  if (!job_simulates_population(o) && !reference_projection) return;
  // A reference projection reads neither a saved set nor starting records, whatever
  // start_from_cross_section says.
  const bool from_saved_set = !reference_projection && job.settings.start_from_cross_section != 1;
  int saved_first_year = 0;
  // The saved set's header gives its first year, which held_years needs; for the other starts the
  // 0 stays and is not used.
  if (from_saved_set) saved_first_year = check_saved_population_frame(job, job.settings.base_files_directory).first_year;

  const HeldYears held = held_years(job, from_saved_set, saved_first_year);
  report_empty_comparisons(job, held);
  if (!from_saved_set && !reference_projection) check_starting_records(job);
  const OptionRecord& ao = o.AnalysisOptions;
  // Checked against the same held years as the comparisons, so a change in held_years moves both.
  if (ao(56) > 0.5) check_poverty_years_held(nint(ao(57)), nint(ao(58)), held.first, held.count);
  if (reads_innovations_at_once(o)) check_stored_innovations_at_load(job);
}
