#pragma once
// The rows of the starting population from the imputed records of
// starting_pop.dat: money rounded, couples at the age bound split, the
// reference adult of each couple named, records without copies dropped and
// the proportions omitted reported, records replicated by their copy counts
// in waves with new person numbers, the demographic records placed at the
// history positions the cross-sectional initialisation reads, and the entry
// year set. A couple's partner row repeats the unit's states of its reference
// adult from the first year on, as the simulation writes them every later
// year: the unit takes its money from the reference adult's record only.

#include "core/job.h"
#include "population/starting_cross_section.h"

// Rows 1..record_count hold the records; leaves unit_count rows.
void settle_starting_cross_section(Job& job, StartingCrossSection& records, int record_count);

// The steps one by one, for tests.
void round_starting_money(Job& job, int record_count);
// `wealth_bounded`, when given, is each record's weekly change of wealth by
// the bounds of its age: a split shares the first record's change with its
// partner as it shares its wealth.
void split_couples_at_age_bound(Job& job, int record_count, Vec1<double>* wealth_bounded = nullptr);
void name_reference_adults(Job& job, int record_count);
void repeat_unit_states_on_partner_rows(Job& job, int record_count);
// Returns the rows kept.
int omit_records_without_copies(Job& job, StartingCrossSection& records, int record_count);
// Returns the rows in use.
int replicate_records(Job& job, StartingCrossSection& records, int kept);
void place_demographic_records(Job& job);
