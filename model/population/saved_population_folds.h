#pragma once
// Where the loader puts the values of a saved variable that the loading store
// does not hold, so that aggregate taxes and wealth keep what the saved
// population held:
// - the indirect-tax amounts (alc_dy, ful_dy, ihr_dy, isr_dy, tbc_dy, vat_rr,
//   vat_sr) are added into taxagg; isa, obw and unempins into w;
// - the occupational (OPcont, OPpen, OPpenb) and personal (PPcont, PPpen,
//   PPpenb) pension families exchange: a file of a family not held is added
//   into its namesake of the other family; with neither held, OPpenb and
//   PPpenb are added into w and the rest is dropped;
// - the pension files cp1 (an entitlement turned into a weekly amount) and
//   cp2 (a weekly amount) become pension income and pension wealth (the
//   amount times its value factor times 52) of the held family, or wealth.

#include <cstdint>
#include <string_view>

#include "core/job.h"

// A block of saved values: rows x year columns, row index fastest, of which
// rows 1..used_rows and years 1..used_years are taken.
struct SavedBlock {
  const double* values;
  std::int64_t rows;
  std::int64_t used_rows;
  std::int64_t used_years;

  double operator()(std::int64_t row, std::int64_t year) const {
    return values[(row - 1) + rows * (year - 1)];
  }
};

// Copies or adds the block into rows 1..used_rows, years 1..used_years of
// `target`; a block that does not fit the array is refused with a message
// naming the variable.
void check_saved_block_fits(const SavedBlock& block, const StoreArray2& target,
                            std::string_view variable);
void copy_saved_block(const SavedBlock& block, StoreArray2& target, std::string_view variable);
void add_saved_block(const SavedBlock& block, StoreArray2& target, std::string_view variable);

// The array that receives a folded file whose own array is not held (taxagg
// or w); null for a name that is not folded.
StoreArray2* fold_receiver(PopulationStore& store, std::string_view variable);

// Where a pension-family file goes. `add` is false only for a plain copy
// (both families held); a null target means the values are dropped.
struct PensionFileRoute {
  StoreArray2* target = nullptr;
  bool add = false;
};
PensionFileRoute route_pension_family_file(Job& job, std::string_view variable);

// Adds the pension value of cp1 (`is_cp1`) or cp2 into the pension arrays or
// w, for every row and year whose age is above 0.5 and whose value exceeds
// 0.00001. Needs age, na, ret, bcohort and the pension arrays loaded first.
void convert_pension_file(Job& job, const SavedBlock& block, bool is_cp1);
