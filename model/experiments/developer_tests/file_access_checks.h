#pragma once
// Developer test of the file access modes the program's stores rely on, on
// one scratch file: sequential records of several gigabytes, a read longer
// than its record, raw streams, formatted text and direct-access records.
// Sequential records are framed by their length in bytes (8 bytes before and
// after), so that each reads back whole; streams and direct-access records
// hold the raw 8-byte reals only.

#include <filesystem>
#include <string>

#include "core/arrays.h"
#include "core/console.h"

// The scratch file of the workstation: check.dat in the system's temporary
// folder.
std::filesystem::path default_scratch_file();

// The three large records of phase 1: rows x first_columns reals of 1, and
// rows x other_columns of 2 and of 3 (about 3.04, 1.52 and 1.52 GB at the
// workstation's sizes).
struct FileAccessTestSize {
  std::int64_t rows = 95000;
  std::int64_t first_columns = 4000;
  std::int64_t other_columns = 2000;
};

// What the phases leave, for tests: the 5 x 5 table M and the ten values V
// at the points the test's edge cases name.
struct FileAccessTrace {
  bool large_records_read_back = false;  // phase 1: the third record reads as 3 again
  bool large_records_skipped = false;    // phase 1: the arrays could not be allocated
  Vec1<double> v_after_short_read;        // phase 2: the three values of the record, then 0
  Array2<double> m_after_first_stream_read;
  Array2<double> m_after_second_stream_read;
  Vec1<double> v_after_second_stream_read;
  std::string formatted_text;  // phase 4: the 25 lines of the formatted write
  Array2<double> m_after_formatted_read;
  Array2<double> m_after_direct_reads;
};

// The five phases on `scratch`. Writes "error2" when the short-record read
// of phase 2 fails other than at the end of the file ("error1" there), and
// a line saying so when the large arrays cannot be allocated (phase 1 is then
// passed over). Does not return: the last direct-access read, ten values
// from a record of five, ends the run with a stop naming the file and the
// record.
[[noreturn]] void run_file_access_test(Console& console, const std::filesystem::path& scratch,
                                       FileAccessTestSize size = {}, FileAccessTrace* trace = nullptr);
