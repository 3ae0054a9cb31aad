#pragma once

// How every sync view words and colours the same state: the headline label,
// the rail pill's short label, the age of the last sync, rounded spans, the
// progress of a running cycle and the plain-language error. Counts use the
// interface language's digits; English has a singular form, Persian one form.

#include "data/sync/sync_snapshot.h"
#include "data/sync/take_backs.h"
#include "presentation/features/sync_status/sync_icons.h"
#include "presentation/features/sync_status/sync_status_model.h"
#include "uikit/theme/orvane_colors.h"

#include <QString>
#include <functional>
#include <optional>

namespace qiv {

class AppLocalizations;

// The colour role and icon of a headline.
struct SyncLook {
  QColor OrvaneColors::*color;
  SyncIcon icon;
};

QString syncHeadlineLabel(const AppLocalizations& t, SyncHeadline headline, const SyncSnapshot& snapshot);
QString syncRailLabel(const AppLocalizations& t, SyncHeadline headline, const SyncSnapshot& snapshot);
// The name a person reads a column by ("Email" for a patient's "email"); a
// column without one is read by its own name.
QString syncFieldLabel(bool fa, const QString& table, const QString& column);
// "1 value changed on two devices": values waiting for the member's choice.
QString syncBothChangedText(const AppLocalizations& t, int count);
// "N changes were not kept", and one change's line: what the member did
// (`act`) and what stands now (`cause`), as data/sync/take_backs.h codes them.
QString syncTakenBackText(const AppLocalizations& t, int count);
QString syncTakenBackLine(bool fa, const QString& act, const QString& cause);
// What this device kept of her typing with it (`kept`, as take_backs codes
// it) and what her note said (`words`): the sentences after the line, empty
// when nothing was typed.
QString syncTakenBackKept(bool fa, const QString& kept, const QString& words);
// Which of the patient's records it was: a plan line's procedure, named as
// the plan names it, and its tooth; a script's drugs. Empty when nothing
// tells it apart.
QString syncTakenBackRecord(bool fa, const take_backs::TakenBack& change);
// What she typed that was not kept, each value as its field shows it, and a
// paper printed from it: the sentences after the line, empty when neither.
// A column's value as the sync sheet tells it: a fee as money, else as the
// fields read it, in the screen's digits.
QString syncFieldValueText(bool fa, const QString& column, const Json& value);
QString syncTakenBackTyped(bool fa, const take_backs::TakenBack& change);
// Why the server holds back this device's changes, in the member's words.
QString syncHeldExplanation(const AppLocalizations& t, HeldCause cause);
// The rail label as it fits `room` (measured by `widthOf`): its state alone
// ("Synced") when the detail after " · " (or "؛ ") does not fit, cut with an
// ellipsis only when even that does not; never cut mid-word unmarked.
QString fittedRailLabel(const QString& label, int room, const std::function<int(const QString&)>& widthOf);
SyncLook syncHeadlineLook(SyncHeadline headline);
QString syncAgeLabel(const AppLocalizations& t, const SyncAge& age);
QString syncSpanLabel(const AppLocalizations& t, Micros duration);
// "Uploading 3 of 9 changes", else "2 of 7 tables"; none when neither is known.
std::optional<QString> syncProgressText(const AppLocalizations& t, const SyncSnapshot& snapshot);
// The first download's count: the rows received so far, then the tables
// done when known ("1,204 records received · 3 of 9 tables"); none before
// the first row arrives.
std::optional<QString> syncRowsReceivedText(const AppLocalizations& t, const SyncSnapshot& s);
QString syncErrorPlain(const AppLocalizations& t, SyncErrorKind kind);
// Files held back because the clinic's cloud storage is full: the sheet's
// full sentence, or the short form of the headline and the rail.
QString syncStorageFullText(const AppLocalizations& t, bool shortForm);
// The banner's text for its kind.
QString syncBannerText(const AppLocalizations& t, SyncBannerKind kind, const SyncSnapshot& snapshot);
// The text under the sheet's headline.
QString syncExplanation(const AppLocalizations& t, SyncHeadline headline, const SyncSnapshot& snapshot,
                        const DateTime& now);

}  // namespace qiv
