/*
 * Writes a sample patient with her child, household and insurance into the clinic's repositories.
 * Row ids come from the clinic id and fixed suffixes, so a second run meets the rows of the first
 * and the removal can find the patients again. The public call wraps a long coroutine whose order
 * matters: the planned visit gives the chair, the insurance split decides her payment, and the
 * ledger charges and claims share the same lines. Optional repositories that are absent, and
 * rights the member lacks, skip their part. Signed papers and posted entries of an earlier run are
 * not rewritten.
 */
#include "data/demo/demo_seed_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/documents/patient_document_repository.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/consent.h"
#include "domain/entities/form_template.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient_document.h"
#include "domain/entities/perio.h"
#include "domain/entities/prescription.h"
#include "domain/entities/radiograph.h"
#include "domain/entities/reminder.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/insurance/claim_procedure.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/plans/completion_charge.h"
#include "domain/prescriptions/prescription_repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <algorithm>

namespace qiv {
namespace {

const QString kDemoSeedServiceTag = QStringLiteral("DemoSeed");
using namespace std::chrono_literals;

// A local wall time on the day `days` from `now`'s, at the hour.
DateTime dayAt(const DateTime& now, int days, int hour) {
  // The time of day in `now` is dropped and the given hour put in its place: 14:37 with 0 days and
  // hour 18 gives 18:00 on the same local day. Negative days reach back.
  const DateTime::Fields f = now.toLocal().fields();
  return DateTime::local(f.year, f.month, f.day, hour).add(std::chrono::hours(24 * days));
}

// A synthetic periapical film of a root-treated lower molar: dark field, the
// crown, two roots and their fillings, drawn so that the viewer has a film.
std::optional<QString> writeDemoFilm(const QString& folder, const QString& name) {
  // Each filling sits on the middle of its root: the first root spans x 185 to 275 and its filling
  // 222 to 238, both centred on 230; the second pair is centred on 370. Later shapes cover earlier
  // ones, so the bright fillings have to be drawn after the roots.
  QImage film(600, 800, QImage::Format_Grayscale8);
  film.fill(40);
  QPainter p(&film);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 150, 150));
  p.drawRoundedRect(QRectF(160, 120, 280, 220), 60, 60);
  p.drawRoundedRect(QRectF(185, 300, 90, 400), 40, 40);
  p.drawRoundedRect(QRectF(325, 300, 90, 400), 40, 40);
  p.setBrush(QColor(235, 235, 235));
  p.drawRect(QRectF(222, 320, 16, 360));
  p.drawRect(QRectF(362, 320, 16, 360));
  p.drawRoundedRect(QRectF(190, 110, 220, 90), 30, 30);
  p.end();
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString path = QDir(folder).filePath(name);
  QSaveFile out(path);
  // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed encode
  // or a full disk leaves an earlier film of that name as it was. A failure at any step gives
  // nullopt instead of a path.
  if (!out.open(QIODevice::WriteOnly) || !film.save(&out, "PNG", 90) || !out.commit()) return std::nullopt;
  return path;
}

// A drawn intraoral view of the tongue with a pale raised patch on its left
// border, for staff to pick when they try a pathology consult.
std::optional<QString> writeDemoLesionPhoto(const QString& folder, const QString& name) {
  QImage photo(800, 600, QImage::Format_RGB32);
  photo.fill(QColor(70, 25, 30));
  QPainter p(&photo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(236, 232, 224));
  // Seven teeth, 62 wide at a step of 72, leave gaps of 10: the first starts at x 150 and the last
  // ends at 150 + 6 * 72 + 62 = 644.
  for (int i = 0; i < 7; ++i) p.drawRoundedRect(QRectF(150 + i * 72, 20, 62, 70), 18, 18);
  p.setBrush(QColor(205, 105, 110));
  p.drawEllipse(QRectF(130, 130, 540, 520));
  p.setBrush(QColor(190, 90, 98));
  p.drawRect(QRectF(396, 170, 8, 360));
  p.setBrush(QColor(232, 222, 214));
  p.drawEllipse(QRectF(180, 300, 120, 80));
  p.setBrush(QColor(214, 196, 190));
  p.drawEllipse(QRectF(205, 318, 60, 38));
  p.end();
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString path = QDir(folder).filePath(name);
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || !photo.save(&out, "JPG", 88) || !out.commit()) return std::nullopt;
  return path;
}

}  // namespace

// The sample's prices are written as a clinic that counts in dollars or euros
// sets its fees; a clinic that counts in toman or rial gets them at its own
// scale (a two-surface filling of 180 is 1,800,000 toman), so that her plan,
// charges and payments read as a real patient's would.
double demoPriceScale(const QString& currencySymbol) {
  const QString symbol = currencySymbol.trimmed();
  const auto is = [&symbol](QStringView name) { return symbol.compare(name, Qt::CaseInsensitive) == 0; };
  if (is(u"تومان") || is(u"Toman") || is(u"IRT")) return 10000;
  // One toman is ten rials, hence ten times the toman scale: the filling of 180 becomes 18,000,000
  // rial. A symbol that is not listed keeps the plain price.
  if (is(u"ریال") || is(u"Rial") || is(u"IRR")) return 100000;
  return 1;
}

// The scale follows the clinic's currency symbol at the time of the call. Sample amounts have to
// pass through here, the 11 she leaves open included, or the books would mix scales.
Money demoPrice(double amount) {
  return Money::fromReal(amount * demoPriceScale(ClinicConfig::instance().currencySymbol));
}

// The sample payer as the seeding found it; no payer id without a coverage
// store, no split without a contract.
struct DemoInsurance {
  QString name;
  std::optional<QString> payerId;
  std::optional<PayerContract> contract;

  // Estimates from the code and fee of each line; description and tooth play no part. An empty
  // result means that no estimate was possible, not a split of zero, and seedRows() then counts
  // the whole sum as hers.
  std::optional<InsuranceEstimate> split(const QList<ClaimProcedure>& procedures) const {
    if (!payerId || !contract) return std::nullopt;
    QList<EstimateLine> lines;
    for (const ClaimProcedure& line : procedures) lines.append(EstimateLine(line.code, line.fee));
    return estimateClaim(lines, ContractTerms::fromContract(*contract));
  }
};

DemoSeedService::DemoSeedService(Deps deps) : deps_(std::move(deps)) {}

// The language callback is optional and may throw; in both cases the sample is written in English
// and the seeding goes on.
bool DemoSeedService::persian() const {
  try {
    return deps_.persian && deps_.persian();
  } catch (...) {
    return false;
  }
}

DateTime DemoSeedService::now() const { return deps_.now ? deps_.now() : DateTime::now(); }

// An id reads demo-, eight hex digits, -sara and the suffix. The digits are the first four bytes
// of the SHA-1 of the clinic id, the same on each run. Seeding again and removing both rely on
// that, so a changed suffix would put rows already stored under the old id out of their reach.
QString DemoSeedService::idOf(const QString& suffix) const {
  // The clinic in every id: the service keys rows on their id alone.
  const QByteArray clinic = deps_.session ? deps_.session->clinicId.toUtf8() : QByteArray();
  const QString key = QString::fromLatin1(QCryptographicHash::hash(clinic, QCryptographicHash::Sha1).toHex().left(8));
  return QStringLiteral("demo-") + key + QStringLiteral("-sara") + suffix;
}

QString DemoSeedService::patientId() const { return idOf(QStringLiteral("-karimi")); }
QString DemoSeedService::childId() const { return idOf(QStringLiteral("-child")); }
QString DemoSeedService::familyId() const { return idOf(QStringLiteral("-family")); }
// The suffix is empty here, so the id ends in -sara. Contract, coverage and claims carry this
// value, and seedInsurance() looks for an existing contract by it.
QString DemoSeedService::payerId() const { return QStringLiteral("custom:") + idOf(QString()); }
QString DemoSeedService::contractId() const { return idOf(QStringLiteral("-contract")); }

QString DemoSeedService::demoName() const {
  return persian() ? QStringLiteral("سارا کریمی") : QStringLiteral("Sara Karimi");
}

// Three calendar days after the clinic's today, from 10:00 for 2700 seconds, which is 45 minutes.
// The days are added to the date and not to the instant, so a month end needs no care: 30 January
// gives 2 February. A clinic that lists no chairs gets the name Op 1.
DemoVisit DemoSeedService::plannedVisit() const {
  const QStringList chairs = deps_.chairs ? deps_.chairs() : QStringList();
  const DateTime today = ClinicClock::today(now());
  const DateTime::Fields f = today.fields();
  const DateTime start = ClinicClock::instantAt(QDate(f.year, f.month, f.day).addDays(3), QTime(10, 0));
  return {chairs.isEmpty() ? QStringLiteral("Op 1") : chairs.first(), start, start.add(std::chrono::seconds(2700))};
}

// One of the two is enough, so a removal that stopped between them still reads as present and can
// be run again.
QCoro::Task<bool> DemoSeedService::demoPatientPresent() {
  for (const QString& id : {patientId(), childId()})
    if (co_await deps_.patients->getPatientById(id)) co_return true;
  co_return false;
}

// Same shape as removeDemoPatient(): changed() is sent even when seedRows() throws, because rows
// written before the failure are already stored, and then the exception goes on. The guarded
// pointer covers the service being destroyed during the wait.
QCoro::Task<QString> DemoSeedService::seedDemoPatient() {
  QPointer<DemoSeedService> self(this);
  std::exception_ptr failure;
  QString id;
  try {
    id = co_await seedRows();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) Q_EMIT changed();
  if (failure) std::rethrow_exception(failure);
  co_return id;
}

// Each write is awaited on its own, so an exception leaves the rows before it in place, and
// another run works through the same ids again. The mother is written first because the clinical
// and money rows carry her id.
QCoro::Task<QString> DemoSeedService::seedRows() {
  const bool fa = persian();
  // To the second, as the device keeps times: a row first sent finer than its
  // copy here would read as changed when that copy is written back.
  const DateTime at = now().truncatedToSeconds();
  // The history hangs off two past moments: she joined 400 days ago and had her visit 120 days
  // later. Both move with the clock, so a new run redates the rows it rewrites, while signed and
  // posted ones keep their dates.
  const DateTime visit = at.subtract(std::chrono::hours(24 * 280));
  const DateTime joined = at.subtract(std::chrono::hours(24 * 400));
  const QString mother = patientId();
  const QString child = childId();
  const QString family = familyId();

  // File numbers: the ones they hold, else the next free ones of the clinic.
  std::optional<QString> motherNumber;
  std::optional<QString> childNumber;
  try {
    const QList<Patient> all = co_await deps_.patients->getAllPatients();
    QList<std::optional<QString>> others;
    for (const Patient& p : all) {
      if (p.id == mother) motherNumber = p.fileNumber;
      else if (p.id == child) childNumber = p.fileNumber;
      else others << p.fileNumber;
    }
    if (!motherNumber || motherNumber->isEmpty()) motherNumber = nextFileNumberAfter(others);
    // Her number joins the list before the child's is worked out; otherwise a first run would
    // reckon both from the same list and give them the same number.
    others << motherNumber;
    if (!childNumber || childNumber->isEmpty()) childNumber = nextFileNumberAfter(others);
  } catch (const std::exception& e) {
    // A failed read costs the file numbers and nothing else: both are cleared, so no half-worked
    // pair is stored, and the seeding goes on.
    AppLogger::warning(kDemoSeedServiceTag, QStringLiteral("file numbers unread: ") + QString::fromUtf8(e.what()));
    motherNumber.reset();
    childNumber.reset();
  }

  Patient sara;
  sara.id = mother;
  sara.firstName = fa ? QStringLiteral("سارا") : QStringLiteral("Sara");
  sara.lastName = fa ? QStringLiteral("کریمی") : QStringLiteral("Karimi");
  sara.preferredName = fa ? QStringLiteral("ساری") : QStringLiteral("Sari");
  // Counted back from the seeding year, so her age holds: seeded in 2030 she is born on 12 March
  // 1989 and is 40 or 41.
  sara.dateOfBirth = DateTime::local(at.fields().year - 41, 3, 12);
  sara.sex = QStringLiteral("female");
  sara.email = QStringLiteral("sara.karimi@example.invalid");
  sara.familyId = family;
  sara.medicalHistoryNotes = QStringLiteral(
      "Controlled hypertension; generalised anxiety. Former smoker (quit about three years ago). Anxious dental "
      "patient: explain each step and reassure.");
  sara.nationalId = QStringLiteral("0012345678");
  sara.referralSource = QStringLiteral("Instagram");
  sara.fileNumber = motherNumber;
  sara.createdAt = joined;
  co_await deps_.patients->restorePatient(sara);

  if (deps_.intake) {
    IntakeForm intake;
    intake.id = idOf(QStringLiteral("-intake"));
    intake.patientId = mother;
    intake.chiefComplaint = QStringLiteral(
        "Dull ache in the upper right when chewing for about two weeks, with occasional sensitivity to cold.");
    intake.conditions = {QStringLiteral("hypertension")};
    intake.medications = QStringLiteral("Amlodipine 5mg daily; Sertraline 50mg daily");
    intake.allergies = fa ? QStringLiteral("پنی‌سیلین (Penicillin) با کهیر، لاتکس (Latex)")
                          : QStringLiteral("Penicillin (hives); Latex");
    intake.notes = QStringLiteral("Former smoker; anxious patient; prefers morning visits.");
    intake.isSmoker = false;  // a former smoker, asked
    intake.status = QStringLiteral("completed");
    intake.signedAt = joined;
    intake.signerName = sara.fullName();
    intake.createdAt = joined;
    // A completed form is what the patient signed and stays as it was: one an
    // earlier run filed is left, or brought back when a removal took it off.
    const std::optional<IntakeForm> filed = co_await deps_.intake->getFormById(intake.id);
    // Three cases: a form that is absent or not completed is written; a completed one that is
    // still listed is left alone; a completed one that getFormById() finds but the patient's list
    // lacks was taken off, and is brought back without being saved over.
    if (!filed || filed->status != intake.status) {
      co_await deps_.intake->saveForm(intake);
    } else {
      const QList<IntakeForm> live = co_await deps_.intake->getFormsForPatient(mother);
      if (std::none_of(live.begin(), live.end(), [&intake](const IntakeForm& f) { return f.id == intake.id; }))
        co_await deps_.intake->restoreForm(intake.id);
    }
  }

  // The texts shown in two languages are UTF-16 literals read with fromUtf16(); the other columns
  // are plain ASCII, for which fromLatin1() is enough. New Persian text belongs in a char16_t
  // column.
  const struct {
    const char* suffix;
    const char16_t* en;
    const char16_t* fa;
    const char* severity;
  } alerts[] = {
      {"-alert-penicillin", u"Penicillin allergy (hives)",
       u"حساسیت به پنی‌سیلین (Penicillin) با کهیر", "critical"},
      {"-alert-latex", u"Latex allergy", u"حساسیت به لاتکس (Latex)", "critical"},
      {"-alert-htn", u"Hypertension — monitor BP", u"فشار خون بالا؛ فشار را پایش کنید", "warning"},
      {"-alert-anxiety", u"Dental anxiety", u"اضطراب دندان‌پزشکی", "info"},
  };
  for (const auto& a : alerts)
    co_await deps_.alerts->saveAlert({idOf(QString::fromLatin1(a.suffix)), mother, QString::fromUtf16(fa ? a.fa : a.en),
                                      QString::fromLatin1(a.severity), joined});

  // Chart and plan share one gate: without the chart right or a chart repository no plan is
  // written either, even if there is a plan repository.
  if (deps_.permissions && deps_.permissions->can(Capability::clinicalChartWrite) && deps_.chart) {
    // The findings have to agree with the rest of the sample: 16 is the tooth of the first plan
    // line and the next visit, 46 has the film and the crown line, and 36, missing here, is left
    // out of the perio exam.
    const struct {
      const char* suffix;
      int tooth;
      const char* surface;
      const char* condition;
      const char* status;
      const char* note;
    } findings[] = {
        {"-rec-16", 16, "O", "CARIES", "PLANNED", "Deep occlusal caries, tender to percussion."},
        {"-rec-26", 26, "O", "COMPOSITE", "COMPLETED", "Existing occlusal composite."},
        {"-rec-36", 36, "WHOLE", "MISSING", "COMPLETED", "Missing (previously extracted)."},
        {"-rec-46", 46, "WHOLE", "RCT", "COMPLETED", "Root canal treated; crown recommended."},
    };
    for (const auto& r : findings) {
      ClinicalRecord record;
      record.id = idOf(QString::fromLatin1(r.suffix));
      record.patientId = mother;
      record.toothNumber = r.tooth;
      record.surfaceId = QString::fromLatin1(r.surface);
      record.conditionCode = QString::fromLatin1(r.condition);
      record.status = QString::fromLatin1(r.status);
      record.dateRecorded = visit;
      record.notes = QString::fromLatin1(r.note);
      co_await deps_.chart->saveRecord(record);
    }
    if (deps_.plans) {
      TreatmentPlan plan;
      plan.id = idOf(QStringLiteral("-plan"));
      plan.patientId = mother;
      plan.planDate = visit;
      plan.status = QStringLiteral("Accepted");
      // Must equal the sum of the line fees below: 180 + 220 + 950 = 1350. Nothing here adds them
      // up, so change both together.
      plan.totalEstimate = demoPrice(1350);
      plan.notes = QStringLiteral("Phase 1 restore #16, Phase 2 perio (SRP), Phase 3 crown #46.");
      plan.createdAt = visit;
      const struct {
        const char* suffix;
        std::optional<int> tooth;
        const char* code;
        const char* description;
        double fee;
        int visitNumber;
      } lines[] = {
          {"-item-16", 16, "D2392", "Resin composite — two surfaces, posterior", 180, 1},
          {"-item-srp", std::nullopt, "D4341", "Scaling and root planing, per quadrant", 220, 2},
          {"-item-46", 46, "D2740", "Crown — porcelain/ceramic", 950, 3},
      };
      std::vector<TreatmentPlanItem> items;
      for (const auto& l : lines) {
        TreatmentPlanItem item;
        item.id = idOf(QString::fromLatin1(l.suffix));
        item.planId = plan.id;
        item.toothNumber = l.tooth;
        item.procedureCode = QString::fromLatin1(l.code);
        // Two descriptions hold an em dash, which takes three bytes in UTF-8; fromLatin1() would
        // turn it into three stray characters.
        item.description = QString::fromUtf8(l.description);
        item.fee = demoPrice(l.fee);
        item.sequenceOrder = int(items.size());
        item.acceptance = QStringLiteral("Accepted");
        item.visitNumber = l.visitNumber;
        items.push_back(item);
      }
      // A refresh writes the stored plan and its lines again.
      const auto stored = co_await deps_.plans->getPlansForPatient(mother);
      const bool there =
          std::any_of(stored.begin(), stored.end(), [&](const TreatmentPlan& p) { return p.id == plan.id; });
      // A plan that is not listed, as on a first run, is written with its lines in one call. A
      // listed one goes through the single saves, the plan first and then each line under its
      // fixed id.
      if (there) {
        co_await deps_.plans->savePlan(plan);
        for (const TreatmentPlanItem& item : items) co_await deps_.plans->savePlanItem(item);
      } else {
        co_await deps_.plans->savePlanWithItems(plan, items);
      }
    }
  }

  const DemoVisit next = plannedVisit();
  Appointment past;
  past.id = idOf(QStringLiteral("-appt-past"));
  past.patientId = mother;
  past.startTime = visit;
  past.endTime = visit.add(30min);
  past.operatoryId = next.chair;
  past.notes = QStringLiteral("Recall exam + prophylaxis; treatment plan presented and accepted.");
  past.status = QStringLiteral("Completed");
  past.visitStatus = QStringLiteral("completed");
  past.createdAt = visit;
  co_await deps_.appointments->restoreAppointment(past);
  // The copy carries over the patient and the chair; what differs is set anew below. A field added
  // to the past visit would slip into the coming one unless it is reset here.
  Appointment coming = past;
  coming.id = idOf(QStringLiteral("-appt-next"));
  coming.startTime = next.start;
  coming.endTime = next.end;
  coming.notes = QStringLiteral("Composite #16; anxious patient — allow extra chair time.");
  coming.status = QStringLiteral("Scheduled");
  coming.visitStatus = QStringLiteral("scheduled");
  coming.createdAt = at;
  co_await deps_.appointments->restoreAppointment(coming);

  if (deps_.radiographs && deps_.permissions && deps_.permissions->can(Capability::imagingWrite)) {
    Radiograph film;
    film.id = idOf(QStringLiteral("-rad-46"));
    film.patientId = mother;
    film.type = RadiographType::periapical;
    film.toothNumbers = QStringLiteral("46");
    if (deps_.filmFolder) {
      // The row is saved even if the picture could not be written; its path is then unset and the
      // log says so. The file is named after the row's id, so a repeat run replaces it instead of
      // piling up copies.
      film.localPath = writeDemoFilm(deps_.filmFolder(), film.id + QStringLiteral(".png"));
      if (!film.localPath)
        AppLogger::warning(kDemoSeedServiceTag, QStringLiteral("Could not materialize the demo film"));
    }
    film.source = QStringLiteral("import");
    film.captureDate = visit;
    film.note = QStringLiteral("Periapical #46 — post-RCT review; assess apical status.");
    co_await deps_.radiographs->saveRadiograph(film);
  }

  if (deps_.imageFolder) {
    const QString folder = deps_.imageFolder();
    const QString name = idOf(QStringLiteral("_lesion_intraoral.jpg"));
    // This writes the file and no row that points to it, so a failure costs a warning and the
    // seeding goes on.
    if (!writeDemoLesionPhoto(folder, name))
      AppLogger::warning(kDemoSeedServiceTag,
                         QStringLiteral("Could not materialize ") + name + QStringLiteral(": not written"));
  }

  const DemoInsurance insurance = co_await seedInsurance(fa);
  // The paid visit adds up to 75 + 95 + 35 = 205 before scaling. The same lines make the ledger
  // charges and the claims, so a fee changed here changes in both.
  const QList<ClaimProcedure> paidLines = {
      {QStringLiteral("D0150"), QStringLiteral("Comprehensive oral evaluation"), demoPrice(75).toReal(), std::nullopt},
      {QStringLiteral("D1110"), QStringLiteral("Adult prophylaxis"), demoPrice(95).toReal(), std::nullopt},
      {QStringLiteral("D0220"), QStringLiteral("Periapical radiograph"), demoPrice(35).toReal(), 46}};
  const QList<ClaimProcedure> pendingLines = {
      {QStringLiteral("D3330"), QStringLiteral("Endodontic therapy, molar"), demoPrice(850).toReal(), 46}};
  const std::optional<InsuranceEstimate> paidSplit = insurance.split(paidLines);

  // What the books hold stays as it was posted: an entry an earlier run
  // posted is left as it stands, and one a removal voided comes back as it
  // was posted, by a member who may undo a void.
  const QSet<QString> postedBefore = co_await deps_.ledger->entryIdsInUse();
  QSet<QString> standing;
  for (const LedgerEntry& e : co_await deps_.ledger->getLedgerForPatient(mother)) standing.insert(e.id);
  const bool mayUndoVoids = deps_.session && deps_.session->isAdmin();
  // A standing entry passes both branches untouched, and so does a voided one when the member is
  // no admin. The lambda is a coroutine that reaches its captures and the entry by reference, so
  // each call has to be awaited while these are still alive.
  const auto post = [&](const LedgerEntry& e) -> QCoro::Task<> {
    if (!postedBefore.contains(e.id)) {
      co_await deps_.ledger->addLedgerEntry(e);
    } else if (!standing.contains(e.id) && mayUndoVoids) {
      co_await deps_.ledger->restoreLedgerEntry(e.id);
    }
  };
  // The visit's charges are its claims' lines, each of the catalog's procedure
  // (so the ledger and its papers name it in their language).
  const struct {
    const char* suffix;
    const ClaimProcedure& line;
  } charges[] = {
      {"-led-exam", paidLines[0]},
      {"-led-prophy", paidLines[1]},
      {"-led-pa", paidLines[2]},
      {"-led-rct", pendingLines[0]},
  };
  for (const auto& c : charges) {
    LedgerEntry e = procedureCharge(ClinicConfig::instance().procedureCatalog, c.line.code, c.line.description,
                                    c.line.tooth, Money::fromReal(c.line.fee), visit);
    e.id = idOf(QString::fromLatin1(c.suffix));
    e.patientId = mother;
    co_await post(e);
  }
  // She paid her share of the paid visit but 11, so that 11 of it stays open.
  const Money owed = paidSplit ? paidSplit->patientTotal : InsuranceClaim::totalOf(paidLines);
  const Money herPayment = owed - demoPrice(11);
  if (herPayment > Money()) {
    LedgerEntry paid;
    paid.id = idOf(QStringLiteral("-led-pay"));
    paid.patientId = mother;
    paid.type = QStringLiteral("Payment");
    paid.amount = herPayment;
    paid.date = visit;
    paid.description = fa ? QStringLiteral("پرداخت — کارت ویزا") : QStringLiteral("Payment — Visa card");
    co_await post(paid);
  }

  if (deps_.prescriptions && deps_.permissions && deps_.permissions->can(Capability::rxSign)) {
    Prescription rx;
    rx.id = idOf(QStringLiteral("-rx-1"));
    rx.patientId = mother;
    rx.date = visit;
    // Stays a draft although writing it takes the signing right, so an admin who has the chart
    // right but may not sign can still remove it.
    rx.status = QStringLiteral("draft");
    rx.doctorName = QStringLiteral("Dr. Tehrani");
    rx.notes = QStringLiteral("Penicillin allergy on file — clindamycin selected. Take with food.");
    Medication clindamycin;
    clindamycin.name = QStringLiteral("Clindamycin 300 mg");
    clindamycin.dosage = QStringLiteral("1 capsule");
    clindamycin.frequency = QStringLiteral("every 6 hours");
    clindamycin.duration = QStringLiteral("7 days");
    Medication ibuprofen;
    ibuprofen.name = QStringLiteral("Ibuprofen 400 mg");
    ibuprofen.dosage = QStringLiteral("1 tablet");
    ibuprofen.frequency = QStringLiteral("every 8 hours as needed");
    ibuprofen.duration = QStringLiteral("5 days");
    rx.medicationsJson = encodeMedications({clindamycin, ibuprofen});
    co_await deps_.prescriptions->savePrescription(rx);
  }
  if (deps_.notes && deps_.permissions && deps_.permissions->can(Capability::clinicalChartWrite)) {
    ClinicalNote note;
    note.id = idOf(QStringLiteral("-note-1"));
    note.patientId = mother;
    note.date = visit;
    note.subjective = QStringLiteral(
        "Recall visit. Dull ache upper right on chewing for about two weeks, occasional cold sensitivity. Anxious "
        "patient.");
    note.objective = QStringLiteral(
        "#16 deep occlusal caries, tender to percussion. #46 earlier root canal, no symptoms. Mild plaque, bleeding "
        "on probing, 4-5 mm pockets in the posterior sextants.");
    note.assessment = QStringLiteral(
        "Deep caries #16; localised moderate periodontitis, posterior; #46 after root canal needs cuspal coverage.");
    note.plan = QStringLiteral(
        "Prophylaxis today. Plan accepted: composite #16, scaling and root planing of two quadrants, crown #46. "
        "Post-operative care reviewed. Review in 2 weeks.");
    co_await deps_.notes->saveNote(note);
  }
  if (deps_.perio && deps_.permissions && deps_.permissions->can(Capability::clinicalChartWrite)) {
    const QString examId = idOf(QStringLiteral("-perio-1"));
    co_await deps_.perio->saveExam({examId, mother, visit, std::nullopt, std::nullopt});
    const QHash<int, QList<int>> deep = {{16, {3, 3, 4, 5, 4, 3}}, {17, {4, 3, 4, 4, 3, 4}}, {26, {3, 3, 5, 4, 3, 3}},
                                         {27, {4, 3, 4, 4, 4, 3}}, {46, {4, 3, 4, 5, 4, 4}}, {47, {4, 4, 5, 4, 3, 4}}};
    // These are 31 teeth: the full 32 without 36, which the chart records as missing.
    for (const int tooth : {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                            31, 32, 33, 34, 35, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48}) {
      PerioMeasurement m;
      m.id = examId + QStringLiteral("-t") + QString::number(tooth);
      m.examId = examId;
      m.toothNumber = tooth;
      // Teeth without an entry above get shallow depths by position, the last digit being the
      // place in the quadrant: 14 gives 4 and six times 2, while 18 gives 8 and the molar pattern
      // 3, 2, 3, 3, 2, 3.
      m.probingDepths = deep.value(tooth, tooth % 10 < 6 ? QList<int>{2, 2, 2, 2, 2, 2} : QList<int>{3, 2, 3, 3, 2, 3});
      for (int site = 0; site < 6; ++site) {
        // A site bleeds from 4 mm up: tooth 16 with 3, 3, 4, 5, 4, 3 bleeds at indexes 2, 3 and 4.
        // The loop reads six sites, so each list of depths needs six entries.
        m.bleeding << (m.probingDepths[site] >= 4);
        m.suppuration << (tooth == 47 && site == 2);
      }
      m.recession = deep.contains(tooth) ? QList<int>{1, 0, 1, 1, 0, 1} : QList<int>{0, 0, 0, 0, 0, 0};
      if (tooth == 47) m.mobility = 2;
      if (tooth == 46 || tooth == 47) m.furcation = 2;
      co_await deps_.perio->saveMeasurement(m);
    }
  }
  if (deps_.claims) {
    // Builds a claim without storing it. With no split the two shares are not set, and the payer
    // id is empty when there is no coverage store, though the payer's name is still filled in.
    const auto claimOf = [&](const char* suffix, int daysAfter, const char* status, const QList<ClaimProcedure>& lines,
                             const std::optional<InsuranceEstimate>& split) {
      InsuranceClaim claim;
      claim.id = idOf(QString::fromLatin1(suffix));
      claim.patientId = mother;
      claim.claimDate = visit.add(std::chrono::hours(24 * daysAfter));
      claim.status = QString::fromLatin1(status);
      claim.totalAmount = InsuranceClaim::totalOf(lines).toReal();
      claim.proceduresList = InsuranceClaim::encodeProcedures(lines);
      claim.payerName = insurance.name;
      claim.payerId = insurance.payerId;
      claim.memberId = QStringLiteral("IR-0012345678");
      claim.dateOfService = visit;
      if (split) {
        claim.insurerShare = split->insurerTotal.toReal();
        claim.patientShare = split->patientTotal.toReal();
      }
      return claim;
    };
    // A claim past its draft is what the payer was sent: one an earlier run
    // filed stands as it is (a save of it is refused).
    QSet<QString> filed;
    for (const InsuranceClaim& c : co_await deps_.claims->getClaimsForPatient(mother))
      if (!ClaimStatus::isEditable(c.status)) filed.insert(c.id);
    // Takes the claim by reference, a temporary included, as in the pending call below. A
    // temporary lives until the full expression ends, so the co_await has to stay in the same
    // statement.
    const auto file = [&](const InsuranceClaim& claim) -> QCoro::Task<> {
      if (!filed.contains(claim.id)) co_await deps_.claims->saveClaim(claim);
    };
    const InsuranceClaim paidClaim = claimOf("-claim-paid", 1, "paid", paidLines, paidSplit);
    co_await file(paidClaim);
    // The insurer's payment goes through post() even when the claim itself was left alone, so a
    // voided payment can come back. Without a split, or with nothing for the insurer to pay, no
    // entry is made.
    if (paidSplit && paidSplit->insurerTotal > Money()) {
      // The ledger's form of a claim's payment: "claim-" and the claim's id.
      LedgerEntry fromInsurer;
      fromInsurer.id = QStringLiteral("claim-") + paidClaim.id;
      fromInsurer.patientId = mother;
      fromInsurer.type = QStringLiteral("Payment");
      fromInsurer.amount = paidSplit->insurerTotal;
      fromInsurer.date = visit.add(std::chrono::hours(24 * 21));
      fromInsurer.description =
          (fa ? QStringLiteral("پرداخت بیمه — ") : QStringLiteral("Insurance payment — ")) + insurance.name;
      co_await post(fromInsurer);
    }
    co_await file(claimOf("-claim-pending", 2, "submitted", pendingLines, insurance.split(pendingLines)));
  }

  // Due dates are placed around the rest: the recall fell due ten days ago, the appointment
  // reminder falls two days ahead, the day before the planned visit, and the done one lies on the
  // evening of the past visit.
  const struct {
    const char* suffix;
    ReminderType type;
    const char16_t* en;
    const char16_t* fa;
    DateTime due;
    const char* status;
    const char16_t* noteEn;
    const char16_t* noteFa;
    bool related;
  } reminders[] = {
      {"-rem-recall", ReminderType::recall, u"6-month recall due",
       u"موعد معاینهٔ دوره‌ای ۶ ماهه", dayAt(at, -10, 10), "pending",
       u"Overdue — call to schedule hygiene recall.",
       u"عقب افتاده — برای نوبت جرم‌گیری و معاینه تماس بگیرید.", false},
      {"-rem-appt", ReminderType::appointment, u"Upcoming: composite #16", u"نوبت آینده: کامپوزیت دندان ۱۶",
       dayAt(at, 2, 10), "pending", u"Confirm 24 h before; anxious patient.",
       u"یک روز قبل تأیید بگیرید؛ بیمار مضطرب است.", true},
      {"-rem-done", ReminderType::custom, u"Sent post-op care instructions", u"دستورهای مراقبت پس از درمان فرستاده شد",
       dayAt(visit, 0, 18), "done", nullptr, nullptr, false},
  };
  for (const auto& r : reminders) {
    Reminder reminder;
    reminder.id = idOf(QString::fromLatin1(r.suffix));
    reminder.patientId = mother;
    reminder.type = r.type;
    reminder.title = QString::fromUtf16(fa ? r.fa : r.en);
    reminder.dueDate = r.due;
    reminder.status = QString::fromLatin1(r.status);
    // The English column decides for both languages, so a row has to fill both notes or neither.
    if (r.noteEn) reminder.note = QString::fromUtf16(fa ? r.noteFa : r.noteEn);
    if (r.related) reminder.relatedId = coming.id;
    // Brought back first in case a removal took it off. Unlike signed papers, reminders are then
    // saved again on each run, with new due dates and the status from the table.
    co_await deps_.reminders->restoreReminder(reminder.id);
    co_await deps_.reminders->saveReminder(reminder);
  }

  const struct {
    const char* suffix;
    ConsentType type;
    const char* title;
    const char* body;
  } consents[] = {
      {"-consent-tx", ConsentType::treatment, "Consent for Endodontic & Restorative Treatment",
       "I consent to root canal therapy on #46, a composite restoration on #16 and the associated procedures. The "
       "risks, benefits and alternatives have been explained to me."},
      {"-consent-fin", ConsentType::financial, "Financial Agreement",
       "I agree to the estimated fees of the accepted treatment plan and to the clinic's payment policy."},
      {"-consent-priv", ConsentType::privacy, "Privacy & Records Consent",
       "I consent to the collection and processing of my dental and medical records for my care."},
  };
  // What she signed stays as signed: a consent an earlier run had her sign is
  // left, and one a removal took off comes back as she signed it.
  QSet<QString> live;
  // The first pass asks for each consent that is not listed to be brought back. On a first run
  // that is all three, with nothing stored under their ids yet; the last loop then writes them.
  for (const Consent& c : co_await deps_.consents->getConsentsForPatient(mother)) live.insert(c.id);
  for (const auto& c : consents)
    if (const QString id = idOf(QString::fromLatin1(c.suffix)); !live.contains(id))
      co_await deps_.consents->restoreConsent(id);
  QSet<QString> signedBefore;
  // Read again after the restores, so a consent just brought back counts as signed and is skipped
  // below. The set from before would miss it, and it would be signed anew with another date.
  for (const Consent& c : co_await deps_.consents->getConsentsForPatient(mother))
    if (c.status == u"signed") signedBefore.insert(c.id);
  for (const auto& c : consents) {
    if (signedBefore.contains(idOf(QString::fromLatin1(c.suffix)))) continue;
    Consent consent;
    consent.id = idOf(QString::fromLatin1(c.suffix));
    consent.patientId = mother;
    consent.type = c.type;
    consent.title = QString::fromLatin1(c.title);
    consent.body = QString::fromLatin1(c.body);
    consent.status = QStringLiteral("signed");
    consent.signedAt = visit;
    consent.signerName = sara.fullName();
    consent.createdAt = visit;
    co_await deps_.consents->saveConsent(consent, std::nullopt);
  }

  // Both patients carry this household's id. The removal deletes it when no one but the two
  // belongs to it.
  co_await deps_.families->saveFamily({family, mother, joined});
  Patient aria;
  aria.id = child;
  aria.firstName = fa ? QStringLiteral("آریا") : QStringLiteral("Aria");
  aria.lastName = sara.lastName;
  aria.dateOfBirth = DateTime::local(at.fields().year - 9, 6, 20);
  aria.sex = QStringLiteral("male");
  aria.familyId = family;
  aria.fileNumber = childNumber;
  aria.createdAt = at.subtract(std::chrono::hours(24 * 200));
  co_await deps_.patients->restorePatient(aria);

  // These rows hold a title, a category and a file name; no file is written for them here.
  const struct {
    const char* suffix;
    const char* title;
    DocumentCategory category;
    const char* file;
  } documents[] = {
      {"-doc-ins", "Insurance card", DocumentCategory::insurance, "insurance_card.jpg"},
      {"-doc-ref", "Endodontist referral letter", DocumentCategory::referral, "referral_endo.pdf"},
      {"-doc-id", "National ID scan", DocumentCategory::identification, "national_id.jpg"},
      {"-doc-form", "Signed intake form", DocumentCategory::scannedForm, "intake_form.pdf"},
  };
  for (const auto& d : documents) {
    PatientDocument document;
    document.id = idOf(QString::fromLatin1(d.suffix));
    document.patientId = mother;
    document.title = QString::fromLatin1(d.title);
    document.category = d.category;
    document.fileName = QString::fromLatin1(d.file);
    document.createdAt = visit;
    co_await deps_.documents->saveDocument(document);
  }

  const struct {
    const char* suffix;
    const char16_t* en;
    const char16_t* fa;
    const char* color;
  } tags[] = {{"-tag-anxious", u"Anxious", u"مضطرب", "#EF5350"},
              {"-tag-htn", u"Hypertension", u"فشار خون", "#FFA726"},
              {"-tag-recall", u"Recall due", u"موعد معاینه", "#42A5F5"}};
  for (const auto& t : tags)
    co_await deps_.tags->saveTag({idOf(QString::fromLatin1(t.suffix)), mother, QString::fromUtf16(fa ? t.fa : t.en),
                                  QString::fromLatin1(t.color), joined});

  AppLogger::info(kDemoSeedServiceTag,
                  QStringLiteral("Seeded ") + sara.fullName() + QStringLiteral(" (") + mother + QStringLiteral(")"));
  co_return mother;
}

// Prepares payer, contract and coverage and returns what the claims and the ledger need. Without a
// coverage store just the name comes back, so no split can be worked out.
QCoro::Task<DemoInsurance> DemoSeedService::seedInsurance(bool fa) {
  const QString nameEn = QStringLiteral("Sample Insurance (demo)");
  const QString nameFa = QStringLiteral("بیمهٔ نمونه (آزمایشی)");
  DemoInsurance insurance{fa ? nameFa : nameEn, std::nullopt, std::nullopt};
  if (!deps_.coverages) co_return insurance;
  const QString payer = payerId();
  QList<PayerContract> contracts;
  if (deps_.contracts) contracts = co_await deps_.contracts->getAll();
  const bool mayWriteContracts = deps_.session && deps_.session->isAdmin() && deps_.permissions &&
                                 deps_.permissions->can(Capability::clinicSettingsWrite);
  // Looked up by payer and not by contract id, so a contract staff wrote for the sample payer is
  // used and no second one is added.
  const bool contracted =
      std::any_of(contracts.begin(), contracts.end(), [&](const PayerContract& c) { return c.payerId == payer; });
  if (deps_.contracts && mayWriteContracts && !contracted) {
    PayerContract contract;
    contract.id = contractId();
    contract.payerId = payer;
    contract.payerNameEn = nameEn;
    contract.payerNameFa = nameFa;
    contract.kind = QStringLiteral("supplementary");
    contract.patientSharePercent = 20;
    contract.notes =
        fa ? QStringLiteral(
                 "بیمه‌گر و قرارداد نمونهٔ بیمار آزمایشی؛ بیمهٔ واقعی نیست. وقتی به نمونه "
                 "نیازی ندارید آن را حذف کنید.")
           : QStringLiteral(
                 "The demo patient's sample insurer and contract, not a real insurer. Remove "
                 "it when you no longer need the demo.");
    co_await deps_.contracts->upsert(contract);
    // The list was read before the upsert, so the new contract is added by hand; without this the
    // first run would resolve the coverage against a list that lacks it.
    contracts.append(contract);
  }
  PatientCoverage coverage;
  coverage.id = idOf(QStringLiteral("-coverage"));
  coverage.patientId = patientId();
  coverage.payerId = payer;
  coverage.payerNameEn = nameEn;
  coverage.payerNameFa = nameFa;
  coverage.kind = QStringLiteral("supplementary");
  coverage.memberId = QStringLiteral("IR-0012345678");
  co_await deps_.coverages->upsert(coverage);
  insurance.payerId = payer;
  // A member who may not write contracts still gets the coverage; whether there is a split then
  // depends on the contracts already stored.
  insurance.contract = resolveContract(coverage, contracts);
  co_return insurance;
}

}  // namespace qiv
