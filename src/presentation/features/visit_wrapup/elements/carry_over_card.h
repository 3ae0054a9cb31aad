#pragma once

// What connects other screens to a visit's wrap-up: the carry-over card
// (what an earlier visit left for this one; a tap opens that visit's
// wrap-up) and the interview report's link that loads the carry-over of the
// interview's visit.

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/wrapup_facts.h"
#include "uikit/layout/queued_once.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qiv {

class VisitWrapupRepository;

// What the links read and open through, from the composition root.
struct WrapupLinkDeps {
  VisitWrapupRepository* wrapups = nullptr;  // none: this build keeps no wrap-ups
  // The member may see the wrap-up ("patients.wrapup").
  std::function<bool()> maySee;
  std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
  std::function<DateTime()> now;

  bool allowed() const { return wrapups && (!maySee || maySee()); }
};

// What carries into the visit of `appointmentId` from the records kept
// (those before `before`, all without it); none when nothing carries or the
// visit is signed. Without `counts` no unsigned visit counts as held.
QCoro::Task<std::optional<CarryOver>> loadCarryOver(VisitWrapupRepository& repo, QList<VisitRecord> records,
                                                    std::optional<QString> appointmentId,
                                                    std::optional<DateTime> before = std::nullopt,
                                                    VisitHeld counts = {});
// Whether a record's visit took place, by its appointment among the patient's.
VisitHeld visitHeldBy(const QList<Appointment>& appointments, const DateTime& now);

class CarryOverCard : public QWidget {
  Q_OBJECT

 public:
  CarryOverCard(QString patientId, CarryOver carry, QWidget* parent = nullptr);
  const CarryOver& carry() const { return carry_; }
  // The lines as shown, the title first.
  QStringList lines() const;
  void open();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  QString patientId_;
  CarryOver carry_;
  // The lines are made again, never while the sweep of a new language or
  // theme still holds them.
  QueuedOnce renderLater_;
  QWidget* body_ = nullptr;
  QVBoxLayout* column_;
};

// The carry-over of one appointment's visit, kept current with the
// patient's records: on the interview report from the records before the
// interview began, counting a later visit that took place but is not signed
// yet; on the patient's today card from all records, signed ones only.
class CarryOverLink : public QWidget {
  Q_OBJECT

 public:
  CarryOverLink(const WrapupLinkDeps& deps, QString patientId, std::optional<QString> appointmentId,
                std::optional<DateTime> before, bool heldVisits, QWidget* parent = nullptr);
  const std::optional<QString>& appointmentId() const { return appointmentId_; }
  ~CarryOverLink() override;
  CarryOverCard* card() const { return card_; }

 Q_SIGNALS:
  void loaded();

 private:
  QCoro::Task<> reload(QList<VisitRecord> records);

  const WrapupLinkDeps& deps_;
  QString patientId_;
  std::optional<QString> appointmentId_;
  std::optional<DateTime> before_;
  bool heldVisits_;
  std::unique_ptr<ValueWatch<QList<VisitRecord>>> records_;
  CarryOverCard* card_ = nullptr;
  int loads_ = 0;
};

}  // namespace qiv
