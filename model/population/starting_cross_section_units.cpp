/*
 * Turns the imputed starting records, one person per row with rows counted from 1, into the rows
 * that are simulated. settle_starting_cross_section runs the steps in a fixed order, since later
 * ones read what earlier ones left in the store, the innovation records and the copy counts. The
 * adult count at position 1 marks a couple until place_demographic_records moves it to the
 * person's age, so that step follows all the couple handling. Partners are found by equal benefit
 * unit numbers, not by neighbouring rows, so splitting and replication must keep those numbers
 * consistent.
 */
#include "population/starting_cross_section_units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_rows.h"
#include "core/path_names.h"
#include "core/text.h"
#include "population/money_state_bounds.h"
#include "population/partner_search.h"
#include "population/population_rows.h"
#include "population/starting_wealth_bounds.h"

namespace {

// Nearest multiple of 1/scale, halves away from zero. With scale 5200 a weekly 10.003 gives
// 52015.6, hence 52016 / 5200, which is 520.16 over 52 weeks.
double rounded(double x, double scale) { return std::round(scale * x) / scale; }

int unit_of(const PopulationStore& s, int row) { return nint(s.ben_unit(row, s.reference_period)); }

// To be called only for a row that counts two adults: a single person shares its unit with nobody
// and would stop the run. Rows start at 1, so a search result of 0 means no partner.
int find_partner(const PopulationStore& s, int row, int record_count) {
  const int unit = unit_of(s, row);
  const int partner = nearest_row_of_same_unit(row, record_count, [&](int r) { return unit_of(s, r); });
  if (partner != 0) return partner;
  // The record count may end between the two records of a couple.
  const std::string count = std::to_string(record_count);
  fatal_stop({"cannot find spouse when initialising cross-sectional population",
              "record " + std::to_string(row) + " (person " + format("%g", s.psnno(row)) +
                  ") is in a couple with benefit unit " + std::to_string(unit) +
                  ", which no other of the " + count + " records read shares",
              "expected both partners of each couple among the records read: the first " + count +
                  " of starting_pop.dat (element 9 of the job_settings row)"});
}

// The whole record of a row: what the reading and imputation wrote.
void copy_record(Job& job, int from, int to) {
  PopulationStore& s = job.population;
  copy_benefit_unit_characteristics(job, innovation_record_arrays(job), from, to);
  s.immig_age(to) = s.immig_age(from);
  if (s.immig_type.present()) s.immig_type(to) = s.immig_type(from);
}

// Used on dropped records and on the old place of a moved one, so that no person's values linger
// above the rows kept.
void clear_record(Job& job, int row) {
  PopulationStore& s = job.population;
  clear_benefit_unit_characteristics(job, innovation_record_arrays(job), row);
  s.immig_age(row) = -1;
  if (s.immig_type.present()) s.immig_type(row) = 0;
}

}  // namespace

void round_starting_money(Job& job, int record_count) {
  PopulationStore& s = job.population;
  const int R = s.reference_period;
  for (int row = 1; row <= record_count; ++row) {
    // Weekly amounts whose annual value is a whole number of cents.
    for (StoreArray2* a : {&s.w, &s.isa, &s.obw, &s.unempins})
      if (a->present()) (*a)(row, R) = rounded((*a)(row, R), 5200);
    for (StoreArray2* a : {&s.cp2, &s.OPpen, &s.PPpen, &s.humcap})
      if (a->present()) (*a)(row, R) = rounded((*a)(row, R), 100);
  }
}

// Makes two single units of each couple in which a row has reached the age bound. The money of the
// row that triggers the split is divided; what the partner's row held in these fields is
// overwritten.
void split_couples_at_age_bound(Job& job, int record_count, Vec1<double>* wealth_bounded) {
  const JobOptions& o = job.options;
  if (!(o.ModelOptions(18) > 0.1)) return;
  PopulationStore& s = job.population;
  Array2<double>& adults = job.innovations.adults_by_age;
  const int R = s.reference_period;
  const OptionRecord& x = o.ExpectationOptions;
  struct Item {
    StoreArray2* array;
    // The fraction the triggering row keeps; the partner gets the rest.
    double share;
  };
  const Item items[] = {{&s.w, x(16)},      {&s.obw, x(16)},    {&s.OPpen, x(20)},
                        {&s.OPpenb, x(20)}, {&s.cp1, x(20)},    {&s.cp2, x(20)},
                        {&s.PPpen, x(22)},  {&s.PPpenb, x(22)}, {&s.isa, x(29)}};
  const int bound = nint(o.DemographicOptions(1));
  for (int row = 1; row <= record_count; ++row) {
    // Flags and counts are held as doubles, so 1.1 separates one adult from two without an exact
    // comparison. A split sets both counts to 1, which makes the loop pass over the partner's row
    // when it gets there.
    if (!(adults(row, 1) > 1.1) || nint(s.age(row, R)) < bound) continue;
    // Must precede the new unit numbers below, as the search relies on the shared one.
    const int partner = find_partner(s, row, record_count);
    adults(partner, 1) = 1;
    s.ben_unit(partner, R) = s.psnno(partner);
    adults(row, 1) = 1;
    s.ben_unit(row, R) = s.psnno(row);
    for (const Item& item : items) {
      if (!item.array->present()) continue;
      StoreArray2& a = *item.array;
      a(partner, R) = a(row, R) * (1 - item.share);
      // Subtracting the partner's part, rather than multiplying by the share, keeps the total:
      // 1000 with a share of 0.6 gives the partner 400 and leaves 600.
      a(row, R) -= a(partner, R);
    }
    // The bounds' change of the first record's wealth is shared as its wealth is.
    if (wealth_bounded && wealth_bounded->size() >= std::max(row, partner)) {
      Vec1<double>& change = *wealth_bounded;
      change(partner) = change(row) * (1 - x(16));
      change(row) -= change(partner);
    }
  }
}

// Gives both rows of a couple the person number of one of them as unit number, which is how later
// steps recognise the reference adult.
void name_reference_adults(Job& job, int record_count) {
  if (!(job.options.ModelOptions(18) > 0.1)) return;
  PopulationStore& s = job.population;
  const int R = s.reference_period;
  for (int row = 1; row <= record_count; ++row) {
    if (!(job.innovations.adults_by_age(row, 1) > 1.1)) continue;
    const int partner = find_partner(s, row, record_count);
    int reference = row;
    // With equal ret the higher humcap decides, otherwise the adult whose ret is set. Where humcap
    // ties too, the visited row wins; a couple whose rows both count two adults is visited twice,
    // so its later row ends as the reference.
    if (nint(s.ret(row, R)) == nint(s.ret(partner, R))) {
      reference = s.humcap(partner, R) > s.humcap(row, R) ? partner : row;
    } else {
      reference = s.ret(row, R) > 0.5 ? row : partner;
    }
    s.ben_unit(row, R) = s.psnno(reference);
    s.ben_unit(partner, R) = s.psnno(reference);
  }
}

void repeat_unit_states_on_partner_rows(Job& job, int record_count) {
  if (!(job.options.ModelOptions(18) > 0.1)) return;
  PopulationStore& s = job.population;
  const int R = s.reference_period;
  // The wage offer is the unit's too, but each adult's labour history is
  // matched to its own record's offer first (initial_labour_status.h).
  for (int row = 1; row <= record_count; ++row) {
    // Only the reference adult's row passes, so each couple is handled once and from that row.
    if (!(job.innovations.adults_by_age(row, 1) > 1.1) || unit_of(s, row) != nint(s.psnno(row))) continue;
    repeat_unit_money_states(s, row, find_partner(s, row, record_count), R);
  }
}

// Closes the gaps in place. The target row is never above the source, so no unread record is
// overwritten: copy counts 2, 0, 1 move row 3 to row 2 and clear row 3.
int omit_records_without_copies(Job& job, StartingCrossSection& records, int record_count) {
  int kept = 0, omitted = 0;
  double omitted_weight = 0.0, kept_weight = 0.0;
  for (int t = 1; t <= record_count; ++t) {
    if (records.copies(t) != 0) {
      ++kept;
      kept_weight += records.weight(t);
      if (kept < t) {
        copy_record(job, t, kept);
        records.copies(kept) = records.copies(t);
        records.weight(kept) = records.weight(t);
        clear_record(job, t);
      }
    } else {
      clear_record(job, t);
      ++omitted;
      omitted_weight += records.weight(t);
    }
  }
  Console& console = job.console();
  const double share = record_count > 0 ? static_cast<double>(omitted) / record_count : 0.0;
  const double total = omitted_weight + kept_weight;
  const double weighted = total > 0 ? omitted_weight / total : 0.0;
  console.line(trim_right("proportion of sample population omitted from simulation = " +
                          format("%7.4f", share)));
  console.line(trim_right("proportion of weighted sample omitted from simulation = " +
                          format("%7.4f", weighted)));
  return kept;
}

namespace {

// Gives a copy whose partner was not copied in the same wave a unit of its
// own: the renumbering would otherwise point it at whoever holds the new
// number of its old unit, a stranger of an earlier or a later wave.
void separate_lone_copies(Job& job, const std::vector<int>& sources, int first_new) {
  PopulationStore& s = job.population;
  const int R = s.reference_period;
  std::unordered_map<int, int> copied_units;  // old unit -> copies in the wave
  // Counted from the source rows, whose unit numbers the renumbering of the copies has left alone.
  for (int source : sources) ++copied_units[unit_of(s, source)];
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const int row = first_new + static_cast<int>(k);
    // The second test catches the adult who is not the reference, whose unit carries the partner's
    // number.
    const bool in_couple = job.innovations.adults_by_age(row, 1) > 1.1 ||
                           unit_of(s, sources[k]) != nint(s.psnno(sources[k]));
    if (!in_couple || copied_units[unit_of(s, sources[k])] >= 2) continue;
    // Relies on the copy already having its new person number.
    s.ben_unit(row, R) = s.psnno(row);
    job.innovations.adults_by_age(row, 1) = 1;
  }
}

// Room for a copy count and weight per row; the entries held stay.
template <typename T>
void grow_keeping(Vec1<T>& v, int n) {
  if (v.size() >= n) return;
  Vec1<T> grown(n);
  std::copy(v.storage().begin(), v.storage().end(), grown.storage().begin());
  v = std::move(grown);
}

}  // namespace

// Each wave copies once every row that still needs copies, and the next wave works on those copies
// alone. Counts 3 and 2 in rows 1 and 2 give rows 3 and 4 with counts 2 and 1, then row 5 with
// count 1: five rows in all.
int replicate_records(Job& job, StartingCrossSection& records, int kept) {
  PopulationStore& s = job.population;
  const int R = s.reference_period;
  const int limit = job.settings.population_size;
  grow_keeping(records.copies, std::max(limit, kept));
  grow_keeping(records.weight, std::max(limit, kept));
  int wave_first = 1, wave_last = kept, used = kept;
  int records_cut = 0;
  long long rows_not_made = 0;
  while (wave_first <= wave_last) {
    std::vector<int> sources;
    const int first_new = used + 1;
    for (int v = wave_first; v <= wave_last; ++v) {
      if (records.copies(v) < 2) continue;
      if (used >= limit) {
        // A chain of copies is counted here once, since setting its count to 1 ends it.
        ++records_cut;
        rows_not_made += records.copies(v) - 1;
        records.copies(v) = 1;
        continue;
      }
      ++used;
      copy_record(job, v, used);
      // The source keeps its own count, but its wave is not visited again.
      records.copies(used) = records.copies(v) - 1;
      records.weight(used) = records.weight(v);
      sources.push_back(v);
    }
    if (sources.empty()) break;
    // M is the highest person number of the source wave and m the lowest among the copies, which
    // still carry their sources' numbers.
    double M = s.psnno(wave_first), m = s.psnno(first_new);
    for (int v = wave_first; v <= wave_last; ++v) M = std::max(M, s.psnno(v));
    for (int row = first_new; row <= used; ++row) m = std::min(m, s.psnno(row));
    if (sources.size() == 1) {
      s.psnno(used) = 1 + M;
      s.ben_unit(used, R) = 1 + M;
      job.innovations.adults_by_age(used, 1) =
          std::min(job.innovations.adults_by_age(used, 1), 1.0);
    } else {
      for (int row = first_new; row <= used; ++row) {
        // One shift for persons and units keeps partners together and starts above M. With M = 5
        // and m = 2, persons 2 and 3 of unit 2 become 6 and 7 of unit 6.
        s.psnno(row) = 1 + M + (s.psnno(row) - m);
        s.ben_unit(row, R) = 1 + M + (s.ben_unit(row, R) - m);
      }
      separate_lone_copies(job, sources, first_new);
    }
    wave_first = first_new;
    wave_last = used;
  }
  if (records_cut > 0)
    job.console().line("copies of " + std::to_string(records_cut) +
                       " records of the starting cross-section cut at the population size of " +
                       std::to_string(limit) + " rows (" + std::to_string(rows_not_made) +
                       " rows not made)");
  return used;
}

void place_demographic_records(Job& job) {
  PopulationStore& s = job.population;
  Innovations& in = job.innovations;
  const int R = s.reference_period;
  const double lowest_age = job.options.ModelOptions(6);
  const int K = static_cast<int>(in.children_by_age.extent(3));
  const int last_index = static_cast<int>(in.adults_by_age.extent(2));
  // Each row moves its own records only; the scattered writes into the
  // large records are spread over the threads.
  parallel_for_rows(1, s.unit_count, [&](int, std::int64_t row) {
    // p counts ages from the lowest one and h adds the table's offset: age 45 with a lowest age of
    // 20 gives p = 26, and an offset of 2 gives h = 28. The health and carer records use p, the
    // household records h or the position after it.
    const int p = nint(1 + s.age(row, R) - lowest_age);
    const int h = p + job.settings.first_table_age;
    if (p < 1 || p > in.health_state_by_age.extent(2) || h < 1 || h > last_index)
      internal_error("history position " + std::to_string(h) + " of population row " +
                     std::to_string(row) + " lies outside the innovation records");
    // The household observed now stands at the next history position; an
    // adult of the oldest age has none, and its household stands at the
    // current position, where the matching of the histories reads it.
    const int observed = std::min(h + 1, last_index);
    in.adults_by_age(row, observed) = in.adults_by_age(row, 1);
    in.adults_by_age(row, 1) = 0;
    for (int j = 1; j <= K; ++j) {
      in.children_by_age(row, observed, j) = in.children_by_age(row, 1, j);
      in.children_by_age(row, 1, j) = 0;
      in.disabled_children_by_age(row, h, j) = in.disabled_children_by_age(row, 1, j);
      // With h = 1 the disabled children already stand where they belong.
      if (h != 1) in.disabled_children_by_age(row, 1, j) = 0;
    }
    // At the lowest age source and target are the same position, and clearing it would erase the
    // value just written.
    if (p != 1) {
      in.health_state_by_age(row, p) = in.health_state_by_age(row, 1);
      in.health_state_by_age(row, 1) = 0;
      in.carer_status_by_age(row, p) = in.carer_status_by_age(row, 1);
      in.carer_status_by_age(row, 1) = 0;
    }
  });
}

void settle_starting_cross_section(Job& job, StartingCrossSection& records, int record_count) {
  PopulationStore& s = job.population;
  round_starting_money(job, record_count);
  // Taken before the split, which divides the changes between partners; the warning needs both
  // versions.
  const Vec1<double> own_change = records.wealth_bounded;
  split_couples_at_age_bound(job, record_count, &records.wealth_bounded);
  name_reference_adults(job, record_count);
  repeat_unit_states_on_partner_rows(job, record_count);
  warn_of_bounded_starting_wealth(
      job, find_bounded_starting_wealth(job, own_change, records.wealth_bounded, record_count),
      quoted_path(job.settings.base_files_directory / "starting_pop.dat"));
  // Only now may records be dropped: the couple steps above stop the run if a partner is missing.
  const int kept = omit_records_without_copies(job, records, record_count);
  s.unit_count = replicate_records(job, records, kept);
  place_demographic_records(job);
  const double base_year = job.options.SimulationFrameOptions(3);
  for (int row = 1; row <= s.unit_count; ++row) s.yrenter(row) = base_year;
}
