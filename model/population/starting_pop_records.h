#pragma once
// Records of starting_pop.dat, the starting cross-section: each record is one
// free-format read of 80 numbers, separated by blanks, commas or line ends, so
// a record may span lines; what follows the 80th number on its line is skipped.
// A UTF-8 byte-order mark at the start of the file is passed over.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

inline constexpr int kStartingRecordLength = 80;
// Field 16 of a record is its weight, the number of people it stands for.
inline constexpr int kStartingWeightField = 16;
using StartingRecord = std::array<double, kStartingRecordLength>;  // field k at [k - 1]

enum class StartingRecordRead {
  kRecord,          // 80 numbers read
  kEndOfFile,       // the file ended before the 80th number
  kBadNumber,       // a value that is not a finite number
  kNegativeWeight,  // a weight (field 16) below 0
};

class StartingPopReader {
 public:
  explicit StartingPopReader(std::istream& in) : in_(in) {}
  StartingRecordRead read(StartingRecord& record);

  // Where the last read stopped, for messages: the record (1-based), the
  // field it refused (or, at the end of the file, the field it missed), the
  // line and the text of the field.
  int record_number() const { return record_number_; }
  int field() const { return field_; }
  std::int64_t line_number() const { return line_number_; }
  const std::string& token() const { return token_; }
  // "record 3, field 16 (line 7)" and the like, as a message names the place.
  std::string location() const;

 private:
  std::istream& in_;
  int record_number_ = 0;
  int field_ = 0;
  std::int64_t line_number_ = 0;
  std::string token_;
};

// The same reading of `count` records, the lines parsed in parallel first:
// each line is cut into its items and every item converted on its own, and
// the records are then put together from the lines in order, as
// StartingPopReader takes them. A file the fast reading cannot take whole
// (a record it refuses, or an end before the last record) is read again up to
// that record by StartingPopReader, so every read, failure and place named is
// that reader's. The records and states are the same at any number of threads.
class StartingPopBatchReader {
 public:
  StartingPopBatchReader(std::istream& in, int count);
  StartingRecordRead read(StartingRecord& record);

  // The records read whole, in order, up to the first refused one (or all
  // `count`), taken at once: the next read() gives the record after them.
  std::span<const StartingRecord> take_whole_records();

  int record_number() const { return serial_ ? serial_->record_number() : served_; }
  int field() const { return serial_ ? serial_->field() : kStartingRecordLength; }
  std::int64_t line_number() const;
  const std::string& token() const;
  std::string location() const;

 private:
  std::string text_;
  std::unique_ptr<StartingRecord[]> records_;  // the records read whole, in order
  int records_read_ = 0;
  std::vector<std::int64_t> last_line_;  // the line on which each ends
  int served_ = 0;
  std::istringstream serial_in_;
  std::optional<StartingPopReader> serial_;
  std::string no_token_;
};

// Stops the run on record `row` of `record_count`, which `reader` refused with
// `status`, naming the file (`quoted_name`) and the place.
[[noreturn]] void stop_at_refused_starting_record(const StartingPopBatchReader& reader,
                                                  StartingRecordRead status,
                                                  const std::string& quoted_name, int row,
                                                  int record_count);

// Opens starting_pop.dat for reading; a file that cannot be opened stops the
// run with the system's reason. `quoted_name` is the path as messages show it.
std::ifstream open_starting_pop_file(const std::filesystem::path& path,
                                     const std::string& quoted_name);
