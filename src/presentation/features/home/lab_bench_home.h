#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/patient.h"

#include <QHash>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class OrvaneGreetingHeader;
class OrvaneSectionCard;
class ThemedLabel;

// The home of lab members: a greeting, the way to all lab cases, the counts
// of the bench (active, due today, overdue) and its queue in working order,
// kept live from the lab case store and the patient names and looked at
// again every minute, so that the day's marks turn over at the clinic's
// midnight. Without a lab case store the bench says so instead of showing
// counts or an empty queue that would look real.
class LabBenchHome : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QString& route)> navigate;
    std::function<bool(const QString& route)> allowsLocation;
    std::function<QString()> greetingName;
    // The live active lab cases and patients; none: not available on this device.
    std::function<std::unique_ptr<ValueWatch<QList<LabCase>>>()> watchLabCases;
    std::function<std::unique_ptr<ValueWatch<QList<Patient>>>()> watchPatients;
  };
  explicit LabBenchHome(Actions actions, QWidget* parent = nullptr);
  void refresh();
  OrvaneGreetingHeader* greeting() const { return greeting_; }
  OrvaneButton* allCases() const { return allCases_; }
  ThemedLabel* notice() const { return notice_; }
  // The counts shown (active, due today, overdue); none while not available or loading.
  std::optional<QList<int>> counts() const;
  // The queue's rows as shown: lab, patient, due line and status, one text each.
  QStringList rowTexts() const;
  // The widget of the counts, for pictures and probes.
  QWidget* countsCard() const { return countsCard_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void start();
  void renderQueue();

  Actions actions_;
  OrvaneGreetingHeader* greeting_;
  OrvaneButton* allCases_;
  OrvaneSectionCard* queue_;
  ThemedLabel* notice_;
  QWidget* countsCard_ = nullptr;
  QList<ThemedLabel*> countValues_;
  QList<ThemedLabel*> countLabels_;
  QVBoxLayout* rows_ = nullptr;
  std::unique_ptr<ValueWatch<QList<LabCase>>> cases_;
  std::unique_ptr<ValueWatch<QList<Patient>>> patients_;
  std::optional<QHash<QString, QString>> names_;
  QTimer minute_;
};

}  // namespace qiv
