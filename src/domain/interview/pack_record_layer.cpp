// The pack's "record" layer: what the dentist signed about earlier visits.
// The newest visit's own lines and what is known about the patient lead,
// then the visits' digests, then everything else.

#include "domain/interview/context_pack.h"

#include "core/utils/text_helpers.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/interview/next_checks.h"
#include "domain/interview/pack_scrub.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace qiv {

namespace {

// One line before it has an id: build() numbers the lines only once their order is settled.
// sayable is false for every text made by think(), which carries the dentist's own words, and true
// for care lines and for lines worded by named(). kind is a bare pointer and must be a string
// literal or something that lives as long.
struct Held {
  const char* kind;
  QString text;
  bool sayable;
  std::optional<QString> date;
};

// Serves for a single build(): the call fills the lists and moves factors_ out of its place, so a
// second call would start from leftovers. kept_ points into a local of build(), which means
// decision() may run only while build() does.
class RecordLayer {
 public:
  explicit RecordLayer(const ContextPackInputs& in) : in_(in), sep_(listSeparator(in.fa)) {}

  std::vector<PackLine> build() {
    // Const and alive to the end of build(), because first and kept_ hold pointers to elements of
    // these lists.
    const SignedWrapups signedOnes = signedWrapups(in_);
    // Only a signed record's entries name plan lines.
    if (!signedOnes.entries.isEmpty())
      for (const TreatmentPlanItem& item : in_.planItems) items_.insert(item.id, &item);
    for (const ClinicalEntry& e : signedOnes.entries) kept_.insert(e.id, &e);
    QHash<QString, QList<ClinicalEntry>> byRecord;
    // The groups hold copies, which addRecord() may take in sorted form, while kept_ points at the
    // originals. An entry whose recordId matches no signed record gets no line of its own but can
    // still be found through kept_.
    for (const ClinicalEntry& e : signedOnes.entries) byRecord[e.recordId].append(e);

    // The newest signed visit; a patient seen only between visits has the newest of those.
    const VisitRecord* first = nullptr;
    // Relies on the records coming newest first. With a between-visits record, then visit A, then
    // visit B, A is chosen: its main lines go to first_, those of the between record to second_
    // and those of B to third_.
    for (const VisitRecord& r : signedOnes.records)
      if (r.kind != VisitRecordKind::between) {
        first = &r;
        break;
      }
    // With no signed record at all first stays null, which is harmless because the loop below then
    // has nothing to compare it with.
    if (!first && !signedOnes.records.isEmpty()) first = &signedOnes.records.front();

    // Shared by all records, so a factor written down at several visits yields one line.
    QSet<QString> factorKeys;
    for (const VisitRecord& r : signedOnes.records) {
      QList<ClinicalEntry> entries = byRecord.value(r.id);
      // Entries with equal ord keep the order they had in the signed list.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const ClinicalEntry& a, const ClinicalEntry& b) { return a.ord < b.ord; });
      addRecord(r, &r == first, entries, factorKeys);
    }
    // Factors come from every signed record, so they can join first_ only after the loop; they
    // then stand behind the newest visit's own lines. Problems likewise land in second_ behind the
    // lines the records put there.
    for (Held& h : factors_) first_.push_back(std::move(h));
    addProblems(signedOnes.records);

    // Digests have a counter of their own and are not sayable, signed or not.
    std::vector<PackLine> digests;
    int d = 0;
    for (const PackDigest& digest : in_.digests)
      digests.push_back(PackLine{QStringLiteral("rec.digest.") + QString::number(++d), scrubForPack(digest.text), false,
                                 QStringLiteral("record"), FollowUpCatalog::dayKey(digest.time),
                                 QStringLiteral("dentist"),
                                 digest.signedRecord ? QStringLiteral("confirmed") : QStringLiteral("unsigned")});

    std::vector<PackLine> out;
    // One counter runs through all three lists and skips the digests. If first_ gives
    // rec.outcome.1 and rec.work.2, and one digest follows as rec.digest.1, a problem opening
    // second_ becomes rec.problem.3. Adding a line early therefore shifts the ids of the later
    // ones.
    int position = 0;
    const auto put = [&](const std::vector<Held>& list) {
      for (const Held& h : list)
        out.push_back(PackLine{
            QStringLiteral("rec.") + QString::fromLatin1(h.kind) + u'.' + QString::number(++position), h.text,
            h.sayable, QStringLiteral("record"), h.date, QStringLiteral("dentist"), QStringLiteral("confirmed")});
    };
    put(first_);
    for (PackLine& l : digests) out.push_back(std::move(l));
    put(second_);
    put(third_);
    return out;
  }

 private:
  // Null both when the entry has no plan link and when the link names an item that is not in
  // items_.
  const TreatmentPlanItem* linkedItem(const ClinicalEntry& e) const {
    const std::optional<QString> id = e.linked(u"plan:");
    return id ? items_.value(*id) : nullptr;
  }

  // The words for the work an entry names, with where in the mouth.
  std::optional<QString> named(const ClinicalEntry& e) const {
    // Tries the plan item's description first, then the entry's own procedure link, then the plan
    // item's procedure code. With no words from any of them the result is nullopt, and callers
    // fall back on think() and a line that is not sayable.
    const TreatmentPlanItem* item = linkedItem(e);
    QString text = item ? scrubForPack(item->description) : QString();
    if (text.isEmpty()) {
      std::optional<QString> code = e.linked(u"proc:");
      if (!code && item) code = item->procedureCode;
      if (code && in_.procedureName)
        if (const std::optional<QString> name = in_.procedureName(*code)) text = scrubForPack(*name);
    }
    if (text.isEmpty()) return std::nullopt;
    // The plan item's tooth takes precedence over the teeth the entry names.
    const QList<int> teeth = item && item->toothNumber ? QList<int>{*item->toothNumber} : e.subject.teeth;
    QStringList regions;
    for (int tooth : teeth) {
      // Numbers that are not FDI teeth are left out, and teeth with the same region words add them
      // once. If nothing remains, the work is named without a place.
      if (!isFdiTooth(tooth)) continue;
      const QString region = NextChecksBook::toothRegion(tooth, in_.fa);
      if (!regions.contains(region)) regions.append(region);
    }
    if (!regions.isEmpty()) text += QStringLiteral(" — ") + regions.join(sep_);
    return text;
  }

  // Gives, for example, "Finding (#16,17): text". Unlike named() it writes the raw tooth numbers,
  // without a check or region words.
  QString think(const QString& label, const ClinicalEntry& e, const QString& suffix = {}) const {
    QString text = label;
    if (!e.subject.teeth.isEmpty()) {
      QStringList teeth;
      for (int t : e.subject.teeth) teeth.append(QString::number(t));
      text += QStringLiteral(" (#") + teeth.join(u',') + u')';
    }
    // The suffix is added after scrubbing, since scrubForPack() trims the ends and would join or
    // alter what is put there earlier.
    return text + QStringLiteral(": ") + scrubForPack(e.text) + suffix;
  }

  // The words start with a space because they are appended directly; an empty or other code adds
  // nothing.
  QString progress(const QString& code) const {
    if (code == u"done") return pick(in_.fa, " (done)", " (انجام شد)");
    if (code == u"started") return pick(in_.fa, " (started)", " (شروع شد)");
    if (code == u"not_done") return pick(in_.fa, " (not done)", " (انجام نشد)");
    return {};
  }

  // Works like progress(): a certainty outside these three is left unmarked in the line.
  QString certainty(const QString& code) const {
    if (code == u"provisional") return pick(in_.fa, " (provisional)", " (احتمالی)");
    if (code == u"differential") return pick(in_.fa, " (differential)", " (افتراقی)");
    if (code == u"ruled_out") return pick(in_.fa, " (ruled out)", " (رد شد)");
    return {};
  }

  Held decision(const ClinicalEntry& e, const QString& day) const {
    std::optional<QString> work = named(e);
    // A decision without words for its own work borrows those of the entry it is about, which may
    // belong to another signed visit. Only one step is followed: that entry's own about is not
    // looked at.
    if (!work && !e.about.isEmpty())
      if (const ClinicalEntry* about = kept_.value(e.about)) work = named(*about);
    // A choice other than these three leaves words empty, and the decision then takes the think()
    // form even if the work is known.
    const QString choice = e.attrValue(u"choice");
    QString words;
    if (choice == u"accepted") words = pick(in_.fa, "accepted", "پذیرفت");
    if (choice == u"declined") words = pick(in_.fa, "declined", "رد کرد");
    if (choice == u"later") words = pick(in_.fa, "will decide later", "بعداً تصمیم می‌گیرد");
    if (work && !words.isEmpty())
      return {"decision",
              pick(in_.fa, "Patient's decision on", "تصمیم بیمار دربارهٔ") + u' ' + *work + QStringLiteral(": ") + words,
              true, day};
    return {"decision", think(pick(in_.fa, "Patient's decision", "تصمیم بیمار"), e), false, day};
  }

  // The attribute identifies a factor if there is one. Otherwise the text does, without regard to
  // case or spacing, so "Latex  allergy" and "latex allergy" count as the same factor.
  static QString factorKey(const ClinicalEntry& e) {
    if (!e.attr.isEmpty()) return e.attr;
    return e.text.trimmed().toLower().simplified();
  }

  void addRecord(const VisitRecord& r, bool isFirst, const QList<ClinicalEntry>& entries, QSet<QString>& factorKeys) {
    const bool between = r.kind == VisitRecordKind::between;
    // isFirst is tested before between, so a patient with only between-visits records still has
    // the newest of them in first_. An older visit has third_ for both main and side.
    std::vector<Held>& main = isFirst ? first_ : between ? second_ : third_;
    std::vector<Held>& side = isFirst ? second_ : third_;
    const QString day = FollowUpCatalog::dayKey(r.occurredAt);
    // Each call walks the whole list for one kind. Lines of a record are thus ordered by the
    // sequence of calls below, and by ord only within a kind.
    const auto each = [&](EntrySection section, const char* kind, const auto& body) {
      for (const ClinicalEntry& e : entries)
        if (e.section == section && e.kind == QLatin1String(kind)) body(e);
    };

    // A between-visits record gets no outcome line, even if it carries an outcome.
    if (!between && r.outcome) {
      QString text;
      switch (*r.outcome) {
        case VisitOutcome::done:
          text = pick(in_.fa, "Visit outcome: the work was done", "نتیجهٔ ویزیت: کار انجام شد");
          break;
        case VisitOutcome::partial:
          text = pick(in_.fa, "Visit outcome: the work was left partly done",
                      "نتیجهٔ ویزیت: کار نیمه‌کاره ماند");
          break;
        case VisitOutcome::notDone:
          text = pick(in_.fa, "Visit outcome: the planned work was not done",
                      "نتیجهٔ ویزیت: کار برنامه‌ریزی‌شده انجام نشد");
          break;
        case VisitOutcome::noClinicalWork:
          text = pick(in_.fa, "Visit outcome: no treatment work", "نتیجهٔ ویزیت: کار درمانی نداشت");
          break;
      }
      // "Done" with no procedure showing how far it got says too little to repeat to the patient.
      const bool shown = std::any_of(entries.begin(), entries.end(), [](const ClinicalEntry& e) {
        return e.section == EntrySection::entry && e.kind == u"procedure" && !e.progress.isEmpty();
      });
      // The line is added in any case; only sayable varies. "Done" with a procedure whose progress
      // is "started" is sayable, "done" with no progress on any procedure is not, and the other
      // outcomes are.
      main.push_back({"outcome", text, *r.outcome != VisitOutcome::done || shown, day});
    }
    each(EntrySection::entry, "procedure", [&](const ClinicalEntry& e) {
      const std::optional<QString> words = named(e);
      main.push_back(
          {"work", words ? *words + progress(e.progress) : think(pick(in_.fa, "Work", "کار"), e, progress(e.progress)),
           words.has_value(), day});
    });
    each(EntrySection::steps, "treatment", [&](const ClinicalEntry& e) {
      // Zero or negative inDays means no interval is mentioned.
      const QString days =
          e.inDays > 0
              ? (in_.fa ? QStringLiteral("، حدود %1 روز بعد") : QStringLiteral(", about %1 days later")).arg(e.inDays)
              : QString();
      const QString label = pick(in_.fa, "Next step", "قدم بعد");
      const std::optional<QString> words = named(e);
      main.push_back({"next", words ? label + QStringLiteral(": ") + *words + days : think(label, e, days),
                      words.has_value(), day});
    });
    // All three kinds share the id kind "care" and are told apart by their label. The text is the
    // entry's own, scrubbed, and is sayable nonetheless.
    for (const auto& [kind, en, fa] :
         {std::tuple{"expectation", "Expected course", "سیر مورد انتظار"},
          std::tuple{"warning_sign", "Warning sign", "نشانهٔ خطر"}, std::tuple{"instruction", "Instruction", "دستور"}})
      each(EntrySection::care, kind, [&](const ClinicalEntry& e) {
        main.push_back({"care", pick(in_.fa, en, fa) + QStringLiteral(": ") + scrubForPack(e.text), true, day});
      });
    each(EntrySection::entry, "decision", [&](const ClinicalEntry& e) { main.push_back(decision(e, day)); });
    // From here on nothing is sayable. Incidents, diagnoses and checks go to side, one list behind
    // main except for older visits, where both are third_.
    each(EntrySection::entry, "incident", [&](const ClinicalEntry& e) {
      side.push_back({"incident", think(pick(in_.fa, "Incident", "رویداد"), e), false, day});
    });
    each(EntrySection::entry, "diagnosis", [&](const ClinicalEntry& e) {
      side.push_back({"dx", think(pick(in_.fa, "Diagnosis", "تشخیص"), e, certainty(e.certainty)), false, day});
    });
    each(EntrySection::steps, "check", [&](const ClinicalEntry& e) {
      side.push_back(
          {"check",
           think(pick(in_.fa, "The dentist means to check", "پزشک می‌خواهد بررسی کند"), e), false,
           day});
    });
    // Findings, tests and reasons go to third_ whichever visit they come from, the newest
    // included.
    each(EntrySection::entry, "finding", [&](const ClinicalEntry& e) {
      third_.push_back({"finding", think(pick(in_.fa, "Finding", "یافته"), e), false, day});
    });
    each(EntrySection::entry, "test", [&](const ClinicalEntry& e) {
      third_.push_back({"test", think(pick(in_.fa, "Test", "آزمون"), e), false, day});
    });
    each(EntrySection::entry, "rationale", [&](const ClinicalEntry& e) {
      third_.push_back({"why", think(pick(in_.fa, "Reason", "دلیل"), e), false, day});
    });
    each(EntrySection::entry, "patient_factor", [&](const ClinicalEntry& e) {
      // Records come newest first, so the newest word on each factor wins.
      if (!factorKeys.contains(factorKey(e))) {
        // Within one record entries arrive sorted by ord, so there the lowest ord is the one kept.
        factorKeys.insert(factorKey(e));
        factors_.push_back({"pt", think(pick(in_.fa, "About the patient", "دربارهٔ بیمار"), e), false, day});
      }
    });
  }

  void addProblems(const QList<VisitRecord>& signedRecords) {
    QHash<QString, DateTime> recordTimes;
    for (const VisitRecord& r : signedRecords) recordTimes.insert(r.id, r.occurredAt);
    // A problem is dated by its last record if that record is signed, otherwise by its own update
    // time. The same time serves for sorting and for the line's day, so the two agree.
    const auto problemAt = [&](const ClinicalProblem& p) {
      if (p.lastRecordId && recordTimes.contains(*p.lastRecordId)) return recordTimes.value(*p.lastRecordId);
      return p.updatedAt;
    };
    // Sorted as a copy because the inputs are const; problems with equal times keep their given
    // order.
    QList<ClinicalProblem> problems = in_.problems;
    std::stable_sort(problems.begin(), problems.end(), [&](const ClinicalProblem& a, const ClinicalProblem& b) {
      return problemAt(a).isAfter(problemAt(b));
    });
    for (const ClinicalProblem& p : problems) {
      QString text = pick(in_.fa, "Problem", "مسئله");
      if (!p.subject.teeth.isEmpty()) {
        QStringList teeth;
        for (int t : p.subject.teeth) teeth.append(QString::number(t));
        text += QStringLiteral(" (#") + teeth.join(u',') + u')';
      }
      text += QStringLiteral(": ") + scrubForPack(p.title);
      // Any other status leaves the title without a mark.
      if (p.status == ProblemStatus::monitoring) text += pick(in_.fa, " (monitoring)", " (زیر نظر)");
      if (p.status == ProblemStatus::resolved) text += pick(in_.fa, " (resolved)", " (برطرف شده)");
      second_.push_back({"problem", text, false, FollowUpCatalog::dayKey(problemAt(p))});
    }
  }

  // Held by reference, as items_ holds pointers into its plan items: the inputs must outlive this
  // object.
  const ContextPackInputs& in_;
  const QString sep_;
  QHash<QString, const TreatmentPlanItem*> items_;
  QHash<QString, const ClinicalEntry*> kept_;
  std::vector<Held> first_, second_, third_, factors_;
};

}  // namespace

std::vector<PackLine> buildRecordLayer(const ContextPackInputs& inputs) { return RecordLayer(inputs).build(); }

}  // namespace qiv
