/*
 * Turns a patient's record into one JSON pack: a list of short lines, each with an id, a text, a
 * layer and a sayable flag, beside a few keys about today's visit. buildContextPack calls the add
 * helpers in a fixed order, and they append to one shared array through PackLines. Notes, plan
 * descriptions and medications pass through scrubForPack on the way. The copy line, which says how
 * fresh the record is and which parts could not be read, has to come first, because packWithAsks
 * later inserts the dentist's questions right behind it.
 */
#include "domain/interview/context_pack.h"

#include "core/utils/calendar_date.h"
#include "core/utils/code_enum.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/forms/intake_constants.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/next_checks.h"
#include "domain/interview/pack_scrub.h"
#include "domain/wrapup/kept_rows.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringEncoder>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace qiv {

namespace {

bool hasText(const QString& text) { return !QStringView(text).trimmed().isEmpty(); }

// UTF-8 written straight into the string, without the byte array between.
// Most of a line's texts (its id, layer, day, source and status) are ASCII:
// those are copied at their own length, which keeps the short ones inside
// the string itself instead of in a buffer sized for three bytes a letter.
Json utf8Json(const QString& text) {
  const QStringView units(text);
  if (std::all_of(units.begin(), units.end(), [](QChar c) { return c.unicode() < 0x80; })) {
    std::string ascii(size_t(units.size()), '\0');
    std::transform(units.begin(), units.end(), ascii.begin(), [](QChar c) { return char(c.unicode()); });
    return Json(std::move(ascii));
  }
  QStringEncoder encoder(QStringEncoder::Utf8);
  std::string out(size_t(encoder.requiredSpace(text.size())), '\0');
  // requiredSpace gives an upper bound, so the string is cut back to what the encoder wrote.
  out.resize(size_t(encoder.appendToBuffer(out.data(), text) - out.data()));
  return Json(std::move(out));
}

// A line's day key ("2024-03-09"), written as ASCII for a four-digit year.
Json dayJson(const DateTime& day) {
  const DateTime::Fields f = day.fields();
  // The buffer below has room for exactly four year digits, so any other year takes the general
  // path.
  if (f.year < 0 || f.year > 9999) return utf8Json(FollowUpCatalog::dayKey(day));
  // Writes the last two digits of n; the remainder drops what stands before them. For 2024 the
  // first call gets 20 and writes "20", the second gets 2024 and writes "24".
  const auto two = [](char* at, int n) {
    at[0] = char('0' + n / 10 % 10);
    at[1] = char('0' + n % 10);
  };
  char text[10] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0'};
  two(text, f.year / 100);
  two(text + 2, f.year);
  two(text + 5, f.month);
  two(text + 8, f.day);
  return Json(std::string(text, 10));
}

// The pack's lines, each written straight into the pack's array as a JSON
// object: a long record has a thousand of them, and a value between (a line
// of QStrings, then its JSON) was made and destroyed for each.
class PackLines {
 public:
  // Keeps a reference, so the array must outlive this writer.
  explicit PackLines(Json::array_t& lines) : lines_(lines) {}

  // "id" (`prefix` and `position`), "text", "sayable", "layer", then "date",
  // "source" and "status" when given.
  void add(const char* prefix, int position, const QString& text, bool sayable, const char* layer,
           const std::optional<DateTime>& date, const char* source, const char* status) {
    // Holds the prefix and the number without a closing zero; end.ptr marks where the text stops.
    // An int takes at most 11 characters, so a prefix may have up to 21. "c" and 12 give "c12".
    char id[32];
    const size_t length = std::strlen(prefix);
    std::memcpy(id, prefix, length);
    const std::to_chars_result end = std::to_chars(id + length, id + sizeof id, position);
    add(Json(std::string(id, end.ptr)), text, sayable, layer, date, source, status);
  }
  void add(Json id, const QString& text, bool sayable, const char* layer, const std::optional<DateTime>& date,
           const char* source, const char* status) {
    Json j(Json::value_t::object);
    Json::object_t& o = j.get_ref<Json::object_t&>();
    // The keys differ, so each is appended without looking for it first.
    o.reserve(7);
    // The order of these calls is the order of the keys in the output. Nothing here checks for
    // duplicates, so a key must not be appended twice.
    o.emplace_back("id", std::move(id));
    o.emplace_back("text", utf8Json(text));
    o.emplace_back("sayable", Json(sayable));
    o.emplace_back("layer", Json(layer));
    if (date) o.emplace_back("date", dayJson(*date));
    if (source) o.emplace_back("source", Json(source));
    if (status) o.emplace_back("status", Json(status));
    lines_.push_back(std::move(j));
  }
  void add(const PackLine& line) { lines_.push_back(line.toJson()); }

 private:
  Json::array_t& lines_;
};

// A line kept as a value first: the copy line, which callers read, and the
// few lines of the earlier interviews' state.
PackLine packLine(QString id, QString text, bool sayable, QString layer, const std::optional<DateTime>& date,
                  std::optional<QString> source, std::optional<QString> status) {
  return PackLine{std::move(id),
                  std::move(text),
                  sayable,
                  std::move(layer),
                  date ? std::optional<QString>(FollowUpCatalog::dayKey(*date)) : std::nullopt,
                  std::move(source),
                  std::move(status)};
}

const char* const kRecord = "record";
const char* const kDentist = "dentist";
const char* const kConfirmed = "confirmed";

// A visit counts as done once completed or checked out; the plan days, the visit lines and the
// post-op day all go by these two states.
bool isDoneVisit(const Appointment& a) {
  const QString s = a.visitStatusKey();
  return s == VisitStatus::completed || s == VisitStatus::checkedOut;
}

// Counts calendar days, not spans of 24 hours: from late one evening to the next morning is 1.
int daysFromTo(const DateTime& from, const DateTime& to) { return int(calendarDate(from).daysTo(calendarDate(to))); }

QString withRegion(const TreatmentPlanItem& item, bool fa) {
  QString text = scrubForPack(item.description);
  if (item.toothNumber) text += QStringLiteral(" (") + NextChecksBook::toothRegion(*item.toothNumber, fa) + u')';
  return text;
}

bool isCompleted(const TreatmentPlanItem& item) { return item.status == u"Completed"; }

// The plan visits' booked days, each appointment's state read once: a long
// record has hundreds of visits and lines.
class PlanVisitDays {
 public:
  // Only an appointment tied to both a plan and a visit number can date a plan line. Cancelled and
  // missed ones are left out, so that a visit that did not take place lends no day.
  explicit PlanVisitDays(const QList<Appointment>& appointments) {
    for (const Appointment& a : appointments) {
      if (!a.planId || !a.visitNumber) continue;
      const QString s = a.visitStatusKey();
      if (s == VisitStatus::cancelled || s == VisitStatus::noShow) continue;
      // Several appointments may share one plan visit, so each key holds a list of days.
      days_[key(*a.planId, *a.visitNumber)].push_back(
          {dayOf(a.startTime), s == VisitStatus::completed || s == VisitStatus::checkedOut});
    }
  }

  // The day a plan line was worked on (completed) or is next booked for.
  std::optional<DateTime> of(const TreatmentPlanItem& item, bool completed, const DateTime& today) const {
    // A completed line gets the latest done day, a planned one the earliest open day from today
    // on. Done days of 3 and 10 March give 10 March; open bookings for 2 and 5 April give 2 April.
    // An open booking already past is ignored, and with no match the line carries no date.
    const auto it = days_.constFind(key(item.planId, item.visitNumber));
    if (it == days_.cend()) return std::nullopt;
    std::optional<DateTime> best;
    for (const Day& d : *it) {
      if (completed) {
        if (d.done && (!best || d.day.isAfter(*best))) best = d.day;
      } else if (!d.day.isBefore(today) && !d.done && (!best || d.day.isBefore(*best))) {
        best = d.day;
      }
    }
    return best;
  }

 private:
  struct Day {
    DateTime day;
    bool done = false;
  };
  static std::pair<QString, int> key(const QString& plan, int visit) { return {plan, visit}; }
  QHash<std::pair<QString, int>, std::vector<Day>> days_;
};

const QString& sourceWord(const QString& source, bool fa) {
  struct Word {
    QString source, en, fa;
  };
  // Built once, on first use. The first column must match the names in packSourceNames, or the
  // bare name shows in the copy line.
  static const std::vector<Word> words = [] {
    std::vector<Word> w;
    const auto add = [&w](const char* s, const char* en, const char* persian) {
      w.push_back({QString::fromLatin1(s), QString::fromUtf8(en), QString::fromUtf8(persian)});
    };
    add("intake", "the intake form", "فرم پذیرش");
    add("alerts", "the alerts", "هشدارها");
    add("chart", "the chart", "چارت دندان‌ها");
    add("plan", "the treatment plan", "طرح درمان");
    add("visits", "the visits", "ویزیت‌ها");
    add("visit_records", "the visit records", "پرونده‌های ویزیت");
    add("problems", "the record's problems", "مشکل‌های پرونده");
    add("digests", "the last visits' digests", "خلاصهٔ ویزیت‌های اخیر");
    add("notes", "the clinical notes", "یادداشت‌های بالینی");
    add("films", "the films", "رادیوگرافی‌ها");
    add("rx", "the prescriptions", "نسخه‌ها");
    add("lab", "the lab work", "کارهای لابراتوار");
    add("interviews", "the earlier interviews", "مصاحبه‌های پیشین");
    return w;
  }();
  for (const Word& w : words)
    if (w.source == source) return fa ? w.fa : w.en;
  // Returns a reference to the caller's own string, so the result must not be kept longer than the
  // argument.
  return source;
}

void addBaseLines(const ContextPackInputs& in, PackLines& out) {
  // The caller checks that there is a form; this dereferences it without a test.
  const IntakeForm& form = *in.intakeForm;
  const DateTime day = form.signedAt.value_or(form.createdAt);
  const auto base = [&](const QString& id, const QString& text) {
    out.add(utf8Json(id), text, true, "base", day, "patient_form", "on_file");
  };
  for (const QString& code : form.conditions) base(QStringLiteral("cond.") + code, IntakeConstants::label(code, in.fa));
  // A text that is empty after scrubbing adds no line.
  const auto scrubbed = [&](const char* id, const QString& text) {
    const QString s = scrubForPack(text);
    if (!s.isEmpty()) base(QString::fromLatin1(id), s);
  };
  scrubbed("med.current", form.medications);
  scrubbed("allergy.current", form.allergies);
  // An older complaint becomes a line here; one that still counts as today's goes under the pack's
  // "complaint" key instead. Both places ask complaintIsToday, so the complaint is not given
  // twice.
  if (!complaintIsToday(form, in)) scrubbed("complaint.prev", form.chiefComplaint);
  // Only a yes makes a line, so a missing line means either "no" or "not answered".
  if (form.isSmoker == true) base(QStringLiteral("habit.tobacco"), pick(in.fa, "Smoker", "سیگاری"));
  if (form.isPregnant == true) base(QStringLiteral("preg.status"), pick(in.fa, "Pregnant", "باردار"));
}

// The rows newest first, as pointers into `rows`: a long record's rows are
// large, and sorting them by value copies each several times.
template <typename T, typename Key, typename Keep = bool (*)(const T&)>
std::vector<const T*> newestFirst(
    const QList<T>& rows, Key key, Keep keep = [](const T&) { return true; }) {
  // The pointers are valid only while `rows` lives unchanged, so do not pass a temporary. The sort
  // is stable: rows with the same date keep the order of the list.
  std::vector<const T*> out;
  out.reserve(size_t(rows.size()));
  for (const T& row : rows)
    if (keep(row)) out.push_back(&row);
  std::stable_sort(out.begin(), out.end(), [&](const T* a, const T* b) { return key(*a).isAfter(key(*b)); });
  return out;
}

void addChartLines(const ContextPackInputs& in, PackLines& out) {
  const QString sep = listSeparator(in.fa);
  const QString doneWord = pick(in.fa, " (done)", " (انجام‌شده)");
  // The number is a place in the newest-first order, not a record's identity: a newer row becomes
  // c1 and shifts the rest.
  int n = 0;
  for (const ClinicalRecord* row : newestFirst(in.chart, [](const ClinicalRecord& c) { return c.dateRecorded; })) {
    const ClinicalRecord& r = *row;
    QString text = NextChecksBook::toothRegion(r.toothNumber, in.fa) + sep + u'#' + QString::number(r.toothNumber) +
                   sep + (in.conditionLabel ? in.conditionLabel(r.conditionCode) : r.conditionCode);
    // The status is compared without regard to case.
    if (r.status.compare(u"COMPLETED", Qt::CaseInsensitive) == 0) text += doneWord;
    out.add("c", ++n, text, false, "chart", r.dateRecorded, kRecord, kConfirmed);
  }
}

void addPlanLines(const ContextPackInputs& in, const DateTime& today, PackLines& out) {
  QSet<QString> todays;
  for (const TreatmentPlanItem& item : in.todaysItems) todays.insert(item.id);
  const PlanVisitDays days(in.appointments);
  // Each word is made once: a long record has hundreds of plan lines.
  const QString doneWord = pick(in.fa, " (done)", " (انجام شد)");
  const QString plannedWord = pick(in.fa, " (planned)", " (برنامه‌ریزی‌شده)");
  // One counter runs through both loops below, so with three completed lines the planned ones
  // start at t4.
  int n = 0;
  const auto add = [&](const TreatmentPlanItem& item, bool completed) {
    QString text = scrubForPack(item.description);
    if (item.toothNumber) text += QStringLiteral(" — ") + NextChecksBook::toothRegion(*item.toothNumber, in.fa);
    text += completed ? doneWord : plannedWord;
    out.add("t", ++n, text, true, "thread", days.of(item, completed, today), kRecord, kConfirmed);
  };
  for (const TreatmentPlanItem& item : in.planItems)
    if (isCompleted(item)) add(item, true);
  // Today's open items are left out, since the pack gives them under "todaysStep".
  for (const TreatmentPlanItem& item : in.planItems)
    if (!isCompleted(item) && !todays.contains(item.id)) add(item, false);
}

void addVisitLines(const ContextPackInputs& in, const DateTime& today, PackLines& out) {
  // The completed lines of each plan visit, in plan order, found once rather
  // than by a walk of every line for each of hundreds of visits.
  QHash<std::pair<QString, int>, std::vector<const TreatmentPlanItem*>> completedByVisit;
  // Holds pointers into in.planItems, which stays unchanged for the whole call.
  for (const TreatmentPlanItem& item : in.planItems)
    if (isCompleted(item)) completedByVisit[{item.planId, item.visitNumber}].push_back(&item);
  const QString sep = listSeparator(in.fa);
  const QString visitWord = pick(in.fa, "Visit", "ویزیت");
  int n = 0;
  // Takes only done visits that started before today, so a visit already finished today is not
  // listed as an earlier one.
  const auto done = newestFirst(
      in.appointments, [](const Appointment& x) { return x.startTime; },
      [&today](const Appointment& a) { return isDoneVisit(a) && a.startTime.isBefore(today); });
  for (const Appointment* visit : done) {
    const Appointment& a = *visit;
    QString label = in.typeLabel ? in.typeLabel(a.typeCode.value_or(QString())).trimmed() : QString();
    // A visit whose type has no label still needs a text.
    if (label.isEmpty()) label = visitWord;
    if (a.planId && a.visitNumber) {
      const auto lines = completedByVisit.constFind({*a.planId, *a.visitNumber});
      if (lines != completedByVisit.cend())
        for (const TreatmentPlanItem* item : *lines) {
          // The dash opens the list of work and the separator divides it. Two items A and B read
          // "Visit — A", then the separator, then B, each with its tooth region when it has a
          // tooth.
          label += item == lines->front() ? QStringLiteral(" — ") : sep;
          label += withRegion(*item, in.fa);
        }
    }
    out.add("v", ++n, label, true, "visits", a.startTime, kRecord, kConfirmed);
  }
}

void addNoteLines(const ContextPackInputs& in, PackLines& out) {
  const QString sep = listSeparator(in.fa);
  int n = 0;
  for (const ClinicalNote* row : newestFirst(in.notes, [](const ClinicalNote& x) { return x.date; })) {
    const ClinicalNote& note = *row;
    // Counted before the empty check, so the number is the note's place among all notes: if the
    // second of three is blank, the ids are n1 and n3.
    ++n;
    QString text;
    const auto part = [&](const char* label, const QString& value) {
      // A blank part is skipped with its label, so the text stays empty only when all four parts
      // are blank.
      if (!hasText(value)) return;
      if (!text.isEmpty()) text += sep;
      text += QLatin1String(label);
      text += scrubForPack(value);
    };
    part("S: ", note.subjective);
    part("O: ", note.objective);
    part("A: ", note.assessment);
    part("P: ", note.plan);
    if (!text.isEmpty()) out.add("n", n, text, false, "notes", note.date, kDentist, kConfirmed);
  }
}

void addFilmLines(const ContextPackInputs& in, PackLines& out) {
  // Films without a note are dropped before counting, so the f numbers have no gaps.
  const auto noted = newestFirst(
      in.films, [](const Radiograph& x) { return x.captureDate; },
      [](const Radiograph& r) { return r.note && !r.note->trimmed().isEmpty(); });
  int n = 0;
  for (const Radiograph* film : noted) {
    const Radiograph& r = *film;
    QString text = code(r.type);
    const QString teeth = r.toothNumbers.value_or(QString()).trimmed();
    if (!teeth.isEmpty()) text += QStringLiteral(" #") + teeth;
    text += QStringLiteral(": ") + *r.note;
    out.add("f", ++n, scrubForPack(text), false, "images", r.captureDate, kDentist, kConfirmed);
  }
}

void addPrescriptionLines(const ContextPackInputs& in, PackLines& out) {
  const QString sep = listSeparator(in.fa);
  // Runs on across prescriptions: two medications on the newest and one on the next give r1, r2
  // and r3.
  int n = 0;
  for (const Prescription* row : newestFirst(in.prescriptions, [](const Prescription& x) { return x.date; })) {
    const Prescription& rx = *row;
    for (const Medication& m : decodeMedications(rx.medicationsJson)) {
      QString text = m.name;
      bool first = true;
      for (const QString* v : {&m.dosage, &m.frequency, &m.duration}) {
        if (!hasText(*v)) continue;
        // The dash goes before the first detail that is filled in, whichever it is, so a
        // medication without a dosage does not begin with a stray separator.
        text += first ? QStringLiteral(" — ") : sep;
        text += *v;
        first = false;
      }
      out.add("r", ++n, scrubForPack(text), true, "rx", rx.date, kRecord, kConfirmed);
    }
  }
}

void addLabLines(const ContextPackInputs& in, PackLines& out) {
  int n = 0;
  // Lab cases keep the order they were given in, unlike the dated layers sorted newest first.
  for (const LabCase& lab : in.labCases) {
    QString text = lab.status;
    if (lab.notes) text += QStringLiteral(" — ") + *lab.notes;
    // The null status leaves the "status" key out; the lab case's own status is already in the
    // text.
    out.add("l", ++n, scrubForPack(text), false, "lab", lab.sentDate, kRecord, nullptr);
  }
}

std::vector<InterviewItem> signedHistoryFacts(const SignedWrapups& signedOnes) {
  // Points into signedOnes.records, which outlives this map.
  QHash<QString, const VisitRecord*> byId;
  for (const VisitRecord& r : signedOnes.records) byId.insert(r.id, &r);
  std::vector<InterviewItem> facts;
  for (const ClinicalEntry& e : signedOnes.entries) {
    // Only history entries that name an attribute can be facts, because the facts are later
    // grouped by it.
    if (e.section != EntrySection::entry || e.kind != u"history" || e.attr.isEmpty()) continue;
    const VisitRecord* r = byId.value(e.recordId);
    if (!r) continue;
    // Passes the signing time, or the visit's own time when none is stored, along with the time of
    // the visit.
    facts.push_back(InterviewHistoryRules::signedHistoryFact(e, r->signedAt.value_or(r->occurredAt), r->occurredAt));
  }
  return facts;
}

PackLine stateLine(const InterviewItem& item, QString id, QString status, bool fa) {
  // The attribute stands in for a missing text, so the line always says what it is about.
  QString text = item.text.trimmed().isEmpty() ? item.attr : item.text;
  // A denied or uncertain finding must say so in words: without the suffix, an absent allergy
  // would read like a present one.
  switch (item.polarity) {
    case Polarity::absent: text += QStringLiteral(" — ") + pick(fa, "not present", "ندارد"); break;
    case Polarity::unknown: text += QStringLiteral(" — ") + pick(fa, "not sure", "نمی‌داند"); break;
    case Polarity::declined: text += QStringLiteral(" — ") + pick(fa, "declined to say", "نخواست بگوید"); break;
    default: break;
  }
  // Only what the patient, the patient's form or a companion supplied is sayable; facts from any
  // other source are marked as not.
  const bool sayable = item.source == ItemSource::patient || item.source == ItemSource::patientForm ||
                       item.source == ItemSource::companion;
  return packLine(std::move(id), scrubForPack(text), sayable, QStringLiteral("state"),
                  item.observedAt.value_or(item.recordedAt), code(item.source), std::move(status));
}

void addStateLines(const ContextPackInputs& in, PackLines& out) {
  // A copy, since the signed facts are added to it before the latest fact for each attribute is
  // picked.
  std::vector<InterviewItem> items = in.earlierItems;
  for (InterviewItem& fact : signedHistoryFacts(signedWrapups(in))) items.push_back(std::move(fact));
  for (const LatestFact& latest : InterviewHistoryRules::latestFactsByAttr(items)) {
    const InterviewItem& fact = latest.fact;
    // Confirmed and corrected facts both show as "confirmed"; any other state shows as
    // "unreviewed".
    const bool settled = fact.status == ItemStatus::confirmed || fact.status == ItemStatus::corrected;
    out.add(stateLine(fact, QStringLiteral("prev:") + fact.attr,
                      settled ? QStringLiteral("confirmed") : QStringLiteral("unreviewed"), in.fa));
    // A newer, unreviewed statement stands beside the older fact and does not replace it. For the
    // attribute "x" the ids are "prev:x" and "prev:x:new".
    if (latest.newer)
      out.add(stateLine(*latest.newer, QStringLiteral("prev:") + fact.attr + QStringLiteral(":new"),
                        QStringLiteral("new_unreviewed"), in.fa));
  }
}

}  // namespace

// A pack has a line for every part of a long record: each object is built
// key by key from its texts, not through an initializer list's copies.
Json PackLine::toJson() const {
  // The keys differ, so each is appended without looking for it first.
  Json j(Json::value_t::object);
  // Writes the same keys in the same order as PackLines::add, so a change to one belongs in the
  // other too.
  Json::object_t& o = j.get_ref<Json::object_t&>();
  o.reserve(7);
  o.emplace_back("id", utf8Json(id));
  o.emplace_back("text", utf8Json(text));
  o.emplace_back("sayable", Json(sayable));
  o.emplace_back("layer", utf8Json(layer));
  if (date) o.emplace_back("date", utf8Json(*date));
  if (source) o.emplace_back("source", utf8Json(*source));
  if (status) o.emplace_back("status", utf8Json(*status));
  return j;
}

const std::vector<QString>& packSourceNames() {
  // This order is also the order in which the copy line names the unread parts.
  static const std::vector<QString> names = [] {
    std::vector<QString> n;
    for (const char* s : {"intake", "alerts", "chart", "plan", "visits", "visit_records", "problems", "digests",
                          "notes", "films", "rx", "lab", "interviews"})
      n.push_back(QString::fromLatin1(s));
    return n;
  }();
  return names;
}

PackLine packCopyLine(bool fa, const std::optional<DateTime>& syncedAt, const std::set<QString>& unread) {
  QString text = syncedAt ? pick(fa, "The record as of this device's last sync",
                                 "پرونده تا آخرین همگام‌سازی این دستگاه")
                          : pick(fa, "This device had not synced yet", "این دستگاه هنوز همگام نشده بود");
  QStringList words;
  // Walks the known names, not the set, so an entry of `unread` that is not among them goes
  // unmentioned.
  for (const QString& name : packSourceNames())
    if (unread.count(name)) words.append(sourceWord(name, fa));
  // A part that failed to load would otherwise look like an empty one, such as a patient without
  // prescriptions; the sentence keeps the two apart.
  if (!words.isEmpty()) {
    text += fa ? QStringLiteral(". این بخش‌ها خوانده نشد: ") + words.join(QStringLiteral("، ")) +
                     QStringLiteral("؛ نامعلوم، نه خالی")
               : QStringLiteral(". These parts could not be read: ") + words.join(QStringLiteral(", ")) +
                     QStringLiteral("; unknown, not empty");
  }
  return packLine(QStringLiteral("device.copy"), text, false, QStringLiteral("device"), syncedAt, std::nullopt,
                  std::nullopt);
}

Json unreadPack(bool fa, const std::optional<DateTime>& syncedAt) {
  // Every source is named as unread, so the single line says that nothing about the patient is
  // known.
  const std::set<QString> all(packSourceNames().begin(), packSourceNames().end());
  return Json{{"lines", Json::array({packCopyLine(fa, syncedAt, all).toJson()})}};
}

Json packWithAsks(Json pack, const std::vector<NextAsk>& asks) {
  if (asks.empty()) return pack;
  // The pack's lines move into the new list: a long record's are a thousand.
  Json old = pack.contains("lines") && pack["lines"].is_array() ? std::move(pack["lines"]) : Json::array();
  Json lines = Json::array();
  Json::array_t& to = lines.get_ref<Json::array_t&>();
  to.reserve(old.size() + asks.size());
  // The old first line keeps its place and the asks follow it: device.copy, c1, t1 with two asks
  // becomes device.copy, ask.1, ask.2, c1, t1. The loop after the asks therefore starts at 1.
  if (!old.empty()) to.push_back(std::move(old.front()));
  PackLines out(to);
  int n = 0;
  for (const NextAsk& ask : asks) {
    // The line's own id is only a position; the bracketed tag carries the question's id.
    QString text = QStringLiteral("«") + scrubForPack(ask.text) + QStringLiteral("» [next.ask.") + ask.id + u']';
    if (!ask.hint.isEmpty()) text += QStringLiteral(" — ") + ask.hint;
    out.add("ask.", ++n, text, true, "asks", std::nullopt, kDentist, kConfirmed);
  }
  for (size_t i = 1; i < old.size(); ++i) to.push_back(std::move(old[i]));
  pack["lines"] = std::move(lines);
  return pack;
}

bool complaintIsToday(const IntakeForm& form, const ContextPackInputs& inputs) {
  const DateTime formDay = dayOf(form.signedAt.value_or(form.createdAt));
  const DateTime today = dayOf(inputs.now);
  // A form dated today, or later, holds today's complaint whatever the visits say.
  if (!formDay.isBefore(today)) return true;
  // Fourteen days still pass: a form from 1 March can count on 15 March but not on 16 March.
  if (daysFromTo(formDay, today) > 14) return false;
  // A completed visit from the form's day up to yesterday is taken to have dealt with the
  // complaint. Today's own visits do not count against it.
  return std::none_of(inputs.appointments.begin(), inputs.appointments.end(), [&](const Appointment& a) {
    return VisitStatus::countsAsCompleted(a.visitStatus) && !a.startTime.isBefore(formDay) &&
           a.startTime.isBefore(today);
  });
}

std::optional<int> postOpDayOf(const ContextPackInputs& inputs) {
  if (inputs.kind != InterviewKind::followUp) return std::nullopt;
  const DateTime today = dayOf(inputs.now);
  std::optional<DateTime> last;
  for (const Appointment& a : inputs.appointments) {
    if (!isDoneVisit(a)) continue;
    const DateTime day = dayOf(a.startTime);
    // Visits done today are passed over, so the result is at least 1: with the last done visit on
    // 9 March, 12 March gives 3.
    if (day.isBefore(today) && (!last || day.isAfter(*last))) last = day;
  }
  if (!last) return std::nullopt;
  return daysFromTo(*last, today);
}

SignedWrapups signedWrapups(const ContextPackInputs& inputs) {
  SignedWrapups out;
  QSet<QString> ids;
  for (const VisitRecord& r : inputs.records)
    if (r.isSigned() && !r.deleted) {
      // The ids are gathered here so that only entries of signed, undeleted records get through
      // below.
      out.records.append(r);
      ids.insert(r.id);
    }
  // The sorted pointers lead into out.records, so the rows are copied to a separate list and moved
  // back only after the loop.
  QList<VisitRecord> sorted;
  sorted.reserve(out.records.size());
  for (const VisitRecord* r : newestFirst(out.records, [](const VisitRecord& r) { return r.occurredAt; }))
    sorted.append(*r);
  out.records = std::move(sorted);
  QList<ClinicalEntry> theirs;
  for (const ClinicalEntry& e : inputs.entries)
    if (ids.contains(e.recordId)) theirs.append(e);
  // keptRows sees only the entries of the signed records, so a row from an unsigned or deleted one
  // cannot affect the result.
  out.entries = keptRows(theirs);
  return out;
}

Json buildContextPack(const ContextPackInputs& in) {
  const DateTime today = dayOf(in.now);
  Json lines = Json::array();
  // A reference into `lines`, used by every helper below, so `lines` may be moved into the pack
  // only after the last line is added.
  Json::array_t& array = lines.get_ref<Json::array_t&>();
  // About a line for each row (two medications a prescription), sized once.
  array.reserve(size_t(16 + in.alerts.size() + in.chart.size() + qsizetype(in.planItems.size()) +
                       in.appointments.size() + in.notes.size() + in.films.size() + 2 * in.prescriptions.size() +
                       in.labCases.size()));
  PackLines out(array);
  // Must stay the first line added, since packWithAsks treats the first line as the copy line.
  out.add(packCopyLine(in.fa, in.syncedAt, in.unread));
  if (in.intakeForm) addBaseLines(in, out);
  int n = 0;
  for (const PatientAlert& alert : in.alerts)
    out.add("a", ++n, scrubForPack(alert.label), false, "alerts", alert.createdAt, kRecord, kConfirmed);
  addChartLines(in, out);
  addPlanLines(in, today, out);
  addVisitLines(in, today, out);
  for (const PackLine& l : buildRecordLayer(in)) out.add(l);
  addNoteLines(in, out);
  addFilmLines(in, out);
  addPrescriptionLines(in, out);
  addLabLines(in, out);
  addStateLines(in, out);

  // The keys below are set only when there is something to say, so a reader must expect any of
  // them to be absent.
  Json pack = Json::object();
  if (in.intakeForm && complaintIsToday(*in.intakeForm, in)) {
    const QString complaint = scrubForPack(in.intakeForm->chiefComplaint.trimmed());
    // Checked after scrubbing, which may leave nothing of the text.
    if (!complaint.isEmpty()) pack["complaint"] = complaint;
  }
  if (in.visitType && !in.visitType->trimmed().isEmpty()) pack["visitType"] = scrubForPack(*in.visitType);
  if (in.appointmentNote && !in.appointmentNote->trimmed().isEmpty())
    pack["appointmentNote"] = scrubForPack(*in.appointmentNote);
  if (const std::optional<int> day = postOpDayOf(in)) pack["postOpDay"] = *day;
  if (!in.todaysItems.empty()) {
    QStringList steps;
    // The steps keep the order of todaysItems and carry the tooth region when a tooth is set.
    for (const TreatmentPlanItem& item : in.todaysItems) steps.append(withRegion(item, in.fa));
    pack["todaysStep"] = steps.join(in.fa ? QStringLiteral("؛ ") : QStringLiteral("; "));
  }
  pack["lines"] = std::move(lines);
  return pack;
}

}  // namespace qiv
