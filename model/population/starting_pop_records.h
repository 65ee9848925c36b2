#pragma once
// Records of starting_pop.dat, the starting cross-section: each record is one
// free-format read of 80 numbers, separated by blanks, commas or line ends, so
// a record may span lines; what follows the 80th number on its line is skipped.

#include <array>
#include <istream>

inline constexpr int kStartingRecordLength = 80;
using StartingRecord = std::array<double, kStartingRecordLength>;  // field k at [k - 1]

enum class StartingRecordRead {
  kRecord,      // 80 numbers read
  kEndOfFile,   // the file ended before the 80th number
  kBadNumber,   // a value that is not a finite number
};

class StartingPopReader {
 public:
  explicit StartingPopReader(std::istream& in) : in_(in) {}
  StartingRecordRead read(StartingRecord& record);

 private:
  std::istream& in_;
};
