#pragma once

#include "domain/entities/alert.h"
#include "domain/interview/urgency_reason.h"
#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;
struct OrvaneColors;

// What people read of an alert, in the language of the localizations given:
// its title (never empty), its body (may be empty), the label of its action,
// its severity's label and colours, its kind's name and icon, and the body
// of the desktop notification that announces new alerts. Pure. Names,
// reasons and excerpts stand between directional isolates so a Latin name
// in a Persian sentence (or the reverse) keeps its own direction; money,
// dates and counts do not. Dates are the clinic's calendar days; "today"
// is the clinic's.
QString alertTitle(const AppLocalizations& localizations, const Alert& alert);
// `told`: the member may not open the alert's own surface and is told what
// to do instead (AlertView::toldIds); the action opens the told-on surface.
QString alertBody(const AppLocalizations& localizations, const Alert& alert, bool told = false);
QString alertAction(const AppLocalizations& localizations, const Alert& alert, bool told = false);
QString alertSeverityLabel(const AppLocalizations& localizations, AlertSeverity severity);
QString alertKindName(const AppLocalizations& localizations, AlertKind kind);
// One alert that is not about a person: its title; otherwise only how many
// are new, so no patient's name shows on the desktop.
QString alertNotificationBody(const AppLocalizations& localizations, const QList<Alert>& alerts);

// An urgent pre-visit interview's title by its tier, and what a member who
// may not read its report is told: the patient, the time, to fetch the dentist.
QString urgentInterviewTitle(const AppLocalizations& localizations, UrgencyTier tier);
QString urgentInterviewToldText(const AppLocalizations& localizations, UrgencyTier tier, const QString& patientName,
                                const std::optional<DateTime>& at);

struct AlertTone {
  QColor foreground;
  QColor background;
};
AlertTone alertTone(const OrvaneColors& colors, AlertSeverity severity);
AppIconKind alertKindIcon(AlertKind kind);

}  // namespace qiv
