#pragma once

#include <QImage>

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/clinical_record.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class PdfDocument;

struct ChartPdfInput {
  QString patientName;
  std::optional<QString> fileNumber;
  std::vector<ClinicalRecord> findings;  // as shown on the chart
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  bool primary = false;
  bool fa = false;
  std::optional<QString> viewedDay;  // the day's text when a past day is exported
  std::optional<QByteArray> logo;
  std::optional<QString> clinicName;
};

// The arches as printed: the findings on white at three times their natural
// size, so the print stays sharp; the primary arches when `primary`.
QImage printedArches(const std::vector<ClinicalRecord>& findings, ToothNumberingSystem numbering, bool fa,
                     bool primary);

// The printable chart: the letterhead, the arches as drawn on screen and every
// finding as a line of text, tooth by tooth.
std::shared_ptr<PdfDocument> chartPdfDocument(const ChartPdfInput& input);

}  // namespace qiv
