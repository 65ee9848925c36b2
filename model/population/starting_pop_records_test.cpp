#include "population/starting_pop_records.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A record of 80 items: `first` as field 1, the rest plain whole numbers
// (weight 1 in field 16).
std::string record_with_first_item(const std::string& first) {
  std::string text = first;
  for (int k = 2; k <= kStartingRecordLength; ++k) text.append(" ").append(std::to_string(k == 16 ? 1 : k));
  return text.append("\n");
}

// Every record of `text` as the reader in turn and the batch reader (at
// `threads` threads) read it, up to and with the first refusal.
void expect_batch_reads_the_bits_read_in_turn(const std::string& text, int count, int threads,
                                              const std::string& what) {
  std::istringstream serial_in(text);
  StartingPopReader serial(serial_in);
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  std::istringstream in(text);
  StartingPopBatchReader batch(in, count);
  omp_set_num_threads(saved);
  for (int k = 1; k <= count; ++k) {
    StartingRecord expected{}, got{};
    const StartingRecordRead expected_status = serial.read(expected);
    ASSERT_EQ(batch.read(got), expected_status) << what << ", record " << k << " at " << threads << " threads";
    if (expected_status != StartingRecordRead::kRecord) return;
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof(StartingRecord)), 0)
        << what << ", record " << k << ": field 1 read as " << got[0] << ", the reader in turn gives "
        << expected[0];
  }
}

}  // namespace

// The batch reader's conversion of an item gives the very bits of the
// reader in turn, for every spelling a file may hold: signs, bare points,
// exponents of each form, the limits of the reals, values that underflow to
// subnormals or to zero, short decimals at the edge of 15 digits, more digits
// than a real holds, hexadecimal; and it refuses the items the reader
// refuses.
TEST(StartingPopBatchReader, ItemsConvertToTheBitsOfTheReaderInTurn) {
  const char* const accepted[] = {
      "0",        "-0",         "+1.5",        ".5",       "5.",       "-.25",
      "0.1",      "1e5",        "1E+05",       "2.5e-3",   "1.5D+02",  "-7d-1",
      "123456789012345678901234567890",        "0.30000000000000004441",
      "1.7976931348623157e308", "2.2250738585072011e-308", "4.9e-324", "1e-320",
      "1e-400",   "0x1p3",      "0X1.8P+1",
      "0.3",      "0.7",        "2.675",       "1.1",      "-123.456", "8.2",
      "007",      "-12.750",    "123456789012345",     "1234567890123456",  "99999999999999.9",
      "0.000000000000001",      "0.0000000000000001",  "9007199254740993",  "-999999999999999",
  };
  std::string all;
  for (const char* item : accepted) all += record_with_first_item(item);
  for (int threads : {1, 8})
    expect_batch_reads_the_bits_read_in_turn(all, static_cast<int>(std::size(accepted)), threads,
                                             "accepted spellings");
  for (const char* item : {"1e400", "-1e400", "inf", "nan", "1.5.2", "--1", "1e", "e5", "+", "3x", "0x", ".", "-", "-.", "1-2"})
    expect_batch_reads_the_bits_read_in_turn(record_with_first_item(item), 1, 1, item);
}
