#include "innovations/innovation_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/real_text.h"
#include "core/text.h"
#include "testing/printf_real_field.h"
#include "testing/simulated_innovation_set.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// The reader the block reader replaced, which takes one line and one value
// after another from a stream: the values, lines and texts it gives are the
// ones the block reader must give.
class ValueAtATimeReader {
 public:
  explicit ValueAtATimeReader(std::istream& in) : in_(in) {}
  using Status = InnovationTextReader::Status;

  Status read(const PositionView& view, double* out, std::int64_t count) {
    done_ = 0;
    if (count <= 0) return Status::kOk;
    pos_ = line_.size();  // start on a new line
    for (; done_ < count; ++done_) {
      if (!next_token()) return Status::kEndOfFile;
      if (!parse(token_, out[done_])) return Status::kBadValue;
      if (!stored_value_acceptable(view, out[done_])) return Status::kRefusedValue;
    }
    return Status::kOk;
  }

  std::int64_t count_rest() {
    std::int64_t n = 0;
    pos_ = line_.size();
    while (next_token()) ++n;
    return n;
  }

  std::int64_t line_number() const { return line_number_; }
  std::int64_t values_read() const { return done_; }
  const std::string& token() const { return token_; }

 private:
  bool next_token() {
    while (true) {
      while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) break;
      if (!std::getline(in_, line_)) return false;
      ++line_number_;
      pos_ = 0;
    }
    const std::size_t b = pos_;
    while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
    token_.assign(line_, b, pos_ - b);
    return true;
  }

  static bool parse(std::string_view token, double& value) {
    char buf[64];
    if (token.size() >= sizeof buf) return false;
    std::size_t n = 0;
    for (char c : token) buf[n++] = (c == 'd' || c == 'D') ? 'E' : c;
    return parse_number(buf, buf + n, value);
  }

  std::istream& in_;
  std::string line_;
  std::string token_;
  std::size_t pos_ = 0;
  std::int64_t line_number_ = 0;
  std::int64_t done_ = 0;
};

// What a reader gives for a file: the values of each position read, and
// where and how it stopped.
struct Outcome {
  std::vector<std::vector<double>> values;
  InnovationTextReader::Status status = InnovationTextReader::Status::kOk;
  std::int64_t line = 0, values_read = 0, rest = -1;
  std::string token;

  bool operator==(const Outcome& o) const {
    if (values.size() != o.values.size()) return false;
    for (std::size_t k = 0; k < values.size(); ++k)
      if (values[k].size() != o.values[k].size() ||
          (!values[k].empty() &&  // memcmp may not be given an empty vector's null data
           std::memcmp(values[k].data(), o.values[k].data(), values[k].size() * sizeof(double)) != 0))
        return false;
    return status == o.status && line == o.line && values_read == o.values_read && rest == o.rest &&
           token == o.token;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "positions " << o.values.size() << ", status " << static_cast<int>(o.status)
             << ", line " << o.line << ", values read " << o.values_read << ", token \""
             << printable(o.token) << "\", rest " << o.rest;
}

// A reader of `file`, for the reading of a file as the model reads it.
struct FileReading {
  explicit FileReading(const fs::path& file)
      : in(file, std::ios::binary), c_file(std::fopen(file.c_str(), "rb")) {}
  ~FileReading() { std::fclose(c_file); }
  std::ifstream in;
  std::FILE* c_file;
  ValueAtATimeReader value_at_a_time() { return ValueAtATimeReader(in); }
  InnovationTextReader blocks() {
    return InnovationTextReader(::fileno(c_file), first_text_byte(::fileno(c_file)));
  }
};

template <typename Reader>
Outcome read_file(const fs::path& file, const std::array<PositionView, kStoredPositions>& positions,
                  const StoredShape& shape) {
  FileReading reading(file);
  Reader reader = [&] {
    if constexpr (std::is_same_v<Reader, ValueAtATimeReader>)
      return reading.value_at_a_time();
    else
      return reading.blocks();
  }();
  Outcome o;
  for (const PositionView& view : positions) {
    std::vector<double> values(static_cast<std::size_t>(shape.count(view)));
    o.status = reader.read(view, values.data(), static_cast<std::int64_t>(values.size()));
    o.line = reader.line_number();
    o.values_read = reader.values_read();
    if (o.status != InnovationTextReader::Status::kOk) {
      if (o.status == InnovationTextReader::Status::kBadValue) o.token = reader.token();
      values.resize(static_cast<std::size_t>(o.values_read));
      o.values.push_back(values);
      return o;
    }
    o.values.push_back(values);
  }
  o.rest = reader.count_rest();
  o.line = reader.line_number();
  return o;
}

// The block reader at one and at eight threads against the value-at-a-time
// reader on the same file.
void expect_readers_agree(const fs::path& file,
                          const std::array<PositionView, kStoredPositions>& positions,
                          const StoredShape& shape) {
  const Outcome expected = read_file<ValueAtATimeReader>(file, positions, shape);
  for (const int threads : {1, 8}) {
    ScopedThreadCount count(threads);
    const Outcome got = read_file<InnovationTextReader>(file, positions, shape);
    EXPECT_TRUE(got == expected) << threads << " threads: " << got << "; expected " << expected;
  }
}

// A small generator of layouts, so that a test is the same on every run.
struct Layout {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// A value as a person or another program may have written it: the field,
// the shortest exact form, E or D exponents, a leading plus.
// A uniform draw keeps its exact forms, which never round it up to 1.
std::string value_text(double x, bool uniform, Layout& layout) {
  switch (layout.below(uniform ? 4 : 6)) {
    case 0:
      return format_real_field(x);
    case 1:
      return format("%.17g", x);
    case 2: {
      std::string t = format("%.15E", x);
      t[t.find('E')] = layout.below(2) ? 'D' : 'd';
      return t;
    }
    case 3:
      return x >= 0 ? "+" + format("%.16g", x) : format("%.16g", x);
    case 4:
      return format("%.3e", x);
    default:
      return format("%g", x);
  }
}

const char* const kSeparators[] = {" ", "  ", "\t", ",", ", ", " ,\t"};

// The values of every position in their order, laid out at random: one to
// five values a line, separators of every kind, line ends LF or CR LF, blank
// lines, and after a position's last value, on its line, text that is passed
// over (the next position starts on a new line).
std::string laid_out(const std::array<PositionView, kStoredPositions>& positions,
                     const StoredShape& shape, Layout& layout) {
  std::string text;
  for (const PositionView& view : positions) {
    const std::int64_t count = shape.count(view);
    std::int64_t on_line = 0;
    const int per_line = 1 + layout.below(5);
    for (std::int64_t e = 0; e < count; ++e) {
      const std::size_t value = static_cast<std::size_t>(e);
      text += value_text(view.data[value], view.uniform, layout);
      if (++on_line == per_line || e + 1 == count) {
        if (e + 1 == count && layout.below(3) == 0) text += " passed over, x1.5 9e999";
        text += layout.below(2) ? "\r\n" : "\n";
        if (layout.below(20) == 0) text += layout.below(2) ? "\n" : " \t\r\n";
        on_line = 0;
      } else {
        text += kSeparators[layout.below(6)];
      }
    }
  }
  return text;
}

struct SetFiles {
  TempRoot root;
  Innovations set;
  SimulatedSetShape shape;
  fs::path file(const std::string& name) const { return root.path() / name; }
  void write(const std::string& name, const std::string& text) const {
    root.write_file(name, text);
  }
};

}  // namespace

// The written form on sets of the simulation's values and on edge values:
// negative, tiny and subnormal, exponent forms, 0 and -0, uniform draws next
// to 0 and to 1, large whole numbers.
TEST(InnovationText, WrittenBytesAreThoseOfAFieldAfterAnotherAtOneAndEightThreads) {
  // Positions 17 and 18 of 1.08 million values each: more than one round of
  // the writer's runs.
  SetFiles f;
  f.shape = {2700, 2, 20, 20};
  fill_simulated_innovation_set(f.set, f.shape, 5);
  const double edges[] = {0.0,
                          -0.0,
                          1.0 - 0x1.0p-53,
                          0x1.0p-53,
                          0.1,
                          0.09999999999999999,
                          -1e-300,
                          5e-324,
                          -2.5e-7,
                          123456789012345.0,
                          999999999999999.9,
                          1e15,
                          -3.75,
                          1e308,
                          0.5,
                          19.0};
  double* wages = f.set.wage_shocks.data();
  for (std::size_t k = 0; k < std::size(edges); ++k) wages[k] = edges[k];
  f.set.take_up_draws.data()[0] = 1.0 - 0x1.0p-53;
  f.set.take_up_draws.data()[1] = 0x1.0p-60;
  const auto positions = stored_positions(f.set, true);
  for (const int rows : {f.shape.rows, 1717}) {  // all rows, and the first 1717 of every column
    std::string expected;
    for (const PositionView& view : positions)
      for_each_stored_chunk(view, rows, [&](const double* first, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
          append_printf_real_field(expected, first[k]);
          expected += "\r\n";
        }
      });
    for (const int threads : {1, 8}) {
      ScopedThreadCount count(threads);
      std::ostringstream out;
      for (const PositionView& view : positions)
        ASSERT_TRUE(write_innovation_text(out, view, rows));
      EXPECT_TRUE(out.str() == expected) << rows << " rows, " << threads << " threads";
    }
  }
}

// A set of two blocks (some 18 MB of text), laid out at random, and the
// set as the writer lays it: the same values, lines and rest as a reader of
// one value after another, at one and at eight threads.
TEST(InnovationText, ValuesReadAreThoseOfAValueAtATimeReaderAcrossBlocks) {
  SetFiles f;
  f.shape = {260, 81, 96, 20};
  fill_simulated_innovation_set(f.set, f.shape, 11);
  const auto positions = stored_positions(f.set, false);
  const StoredShape shape = simulated_set_stored_shape(f.shape);
  Layout layout{0x9E3779B97F4A7C15ULL};
  f.write("laid_out.dat", laid_out(positions, shape, layout));
  ASSERT_GT(fs::file_size(f.file("laid_out.dat")), std::uintmax_t{1} << 24);  // more than a block
  expect_readers_agree(f.file("laid_out.dat"), positions, shape);

  std::ostringstream written;
  for (const PositionView& view : positions)
    ASSERT_TRUE(write_innovation_text(written, view, f.shape.rows));
  f.write("written.dat", written.str() + "   0.500000000000000     \r\n");  // a value past the set
  expect_readers_agree(f.file("written.dat"), positions, shape);
  // Read back, the values are the written ones to 15 significant digits.
  FileReading reading(f.file("written.dat"));
  InnovationTextReader reader = reading.blocks();
  for (const PositionView& view : positions) {
    std::vector<double> values(static_cast<std::size_t>(shape.count(view)));
    ASSERT_EQ(reader.read(view, values.data(), static_cast<std::int64_t>(values.size())),
              InnovationTextReader::Status::kOk);
    for (std::size_t k = 0; k < values.size(); ++k)
      ASSERT_NEAR(values[k], view.data[k], 5e-15 * std::fabs(view.data[k])) << view.name;
  }
  EXPECT_EQ(reader.count_rest(), 1);
}

// Damaged and unusual files stop, or end, where and as the value-at-a-time
// reader does: the line, the value of the position and its text.
TEST(InnovationText, StopsAndEndsAreThoseOfAValueAtATimeReader) {
  SetFiles f;
  f.shape = {3, 4, 5, 2};
  fill_simulated_innovation_set(f.set, f.shape, 3);
  const auto positions = stored_positions(f.set, false);
  const StoredShape shape = simulated_set_stored_shape(f.shape);
  std::ostringstream out;
  for (const PositionView& view : positions)
    ASSERT_TRUE(write_innovation_text(out, view, f.shape.rows));
  const std::string whole = out.str();
  const std::size_t line = kRealFieldWidth + 2;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"as written", whole},
      {"empty", ""},
      {"blank lines only", "\n\r\n  \n"},
      {"short by a value", whole.substr(0, whole.size() - line)},
      {"short, the last line without its end", whole.substr(0, whole.size() - line - 2)},
      {"last line without its end", whole.substr(0, whole.size() - 2)},
      // The reader cuts a block into pieces of 256 KiB at line ends; a last
      // line without its end that runs over a piece's end, or over two.
      {"last line without its end across a piece",
       whole.substr(0, whole.size() - line) + std::string(std::size_t{256} << 10, ' ') +
           whole.substr(whole.size() - line, line - 2)},
      {"last line without its end across two pieces",
       whole.substr(0, whole.size() - line) + std::string(std::size_t{600} << 10, ' ') +
           whole.substr(whole.size() - line, line - 2)},
      {"not a number", whole.substr(0, 3 * line) + "  1.2x\r\n" + whole.substr(4 * line)},
      {"a NUL inside a number",
       whole.substr(0, 2 * line + 16) + std::string(1, '\0') + whole.substr(2 * line + 17)},
      {"infinity", whole.substr(0, 5 * line) + "inf\r\n" + whole.substr(6 * line)},
      {"too large", whole.substr(0, 5 * line) + "1e999\r\n" + whole.substr(6 * line)},
      {"64 characters",
       whole.substr(0, line) + "0." + std::string(62, '1') + "\r\n" + whole.substr(2 * line)},
      {"63 characters",
       whole.substr(0, line) + "0." + std::string(61, '1') + "\r\n" + whole.substr(2 * line)},
      {"a uniform draw of 1", whole.substr(0, 61 * line) + "1\r\n" + whole.substr(62 * line)},
      {"a negative uniform draw",
       whole.substr(0, 30 * line) + "-0.25\r\n" + whole.substr(31 * line)},
      {"numbers at the bounds of exact parsing",
       "9007199254740992 9007199254740993 1e22 1e23 1e-22 1e-23 0.1e-21 -0 -0.0e0 00012.5000 .5 "
       "5.\r\n"
       "1234567890123456789 12345678901234567890 4.9e-324 2.2250738585072014e-308 "
       "1.7976931348623157e308\r\n"
       "0.000000000000000000000000000001234 123456789012345678e-10 1E+0022 1e-0023 "
       "-9.999999999999999E-002\r\n" +
           whole.substr(12 * line)},
      {"values past the set", whole + "1 2 3\r\n4\r\n"},
      {"values past the set on the last line", whole.substr(0, whole.size() - 2) + " 7 8\r\n9\r\n"},
      {"a line longer than a block", whole.substr(0, line - 2) +
                                         std::string((std::size_t{17} << 20), ' ') +
                                         " 0.25, 0.5\r\n" + whole.substr(line)},
      {"values of a line over two positions' reads",
       [&] {
         std::string t;
         for (std::size_t k = 0; k + 2 <= whole.size(); k += line)
           t += whole.substr(k, line - 2) + " ";
         return t + "\n";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.write("case.dat", c.text);
    expect_readers_agree(f.file("case.dat"), positions, shape);
  }
}
