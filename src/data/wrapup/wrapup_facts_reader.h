#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/prescriptions/rx_patient_safety.h"
#include "domain/wrapup/wrapup_facts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class Database;
class IntakeFormRepository;
class InterviewRepository;
class ServiceRegistry;
class VisitWrapupRepository;
struct Interview;
struct InterviewCatalog;
struct InterviewItem;
struct VisitRecord;

// What features built after the wrap-up add to a visit's facts, registered
// by them; until then the facts reader leaves their part empty.
struct WrapupFactsExtras {
  // The questions still open for the patient's next interview.
  std::function<QList<QString>(const std::vector<InterviewItem>& items, const QList<ClinicalEntry>& signedRows,
                               const QList<VisitNote>& streamAsks)>
      openAsks;
  // Labels of the patient's past visits that have no record.
  std::function<QCoro::Task<QList<QString>>(std::optional<QString> appointmentId, bool fa, DateTime now,
                                            QString patientId)>
      unrecordedVisits;
};

// Everything the wrap-up of one visit record knows, read in one pass from the
// local store: the visit's appointment and time window, plan lines, what was
// recorded during the visit, the interview, the patient's safety picture,
// earlier records and their carry-over, and the patient's history. Texts
// come in the language asked for. Reads only; nothing is cached.
class WrapupFactsReader {
 public:
  using Clock = std::function<DateTime()>;
  WrapupFactsReader(Database& db, InterviewRepository& interviews, VisitWrapupRepository& wrapups,
                    IntakeFormRepository& intakes, RxSafetySources safety, ServiceRegistry* optional = nullptr,
                    Clock now = {});

  // Any failed read but the optional ones ends the read with its exception.
  QCoro::Task<WrapupFacts> read(VisitRecord record, bool fa);

  // The stored choice, else the interview's language, else the clinic's
  // default locale, else Persian.
  static bool patientFaOf(const std::vector<Interview>& interviews, const std::optional<QString>& interviewId,
                          const std::optional<QString>& stored);
  // The language of the patient's contact preferences; none without them.
  QCoro::Task<std::optional<QString>> storedPatientLanguage(QString patientId);
  // Live facts and chair checks with their results, in the items' order.
  // With the catalog, each answer to one of its questions also in the other
  // language than it was asked in.
  static QList<WrapupInterviewFact> interviewFactsOf(const std::vector<InterviewItem>& items,
                                                     const InterviewCatalog* catalog = nullptr);
  // The patient's last answer when it was given on another clinic day.
  static std::optional<DateTime> answeredOnOf(const std::vector<InterviewItem>& items, const DateTime& visitDay);
  // Whole years on the day.
  static int ageOn(const DateTime& dateOfBirth, const DateTime& day);

 private:
  struct Read;
  QCoro::Task<> readInterview(Read& r);
  void readHistory(Read& r);

  Database& db_;
  InterviewRepository& interviews_;
  VisitWrapupRepository& wrapups_;
  IntakeFormRepository& intakes_;
  RxSafetySources safety_;
  ServiceRegistry* optional_;
  Clock now_;
};

}  // namespace qiv
