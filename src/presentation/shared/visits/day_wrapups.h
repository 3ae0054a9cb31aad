#pragma once

// The wrap-up records of a set of visits, keyed by appointment id, for a day
// view's visit cards. The records belong to the wrap-up feature: it registers
// a `VisitWrapups` when it is built. Until then the watcher says it is not
// available and keeps its empty value, so a day view shows no wrap-up chip
// rather than an empty answer that looks real.

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/wrapup_chip.h"
#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace qiv {

// What a day view shows of a visit's wrap-up: its state, a short label with
// its icon, in its colour.
struct WrapupChipLook {
  QString label;
  std::optional<QColor> colour;
  WrapupChipState state = WrapupChipState::start;
  AppIconKind icon = AppIconKind::add;
  bool operator==(const WrapupChipLook&) const = default;
};

// What the wrap-up feature gives day views.
class VisitWrapups {
 public:
  virtual ~VisitWrapups() = default;
  // The wrap-up records of these visits (each under its deterministic id), as they change.
  virtual std::unique_ptr<ValueWatch<QList<VisitRecord>>> watchRecordsForVisits(QStringList appointmentIds) = 0;
  // The chip of a visit: its record (none when it has none); none when nothing is to show.
  virtual std::optional<WrapupChipLook> chipFor(const Appointment& appointment,
                                                const std::optional<VisitRecord>& record, bool fa) const = 0;
  // Opens the visit's wrap-up over `context` (its chip was tapped).
  virtual void open(QWidget* context, const Appointment& appointment) = 0;
};

// The wrap-up records of the visits last watched, by appointment id.
class DayWrapups : public QObject {
  Q_OBJECT
 public:
  // `source` none: the wrap-up feature is not there yet.
  explicit DayWrapups(VisitWrapups* source, QObject* parent = nullptr);

  bool available() const { return source_ != nullptr; }
  const QHash<QString, VisitRecord>& value() const { return value_; }
  const QSet<QString>& watched() const { return ids_; }
  bool watching() const { return watch_ != nullptr; }
  // Watches these visits (their order does not count); the same set keeps its
  // watch, no visits empty the value at once.
  void watch(const QStringList& appointmentIds);
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  VisitWrapups* source_;
  QSet<QString> ids_;
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> watch_;
  QHash<QString, VisitRecord> value_;
};

}  // namespace qiv
