#pragma once

// The care sheet the patient takes home after a visit: what to do, what to
// expect and when to call the clinic, on one A5 flow in the patient's
// language under the clinic's letterhead.

#include "core/utils/date_time.h"
#include "domain/wrapup/care_templates.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;

// "Patient sheet · <the visit's day>" in the sheet's language.
QString wrapupSheetHeading(const DateTime& visitTime, bool fa);
// The sheet laid out (each line under its kind's group, `careSheetKind`) with the logo given
// (none: left out), headed by the patient's name when it is given.
std::shared_ptr<PdfDocument> wrapupSheetDocument(const DateTime& visitTime, bool fa, const QList<CareSheetLine>& lines,
                                                 const std::optional<QByteArray>& logo,
                                                 const QString& patientName = {});
// The same, with the clinic's logo for documents fetched first.
QCoro::Task<std::shared_ptr<PdfDocument>> buildWrapupSheetPdf(DateTime visitTime, bool fa, QList<CareSheetLine> lines,
                                                              QString patientName = {});

}  // namespace qiv
