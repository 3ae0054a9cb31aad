#pragma once

#include "core/utils/date_time.h"
#include "data/analytics/operations_rows.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class AppCard;
class LabFlaskBadge;
class OrvaneButton;
class StatusChip;
class ThemedLabel;

// One case due back soon or late: the patient, the due day, the lab and the
// author, "N days overdue" or "Due today", and one button to mark it received.
class LabDueCard : public QWidget {
  Q_OBJECT
 public:
  struct View {
    LabCaseDue due;
    std::optional<QString> author;  // none for a lab member or an unknown author
    DateTime now;
    bool opensPatient = false;
  };
  LabDueCard(std::function<void(const QString& id)> onReceived, std::function<void(const QString& id)> onOpen,
             QWidget* parent = nullptr);
  void setView(const View& view);
  const View& view() const { return view_; }
  OrvaneButton* receivedButton() const { return received_; }
  AppCard* card() const { return card_; }
  QString titleText() const;
  QString lineText() const;
  // The patient's name and the line under it, each one line cut with "…".
  ThemedLabel* titleLabel() const { return title_; }
  ThemedLabel* lineLabel() const { return line_; }
  // The late or due-today label; empty when it has none.
  QString labelText() const;
  QColor toneColor() const { return tone_; }

  // "1 day overdue", "3 days overdue", "Due today", or nothing.
  static QString dueLabel(bool fa, int daysLate);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  std::function<void(const QString&)> onReceived_;
  std::function<void(const QString&)> onOpen_;
  View view_;
  AppCard* card_;
  LabFlaskBadge* badge_;
  ThemedLabel* title_;
  ThemedLabel* line_;
  QWidget* chipBox_;
  StatusChip* chip_ = nullptr;
  OrvaneButton* received_;
  QColor tone_;
  QString label_;
};

}  // namespace qiv
