#pragma once
// The stored form of an innovation set: innov_reference.dat (four integers)
// and one data file, sim_innov1.dat (text, one 24-character value per line)
// or sim_innov1.uft (8-byte little-endian reals back to back). Both data
// files hold the same 23 positions, each array in column-major order.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "innovations/innovation_arrays.h"

inline constexpr const char* kInnovationReferenceFile = "innov_reference.dat";
inline constexpr const char* kInnovationTextFile = "sim_innov1.dat";
inline constexpr const char* kInnovationStreamFile = "sim_innov1.uft";
inline constexpr int kStoredPositions = 23;

struct InnovationReference {
  int population = 0;    // SP
  int lowest_age = 0;    // SL
  int highest_age = 0;   // SH
  int storage_form = 0;  // 0 text, otherwise stream
};

// How a position's array is laid out, which decides its stored extents and
// how stored values are laid over the current arrays.
enum class PositionLayout {
  kRowsByAges,             // P x N
  kRowsByTableAges,        // P x A
  kRowsByTableAgesPlanes,  // P x A x K
  kYearVector,             // 2N - 1, aligned on the middle entry
  kRows,                   // P x columns (1 or 2)
};

// One position of the data files seen through its array.
struct PositionView {
  const char* name;
  PositionLayout layout;
  double* data;
  std::int64_t rows;     // first extent
  std::int64_t columns;  // second extent (1 for vectors)
  std::int64_t planes;   // third extent (1 below three dimensions)
};

// The 23 positions in file order. For saving, position 10 is
// `saved_health_draws` when it exists, otherwise `health_draws`; for reading
// it is always `health_draws`.
std::array<PositionView, kStoredPositions> stored_positions(Innovations& set, bool for_saving);

// Reads innov_reference.dat; fatal stop with the model's messages.
InnovationReference read_innovation_reference(const std::filesystem::path& file);

// Extents of a stored set, from its header and the reading job's settings.
struct StoredShape {
  std::int64_t rows = 0;        // SP
  std::int64_t ages = 0;        // NS = SH - SL + 1
  std::int64_t table_ages = 0;  // AS = SH - (L - D) + 1
  std::int64_t planes = 0;      // KS
  // Number of stored values of a position; extents below 0 count as 0.
  std::int64_t count(const PositionView& view) const;
};

// Reads the data file of a stored set position by position; `take` receives
// each position's values (already checked to be finite) before the next is
// read. Fatal stops: the model's messages for a missing file and a failed or
// short read, and a stop naming the file when it holds more values than the
// header describes (a set whose shape does not match its reference file).
void read_stored_innovations(const std::filesystem::path& directory, const InnovationReference& header,
                             const StoredShape& shape,
                             const std::array<PositionView, kStoredPositions>& positions,
                             const std::function<void(int position, std::span<const double>)>& take);

// Writes innov_reference.dat and the data file of rows 1 to `rows` into
// `directory`. Both are written under temporary names and renamed into place
// only when both are complete, the data file first, so a failure leaves the
// earlier pair untouched. Fatal stops with the model's messages.
void write_innovation_set(const std::filesystem::path& directory, const InnovationReference& header,
                          const std::array<PositionView, kStoredPositions>& positions, int rows);
