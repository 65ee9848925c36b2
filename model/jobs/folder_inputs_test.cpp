// Every reader of a whole file, given a folder where its file belongs: the
// system opens a folder as if it were a file, so without a check a reader
// sizes a buffer from the folder's end (2^63 bytes, an abort) or reads it as
// an empty file. Each gives its own stop, naming the path and the reason.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "innovations/innovation_files.h"
#include "numerics/csv_table.h"
#include "parameters/fertility_cache.h"
#include "population/saved_population_catalogue.h"
#include "population/saved_population_header.h"
#include "population/starting_pop_records.h"
#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderInputs, EveryWholeFileReaderRefusesAFolderNamingItsPath) {
  TempRoot root;
  const fs::path dir = root.path();
  const struct {
    const char* reader;
    fs::path folder;
    std::function<void()> read;
    std::vector<std::string> lines;
  } cases[] = {
      {"starting population", dir / "starting_pop.dat",
       [&] { open_starting_pop_file(dir / "starting_pop.dat", "\"starting_pop.dat\""); },
       {"unable to find file that describes starting population", "characteristics in root directory",
        "the file \"starting_pop.dat\" cannot be opened: Is a directory"}},
      {"fertility cache", dir / "fert_probs.dat",
       [&] {
         Array4<double> single, couple;
         read_fertility_cache(dir / "fert_probs.dat", single, couple);
       },
       {"problem opening file base_dir\\fert_probs.dat (2)",
        "file \"" + (dir / "fert_probs.dat").string() + "\"", "the system reports: Is a directory"}},
      {"reference population bounds", dir / "set" / kReferenceBoundsFileName,
       [&] { read_reference_population_bounds(dir / "set"); },
       {"unable to open file that records reference population bounds",
        "file \"" + (dir / "set" / kReferenceBoundsFileName).string() + "\"",
        "the system reports: Is a directory"}},
      {"innovation bounds", dir / "innov_reference.dat",
       [&] { read_innovation_reference(dir / "innov_reference.dat"); },
       {"unable to open file that records innovation population bounds",
        "the file \"" + (dir / "innov_reference.dat").string() + "\" cannot be opened: Is a directory"}},
  };
  for (const auto& c : cases) {
    fs::create_directories(c.folder);
    EXPECT_EQ(fatal_lines(c.read), c.lines) << c.reader;
  }
}

TEST(FolderInputs, TheTableReaderReportsAFolderAsAFileItCannotOpen) {
  TempRoot root;
  fs::create_directories(root.path() / "table.csv");
  CsvBuffer buffer;
  buffer.values.resize(2, 2);
  buffer.row_count = 2;
  buffer.column_count = 2;
  errno = 0;
  EXPECT_EQ(read_table_file(buffer, (root.path() / "table.csv").string()), kReadOpenFailed);
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
