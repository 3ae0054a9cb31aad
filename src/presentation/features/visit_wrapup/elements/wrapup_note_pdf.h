#pragma once

// The signed visit note on paper: what its review page shows, the rows under
// their problems and then those of the patient and the visit, each with who
// wrote it, under the clinic's letterhead and in the language of the screen
// it was asked from.

#include "core/utils/date_time.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;

struct SignedNotePaper {
  struct Line {
    QString kind;  // the row's kind as the page names it
    QString text;
    QString author;  // empty when the team's roster does not know the writer
  };
  struct Group {
    QString title;
    QList<Line> lines;
  };
  QString patientName;
  DateTime visitTime;
  QString signer;  // empty when unknown
  std::optional<DateTime> signedAt;
  QList<Group> groups;
};

// "Visit note · <the visit's day>" in the paper's language.
QString signedNoteHeading(const DateTime& visitTime, bool fa);
std::shared_ptr<PdfDocument> signedNoteDocument(const SignedNotePaper& paper, bool fa,
                                                const std::optional<QByteArray>& logo);
// The same, with the clinic's logo for documents fetched first.
QCoro::Task<std::shared_ptr<PdfDocument>> buildSignedNotePdf(SignedNotePaper paper, bool fa);

}  // namespace qiv
