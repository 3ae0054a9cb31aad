#pragma once

#include "presentation/features/permissions/member_permissions_cubit.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace qiv {

class PermissionNotePanel;
class ErrorView;
class OrvaneButton;
class PermissionChoiceBar;
class PermissionStateChip;
class ThemedLabel;

struct MemberPermissionsPageServices {
  std::function<std::unique_ptr<MemberPermissionsCubit>()> makeCubit;
  // Whether the signed-in member is the clinic owner, asked at every redraw.
  std::function<bool()> viewerIsOwner;
};

// "Permissions" of one member ("/admin/team/:memberId/permissions"): every
// capability with what the member can do now, and for the clinic owner the
// member's personal exceptions over their role (allow, block, or follow the
// role). Everyone else sees it read-only.
class MemberPermissionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit MemberPermissionsPage(MemberPermissionsPageServices services, QWidget* parent = nullptr);
  ~MemberPermissionsPage() override;

  MemberPermissionsCubit* cubit() const { return cubit_.get(); }
  PermissionChoiceBar* bar(Capability capability) const;
  PermissionStateChip* stateChip(Capability capability) const;
  QLabel* rowNote(Capability capability) const;
  QLabel* banner() const;
  ThemedLabel* pill() const { return pill_; }
  ThemedLabel* gone() const { return gone_; }
  OrvaneButton* clearAllButton() const { return clearAll_; }
  OrvaneButton* rolesButton() const { return roles_; }
  QStackedWidget* stack() const { return stack_; }
  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  struct RowTile {
    ThemedLabel* label = nullptr;
    ThemedLabel* description = nullptr;
    PermissionStateChip* chip = nullptr;
    PermissionChoiceBar* bar = nullptr;
    ThemedLabel* note = nullptr;
    ThemedLabel* hint = nullptr;
    ThemedLabel* reason = nullptr;
  };

  void apply(const MemberPermissionsState& state);
  void retext();
  void changeOverride(Capability capability, std::optional<bool> value);
  void confirmClearAll();

  MemberPermissionsPageServices services_;
  std::unique_ptr<MemberPermissionsCubit> cubit_;
  OrvaneButton* back_;
  QStackedWidget* stack_;
  ErrorView* error_;
  ThemedLabel* gone_;
  QWidget* content_;
  ThemedLabel* name_;
  ThemedLabel* follows_;
  ThemedLabel* pill_;
  OrvaneButton* clearAll_;
  OrvaneButton* roles_;
  PermissionNotePanel* bannerPanel_;
  ThemedLabel* bannerText_;
  QList<std::pair<PermissionGroup, ThemedLabel*>> groups_;
  QHash<Capability, RowTile> tiles_;
};

}  // namespace qiv
