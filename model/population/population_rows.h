#pragma once
// Whole-row operations on the population store: clearing a row's base-year
// characteristics, copying them to another row, and exchanging two rows.

#include "core/job.h"

// The per-row demographic records of the random innovations that travel with
// a row when the starting cross-section is compacted. The arrays belong to
// the innovations; the view names the ones the clear and copy touch.
struct InnovationRecordArrays {
  Array2<double>* adults_by_age = nullptr;             // rows x ages
  Array3<double>* children_by_age = nullptr;           // rows x ages x child ages
  Array3<double>* disabled_children_by_age = nullptr;  // rows x ages x child ages
  Vec1<double>* education_age_bound_1 = nullptr;       // rows
  Vec1<double>* education_age_bound_2 = nullptr;       // rows
  Array2<double>* health_state_by_age = nullptr;       // rows x ages
  Array2<double>* carer_status_by_age = nullptr;       // rows x ages
};

// Blanks the row's base-year characteristics, its per-row constants and the
// first age of its innovation records.
void clear_benefit_unit_characteristics(Job& job, InnovationRecordArrays records, int row);

// Copies exactly what the clear blanks from `source_row` into `target_row`.
void copy_benefit_unit_characteristics(Job& job, InnovationRecordArrays records, int source_row,
                                       int target_row);

// Exchanges rows i and j on every year and further dimension of every store
// array except `spouse_link`, `child_link`, `child_birth_periods` and
// `data_labour_status`. The innovations stay with the row positions.
void swap_benefit_units(Job& job, int row_i, int row_j);
