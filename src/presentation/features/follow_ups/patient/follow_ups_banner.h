#pragma once

#include "domain/follow_ups/follow_up_list_data.h"
#include "presentation/features/follow_ups/follow_up_card.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace qiv {

class CardListView;
class FollowUpActions;
class OrvaneButton;
template <typename T>
class ValueWatch;

struct FollowUpsBannerDeps {
  // The patient's live list; asked once, when the banner is made.
  std::function<std::unique_ptr<ValueWatch<FollowUpListData>>()> watch;
  FollowUpActions* actions = nullptr;
  std::function<DateTime()> now;
  std::function<bool()> showValue;
  // Whether patient mode is on, asked on every drawing: the banner hides then.
  std::function<bool()> patientMode;
  std::optional<QString> userId;
};

// The patient page's banner of open follow-ups: how many there are, a link
// to the patient's follow-ups page and the first three as compact cards;
// nothing while there are none, before the first read, or in patient mode.
class FollowUpsBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShown = 3;
  FollowUpsBanner(FollowUpsBannerDeps deps, QString patientId, QWidget* parent = nullptr);
  ~FollowUpsBanner() override;

  QLabel* header() const { return header_; }
  OrvaneButton* openButton() const { return open_; }
  CardListView* list() const { return list_; }
  // Redraws: the patient-mode check and the list.
  void render();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  FollowUpsBannerDeps deps_;
  QString patientId_;
  std::unique_ptr<ValueWatch<FollowUpListData>> watch_;
  QLabel* header_;
  OrvaneButton* open_;
  RecordListModel<FollowUpCardTile>* model_;
  CardListView* list_;
};

// The banner the patient's page hosts, once follow-ups are in the build.
struct FollowUpsBannerSeam {
  std::function<QWidget*(const QString& patientId, QWidget* parent)> make;
};

}  // namespace qiv
