#pragma once

// The flow board's two questions: the sheet that sets any visit status or
// patient answer of one visit, and the question before checking in a patient
// who said they can't come. Both only ask; the page writes the choice.

#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class QAbstractButton;

namespace qiv {

class GlassSheet;

struct BoardStatusChoice {
  bool isVisit = false;
  QString value;

  friend bool operator==(const BoardStatusChoice&, const BoardStatusChoice&) = default;
};

class BoardStatusSheet : public QWidget {
  Q_OBJECT
 public:
  // `statusBy` words who marked the status ("by you"); none: no such line.
  BoardStatusSheet(const Appointment& appointment, std::optional<QString> statusBy, GlassSheet* sheet,
                   QWidget* parent = nullptr);

  static const QStringList& visitChoices();
  static const QStringList& answerChoices();
  QAbstractButton* visitChip(const QString& status) const;
  QAbstractButton* answerChip(const QString& answer) const;
  QString summary() const;
  // The "marked by" line; empty when there is none.
  QString byLine() const;
  void choose(const BoardStatusChoice& choice);

 private:
  GlassSheet* sheet_;
  QString summary_;
  QString byLine_;
  QHash<QString, QAbstractButton*> visit_;
  QHash<QString, QAbstractButton*> answer_;
};

// None when the sheet was dismissed.
QCoro::Task<std::optional<BoardStatusChoice>> showBoardStatusSheet(QWidget* context, Appointment appointment,
                                                                   std::optional<QString> statusBy);

// Yes only when the user chose to check the patient in.
QCoro::Task<bool> confirmDeclinedCheckIn(QWidget* context, QString patientName);

}  // namespace qiv
