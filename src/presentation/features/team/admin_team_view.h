#pragma once

#include "presentation/features/team/admin_team_cubit.h"
#include "presentation/features/team/share_code_dialog.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace qiv {

class ErrorView;
class OrvaneButton;
class RecordListView;
class SyncStatus;
class TeamMemberDelegate;
class TeamPendingDelegate;
class ThemedLabel;
struct TeamMemberTile;
struct TeamPendingTile;
class TeamMemberTiles;
class TeamPendingTiles;
template <typename Record>
class RecordListModel;

struct AdminTeamViewServices {
  // A new, unstarted state holder; the view starts and closes it.
  std::function<std::unique_ptr<AdminTeamCubit>()> makeCubit;
  // Who is looking, asked each time the body is drawn.
  std::function<TeamViewer()> viewer;
  // Whether the signed-in member may see a surface ("admin.roles", "admin.team").
  std::function<bool(const QString& surface)> canSee;
  // Reloads the signed-in member after an ownership transfer and bumps the revision.
  std::function<QCoro::Task<>()> adoptTransfer;
  // Goes to ("/home") or pushes ("/admin/roles") a location; none: the
  // router that shows the view.
  std::function<void(const QString& location)> go;
  std::function<void(const QString& location)> push;
  // The clinic's name for the share text.
  std::function<QString()> clinicName;
  // The contact phone as an isolated run.
  std::function<QString(const QString& phone)> phone;
  // None: copy plus a notice.
  TeamShare share;
  // May be null.
  SyncStatus* sync = nullptr;
};

// The body of the team page: the invite and roles buttons, the members,
// the open invitations, and every member action with its dialog, its
// confirmation and its feedback. Members and invitations are record lists
// with painted rows: a member's menu opens from its button, a right click,
// Enter, Space or the menu key; an invitation's "Revoke" from its button or Enter.
class AdminTeamView : public QWidget {
  Q_OBJECT
 public:
  AdminTeamView(AdminTeamViewServices services, bool openInvite, QWidget* parent = nullptr);
  ~AdminTeamView() override;

  AdminTeamCubit* cubit() const { return cubit_.get(); }
  // Redraws with a new viewer (the rights changed).
  void refresh();

  bool showsLoading() const;
  bool showsError() const;
  OrvaneButton* inviteButton() const { return invite_; }
  OrvaneButton* rolesButton() const { return roles_; }
  RecordListView* memberList() const { return memberList_; }
  RecordListView* pendingList() const { return pendingList_; }
  // What a member's or an invitation's row shows; null when it is not listed.
  const TeamMemberTile* memberTile(const QString& memberId) const;
  const TeamPendingTile* pendingTile(const QString& invitationId) const;
  // Where a member's menu button and an invitation's "Revoke" are drawn, in
  // their list's viewport; empty when not listed.
  QRect memberMenuRect(const QString& memberId) const;
  QRect revokeRect(const QString& invitationId) const;
  // The member menu on screen, if any.
  QMenu* shownMenu() const { return menu_; }
  // Pops up a member's menu at `at` (global), or under its button; none when
  // the row offers no menu.
  QMenu* openMenu(const QString& memberId, std::optional<QPoint> at = std::nullopt);
  QStringList memberOrder() const;
  bool showsPendingSection() const;
  bool showsPendingStale() const;
  bool showsRosterFailed() const;

  // The flows, as the menu and the buttons start them.
  QCoro::Task<> showInvite();
  QCoro::Task<> runAction(QString memberId, TeamAction action);
  QCoro::Task<> confirmRevoke(QString invitationId);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const AdminTeamState& state);
  void relabel();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void spinBusyRows();
  // Runs a call and tells how it went; true on success.
  QCoro::Task<bool> runGuarded(std::function<QCoro::Task<>()> action, QString success = {},
                               std::function<QString(const QString& code, bool fa)> refusal = {});
  QCoro::Task<> confirmDisable(ClinicMember member);
  QCoro::Task<> showTransfer(ClinicMember member);
  QCoro::Task<> resetPassword(ClinicMember member);
  QCoro::Task<> showLinks(ClinicMember member);
  QCoro::Task<> confirmFreeProvider(ClinicMember member);
  QCoro::Task<> showProviderLink(ClinicMember member);
  QCoro::Task<> showEditRole(ClinicMember member);
  void startFlow(QCoro::Task<> flow, const QString& what);
  void go(const QString& location);
  void push(const QString& location);

  AdminTeamViewServices services_;
  bool openInvite_;
  bool inviteOpened_ = false;
  std::unique_ptr<AdminTeamCubit> cubit_;
  QStackedWidget* stack_;
  QWidget* loading_;
  ErrorView* error_;
  QScrollArea* scroller_;
  QWidget* content_;
  OrvaneButton* invite_;
  OrvaneButton* roles_;
  ThemedLabel* membersHeader_;
  QWidget* rosterFailed_;
  ThemedLabel* rosterFailedText_;
  OrvaneButton* rosterRetry_;
  // The rows of the last state, kept so that a new state works out only the rows it changes.
  std::unique_ptr<TeamMemberTiles> memberTiles_;
  std::unique_ptr<TeamPendingTiles> pendingTiles_;
  RecordListModel<TeamMemberTile>* members_;
  RecordListView* memberList_;
  TeamMemberDelegate* memberDelegate_;
  ThemedLabel* pendingHeader_;
  ThemedLabel* pendingStale_;
  RecordListModel<TeamPendingTile>* pending_;
  RecordListView* pendingList_;
  TeamPendingDelegate* pendingDelegate_;
  QVariantAnimation* spin_;
  QPointer<QMenu> menu_;
  QString menuMember_;
  QList<TeamAction> menuActions_;
};

}  // namespace qiv
