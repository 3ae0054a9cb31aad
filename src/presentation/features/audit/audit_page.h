#pragma once

#include "presentation/features/audit/audit_page_cubit.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QStackedWidget;

namespace qiv {

class OlderRowsFooter;
class EmptyState;
class ErrorView;
class OrvaneButton;
class RecordListView;
class SecondaryButton;
class ThemedLabel;
template <typename Record>
class RecordListModel;

// A chip of the audit filter bar: a stadium, filled with the brand's tint while selected.
class AuditFilterChip : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Glyph { none, person };
  AuditFilterChip(const QString& label, Glyph glyph = Glyph::none, bool dropDown = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
  bool dropDown_;
};

// The clinic's audit log as this device holds it (at "/audit"): newest
// first, grouped by day of the clinic calendar, filtered by person and by
// kind, older entries loaded on request.
class AuditPage : public QWidget {
  Q_OBJECT
 public:
  // `readerId`: the signed-in member's user id; `sync` may be null. Back
  // returns to the page before, else to the clinic's administration.
  AuditPage(AuditRepository& repository, QString readerId, SyncEngine* sync, QWidget* parent = nullptr);
  ~AuditPage() override;

  AuditPageCubit& cubit() const { return *cubit_; }
  AuditFilterChip* personChip() const { return person_; }
  AuditFilterChip* allChip() const { return all_; }
  AuditFilterChip* kindChip(AuditKind kind) const { return kinds_[int(kind)]; }
  RecordListView* list() const { return list_; }
  // The list's items as shown.
  const QList<AuditListItem>& items() const;
  QWidget* footer() const;
  QLabel* footerNote() const;
  SecondaryButton* olderButton() const;
  EmptyState* empty() const { return empty_; }
  QStackedWidget* area() const { return area_; }
  // The menu the person chip opens (built when it opens).
  QMenu* personMenu() const { return menu_; }
  void openPersonMenu();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const AuditPageState& state);
  void relabel();
  void renderEmpty(const AuditPageState& state);
  QString personLabel(const std::optional<QString>& userId) const;
  bool fa() const;

  std::unique_ptr<AuditPageCubit> cubit_;
  ThemedLabel* title_;
  OrvaneButton* back_;
  AuditFilterChip* person_;
  AuditFilterChip* all_;
  AuditFilterChip* kinds_[5];
  QStackedWidget* area_;
  QWidget* loading_;
  ErrorView* error_ = nullptr;
  QWidget* errorHost_;
  EmptyState* empty_;
  QWidget* listHost_;
  RecordListView* list_;
  RecordListModel<AuditListItem>* model_;
  OlderRowsFooter* footer_;
  QMenu* menu_ = nullptr;
};

}  // namespace qiv
