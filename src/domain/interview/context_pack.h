#pragma once

// The context pack: what the clinic already knows about a patient, condensed
// at the start of an interview into a few top-level facts of today's visit
// and ordered lines, each tagged with the part of the record it comes from,
// its day, who stated it, how settled it is and whether the interviewer may
// say it to the patient. It travels to the engine only inside the synced
// interview row, so every text in it is scrubbed first. Pure: the gatherer
// reads the stores and hands the values in.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/form_template.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/patient.h"
#include "domain/entities/prescription.h"
#include "domain/entities/radiograph.h"
#include "domain/entities/visit_record.h"
#include "domain/interview/interview_records.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct NextAsk;

struct PackLine {
  QString id;
  QString text;
  bool sayable = false;
  QString layer;
  std::optional<QString> date;    // day key
  std::optional<QString> source;  // "patient_form", "record", "dentist" or an item source's code
  std::optional<QString> status;  // "on_file", "confirmed", "unsigned", "unreviewed", "new_unreviewed"

  // "id", "text", "sayable", "layer", then "date", "source", "status" when set.
  Json toJson() const;
  bool operator==(const PackLine&) const = default;
};

// One visit's digest, made by the gatherer from the wrap-up.
struct PackDigest {
  DateTime time;
  QString text;  // the digest, and its next step on a second line
  bool signedRecord = false;
};

struct ContextPackInputs {
  bool fa = true;
  InterviewKind kind = InterviewKind::newProblem;
  DateTime now;
  std::optional<IntakeForm> intakeForm;
  QList<PatientAlert> alerts;
  QList<ClinicalRecord> chart;
  std::vector<TreatmentPlanItem> planItems;    // every plan's lines, plan after plan
  std::vector<TreatmentPlanItem> todaysItems;  // today's visit's open lines
  QList<ClinicalNote> notes;
  QList<Prescription> prescriptions;
  QList<LabCase> labCases;
  QList<Appointment> appointments;
  QList<Radiograph> films;
  std::vector<InterviewItem> earlierItems;
  QList<VisitRecord> records;    // live, without today's appointment's
  QList<ClinicalEntry> entries;  // confirmed, live, of signed records
  QList<ClinicalProblem> problems;
  std::vector<PackDigest> digests;  // newest first
  std::optional<QString> appointmentNote;
  std::optional<QString> visitType;
  std::function<QString(const QString&)> conditionLabel;  // the code itself when unknown
  std::function<QString(const QString&)> typeLabel;       // empty when unknown
  std::function<std::optional<QString>(const QString&)> procedureName;
  std::optional<DateTime> syncedAt;
  std::set<QString> unread;  // source names whose read failed
};

// The thirteen sources a pack draws on, in the order the copy line names them.
const std::vector<QString>& packSourceNames();

Json buildContextPack(const ContextPackInputs& inputs);
// How current the device's copy was, and which parts could not be read.
PackLine packCopyLine(bool fa, const std::optional<DateTime>& syncedAt, const std::set<QString>& unread);
// The dentist's questions for this visit right after the copy line; the
// pack itself when there are none.
Json packWithAsks(Json pack, const std::vector<NextAsk>& asks);
// The pack of a start whose gathering failed as a whole.
Json unreadPack(bool fa, const std::optional<DateTime>& syncedAt);

// Whether the intake form's chief complaint is the reason for today's visit.
bool complaintIsToday(const IntakeForm& form, const ContextPackInputs& inputs);
// Whole days since the last done visit before today, for follow-ups only.
std::optional<int> postOpDayOf(const ContextPackInputs& inputs);

// The signed, live records newest first and their kept entries.
struct SignedWrapups {
  QList<VisitRecord> records;
  QList<ClinicalEntry> entries;
};
SignedWrapups signedWrapups(const ContextPackInputs& inputs);

// The "record" layer: what the dentist signed about earlier visits, the
// patient's problems and the visits' digests.
std::vector<PackLine> buildRecordLayer(const ContextPackInputs& inputs);

}  // namespace qiv
