#include "core/real_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/binary_reals.h"
#include "core/file_replacement.h"
#include "core/path_names.h"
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

TEST(RealField, FreeFormReadBackKeepsFifteenDigits) {
  for (double x : {0.123456789012345678, -3.14159265358979, 7.77e-7, 42.0}) {
    const double back = std::stod(format_real_field(x));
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
  std::stringstream short_buf(bytes.substr(0, 20));
  EXPECT_FALSE(read_reals_le(short_buf, back.data(), 3));
}

TEST(FileReplacement, ShorterFileLeavesNoOldTailAndDiscardKeepsOld) {
  TempRoot root;
  const auto target = root.path() / "a.dat";
  root.write_file("a.dat", "a long old content\r\n");
  {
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()),
                          std::filesystem::directory_iterator()),
            1);
  FileReplacement missing_folder(root.path() / "no_such_folder" / "b.dat");
  EXPECT_FALSE(missing_folder.open());
}

TEST(PathNames, RefusesSeparatorsAndParentSteps) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"sim1", true},  {"base run 2", true}, {"", false},       {"a/b", false},
               {"a\\b", false}, {"..", false},        {"x..y", false},   {"/abs", false}};
  for (const auto& c : cases) EXPECT_EQ(is_plain_path_name(c.name), c.plain) << c.name;
}
