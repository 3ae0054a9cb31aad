#pragma once

#include "domain/appointments/gap_fill.h"
#include "domain/appointments/visit_rules.h"
#include "presentation/features/calendar/appointment_form_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class AppointmentRequestRepository;
class EmptyState;
class GlassSheet;
class OperationsService;

// What the free-slot sheet reads and opens, from the composition root.
struct GapFillServices {
  OperationsService* operations = nullptr;
  AppointmentRequestRepository* requests = nullptr;
  std::function<QWidget*(AppointmentFormInputs)> form;
  // An instant (the system's when absent).
  std::function<DateTime()> clock;
};

// The free-slot sheet's content: the usable rest of a freed slot and the
// waiting and overdue patients ranked for it, each offered the slot through
// the booking form.
class GapFillPanel : public QWidget {
  Q_OBJECT
 public:
  GapFillPanel(GapFillServices services, int minutes, QString operatoryId, DateTime start, GlassSheet* sheet,
               QWidget* parent = nullptr);

  // What the body shows: "loading", "passed", "empty", "error" or "list".
  QString shown() const;
  QString title() const;
  QString subtitle() const;
  const QList<GapFillCandidate>& candidates() const { return candidates_; }
  const std::optional<HeldSpan>& remaining() const { return remaining_; }
  // The offer buttons of the rows built so far, in rank order.
  QList<QWidget*> offerButtons() const;
  // Rows are built this many at a time, more as the list is scrolled down.
  static constexpr int kRowBatch = 30;
  QStringList rowTexts(int row) const;

  QCoro::Task<> reload();
  QCoro::Task<> offer(GapFillCandidate candidate);

  static QString overdueText(int days, bool fa);

 Q_SIGNALS:
  void loaded();

 private:
  std::optional<HeldSpan> remainingNow() const;
  void refreshHeader();
  void showCandidates();
  void buildRows(int count);

  GapFillServices services_;
  int minutes_;
  QString operatoryId_;
  DateTime start_;
  QPointer<GlassSheet> sheet_;
  std::optional<HeldSpan> remaining_;
  QList<GapFillCandidate> candidates_;
  quint64 generation_ = 0;
  QLabel* title_;
  QLabel* subtitle_;
  QStackedWidget* body_;
  EmptyState* passed_;
  EmptyState* empty_;
  EmptyState* error_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* rows_;
  int built_ = 0;
};

// Opens the free-slot sheet for a slot's length in minutes, its chair and its start; completes when it closes.
QCoro::Task<> showGapFillSheet(QWidget* context, GapFillServices services, int minutes, QString operatoryId,
                               DateTime start);

}  // namespace qiv
