#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/follow_ups/follow_up_list_rules.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct FollowUp;
enum class AppIconKind;

// The words every follow-up screen uses for a follow-up, in English or
// Persian; `fa` is the screen's language. Stored codes stay English and are
// labelled only when shown.

QString followUpKindLabel(bool fa, const QString& kindCode);
AppIconKind followUpKindIcon(const QString& kindCode);
// Why the follow-up exists, in one sentence, as of the clinic's day of `now`.
QString followUpReason(bool fa, const FollowUp& followUp, const DateTime& now);
// The first treatment item and how many more; empty when the first says
// nothing.
QString followUpItems(bool fa, const Json& items);
// "Worth <amount>" of accepted treatment, only where money may be shown.
std::optional<QString> followUpValue(bool fa, const FollowUp& followUp, bool moneyAllowed);
QString closeReasonLabel(bool fa, const std::optional<QString>& code);
// The close reasons staff pick from, in the close sheet's order.
const QList<QString>& pickableCloseReasons();
QString callOutcomeLabel(bool fa, CallOutcome outcome);
// The outcomes a call on a follow-up of this kind may have; none for a kind
// that is not called about.
QList<CallOutcome> callOutcomesFor(const QString& kindCode);
// "Done", "Its time passed" or "Closed: " and the reason.
QString followUpFinishedLabel(bool fa, const FollowUp& followUp);
// A count in the language's digits.
QString followUpCount(bool fa, qint64 n);

}  // namespace qiv
