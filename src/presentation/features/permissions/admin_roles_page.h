#pragma once

#include "presentation/features/permissions/admin_roles_cubit.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class PermissionNotePanel;
class ErrorView;
class OrvaneButton;
class PermissionChoiceBar;
class PermissionMatrixCell;
class PermissionStateChip;
class ThemedLabel;

struct AdminRolesPageServices {
  std::function<std::unique_ptr<AdminRolesCubit>()> makeCubit;
  // The signed-in member as the permission rules see them.
  std::function<PermissionHolder()> caller;
};

// "Roles & permissions" ("/admin/roles"): the clinic's role-by-capability
// matrix, a grid from 1000 pixels wide and one role at a time below. Only
// the clinic owner changes it, a cell at a time or a role back to its
// defaults, asked first when a change takes a right from the owner or locks
// a role out of the day-to-day screens.
class AdminRolesPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGridFrom = 1000;

  explicit AdminRolesPage(AdminRolesPageServices services, QWidget* parent = nullptr);
  ~AdminRolesPage() override;

  AdminRolesCubit* cubit() const { return cubit_.get(); }
  bool wide() const { return wide_; }
  // Wide layout.
  PermissionMatrixCell* cell(UserRole role, Capability capability) const;
  OrvaneButton* resetButton(UserRole role) const;
  QLabel* roleHeader(UserRole role) const;
  // Narrow layout, the selected role.
  PermissionChoiceBar* roleBar(Capability capability) const;
  OrvaneButton* roleChip(UserRole role) const;
  OrvaneButton* narrowResetButton() const { return narrowReset_; }
  QLabel* note() const;
  QStackedWidget* stack() const { return stack_; }
  // The signed-in member's rights changed: redraws who may change what.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct HeaderCell {
    ThemedLabel* label = nullptr;
    ThemedLabel* you = nullptr;
    OrvaneButton* reset = nullptr;
    ThemedLabel* changed = nullptr;
  };
  struct RowTile {
    QWidget* tile = nullptr;
    ThemedLabel* label = nullptr;
    ThemedLabel* description = nullptr;
    PermissionChoiceBar* bar = nullptr;
    ThemedLabel* defaultNote = nullptr;
    PermissionStateChip* chip = nullptr;
    ThemedLabel* reason = nullptr;
  };

  void buildGrid(QVBoxLayout* into);
  void buildColumn(QVBoxLayout* into);
  void apply(const AdminRolesState& state);
  void applyGrid(const AdminRolesState& state, bool owner, bool fa);
  void fitRoleColumns(bool fa);
  void applyColumn(const AdminRolesState& state, bool owner, bool fa);
  void retext();
  bool isOwner() const;
  void changeCell(UserRole role, Capability capability, std::optional<bool> value);
  void confirmReset(UserRole role);

  AdminRolesPageServices services_;
  std::unique_ptr<AdminRolesCubit> cubit_;
  bool wide_ = false;
  OrvaneButton* back_;
  QStackedWidget* stack_;
  ErrorView* error_;
  QWidget* content_;
  ThemedLabel* intro_;
  PermissionNotePanel* notePanel_;
  ThemedLabel* noteText_;
  PermissionStateChip* legend_[3];
  QWidget* grid_;
  QWidget* column_;
  QHash<UserRole, HeaderCell> headers_;
  int roleColumnWidth_ = 0;
  QHash<QString, PermissionMatrixCell*> cells_;
  QList<std::pair<PermissionGroup, ThemedLabel*>> gridGroups_;
  QHash<Capability, ThemedLabel*> gridLabels_;
  ThemedLabel* roleHeading_;
  QHash<UserRole, OrvaneButton*> chips_;
  ThemedLabel* summary_;
  OrvaneButton* narrowReset_;
  QList<std::pair<PermissionGroup, ThemedLabel*>> columnGroups_;
  QHash<Capability, RowTile> tiles_;
};

}  // namespace qiv
