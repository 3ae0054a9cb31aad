/*
 * Works out what confirmed interview answers change in a patient's intake form and alerts, without
 * saving anything itself. planFiling picks the fileable rows, starts a new form version from the
 * latest one and runs each row through FormDraft, which either changes a field or adds a line for
 * the notes. The same draft serves as a dry run: holds replays one row on an existing version to
 * see whether it changes anything, and rowsToFile plans against no form just to learn the ids.
 * filingRemovals compares two versions for facts that were dropped. Row order matters, since a
 * later row works on the form that the earlier ones left.
 */
#include "domain/interview/filing_plan.h"

#include "core/utils/json_as_text.h"
#include "domain/alerts/safety_facts.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "domain/prescriptions/rx_text_matching.h"

#include <algorithm>

namespace qiv {
namespace {

// The facts whose condition code is also a critical alert.
std::optional<QString> alertConditionOf(const QString& attr) {
  // The first three facts carry attribute names that differ from their condition codes, so the
  // code cannot be cut from the name. The fourth is listed so that file() also notes its text,
  // which a plain "cond." row does not get.
  if (attr == u"med.anticoag") return QStringLiteral("anticoagulants");
  if (attr == u"med.antiresorptive") return QStringLiteral("osteoporosis");
  if (attr == u"rt.head_neck") return QStringLiteral("head_neck_radiotherapy");
  if (attr == u"cond.anesthetic_reaction") return QStringLiteral("anesthetic_reaction");
  return std::nullopt;
}

// The form being built and the lines it notes.
class FormDraft {
 public:
  // The form is a copy the draft may change freely; the words are held by reference and must
  // outlive the draft.
  FormDraft(IntakeForm form, const FilingWords& words) : form_(std::move(form)), words_(words) {}

  IntakeForm& form() { return form_; }
  QList<QString>& lines() { return lines_; }

  QString label(const InterviewItem& row) const { return words_.labelOf(row.attr, row.category); }
  void note(const InterviewItem& row, const QString& text) { lines_.append(labelBefore(label(row)) + text); }
  void noteSaidNo(const InterviewItem& row, const QString& text) {
    note(row, text.isEmpty() ? words_.saidNoToday : words_.saidNoToday + QStringLiteral(" — ") + text);
  }
  void noteNeither(const InterviewItem& row, const QString& text) {
    const QString word = words_.polarityWord(row.polarity);
    note(row, text.isEmpty() ? word : word + QStringLiteral(" — ") + text);
  }
  void addCondition(const QString& code) {
    if (!form_.conditions.contains(code)) form_.conditions.append(code);
  }

  // The list's new text, or none when it stays (a note may have been added).
  std::optional<QString> listAfter(const QString& current, const InterviewItem& row, const QString& text) {
    // A no to the whole list empties it only when it may take facts off or the list already says
    // none. Otherwise the list stays and the no goes to the notes. A no to a single entry never
    // edits the list: its text is noted, and without text nothing happens.
    if (row.polarity == Polarity::absent) {
      if (FilingRules::namesWholeList(row)) {
        if (isNoAllergyText(current) || FilingRules::noTakesFactOff(row)) return words_.none;
        noteSaidNo(row, text);
      } else if (!text.isEmpty()) {
        note(row, text);
      }
      return std::nullopt;
    }
    if (text.isEmpty()) return std::nullopt;
    // A yes that names the whole list replaces it; the steps below add a single entry to what is
    // there.
    if (FilingRules::namesWholeList(row)) return text;
    const QString c = current.trimmed();
    // The word for none gives way to the first real entry, so the two never stand side by side.
    if (c.isEmpty() || c == words_.none) return text;
    // Compared without case and as part of the text: with "Amoxicillin 500" listed, "amoxicillin"
    // adds nothing. The list is still returned, so the row counts as filed.
    if (c.toLower().contains(text.toLower())) return c;
    return c + words_.sep + text;
  }

  // Whether the row files; the draft changes as it says.
  bool file(const InterviewItem& row) {
    // An answer marked as unchanged counts as filed but leaves the draft alone.
    if (row.value.is_object() && row.value.value("same", Json()) == Json(true)) return true;
    // A chosen answer is written in the filing's language; typed words as typed.
    const QString text = (words_.answerOf ? words_.answerOf(row) : row.text).trimmed();
    const QString& attr = row.attr;
    // An answer that is neither yes nor no changes no field. It is only noted, and only where the
    // chart has a place for the fact; otherwise the row stays unfiled.
    if (row.polarity != Polarity::present && row.polarity != Polarity::absent) {
      if (!FilingRules::hasChartPlace(attr)) return false;
      noteNeither(row, text);
      return true;
    }
    const bool present = row.polarity == Polarity::present;
    if (attr == u"complaint.main" && !text.isEmpty()) {
      form_.chiefComplaint = text;
      return true;
    }
    const std::optional<QString> alertCondition = alertConditionOf(attr);
    // The conditions with an alert go to the next branch, and "cond.new" names no code, so it
    // falls through to the plain note at the end.
    if (attr.startsWith(u"cond.") && attr != u"cond.new" && !alertCondition) {
      // Drops the five characters of "cond.", so "cond.diabetes" gives "diabetes".
      const QString code = attr.mid(5);
      // A no without the right to remove leaves the code in place and is noted beside it. When the
      // code is not on the form there is nothing to contradict, and the row files without a trace.
      if (present) addCondition(code);
      else if (FilingRules::noTakesFactOff(row)) form_.conditions.removeAll(code);
      else if (form_.conditions.contains(code)) noteSaidNo(row, text);
      return true;
    }
    if (alertCondition) {
      if (present) {
        addCondition(*alertCondition);
        if (!text.isEmpty()) note(row, text);
      } else if (attr != u"med.antiresorptive") {
        // Whoever denies an antiresorptive, the bone condition stays.
        if (FilingRules::noTakesFactOff(row)) form_.conditions.removeAll(*alertCondition);
        else if (form_.conditions.contains(*alertCondition)) noteSaidNo(row, text);
      }
      return true;
    }
    if (attr.startsWith(u"cardiac.premed.")) {
      // Drops the 15 characters of "cardiac.premed.", leaving for example "valve".
      const QString kind = attr.mid(15);
      static const QList<QString> kinds = {QStringLiteral("valve"), QStringLiteral("endocarditis"),
                                           QStringLiteral("congenital"), QStringLiteral("transplant"),
                                           QStringLiteral("joint")};
      // Each listed kind is noted, but only valve, endocarditis and joint also set the shared
      // condition code. A no or another kind files without changing the draft.
      if (present && kinds.contains(kind)) {
        if (kind == u"valve" || kind == u"endocarditis" || kind == u"joint")
          addCondition(QStringLiteral("prosthetic_valve_or_joint"));
        lines_.append(labelBefore(words_.labelOf(QStringLiteral("cardiac.premed"), row.category)) + text);
      }
      return true;
    }
    if (attr == u"med.current" || attr == u"allergy.current") {
      QString& list = attr == u"med.current" ? form_.medications : form_.allergies;
      // listAfter may keep the list and still add a note. The line count tells that case, which
      // files, from one where nothing was written, which does not.
      const qsizetype linesBefore = lines_.size();
      if (const std::optional<QString> after = listAfter(list, row, text)) {
        list = *after;
        return true;
      }
      return lines_.size() > linesBefore;
    }
    if (attr == u"habit.tobacco") {
      form_.isSmoker = present;
      return true;
    }
    // A no to habits as a whole also denies smoking; a yes does not say which habit and stays
    // unfiled below.
    if (attr == u"habit" && !present) {
      form_.isSmoker = false;
      return true;
    }
    if (attr == u"preg.status") {
      const QString choice =
          row.value.is_object() && row.value.contains("choice") ? jsonAsText(row.value.at("choice")) : QString();
      if (choice == u"pregnant" || choice == u"maybe" || choice == u"breastfeeding" || choice == u"neither") {
        // "maybe" leaves the earlier flag as it was and is only noted; "breastfeeding" and
        // "neither" both set it to false. A corrected answer is noted whatever the choice.
        if (choice == u"pregnant") form_.isPregnant = true;
        else if (choice != u"maybe") form_.isPregnant = false;
        if (choice == u"breastfeeding" || choice == u"maybe" || row.status == ItemStatus::corrected) note(row, text);
        return true;
      }
      if (text.isEmpty()) return false;
      note(row, text);
      return true;
    }
    // What is left has no field of its own: a yes with text becomes a note line, while a no, an
    // empty text or another habit stays unfiled.
    if (!present) return false;
    if (text.isEmpty() || attr == u"habit" || attr.startsWith(u"habit.")) return false;
    note(row, text);
    return true;
  }

 private:
  IntakeForm form_;
  const FilingWords& words_;
  QList<QString> lines_;
};

void appendOnce(QList<QString>& list, const QString& value) {
  if (!list.contains(value)) list.append(value);
}

// The entries of the old list that the new text no longer holds, as written.
QList<QString> gone(const QString& before, const QString& after) {
  static const QString unknown = QStringLiteral("نامشخص");
  const QString now = after.toLower();
  QList<QString> out;
  for (const QString& entry : rxSplitParts(before)) {
    // An entry that only says none is no lost fact, so it is skipped; the word for unknown is the
    // exception and is reported when it goes.
    const bool saysNone = rxIsNoAllergyPart(entry) && rxNoneKey(entry.toLower()) != unknown;
    // Looked up in the whole new text, so "Aspirin" that became "aspirin 80" is not reported as
    // gone.
    if (!saysNone && !now.contains(entry.toLower())) out.append(entry);
  }
  return out;
}

}  // namespace

// A row can both change the form and raise an alert; its id is listed once, form rows first.
QList<QString> FilingPlan::filedIds() const {
  QList<QString> ids = formRowIds;
  for (const QString& id : alertRowIds) appendOnce(ids, id);
  return ids;
}

// Two prints of a row match only while its status, polarity, text, value, filing target and
// tombstone are all the same. A row not yet filed prints null as its target, which differs from an
// empty text.
QString FilingRules::fingerprint(const InterviewItem& row) {
  const Json print =
      Json::array({code(row.status).toStdString(), code(row.polarity).toStdString(), row.text.toStdString(), row.value,
                   row.filedTo ? Json(row.filedTo->toStdString()) : Json(), row.tombstone});
  return QString::fromStdString(print.dump());
}

// Rows that already have a filing target are left out, so planning again does not write the same
// answer twice.
std::vector<InterviewItem> FilingRules::fileableItems(const std::vector<InterviewItem>& rows) {
  std::vector<InterviewItem> out;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [](const InterviewItem& row) {
    return row.kind == InterviewItemKind::fact &&
           (row.status == ItemStatus::confirmed || row.status == ItemStatus::corrected) && !row.filedTo &&
           !row.tombstone;
  });
  return out;
}

bool FilingRules::hasChartPlace(const QString& attr) {
  static const QList<QString> places = {QStringLiteral("complaint.main"), QStringLiteral("med.current"),
                                        QStringLiteral("allergy.current"), QStringLiteral("preg.status"),
                                        QStringLiteral("habit.tobacco")};
  return places.contains(attr) || attr.startsWith(u"cardiac.premed") ||
         (attr.startsWith(u"cond.") && attr != u"cond.new") || alertConditionOf(attr).has_value();
}

// Decides whether a no may delete what the chart holds. It must be a corrected answer or come from
// the chair; a merely confirmed no from another source is noted and the fact stays.
bool FilingRules::noTakesFactOff(const InterviewItem& row) {
  return row.polarity == Polarity::absent &&
         (row.status == ItemStatus::corrected || InterviewReview::fromTheChair(row.source));
}

// A row made in a run speaks of single entries, as do those from the chair or from a patient's
// question; any other row stands for the complete list.
bool FilingRules::namesWholeList(const InterviewItem& row) {
  return !row.runId && !InterviewReview::fromTheChair(row.source) && row.source != ItemSource::patientQuestion;
}

FilingPlan FilingRules::planFiling(const QList<QString>& alertLabels, const std::vector<InterviewItem>& rows,
                                   const std::optional<IntakeForm>& latest, const QString& newFormId,
                                   const DateTime& now, const QString& patientId, const FilingWords& words) {
  // Filed rows drop out here, which is why the check for this interview's own filing below
  // searches all rows instead.
  const std::vector<InterviewItem> fileable = fileableItems(rows);
  // A version is made from the latest: a completed version is what the
  // chart said when it was filed, and the clinic's server refuses to change
  // it; a draft (a session's, filed again) is written over. When the latest
  // is this interview's own filing (its rows were filed there), the notes
  // keep their heading once.
  const bool ownFiling = latest && std::any_of(rows.begin(), rows.end(), [&](const InterviewItem& row) {
                           return row.filedTo == QStringLiteral("intake_form:") + latest->id;
                         });
  IntakeForm start;
  // Writing over the same version keeps its creation time and the record of the chart it was made
  // over.
  if (latest && latest->id == newFormId) {
    start = latest->asNewDraft(newFormId, latest->createdAt);
    start.madeOver = latest->madeOver;
  } else if (latest) {
    // The store keeps whole seconds and the newest version is the chart:
    // a filing made within the second of the one before must still read
    // as the newer.
    const DateTime after = latest->createdAt.truncatedToSeconds().add(std::chrono::seconds(1));
    // With the latest made at 10:00:05.7 and now at 10:00:05.9, the new version gets 10:00:06;
    // from 10:00:06 on, now itself is used.
    start = latest->asNewDraft(newFormId, now.truncatedToSeconds().isBefore(after) ? after : now);
  } else {
    start.id = newFormId;
    start.patientId = patientId;
    start.createdAt = now;
  }
  // A new version keeps the chart it is made over: what another session
  // files into the versions before it meanwhile (on a desk that has not
  // seen this one yet) then reaches the chart beside this one's answers.
  if (!latest || latest->id != newFormId) start.madeOver = intakeMadeOverRecord(latest);
  start.status = QStringLiteral("draft");
  FormDraft draft(std::move(start), words);

  FilingPlan plan;
  plan.before = latest;
  for (const InterviewItem& row : fileable)
    if (draft.file(row)) plan.formRowIds.append(row.id);
  // When no row files, the plan carries no form and no new version arises, though alerts may still
  // follow.
  if (!plan.formRowIds.isEmpty()) {
    IntakeForm form = draft.form();
    QList<QString> notes = {words.header};
    notes.append(draft.lines());
    QString previous = latest ? latest->notes.trimmed() : QString();
    // The heading must fill the whole first line to be cut. Old notes "H, a" on separate lines and
    // a new line b then give H, b, a, with H standing once.
    if (ownFiling && (previous == words.header || previous.startsWith(words.header + u'\n')))
      previous = previous.mid(words.header.size()).trimmed();
    if (!previous.isEmpty()) notes.append(previous);
    form.notes = notes.join(u'\n');
    form.status = QStringLiteral("completed");
    plan.form = std::move(form);
  }

  // Labels are compared trimmed and in lower case, against the existing alerts and against each
  // other. Two rows with one label both count as alert rows, but the label is added once.
  std::set<QString> seen;
  for (const QString& label : alertLabels) seen.insert(label.trimmed().toLower());
  for (const InterviewItem& row : fileable) {
    if (row.polarity != Polarity::present) continue;
    const std::optional<QString> label = words.alertLabelOf(row);
    if (!label) continue;
    plan.alertRowIds.append(row.id);
    if (seen.insert(label->trimmed().toLower()).second) plan.newAlerts.append(*label);
  }
  // Covers all fileable rows, also those that neither changed the form nor raised an alert.
  for (const InterviewItem& row : fileable) {
    plan.fingerprints[row.id] = fingerprint(row);
    plan.interviewIds.insert(row.interviewId);
  }
  return plan;
}

FilingRemovals FilingRules::filingRemovals(const std::optional<IntakeForm>& before, const IntakeForm& after) {
  FilingRemovals out;
  if (!before) return out;
  for (const QString& code : before->conditions)
    if (!after.conditions.contains(code)) out.conditions.append(code);
  out.medications = gone(before->medications, after.medications);
  out.allergies = gone(before->allergies, after.allergies);
  // Going from yes to either no or unset counts as a removal; going from unset to no does not.
  out.smoker = before->isSmoker == true && after.isSmoker != true;
  out.pregnant = before->isPregnant == true && after.isPregnant != true;
  return out;
}

// Replays the row on a copy and compares the six answer fields. Notes are not compared, so a row
// that would only add a line counts as held, and so does one that would not file.
bool FilingRules::holds(const IntakeForm& version, const InterviewItem& row, const FilingWords& words) {
  FormDraft draft(version, words);
  draft.file(row);
  const IntakeForm& after = draft.form();
  return after.chiefComplaint == version.chiefComplaint && after.conditions == version.conditions &&
         after.medications == version.medications && after.allergies == version.allergies &&
         after.isSmoker == version.isSmoker && after.isPregnant == version.isPregnant;
}

// Planning without a form is enough because whether a row files depends on the row and the words,
// not on what the form already holds. The id, date and patient passed here do not reach the
// result.
QList<QString> FilingRules::rowsToFile(const std::vector<InterviewItem>& rows, const FilingWords& words) {
  return planFiling({}, rows, std::nullopt, QString(), DateTime::utc(2000, 1, 1), QString(), words).filedIds();
}

// One fact can arrive under an interview attribute or as a plain condition; both lead to the same
// label, so it does not raise two alerts.
std::optional<QString> FilingRules::alertLabelForAttr(const QString& attr, bool fa) {
  if (attr == u"med.anticoag" || attr == u"cond.anticoagulants")
    return safety::conditionFlagLabel(QStringLiteral("anticoagulants"), fa);
  if (attr == u"med.antiresorptive" || attr == u"cond.osteoporosis")
    return safety::conditionFlagLabel(QStringLiteral("osteoporosis"), fa);
  if (attr == u"rt.head_neck" || attr == u"cond.head_neck_radiotherapy")
    return safety::conditionFlagLabel(QStringLiteral("head_neck_radiotherapy"), fa);
  // Every premedication kind except "none" shares this one label.
  if ((attr.startsWith(u"cardiac.premed.") && !attr.endsWith(u".none")) || attr == u"cond.prosthetic_valve_or_joint")
    return safety::conditionFlagLabel(QStringLiteral("prosthetic_valve_or_joint"), fa);
  return std::nullopt;
}

}  // namespace qiv
