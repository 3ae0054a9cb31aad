#pragma once

#include "presentation/features/team/admin_team_cubit.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <functional>

namespace qiv {

template <typename Record>
class RecordListModel;

// What one open invitation's row shows: who it is for, the role, the phone,
// its expiry, and "Revoke" for a viewer who may withdraw it.
struct TeamPendingTile {
  QString id;
  QString title;
  QString subtitle;
  bool expired = false;
  bool busy = false;
  bool mayRevoke = false;
  QString revokeText;
  bool showsRevoke() const { return !busy && mayRevoke; }
  bool operator==(const TeamPendingTile&) const = default;
};

// `phone` formats the contact phone as an isolated run.
TeamPendingTile teamPendingTile(const PendingInvitation& invitation, const AdminTeamState& state, bool mayManage,
                                bool fa, const DateTime& now, const std::function<QString(const QString&)>& phone);

// The rows of the open invitations, each worked out again only when its
// invitation, its expiry or the language changed (its date is formatted
// once); the busy mark and who may revoke it are read anew. `phone` stays
// the same for the object's life. Only the owner acts on an open manager
// invitation.
class TeamPendingTiles {
 public:
  QList<TeamPendingTile> tilesFor(const AdminTeamState& state, const TeamViewer& viewer, bool fa, const DateTime& now,
                                  const std::function<QString(const QString&)>& phone);

 private:
  struct Kept {
    PendingInvitation invitation;
    bool fa = false;
    TeamPendingTile tile;
  };
  QHash<QString, Kept> kept_;
};

// Paints each open invitation as a card: an hourglass in a sunken circle, the
// title and its subtitle (in the error colour once expired), and at the end
// the "Revoke" button or a spinner. Mirrored in a right-to-left interface.
class TeamPendingDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kGap = 8;

  TeamPendingDelegate(RecordListModel<TeamPendingTile>* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The box of the "Revoke" button of a row drawn in `row` (for its text in the view's font).
  static QRect revokeRect(const QRect& row, Qt::LayoutDirection direction, const QWidget* view, const QString& text);
  void setSpinnerAngle(double degrees) { angle_ = degrees; }

 private:
  RecordListModel<TeamPendingTile>* model_;
  double angle_ = 0;
};

}  // namespace qiv
