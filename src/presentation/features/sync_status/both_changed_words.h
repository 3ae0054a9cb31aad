#pragma once

// How a value waiting for the member's choice reads on the sync sheet: the
// columns one refused change wrote together are one choice, and each side of
// it is one act in words ("Marked no-show at 10:42"), never the row's codes
// and stamps.

#include "core/utils/date_time.h"
#include "data/sync/both_changed.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// The values waiting, as `both_changed::waiting` answers them (the oldest
// first), gathered by the change that wrote them together: the same record,
// noted at the same moment. Each choice keeps its values' order.
std::vector<std::vector<both_changed::WaitingValue>> bothChangedChoices(
    const std::vector<both_changed::WaitingValue>& values);

// One side of a choice as one act: a visit's move in the screen's words
// ("Seated in chair", its status, legacy word and arrival read as that move),
// any other column as the field and the value it was set to, an instant in
// the clinic's zone; `at`, when it was done, in the clinic's zone and the
// screen's digits ("… at 10:43", with its day when that is not today).
QString bothChangedAct(const std::vector<both_changed::WaitingValue>& choice, bool mine, bool fa,
                       const std::optional<DateTime>& at);

// The fields a choice names beside its record: those not read as a visit's
// move ("Email"; none for a status both devices changed).
// Which of the patient's records the value is of, as a change not kept names
// it (a plan's line by its procedure and tooth); empty where it names none.
QString bothChangedRecord(const both_changed::WaitingValue& value, bool fa);
// When this desk's member made her change, noted on this desk's clock, on
// the server's clock, as the other desk's is told.
DateTime bothChangedOwnMoment(const DateTime& notedAt);
QStringList bothChangedFields(const std::vector<both_changed::WaitingValue>& choice, bool fa);

// The moment of an act as the sheet says it: the clinic's time of day, with
// its day before it when that is not the clinic's today.
QString bothChangedMoment(const DateTime& at, bool fa);

}  // namespace qiv
