#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/follow_up.h"
#include "domain/follow_ups/follow_up_list_data.h"
#include "domain/follow_ups/follow_up_next_message.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_colors.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The entries of a card's "More actions" menu, in the order they show.
enum class FollowUpMenuAction { release, claim, snooze, assign, note, done, close, open, remove };

struct FollowUpCardButton {
  QString key;  // "undo", "schedule", "call", "book", "log", "record"
  QString label;
  friend bool operator==(const FollowUpCardButton&, const FollowUpCardButton&) = default;
};

// What one follow-up's card says and offers.
struct FollowUpCardTexts {
  QString title;
  QString reason;
  QString status;
  QString note;  // empty: none shown
  bool urgent = false;
  int overdue = 0;
  QList<FollowUpCardButton> buttons;
  QList<FollowUpMenuAction> menu;
  QString phone;  // the number the call button copies, trimmed
  // The post-op care panel: what to expect and the warning signs, each
  // "• " and the row's text.
  QStringList expectations;
  QStringList warnings;
  // The contact history under the card, newest first.
  QStringList contacts;
};

// One follow-up as its card shows it, with what the card needs to say it.
struct FollowUpCardTile {
  FollowUp followUp;
  std::optional<FollowUpPatient> patient;
  QList<CommunicationEntry> contacts;  // this follow-up's, newest first
  QList<FollowUpTeamMember> members;
  DateTime now;
  std::optional<QString> me;
  bool showValue = false;
  bool showActions = false;
  bool compact = false;
  bool mayRecordResult = false;
  bool busy = false;
  bool fa = false;
  // The next automatic message; none while this build sends none.
  std::optional<FollowUpNextMessage> nextMessage;
  // The care rows of the signed wrap-up of a post-op follow-up's visit.
  QList<ClinicalEntry> care;
  // The contact history goes under the card (the patient's page).
  bool showContacts = false;

  const FollowUpCardTexts& texts() const;
  friend bool operator==(const FollowUpCardTile&, const FollowUpCardTile&) = default;

 private:
  CardTexts<FollowUpCardTexts> texts_;
};

// The tile of each listed follow-up, with its patient, contacts and members.
FollowUpCardTile followUpCardTile(const FollowUp& followUp, const FollowUpListData& data, const DateTime& now, bool fa);
FollowUpCardTexts followUpCardTexts(const FollowUpCardTile& tile);
QString followUpMenuLabel(bool fa, FollowUpMenuAction action, const FollowUp& followUp);

class FollowUpActions;

// What a card's button ("undo", "schedule", "call", "book", "log", "record")
// or menu entry starts; the list data gives the members and the contacts.
// A busy follow-up takes none.
void pressFollowUpButton(QWidget* context, FollowUpActions& actions, const FollowUpCardTile& tile,
                         const QString& button, const FollowUpListData& data);
void runFollowUpMenu(QWidget* context, FollowUpActions& actions, const FollowUpCardTile& tile,
                     FollowUpMenuAction action, const FollowUpListData& data);
// The "More actions" menu of a card at `at` (global).
void openFollowUpMenu(QWidget* context, FollowUpActions& actions, const FollowUpCardTile& tile, const QPoint& at,
                      const FollowUpListData& data);

// Paints follow-up cards in columns of at least 380 px (four at most), every
// card as tall as the others: the kind's icon in a circle, the patient, the
// reason and the status line, the note, the buttons and the menu button
// ("menu").
class FollowUpCardDelegate : public CardListDelegate {
  Q_OBJECT
 public:
  static constexpr int kMinColumn = 380;
  static constexpr int kMaxColumns = 4;
  static constexpr int kHalfGap = 7;

  FollowUpCardDelegate(RecordListModel<FollowUpCardTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QRect cardIn(const QModelIndex& index, const QRect& cell) const override;
  QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell,
                              const QAbstractItemView* view) const override;
  bool opensOnTap(const QModelIndex& index) const override;

 private:
  struct Fonts {
    QFont title, body, small, smallStrong, italic, button;
    int titleHeight = 0, bodyHeight = 0, smallHeight = 0, buttonHeight = 0;
    explicit Fonts(const OrvaneTheme& theme);
  };
  // The care panel's and the contact history's room; 0 without them.
  int careHeight(const FollowUpCardTile& tile, const Fonts& f, int width) const;
  int contactsHeight(const FollowUpCardTile& tile, const Fonts& f) const;
  RecordListModel<FollowUpCardTile>* model_;
  ThemeFonts<Fonts> fonts_;
};

}  // namespace qiv
