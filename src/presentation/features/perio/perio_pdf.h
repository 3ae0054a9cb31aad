#pragma once

#include "core/utils/date_time.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/perio.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace qiv {

class PdfDocument;
class PdfExport;

// One periodontal exam as a document: letterhead, patient and exam lines,
// the summary line, and a table per arch with a row per measured tooth
// (depths with "*" where a site bled, attachment levels, grades). A Persian
// document runs right to left with Persian digits.
struct PerioPdfInput {
  DateTime examDate;
  bool fa = false;
  std::optional<QString> fileNumber;
  QString patientName;
  QString summaryLine;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  QList<PerioMeasurement> measurements;
};

class PerioPdf {
 public:
  // Builds the document and hands it to the export as "perio-<date>.pdf".
  static QCoro::Task<QString> present(PdfExport& exporter, PerioPdfInput input);
  static std::shared_ptr<PdfDocument> buildDocument(const PerioPdfInput& input, const std::optional<QByteArray>& logo);

  // The measurements by arch in print order: the permanent teeth of the arch
  // from the patient's right to left, then its primary teeth; a later
  // measurement of a tooth replaces an earlier one, other numbers are left out.
  static std::pair<QList<PerioMeasurement>, QList<PerioMeasurement>> archesOf(const QList<PerioMeasurement>& teeth);
  // The six cells of an arch table's header and of a tooth's row, in reading
  // order (a Persian table is laid out reversed).
  static QStringList headers(bool fa, bool upper);
  static QStringList row(const PerioMeasurement& tooth, ToothNumberingSystem numbering, bool fa);
};

}  // namespace qiv
