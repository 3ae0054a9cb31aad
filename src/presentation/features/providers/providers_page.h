#pragma once

#include "presentation/features/providers/provider_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QStackedWidget;

namespace qiv {

class AppointmentRepository;
class ClinicMemberRepository;
class EmptyState;
class OrvaneButton;
class ProviderRepository;
class ResponsiveGrid;
class Spinner;
class SyncTimers;
class ThemedLabel;
template <typename T>
class ValueWatch;

// One provider: the avatar in their colour, the name, what links to them,
// and delete (or a lock when a login is linked); a tap edits them.
class ProviderCard : public QWidget {
  Q_OBJECT
 public:
  explicit ProviderCard(QWidget* parent = nullptr);
  void set(const Provider& provider, const std::optional<ClinicMember>& linked, bool checking, bool fa);
  const Provider& provider() const { return provider_; }
  ThemedLabel* title() const { return title_; }
  ThemedLabel* subtitle() const { return subtitle_; }
  // The delete button, or the lock of a provider with a linked login.
  QAbstractButton* trailing() const;
  bool locked() const { return locked_; }
  std::function<void()> onEdit;
  std::function<void()> onDelete;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Provider provider_;
  bool locked_ = false;
  QWidget* avatar_;
  ThemedLabel* title_;
  ThemedLabel* subtitle_;
  OrvaneButton* delete_;
  OrvaneButton* lock_;
  Spinner* spinner_;
};

struct ProvidersPageServices {
  ProviderRepository* providers = nullptr;
  ClinicMemberRepository* members = nullptr;
  // None: the delete check counts no visits.
  AppointmentRepository* appointments = nullptr;
  std::function<DateTime()> now = [] { return DateTime::now(); };
  // How long the delete check waits for the open invitations.
  std::chrono::milliseconds invitationsLimit{6000};
  // None: Qt's timers.
  std::shared_ptr<SyncTimers> timers;
};

// "Providers" ("/providers"): the clinic's clinicians as cards, added and
// edited in an editor, deleted only when no login, open invitation or
// upcoming visit depends on them (otherwise it says what does and offers to
// mark them inactive). Opened with `openNew` it starts with the editor of a
// new provider and goes back once that is saved.
class ProvidersPage : public QWidget {
  Q_OBJECT
 public:
  ProvidersPage(ProvidersPageServices services, bool openNew, QWidget* parent = nullptr);
  ~ProvidersPage() override;

  ProviderCard* card(const QString& providerId) const { return cards_.value(providerId); }
  OrvaneButton* addButton() const { return add_; }
  EmptyState* emptyState() const { return empty_; }
  QStackedWidget* stack() const { return stack_; }
  // The editor for the provider, or a new one; true once it saved.
  QCoro::Task<bool> edit(std::optional<Provider> provider);
  void remove(const QString& providerId);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void retext();
  void applyProviders();
  QCoro::Task<> runDelete(Provider provider);
  QCoro::Task<> explainBlocked(Provider provider, ProviderDeleteBlockers blockers);
  QCoro::Task<> openNewOnArrival();
  QCoro::Task<ProviderDeleteBlockers> blockersFor(Provider provider);

  ProvidersPageServices services_;
  bool openNew_;
  bool openedNew_ = false;
  std::unique_ptr<ValueWatch<QList<Provider>>> providerWatch_;
  std::unique_ptr<ValueWatch<QList<ClinicMember>>> memberWatch_;
  std::optional<QString> checking_;
  OrvaneButton* back_;
  OrvaneButton* add_;
  QStackedWidget* stack_;
  EmptyState* empty_;
  QWidget* gridHost_;
  ResponsiveGrid* grid_;
  QHash<QString, ProviderCard*> cards_;
};

}  // namespace qiv
