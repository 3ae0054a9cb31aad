/*
 * Compares the rows of a visit with its facts and returns warnings, and carries the dentist's
 * accepted allergy choices into a prescription draft. Each warning id is built from what the
 * warning is about, so a choice kept under that id can be found when the checks run again.
 * codeChecks and wrapupRxDraftMedications share allergyWarningId and forToldAllergies for this
 * reason: if they built ids or skipped duplicates differently, a choice would no longer reach its
 * draft. Within codeChecks the order matters, since recorded allergies suppress matching told ones
 * and open work suppresses the warning on its problem.
 */
#include "domain/wrapup/code_checks.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_allergy_check.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_rx_line.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

// Word lists and searched text both pass through here, so that a plain substring search compares
// like with like. A list entry added without folding could fail to match.
QString folded(const QString& text) { return foldForCommandMatch(latinDigits(text)); }

// The list is folded once, on first use. Its entries are fragments as well as full names, so
// "caine" also catches names that are not listed, such as "benzocaine".
const QStringList& anaestheticWords() {
  static const QStringList words = [] {
    QStringList out;
    for (const char* w :
         {"بیحسی", "بی حسی", "لیدوکائین", "لیدوکایین", "آرتیکائین", "ماپیواکائین", "پریلوکائین", "anesthe", "anaesthe",
          "lidocaine", "lignocaine", "articaine", "mepivacaine", "prilocaine", "caine"})
      out.append(folded(QString::fromUtf8(w)));
    return out;
  }();
  return words;
}

const QStringList& latexWords() {
  static const QStringList words = {folded(QStringLiteral("لاتکس")), folded(QStringLiteral("latex"))};
  return words;
}

// Matches anywhere in the text, not on whole words; an empty text matches nothing.
bool mentions(const QString& text, const QStringList& words) {
  const QString f = folded(text);
  return std::any_of(words.begin(), words.end(), [&](const QString& w) { return f.contains(w); });
}

// Holds the language so that warning sources are put together alike. With fa false, rxSafety, sep
// and intake joined give "Prescription safety · from the intake form".
struct Words {
  bool fa;
  QString sep() const { return fa ? QStringLiteral("، ") : QStringLiteral(" · "); }
  QString codeCheck() const { return fa ? QStringLiteral("بررسی کد") : QStringLiteral("Code check"); }
  QString rxSafety() const { return fa ? QStringLiteral("ایمنی نسخه") : QStringLiteral("Prescription safety"); }
  QString intake() const { return fa ? QStringLiteral("از فرم پذیرش") : QStringLiteral("from the intake form"); }
  QString told(const QString& day) const {
    return (fa ? QStringLiteral("گفتهٔ بیمار، ") : QStringLiteral("the patient said, ")) + day;
  }
  QString pick(const char* en, const char* faText) const {
    return fa ? QString::fromUtf8(faText) : QString::fromUtf8(en);
  }
  // A tooth named inside a sentence, in the sentence's own digits.
  QString tooth(int number) const { return fa ? faDigits(QString::number(number)) : QString::number(number); }
};

// Red warnings made here offer no choices. The refs say where the drug came from, and
// warningFixTarget reads them to pick the place to correct.
WrapupWarning red(QString id, QString text, QString source, QList<QString> refs = {}) {
  return {.id = std::move(id),
          .level = WarningLevel::red,
          .text = std::move(text),
          .source = std::move(source),
          .refs = std::move(refs)};
}

// A drug against an allergy on file, or one the patient told: the key the
// dentist's choice on it is kept under.
QString allergyWarningId(const RxAllergyWarning& r, bool told) {
  // The prefix keeps a recorded and a told allergy to the same substance apart: "allergy:X:Y" and
  // "told:allergy:X:Y" take separate choices. Changing the format would cut kept choices off from
  // their warnings.
  return (told ? QStringLiteral("told:allergy:") : QStringLiteral("allergy:")) + r.drug + u':' + r.recorded;
}

// The told allergies that warn apart from the recorded ones, each with the
// warning it raises against the drugs.
template <typename Each>
void forToldAllergies(const WrapupFacts& facts, const QStringList& names, const QList<RxAllergyWarning>& recorded,
                      Each each) {
  // Told allergies are checked one at a time so that each warning can be handed on with the entry
  // it came from, which supplies the day or time it was told.
  for (const WrapupToldAllergy& told : facts.toldAllergies)
    for (const RxAllergyWarning& r : checkRxAllergies({told.allergy}, names)) {
      // Both the drug and the allergy must agree with a recorded warning to be skipped; a told
      // allergy that hits another drug still warns.
      if (std::any_of(recorded.begin(), recorded.end(), [&](const RxAllergyWarning& x) {
            return x.drug == r.drug && rxSameAllergyRecord(x.recorded, r.recorded);
          }))
        continue;
      each(told, r);
    }
}

bool inSteps(const ClinicalEntry& row) {
  return row.section == EntrySection::steps || row.section == EntrySection::followUps;
}

// The side of the mouth by the FDI quadrant; none for other numbers.
std::optional<bool> isRightSide(int tooth) {
  // The tens digit of an FDI number is the quadrant, with 5 to 8 for primary teeth. Tooth 36 gives
  // 3 and is on the left; 85 gives 8 and is on the right.
  switch (tooth / 10) {
    case 1:
    case 4:
    case 5:
    case 8: return true;
    case 2:
    case 3:
    case 6:
    case 7: return false;
    default: return std::nullopt;
  }
}

}  // namespace

QList<WrapupWarning> codeChecks(bool fa, const WrapupFacts& facts, const QList<ClinicalEntry>& rows,
                                const QList<DraftProblem>& problems, const QList<SafetyQuestion>& questions) {
  const Words w{fa};
  QList<WrapupWarning> out;
  // Rows are taken as given: neither deletion nor confirmation is looked at here, so the caller
  // decides which rows count.
  QList<ClinicalEntry> entries;
  for (const ClinicalEntry& row : rows)
    if (row.section == EntrySection::entry) entries.append(row);

  // 1. Drug names, in the order first met; a later source of a name
  // replaces its reference in place.
  QList<std::pair<QString, QString>> drugs;
  // Names are compared exactly. Prescriptions are put in before rows, so a drug found in both
  // keeps its first place but ends up with the "row:" reference.
  const auto putDrug = [&drugs](const QString& name, const QString& ref) {
    auto it = std::find_if(drugs.begin(), drugs.end(), [&](const auto& d) { return d.first == name; });
    if (it == drugs.end()) drugs.append({name, ref});
    else it->second = ref;
  };
  for (const WrapupRx& rx : facts.rx)
    for (const QString& drug : rx.drugs) putDrug(drug, QStringLiteral("rx:") + rx.id);
  for (const ClinicalEntry& row : entries)
    if (row.kind == u"prescription") putDrug(rxRowDrug(row), QStringLiteral("row:") + row.id);
  QStringList names;
  for (const auto& d : drugs) names.append(d.first);
  // A name that is not in the list gives empty refs, and the warning is still raised.
  const auto refsOf = [&drugs](const QString& drug) {
    auto it = std::find_if(drugs.begin(), drugs.end(), [&](const auto& d) { return d.first == drug; });
    return it == drugs.end() ? QList<QString>{} : QList<QString>{it->second};
  };

  // 2. Recorded allergies.
  QList<RxAllergyWarning> recorded;
  // The result is kept outside this block because the told allergies are compared with it next; it
  // stays empty when there are no drugs or no recorded allergies.
  if (!drugs.isEmpty() && !facts.allergies.isEmpty()) {
    recorded = checkRxAllergies(QStringList(facts.allergies), names);
    for (const RxAllergyWarning& r : recorded) {
      out.append(red(allergyWarningId(r, false),
                     r.drug +
                         (fa ? QStringLiteral(" با حساسیت ثبت‌شده به ")
                             : QStringLiteral(" against a recorded allergy to ")) +
                         r.recorded,
                     w.rxSafety() + w.sep() + w.intake(), refsOf(r.drug)));
    }
  }
  // 3. Allergies told in interviews, unless the recorded one is the same.
  if (!drugs.isEmpty()) {
    forToldAllergies(facts, names, recorded, [&](const WrapupToldAllergy& told, const RxAllergyWarning& r) {
      const QString id = allergyWarningId(r, true);
      // The same allergy told in two interviews yields the same id, so the first telling is kept
      // along with its day.
      if (std::any_of(out.begin(), out.end(), [&](const WrapupWarning& x) { return x.id == id; })) return;
      out.append(red(id,
                     r.drug +
                         (fa ? QStringLiteral(" با حساسیتی که بیمار گفت: ")
                             : QStringLiteral(" against an allergy the patient told: ")) +
                         r.recorded,
                     w.rxSafety() + w.sep() + w.told(told.day), refsOf(r.drug)));
    });
  }

  // 4. Materials and teeth of the work done.
  for (const ClinicalEntry& row : entries) {
    if (row.kind != u"procedure") continue;
    // The anaesthetic used is not compared with the one in the allergy. Articaine given to a
    // patient with a lidocaine allergy on file warns too, since the allergy text names an
    // anaesthetic.
    if (const QString value = row.attrValue(u"anesthesia"); !value.isEmpty()) {
      const auto rec = std::find_if(facts.allergies.begin(), facts.allergies.end(),
                                    [](const QString& a) { return mentions(a, anaestheticWords()); });
      const auto tld = std::find_if(facts.toldAllergies.begin(), facts.toldAllergies.end(),
                                    [](const WrapupToldAllergy& a) { return mentions(a.allergy, anaestheticWords()); });
      // At most one anaesthetic warning per row: the recorded allergy goes before the told one,
      // and only the first matching allergy is quoted.
      if (rec != facts.allergies.end()) {
        out.append(red(QStringLiteral("material:") + row.id + QStringLiteral(":anesthesia"),
                       (fa ? QStringLiteral("بی‌حسی امروز (") : QStringLiteral("Today's anaesthetic (")) +
                           value +
                           (fa ? QStringLiteral(") با حساسیت ثبت‌شده: ")
                               : QStringLiteral(") against a recorded allergy: ")) +
                           *rec,
                       w.codeCheck() + w.sep() + w.intake()));
      } else if (tld != facts.toldAllergies.end()) {
        out.append(red(QStringLiteral("told:material:") + row.id + QStringLiteral(":anesthesia"),
                       (fa ? QStringLiteral("بی‌حسی امروز (") : QStringLiteral("Today's anaesthetic (")) +
                           value +
                           (fa ? QStringLiteral(") با حساسیتی که بیمار گفت: ")
                               : QStringLiteral(") against an allergy the patient told: ")) +
                           tld->allergy,
                       w.codeCheck() + w.sep() + w.told(tld->day)));
      }
    }
    const QString isolation = folded(row.attrValue(u"isolation"));
    // Rubber in the isolation field counts as latex by itself, while the material has to name
    // latex.
    const bool latex = isolation.contains(u"rubber") || isolation.contains(folded(QStringLiteral("رابردم"))) ||
                       mentions(row.attrValue(u"material"), latexWords());
    if (latex) {
      const bool recordedLatex = std::any_of(facts.allergies.begin(), facts.allergies.end(),
                                             [](const QString& a) { return mentions(a, latexWords()); });
      const auto tld = std::find_if(facts.toldAllergies.begin(), facts.toldAllergies.end(),
                                    [](const WrapupToldAllergy& a) { return mentions(a.allergy, latexWords()); });
      if (recordedLatex) {
        out.append(red(QStringLiteral("material:") + row.id + QStringLiteral(":latex"),
                       w.pick("Rubber dam or material against a recorded latex allergy",
                              "رابردم یا ماده با حساسیت ثبت‌شده به لاتکس"),
                       w.codeCheck() + w.sep() + w.intake()));
      } else if (tld != facts.toldAllergies.end()) {
        out.append(red(QStringLiteral("told:material:") + row.id + QStringLiteral(":latex"),
                       w.pick("Rubber dam or material against a latex allergy the patient told",
                              "رابردم یا ماده با حساسیت به لاتکس که بیمار گفت"),
                       w.codeCheck() + w.sep() + w.told(tld->day)));
      }
    }
    for (int tooth : row.subject.teeth) {
      // Each missing tooth gets a warning of its own with the number in the id, so work on 11 and
      // 12, both charted missing, gives two.
      if (facts.missingTeeth.count(tooth) == 0) continue;
      WrapupWarning m =
          red(QStringLiteral("missing:") + row.id + u':' + QString::number(tooth),
              (fa ? QStringLiteral("کار روی دندان ") : QStringLiteral("Work on tooth ")) + w.tooth(tooth) +
                  (fa ? QStringLiteral(" که چارت «غایب» می‌داند")
                      : QStringLiteral(", which the chart has as missing")),
              w.codeCheck() + w.sep() + w.pick("chart", "چارت"));
      m.tooth = tooth;
      out.append(m);
    }
  }

  // 5. Plan lines of the visit with no outcome.
  for (const WrapupPlanLine& line : remainingPlanned(facts)) {
    const QString link = QStringLiteral("plan:") + line.id;
    // A procedure row linked to the plan line settles it whatever its progress says, "not_done"
    // included.
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const ClinicalEntry& e) { return e.kind == u"procedure" && e.links.contains(link); }))
      continue;
    const QString tooth = line.tooth ? u' ' + w.tooth(*line.tooth) : QString();
    // No level is set, so this and the later warnings keep the default one and warningFixTarget
    // gives no target for them unless that default is red. The choices are the outcomes the
    // dentist can pick from.
    out.append({.id = QStringLiteral("unassigned:") + line.id,
                .text = (fa ? QStringLiteral("ردیف امروز طرح (") : QStringLiteral("Today's plan line (")) + line.name +
                        tooth + (fa ? QStringLiteral(") تکلیف ندارد") : QStringLiteral(") has no outcome")),
                .source = w.codeCheck() + w.sep() + w.pick("treatment plan", "طرح درمان"),
                .choices = {QStringLiteral("done"), QStringLiteral("started"), QStringLiteral("not_done")},
                .planLineId = line.id,
                .tooth = line.tooth});
  }

  // 6. Work on the other side from where the patient placed the pain.
  QStringList painTexts;
  // Pain sites the patient denied are left out, or a "no" about the left side would read as pain
  // there.
  for (const WrapupInterviewFact& f : facts.interviewFacts)
    if (f.attr == u"pain.site" && !f.saidNo) painTexts.append(f.text);
  const QString pain = folded(painTexts.join(u' '));
  const bool right = pain.contains(folded(QStringLiteral("راست"))) || pain.contains(u"right");
  const bool left = pain.contains(folded(QStringLiteral("چپ"))) || pain.contains(u"left");
  // Runs only when exactly one side is named; with both or neither there is nothing to contradict.
  if (right != left) {
    for (const ClinicalEntry& row : entries) {
      if (row.kind != u"procedure") continue;
      QSet<bool> sides;
      for (int tooth : row.subject.teeth)
        if (const auto side = isRightSide(tooth)) sides.insert(*side);
      // The set holds true for right and false for left, so the flag for right-sided pain is also
      // the value to look for. With pain on the right, work on 36 alone gives {false} and warns,
      // while work on 16 and 36 gives both values and does not. Teeth without a known quadrant add
      // nothing.
      if (sides.isEmpty() || sides.contains(right)) continue;
      // The set was not empty, so the row has at least one tooth. The first is named even when the
      // work covers several.
      const QString first = w.tooth(row.subject.teeth.first());
      out.append({.id = QStringLiteral("side:") + row.id,
                  .text = fa ? QStringLiteral("بیمار درد را سمت ") +
                                   (right ? QStringLiteral("راست") : QStringLiteral("چپ")) +
                                   QStringLiteral(" گفت؛ کار روی ") + first + QStringLiteral(" بود")
                             : QStringLiteral("The patient placed the pain on the ") +
                                   (right ? QStringLiteral("right") : QStringLiteral("left")) +
                                   QStringLiteral("; the work was on ") + first,
                  .source = w.pick("From today's interview", "از مصاحبهٔ امروز"),
                  .choices = {QStringLiteral("site_confirmed"), QStringLiteral("check_also")},
                  .tooth = row.subject.teeth.first()});
    }
  }

  // 7. Incidents nobody told the patient about.
  if (std::none_of(entries.begin(), entries.end(), [](const ClinicalEntry& e) { return e.kind == u"communication"; })) {
    // Reached only when the visit has no communication row; one such row covers all incidents, as
    // it is not matched to a particular one.
    for (const ClinicalEntry& row : entries) {
      if (row.kind != u"incident") continue;
      out.append({.id = QStringLiteral("incident:") + row.id,
                  .text = w.pick("An incident with no row on telling the patient",
                                 "رویداد ناخواسته بی ردیف گفت‌وگو با بیمار"),
                  .source = w.codeCheck(),
                  .choices = {QStringLiteral("told")}});
    }
  }

  // 8. Work started, or stopped for a medical reason, with no next step.
  QSet<QString> flagged;
  for (const ClinicalEntry& row : entries) {
    if (row.kind != u"procedure") continue;
    const bool started = row.progress == u"started";
    // Other reasons for not doing the work raise no warning here; a medical reason calls for a
    // referral or a later step.
    const bool stopped = row.progress == u"not_done" && row.attrValue(u"reason") == u"medical_condition";
    if (!started && !stopped) continue;
    const bool continued = std::any_of(rows.begin(), rows.end(), [&](const ClinicalEntry& e) {
      // A missing problem on either side counts as a match. A step without a problem covers each
      // procedure, and a procedure without one is satisfied by any step; a step for problem A does
      // not cover work on problem B.
      return inSteps(e) && (!e.problemId || !row.problemId || e.problemId == row.problemId);
    });
    if (continued) continue;
    // Remembered so that the next check does not warn a second time about the same missing step.
    if (row.problemId) flagged.insert(*row.problemId);
    out.append({.id = QStringLiteral("open:") + row.id,
                .text = started ? (fa ? QStringLiteral("کار نیمه‌تمام (") + row.text +
                                            QStringLiteral(")، بی ارجاع و بی قدم بعد")
                                      : QStringLiteral("Work only started (") + row.text +
                                            QStringLiteral("), with no referral or next step"))
                                : w.pick("Not done for a medical reason, with no referral or next step",
                                         "«انجام نشد» به دلیل پزشکی، بی ارجاع و بی قدم بعد"),
                .source = w.codeCheck(),
                .choices = {QStringLiteral("add_step")},
                .problemId = row.problemId});
  }

  // 9. Active problems with no next step.
  for (const DraftProblem& problem : problems) {
    if (problem.status != ProblemStatus::active || flagged.contains(problem.id)) continue;
    // Here too a step that names no problem counts for each one.
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const ClinicalEntry& e) { return inSteps(e) && (!e.problemId || *e.problemId == problem.id); }))
      continue;
    // A problem that no entry row of this visit refers to is left out, so older problems the visit
    // did not touch stay quiet.
    if (std::none_of(entries.begin(), entries.end(), [&](const ClinicalEntry& e) { return e.problemId == problem.id; }))
      continue;
    out.append(
        {.id = QStringLiteral("open-problem:") + problem.id,
         .text = fa ? QStringLiteral("مسئلهٔ فعال «") + problem.title + QStringLiteral("» بی قدم بعد و بی «زیر نظر»")
                    : QStringLiteral("Active problem «") + problem.title +
                          QStringLiteral("» with no next step and not under watch"),
         .source = w.codeCheck(),
         .choices = {QStringLiteral("add_step")},
         .problemId = problem.id});
  }

  // 10. Safety questions of the analysis left unanswered.
  for (const SafetyQuestion& q : questions) {
    // Carries no choices: the question is repeated as asked, with the clarification named as its
    // source.
    out.append({.id = QStringLiteral("question:") + q.id,
                .text = (fa ? QStringLiteral("پرسش ایمنیِ بی‌پاسخ: ")
                            : QStringLiteral("Safety question unanswered: ")) +
                        q.ask,
                .source = w.pick("Clarification", "روشن‌سازی")});
  }
  return out;
}

bool redSettled(const std::optional<WarningChoice>& choice) {
  // Going ahead needs a written reason; one made up of spaces alone leaves the warning unsettled,
  // as does any other choice.
  return choice && choice->choice == u"proceed" && !choice->reason.trimmed().isEmpty();
}

QString wrapupRxDraftMedications(const WrapupFacts& facts, const ClinicalEntry& row, const WrapupAnswers& answers,
                                 const QString& signerId) {
  const Medication line = wrapupRxLine(row).medication;
  QString medications = encodeMedications({line});
  // The same drug name that codeChecks uses for the row, so that the ids built below match those
  // the choices were kept under.
  const QStringList drug{rxRowDrug(row)};
  const auto carry = [&](RxAllergyWarning r, bool told, std::optional<DateTime> toldAt) {
    // The id has to be built before the drug is renamed below, or the lookup would use a different
    // key and could miss the choice.
    const std::optional<WarningChoice> choice = answers.choiceFor(allergyWarningId(r, told));
    // Without a settled choice nothing is stamped, so the draft does not show the allergy as
    // acknowledged.
    if (!redSettled(choice)) return;
    // The draft names its drug by the line's name, as the prescription's check does.
    r.drug = line.name.trimmed();
    r.toldAt = toldAt;
    // Each call takes the text left by the previous one, so the acknowledgements of several
    // allergies gather on the same line.
    medications = stampRxAcknowledgements(medications, {r}, signerId, {}, {}, {}, {}, choice->reason, true);
  };
  QList<RxAllergyWarning> recorded;
  if (!facts.allergies.isEmpty()) recorded = checkRxAllergies(QStringList(facts.allergies), drug);
  // A recorded allergy has no time of telling; told ones pass theirs on.
  for (const RxAllergyWarning& r : recorded) carry(r, false, std::nullopt);
  // Gets the recorded warnings for the same drug, so an allergy both recorded and told is carried
  // once, under its recorded id.
  forToldAllergies(facts, drug, recorded,
                   [&](const WrapupToldAllergy& told, const RxAllergyWarning& r) { carry(r, true, told.toldAt); });
  return medications;
}

// Only red warnings have a place to correct. A missing tooth leads to the chart and a drug with an
// "rx:" reference to the prescriptions; the remaining red ones, including materials and drugs
// referenced by "row:", lead to the intake form.
std::optional<WarningFix> warningFixTarget(const WrapupWarning& warning) {
  if (warning.level != WarningLevel::red) return std::nullopt;
  if (warning.id.startsWith(u"missing:")) return WarningFix::chart;
  if (std::any_of(warning.refs.begin(), warning.refs.end(), [](const QString& r) { return r.startsWith(u"rx:"); }))
    return WarningFix::prescriptions;
  return WarningFix::intake;
}

}  // namespace qiv
