#pragma once

#include "uikit/icons/app_icon.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace qiv {

class OrvaneButton;
class SecondaryButton;
class ThemedLabel;

// The foot of a list read a page at a time, centred: "Show older" while older
// rows remain (a spinner in its place while they are read), a note when none
// remain, and a failed read's note with Retry. Everything shows until the
// first showState(), so the buttons are laid out with the footer.
class OlderRowsFooter : public QWidget {
  Q_OBJECT
 public:
  // `loadOlder` runs from "Show older" and from Retry.
  explicit OlderRowsFooter(const std::function<void()>& loadOlder, std::optional<AppIconKind> olderIcon = std::nullopt,
                           QWidget* parent = nullptr);

  void setTexts(const QString& older, const QString& none, const QString& failed = {}, const QString& retry = {});
  // `sayNone`: the note shows when no older rows remain.
  void showState(bool more, bool reading, bool failed, bool sayNone = true);

  SecondaryButton* olderButton() const { return older_; }
  QLabel* noneNote() const;
  OrvaneButton* retryButton() const { return retry_; }

 private:
  ThemedLabel* none_;
  ThemedLabel* failed_;
  OrvaneButton* retry_;
  SecondaryButton* older_;
  QWidget* spinner_;
};

}  // namespace qiv
