#pragma once

// The card that heads every wrap-up page: what kind of visit this was, what
// came of it, and on the visit page a quick outcome for a simple visit that
// needs no AI, with the reasons of a visit not done, a consultation's detail
// and what the quick outcome writes. Every choice goes to the holder.

#include "core/utils/held_text.h"
#include "domain/entities/visit_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;

namespace qiv {

class OrvaneButton;
class ThemedLabel;
class VisitOutcomePicker;
class VisitWrapupCubit;
class WrapLayout;
struct VisitWrapupState;

class VisitBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSideBySide = 1000;

  explicit VisitBar(VisitWrapupCubit* cubit, QWidget* parent = nullptr);

  void setState(const VisitWrapupState& state, bool locked);

  QComboBox* kindBox() const { return kind_; }
  VisitOutcomePicker* outcomePicker() const { return picker_; }
  QWidget* quickBox() const { return quickBox_; }
  OrvaneButton* quickChip(QuickOutcome quick) const;
  OrvaneButton* reasonChip(const QString& id) const;
  QLineEdit* detailField() const { return detail_; }
  ThemedLabel* buildsLine() const { return builds_; }
  bool quickBeside() const { return beside_; }
  // The quick outcomes shown as chips, in order.
  const QList<QuickOutcome>& quickChips() const { return quick_; }

  // The outcome picker's choice and a quick chip's, as a person makes them.
  QCoro::Task<> pickOutcome(std::optional<VisitOutcome> outcome);
  QCoro::Task<> shortcut(QuickOutcome quick, bool selected);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  VisitWrapupCubit* cubit_;
  bool locked_ = false;
  bool beside_ = false;
  bool between_ = false;
  QList<QString> offered_;
  std::optional<QuickOutcome> stored_;
  QList<QString> profileIds_;
  QList<QuickOutcome> quick_;
  QList<QString> reasonIds_;
  QBoxLayout* main_;
  QWidget* first_;
  QComboBox* kind_;
  ThemedLabel* type_;
  VisitOutcomePicker* picker_;
  ThemedLabel* fromRows_;
  ThemedLabel* byDefault_;
  QWidget* quickBox_;
  QBoxLayout* quickWrap_;
  ThemedLabel* quickHead_;
  QList<OrvaneButton*> quickChips_;
  QWidget* reasons_;
  WrapLayout* reasonsWrap_;
  ThemedLabel* reasonsLabel_;
  QList<OrvaneButton*> reasonChips_;
  QLineEdit* detail_;
  HeldText detailHeld_;
  QWidget* info_;
  ThemedLabel* builds_;
};

}  // namespace qiv
