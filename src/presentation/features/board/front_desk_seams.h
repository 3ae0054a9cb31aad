#pragma once

// What the flow board, the calendar and the today page use of features that
// come later: the end-of-visit sheet and the follow-up chip. One object in the
// service registry; each member is empty until its feature fills it, and an
// empty one shows nothing. (A visit's interview badge and wrap-up chip come
// through the day watchers, day_interviews.h and day_wrapups.h.)

#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

struct EndOfVisitRequest {
  QString appointmentId;
  QString previousStatus;
  QString patientId;
  QString newStatus;
  // Takes the step back; none when the change has no undo.
  std::function<void()> undo;
};

// A chip another feature puts on a visit or a patient: a status pill with its
// label, colour and icon, and what a tap on it opens. The board paints it on
// its cards; two chips are the same when they look the same and both do or
// do not open something.
struct FrontDeskChip {
  QString label;
  QColor color;
  AppIconKind icon = AppIconKind::info;
  std::function<void()> onTap;
  // What a tap does, for assistive technology.
  QString hint{};
  friend bool operator==(const FrontDeskChip& a, const FrontDeskChip& b) {
    return a.label == b.label && a.color == b.color && a.icon == b.icon && bool(a.onTap) == bool(b.onTap);
  }
};

struct FrontDeskSeams {
  // Offers the next steps when a change ends a visit; `root` is the window
  // that outlives the page.
  std::function<void(QWidget* root, const EndOfVisitRequest& request)> endOfVisit;
  // The patient's follow-up chip.
  std::function<std::optional<FrontDeskChip>(const QString& patientId)> followUpChip;
};

// The notices of a status change that found the visit gone or moved on.
struct FrontDeskNotices {
  static QString deleted(bool fa) {
    return fa ? QStringLiteral("این نوبت حذف شده است. چیزی تغییر نکرد.")
              : QStringLiteral("This visit has been deleted. Nothing was changed.");
  }
  static QString changed(bool fa) {
    return fa ? QStringLiteral("این نوبت در این فاصله تغییر کرده است. چیزی تغییر نکرد.")
              : QStringLiteral("This visit has changed since. Nothing was changed.");
  }
  static QString notUndone(bool fa) {
    return fa ? QStringLiteral("واگرد نشد؛ این نوبت در این فاصله تغییر کرده است")
              : QStringLiteral("Not undone: this visit has changed since");
  }
  // A question answered after the visit was moved on: `label`, its status now, in the screen's words.
  static QString movedOn(const QString& label, bool fa) {
    return fa ? QStringLiteral("وضعیت این نوبت در این فاصله «") + label + QStringLiteral("» شده است. چیزی تغییر نکرد.")
              : QStringLiteral("This visit has moved on to “") + label +
                    QStringLiteral("” since. Nothing was changed.");
  }
  // An undo refused because the status (`label`, as it is now) moved on since.
  static QString notUndoneMovedOn(const QString& label, bool fa) {
    return fa ? QStringLiteral("واگرد نشد؛ وضعیت این نوبت اکنون «") + label + QStringLiteral("» است.")
              : QStringLiteral("Not undone: this visit is now “") + label + QStringLiteral("”.");
  }
  // An undo refused because the visit's note was changed since.
  static QString notUndoneNote(bool fa) {
    return fa ? QStringLiteral("واگرد نشد؛ یادداشت این نوبت در این فاصله تغییر کرده است.")
              : QStringLiteral("Not undone: this visit's note has changed since.");
  }
};

}  // namespace qiv
