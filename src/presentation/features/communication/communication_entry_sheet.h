#pragma once

#include "domain/entities/reminder.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;

namespace qiv {

class OrvaneButton;

// What the entry sheet asks its opener to do.
enum class CommunicationEntryAction { openPatient };

// One logged message in full: subject, channel and outcome, patient, date
// and time, author, and the body line by line, each line in its own direction.
class CommunicationEntrySheet : public QWidget {
  Q_OBJECT
 public:
  // `staffName`: the author's name when known.
  CommunicationEntrySheet(const CommunicationEntry& entry, bool showPatient, bool canOpenPatient,
                          std::optional<QString> staffName, QWidget* parent = nullptr);

  QLabel* subject() const { return subject_; }
  QList<QLabel*> bodyLines() const { return lines_; }
  OrvaneButton* openPatientButton() const { return open_; }
  OrvaneButton* closeButton() const { return close_; }

 Q_SIGNALS:
  // The sheet closes with the answer, or with none.
  void answered(std::optional<CommunicationEntryAction> action);

 private:
  QLabel* subject_;
  QList<QLabel*> lines_;
  OrvaneButton* open_ = nullptr;
  OrvaneButton* close_;
};

// Opens the sheet over `parent`'s window as a modal bottom sheet at most 680
// wide; completes with its answer, none when dismissed.
QCoro::Task<std::optional<CommunicationEntryAction>> showCommunicationEntrySheet(QWidget* parent, bool canOpenPatient,
                                                                                 CommunicationEntry entry,
                                                                                 bool showPatient);

}  // namespace qiv
