#pragma once

#include "core/utils/date_time.h"
#include "domain/charting/plan_ports.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/consults/consult_report.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/patient.h"
#include "domain/entities/prescription.h"
#include "domain/entities/radiograph_type.h"
#include "domain/insurance/payer_estimate.h"
#include "domain/patients/patient_summary.h"
#include "uikit/pdf/pdf_element.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;
class PdfExport;

// The labels every clinical document shares, in its language.
class ClinicalPdfLabels {
 public:
  explicit ClinicalPdfLabels(bool fa) : fa_(fa) {}
  bool fa() const { return fa_; }
  QString odontogramTitle() const;
  QString chartCaption() const;
  QString fileNumber() const;
  QString disclaimer() const;
  QString kind() const;
  QString note() const;
  QString teeth() const;
  QString patient() const;
  QString date() const;
  QString dateOfBirth() const;
  QString dentist() const;
  QString nothingRecorded() const;

 private:
  bool fa_;
};

// Inputs of the tooth chart report.
struct OdontogramInput {
  std::optional<QByteArray> chartPicture;  // PNG of the chart, or none
  QString clinicName;
  bool fa = false;
  std::optional<QString> fileNumber;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  QString patientName;
  QList<ClinicalRecord> records;
  std::optional<DateTime> dateOfBirth;
  // The patient's dentist as printed; none leaves the line out.
  std::optional<QString> dentistName;
  // When the report was printed; now when not given.
  std::optional<DateTime> printedAt;
};

// Inputs of the treatment plan document.
struct TreatmentPlanPdfInput {
  std::optional<QByteArray> afterPicture;  // PNG of the chart with the plan applied
  std::optional<QByteArray> todayPicture;  // PNG of the chart today
  QString clinicName;
  bool fa = false;
  QList<PayerEstimate> estimates;
  // The insurance records could not be read: the document says so instead
  // of printing no estimate, which would read as no contracted coverage.
  bool estimatesUnavailable = false;
  QList<TreatmentPlanItem> items;
  QString patientName;
  TreatmentPlan plan;
};

class PatientRepository;

struct RadiographReportInput {
  QString calibration;
  DateTime capturedAt;
  QString clinicName;
  QString dentist;
  bool fa = false;
  QByteArray image;                             // PNG of the film as adjusted, annotations drawn
  QImage picture;                               // the same as a picture, taken before `image`
  QList<QPair<QString, QString>> measurements;  // (kind, value)
  QString note;
  std::optional<Patient> patient;
  QString patientName;
  // The film's mark when its file named another person (FilmNamedPerson's
  // text in the document's language); empty otherwise.
  QString namedInFile;
  QString teeth;
  QString type;
};

struct RadiographConsultInput {
  QString clinicName;
  bool fa = false;
  std::optional<QString> fileNumber;
  std::optional<QByteArray> image;
  QString patientName;
  // The film's mark when its file named another person; empty otherwise.
  QString namedInFile;
  ConsultReport report;
};

// One position of a radiograph mount with the film placed in it, already
// rendered with its adjustments and annotations.
struct MountPdfSlot {
  int column = 0;
  int row = 0;
  QString label;                    // in the document's language, possibly empty
  std::optional<QByteArray> image;  // PNG of the film, or none
  RadiographType type = RadiographType::other;
  QString teeth;
  // The film's mark when its file named another person, in the document's
  // language; empty otherwise.
  QString namedInFile{};
};

struct MountTemplate;

// One printed slot per slot of the layout, in its order: its place in the
// grid, its label in the document's language, the film baked for it (none
// for an empty slot) and its film type, which frames an empty slot; the
// mark of a film whose file named another person (by slot index), if any.
QList<MountPdfSlot> mountPdfSlots(const MountTemplate& mountTemplate, const QMap<int, QByteArray>& images, bool fa,
                                  const QMap<int, QString>& namedInFile = {});

struct MountPdfInput {
  QString clinicName;
  int columns = 1;
  int rows = 1;
  bool fa = false;
  QString title;
  std::optional<Patient> patient;
  QString patientName;
  QList<MountPdfSlot> slots;
};

// Cell width, orientation and row heights of a mount sheet.
struct MountPdfLayout {
  double cellWidth = 0;
  bool landscape = false;
  QList<double> rowHeights;
};

// Where a prescription document reads what it prints besides the prescription.
struct RxPdfSources {
  std::function<QCoro::Task<std::optional<Patient>>(QString patientId)> patient;
  std::function<QCoro::Task<QList<PatientAlert>>(QString patientId)> alerts;
  std::function<QCoro::Task<std::optional<IntakeForm>>(QString patientId)> intake;
  std::function<QCoro::Task<std::optional<QByteArray>>(RxImage image)> attachment;
  // What the patient told in interviews and the record does not hold yet.
  std::function<QCoro::Task<QStringList>(QString patientId, bool fa)> toldAllergies;
  // A signed script: whether its signing still waits for the clinic's record
  // (noted with it, so that its take-back tells of the paper).
  std::function<QCoro::Task<bool>(QString prescriptionId)> printedBeforeKept;
};

// What a prescription document prints, gathered. A source that failed or ran
// late is marked, so the page can say it is missing rather than print nothing.
struct RxPdfData {
  QString clinicName;
  bool fa = false;
  QString patientName;
  Prescription prescription;
  std::optional<Patient> patient;
  bool alertsLoaded = true;
  // Nothing when no source gave facts (see the alert block).
  std::optional<AlertSummary> summary;
  QList<QByteArray> attachments;  // in image order
  int attachmentsMissing = 0;     // photos that could not be read
  // Signed on this device and not yet in the clinic's record: the paper says so.
  bool notYetKept = false;
};

// The clinical documents a clinic hands to patients and colleagues, in English
// or Persian (right to left), and the parts they share: page geometry, header
// with letterhead, patient, file number and date, the closing disclaimer and
// the printed names of statuses, surfaces and the chart order of teeth.
class ClinicalPdf {
 public:
  static constexpr double kMargin = 28;
  static constexpr double kPageWidth = 595.2756;
  static constexpr double kContentWidth = kPageWidth - 2 * kMargin;
  static inline const QColor kSmallGrey{97, 97, 97};
  static inline const QColor kDisclaimerGrey{117, 117, 117};
  static inline const QColor kWarningRed{198, 40, 40};
  static inline const QColor kHeaderBand{238, 238, 238};

  // A4, 28 pt margins, direction of the language.
  static std::shared_ptr<PdfDocument> newDocument(bool fa, const QString& title);

  static QString statusName(const QString& status, bool fa);
  static QString planStatusName(const QString& status, bool fa);
  static QString surfaceName(const QString& surface, int tooth, bool fa);
  static int chartOrder(int tooth, ToothNumberingSystem numbering);

  // Letterhead (when there is a clinic name or a logo), title, the line of
  // patient, file number and date, the detail blocks, then a divider.
  static PdfElementPtr header(const QString& clinicName, const QString& title, const QString& patientName, bool fa,
                              const std::optional<QString>& fileNumber, const std::optional<QByteArray>& logo,
                              const DateTime& date = DateTime::now(), const QList<PdfElementPtr>& details = {},
                              std::optional<Qt::LayoutDirection> titleDirection = std::nullopt);
  static PdfElementPtr footer(const ClinicalPdfLabels& labels);
  // A table row in visual order: reversed in Persian documents.
  static QStringList laidOut(QStringList row, bool fa);
  // A table of plain texts whose header sits on the grey band; rows in visual order.
  static PdfElementPtr table(const QStringList& header, const QList<QStringList>& rows, bool fa,
                             Qt::Alignment headerAlignment);
  // The same with printed blocks as body cells, for cells of more than one text.
  static PdfElementPtr table(const QStringList& header, const QList<QList<PdfElementPtr>>& rows, bool fa,
                             Qt::Alignment headerAlignment);

  static QString rxPatientDetails(const Patient& patient, bool fa, const DateTime& asOf);
  static QString nationalId(const QString& id, bool fa);
  static QString rxAgeLabel(const DateTime& dateOfBirth, const DateTime& asOf, bool fa);

  // Tooth chart report.
  static QCoro::Task<QString> odontogram(PdfExport& exporter, OdontogramInput input);
  static QCoro::Task<std::shared_ptr<PdfDocument>> buildOdontogramDocument(OdontogramInput input);
  static std::shared_ptr<PdfDocument> odontogramDocument(const OdontogramInput& input,
                                                         const std::optional<QByteArray>& logo);
  static QStringList chartReportHeaders(bool fa);
  static QStringList chartReportRow(const ClinicalRecord& record, ToothNumberingSystem numbering, bool fa);

  // Treatment plan. The builder first looks the patient's file number up.
  static QCoro::Task<QString> treatmentPlan(PdfExport& exporter, PatientRepository* patients,
                                            TreatmentPlanPdfInput input);
  static QCoro::Task<std::optional<QString>> patientFileNumber(PatientRepository* patients, QString patientId);
  static QCoro::Task<std::shared_ptr<PdfDocument>> buildTreatmentPlanDocument(TreatmentPlanPdfInput input,
                                                                              std::optional<QString> fileNumber);
  static std::shared_ptr<PdfDocument> treatmentPlanDocument(const TreatmentPlanPdfInput& input,
                                                            const std::optional<QString>& fileNumber,
                                                            const std::optional<QByteArray>& logo);
  static QStringList planItemHeaders(bool fa);
  // Procedures are named by the clinic's catalog in the document's language;
  // a code it lacks prints the line's description, else the code.
  static QList<QStringList> planItemRows(const QList<TreatmentPlanItem>& items, bool fa);
  static QString labelledAmount(const QString& label, bool fa, double amount);

  // Prescription. Each source is read within its limit; a failing one is left out and said so.
  static constexpr std::chrono::milliseconds kSourceLimit{3000};
  static constexpr std::chrono::milliseconds kAttachmentLimit{8000};
  static QCoro::Task<QString> prescription(PdfExport& exporter, RxPdfSources sources, QString clinicName, bool fa,
                                           QString patientName, Prescription prescription);
  static QCoro::Task<RxPdfData> gatherPrescription(RxPdfSources sources, QString clinicName, bool fa,
                                                   QString patientName, Prescription prescription);
  static std::shared_ptr<PdfDocument> prescriptionDocument(const RxPdfData& data,
                                                           const std::optional<QByteArray>& logo);
  static QStringList prescriptionHeaders(bool fa);
  // The five printed texts of a medication line in the document's language:
  // name and strength, dose, frequency, duration, quantity.
  static QStringList prescriptionRowCells(const Medication& medication, bool fa);
  // The warnings acknowledged at signing, one line each, then the reasons given.
  static QStringList rxAcknowledgementLines(const QString& medicationsJson, bool fa);
  // Radiograph report and the patient's consultation.
  static QCoro::Task<QString> radiographReport(PdfExport& exporter, RadiographReportInput input);
  static std::shared_ptr<PdfDocument> radiographReportDocument(const RadiographReportInput& input,
                                                               const std::optional<QByteArray>& logo);
  static QStringList radiographMeasurementHeaders(bool fa);
  static QCoro::Task<QString> radiographConsult(PdfExport& exporter, RadiographConsultInput input);
  static std::shared_ptr<PdfDocument> radiographConsultDocument(const RadiographConsultInput& input,
                                                                const std::optional<QByteArray>& logo);
  static QString consultLineHeading(const ConsultLine& line, bool fa);

  // Radiograph mount sheet: one page.
  static QImage uprightFilm(const QByteArray& bytes);
  static MountPdfLayout mountPdfLayout(const QMap<QPair<int, int>, double>& aspects, int columns, int rows,
                                       double captionHeight);
  static QCoro::Task<QString> radiographMount(PdfExport& exporter, MountPdfInput input);
  static std::shared_ptr<PdfDocument> radiographMountDocument(const MountPdfInput& input,
                                                              const std::optional<QByteArray>& logo);
};

}  // namespace qiv
