// The migration tables: one keyed sheet per table in the workbook folder
// "MIGRATION PARAMETERS" (docs/reference.md, "Migration tables"). Keys are 1-based
// indices: age band, year (1 = the first year of the table's range in the job's
// EconomyOptions), region, origin type.

#include <vector>

#include "comms/parameter_workbooks.h"
#include "file_system.h"
#include "table_sheet.h"

namespace comms {
namespace {

long long product(const std::vector<int>& extents) {
  long long total = 1;
  for (int e : extents) total *= e < 0 ? 0 : e;
  return total;
}

// Fills table `out` of the given extents from a keyed sheet: the sheet's value
// columns run along dimension `value_dim` (1-based), its keys along the others
// in order.
void fill_keyed(const Path& base, const std::string& sheet_name,
                const std::vector<std::string>& keys, const std::vector<int>& extents,
                std::size_t value_dim, Block out) {
  const long long total = product(extents);
  if (static_cast<long long>(out.size()) != total)
    throw WorkbookError({"the migration table \"" + sheet_name + "\" passed to the workbook library holds " +
                             std::to_string(out.size()) + " values; its counts give " +
                             std::to_string(total),
                         "please contact TOVEK for support"});
  if (total == 0) return;
  const auto dir = base / kMigrationWorkbook;
  if (!folder_exists(dir))
    throw WorkbookError({"the parameter workbook \"" + std::string(kMigrationWorkbook) + "\" is missing",
                         "expected the folder " + dir.string()});
  const int value_count = extents[value_dim - 1];
  std::vector<int> key_counts;
  for (std::size_t d = 0; d < extents.size(); ++d)
    if (d != value_dim - 1) key_counts.push_back(extents[d]);
  const KeyedSheet sheet(dir, sheet_name, keys, value_count);
  std::vector<int> index(extents.size(), 1);  // full 1-based index, value dimension varied below
  while (true) {
    std::vector<int> key;
    for (std::size_t d = 0; d < index.size(); ++d)
      if (d != value_dim - 1) key.push_back(index[d]);
    const auto& values = sheet.row(key, key_counts);
    for (int v = 1; v <= value_count; ++v) {
      index[value_dim - 1] = v;
      long long offset = 0;
      for (std::size_t d = index.size(); d-- > 0;) offset = offset * extents[d] + (index[d] - 1);
      out[static_cast<std::size_t>(offset)] = values[v - 1];
    }
    index[value_dim - 1] = 1;
    std::size_t d = 0;
    for (; d < index.size(); ++d) {
      if (d == value_dim - 1) continue;
      if (++index[d] <= extents[d]) break;
      index[d] = 1;
    }
    if (d == index.size()) break;
  }
}

}  // namespace

void LOAD_MIGRATION(const Path& base, int R, Block M2, Block M1, int Na, int Nb, int Y, Block M5,
                    Block M6, Block M3, Block M4, const Flags&) {
  fill_keyed(base, "region_weights", {"band"}, {13, R}, 2, M2);
  fill_keyed(base, "region_transitions", {"band", "from_region"}, {13, R, R}, 3, M1);
  fill_keyed(base, "immigrant_counts", {"band", "year", "region"}, {6, Na, R, Y}, 4, M5);
  fill_keyed(base, "emigrant_counts", {"band", "year"}, {6, Na, R}, 3, M6);
  fill_keyed(base, "immigrant_income_shares", {"band", "origin"}, {5, 5, Y}, 2, M3);
  fill_keyed(base, "emigrant_origin_shares", {"year"}, {Nb, Y}, 2, M4);
}

}  // namespace comms
