#pragma once
// The fertility cache fert_probs.dat in the base files directory: the blocks
// (child group, cohort, j, i) of women single and of women in a couple at the
// snapshot, written by a fertility-preparation job and read back by later jobs.
// A headerless text file, one value per line in the 24-character real field:
// all of the single women's block in storage order (first index fastest), then
// all of the couples'. Cohort b stands for entry year stored_first - 3 + b:
// b = 1 the limit cohort of the distant past, b = 2 that of the distant
// future, b = 3.. the cohorts of the birth tables' years.

#include <filesystem>

#include "core/arrays.h"

inline constexpr const char* kFertilityCacheFileName = "fert_probs.dat";

std::filesystem::path fertility_cache_path(const std::filesystem::path& base_files_directory);

// Writes both blocks (temporary name, renamed into place once complete).
void write_fertility_cache(const std::filesystem::path& file, const Array4<double>& single_blocks,
                           const Array4<double>& couple_blocks);

// Reads the file into the two blocks, which the caller has shaped to what the
// job expects, in free format: the single women's part first, then the
// couples' from the line after the one on which the first part ended; a
// byte-order mark at the start is skipped and values beyond the second part
// are ignored. A value that is not a finite number, or a file that ends before
// both parts are read, stops the run, naming the file and the line.
void read_fertility_cache(const std::filesystem::path& file, Array4<double>& single_blocks,
                          Array4<double>& couple_blocks);

// Year c of the destinations (child group, cohort, j, i) from cohort b of the
// sources, for groups 1..groups; a parallel loop over the groups.
struct FertilityBlockPair {
  Array4<double>& single_blocks;
  Array4<double>& couple_blocks;
};
struct ConstFertilityBlockPair {
  const Array4<double>& single_blocks;
  const Array4<double>& couple_blocks;
};
void copy_fertility_blocks(FertilityBlockPair destination, int c, ConstFertilityBlockPair source,
                           int b, int groups);
// Cohort c := w x cohort a + (1 - w) x cohort b of the sources.
void blend_fertility_blocks(FertilityBlockPair destination, int c, ConstFertilityBlockPair source,
                            int a, int b, double w, int groups);

// Maps the stored cohorts onto the job's entry years first_entry_year + c - 1,
// c = 1..cohorts: a year inside stored_first..stored_last takes its stored
// cohort; a year before it the first stored table cohort drawn towards the
// past limit cohort, w = rho^(stored_first - Y) on the stored one; a year
// after it the last stored cohort drawn towards the future limit cohort, w =
// rho^(Y - stored_last).
struct CachedCohortRange {
  int first_entry_year;
  int cohorts;
  int stored_first;
  int stored_last;
};
void map_cached_fertility_probabilities(FertilityBlockPair destination,
                                        ConstFertilityBlockPair cache, CachedCohortRange range,
                                        double rho, int groups);
