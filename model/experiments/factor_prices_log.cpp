/*
 * Formats price rows as fixed-width text and keeps them in memory, so that each recorded pass can
 * rewrite the whole log through a file replacement.
 */
#include "experiments/factor_prices_log.h"

#include <cerrno>

#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/real_text.h"

std::string factor_prices_line(const FactorPricesRow& row) {
  const FactorPrices gap = row.gap();
  const double values[6] = {row.trial.rate, row.implied.rate, gap.rate,
                            row.trial.wage, row.implied.wage, gap.wage};
  std::string line;
  line.reserve(6 * (kRealFieldWidth + 1));
  for (int k = 0; k < 6; ++k) {
    if (k > 0) line += ' ';
    append_real_field(line, values[k]);
  }
  return line;
}

void FactorPricesLog::record(int pass, const FactorPricesRow& row) {
  if (pass > kFactorPricesLogRows) return;
  // Passes count from 1, since back() needs a row. Recording a pass again replaces its row, and a
  // lower pass drops the rows after it.
  rows_.resize(static_cast<std::size_t>(pass));
  rows_.back() = row;
  std::string text;
  for (const FactorPricesRow& r : rows_) text += factor_prices_line(r) + '\n';
  FileReplacement file(file_);
  // Cleared so that a reported error number cannot be left from an earlier call.
  errno = 0;
  if (!file.open())
    stop_on_file({"problem opening file job_dir\\factor_prices.dat"}, file_.string(), errno);
  file.stream() << text;
  errno = 0;
  if (!file.commit())
    stop_on_file({"error writing file job_dir\\factor_prices.dat"}, file_.string(), errno);
}
