#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// The bar at the top of a pushed page: Back, the title, then the page's own
// actions at the end. Back (its button, Esc and Alt+Left) closes a pushed
// page (with no result) or goes to `fallback` when nothing lies under it;
// `onBack` may hold the page back (false keeps it, as a note editor with
// typed text does while it asks). Back reads "Back" in the page's language
// unless the page names it.
class DetailHeader : public QWidget {
  Q_OBJECT
 public:
  explicit DetailHeader(QString fallback, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setBackLabel(const QString& label);
  void setOnBack(std::function<bool()> onBack) { onBack_ = std::move(onBack); }
  void addAction(QWidget* action);
  OrvaneButton* backButton() const { return back_; }
  ThemedLabel* titleLabel() const { return title_; }
  // Leaves the page as Back does, without asking `onBack`.
  void leave(const QVariant& result = {});

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void back();
  void labelBack();

  bool ownLabel_ = false;
  QString fallback_;
  std::function<bool()> onBack_;
  OrvaneButton* back_;
  ThemedLabel* title_;
  QHBoxLayout* actions_;
};

inline QString pickText(bool fa, const char16_t* en, const char16_t* persian) {
  return QString::fromUtf16(fa ? persian : en);
}

}  // namespace qiv
