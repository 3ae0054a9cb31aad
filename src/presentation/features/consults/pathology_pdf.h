#pragma once

// The pathology consult as a document to hand a colleague: the case flattened
// into typed blocks (what is printed and what is left out), then laid out on
// A4 under the clinic's letterhead with the pictures this device keeps and the
// AI disclaimer, in English or in Persian.

#include "domain/entities/consult_case.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;

enum class PathologyPdfBlockKind { heading, labelled, bullet, text };

struct PathologyPdfBlock {
  PathologyPdfBlockKind kind = PathologyPdfBlockKind::text;
  QString text;
  std::optional<QString> label;  // labelled blocks only

  // "label: text" for a labelled block, the text alone otherwise.
  QString toString() const { return label ? *label + QStringLiteral(": ") + text : text; }
  friend bool operator==(const PathologyPdfBlock&, const PathologyPdfBlock&) = default;
};

// The header rows (patient, date, age, sex, reason, notes; blank ones left
// out) and the report's body in the document's language.
QList<PathologyPdfBlock> pathologyPdfBlocks(const PathologyCase& consult, bool isFa,
                                            const std::optional<QString>& patientName);

// The age as the document shows it: "42", "42 years" or "42 year" read as the
// number alone (Persian digits in Persian); other text trimmed; none for none.
std::optional<QString> pathologyPdfAge(const std::optional<QString>& age, bool isFa);

// A picture of the case as the document holds it: the caption and the file's
// bytes. Only a picture this device keeps (its own consult_images file) is
// read; any other path, a URL, a missing or oversized file gives none.
struct PathologyPdfPicture {
  QByteArray bytes;
  QString caption;
};
QList<PathologyPdfPicture> pathologyPdfPictures(const PathologyCase& consult, bool isFa);

// Lays the document out: letterhead with `logo`, the title, the header rows in
// 10 pt, the thumbnails (72 pt squares, cut from the middle of each picture)
// and the disclaimer, then the body.
std::shared_ptr<PdfDocument> pathologyReportDocument(const PathologyCase& consult, bool isFa,
                                                     const std::optional<QString>& patientName,
                                                     const QList<PathologyPdfPicture>& pictures,
                                                     const std::optional<QByteArray>& logo);

// The whole build: the logo, the pictures read off the event loop, the layout.
QCoro::Task<std::shared_ptr<PdfDocument>> buildPathologyReportPdf(PathologyCase consult, bool isFa,
                                                                  std::optional<QString> patientName);

// "pathology_report_<id>" with the id reduced to A-Z, a-z, 0-9, "_" and "-": a
// case id comes from sync and may hold any text.
QString pathologyPdfFileStem(const QString& caseId);

}  // namespace qiv
