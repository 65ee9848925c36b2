/*
 * Holds the real field to literal texts, to printf's bytes over a large generated set and to a
 * read back through std::stod, then covers binary reals in a stream, replacement of a file on disk
 * and plain path names. The generated values come from a fixed seed, so a mismatch repeats on the
 * next run. The tests share no state, and the one that writes files does so under a TempRoot of
 * its own.
 */
#include "core/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/binary_reals.h"
#include "core/file_replacement.h"
#include "core/path_names.h"
#include "core/text.h"
#include "testing/printf_real_field.h"
#include "testing/temp_root.h"

TEST(RealField, FixedAndScientificForms) {
  const struct {
    double value;
    const char* field;
  } cases[] = {
      {0.0, "   0.00000000000000     "},
      {1.0, "   1.00000000000000     "},
      {-1.0, "  -1.00000000000000     "},
      {0.5, "  0.500000000000000     "},
      {0.1, "  0.100000000000000     "},
      {0.09999999999999999, "  0.100000000000000     "},  // rounds up into the fixed form
      {0.0999999999999, "  9.999999999990000E-002"},
      {-0.0123, " -1.230000000000000E-002"},
      {20.0, "   20.0000000000000     "},
      {999.0, "   999.000000000000     "},
      {123456789012345.0, "   123456789012345.     "},
      {999999999999999.9, "  9.999999999999999E+014"},  // rounds out of the fixed form
      {1e15, "  1.000000000000000E+015"},
      {-2.5e-300, " -2.500000000000000E-300"},
      {1.7976931348623157e308, "  1.797693134862316E+308"},
  };
  for (const auto& c : cases) {
    const std::string field = format_real_field(c.value);
    EXPECT_EQ(field, c.field) << c.value;
    EXPECT_EQ(field.size(), 24u) << c.value;
  }
}

// The field is written without printf, so it is held to printf's bytes on
// values of every kind: every binary exponent with random mantissas, the
// neighbours of the bounds between the forms and of rounding carries, ties
// of the decimal rounding, whole numbers, uniform draws near 0 and 1, and
// the smallest (subnormal) and largest reals, of both signs.
TEST(RealField, TheSameBytesAsPrintf) {
  std::vector<double> values;
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&state] {
    // A xorshift step maps only 0 to 0, so the nonzero seed keeps the sequence from sticking
    // there.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int k = 0; k < 100000; ++k) {
    // Random bits taken as a double spread over all magnitudes; patterns with an all-ones exponent
    // are infinities or NaN and are dropped.
    double x = std::bit_cast<double>(next());
    if (std::isfinite(x)) values.push_back(x);
  }
  // The top 53 bits times 2^-53 give an exact double from 0 to just below 1.
  for (int k = 0; k < 100000; ++k) values.push_back(static_cast<double>(next() >> 11) * 0x1.0p-53);
  for (int exponent = -1074; exponent <= 1023; ++exponent)
    for (int k = 0; k < 8; ++k)
      values.push_back(std::ldexp(1.0 + static_cast<double>(next() >> 12) * 0x1.0p-52, exponent));
  // The ends of this range go past the finite reals on purpose of coverage: 9.99999999999999 times
  // 1e308 overflows to infinity and 2.5e-15 times 1e-320 underflows to 0, so those fields are
  // compared as well.
  for (int p = -320; p <= 308; ++p) {
    const double power = std::pow(10.0, p);
    for (const double m : {1.0, 0.1, 0.5, 9.99999999999999, 9.999999999999995, 9.9999999999999995,
                           1.000000000000005, 1.0000000000000005, 1.25, 2.5e-15}) {
      double x = m * power;
      // Takes the product and its next three doubles towards 0; the loop after it starts again
      // from the product and takes the four doubles above, so a form or carry that changes between
      // adjacent doubles is seen from both sides.
      for (int step = 0; step < 4; ++step) {
        values.push_back(x);
        x = std::nextafter(x, 0.0);
      }
      x = m * power;
      for (int step = 0; step < 4; ++step) {
        x = std::nextafter(x, HUGE_VAL);
        values.push_back(x);
      }
    }
  }
  for (int k = 0; k < 2000; ++k) values.push_back(k / 8.0);  // exact ties in the last digits
  for (const double x : {123456789012345.0, 999999999999999.4, 999999999999999.6, 1e15, 0.1, 0.09999999999999999,
                         0.0999999999999999, 1.0 - 0x1.0p-53, 0x1.0p-1074, 0x1.0p-1022, 1.7976931348623157e308,
                         5e-324, 1e-5, 12345678.9, 2.0, 19.0, 999.0, -1.0})
    values.push_back(x);
  // The count is taken before the loop because the loop appends to the same vector; testing
  // against values.size() would never end.
  const std::size_t count = values.size();
  for (std::size_t k = 0; k < count; ++k) values.push_back(-values[k]);
  std::string mismatch;
  int mismatches = 0;
  for (const double x : values) {
    std::string fast, slow;
    append_real_field(fast, x);
    append_printf_real_field(slow, x);
    // Every mismatch is counted, but only the first five are described, which keeps a broad
    // failure readable. Seventeen significant digits identify the double exactly.
    if (fast != slow && mismatches++ < 5) mismatch += format("%.17g: \"", x) + fast + "\" not \"" + slow + "\"\n";
  }
  EXPECT_EQ(mismatches, 0) << mismatch;
}

TEST(RealField, FreeFormReadBackKeepsFifteenDigits) {
  for (double x : {0.123456789012345678, -3.14159265358979, 7.77e-7, 42.0}) {
    const double back = std::stod(format_real_field(x));
    // The fixed form rounds at the 15th significant digit, so the error is at most half a unit
    // there: relative to a value with leading digit 1 that is 5e-15, the worst case. std::stod
    // skips the leading blanks and stops at the trailing ones.
    EXPECT_NEAR(back, x, std::fabs(x) * 5e-15);
  }
}

TEST(BinaryReals, LittleEndianBytesAndShortRead) {
  const std::vector<double> values = {1.0, -2.0, 0.1};
  std::stringstream buf;
  ASSERT_TRUE(write_reals_le(buf, values.data(), values.size()));
  const std::string bytes = buf.str();
  ASSERT_EQ(bytes.size(), 24u);
  // 1.0 is 0x3FF0000000000000: its last byte in little-endian order is 0x3F.
  EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 0x3Fu);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x00u);
  std::vector<double> back(3);
  ASSERT_TRUE(read_reals_le(buf, back.data(), 3));
  EXPECT_EQ(back, values);
  // 20 bytes hold two whole reals and half of a third, so a read of three has to report failure.
  std::stringstream short_buf(bytes.substr(0, 20));
  EXPECT_FALSE(read_reals_le(short_buf, back.data(), 3));
}

TEST(FileReplacement, ShorterFileLeavesNoOldTailAndDiscardKeepsOld) {
  TempRoot root;
  const auto target = root.path() / "a.dat";
  root.write_file("a.dat", "a long old content\r\n");
  {
    // The inner scope destroys the replacement before the target is read back.
    FileReplacement file(target);
    ASSERT_TRUE(file.open());
    file.stream() << "new";
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(root.read_file("a.dat"), "new");
  {
    FileReplacement file(target);
    ASSERT_TRUE(file.open());
    file.stream() << "abandoned";
  }  // not committed
  EXPECT_EQ(root.read_file("a.dat"), "new");
  // One entry left in the folder means the abandoned replacement removed whatever it had written
  // beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()),
                          std::filesystem::directory_iterator()),
            1);
  FileReplacement missing_folder(root.path() / "no_such_folder" / "b.dat");
  EXPECT_FALSE(missing_folder.open());
}

TEST(PathNames, RefusesSeparatorsAndParentSteps) {
  // "x..y" is refused although it is no parent step, because the check looks for ".." anywhere in
  // the name; the backslash is refused on every platform.
  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"sim1", true},  {"base run 2", true}, {"", false},       {"a/b", false},
               {"a\\b", false}, {"..", false},        {"x..y", false},   {"/abs", false}};
  for (const auto& c : cases) EXPECT_EQ(is_plain_path_name(c.name), c.plain) << c.name;
}
