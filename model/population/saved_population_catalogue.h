#pragma once
// The variables of a saved population, in the order the writer writes them:
// for each one the file's base name, the store array it comes from, the test
// that decides whether it is in the set, the section of the array the file
// holds and the number form of its text file. The writer goes through the
// table in order; the reader, which reads in an order of its own, looks its
// arrays up here by name.
//
// Symbols: R = unit_count (the rows in use), Y = years_held. A file of the
// text form (".csv") holds one line per row; a file of the stream form
// (".uft") holds the section's 8-byte reals, row index fastest, then column,
// then slice.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "population/population_store.h"

enum class SavedSection {
  kPerRow,        // one value per row: R values
  kFirstColumn,   // prec: column 1 of each row, R values
  kRiskyReturn,   // the per-year series risky_r: Y values from the first year held
  kFixedColumns,  // R x the array's own second extent (not years)
  kYears,         // R x Y of an array that may hold more year columns
  kAllColumns,    // R x every column (the store gives these arrays Y columns);
                  // the text file holds columns 1..Y
  kSevenSlices,   // ben, tax: R x Y x 7; text: one file per component
  kChildGroups,   // nk_all, nkd_all: R x all x groups; text: one file per group
                  // 1..child_group_count, columns 1..Y
  kTaxOutputs,    // user_tax: R x Y x slices; text: one file per further tax
                  // output 1..NT (NT from PolicyParameters at saving)
};

enum class StorageForm { kText, kStream };

struct SavedVariable {
  const char* name;  // file base name, spelled as the array
  SavedSection section;
  std::int32_t format_code;  // of write_table_csv
  int significant_digits;    // 0: the writer's default
  // The source: exactly one of the three is set (none for risky_r).
  StoreVec PopulationStore::*vec = nullptr;
  StoreArray2 PopulationStore::*array2 = nullptr;
  StoreArray3 PopulationStore::*array3 = nullptr;
  // In the set: always, or when `group_test` (when set) or the array itself is
  // held. The store allocates a group together, so a group is whole or absent.
  bool always = false;
  StoreArray2 PopulationStore::*group_test = nullptr;
};

// The 92 variables in writing order.
std::span<const SavedVariable> saved_population_catalogue();

// The catalogue entry of a variable; an unknown name is an internal error.
const SavedVariable& saved_variable(std::string_view name);

// Whether the store holds the variable, so that it belongs to the set.
bool saved_variable_held(const SavedVariable& variable, const PopulationStore& store);

// The form line 1 of the header records: 1 (stream) when SimulationFrameOptions
// element 7 is 0.5 or more, else 0 (text).
StorageForm storage_form_of_flag(int storage_flag);

// "name.csv" or "name.uft" in `directory`.
std::filesystem::path saved_file_path(const std::filesystem::path& directory,
                                      std::string_view base_name, StorageForm form);
// A slice of the text form: the base name, the slice number in decimal without
// blanks or leading zeros, ".csv" (ben1.csv, nk_all12.csv).
std::filesystem::path saved_slice_path(const std::filesystem::path& directory,
                                       std::string_view base_name, int slice);

inline constexpr const char* kReferenceBoundsFileName = "popn_reference.dat";
