/*
 * Loads a saved base population into a HighLevelBase and restates its money amounts in the
 * simulated population's prices. load_high_level_base checks the header against the simulated
 * population, sizes the arrays and has base_files pair each file with its destination, after which
 * the text or the stream reader fills them in place. The flags and array sizes must therefore be
 * set before that list is built. scale_base_to_current_prices multiplies the loaded arrays in
 * place, so it has to follow a successful load and run once per load.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "analysis/base_population.h"
#include "analysis/high_level_stats.h"
#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/text.h"
#include "population/saved_population_files.h"

namespace fs = std::filesystem;

namespace {

// The order must match HighLevelBase::indirect, because base_files pairs name k with array k.
constexpr const char* kIndirectNames[kIndirectTaxArrays] = {"alc_dy", "ful_dy", "ihr_dy", "isr_dy",
                                                            "tbc_dy", "vat_sr", "vat_rr"};

// One file of the base: its stem, its array (or the tax block), and whether
// the job reads it.
struct BaseFile {
  std::string stem;
  // Points into an array of the HighLevelBase, so resizing that array after the list is built
  // would leave it dangling.
  double* data;
  std::int64_t columns;
  std::int64_t slices;
};

// The files in the reading order of the text form; the stream form reads
// cpinc after peninc and tax as one file.
std::vector<BaseFile> base_files(HighLevelBase& b, bool stream) {
  const std::int64_t y = b.base_years;
  std::vector<BaseFile> files;
  auto add = [&](const char* stem, Array2<double>& a) { files.push_back({stem, a.data(), y, 1}); };
  add("na", b.na);
  add("age", b.age);
  add("Val", b.Val);
  add("leis", b.leis);
  add("net", b.net);
  add("prett", b.prett);
  add("labinc", b.labinc);
  add("w2", b.w2);
  add("w", b.w);
  if (b.has_indirect)
    for (int k = 0; k < kIndirectTaxArrays; ++k) add(kIndirectNames[k], b.indirect[k]);
  if (b.has_ri) add("ri", b.ri);
  add("emp1", b.emp1);
  add("emp2", b.emp2);
  if (stream) {
    files.push_back({"tax", b.tax.data(), y, 7});
  } else {
    // One component covers rows times years values and the components lie one after another: with
    // 6 rows and 13 years, tax3 starts at offset 78 * 2 = 156.
    const std::int64_t block = b.tax.extent(1) * y;
    for (int k = 1; k <= 7; ++k)
      files.push_back({"tax" + std::to_string(k), b.tax.data() + block * (k - 1), y, 1});
  }
  add("ppc", b.ppc);
  add("nic", b.nic);
  if (b.has_cpinc && !stream) add("cpinc", b.cpinc);
  add("benagg", b.benagg);
  add("peninc", b.peninc);
  if (b.has_cpinc && stream) add("cpinc", b.cpinc);
  add("comexcc", b.comexcc);
  add("comexhl", b.comexhl);
  add("comexhs", b.comexhs);
  add("comexot", b.comexot);
  add("cons", b.cons);
  return files;
}

// Goes through the whole list before stopping, so one run reports each file that failed.
void read_text_form(const fs::path& directory, int rows, const std::vector<BaseFile>& files,
                    const BaseCsvRead& csv_read) {
  std::vector<std::string> problems;
  int last = 0;
  for (const BaseFile& f : files) {
    BaseTextRead read = read_base_text_file(csv_read, directory / (f.stem + ".csv"), f.data, rows,
                                            static_cast<int>(f.columns));
    // Overwritten on each pass, so after the loop it tells whether the last file, cons, failed. A
    // bad cons gives the decile-differences message; a bad w with a good cons is left to the
    // general check.
    last = read.status;
    if (read.status != 0) problems.push_back(std::move(read.problem));
  }
  if (last != 0)
    stop_on_base_text_files({"problem loading base population when evaluating decile differences"},
                            problems);
  stop_unless_base_text_files_read(problems);
}

void read_stream_form(const fs::path& directory, int rows, const std::vector<BaseFile>& files) {
  SavedFileBlock block;
  for (const BaseFile& f : files) {
    const fs::path file = directory / (f.stem + ".uft");
    check_base_stream_read(block.read_stream(file, rows, f.columns, f.slices), block, file);
    // With no base years this is 0 and nothing is copied.
    const std::int64_t n = rows * f.columns * f.slices;
    if (n > 0) std::copy(block.data(), block.data() + n, f.data);
  }
}

double price_index_at(const Job& job, int year, const char* which) {
  return base_price_index(job, year, which, "of the high-level statistics");
}

}  // namespace

// A false return means that the option is off or the sizes differ; a base file that cannot be read
// stops the job instead.
bool load_high_level_base(Job& job, HighLevelBase& base, const BaseCsvRead& csv_read) {
  base = HighLevelBase{};
  JobOptions& o = job.options;
  if (!(o.AnalysisOptions(74) > 0.5)) return false;
  const fs::path& directory = job.settings.base_files_directory;
  base.header = read_reference_population_bounds(directory);
  // Stored before the size check, so these two years are set even when the populations differ in
  // size.
  job.settings.loaded_reference_year = base.header.reference_year;
  job.settings.loaded_cross_section_year = base.header.cross_section_year;
  const PopulationStore& s = job.population;
  const int rows = s.unit_count;
  if (base.header.unit_count != rows) {
    job.console().line("base population size not the same as simulated population");
    job.console().line("cannot calculate difference statistics");
    // Clears the request itself, so code that looks at element 74 later finds the differences off.
    o.AnalysisOptions(74) = 0.0;
    return false;
  }
  base.base_years = std::max(base.header.saved_years(), 0);
  base.has_indirect = o.IndirectTaxParameters(1) > 0.5;
  base.has_ri = o.ModelOptions(33) > 0.5;
  // cpinc is saved only with the state pension arrays: the base is asked for
  // it only when the simulated population holds it.
  base.has_cpinc = s.cpinc.present();
  const int y = base.base_years;
  for (Array2<double>* a :
       {&base.na,      &base.age,     &base.Val,     &base.leis,    &base.net,
        &base.prett,   &base.labinc,  &base.w2,      &base.w,       &base.emp1,
        &base.emp2,    &base.ppc,     &base.nic,     &base.benagg,  &base.peninc,
        &base.comexcc, &base.comexhl, &base.comexhs, &base.comexot, &base.cons})
    a->resize(rows, y);
  base.tax.resize(rows, y, 7);
  if (base.has_indirect)
    for (Array2<double>& a : base.indirect) a.resize(rows, y);
  if (base.has_ri) base.ri.resize(rows, y);
  // Sized even when it is not read, so that scaling can treat it like the other arrays.
  base.cpinc.resize(rows, y);  // zero unless read

  const bool stream = base.header.storage_flag != 0;
  const std::vector<BaseFile> files = base_files(base, stream);
  if (stream) {
    read_stream_form(directory, rows, files);
  } else {
    read_text_form(directory, rows, files, csv_read);
  }
  return true;
}

// Multiplies by the price index of the simulated reference year over that of the base's reference
// year: indices of 1.2 and 1.0 turn 100 into 120. na, age, emp1, emp2, leis, ri and Val are left
// as loaded.
void scale_base_to_current_prices(const Job& job, HighLevelBase& base) {
  const double ratio = price_index_at(job, nint(job.options.SimulationFrameOptions(8)),
                                      "the simulated reference "
                                      "year") /
                       price_index_at(job, base.header.reference_year, "the base reference year");
  auto scale = [ratio](Array2<double>& a) {
    for (double& x : a.storage()) x *= ratio;
  };
  for (Array2<double>* a : {&base.net, &base.prett, &base.labinc, &base.w2, &base.w, &base.ppc})
    scale(*a);
  // The seven components are scaled by their own threads; each element has
  // one writer.
  const std::int64_t block = base.tax.extent(1) * base.tax.extent(2);
  double* tax = base.tax.data();
  parallel_for(0, 7, Schedule::kStatic, [&](int, std::int64_t component) {
    double* first = tax + component * block;
    for (std::int64_t k = 0; k < block; ++k) first[k] *= ratio;
  });
  for (Array2<double>* a : {&base.nic, &base.benagg, &base.cpinc, &base.peninc, &base.comexcc,
                            &base.comexhl, &base.comexhs, &base.comexot})
    scale(*a);
  // Without the flag these arrays were neither sized nor read.
  if (base.has_indirect)
    for (Array2<double>& a : base.indirect) scale(a);
  scale(base.cons);
}
