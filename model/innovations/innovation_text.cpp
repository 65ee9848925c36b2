#include "innovations/innovation_text.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/parallel_for.h"
#include "core/real_text.h"
#include "core/text.h"

namespace {

// Blocks of 16 MiB in pieces of 256 KiB: a block's values and lines take
// about as much memory again, and its pieces keep eight threads busy. The
// sizes do not depend on the thread count, nor does anything read.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
constexpr std::size_t kReadPartBytes = std::size_t{1} << 20;

// Separators by byte: blank, tab, comma, carriage return and line feed.
constexpr std::array<bool, 256> kSeparator = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', ',', '\r', '\n'}) table[c] = true;
  return table;
}();

bool is_separator(char c) { return kSeparator[static_cast<unsigned char>(c)]; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight digits at a time, read as one little-endian word (the method of
// Lemire's fast_float).
static_assert(std::endian::native == std::endian::little);

bool eight_digits(std::uint64_t word) {
  return (((word & 0xF0F0F0F0F0F0F0F0ULL) |
           (((word + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) ==
          0x3333333333333333ULL);
}

std::uint64_t value_of_eight_digits(std::uint64_t word) {
  word -= 0x3030303030303030ULL;
  word = (word * 10) + (word >> 8);
  return (((word & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
          (((word >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
         32;
}

// A number of the forms the field and most programs write, [-]digits[.digits]
// [(E|e)[+|-]digits], that ends at a separator or at `last`, with at most 19
// digits whose whole number m is at most 2^53, and a power of ten p within
// 10^±22: m and 10^p are both exact, so one multiplication or division rounds
// m 10^p correctly, to the value std::from_chars gives (Clinger's fast path).
// Returns the end of the number, or null to leave the text to the general
// reading.
const char* read_simple_decimal(const char* p, const char* const last, double& value) {
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  std::uint64_t m = 0;
  int digits = 0;
  auto take_digits = [&] {
    const char* const first = p;
    while (last - p >= 8 && digits <= 11) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (!eight_digits(word)) break;
      m = m * 100000000 + value_of_eight_digits(word);
      digits += 8;
      p += 8;
    }
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
      if (++digits > 19) return -1;
      m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    return static_cast<int>(p - first);
  };
  const int whole_digits = take_digits();
  if (whole_digits < 0) return nullptr;
  int power = 0;
  if (p < last && *p == '.') {
    ++p;
    const int fraction_digits = take_digits();
    if (fraction_digits < 0) return nullptr;
    power = -fraction_digits;
  }
  if (digits == 0) return nullptr;
  if (p < last && (*p == 'E' || *p == 'e')) {
    ++p;
    const bool down = p < last && *p == '-';
    if (p < last && (*p == '-' || *p == '+')) ++p;
    int exponent = 0, exponent_digits = 0;
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
      if (++exponent_digits > 4) return nullptr;
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_digits == 0) return nullptr;
    power += down ? -exponent : exponent;
  }
  if (p < last && !is_separator(*p)) return nullptr;
  double x = 0.0;
  if (m != 0) {
    if (m > (std::uint64_t{1} << 53) || power < -22 || power > 22) return nullptr;
    x = power < 0 ? static_cast<double>(m) / kExactPowers[-power]
                  : static_cast<double>(m) * kExactPowers[power];
  }
  value = negative ? -x : x;
  return p;
}

// One value: a finite number, with Fortran's D exponent read as E; a text of
// 64 characters or more is not one.
bool parse_value(const char* first, const char* last, double& value) {
  if (last - first >= 64) return false;
  char buf[64];
  std::size_t n = 0;
  for (const char* p = first; p != last; ++p) buf[n++] = (*p == 'd' || *p == 'D') ? 'E' : *p;
  return parse_number(buf, buf + n, value);
}

}  // namespace

InnovationTextReader::InnovationTextReader(int descriptor, std::int64_t first_byte)
    : descriptor_(descriptor), offset_(first_byte) {}

void InnovationTextReader::read_more() {
  // A block's parts are copied from the system's cache side by side; the
  // bytes run on to the first part that the file's end cuts short. A failed
  // read ends the file there, as it ends a stream.
  if (buffer_.size() < buffered_ + kBlockBytes) buffer_.resize(buffered_ + kBlockBytes);
  constexpr std::size_t kParts = kBlockBytes / kReadPartBytes;
  std::array<std::size_t, kParts> got{};
  char* const to = buffer_.data() + buffered_;
  parallel_for(
      0, static_cast<std::int64_t>(kParts), Schedule::kDynamic, [&](int, std::int64_t part) {
        const std::size_t first = static_cast<std::size_t>(part) * kReadPartBytes;
        std::size_t done = 0;
        while (done < kReadPartBytes) {
          const ssize_t n =
              ::pread(descriptor_, to + first + done, kReadPartBytes - done,
                      static_cast<off_t>(offset_ + static_cast<std::int64_t>(first + done)));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        got[static_cast<std::size_t>(part)] = done;
      });
  std::size_t bytes = 0;
  for (const std::size_t part_bytes : got) {
    bytes += part_bytes;
    if (part_bytes < kReadPartBytes) {
      input_ended_ = true;
      break;
    }
  }
  buffered_ += bytes;
  offset_ += static_cast<std::int64_t>(bytes);
}

void InnovationTextReader::parse_piece(Piece& piece) {
  piece.values.clear();
  piece.lines.clear();
  std::uint32_t line = 0;
  const char* p = piece.begin;
  const char* const end = piece.end;
  while (p < end) {
    const char c = *p;
    if (c == '\n') {
      ++line;
      ++p;
      continue;
    }
    if (is_separator(c)) {
      ++p;
      continue;
    }
    const char* const first = p;
    double value = 0.0;
    if (const char* const after = read_simple_decimal(first, end, value)) {
      p = after;
    } else {
      while (p < end && !is_separator(*p)) ++p;
      if (!parse_value(first, p, value)) value = std::numeric_limits<double>::quiet_NaN();
    }
    piece.values.push_back(value);
    piece.lines.push_back(line);
  }
  // A last line without a line end is a line too.
  piece.line_count = line + ((end > piece.begin && end[-1] != '\n') ? 1 : 0);
}

bool InnovationTextReader::load_block() {
  // The bytes after the last block's final line end start the next block.
  if (block_end_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + block_end_, buffered_ - block_end_);
    buffered_ -= block_end_;
    block_end_ = 0;
  }
  lines_before_block_ =
      pieces_.empty() || piece_count_ == 0
          ? lines_before_block_
          : pieces_[piece_count_ - 1].first_line + pieces_[piece_count_ - 1].line_count;
  piece_count_ = 0;
  piece_ = 0;
  value_ = 0;
  // Read until the block holds a line end, or the file ends (a line longer
  // than a block makes the block longer).
  std::size_t cut = 0;
  while (true) {
    // The bytes held before the read have no line end (the carry is what
    // followed the last one), so only the new ones are searched.
    const std::size_t searched = buffered_;
    if (!input_ended_) read_more();
    const char* const data = buffer_.data();
    const void* const last_end = ::memrchr(data + searched, '\n', buffered_ - searched);
    if (input_ended_) {
      cut = buffered_;
      break;
    }
    if (last_end) {
      cut = static_cast<std::size_t>(static_cast<const char*>(last_end) - data) + 1;
      break;
    }
  }
  if (cut == 0) return false;
  block_end_ = cut;

  // Pieces of whole lines, each ending after a line end (the file's last
  // may not).
  const char* const data = buffer_.data();
  std::size_t begin = 0;
  while (begin < cut) {
    std::size_t end = std::min(cut, begin + kPieceBytes);
    if (end < cut) {
      // The file's last line may have no line end: it ends the piece there.
      const void* nl = std::memchr(data + end - 1, '\n', cut - (end - 1));
      end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1 : cut;
    }
    if (pieces_.size() <= piece_count_) pieces_.emplace_back();
    pieces_[piece_count_].begin = data + begin;
    pieces_[piece_count_].end = data + end;
    ++piece_count_;
    begin = end;
  }
  parallel_for(0, static_cast<std::int64_t>(piece_count_), Schedule::kDynamic,
               [&](int, std::int64_t k) { parse_piece(pieces_[static_cast<std::size_t>(k)]); });
  std::int64_t lines = lines_before_block_;
  for (std::size_t k = 0; k < piece_count_; ++k) {
    pieces_[k].first_line = lines;
    lines += pieces_[k].line_count;
  }
  return true;
}

bool InnovationTextReader::at_value() {
  while (true) {
    if (piece_ < piece_count_) {
      if (value_ < pieces_[piece_].values.size()) return true;
      ++piece_;
      value_ = 0;
      continue;
    }
    if (!load_block()) {
      // Every line has been read: the file's last.
      line_number_ = lines_before_block_;
      return false;
    }
  }
}

std::int64_t InnovationTextReader::value_line() const {
  const Piece& piece = pieces_[piece_];
  return piece.first_line + piece.lines[value_] + 1;
}

void InnovationTextReader::skip_rest_of_line() {
  if (line_number_ == 0) return;  // nothing taken yet
  const std::int64_t line = line_number_;
  while (at_value() && value_line() == line) ++value_;
}

void InnovationTextReader::keep_token_of_current_value() {
  // The piece is parsed again up to the value, for its text.
  const Piece& piece = pieces_[piece_];
  const char* p = piece.begin;
  std::size_t index = 0;
  while (true) {
    while (is_separator(*p)) ++p;
    const char* const first = p;
    while (p < piece.end && !is_separator(*p)) ++p;
    if (index++ == value_) {
      token_.assign(first, p);
      return;
    }
  }
}

InnovationTextReader::Status InnovationTextReader::read(const PositionView& view, double* out,
                                                        std::int64_t count) {
  done_ = 0;
  if (count <= 0) return Status::kOk;
  skip_rest_of_line();
  while (done_ < count) {
    if (!at_value()) return Status::kEndOfFile;
    const Piece& piece = pieces_[piece_];
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count - done_),
                                                piece.values.size() - value_);
    const double* const values = piece.values.data() + value_;
    double* const to = out + done_;
    for (std::size_t k = 0; k < n; ++k) {
      const double value = values[k];
      if (!stored_value_acceptable(view, value)) {
        value_ += k;
        done_ += static_cast<std::int64_t>(k);
        line_number_ = value_line();
        if (std::isnan(value)) {
          keep_token_of_current_value();
          return Status::kBadValue;
        }
        to[k] = value;
        return Status::kRefusedValue;
      }
      to[k] = value;
    }
    value_ += n;
    done_ += static_cast<std::int64_t>(n);
    line_number_ = piece.first_line + piece.lines[value_ - 1] + 1;
  }
  return Status::kOk;
}

std::int64_t InnovationTextReader::count_rest() {
  skip_rest_of_line();
  std::int64_t n = 0;
  while (at_value()) {
    n += static_cast<std::int64_t>(pieces_[piece_].values.size() - value_);
    value_ = pieces_[piece_].values.size();
  }
  return n;
}

std::int64_t first_text_byte(int descriptor) {
  char mark[3] = {};
  return ::pread(descriptor, mark, 3, 0) == 3 && mark[0] == '\xEF' && mark[1] == '\xBB' &&
                 mark[2] == '\xBF'
             ? 3
             : 0;
}

bool write_innovation_text(std::ostream& out, const PositionView& view, int rows) {
  // Runs of values formatted side by side, a round of them at a time, and
  // written in order: the bytes of one value after another. While a round
  // is formatted, one of the threads writes the round before it.
  constexpr std::size_t kRunValues = 16384;
  constexpr std::size_t kRoundRuns = 64;
  constexpr std::size_t kLineBytes = kRealFieldWidth + 2;
  struct Run {
    const double* first;
    std::size_t count;
  };
  std::vector<Run> runs;
  for_each_stored_chunk(view, rows, [&](const double* first, std::size_t count) {
    for (std::size_t at = 0; at < count; at += kRunValues)
      runs.push_back({first + at, std::min(kRunValues, count - at)});
  });
  std::vector<std::string> texts[2];
  std::size_t written_runs = 0;  // of the round in texts[(round - 1) % 2]
  bool good = true;
  auto write_round = [&](const std::vector<std::string>& round_texts) {
    for (std::size_t k = 0; k < written_runs; ++k)
      out.write(round_texts[k].data(), static_cast<std::streamsize>(round_texts[k].size()));
    good = good && static_cast<bool>(out);
  };
  std::size_t index = 0;
  for (std::size_t first_run = 0; first_run < runs.size(); first_run += kRoundRuns, ++index) {
    const std::size_t in_round = std::min(kRoundRuns, runs.size() - first_run);
    std::vector<std::string>& now = texts[index % 2];
    const std::vector<std::string>& before = texts[(index + 1) % 2];
    if (now.size() < in_round) now.resize(in_round);
    // Item 0 writes the round before; items 1 to in_round format this one.
    parallel_for(0, static_cast<std::int64_t>(in_round) + 1, Schedule::kDynamic,
                 [&](int, std::int64_t item) {
                   if (item == 0) {
                     write_round(before);
                     return;
                   }
                   const Run& run = runs[first_run + static_cast<std::size_t>(item - 1)];
                   std::string& text = now[static_cast<std::size_t>(item - 1)];
                   text.clear();
                   text.reserve(run.count * kLineBytes);
                   for (std::size_t v = 0; v < run.count; ++v) {
                     append_real_field(text, run.first[v]);
                     text += "\r\n";
                   }
                 });
    written_runs = in_round;
  }
  write_round(texts[(index + 1) % 2]);
  return good;
}
