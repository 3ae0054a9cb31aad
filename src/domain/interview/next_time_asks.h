#pragma once

// Questions a dentist leaves for the patient's next interview: from the
// interview report (the store's InterviewChangeSets::nextVisitQuestion), from
// a signed visit record's asks, or from the visit notes. An ask stays open until it is answered, or until the same
// question is answered after it was left; of several open ones alike only the oldest is asked.

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/interview_records.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

struct NextChecksBook;

// A question the dentist leaves from the report for the patient's next
// interview, the text trimmed; recorded, created and changed at `at`.
InterviewItem nextTimeQuestion(const QString& id, const Interview& interview, const DateTime& at, const QString& text);

// The asks still open, oldest first.
std::vector<NextAsk> openAsks(const std::vector<InterviewItem>& items, const QList<ClinicalEntry>& signedRows = {},
                              const QList<VisitNote>& stream = {});
// Asks that stand for a chair check, worded as the book asks it.
std::vector<NextAsk> withCheckWords(const std::vector<NextAsk>& asks, const std::optional<NextChecksBook>& book,
                                    bool fa);
// The ask an answer's attr ("next.ask.<id>") answers.
std::optional<QString> nextAskIdOf(const QString& attr);
// Questions alike whatever their case, end marks, spacing, half-spaces and
// Arabic letter forms.
QString askKey(const QString& text);

}  // namespace qiv
