#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <vector>

namespace qiv {

class AppLocalizations;
struct InterviewTurn;
struct QaEvent;

// The line an event of the transcript reads as.
QString qaEventText(const AppLocalizations& t, const QaEvent& event);

// Everything one interview showed the patient and what the patient answered,
// from its turns as they were when the sheet opened: each page with its
// answers (a corrected one struck through), the engine's working note on its
// own pages, what happened along the way and the answered read-back.
class QaSheet : public QWidget {
  Q_OBJECT
 public:
  QaSheet(const std::vector<InterviewTurn>& turns, QWidget* context, QWidget* parent = nullptr);
};

// Completes when the sheet is closed.
QCoro::Task<> showQaSheet(QWidget* context, std::vector<InterviewTurn> turns);

}  // namespace qiv
