#include "population/starting_pop_records.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/fatal.h"

StartingRecordRead StartingPopReader::read(StartingRecord& record) {
  ++record_number_;
  int count = 0;
  std::string line;
  field_ = 1;
  token_.clear();
  while (count < kStartingRecordLength) {
    if (!std::getline(in_, line)) {
      field_ = count + 1;  // the field the file ended before
      return StartingRecordRead::kEndOfFile;
    }
    if (++line_number_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    std::size_t pos = 0;
    while (count < kStartingRecordLength) {
      pos = line.find_first_not_of(" \t\r,", pos);
      if (pos == std::string::npos) break;
      const std::size_t end = line.find_first_of(" \t\r,", pos);
      token_ = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      field_ = count + 1;
      std::string number = token_;
      for (char& c : number)  // a Fortran double-precision exponent, 1.5D+02
        if (c == 'd' || c == 'D') c = 'e';
      char* stop = nullptr;
      const double value = std::strtod(number.c_str(), &stop);
      // The whole item must be the number: strtod stops at a NUL byte inside it.
      if (stop == number.c_str() || stop != number.c_str() + number.size() || !std::isfinite(value))
        return StartingRecordRead::kBadNumber;
      if (field_ == kStartingWeightField && value < 0.0) return StartingRecordRead::kNegativeWeight;
      record[count++] = value;
      pos = end;
    }
    // The rest of the line on which the record's last number ends is skipped.
  }
  return StartingRecordRead::kRecord;
}

std::string StartingPopReader::location() const {
  return "record " + std::to_string(record_number_) + ", field " + std::to_string(field_) + " (line " +
         std::to_string(line_number_) + ")";
}

std::ifstream open_starting_pop_file(const std::filesystem::path& path,
                                     const std::string& quoted_name) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    fatal_stop({"unable to find file that describes starting population",
                "characteristics in root directory",
                "the file " + quoted_name + " cannot be opened: " +
                    std::error_code(errno ? errno : ENOENT, std::generic_category()).message()});
  return in;
}
