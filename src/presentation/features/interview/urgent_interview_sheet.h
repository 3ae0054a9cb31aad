#pragma once

// What an urgent pre-visit interview asks of a member who may not read its
// report (the front desk): who, since when, and to fetch the dentist, in
// the words of its alert. A new interview is offered only from here, under
// those words, to whoever may run one.

#include "core/utils/date_time.h"
#include "domain/interview/urgency_reason.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

enum class UrgentInterviewAnswer { startNew };

class UrgentInterviewSheet : public QWidget {
  Q_OBJECT
 public:
  struct Input {
    UrgencyTier tier = UrgencyTier::emergency;
    QString patientName;
    std::optional<DateTime> startedAt;
    bool mayStartNew = false;
  };
  explicit UrgentInterviewSheet(Input input, QWidget* parent = nullptr);

  QString titleText() const;
  QString toldText() const;
  // The way to a new interview; none for a member who may not run one.
  OrvaneButton* startNewButton() const { return startNew_; }

 Q_SIGNALS:
  void answered(UrgentInterviewAnswer answer);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();

  Input in_;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* told_ = nullptr;
  ThemedLabel* note_ = nullptr;
  OrvaneButton* startNew_ = nullptr;
};

// The sheet over `parent`, open until closed or answered.
QCoro::Task<std::optional<UrgentInterviewAnswer>> showUrgentInterviewSheet(QWidget* parent,
                                                                           UrgentInterviewSheet::Input input);

// The sheet shown now, if any (for tests).
UrgentInterviewSheet* openUrgentInterviewSheet();

}  // namespace qiv
