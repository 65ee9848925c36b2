/*
 * Builds the text of a CSV table that explains a saved population, with one line for each file it
 * is given. Two sources are joined for a line: the catalogue entry the file points to, which tells
 * its section and whether it is sliced, and a fixed table of meanings, units, holders and codes,
 * searched by the variable's name. The rows and columns cells are worked out from the section and
 * the storage form. The table is constant and the functions keep no state between calls, so they
 * may be called in any order.
 */
#include "population/saved_population_key.h"

#include <array>
#include <string>

#include "core/fatal.h"

namespace {

// Units. Money is at the prices of the year on line 5 of popn_reference.dat
// (the simulation converts every amount to those prices before it saves).
// Flows are weekly; the stocks are multiplied by 52 on saving, so they are
// whole amounts. The pension pots are saved as the simulation holds them, in
// pot units (the weekly-unit stock over the job's pension pot price), and the
// contributions to them times 52, so that a contribution file reads as the
// year's amount; only the pots' money values (OPpenb, PPpenb) are stocks.
constexpr const char* kWeekly = "money a week; prices of the year on line 5 of popn_reference.dat";
// A weekly 10 in the simulation stands in the file as 520. The comma in this text makes csv_cell
// quote the cell, while the weekly text has none and goes out bare.
constexpr const char* kStock =
    "money, a stock (not weekly); prices of the year on line 5 of popn_reference.dat";
// One file changes its unit along a row at the age in prec, so its columns cannot be summed across
// years. With a pot of 10 units and a pot price of 2, the matching OPpenb or PPpenb value is 10 x
// 2 x 52 = 1040.
constexpr const char* kPot =
    "up to the year of the age in prec: the pot, in pot units (not x 52: its money value, the "
    "stock in OPpenb or PPpenb, is the pot x the job's pension pot price x 52); from the year "
    "after: the pension in payment, money a week; prices of line 5 of popn_reference.dat";
// The factor of 52 must be undone before the value is added to a pot. A saved 520 adds 520 / 52 =
// 10 units to next year's pot, and at a pot price of 2 it stands for 1040 in money.
constexpr const char* kPotContribution =
    "the year's contributions in the units of the pension, x 52: before the age in prec, next "
    "year's pot is this year's grown by its return plus this / 52 (this x the job's pension pot "
    "price is the year's contributions in money); from that age (a job whose pensioners "
    "contribute) this / 52 is added to the weekly pension; prices of line 5 of "
    "popn_reference.dat";
constexpr const char* kAge = "age in years";
// A value with this unit is a label, not a quantity. Each entry that uses it, or the indicator
// unit below, also fills the codes field, as the unit alone would not tell what the values mean.
constexpr const char* kCode = "code";
constexpr const char* kFlag = "indicator";
constexpr const char* kCount = "count";
constexpr const char* kShare = "share (0 to 1)";
constexpr const char* kYear = "calendar year";
// Values with this unit refer to psnno, so donor, nk_psnno and ben_unit can be matched against the
// psnno file to find the row they point to.
constexpr const char* kId = "person number";
// Stated outright for scales and scores such as eqs and Val, so that the unit cell is filled for
// every variable.
constexpr const char* kNumber = "number (no unit)";

// Holders. The simulation writes a unit's outcomes on its reference adult's
// row (the row whose ben_unit equals its psnno in that year); a partner's row
// mostly repeats them, so a sum over every row would count a couple twice.
constexpr const char* kAdult = "adult";
constexpr const char* kUnit =
    "benefit unit: read once per unit, on the reference adult's row (ben_unit = psnno that "
    "year); a partner's row repeats it";
// Kept apart from the unit text because the value describes one adult but is read on the row of
// the other: emp2 on the reference adult's row is the partner's employment.
constexpr const char* kUnitPartner =
    "benefit unit, about the partner: read on the reference adult's row (ben_unit = psnno)";
constexpr const char* kSeries = "the run (one value per year held, not per row)";

// The marker is a number in an age column, so it has to be left out before ages are averaged or
// compared. death_age and educndage use 999 too but spell out their own text, as there it means
// not yet drawn or never.
constexpr const char* kMissingAge999 = "999 = none";
constexpr const char* kEmployment = "0 not employed; 1 part time; 2 full time";

// Fields are given by position: name, meaning, unit, holder, codes. The name must match the
// catalogue's spelling, including case, as in OPpen or Val. A new variable needs its entry and a
// larger array size: one entry too many does not compile, but a size that is too large compiles
// and leaves blank entries at the end. The order of entries does not affect the output, which
// follows the list of files.
constexpr std::array<SavedVariableKey, 92> kKeys{{
    {"bcohort", "birth-cohort position (1 = the first cohort of the job)", kNumber, kAdult, ""},
    {"death_age", "age at death (drawn ahead)", kAge, kAdult, "999 = not yet drawn"},
    {"donor", "psnno of the row whose characteristics a newly created row copied", kId, kAdult,
     "-1 = none"},
    {"emig_age", "age at emigration", kAge, kAdult, kMissingAge999},
    {"immig_age", "age at immigration", kAge, kAdult, "-1 = not an immigrant"},
    {"immig_type", "immigrant type (region of origin)", kCode, kAdult, "1 or 2"},
    {"prec", "age at which the pension is taken", kAge, kAdult, kMissingAge999},
    {"psnno", "person number of the adult (the row's identifier)", kId, kAdult, ""},
    {"yrenter", "calendar year in which the row entered the simulation", kYear, kAdult,
     "9999 = not entered"},
    {"risky_r", "return on risky assets in each year held", "gross factor a year (1.05 = 5 %)",
     kSeries, ""},
    {"inherit_age", "ages at which up to 5 inheritances are received (column = slot)", kAge,
     kAdult, kMissingAge999},
    {"inherit_val", "values of up to 5 inheritances (column = slot, as inherit_age)", kStock,
     kAdult, ""},
    {"education", "education level by stage: column 1 the initial level, column h + 1 the level "
     "once age exceeds educndage column h", kCode, kAdult, "the job's education levels"},
    {"educndage", "ages at which the 4 education stages end", kAge, kAdult, "999 = never"},
    {"nk_psnno", "person number of the child in each child place (column = place)", kId, kAdult,
     "0 = empty place"},
    {"age", "age of the adult in the year", kAge, kAdult, "0 = absent that year (not alive, not "
     "yet entered or emigrated)"},
    {"alc_dy", "alcohol duty paid", kWeekly, kUnit, ""},
    {"ful_dy", "fuel duty paid", kWeekly, kUnit, ""},
    {"ihr_dy", "further duty paid (the job's indirect-tax item ihr)", kWeekly, kUnit, ""},
    {"isr_dy", "further duty paid (the job's indirect-tax item isr)", kWeekly, kUnit, ""},
    {"tbc_dy", "tobacco duty paid", kWeekly, kUnit, ""},
    {"vat_sr", "VAT paid at the standard rate", kWeekly, kUnit, ""},
    {"vat_rr", "VAT paid at the reduced rate", kWeekly, kUnit, ""},
    {"ben", "benefit component k (outputs 5 to 11 of the tax-benefit calculator; what each "
     "component holds is the tax regime's, the UK tax functions pay the state pension in "
     "component 1; a component may be negative where a regime nets a charge against it)",
     kWeekly, kUnit, ""},
    {"benagg", "sum of the 7 benefit components", kWeekly, kUnit, ""},
    {"ben_unit", "benefit-unit identifier: psnno of the unit's reference adult", kId, kAdult, ""},
    {"carer", "carer status", kCode, kAdult, "0 not a carer; above 0 a carer"},
    {"comexcc", "childcare cost (non-discretionary; output 2 of the tax-benefit calculator)",
     kWeekly, kUnit, ""},
    {"comexhl", "non-discretionary cost, output 4 of the tax-benefit calculator (the regime's "
     "second cost)", kWeekly, kUnit, ""},
    {"comexhs", "housing cost (non-discretionary; output 3 of the tax-benefit calculator)",
     kWeekly, kUnit, ""},
    {"comexot", "other non-discretionary spending (training and other committed costs)", kWeekly,
     kUnit, ""},
    {"cons", "consumption (discretionary spending)", kWeekly, kUnit, ""},
    {"cons_ind", "the adult's own consumption, by the ages of the children", kWeekly, kAdult,
     ""},
    {"cp1", "qualifying years of the basic state pension", "years", kUnit, ""},
    {"cp2", "earnings-related state pension entitlement", kWeekly, kUnit, ""},
    {"cpinc", "income from the state contributory pensions", kWeekly, kUnit, ""},
    {"dppart", "pension-related value of the year (the job's pension option 20)", kNumber,
     kUnit, ""},
    {"dlastate", "disability state", kCode, kAdult, "0 not disabled; above 0 the disability "
     "state"},
    {"emp1", "employment of the reference adult", kCode, kUnit, kEmployment},
    {"emp2", "employment of the partner", kCode, kUnitPartner, kEmployment},
    {"eqs", "equivalence scale of the benefit unit", kNumber, kUnit, ""},
    {"hlthstate", "health state", kCode, kAdult, "1 up to the job's number of health states"},
    {"hsgmd", "mortgage debt", kStock, kUnit, ""},
    {"hsgmr", "mortgage payments", kWeekly, kUnit, ""},
    {"hsgrret", "return on housing counted as income", kWeekly, kUnit, ""},
    {"hsgtrans", "owned the home in each of the last 19 years", kFlag, kUnit, "0 no; 1 yes"},
    {"hsguret", "return on housing not counted as income", kWeekly, kUnit, ""},
    {"hsgw", "gross housing value (home equity plus mortgage debt)", kStock, kUnit, ""},
    {"humcap", "human capital: the wage-rate level", "money, a weekly rate; prices of the year on "
     "line 5 of popn_reference.dat", kAdult, ""},
    {"ind_eff", "individual wage effect", kNumber, kAdult, ""},
    {"isa", "balance of tax-favoured savings", kStock, kUnit, ""},
    {"isa_cont", "contributions to tax-favoured savings", kWeekly, kUnit, ""},
    {"labinc", "labour income (both adults' earnings)", kWeekly, kUnit, ""},
    {"leis", "leisure: the share of time not worked, trained or cared", kShare, kUnit, ""},
    {"na", "number of adults of the benefit unit", kCount, kUnit, "1 or 2"},
    {"net", "net income after taxes and benefits (output 1 of the tax-benefit calculator)",
     kWeekly, kUnit, ""},
    {"nic", "social insurance contributions (the UK: national insurance), not in taxagg",
     kWeekly, kUnit, ""},
    {"ninvinc", "investment income", kWeekly, kUnit, ""},
    {"nk", "number of children of the benefit unit", kCount, kUnit, ""},
    {"nk_all", "number of children in child group k", kCount, kUnit, ""},
    {"nkd_all", "number of disabled children in child group k", kCount, kUnit, ""},
    {"obw", "business wealth of the self-employed", kStock, kUnit, ""},
    {"OPcont", "occupational pension contributions of the year", kPotContribution, kUnit, ""},
    {"OPpen", "occupational pension: pot before receipt, pension in payment after", kPot, kUnit,
     ""},
    {"OPpenb", "money value of the occupational pension", kStock, kUnit, ""},
    {"parttr1", "participation tax rate of the reference adult", kShare, kUnit, ""},
    {"parttr2", "participation tax rate of the partner", kShare, kUnitPartner, ""},
    {"peninc", "private pension income (occupational and personal) in payment", kWeekly, kUnit,
     ""},
    {"ppc", "employee pension contributions (occupational and personal)", kWeekly, kUnit, ""},
    {"PPcr", "personal pension contribution rate", kShare, kUnit, ""},
    {"PPcont", "personal pension contributions of the year", kPotContribution, kUnit, ""},
    {"PPpen", "personal pension: pot before receipt, pension in payment after", kPot, kUnit, ""},
    {"PPpenb", "money value of the personal pension", kStock, kUnit, ""},
    {"prett", "income before taxes and benefits: labinc + peninc + hsgrret + ninvinc", kWeekly,
     kUnit, ""},
    {"pubsec", "public-sector employment", kFlag, kAdult, "0 no; 1 yes"},
    {"region", "region of residence", kCode, kAdult,
     "1 up to the job's number of regions (0 in a year the row is absent)"},
    {"ret", "retired", kFlag, kAdult, "0 no; 1 retired"},
    {"ri", "share of wealth held in risky assets", kShare, kUnit, ""},
    {"semp", "self-employment", kFlag, kAdult, "0 no; 1 self-employed"},
    {"student", "in full-time study", kFlag, kAdult, "0 no; 1 student"},
    {"tax", "tax component k (outputs 12 to 18 of the tax-benefit calculator: income tax by "
     "band and the regime's other taxes)", kWeekly, kUnit, ""},
    {"taxagg", "sum of the 7 tax components (and indirect taxes folded in on loading)", kWeekly,
     kUnit, ""},
    {"train_decis", "training decision", kCode, kAdult, "0 no training; above 0 the choice"},
    {"training", "training status", kCode, kAdult, "0 none; above 0 in training"},
    {"traintime", "time spent in training", kShare, kAdult, ""},
    {"user_tax", "further output k of the tax-benefit calculator (PolicyParameters elements 12 "
     "and 13 choose which)", kWeekly, kUnit, ""},
    {"unempins", "unemployment insurance entitlement", kStock, kUnit, ""},
    {"Val", "value: the expected lifetime utility in the year", kNumber, kUnit,
     ""},
    {"w", "wealth outside pensions, tax-favoured savings and business wealth", kStock, kUnit, ""},
    {"w2", "total wealth: w + OPpenb + PPpenb + isa + obw", kStock, kUnit, ""},
    {"wage_offer", "wage offer received by the reference adult", kFlag, kUnit, "0 no; 1 yes"},
    {"wage_offer2", "wage offer received by the partner", kFlag, kUnitPartner, "0 no; 1 yes"},
}};

// A cell as CSV readers take it: quoted when it holds a comma, a quote or a
// line break, with quotes doubled.
std::string csv_cell(std::string_view text) {
  // Text without any of the three characters goes out unchanged, so an empty cell stays empty
  // rather than becoming a pair of quotes.
  if (text.find_first_of(",\"\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // The extra quote goes in before the character itself, so a"b becomes "a""b" once the outer
    // quotes are added.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

const char* rows_of(const SavedVariable& v) {
  // The risky return is a series over years, so its years run down the rows, where the per-year
  // files have them across the columns. This is why columns_of gives it a single column.
  if (v.section == SavedSection::kRiskyReturn) return "one per year held";
  return "one per adult row (count on line 2 of popn_reference.dat)";
}

std::string columns_of(const SavedVariable& v, StorageForm form) {
  switch (v.section) {
    case SavedSection::kPerRow:
    case SavedSection::kFirstColumn:
    case SavedSection::kRiskyReturn:
      return "1";
    case SavedSection::kFixedColumns:
      // The section covers several widths, so the name decides. The last case serves inherit_age
      // and inherit_val, with 5 slots, and education, with the initial level plus one column for
      // each of 4 stages. A further variable in this section with another width needs its own case
      // here.
      return std::string(v.name) == "nk_psnno" ? "one per child place" :
             std::string(v.name) == "educndage" ? "4 (stage)" : "5 (slot or stage)";
    case SavedSection::kYears:
    case SavedSection::kAllColumns:
      return "one per year held, from the year on line 3 of popn_reference.dat";
    case SavedSection::kSevenSlices:
    case SavedSection::kChildGroups:
    case SavedSection::kTaxOutputs:
      // The text form has year columns alone, and the k cell tells which slice they hold. In the
      // stream form the years run fastest and the blocks of k follow each other: with 4 years
      // held, year 2 of k = 3 is column (3 - 1) x 4 + 2 = 10.
      return form == StorageForm::kText
                 ? "one per year held, from the year on line 3 of popn_reference.dat"
                 : "one per year held (line 3 of popn_reference.dat on), then one block per k";
  }
  // The switch has no default, so a section without a case ends here with an empty cell, and the
  // line still has its nine cells.
  return "";
}

}  // namespace

// The span points into the constant table, so it stays valid for the whole run and the caller has
// nothing to free.
std::span<const SavedVariableKey> saved_variable_keys() { return kKeys; }

const SavedVariableKey& saved_variable_key(std::string_view name) {
  // The loop variable is a reference because the function returns it: a copy would be gone on
  // return.
  for (const SavedVariableKey& k : kKeys)
    if (name == k.name) return k;
  // Reached when a catalogue variable has no entry in the table. No return follows, so
  // internal_error must not come back.
  internal_error("no key entry for the saved-population variable " + std::string(name));
}

// Lines come out in the order of `files`, and an empty list gives the heading alone. `form` must
// be the one the files were listed for: it affects the columns cell but is not checked against the
// slices.
std::string variables_key_text(std::span<const SavedFileEntry> files, StorageForm form) {
  // These nine headings must keep the number and order of the nine cells built in the loop below.
  std::string out = "file,variable,k,meaning,unit,per,codes,rows,columns\n";
  for (const SavedFileEntry& f : files) {
    const SavedVariable& v = *f.variable;
    const SavedVariableKey& key = saved_variable_key(v.name);
    const bool sliced = v.array3 != nullptr;
    std::string k;
    // A slice number above 0 means the file holds that one k; otherwise the file holds every k.
    // For a variable without a third index the cell stays empty.
    if (sliced) k = f.slice > 0 ? std::to_string(f.slice) : "all (third index)";
    // Every element is made a std::string because a braced list in a range-for needs one common
    // type.
    for (const std::string& cell :
         {f.file_name, std::string(v.name), k, std::string(key.meaning), std::string(key.unit),
          std::string(key.holder), std::string(key.codes), std::string(rows_of(v)),
          columns_of(v, form)}) {
      out += csv_cell(cell);
      out += ',';
    }
    // Each cell, even an empty one, is followed by a comma, so the last character is always the
    // comma after the columns cell. Replacing it ends the line without a tenth, empty column.
    out.back() = '\n';
  }
  return out;
}
