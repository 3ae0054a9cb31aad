#include "presentation/features/shell/not_found_screen.h"

#include "l10n/app_localizations.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {

NotFoundScreen::NotFoundScreen(std::optional<QString> path, std::function<void()> goHome, QWidget* parent)
    : QWidget(parent), path_(path.value_or(QString()).trimmed()) {
  setAutoFillBackground(true);
  watchTheme(this, [this] {
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(this).canvas);
    setPalette(p);
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, this);
  // A frame around the page that shows its title hides this heading.
  title_->setObjectName(QStringLiteral("pageHeading"));
  column->addWidget(title_);
  column->addStretch(1);

  // The text column is at most 440 wide and centred; its wrapped lines use
  // the whole width instead of their narrow natural size.
  auto* content = new QWidget(this);
  content->setMaximumWidth(440);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(content, 100);
  centre->addStretch(1);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(16);
  body->addWidget(new ThemedIcon(AppIconKind::exploreOff, 72, &OrvaneColors::inkFaint, content), 0, Qt::AlignHCenter);
  message_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, content);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  body->addWidget(message_);
  if (!path_.isEmpty()) {
    // A path reads left to right in both languages, even one that starts
    // with a Persian word: the label draws its line in its own direction.
    // Not selectable: a selectable label lays its text out as a document,
    // which reads the direction from the letters (and, with some fonts, drew
    // "/home" as "home/" around the isolate marks that once steered it).
    pathLabel_ = new ThemedLabel(path_, &OrvaneText::small, &OrvaneColors::inkMuted, content);
    pathLabel_->setLayoutDirection(Qt::LeftToRight);
    pathLabel_->setAlignment(Qt::AlignCenter);
    body->addWidget(pathLabel_, 0, Qt::AlignHCenter);
  }
  home_ = new PrimaryButton(QString(), std::move(goHome), AppIconKind::home, false, content);
  body->addSpacing(8);
  body->addWidget(home_, 0, Qt::AlignHCenter);
  column->addLayout(centre);
  column->addStretch(2);
  relabel();
}

QString NotFoundScreen::shownPath() const { return pathLabel_ ? path_ : QString(); }

void NotFoundScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) relabel();
  QWidget::changeEvent(event);
}

void NotFoundScreen::relabel() {
  const auto& t = AppLocalizations::of(this);
  title_->setText(t.shellNotFoundTitle());
  setWindowTitle(t.shellNotFoundTitle());
  message_->setText(t.shellNotFoundBody());
  home_->setText(t.shellGoHome());
  home_->updateGeometry();
}

Router::NotFoundBuilder notFoundScreenFor(Router& router, const QString& home) {
  QPointer<Router> guard(&router);
  return [guard, home](const RouteState& state, const QString&) -> QWidget* {
    return new NotFoundScreen(state.path(), [guard, home] {
      if (guard) guard->go(home);
    });
  };
}

}  // namespace qiv
