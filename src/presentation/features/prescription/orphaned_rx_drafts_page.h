#pragma once

#include "data/prescriptions/orphaned_rx_drafts.h"
#include "presentation/features/prescription/prescription_editor_page.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;

namespace qiv {

class CardListView;
class RecordListView;
class EmptyState;
class ErrorView;
class OrphanedRxCardDelegate;
struct OrphanedRxTile;
template <typename Record>
class RecordListModel;
class Permissions;
class PrescriptionBloc;
class ThemedLabel;

struct OrphanedRxDraftsDeps {
  // Built afresh for each subscription, on the session's clinic of the moment.
  std::function<std::unique_ptr<OrphanedRxDraftsSource>()> source;
  PrescriptionRepository* prescriptions = nullptr;
  Permissions* permissions = nullptr;
  RxRules rules;
  // Whether the member's dentist scope admits a record of these providers.
  std::function<bool(const QStringList& providerIds)> scopeAdmits;
  RxEditorDeps editor;
};

// The unsigned drafts left by staff whose access was turned off: a member
// who signs opens each in the editor to review and sign it, or deletes it;
// others read the list only.
class OrphanedRxDraftsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OrphanedRxDraftsPage(OrphanedRxDraftsDeps deps, QWidget* parent = nullptr);
  ~OrphanedRxDraftsPage() override;

  // The drafts shown, after the scope filter; none before the first list.
  std::optional<QList<OrphanedRxDraft>> shown() const;
  // The drafts listed, in their order, and what each card shows.
  QStringList shownIds() const;
  const OrphanedRxTile* tileFor(const QString& id) const;
  RecordListView* list() const;
  // A card and its delete button (empty when none) in the list's viewport, and
  // its name, line 1 and line 2 (its lines joined by "\n") as painted.
  QRect cardRect(const QString& id) const;
  QRect deleteRect(const QString& id) const;
  QStringList shownTexts(const QString& id) const;
  bool actionsOffered() const;
  EmptyState* emptyState() const { return empty_; }
  ThemedLabel* notSignerNotice() const { return notice_; }
  bool showsProgress() const;

  QCoro::Task<> open(QString id);
  QCoro::Task<> remove(QString id);
  void retry();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void subscribe();
  void render();
  PrescriptionBloc* writes();
  std::optional<OrphanedRxDraft> draftById(const QString& id) const;
  bool fa() const;

  OrphanedRxDraftsDeps deps_;
  std::unique_ptr<OrphanedRxDraftsSource> source_;
  std::unique_ptr<ValueWatch<QList<OrphanedRxDraft>>> watch_;
  std::optional<QList<OrphanedRxDraft>> list_;
  bool failed_ = false;
  PrescriptionBloc* bloc_ = nullptr;
  QSet<QString> busy_;
  ThemedLabel* title_;
  ThemedLabel* intro_;
  ThemedLabel* notice_;
  QStackedLayout* stack_;
  QWidget* progress_;
  ErrorView* error_;
  EmptyState* empty_;
  QWidget* listPane_;
  RecordListModel<OrphanedRxTile>* tiles_;
  CardListView* cards_;
  OrphanedRxCardDelegate* delegate_;
};

}  // namespace qiv
