#include "decisions/grid/grid_description_file.h"

#include <cerrno>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/real_text.h"
#include "core/text.h"

void write_grid_description(const std::filesystem::path& grids_directory,
                            const Array3<double>& grid_axes) {
  // Names from a workbook may carry trailing blanks; the file goes beside them.
  const std::filesystem::path directory = trim_right(grids_directory.string());
  FileReplacement file(directory / "n_grid.dat");
  // A job without a grids directory must not write into the working folder.
  errno = 0;
  if (directory.empty() || !file.open())
    stop_on_file({"problem opening file grid_dir\\n_grid.dat (1)"},
                 (directory / "n_grid.dat").string(), directory.empty() ? 0 : errno);
  std::string text;
  text.reserve(static_cast<std::size_t>(grid_axes.size()) * (kRealFieldWidth + 1));
  for (const double value : grid_axes.storage()) {
    append_real_field(text, value);
    text += '\n';
  }
  file.stream() << text;
  errno = 0;
  if (!file.commit()) {
    std::vector<std::string> lines{"error writing file " + file.target().string(),
                                   "the grid description was not saved"};
    if (errno != 0) lines.push_back(system_reason_line(errno));
    fatal_stop(std::move(lines));
  }
}
