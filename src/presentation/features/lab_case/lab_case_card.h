#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/inventory_item.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;

namespace qiv {

class AppCard;
class LabFlaskBadge;
class ThemedLabel;

// One lab case on the lab cases page: the badge (late cases in the error
// colour), the lab, the patient, the days and the author, the notes, and a
// status picker. Tapping the card opens the case.
class LabCaseCard : public QWidget {
  Q_OBJECT
 public:
  struct View {
    LabCase labCase;
    QString patientName;
    std::optional<QString> author;  // none for a lab member or an unknown author
    DateTime now;
  };
  LabCaseCard(std::function<void(const QString& id)> onOpen,
              std::function<void(const QString& id, const QString& status)> onStatus, QWidget* parent = nullptr);

  void setView(const View& view);
  const View& view() const { return view_; }
  QComboBox* statusPicker() const { return status_; }
  LabFlaskBadge* badge() const { return badge_; }
  AppCard* card() const { return card_; }
  // The texts the card shows, top to bottom.
  QStringList lines() const;
  // The lab's and the patient's names, each one line cut with "…".
  ThemedLabel* labLabel() const { return lab_; }
  ThemedLabel* patientLabel() const { return patient_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  std::function<void(const QString&)> onOpen_;
  std::function<void(const QString&, const QString&)> onStatus_;
  View view_;
  AppCard* card_;
  LabFlaskBadge* badge_;
  ThemedLabel* lab_;
  ThemedLabel* patient_;
  ThemedLabel* sent_;
  ThemedLabel* due_;
  ThemedLabel* notes_;
  QComboBox* status_;
  bool filling_ = false;
};

// "Sent", "Received", "Seated": the statuses offered for choice, in order.
const QStringList& labStatusChoices();

}  // namespace qiv
