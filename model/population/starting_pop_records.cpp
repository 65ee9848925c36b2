#include "population/starting_pop_records.h"

#include <cmath>
#include <cstdlib>
#include <string>

StartingRecordRead StartingPopReader::read(StartingRecord& record) {
  int count = 0;
  std::string line;
  while (count < kStartingRecordLength) {
    if (!std::getline(in_, line)) return StartingRecordRead::kEndOfFile;
    std::size_t pos = 0;
    while (count < kStartingRecordLength) {
      pos = line.find_first_not_of(" \t\r,", pos);
      if (pos == std::string::npos) break;
      const std::size_t end = line.find_first_of(" \t\r,", pos);
      std::string token = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      for (char& c : token)  // a Fortran double-precision exponent, 1.5D+02
        if (c == 'd' || c == 'D') c = 'e';
      char* stop = nullptr;
      const double value = std::strtod(token.c_str(), &stop);
      if (stop == token.c_str() || *stop != '\0' || !std::isfinite(value))
        return StartingRecordRead::kBadNumber;
      record[count++] = value;
      pos = end;
    }
    // The rest of the line on which the record's last number ends is skipped.
  }
  return StartingRecordRead::kRecord;
}
