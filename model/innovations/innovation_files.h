#pragma once
// The stored form of an innovation set: innov_reference.dat (four integers)
// and one data file, sim_innov1.dat (text, one 24-character value per line)
// or sim_innov1.uft (8-byte little-endian reals back to back). Both data
// files hold the same 23 positions, each array in column-major order.
// Beside the data file, "<data file>.planes" records the child-age planes of
// its three-dimensional arrays ("planes <count>"), which the reference file
// does not hold; a set saved before the record existed has none.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "innovations/innovation_arrays.h"

inline constexpr const char* kInnovationReferenceFile = "innov_reference.dat";
inline constexpr const char* kInnovationTextFile = "sim_innov1.dat";
inline constexpr const char* kInnovationStreamFile = "sim_innov1.uft";
inline constexpr const char* kInnovationPlanesSuffix = ".planes";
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
  bool uniform = false;  // uniform draws, which lie in [0, 1)
};

// A uniform draw lies in [0, 1); a stored value outside it cannot be one, and
// no stored value is other than a finite number.
inline bool stored_value_acceptable(const PositionView& view, double value) {
  return std::isfinite(value) && (!view.uniform || (value >= 0.0 && value < 1.0));
}

// Calls `chunk(first, count)` for the stored part of a position: rows 1 to
// `rows` of every column (the whole vector for the year vector).
template <typename Chunk>
void for_each_stored_chunk(const PositionView& view, int rows, Chunk&& chunk) {
  if (view.layout == PositionLayout::kYearVector || rows == view.rows) {
    chunk(view.data, static_cast<std::size_t>(view.rows * view.columns * view.planes));
    return;
  }
  for (std::int64_t col = 0; col < view.columns * view.planes; ++col)
    chunk(view.data + col * view.rows, static_cast<std::size_t>(rows));
}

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
  // The record that gave KS; empty when InnovationOptions element 6 did.
  std::filesystem::path planes_record;
  // Number of stored values of a position; extents below 0 count as 0.
  std::int64_t count(const PositionView& view) const;
};

// "<data file>.planes" for the data file of `header`'s form in `directory`.
std::filesystem::path innovation_planes_record_path(const std::filesystem::path& directory,
                                                    const InnovationReference& header);

// The child-age planes that a stored set's record gives, or none for a set
// saved before the record (read with round(InnovationOptions element 6) + 1,
// `shape.planes`). `element_given`: element 6 is not 0, so the job names the
// planes itself, and a record of others stops the job as a set of other
// planes does. A record that is not "planes <whole number of 1 or more>"
// stops naming the record.
std::optional<std::int64_t> recorded_planes_of_stored_set(
    const std::filesystem::path& directory, const InnovationReference& header, const StoredShape& shape,
    const std::array<PositionView, kStoredPositions>& positions, bool element_given);

// Reads the data file of a stored set position by position; `take` receives
// each position's values before the next is read. Values beyond the ones the
// 23 reads take are ignored, unless the file holds exactly the values of a
// set of another number of child-age planes (a set without a planes record,
// read with those InnovationOptions element 6 names): read so, every
// later position would be misplaced. Fatal stops: the model's messages for a
// missing file and a failed or short read, each followed by a line naming
// the file and the line or position (and the planes that fit the file, when
// others do), a stop naming the file and the planes that fit it for such a
// surplus, and a stop naming the file, the element and its value for a value
// that is not a finite number or a uniform draw outside [0, 1).
void read_stored_innovations(const std::filesystem::path& directory, const InnovationReference& header,
                             const StoredShape& shape,
                             const std::array<PositionView, kStoredPositions>& positions,
                             const std::function<void(int position, std::span<const double>)>& take);

// The checks of a stored set's data file that need none of its values laid
// anywhere, so that a job can make them at its load, long before it reads the
// set: the file is there, and holds at least the values `header` and `shape`
// call for (a stream file by its size, with a surplus that fits another
// number of planes refused; a text file by the count of its values). Fatal
// stops with the messages of read_stored_innovations.
void check_stored_innovation_files(const std::filesystem::path& directory, const InnovationReference& header,
                                   const StoredShape& shape,
                                   const std::array<PositionView, kStoredPositions>& positions);

// The 23 positions of a set of `rows` rows, `ages` ages, `table_ages` ages
// of the demographic tables and `planes` child-age planes, as
// stored_positions gives them but with no array behind them (null data):
// their layouts and extents, for counting a set's values.
std::array<PositionView, kStoredPositions> position_extents(std::int64_t rows, std::int64_t ages,
                                                           std::int64_t table_ages, std::int64_t planes);

// The points of a save between its file operations, for tests that stop a
// save there as a kill would.
enum class InnovationSaveStep {
  kTemporariesWritten,    // both files complete under temporary names
  kEarlierReferenceSetAside,   // the earlier innov_reference.dat is set aside
  kEarlierRecordSetAside,  // and the earlier planes record
  kDataInPlace,           // the new data file renamed into place
  kRecordInPlace,         // the new planes record renamed into place
};
using InnovationSaveProbe = std::function<void(InnovationSaveStep)>;

// Removes innov_reference.dat from `directory`, where a job is to save a
// population and then its draws: the earlier draws are then no stored set,
// so that a population never stands beside draws of another run, whatever
// stops the save of the draws. Nothing when there is none; a fatal stop
// naming the file when it cannot be removed.
void withdraw_stored_innovations(const std::filesystem::path& directory);

// Writes innov_reference.dat, the data file of rows 1 to `rows` and its
// planes record (the planes of position 17) into `directory` so that the set
// appears or fails as one: all three are written under temporary names; then
// the earlier reference file and the earlier record are set aside, the data
// file and the record renamed into place and the reference renamed last. A
// failure before the data are in place leaves the earlier set whole; a kill
// after the earlier reference is set aside leaves no reference file, which a
// later job reads as no stored set: a reference file never stands beside
// data or a record of another set. Fatal stops with the model's messages.
// `written`, when given, is called after each array of the set is written
// (the caller's progress line).
void write_innovation_set(const std::filesystem::path& directory, const InnovationReference& header,
                          const std::array<PositionView, kStoredPositions>& positions, int rows,
                          const InnovationSaveProbe& probe = {},
                          const std::function<void()>& written = {});
