/*
 * Holds the fixed table that says how each store array is saved, and answers questions about it.
 * Each entry joins a file base name to a pointer-to-member, so the same static table serves every
 * PopulationStore object and the store is passed in only when presence is tested. The helpers row,
 * two and three fill the one source pointer that matches their array type and leave the others
 * null, and saved_variable_held relies on that to find the array to test. The path functions are
 * independent of the table and only join a directory, a base name and an ending.
 */
#include "population/saved_population_catalogue.h"

#include <array>
#include <string>

#include "core/fatal.h"

namespace {

using S = PopulationStore;
using Sec = SavedSection;
// Names for the `always` argument of the table entries. kHeld means that presence is looked up in
// the store when the question is asked.
constexpr bool kAlways = true;
constexpr bool kHeld = false;

// An entry for a one-index array. It passes no group test, so a kHeld entry such as immig_type is
// tested on its own vector.
constexpr SavedVariable row(const char* name, StoreVec S::*a, std::int32_t code, bool always,
                            int digits = 0) {
  return {name, Sec::kPerRow, code, digits, a, nullptr, nullptr, always, nullptr};
}
// An entry for a two-index array. `test` names another array whose presence decides for this one:
// educndage counts as held when education is present. To set `digits` on an entry without a group
// test, nullptr must be passed first, as na, nk and Val do.
constexpr SavedVariable two(const char* name, Sec section, StoreArray2 S::*a, std::int32_t code,
                            bool always, StoreArray2 S::*test = nullptr, int digits = 0) {
  return {name, section, code, digits, nullptr, a, nullptr, always, test};
}
// An entry for a three-index array. It leaves the digits at the writer's default and takes no
// group test, so a kHeld entry such as user_tax is tested on its own array.
constexpr SavedVariable three(const char* name, Sec section, StoreArray3 S::*a,
                              std::int32_t code, bool always) {
  return {name, section, code, 0, nullptr, nullptr, a, always, nullptr};
}

constexpr Sec kY = Sec::kYears;
constexpr Sec kAll = Sec::kAllColumns;

// Format codes: 1 integers, 2 two decimals, 3 the general form, 0 integers
// where whole and the general form otherwise.
constexpr std::array<SavedVariable, 92> kCatalogue{{
    row("bcohort", &S::bcohort, 3, kAlways, 15),
    row("death_age", &S::death_age, 1, kAlways),
    row("donor", &S::donor, 1, kAlways),
    row("emig_age", &S::emig_age, 1, kAlways),
    row("immig_age", &S::immig_age, 1, kAlways),
    row("immig_type", &S::immig_type, 1, kHeld),
    two("prec", Sec::kFirstColumn, &S::prec, 1, kAlways),
    row("psnno", &S::psnno, 1, kAlways),
    row("yrenter", &S::yrenter, 1, kAlways),
    {"risky_r", Sec::kRiskyReturn, 3, 0, nullptr, nullptr, nullptr, kAlways, nullptr},
    two("inherit_age", Sec::kFixedColumns, &S::inherit_age, 1, kAlways),
    two("inherit_val", Sec::kFixedColumns, &S::inherit_val, 2, kAlways),
    two("education", Sec::kFixedColumns, &S::education, 1, kHeld),
    two("educndage", Sec::kFixedColumns, &S::educndage, 1, kHeld, &S::education),
    two("nk_psnno", Sec::kFixedColumns, &S::nk_psnno, 1, kHeld),
    two("age", kAll, &S::age, 1, kAlways),
    two("alc_dy", kY, &S::alc_dy, 2, kHeld),
    two("ful_dy", kY, &S::ful_dy, 2, kHeld, &S::alc_dy),
    two("ihr_dy", kY, &S::ihr_dy, 2, kHeld, &S::alc_dy),
    two("isr_dy", kY, &S::isr_dy, 2, kHeld, &S::alc_dy),
    two("tbc_dy", kY, &S::tbc_dy, 2, kHeld, &S::alc_dy),
    two("vat_sr", kY, &S::vat_sr, 2, kHeld, &S::alc_dy),
    two("vat_rr", kY, &S::vat_rr, 2, kHeld, &S::alc_dy),
    three("ben", Sec::kSevenSlices, &S::ben, 2, kAlways),
    two("benagg", kY, &S::benagg, 2, kAlways),
    two("ben_unit", kAll, &S::ben_unit, 1, kAlways),
    two("carer", kY, &S::carer, 1, kHeld),
    two("comexcc", kY, &S::comexcc, 2, kAlways),
    two("comexhl", kY, &S::comexhl, 2, kAlways),
    two("comexhs", kY, &S::comexhs, 2, kAlways),
    two("comexot", kY, &S::comexot, 2, kAlways),
    two("cons", kY, &S::cons, 2, kAlways),
    two("cons_ind", kY, &S::cons_ind, 2, kHeld),
    two("cp1", kY, &S::cp1, 3, kHeld),
    two("cp2", kY, &S::cp2, 2, kHeld),
    two("cpinc", kY, &S::cpinc, 2, kHeld),
    two("dppart", kY, &S::dppart, 3, kHeld),
    two("dlastate", kY, &S::dlastate, 1, kHeld),
    two("emp1", kY, &S::emp1, 3, kAlways),
    two("emp2", kY, &S::emp2, 3, kAlways),
    two("eqs", kAll, &S::eqs, 3, kAlways),
    two("hlthstate", kY, &S::hlthstate, 1, kHeld),
    two("hsgmd", kY, &S::hsgmd, 2, kAlways),
    two("hsgmr", kY, &S::hsgmr, 2, kAlways),
    two("hsgrret", kY, &S::hsgrret, 2, kAlways),
    two("hsgtrans", kY, &S::hsgtrans, 1, kAlways),
    two("hsguret", kY, &S::hsguret, 2, kAlways),
    two("hsgw", kY, &S::hsgw, 2, kAlways),
    two("humcap", kY, &S::humcap, 2, kAlways),
    two("ind_eff", kAll, &S::ind_eff, 3, kHeld),
    two("isa", kY, &S::isa, 2, kHeld),
    two("isa_cont", kY, &S::isa_cont, 2, kHeld, &S::isa),
    two("labinc", kY, &S::labinc, 2, kAlways),
    two("leis", kY, &S::leis, 3, kAlways),
    two("na", kAll, &S::na, 0, kAlways, nullptr, 3),
    two("net", kY, &S::net, 2, kAlways),
    two("nic", kY, &S::nic, 2, kAlways),
    two("ninvinc", kY, &S::ninvinc, 2, kAlways),
    two("nk", kAll, &S::nk, 0, kAlways, nullptr, 3),
    three("nk_all", Sec::kChildGroups, &S::nk_all, 1, kHeld),
    three("nkd_all", Sec::kChildGroups, &S::nkd_all, 1, kHeld),
    two("obw", kY, &S::obw, 2, kHeld),
    two("OPcont", kY, &S::OPcont, 2, kHeld, &S::OPpen),
    two("OPpen", kY, &S::OPpen, 2, kHeld),
    two("OPpenb", kY, &S::OPpenb, 2, kHeld, &S::OPpen),
    two("parttr1", kY, &S::parttr1, 3, kHeld),
    two("parttr2", kY, &S::parttr2, 3, kHeld, &S::parttr1),
    two("peninc", kY, &S::peninc, 2, kAlways),
    two("ppc", kY, &S::ppc, 2, kAlways),
    two("PPcr", kY, &S::PPcr, 3, kHeld),
    two("PPcont", kY, &S::PPcont, 2, kHeld, &S::PPpen),
    two("PPpen", kY, &S::PPpen, 2, kHeld),
    two("PPpenb", kY, &S::PPpenb, 2, kHeld, &S::PPpen),
    two("prett", kY, &S::prett, 2, kAlways),
    two("pubsec", kY, &S::pubsec, 1, kHeld),
    two("region", kAll, &S::region, 1, kAlways),
    two("ret", kY, &S::ret, 1, kAlways),
    two("ri", kY, &S::ri, 3, kHeld),
    two("semp", kY, &S::semp, 1, kHeld),
    two("student", kAll, &S::student, 1, kHeld),
    three("tax", Sec::kSevenSlices, &S::tax, 2, kAlways),
    two("taxagg", kY, &S::taxagg, 2, kAlways),
    two("train_decis", kAll, &S::train_decis, 1, kHeld, &S::training),
    two("training", kAll, &S::training, 1, kHeld),
    two("traintime", kAll, &S::traintime, 3, kHeld, &S::training),
    three("user_tax", Sec::kTaxOutputs, &S::user_tax, 3, kHeld),
    two("unempins", kY, &S::unempins, 2, kHeld),
    two("Val", kY, &S::Val, 3, kAlways, nullptr, 7),
    two("w", kY, &S::w, 2, kAlways),
    two("w2", kY, &S::w2, 2, kAlways),
    two("wage_offer", kAll, &S::wage_offer, 1, kHeld),
    two("wage_offer2", kAll, &S::wage_offer2, 1, kHeld),
}};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run and callers
// may keep references to its entries.
std::span<const SavedVariable> saved_population_catalogue() { return kCatalogue; }

// A linear search on the whole name, with case significant: "ppc" and "PPcont" are separate
// entries, and "val" does not find "Val". The reference returned points into the static table.
const SavedVariable& saved_variable(std::string_view name) {
  for (const SavedVariable& v : kCatalogue)
    if (name == v.name) return v;
  internal_error("no saved-population variable named " + std::string(name));
}

// The order of the tests matters. The group test comes before the entry's own array, so ful_dy is
// answered by alc_dy even though its own pointer is set.
bool saved_variable_held(const SavedVariable& v, const PopulationStore& s) {
  // This also settles risky_r, which has no source pointer and would otherwise come out as not
  // held at the last line.
  if (v.always) return true;
  if (v.group_test) return (s.*v.group_test).present();
  if (v.vec) return (s.*v.vec).present();
  if (v.array2) return (s.*v.array2).present();
  // The null check comes first because applying a null member pointer to the store is undefined.
  return v.array3 && (s.*v.array3).present();
}

// Zero alone means text; any other value, for example 1, 2 or -1, gives the stream form.
StorageForm storage_form_of_flag(int storage_flag) {
  return storage_flag == 0 ? StorageForm::kText : StorageForm::kStream;
}

// The ending follows from the form alone: "age" gives age.csv as text and age.uft as stream. A
// variable whose text form is split by slice takes its text names from saved_slice_path instead.
std::filesystem::path saved_file_path(const std::filesystem::path& directory,
                                      std::string_view base_name, StorageForm form) {
  std::string file(base_name);
  file += form == StorageForm::kText ? ".csv" : ".uft";
  return directory / file;
}

// Slices exist as separate files only in the text form, so the ending is fixed. The number is
// appended as given, without a range check.
std::filesystem::path saved_slice_path(const std::filesystem::path& directory,
                                       std::string_view base_name, int slice) {
  return directory / (std::string(base_name) + std::to_string(slice) + ".csv");
}
