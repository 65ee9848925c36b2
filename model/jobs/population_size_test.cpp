#include "jobs/population_size.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "population/starting_pop_records.h"
#include "testing/job_workbook.h"

namespace {

// One starting record of 80 values with weight `weight` (field 16), spread
// over `lines` lines; the line with the 80th value ends with extra numbers
// that belong to no record.
std::string record(double weight, int lines = 1) {
  std::ostringstream s;
  const int per_line = (80 + lines - 1) / lines;
  for (int k = 1; k <= 80; ++k) {
    s << (k == 16 ? weight : static_cast<double>(k));
    s << ((k % per_line == 0 || k == 80) ? (k == 80 ? " 555 666\n" : "\n") : (k % 2 ? " " : ", "));
  }
  return s.str();
}

JobWorkbook counted_job(double scale, int records) {
  JobWorkbook wb;
  wb.set(column::SimulationFrameOptions, 1, scale)
      .set(column::SimulationFrameOptions, 2, 0)
      .job_setting(7, 1)  // start from the cross-section
      .job_setting(9, records);
  return wb;
}

struct Outcome {
  int status;
  std::string out;
  int population_size;
};

Outcome load(const TempRoot& root) {
  std::ostringstream out;
  std::istringstream in;
  Run run(out, in, root.path());
  Job job(run);
  try {
    load_job(job, "Job File1", kFirstLoad, false);
    return {0, out.str(), job.settings.population_size};
  } catch (const FatalStop&) {
    std::ostringstream full;
    std::istringstream none;
    const int status = run_model(full, none, root.path());
    return {status, full.str(), -1};
  }
}

}  // namespace

TEST(StartingPopReader, ReadsWholeRecordsAcrossLines) {
  std::istringstream in(record(1500, 3) + record(2500, 1) + record(999, 4));
  StartingPopReader reader(in);
  StartingRecord r{};
  for (double weight : {1500.0, 2500.0, 999.0}) {
    ASSERT_EQ(reader.read(r), StartingRecordRead::kRecord);
    EXPECT_EQ(r[15], weight);
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[79], 80.0);
  }
  EXPECT_EQ(reader.read(r), StartingRecordRead::kEndOfFile);

  std::istringstream bad("1 2 x 4\n");
  StartingPopReader bad_reader(bad);
  EXPECT_EQ(bad_reader.read(r), StartingRecordRead::kBadNumber);
  std::string text = "1.5D+02";
  for (int k = 2; k <= 80; ++k) text += " 1";
  std::istringstream fortran(text + "\n");
  StartingPopReader fortran_reader(fortran);
  ASSERT_EQ(fortran_reader.read(r), StartingRecordRead::kRecord);
  EXPECT_EQ(r[0], 150.0);
}

// A stream over text whose position cannot be asked for or set.
class UnseekableBuffer : public std::streambuf {
 public:
  explicit UnseekableBuffer(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

// The batch reader parses the lines in parallel and puts the records
// together afterwards: for files of many records over lines of every form
// (records across lines, items after the 80th number, blanks, commas, tabs,
// carriage returns, a byte-order mark, Fortran exponents, no last line feed)
// and for every refusal at a record far into the file (an item that is no
// number, a NUL byte inside one, a negative weight, an end before the last
// record) it reads, at one thread and at eight, what the reader in turn reads,
// and names the same place.
TEST(StartingPopReader, BatchReadingIsTheReadingInTurnAtOneAndEightThreads) {
  std::string many;
  for (int r = 1; r <= 400; ++r) many += record(1000 + r, 1 + r % 3);
  std::string tabs = many;
  for (char& c : tabs)
    if (c == ' ') c = '\t';
  std::string crlf;
  for (char c : many) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string fortran = record(150, 2);
  fortran.replace(0, 1, "1.0D+00");
  auto replaced = [&](const std::string& text, const std::string& from, const std::string& to) {
    std::string out = text;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  const std::string tail = record(1401, 2) + record(1402);
  const struct {
    const char* name;
    std::string text;
    int count;
  } cases[] = {
      {"clean", many, 400},
      {"fewer asked", many, 200},
      {"tabs", tabs, 400},
      {"carriage returns", crlf, 400},
      {"byte-order mark", "\xEF\xBB\xBF" + many, 400},
      {"Fortran exponent", many + fortran, 401},
      {"no last line feed", many + record(5).substr(0, record(5).size() - 1), 401},
      {"item after the 80th number", many + replaced(record(7), "555", "x?"), 401},
      {"not a number", many + replaced(tail, " 3 ", " 3x "), 402},
      {"NUL byte", many + replaced(tail, " 5 ", std::string(" 5\0") + "1 "), 402},
      {"infinite", many + replaced(tail, " 9 ", " inf "), 402},
      {"negative weight", many + record(-2), 401},
      {"end of file", many + record(3).substr(0, 40), 401},
      {"empty", "", 1},
      {"blank lines", "\n\n , \n", 1},
      {"blank lines between records", record(11) + "\n \n" + record(12, 2) + "\n" + record(13), 3},
      {"refused in the middle", many + replaced(tail, " 9 ", " x ") + many, 802},
      {"refused beyond those asked", many + replaced(tail, " 9 ", " x "), 400},
      // Two refusals far apart, among records taken in separate parts: the
      // first in the file is the one met, whichever part is checked first.
      {"bad number, then negative weight", many + replaced(tail, " 9 ", " x ") + many + record(-4) + many,
       1300},
      {"negative weight, then bad number", many + record(-4) + many + replaced(tail, " 9 ", " x ") + many,
       1300},
  };
  for (const auto& c : cases) {
    // Every record as read, up to and with the first refusal and its place.
    auto read_all = [&c](auto& reader) {
      std::vector<std::string> seen_records;
      StartingRecord r{};
      for (int k = 1; k <= c.count; ++k) {
        const StartingRecordRead status = reader.read(r);
        std::ostringstream seen;
        seen << static_cast<int>(status);
        if (status != StartingRecordRead::kRecord) {
          seen << " " << reader.location() << " " << reader.token() << " " << reader.line_number()
               << " " << reader.field();
          seen_records.push_back(seen.str());
          break;
        }
        for (double v : r) seen << " " << v;
        seen_records.push_back(seen.str());
      }
      return seen_records;
    };
    std::istringstream serial_in(c.text);
    StartingPopReader serial_reader(serial_in);
    const std::vector<std::string> serial = read_all(serial_reader);
    for (int threads : {1, 8}) {
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      std::istringstream in(c.text);
      StartingPopBatchReader reader(in, c.count);
      omp_set_num_threads(saved);
      const std::vector<std::string> batch = read_all(reader);
      EXPECT_EQ(batch, serial) << c.name << " at " << threads << " threads";
    }
    // A stream that cannot tell its size is read through to its end.
    std::string text = c.text;
    UnseekableBuffer buffer(text);
    std::istream unseekable(&buffer);
    StartingPopBatchReader reader(unseekable, c.count);
    EXPECT_EQ(read_all(reader), serial) << c.name << " from a stream without positions";
  }
}

TEST(PopulationSize, CountsRowsOfTheStartingRecords) {
  TempRoot root;
  counted_job(1000, 3).write(root);
  // Weights 1500, 2500 and 999 at a scale of 1000: 2 + 3 (2.5 rounds up) + 1.
  root.write_file("base_files/uk/starting_pop.dat", record(1500, 3) + record(2500) + record(999, 2));
  EXPECT_EQ(load(root).population_size, 6);
}

TEST(PopulationSize, RequestedSizeAndItsThreshold) {
  const struct {
    double requested;
    int size;
  } cases[] = {{0.5, 1}, {500, 500}, {0.4, 2}};
  for (const auto& c : cases) {
    TempRoot root;
    counted_job(1000, 1).set(column::SimulationFrameOptions, 2, c.requested).write(root);
    root.write_file("base_files/uk/starting_pop.dat", record(1500));
    EXPECT_EQ(load(root).population_size, c.size) << c.requested;
  }
}

TEST(PopulationSize, BadStartsStopWithAClearMessage) {
  const struct {
    const char* name;
    double scale;
    int records;
    bool from_cross_section;
    const char* file;  // nullptr: no file
    const char* message;
  } cases[] = {
      {"scale factor 0", 0, 1, true, "1\n",
       "element 1 of SimulationFrameOptions (the population scale factor) is 0.000000;\n"
       "it divides the record weights of starting_pop.dat and must be above 0\npress enter to exit\n"},
      {"no file", 1000, 1, true, nullptr,
       "unable to find file that describes starting population\ncharacteristics in root directory\n"
       "the file \"<base>/starting_pop.dat\" cannot be opened: No such file or directory\npress enter to exit\n"},
      {"too few records", 1000, 3, true, "",
       "Insufficient data reading cross-sectional population stats\n"
       "\"<base>/starting_pop.dat\" ends after line 2, before field 1 of record 3; 3 records of 80 numbers are "
       "to be read\npress enter to exit\n"},
      {"not a number", 1000, 1, true, "1 2 3 abc\n",
       "Error in reading cross-sectional population stats - check code\n"
       "\"<base>/starting_pop.dat\", record 1, field 4 (line 1): expected a number, found \"abc\"\n"
       "press enter to exit\n"},
      {"a NUL byte inside a number", 1000, 1, true, "1 2 3\n4 5", 
       "Error in reading cross-sectional population stats - check code\n"
       "\"<base>/starting_pop.dat\", record 1, field 5 (line 2): expected a number, found \"5\\x007\"\n"},
      {"a negative weight", 1000, 2, true, "",
       "\"<base>/starting_pop.dat\", record 2, field 16 (line 3): the weight -470 is below 0;\n"
       "a record's weight is the number of people it stands for\npress enter to exit\n"},
      {"weights that give no rows", 1000, 2, true, "",
       "\"<base>/starting_pop.dat\": the weights (field 16) of its 2 records give no population rows;\n"
       "each record gives nint(weight / SimulationFrameOptions element 1) rows, and element 1 is 1000\n"},
      {"size zero without the cross-section", 1000, 1, false, "1\n",
       "simulated population size can only be set to zero if\n"
       "projecting from data for a reference cross-section.\n"
       "Please adjust model parameters and re-start simulation.\nPress enter to exit.\n"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    JobWorkbook wb = counted_job(c.scale, c.records);
    if (!c.from_cross_section) wb.job_setting(7, 0).job_setting(4, 1);  // stored innovations
    wb.write(root);
    if (c.file) {
      std::string text = c.file;
      const std::string name = c.name;
      if (name == "too few records") text = record(1000) + record(1000);
      if (name == "a NUL byte inside a number") text += std::string(1, '\0') + "7\n";
      if (name == "a negative weight") text = record(1000, 2) + record(-470, 2);
      if (name == "weights that give no rows") text = "\xEF\xBB\xBF" + record(0) + record(499, 3);
      root.write_file("base_files/uk/starting_pop.dat", text);
    }
    std::string message = c.message;
    const std::string base = (root.path() / "base_files/uk").string();
    for (std::size_t at; (at = message.find("<base>")) != std::string::npos;) message.replace(at, 6, base);
    const Outcome r = load(root);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.out.find(message), std::string::npos) << c.name << "\n" << r.out;
  }
}
