#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/patient.h"
#include "domain/patients/patient_record_sources.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>

namespace qiv {

class PatientRepository;

// A patient's context for the AI paths, with the sources that could not be
// read: a context with unread sources is partial, and an empty allergy list
// then means "not known", never "no allergies".
struct PatientContext {
  PatientAiContext ai;
  std::optional<QString> historyNotes;
  // The chart's open findings split as a note reads them: what the mouth
  // shows now, and work planned on the chart that no open plan item names.
  QList<QString> existingFindings;
  QList<QString> plannedChartWork;
  QStringList unread;  // "patient", "intake", "alerts", "findings", "plans", "appointments"

  bool partial() const { return !unread.isEmpty(); }
};

// What a new SOAP note is prefilled with.
struct SoapPrefill {
  QString chiefComplaint;
  QList<QString> currentFindings;
  QList<QString> allergies;
  QList<QString> plannedItems;
  QStringList unread;
};

// Gathers what is known of a patient into plain texts. It only reads, and no
// source stops it: a source that fails is logged and named in `unread`, a
// source that is not available counts as empty.
class PatientContextBuilder {
 public:
  using NumberingProvider = std::function<ToothNumberingSystem()>;

  PatientContextBuilder(PatientRepository& patients, PatientRecordSources sources, NumberingProvider numbering);

  // Tooth labels in the clinic's numbering, Latin digits.
  QCoro::Task<PatientContext> build(QString patientId, bool fa);
  QCoro::Task<SoapPrefill> buildSoapPrefill(QString patientId, bool fa, std::function<QString(int)> toothText);

  // The same clinical thing: equal ignoring case and blanks, or sharing words
  // that make up at least 0.6 of the shorter text's words.
  static bool sameClinicalEntity(const QString& a, const QString& b);

 private:
  QCoro::Task<PatientContext> gather(QString patientId, bool fa, ToothNumberingSystem numbering,
                                     std::function<QString(int)> toothText);

  PatientRepository& patients_;
  PatientRecordSources sources_;
  NumberingProvider numbering_;
};

}  // namespace qiv
