#pragma once
// The text form of a stored innovation set, read and written at the speed of
// the disk: a large job's sim_innov1.dat holds some 10^8 values (gigabytes),
// which a value-at-a-time stream reader or a printf per value takes a minute
// over.
//
// Reading: free-format numbers separated by blanks, tabs, commas or line
// ends, Fortran's D exponent taken as E; each read of a whole array starts on
// a new line, the rest of the line it ended in passed over. The file is taken
// in blocks cut at line ends, each block's bytes read in parts side by side;
// the lines of a block are cut into pieces of fixed size, parsed in parallel
// into values and their lines, and taken in order, so the values and every
// message are those of a reader that takes one value after another, at any
// number of threads.
//
// Writing: each value in the 24-character real field and CR LF, the values
// formatted in parallel in runs of fixed length and written in order.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "innovations/innovation_files.h"

class InnovationTextReader {
 public:
  // Reads the open file `descriptor` from `first_byte` on (after any
  // byte-order mark); the caller keeps the file open and closes it.
  InnovationTextReader(int descriptor, std::int64_t first_byte);

  enum class Status { kOk, kBadValue, kRefusedValue, kEndOfFile };

  // The next `count` values of `view` into `out`, from a new line. A bad
  // value (not a finite number) or one `view` refuses stops the read there;
  // a refused value is left in `out`.
  Status read(const PositionView& view, double* out, std::int64_t count);

  // The values left from the next line on, as a further read would take them.
  std::int64_t count_rest();

  // The line of the last value taken or refused; the file's last line once
  // a read has met its end.
  std::int64_t line_number() const { return line_number_; }
  // Values of the last read taken before it stopped.
  std::int64_t values_read() const { return done_; }
  // The text of the value a read stopped at as not a number.
  const std::string& token() const { return token_; }

 private:
  // Values and lines of one piece of a block: whole lines of the file.
  struct Piece {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<double> values;        // NaN where the text is not a number
    std::vector<std::uint32_t> lines;  // each value's line, from the piece's first (0)
    std::int64_t first_line = 0;       // the file's line before the piece's first
    std::int64_t line_count = 0;
  };

  static void parse_piece(Piece& piece);
  void read_more();
  bool load_block();
  // Moves to the next value not yet taken; false at the end of the file.
  bool at_value();
  std::int64_t value_line() const;
  void skip_rest_of_line();
  void keep_token_of_current_value();

  int descriptor_;
  std::int64_t offset_;  // the file's next byte to read
  std::vector<char> buffer_;
  std::size_t buffered_ = 0;  // bytes of buffer_ held, the block and the carry after it
  std::size_t block_end_ = 0;
  bool input_ended_ = false;
  std::vector<Piece> pieces_;
  std::size_t piece_count_ = 0;
  std::size_t piece_ = 0;
  std::size_t value_ = 0;
  std::int64_t lines_before_block_ = 0;
  std::int64_t line_number_ = 0;
  std::int64_t done_ = 0;
  std::string token_;
};

// Where the text of an open file starts: after a UTF-8 byte-order mark, which
// is not part of its first value, or at its first byte.
std::int64_t first_text_byte(int descriptor);

// Writes rows 1 to `rows` of every column of `view` (the whole vector for the
// year vector), one field and CR LF each. Returns false when a write failed.
bool write_innovation_text(std::ostream& out, const PositionView& view, int rows);
