#pragma once

#include "presentation/features/navigation/command_palette_model.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <functional>

class QLineEdit;
class QListWidget;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

// What the palette dialog needs besides its state holder's services.
struct CommandPaletteOptions {
  CommandPaletteServices model;
  // The quick actions it runs on a focused patient; none: not offered.
  std::function<QCoro::Task<bool>(QWidget* context, QString patientId)> takePayment;
  std::function<QCoro::Task<bool>(QWidget* context, QString appointmentId)> markNoShow;
  // Opens the add-follow-up flow for the patient over the host page (the
  // follow-up engine gives it); none: the action says it is not available.
  std::function<QCoro::Task<>(QWidget* host, QString patientId)> addFollowUp;
  // Whether a command's screen may open now; a refusal has told the member
  // why over the host page. None: every screen the member sees opens.
  std::function<bool(QWidget* host, const QString& route)> mayOpen;
};

// The shell's keyboard-first search dialog over the page it was opened from
// (the host page): one field finds patients and the member's commands;
// choosing a command opens its screen, choosing a patient shows the
// patient's quick actions.
class CommandPalette : public QDialog {
  Q_OBJECT
 public:
  CommandPalette(QWidget* host, CommandPaletteOptions options);

  // Opens it over the host page; returns at once.
  static CommandPalette* open(QWidget* host, CommandPaletteOptions options);

  CommandPaletteModel& model() const { return *model_; }
  QLineEdit* queryField() const { return query_; }
  QListWidget* rows() const { return rows_; }
  // What the list says when nothing matches the query.
  static QString emptyText(bool fa);
  QListWidget* actions() const { return actions_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct PatientAction {
    QString label;
    QString detail;
    std::function<void()> run;
    bool primary = false;
  };

  // The card at the top centre of the dimmed window.
  QRect card() const;
  void render(const CommandPaletteModel::State& state);
  QList<PatientAction> patientActions(const CommandPaletteModel::State& state);

 public:
  static QString followUpsNotAvailable(bool persian);

 private:
  void go(const QString& route, bool replace);
  void runAction(int index);

  QPointer<QWidget> host_;
  CommandPaletteOptions options_;
  CommandPaletteModel* model_;
  bool fa_;
  QVBoxLayout* outer_;
  QStackedWidget* views_;
  QLineEdit* query_;
  QListWidget* rows_;
  QLabel* patientName_;
  QLabel* patientPhone_;
  QListWidget* actions_;
  QList<PatientAction> shownActions_;
  int actionHighlight_ = 0;
  // The window as it stood when the palette opened, drawn under the dimming:
  // a desktop that cannot make a window see-through would show black instead.
  QPixmap under_;
};

}  // namespace qiv
