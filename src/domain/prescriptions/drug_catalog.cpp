/*
 * Holds a fixed bilingual list of drugs, with preset codes for how often and how long each is
 * taken, and turns an entry into a filled-in medication. The list is built once on first use;
 * DrugCatalog adds an id index and folded search texts, while catalogDrugNamed keeps its own index
 * of exact names. Entries carry codes instead of wording, and sigLabel and durationLabel look
 * these up in the preset lists when a medication is made. The order of the list matters: search
 * results follow it, it settles ties between equally used drugs, and it decides which entry a
 * shared name leads to.
 */
#include "domain/prescriptions/drug_catalog.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/rx_sig.h"
#include "domain/prescriptions/rx_strength.h"

#include <algorithm>

namespace qiv {

namespace {

using C = DrugCategory;
using F = DrugForm;

// The literals are read as UTF-8, without which the Persian names would be garbled. sig and
// duration are preset codes, not wording. The dose text and the notes are not set here;
// makeCatalog fills them in afterwards for the few entries that need them.
DrugEntry entry(const char* id, C category, F form, const char* nameEn, const char* nameFa, QStringList strengths,
                const char* sig, const char* duration, QStringList aliases) {
  DrugEntry e;
  e.id = QString::fromUtf8(id);
  e.category = category;
  e.form = form;
  e.nameEn = QString::fromUtf8(nameEn);
  e.nameFa = QString::fromUtf8(nameFa);
  e.strengths = std::move(strengths);
  e.sigCode = QString::fromUtf8(sig);
  e.durationCode = QString::fromUtf8(duration);
  e.aliases = std::move(aliases);
  return e;
}

// A new row needs an id of its own, a sig code found in sigPresets and a duration code found in
// durationPresets; an unknown code raises no error but leaves that part of the medication blank.
// Aliases serve only DrugCatalog::search, so brand names and other spellings belong there, not in
// the two names.
QList<DrugEntry> makeCatalog() {
  QList<DrugEntry> c{
      entry("amoxicillin", C::antibiotic, F::capsule, "Amoxicillin", "آموکسی‌سیلین",
            {"500 mg", "250 mg", "875 mg"}, "tds", "d7", {"amoxil", "اموکسی سیلین"}),
      entry("co-amoxiclav", C::antibiotic, F::tablet, "Amoxicillin / clavulanate",
            "آموکسی‌سیلین/کلاوولانات", {"625 mg", "1 g", "375 mg"}, "tds", "d7",
            {"augmentin", "co-amoxiclav", "clavulanic", "کوآموکسی کلاو", "اگمنتین", "کلاوولانیک"}),
      entry("penicillin-v", C::antibiotic, F::tablet, "Penicillin V", "پنی‌سیلین وی", {"500 mg", "250 mg"},
            "qds", "d7", {"phenoxymethylpenicillin", "پنی سیلین"}),
      entry("metronidazole", C::antibiotic, F::tablet, "Metronidazole", "مترونیدازول", {"400 mg", "250 mg", "500 mg"},
            "tds", "d5", {"flagyl", "فلاژیل"}),
      entry("clindamycin", C::antibiotic, F::capsule, "Clindamycin", "کلیندامایسین", {"300 mg", "150 mg", "600 mg"},
            "qds", "d5", {"dalacin", "کلیندا", "کلیندامیسین"}),
      entry("azithromycin", C::antibiotic, F::tablet, "Azithromycin", "آزیترومایسین", {"500 mg", "250 mg"}, "od", "d3",
            {"zithromax", "ازیترومایسین", "آزیترومیسین"}),
      entry("erythromycin", C::antibiotic, F::tablet, "Erythromycin", "اریترومایسین", {"500 mg", "250 mg"}, "qds", "d7",
            {"اریترومیسین"}),
      entry("cephalexin", C::antibiotic, F::capsule, "Cephalexin", "سفالکسین", {"500 mg", "250 mg"}, "qds", "d7",
            {"keflex", "cefalexin", "سفالکسین"}),
      entry("doxycycline", C::antibiotic, F::capsule, "Doxycycline", "داکسی‌سایکلین", {"100 mg", "20 mg"},
            "bd", "d7", {"داکسی سایکلین"}),
      entry("amoxicillin-susp", C::antibiotic, F::suspension, "Amoxicillin suspension (paediatric)",
            "شربت آموکسی‌سیلین (کودکان)", {"250 mg/5 ml", "125 mg/5 ml"}, "tds", "d7",
            {"syrup", "شربت", "کودک"}),
      entry("amoxicillin-premed", C::antibiotic, F::capsule, "Amoxicillin — prophylaxis",
            "آموکسی‌سیلین — پروفیلاکسی", {"2 g", "50 mg/kg"}, "preop", "once",
            {"premed", "prophylaxis", "endocarditis", "پیشگیری", "پروفیلاکسی"}),
      entry("clindamycin-premed", C::antibiotic, F::capsule, "Clindamycin — prophylaxis", "کلیندامایسین — پروفیلاکسی",
            {"600 mg", "20 mg/kg"}, "preop", "once",
            {"premed", "prophylaxis", "penicillin allergy", "پیشگیری", "پروفیلاکسی", "کلیندامیسین",
             "حساسیت به پنی سیلین"}),
      entry("ibuprofen", C::analgesic, F::tablet, "Ibuprofen", "ایبوپروفن", {"400 mg", "200 mg", "600 mg"}, "tds", "d5",
            {"brufen", "advil", "nurofen", "gelofen", "ژلوفن", "بروفن"}),
      entry("acetaminophen", C::analgesic, F::tablet, "Acetaminophen (paracetamol)", "استامینوفن",
            {"500 mg", "325 mg", "1 g"}, "q6h", "d5", {"paracetamol", "tylenol", "panadol", "پاراستامول"}),
      entry("acetaminophen-codeine", C::analgesic, F::tablet, "Acetaminophen + codeine", "استامینوفن کدئین",
            {"300/20 mg", "300/10 mg"}, "q6h", "d3", {"co-codamol", "کدئین"}),
      entry("naproxen", C::analgesic, F::tablet, "Naproxen", "ناپروکسن", {"500 mg", "250 mg"}, "bd", "d5",
            {"naprosyn"}),
      entry("mefenamic-acid", C::analgesic, F::capsule, "Mefenamic acid", "مفنامیک اسید", {"250 mg", "500 mg"}, "tds",
            "d5", {"ponstan", "پونستان"}),
      entry("diclofenac", C::analgesic, F::tablet, "Diclofenac", "دیکلوفناک", {"50 mg", "25 mg", "100 mg"}, "tds", "d5",
            {"voltaren", "ولتارن"}),
      entry("celecoxib", C::analgesic, F::capsule, "Celecoxib", "سلکوکسیب", {"200 mg", "100 mg"}, "bd", "d5",
            {"celebrex"}),
      entry("ketorolac", C::analgesic, F::tablet, "Ketorolac", "کتورولاک", {"10 mg"}, "q6h", "d3", {}),
      entry("tramadol", C::analgesic, F::capsule, "Tramadol", "ترامادول", {"50 mg", "100 mg"}, "q8h", "d3", {}),
      entry("ibuprofen-susp", C::analgesic, F::suspension, "Ibuprofen suspension (paediatric)",
            "شربت ایبوپروفن (کودکان)", {"100 mg/5 ml"}, "q8h", "d3", {"syrup", "شربت", "کودک"}),
      entry("acetaminophen-susp", C::analgesic, F::suspension, "Acetaminophen suspension (paediatric)",
            "شربت استامینوفن (کودکان)", {"120 mg/5 ml", "160 mg/5 ml"}, "q6h", "d3",
            {"paracetamol", "syrup", "شربت", "کودک"}),
      entry("dexamethasone", C::antiInflammatory, F::tablet, "Dexamethasone", "دگزامتازون", {"0.5 mg", "4 mg", "8 mg"},
            "od", "d3", {"دگزا"}),
      entry("prednisolone", C::antiInflammatory, F::tablet, "Prednisolone", "پردنیزولون", {"5 mg", "25 mg"}, "od", "d5",
            {}),
      entry("methocarbamol", C::antiInflammatory, F::tablet, "Methocarbamol (muscle relaxant)",
            "متوکاربامول (شل‌کنندهٔ عضلانی)", {"500 mg", "750 mg"}, "tds", "d7",
            {"tmd", "tmj", "bruxism", "مفصل فکی", "براکسیسم"}),
      entry("gabapentin", C::antiInflammatory, F::capsule, "Gabapentin (neuropathic pain)", "گاباپنتین (درد نوروپاتیک)",
            {"100 mg", "300 mg"}, "nocte", "d14", {"trigeminal", "neuralgia", "تری ژمینال", "نورالژی"}),
      entry("nystatin", C::antifungal, F::suspension, "Nystatin oral suspension", "سوسپانسیون خوراکی نیستاتین",
            {"100000 units/ml"}, "qds", "d7", {"candida", "thrush", "برفک", "کاندیدا"}),
      entry("clotrimazole", C::antifungal, F::lozenge, "Clotrimazole troche", "قرص مکیدنی کلوتریمازول", {"10 mg"},
            "qds", "d14", {"candida", "برفک", "کاندیدا"}),
      entry("fluconazole", C::antifungal, F::capsule, "Fluconazole", "فلوکونازول", {"100 mg", "50 mg", "150 mg"}, "od",
            "d7", {"diflucan"}),
      entry("miconazole-gel", C::antifungal, F::gel, "Miconazole oral gel", "ژل دهانی میکونازول", {"2%"}, "qds", "d14",
            {"angular cheilitis", "برفک"}),
      entry("acyclovir", C::antiviral, F::tablet, "Acyclovir", "آسیکلوویر", {"400 mg", "200 mg", "800 mg"}, "qds", "d5",
            {"aciclovir", "herpes", "تبخال", "هرپس"}),
      entry("acyclovir-cream", C::antiviral, F::ointment, "Acyclovir cream (cold sore)", "کرم آسیکلوویر (تبخال)",
            {"5%"}, "q4h", "d5", {"herpes labialis", "تبخال"}),
      entry("valacyclovir", C::antiviral, F::tablet, "Valacyclovir", "والاسیکلوویر", {"500 mg", "1 g"}, "bd", "d5",
            {"valtrex", "herpes", "تبخال"}),
      entry("chlorhexidine", C::rinse, F::mouthwash, "Chlorhexidine gluconate mouthwash",
            "دهان‌شویهٔ کلرهگزیدین", {"0.2%", "0.12%"}, "bd", "d14",
            {"chx", "corsodyl", "کلرهگزیدین", "دهان‌شویه"}),
      entry("chlorhexidine-gel", C::rinse, F::gel, "Chlorhexidine gel", "ژل کلرهگزیدین", {"1%", "0.2%"}, "bd", "d14",
            {}),
      entry("benzydamine", C::rinse, F::mouthwash, "Benzydamine mouthwash", "دهان‌شویهٔ بنزیدامین",
            {"0.15%"}, "q4h", "d7", {"tantum verde", "difflam", "تانتوم وردی"}),
      entry("triamcinolone-paste", C::rinse, F::paste, "Triamcinolone oral paste", "خمیر دهانی تریامسینولون", {"0.1%"},
            "tds", "d7", {"kenalog", "orabase", "aphthous", "ulcer", "آفت"}),
      entry("lidocaine-gel", C::rinse, F::gel, "Lidocaine topical gel", "ژل بی‌حسی لیدوکائین", {"2%"},
            "prn", "prn", {"xylocaine", "لیدوکائین", "بی حسی"}),
      entry("tranexamic-rinse", C::rinse, F::mouthwash, "Tranexamic acid mouthwash",
            "دهان‌شویهٔ ترانگزامیک اسید", {"5%"}, "qds", "d3",
            {"bleeding", "extraction", "خونریزی", "کشیدن دندان"}),
      entry("fluoride-rinse", C::rinse, F::mouthwash, "Sodium fluoride mouthrinse",
            "دهان‌شویهٔ فلوراید سدیم", {"0.05%", "0.2%"}, "nocte", "m1", {"fluoride", "فلوراید"}),
      entry("high-fluoride-paste", C::rinse, F::paste, "High-fluoride toothpaste", "خمیردندان فلوراید بالا",
            {"5000 ppm", "2800 ppm"}, "bd", "m1", {"duraphat", "فلوراید"}),
      entry("saline-rinse", C::rinse, F::mouthwash, "Warm salt-water rinse",
            "شست‌وشو با آب نمک ولرم", {"1 tsp in a glass"}, "qds", "d7",
            {"saline", "salt", "آب نمک"}),
      entry("peroxide-rinse", C::rinse, F::mouthwash, "Hydrogen peroxide rinse",
            "دهان‌شویهٔ آب اکسیژنه", {"1.5%", "3%"}, "tds", "d7", {"pericoronitis", "آب اکسیژنه"}),
      entry("diazepam", C::sedative, F::tablet, "Diazepam", "دیازپام", {"5 mg", "2 mg", "10 mg"}, "preop", "once",
            {"valium", "anxiety", "اضطراب"}),
      entry("midazolam", C::sedative, F::tablet, "Midazolam", "میدازولام", {"7.5 mg", "15 mg"}, "preop", "once", {}),
      entry("hydroxyzine", C::sedative, F::tablet, "Hydroxyzine", "هیدروکسیزین", {"25 mg", "10 mg"}, "preop", "once",
            {"atarax", "اضطراب"}),
  };
  // The prophylaxis doses depend on the patient: no dose is proposed for them.
  for (DrugEntry& e : c)
    if (e.id == u"amoxicillin-premed" || e.id == u"clindamycin-premed") e.doseText = QString();
  // Rows are picked by id here and in the loop above, so renaming an id in the table without
  // changing it here would silently lose the note or bring back a proposed dose.
  for (DrugEntry& e : c)
    if (e.id == u"clindamycin-premed") {
      e.noteEn = QStringLiteral("For a penicillin allergy");
      e.noteFa = QStringLiteral("برای حساسیت به پنی‌سیلین");
    }
  return c;
}

// The values fill SigPreset by position: code, English, Persian. Swapping the last two would show
// each language to the wrong reader.
SigPreset preset(const char* code, const char* en, const char* fa) {
  return {QString::fromUtf8(code), QString::fromUtf8(en), QString::fromUtf8(fa)};
}

// The pointer leads into the list passed in, so that list must outlive it. The callers here pass
// the static preset lists, which last as long as the program. Null means the code is unknown.
const SigPreset* presetByCode(const QList<SigPreset>& presets, const QString& code) {
  for (const SigPreset& p : presets)
    if (p.code == code) return &p;
  return nullptr;
}

}  // namespace

// A category added to the enum must be listed here by hand as well as given a label below; nothing
// ties the two together.
const QList<DrugCategory>& drugCategories() {
  static const QList<DrugCategory> all{C::antibiotic, C::analgesic, C::antiInflammatory, C::antifungal,
                                       C::antiviral,  C::rinse,     C::sedative};
  return all;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// category without a label. The return after it covers values outside the enum.
QString drugCategoryLabel(DrugCategory category, bool fa) {
  switch (category) {
    case C::antibiotic: return pick(fa, "Antibiotics", "آنتی‌بیوتیک");
    case C::analgesic: return pick(fa, "Pain relief", "مسکن");
    case C::antiInflammatory: return pick(fa, "Anti-inflammatory", "ضدالتهاب");
    case C::antifungal: return pick(fa, "Antifungal", "ضدقارچ");
    case C::antiviral: return pick(fa, "Antiviral", "ضدویروس");
    case C::rinse: return pick(fa, "Rinses & topicals", "دهان‌شویه و موضعی");
    case C::sedative: return pick(fa, "Sedation & anxiety", "آرام‌بخش");
  }
  return {};
}

// Wording for display in the chosen language; drugFormName gives the language-independent word
// that a medication stores.
QString drugFormLabel(DrugForm form, bool fa) {
  switch (form) {
    case F::tablet: return pick(fa, "Tablet", "قرص");
    case F::capsule: return pick(fa, "Capsule", "کپسول");
    case F::suspension: return pick(fa, "Suspension", "سوسپانسیون");
    case F::mouthwash: return pick(fa, "Mouthwash", "دهان‌شویه");
    case F::gel: return pick(fa, "Gel", "ژل");
    case F::lozenge: return pick(fa, "Lozenge", "قرص مکیدنی");
    case F::paste: return pick(fa, "Oral paste", "خمیر دهانی");
    case F::ointment: return pick(fa, "Ointment", "پماد");
    case F::injection: return pick(fa, "Injection", "آمپول");
  }
  return {};
}

// These words do not change with the language, so a medication made in Persian carries the same
// form value as one made in English. Rewording one would break the match with values already
// stored in medications.
QString drugFormName(DrugForm form) {
  switch (form) {
    case F::tablet: return QStringLiteral("tablet");
    case F::capsule: return QStringLiteral("capsule");
    case F::suspension: return QStringLiteral("suspension");
    case F::mouthwash: return QStringLiteral("mouthwash");
    case F::gel: return QStringLiteral("gel");
    case F::lozenge: return QStringLiteral("lozenge");
    case F::paste: return QStringLiteral("paste");
    case F::ointment: return QStringLiteral("ointment");
    case F::injection: return QStringLiteral("injection");
  }
  return {};
}

// A dose text that is set but empty differs from one that is not set. Plain amoxicillin has none
// and falls back to its form, "1 capsule"; amoxicillin-premed is a capsule too, but its empty text
// is returned as it is, so no dose appears.
QString DrugEntry::defaultDose(bool fa) const {
  if (doseText) return fa ? faDigits(*doseText) : *doseText;
  return drugFormDefaultDose(form, fa);
}

// sig and duration replace the entry's own codes and must be codes themselves. Only a missing
// value falls back to the entry; an empty or unknown code gives an empty label. Amoxicillin
// without overrides in English gets "Three times daily" from tds, "7 days" from d7 and the dose "1
// capsule".
Medication DrugEntry::toMedication(bool fa, const std::optional<QString>& sig,
                                   const std::optional<QString>& duration) const {
  Medication m;
  m.name = name(fa);
  m.dosage = localizeStrength(defaultStrength(), fa);
  m.frequency = sigLabel(sig.value_or(sigCode), fa);
  m.duration = durationLabel(duration.value_or(durationCode), fa);
  m.dose = defaultDose(fa);
  // The quantity is worked out from the dose, frequency and duration texts set just above, so it
  // has to come after them, and it needs the same language flag they were written with.
  m.quantity = rxSuggestedQuantity(m.dose, m.frequency, m.duration, fa);
  m.form = drugFormName(form);
  // The id links the medication back to its entry through DrugCatalog::byId, whatever language the
  // name was written in.
  m.code = id;
  return m;
}

// Codes are compared exactly, so "TDS" finds nothing and gives an empty label, as any unknown code
// does.
QString sigLabel(const QString& code, bool fa) {
  const SigPreset* p = presetByCode(sigPresets(), code);
  return p ? p->label(fa) : QString();
}

// Durations are a separate set of codes: "prn" exists in both lists, but "once" is only a duration
// and "stat" only a frequency, so a code looked up in the wrong list usually comes back empty.
QString durationLabel(const QString& code, bool fa) {
  const SigPreset* p = presetByCode(durationPresets(), code);
  return p ? p->label(fa) : QString();
}

// indexById_ and folded_ both refer to entries by position, so folded_ must get exactly one item
// per entry, in the same order. Folding the names here leaves search with only the query to fold.
DrugCatalog::DrugCatalog() : entries_(drugCatalog()) {
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    const DrugEntry& e = entries_[i];
    // Inserting an id again replaces the earlier position, so of two rows sharing an id, byId
    // would find the last.
    indexById_.insert(e.id, i);
    // Both names and all aliases go into one list, which lets a query in either language match
    // whatever language is on display.
    QStringList folded{normalizeSearchText(e.nameEn), normalizeSearchText(e.nameFa)};
    for (const QString& alias : e.aliases) folded.append(normalizeSearchText(alias));
    folded_.append(folded);
  }
}

// The local static is built on the first call, once even if several threads arrive together, and
// its constructor in turn triggers the building of drugCatalog.
const DrugCatalog& DrugCatalog::builtIn() {
  static const DrugCatalog catalog;
  return catalog;
}

// The id must match exactly. An unknown id gives null, which callers have to check, and the
// pointer leads into this catalog's own entries.
const DrugEntry* DrugCatalog::byId(const QString& id) const {
  const auto it = indexById_.find(id);
  return it == indexById_.end() ? nullptr : &entries_[*it];
}

// The folded query must occur as one piece within a single name or alias; its words are not looked
// for separately. "flag" finds metronidazole through the alias "flagyl". Results keep catalog
// order and are not ranked by how well they match.
QList<DrugEntry> DrugCatalog::search(const QString& query, std::optional<DrugCategory> category) const {
  // The query goes through the same folding as the stored texts; with a different one on either
  // side, equal names could fail to match.
  const QString q = normalizeSearchText(query);
  QList<DrugEntry> out;
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (category && entries_[i].category != *category) continue;
    // A query that folds to nothing keeps every entry, so an empty search box lists the whole
    // category, or the whole catalog when no category is given.
    const bool kept = q.isEmpty() || std::any_of(folded_[i].begin(), folded_[i].end(),
                                                 [&q](const QString& text) { return text.contains(q); });
    if (kept) out.append(entries_[i]);
  }
  return out;
}

// Walking the catalog instead of the usage table drops ids the catalog does not know, and counts
// of zero or less fall out too. With naproxen at 9 and ibuprofen and amoxicillin at 4 each, the
// result is naproxen, amoxicillin, ibuprofen, since amoxicillin stands first in the catalog.
QList<DrugEntry> rankFrequentDrugs(const QHash<QString, int>& usage) {
  QList<DrugEntry> used;
  for (const DrugEntry& e : drugCatalog())
    if (usage.value(e.id) > 0) used.append(e);
  // A stable sort keeps catalog order among equal counts, however many.
  std::stable_sort(used.begin(), used.end(),
                   [&usage](const DrugEntry& a, const DrugEntry& b) { return usage.value(a.id) > usage.value(b.id); });
  // The cut must follow the sort; made earlier, it would keep the first six in catalog order
  // instead of the six most used.
  if (used.size() > 6) used.resize(6);
  return used;
}

// The forms on offer go beyond those in the catalog: no built-in entry is an injection.
const QList<DrugForm>& drugForms() {
  static const QList<DrugForm> forms{F::tablet,  F::capsule, F::suspension, F::mouthwash, F::gel,
                                     F::lozenge, F::paste,   F::ointment,   F::injection};
  return forms;
}

// Only forms counted by the piece have a usual dose. For liquids, gels, pastes and the like the
// result is empty, and the dose stays blank unless the entry sets its own text. The Persian texts
// already contain Persian digits, so they need no conversion.
QString drugFormDefaultDose(DrugForm form, bool fa) {
  switch (form) {
    case F::tablet: return fa ? QStringLiteral("۱ قرص") : QStringLiteral("1 tablet");
    case F::capsule: return fa ? QStringLiteral("۱ کپسول") : QStringLiteral("1 capsule");
    case F::lozenge: return fa ? QStringLiteral("۱ قرص مکیدنی") : QStringLiteral("1 lozenge");
    default: return {};
  }
}

// Built on first use and never changed afterwards, so references and pointers into it hold until
// the program ends.
const QList<DrugEntry>& drugCatalog() {
  static const QList<DrugEntry> catalog = makeCatalog();
  return catalog;
}

// Looks for a whole name, not a part of one, and ignores aliases: "Metronidazole" is found in any
// letter case, while "flagyl" gives null. A Persian name has to match character for character
// after trimming, since it gets none of the folding that search applies.
const DrugEntry* catalogDrugNamed(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return nullptr;
  // Each entry by its English name in lower case and by its Persian name,
  // the first of the catalog winning: a list names drugs thousands of times.
  struct Index {
    QHash<QString, qsizetype> byEnglish, byPersian;
  };
  // The lambda runs once, on the first call with a name that is not blank; later calls cost two
  // hash lookups instead of a pass over the catalog.
  static const Index index = [] {
    Index built;
    const QList<DrugEntry>& catalog = drugCatalog();
    for (qsizetype i = 0; i < catalog.size(); ++i) {
      const QString english = catalog[i].nameEn.toLower();
      // The check is needed because QHash::insert overwrites: without it the last entry of a
      // shared name would win, not the first.
      if (!built.byEnglish.contains(english)) built.byEnglish.insert(english, i);
      if (!built.byPersian.contains(catalog[i].nameFa)) built.byPersian.insert(catalog[i].nameFa, i);
    }
    return built;
  }();
  // Position 0 is a valid hit, so -1 stands for not found.
  const qsizetype english = index.byEnglish.value(trimmed.toLower(), -1);
  const qsizetype persian = index.byPersian.value(trimmed, -1);
  // If only one language matched, its position is taken; if both did, the entry nearer the top of
  // the catalog wins. If neither did, persian is -1 and the result is null.
  const qsizetype at = english < 0 ? persian : persian < 0 ? english : std::min(english, persian);
  return at < 0 ? nullptr : &drugCatalog()[at];
}

// The codes are the keys that catalog rows refer to. The wording may change freely, but removing
// or renaming a code empties the frequency of every row that uses it.
const QList<SigPreset>& sigPresets() {
  static const QList<SigPreset> presets{
      preset("od", "Once daily", "روزی یک بار"),
      preset("bd", "Twice daily", "روزی دو بار"),
      preset("tds", "Three times daily", "روزی سه بار"),
      preset("qds", "Four times daily", "روزی چهار بار"),
      preset("q4h", "Every 4 hours", "هر ۴ ساعت"),
      preset("q6h", "Every 6 hours", "هر ۶ ساعت"),
      preset("q8h", "Every 8 hours", "هر ۸ ساعت"),
      preset("q12h", "Every 12 hours", "هر ۱۲ ساعت"),
      preset("prn", "As needed", "در صورت نیاز"),
      preset("nocte", "At bedtime", "هنگام خواب"),
      preset("stat", "Single dose", "تک‌دوز"),
      preset("preop", "1 hour before the appointment", "یک ساعت پیش از نوبت"),
  };
  return presets;
}

// The same rule holds here for the duration codes. "Single dose" is the label of "once" here and
// of "stat" among the frequencies, so a label alone does not tell which list it came from.
const QList<SigPreset>& durationPresets() {
  static const QList<SigPreset> presets{
      preset("d3", "3 days", "۳ روز"),
      preset("d5", "5 days", "۵ روز"),
      preset("d7", "7 days", "۷ روز"),
      preset("d10", "10 days", "۱۰ روز"),
      preset("d14", "14 days", "۱۴ روز"),
      preset("m1", "1 month", "۱ ماه"),
      preset("once", "Single dose", "تک‌دوز"),
      preset("prn", "As needed", "در صورت نیاز"),
      preset("finish", "Until finished", "تا اتمام دارو"),
  };
  return presets;
}

}  // namespace qiv
