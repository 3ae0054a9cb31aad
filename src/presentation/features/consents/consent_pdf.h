#pragma once

#include "domain/charting/tooth_chart.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/consent.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class ClinicalRecordRepository;
class ObjectFileStore;
class PatientRepository;
class PdfDocument;
class PdfExport;

// The chart pictures of a signed treatment consent: as it stood at signing,
// and with its pending work done. `drawFailed` when drawing failed.
struct ConsentChart {
  std::optional<QByteArray> atSigning;
  std::optional<QByteArray> afterTreatment;
  bool drawFailed = false;
  bool operator==(const ConsentChart&) const = default;
};

// What a consent document prints besides the consent.
struct ConsentPdfInput {
  Consent consent;
  bool fa = false;
  QString patientName;
  std::optional<QString> fileNumber;
  std::optional<QString> clinicName;
  std::optional<QByteArray> logo;
  std::optional<QByteArray> signature;  // PNG, or none when it could not be had
  ConsentChart chart;
};

// Where the consent document reads what it prints. A missing source leaves
// its part out (no patient lines, the signature note, no chart).
struct ConsentPdfSources {
  PatientRepository* patients = nullptr;
  ClinicalRecordRepository* chart = nullptr;
  ObjectFileStore* files = nullptr;
  std::function<ToothNumberingSystem()> numbering;
  std::function<std::optional<QString>()> clinicName;
  std::function<QCoro::Task<std::optional<QByteArray>>()> logo;
};

// The printed consent: letterhead, title, patient and file number, for a
// signed treatment consent the chart as it stood when it was signed (and
// after the planned work), the signed text, who signed and when, and the
// signature.
class ConsentPdf {
 public:
  static constexpr std::chrono::milliseconds kSignatureLimit{6000};

  // Saves the document under the stem "consent" and opens it; answers the path.
  static QCoro::Task<QString> generate(PdfExport& exporter, ConsentPdfSources sources, Consent consent, bool fa);
  // Gathers the inputs side by side; every source fails on its own.
  static QCoro::Task<ConsentPdfInput> prepare(ConsentPdfSources sources, Consent consent, bool fa);
  static std::shared_ptr<PdfDocument> buildDocument(const ConsentPdfInput& input);

  // The findings on the chart at the moment the consent was signed; none
  // unless it is a signed treatment consent.
  static std::optional<std::vector<ClinicalRecord>> chartAtSigning(const Consent& consent,
                                                                   const std::vector<ChartedRecord>& history);
  // The chart pictures of the consent from the patient's chart history.
  static ConsentChart chartOf(const Consent& consent, const std::vector<ChartedRecord>& history,
                              ToothNumberingSystem numbering);
  // PNG of the 3D chart with the findings drawn, without tooth numbers;
  // throws when it cannot be drawn.
  static QByteArray renderChart(const std::vector<ClinicalRecord>& findings, ToothNumberingSystem numbering);
};

}  // namespace qiv
