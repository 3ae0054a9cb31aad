/*
 * Builds a page around the update service's latest manifest and lets the user install it or check
 * again. The constructor makes the lasting frame (background, language switch, scroll area), while
 * build() fills body_ and replaces that content on each service revision or locale change. Because
 * of this, flow_, version_ and again_ point to widgets that a rebuild can replace, and code that
 * waits must read them afresh afterwards. checking_ lives in the page itself, so a check in
 * progress outlasts a rebuild.
 */
#include "presentation/features/shell/update/force_update_page.h"

#include "core/utils/detached_task.h"
#include "l10n/app_localizations.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/features/shell/update/update_format.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

ForceUpdatePage::ForceUpdatePage(UpdateScreensDeps deps, LocaleCubit* locale, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), locale_(locale) {
  setAutoFillBackground(true);
  watchTheme(this, [this] {
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(this).canvas);
    setPalette(p);
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 16);
  auto* corner = new QHBoxLayout;
  corner->addStretch(1);
  corner->addWidget(new LanguageSwitch(locale_, this));
  outer->addLayout(corner);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Neither the viewport nor body_ paints a background, so the canvas colour set on the page shows
  // through.
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);
  body_ = new QWidget;
  body_->setAutoFillBackground(false);
  scroll->setWidget(body_);
  // This layout is made once; build() fetches it by body_->layout() and only empties and refills
  // it.
  new QVBoxLayout(body_);
  if (deps_.service) connect(deps_.service, &UpdateService::revisionChanged, this, [this] { build(); });
  build();
}

// The page's content, built again when the language or the manifest changes;
// a running install keeps its flow only while the page lives, so the page
// rebuilds only between runs.
void ForceUpdatePage::build() {
  // Clearing the page would delete the flow, and the flow's destructor cancels its running
  // install.
  if (flow_ && flow_->state() == UpdateFlow::State::busy) return;
  auto* column = static_cast<QVBoxLayout*>(body_->layout());
  // takeAt() gives the item to the caller, and deleting an item does not delete its widget, so
  // both are released here. The widgets go through deleteLater() because a rebuild may be running
  // inside a signal or event of one of them. The trailing stretch is an item without a widget.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old widgets are only waiting for deletion, and the two pointers are set again below only
  // if there is something to show. Without this reset flow() and versionLine() could reach dead
  // widgets. again_ needs none, as each build replaces it.
  flow_ = nullptr;
  version_ = nullptr;
  const auto& t = AppLocalizations::of(this);
  const bool persian = t.isPersian();
  // Without a service both values are empty, and the page keeps just its title, the reason and the
  // button.
  const std::optional<UpdateManifest> manifest = deps_.service ? deps_.service->latest() : std::nullopt;
  const std::optional<QString> running = deps_.service ? deps_.service->knownVersion() : std::nullopt;

  auto* stack = new QWidget(body_);
  stack->setMaximumWidth(440);
  stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* col = new QVBoxLayout(stack);
  col->setContentsMargins(0, 24, 0, 24);
  col->setSpacing(16);
  col->addWidget(new QivAppIcon(56, stack), 0, Qt::AlignHCenter);
  auto* title = new ThemedLabel(t.updateRequiredTitle(), &OrvaneText::pageTitle, &OrvaneColors::ink, stack);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);

  auto* inner = new QWidget;
  auto* cardCol = new QVBoxLayout(inner);
  cardCol->setContentsMargins(0, 0, 0, 0);
  cardCol->setSpacing(14);
  cardCol->addWidget(new ThemedIcon(AppIconKind::download, 48, &OrvaneColors::brand, inner), 0, Qt::AlignHCenter);
  auto* why = new ThemedLabel(t.updateRequiredBody(), &OrvaneText::body, &OrvaneColors::inkSoft, inner);
  why->setWordWrap(true);
  why->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(why);
  // The line names both versions, so it is left out when either is unknown.
  if (manifest && running) {
    version_ = new ThemedLabel(t.message(AppLocalizations::Message::updateVersionReady, std::nullopt,
                                         {{"latest", displayVersion(manifest->version, persian)},
                                          {"current", displayVersion(*running, persian)}}),
                               &OrvaneText::body, &OrvaneColors::ink, inner);
    version_->setWordWrap(true);
    version_->setAlignment(Qt::AlignCenter);
    cardCol->addWidget(version_);
  }
  if (manifest) {
    const QString notes = manifest->notesFor(t.localeName());
    if (!notes.trimmed().isEmpty()) {
      auto* label = new ThemedLabel(notes, &OrvaneText::small, &OrvaneColors::inkMuted, inner);
      label->setWordWrap(true);
      // The notes may read in another direction than the page, so the label gets its own.
      label->setLayoutDirection(updateNotesDirection(*manifest, t.localeName()));
      label->setAlignment(Qt::AlignCenter);
      cardCol->addWidget(label);
    }
    // The flow takes a copy of the manifest; a newer one reaches it only through a rebuild.
    flow_ = new UpdateFlow(*manifest, deps_, inner);
    cardCol->addWidget(flow_);
  }
  again_ = new SecondaryButton(
      t.updateCheckAgain(), [this] { recheck(); }, AppIconKind::refresh, inner);
  // A rebuild can fall into a running check, so the new button takes over the busy look.
  again_->setBusy(checking_);
  cardCol->addWidget(again_, 0, Qt::AlignHCenter);
  col->addWidget(new AppCard(inner, {24, 24, 24, 24}, {}, std::nullopt, stack));

  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  // The weight of 100 against 1 and 1 gives the column nearly all the width until it meets its
  // maximum. With 840 to share it stops at 440 and the side stretches take 200 each, which centres
  // it.
  centre->addWidget(stack, 100);
  centre->addStretch(1);
  auto* holder = new QWidget(body_);
  holder->setLayout(centre);
  column->addWidget(holder);
  column->addStretch(1);
}

QString ForceUpdatePage::versionLine() const { return version_ ? version_->text() : QString(); }

void ForceUpdatePage::recheck() {
  // Covers direct calls of recheck() too, not just presses of the button.
  if (checking_) return;
  startDetached(runRecheck(), QStringLiteral("Update"), QStringLiteral("Checking the required update again"));
}

QCoro::Task<> ForceUpdatePage::runRecheck() {
  if (!deps_.service) co_return;
  QPointer<ForceUpdatePage> self(this);
  checking_ = true;
  again_->setBusy(true);
  const UpdateCheckOutcome outcome = co_await deps_.service->check();
  if (!self) co_return;
  checking_ = false;
  // This may be a different button from the one made busy above, if the page was rebuilt during
  // the await.
  if (again_) again_->setBusy(false);
  const auto& t = AppLocalizations::of(this);
  // A check that succeeds and leaves nothing required shows no notice.
  if (outcome == UpdateCheckOutcome::failed) {
    showAppNotice(this, t.updateCheckFailed());
  } else if (deps_.service->isUpdateRequired()) {
    showAppNotice(this, t.updateStillRequired());
  }
}

void ForceUpdatePage::changeEvent(QEvent* event) {
  // The event can arrive before the constructor has made body_, which build() needs.
  if (event->type() == QEvent::LocaleChange && body_) build();
  QWidget::changeEvent(event);
}

}  // namespace qiv
