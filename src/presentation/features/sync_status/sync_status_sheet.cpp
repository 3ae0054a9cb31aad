/*
 * Builds the sync status sheet and keeps it in step with its cubit. The widgets with a fixed place
 * are made once, and each state the cubit sends is written over them, while the three lists add,
 * move and drop rows by id. A click starts a detached coroutine that awaits the cubit and then
 * shows a notice, after checking that the sheet still exists, because it can be closed during the
 * wait. A change of language or direction writes the current state again. The free function at the
 * end opens the sheet in a modal glass sheet with the language of the widget that asked.
 */
#include "presentation/features/sync_status/sync_status_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_clock.h"
#include "domain/access/audit_wording.h"
#include "l10n/app_localizations.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/sync_status/both_changed_words.h"
#include "presentation/features/sync_status/sync_progress_line.h"
#include "presentation/features/sync_status/sync_status_texts.h"
#include "presentation/features/sync_status/taken_back_words.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kSyncStatusSheetTag = QStringLiteral("SyncStatus");

// Why the server refuses a removal the device could not know it would: a
// claim submitted on another device and reopened there reaches this one as a
// draft like any other.
std::optional<QString> refusedRemovalNote(const OutboxProblem& p, bool fa) {
  // All three conditions must hold for the note: a removal, no longer being retried, of a row in
  // this one table. Any other problem gets none, and its row then shows only when the change was
  // made.
  if (!p.removal || p.state == u"retrying" || p.remoteTable != u"insurance_claims") return std::nullopt;
  return pick(
      fa,
      u"This claim was submitted before, so deleting it takes the right to change the clinic's settings, "
      u"even now that it is a draft again. The claim is still on the server: discard this change to bring "
      u"it back here.",
      u"این مطالبه پیش‌تر ارسال شده است؛ پس حذف آن، حتی حالا که دوباره پیش‌نویس شده، به اجازهٔ تغییر "
      u"تنظیمات مطب نیاز دارد. مطالبه هنوز روی سرور هست: این تغییر را پاک کنید تا اینجا هم برگردد.");
}

// The headline's round badge: a faint fill of the look's colour behind its icon.
class Badge : public QWidget {
 public:
  // The icon is centred by hand, without a layout: (44 - 24) / 2 gives the offset of 10 on both
  // axes. Changing either size means changing the offset too.
  explicit Badge(QWidget* parent) : QWidget(parent) {
    setFixedSize(44, 44);
    icon_ = new SyncIconView(SyncIcon::cloudOff, 24, &OrvaneColors::inkMuted, this);
    icon_->move(10, 10);
  }
  SyncIconView* icon() const { return icon_; }

 protected:
  // The fill takes its colour role from the icon at paint time, so the two cannot differ. The
  // badge keeps no colour of its own; whoever changes the icon's role has to ask the badge for a
  // repaint, as render does.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaF(OrvaneThemeX::mc(this).*(icon_->colorRole()), 0.12));
    p.drawEllipse(rect());
  }

 private:
  SyncIconView* icon_;
};

}  // namespace

// ---------------------------------------------------------------- row

SyncSheetRow::SyncSheetRow(SyncIcon icon, QWidget* parent) : QWidget(parent) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 6, 0, 6);
  h->setSpacing(12);
  icon_ = new SyncIconView(icon, 20, &OrvaneColors::inkMuted, this);
  h->addWidget(icon_, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  // Kept because setAction swaps the button inside this layout when its label changes.
  actionColumn_ = col;
  col->setSpacing(2);
  title_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  value_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  for (ThemedLabel* l : {title_, value_, note_}) {
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(l);
  }
  action_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, std::nullopt, this);
  // Hidden until setAction gives it a label, so a row without an action takes no space for one.
  action_->hide();
  col->addWidget(action_, 0, Qt::AlignLeading);
  h->addLayout(col, 1);
}

// Fills all three texts on each call, so nothing of an earlier state is left; an empty note is
// hidden with its line. The side is worked out anew each time, which is how a switch of layout
// direction reaches the labels. AlignAbsolute keeps Qt from mirroring the side a second time:
// without it, AlignRight in a right-to-left layout would end up on the left.
void SyncSheetRow::set(const QString& title, const QString& value, const QString& note, QColor OrvaneColors::*color) {
  // Names of tables and other Latin text keep to the layout's side.
  const Qt::Alignment side =
      Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  for (ThemedLabel* l : {title_, value_, note_}) l->setAlignment(side | Qt::AlignVCenter);
  title_->setText(title);
  value_->setText(value);
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  icon_->setColorRole(color);
}

// An empty label hides the button. With enabled false the button stays in view but is handed an
// empty action, so the row does not change its height while a request runs.
void SyncSheetRow::setAction(const QString& label, std::function<void()> action, bool enabled, bool destructive) {
  if (action_->text() != label) {
    // A new button for a new label: one resized in place keeps the width
    // its layout gave it for the old label.
    auto* fresh = new OrvaneButton(OrvaneButton::Variant::text, label, {}, std::nullopt, this);
    // replaceWidget gives the old layout item to the caller, hence the delete; the button in it is
    // a separate object and still has to go. deleteLater waits for the event loop, so a call that
    // comes from the old button's own click does not destroy it while it is still running.
    delete actionColumn_->replaceWidget(action_, fresh);
    action_->deleteLater();
    action_ = fresh;
  }
  action_->setVisible(!label.isEmpty());
  action_->setAction(enabled ? std::move(action) : std::function<void()>());
  action_->setLabelColor(destructive ? std::optional(OrvaneThemeX::mc(this).danger) : std::nullopt);
}

QString SyncSheetRow::title() const { return title_->text(); }
QString SyncSheetRow::value() const { return value_->text(); }
// isHidden tells whether the note itself was hidden, and stays false while only the sheet around
// it is not on screen yet. isVisible would answer false in that case and lose the note.
QString SyncSheetRow::note() const { return note_->isHidden() ? QString() : note_->text(); }
QColor OrvaneColors::*SyncSheetRow::colorRole() const { return icon_->colorRole(); }

// ---------------------------------------------------------------- a value changed on two devices

SyncBothChangedRow::SyncBothChangedRow(QWidget* parent) : QWidget(parent) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 6, 0, 6);
  h->setSpacing(12);
  h->addWidget(new SyncIconView(SyncIcon::syncProblem, 20, &OrvaneColors::warn, this), 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  title_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  theirs_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
  mine_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  for (ThemedLabel* l : {title_, theirs_, mine_, note_}) {
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(l);
  }
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  // Both buttons start without text or action; renderBothChanged gives them both on each state.
  keepMine_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, std::nullopt, this);
  keepTheirs_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, std::nullopt, this);
  keepMine_->setObjectName(QStringLiteral("syncStatus:keepMine"));
  keepTheirs_->setObjectName(QStringLiteral("syncStatus:keepTheirs"));
  actions->addWidget(keepMine_);
  actions->addWidget(keepTheirs_);
  actions->addStretch(1);
  col->addLayout(actions);
  h->addLayout(col, 1);
}

// Works like SyncSheetRow::set, with the physical side chosen again on each call, but for four
// labels and without a colour, since this row's icon keeps its warning colour.
void SyncBothChangedRow::set(const QString& title, const QString& theirs, const QString& mine, const QString& note) {
  const Qt::Alignment side =
      Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  for (ThemedLabel* l : {title_, theirs_, mine_, note_}) l->setAlignment(side | Qt::AlignVCenter);
  title_->setText(title);
  theirs_->setText(theirs);
  mine_->setText(mine);
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

QString SyncBothChangedRow::title() const { return title_->text(); }
QString SyncBothChangedRow::theirs() const { return theirs_->text(); }
QString SyncBothChangedRow::mine() const { return mine_->text(); }

// ---------------------------------------------------------------- sheet

SyncStatusSheet::SyncStatusSheet(SyncSheetServices services, QWidget* parent)
    : QWidget(parent), cubit_(new SyncStatusCubit(std::move(services), this)) {
  // discard asks through this member rather than calling the dialog directly, so the question can
  // be replaced without touching the steps around it.
  confirm_ = &SyncStatusSheet::confirmDiscard;
  // The widgets must exist before the first render, which writes to them without null checks. That
  // render is called by hand because a signal sent while the cubit was being constructed came
  // before the connection.
  build();
  connect(cubit_, &SyncStatusCubit::stateChanged, this, [this](const SyncStatusState& s) { render(s); });
  render(cubit_->state());
}

// Called once, from the constructor. The order in which things are added to the column is the
// order on screen; which of them are visible is decided later, in render.
void SyncStatusSheet::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  // Made without a parent because the scroll area takes ownership of it in setWidget.
  body_ = new QWidget;
  // setWidget switches the widget's background fill on, so the call that switches it off has to
  // come after this one. The other way round the body would paint over the sheet.
  scroll->setWidget(body_);
  // The sheet's own fill shows through (the scroll area would paint its own).
  body_->setAutoFillBackground(false);
  auto* v = new QVBoxLayout(body_);
  v->setContentsMargins(24, 8, 24, 24);
  v->setSpacing(8);

  // The title with the help button at its end.
  auto* titleRow = addPinnedRow(v, SheetPart::header, QStringLiteral("syncSheet:title"));
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, body_);
  title_->setObjectName(QStringLiteral("syncSheet:heading"));
  titleRow->addWidget(title_, 1);
  help_ = new HelpGuideButton(
      HelpGuideId::syncWaiting,
      [this](QWidget*, const QString& guide) {
        // The service is looked up at the click, not when the button is built. Without one the
        // person gets a notice instead of a button that does nothing.
        const auto& open = cubit_->services().openHelpGuide;
        if (open) {
          open(this, guide);
          return;
        }
        const bool fa = AppLocalizations::of(this).isPersian();
        notify(fa ? QStringLiteral("راهنما هنوز در این دستگاه در دسترس نیست.")
                  : QStringLiteral("Help isn't available on this device yet."));
      },
      body_);
  titleRow->addWidget(help_, 0, Qt::AlignVCenter);

  auto* head = new QHBoxLayout;
  head->setSpacing(14);
  auto* badge = new Badge(body_);
  badge_ = badge;
  badgeIcon_ = badge->icon();
  head->addWidget(badge_, 0, Qt::AlignTop);
  auto* headCol = new QVBoxLayout;
  headCol->setSpacing(2);
  headline_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, body_);
  explanation_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, body_);
  headline_->setWordWrap(true);
  explanation_->setWordWrap(true);
  headCol->addWidget(headline_);
  headCol->addWidget(explanation_);
  head->addLayout(headCol, 1);
  v->addLayout(head);

  progress_ = new QWidget(body_);
  auto* pv = new QVBoxLayout(progress_);
  pv->setContentsMargins(0, 4, 0, 0);
  pv->setSpacing(4);
  bar_ = new SyncProgressLine(4, progress_);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, progress_);
  pv->addWidget(bar_);
  pv->addWidget(caption_);
  v->addWidget(progress_);
  v->addWidget(dividerLine(Qt::Horizontal, body_));

  // The name is both the key in rows_ and the end of the object name. render finds the rows by the
  // same strings and uses the result without a null check, so a key renamed here must be renamed
  // there as well, or render would dereference null.
  const auto addRow = [&](const QString& name, SyncIcon icon) {
    auto* r = new SyncSheetRow(icon, body_);
    r->setObjectName(QStringLiteral("syncStatus:") + name);
    rows_.insert(name, r);
    v->addWidget(r);
    return r;
  };
  addRow(QStringLiteral("live"), SyncIcon::sensors);
  addRow(QStringLiteral("waiting"), SyncIcon::cloudUpload);
  addRow(QStringLiteral("held"), SyncIcon::syncProblem);
  addRow(QStringLiteral("parked"), SyncIcon::syncProblem);
  takenTitle_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, body_);
  takenTitle_->setObjectName(QStringLiteral("syncStatus:takenBackTitle"));
  v->addWidget(takenTitle_);
  // The lists have layouts of their own, so their rows can come and go by index without disturbing
  // the fixed rows before and after them. The taken-back changes, the stuck changes and the double
  // changes follow the same pattern.
  takenList_ = new QVBoxLayout;
  takenList_->setSpacing(0);
  v->addLayout(takenList_);
  stuckTitle_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, body_);
  v->addWidget(stuckTitle_);
  stuckList_ = new QVBoxLayout;
  stuckList_->setSpacing(0);
  v->addLayout(stuckList_);
  bothTitle_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, body_);
  bothTitle_->setObjectName(QStringLiteral("syncStatus:bothChangedTitle"));
  bothTitle_->setWordWrap(true);
  v->addWidget(bothTitle_);
  bothList_ = new QVBoxLayout;
  bothList_->setSpacing(0);
  v->addLayout(bothList_);
  addRow(QStringLiteral("pullRefused"), SyncIcon::syncProblem);
  addRow(QStringLiteral("clock"), SyncIcon::accessTime);
  addRow(QStringLiteral("lastSynced"), SyncIcon::history);
  addRow(QStringLiteral("lastError"), SyncIcon::errorOutline);

  v->addStretch(1);
  auto* buttons = addPinnedRow(v, SheetPart::footer, QStringLiteral("syncSheet:actions"));
  buttons->setSpacing(12);
  // A click handler cannot await, so the coroutine is started detached under a name of its own.
  // The buttons are children of the sheet, which keeps the captured this valid at the click;
  // during the wait the coroutine guards itself.
  syncNow_ = new PrimaryButton(
      QString(), [this] { startDetached(syncNow(), kSyncStatusSheetTag, QStringLiteral("sync now")); },
      AppIconKind::refresh, false, body_);
  syncNow_->setObjectName(QStringLiteral("syncStatus:syncNow"));
  copy_ = new SecondaryButton(
      QString(), [this] { startDetached(copyDetails(), kSyncStatusSheetTag, QStringLiteral("copy details")); },
      AppIconKind::copy, body_);
  copy_->setObjectName(QStringLiteral("syncStatus:copy"));
  buttons->addWidget(syncNow_, 1);
  buttons->addWidget(copy_, 1);
}

// The time of day comes from the clinic's clock and the date from the app's own formatting, each
// in the sheet's language; the two are then joined into one text.
QString SyncStatusSheet::whenText(const DateTime& at) const {
  const bool fa = AppDate::isFa(this);
  const QLocale locale(fa ? QLocale::Persian : QLocale::English);
  return joinParts({AppDate::formatAt(this, at), locale.toString(ClinicClock::timeOf(at), QLocale::ShortFormat)}, fa);
}

QString SyncStatusSheet::nounOf(const QString& table, bool tableNameWhenNone) const {
  const bool fa = AppDate::isFa(this);
  const QString noun = auditThing(fa, table);
  // auditThing is asked about an empty table to learn its word for an unknown thing. If the table
  // gets that same word it has no noun of its own, and the caller may prefer the raw name. Only
  // the refused-pull row asks for that; the others accept the general word.
  if (tableNameWhenNone && noun == auditThing(fa, QString())) return table;
  return noun;
}

// Runs from the constructor, on each stateChanged and after a language switch. It takes its values
// from the given state, the cubit's services and the current texts, never from what the widgets
// showed before, so repeating it with the same state gives the same sheet.
void SyncStatusSheet::render(const SyncStatusState& st) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool fa = t.isPersian();
  const SyncSnapshot& s = st.snapshot;
  const SyncLook look = syncHeadlineLook(st.headline);
  title_->setText(t.syncSheetTitle());
  badgeIcon_->setIcon(look.icon);
  badgeIcon_->setColorRole(look.color);
  // The badge draws its fill from the icon's colour role, so it needs a repaint of its own after
  // the role changed.
  badge_->update();
  headline_->setText(syncHeadlineLabel(t, st.headline, s));
  explanation_->setText(syncExplanation(t, st.headline, s, st.now));

  // A running cycle: its bar, its progress unless the explanation says it, and how long it runs.
  const bool running = s.phase == SyncPhase::syncing;
  progress_->setVisible(running);
  if (running) {
    bar_->setValue(SyncProgressLine::valueOf(s));
    QList<std::optional<QString>> parts;
    if (st.headline != SyncHeadline::syncing) parts << syncProgressText(t, s);
    // A cycle younger than 60 seconds adds no running time. In the syncing headline the caption
    // can therefore be empty, and it is then hidden below.
    if (s.cycleStartedAt) {
      const Micros ran = st.now.difference(*s.cycleStartedAt);
      if (ran >= std::chrono::seconds(60))
        parts << t.message(AppLocalizations::Message::syncRunningFor, std::nullopt, {{"span", syncSpanLabel(t, ran)}});
    }
    caption_->setText(joinParts(parts, fa));
    caption_->setVisible(!caption_->text().isEmpty());
  }

  SyncSheetRow* live = rows_.value(QStringLiteral("live"));
  // The connection is judged before the live flag, so a flag that is still set while the device is
  // offline shows as off. Only a device that is neither offline nor live reads as reconnecting.
  if (s.phase == SyncPhase::offline || s.errorKind == SyncErrorKind::network)
    live->set(t.syncLiveUpdates(), t.syncLiveOff(), {}, &OrvaneColors::inkMuted);
  else if (s.live) live->set(t.syncLiveUpdates(), t.syncLiveOn(), {}, &OrvaneColors::brand);
  else live->set(t.syncLiveUpdates(), t.syncLiveReconnecting(), {}, &OrvaneColors::warn);

  QList<std::optional<QString>> waiting;
  if (s.pending > 0) waiting << t.syncStatusPending(s.pending);
  if (s.filesWaiting > 0)
    waiting << t.message(AppLocalizations::Message::syncFilesWaiting, s.filesWaiting,
                         {{"count", t.number(s.filesWaiting)}});
  // Said under the headline when it is the headline's cause.
  const bool fullTold = st.headline == SyncHeadline::pendingUpload && s.pending == 0;
  // The pendingUpload headline with pending 0 can only come from waiting files, for instance 3
  // files and no changes. In that one case the full storage is already explained above and is left
  // out of this row.
  if (s.storageFull && !fullTold) waiting << syncStorageFullText(t, false);
  rows_.value(QStringLiteral("waiting"))
      ->set(t.syncWaitingToUpload(), waiting.isEmpty() ? t.syncNothingWaiting() : joinParts(waiting, fa));

  SyncSheetRow* held = rows_.value(QStringLiteral("held"));
  held->setVisible(s.held > 0);
  // The texts are written only while the row is shown; a hidden row keeps its old ones until the
  // count rises again. When held is the headline its explanation stands at the top of the sheet,
  // so the note here is left empty rather than said twice. The parked row does the same.
  if (s.held > 0)
    held->set(t.syncRefusedTitle(), syncHeadlineLabel(t, SyncHeadline::held, s),
              st.headline == SyncHeadline::held ? QString() : syncHeldExplanation(t, s.heldCause),
              &OrvaneColors::danger);

  SyncSheetRow* parked = rows_.value(QStringLiteral("parked"));
  parked->setVisible(s.parked > 0);
  if (s.parked > 0) {
    parked->set(t.syncNotAcceptedTitle(), syncHeadlineLabel(t, SyncHeadline::parked, s),
                st.headline == SyncHeadline::parked ? QString() : t.syncExplainParked(), &OrvaneColors::danger);
    // While a retry runs the button keeps its place but gets no action. Without an engine to retry
    // through, the empty label takes the button away.
    if (cubit_->canRetryParked())
      parked->setAction(
          t.syncTryThemAgain(),
          [this] { startDetached(retryParked(), kSyncStatusSheetTag, QStringLiteral("retry parked")); }, !st.retrying);
    else parked->setAction(QString(), {}, false);
  }

  renderTakenBack(st, t);
  renderProblems(st, t);
  renderBothChanged(st, t);

  SyncSheetRow* refused = rows_.value(QStringLiteral("pullRefused"));
  refused->setVisible(!s.pullRefused.isEmpty());
  if (!s.pullRefused.isEmpty()) {
    QList<std::optional<QString>> nouns;
    // The keys are table names. The raw name is allowed here because several unknown tables would
    // otherwise all read as the same general word.
    for (auto it = s.pullRefused.cbegin(); it != s.pullRefused.cend(); ++it) nouns << nounOf(it.key(), true);
    refused->set(t.syncPullRefusedTitle(), joinParts(nouns, fa), t.syncPullRefusedNote(), &OrvaneColors::danger);
  }

  SyncSheetRow* clock = rows_.value(QStringLiteral("clock"));
  // The order matters: the first two branches take the cases without a measured skew, so the last
  // one may dereference it. A missing measurement gets the warning colour only after a secure
  // connection failure; otherwise it just reads as not checked.
  if (!s.clockSkew && s.errorKind == SyncErrorKind::secureConnection)
    clock->set(t.syncDeviceClock(), t.syncClockCouldntCheck(), {}, &OrvaneColors::warn);
  else if (!s.clockSkew) clock->set(t.syncDeviceClock(), t.syncClockNotChecked());
  else if (!clockSkewIsSignificant(s.clockSkew)) clock->set(t.syncDeviceClock(), t.syncClockInStep());
  else
    clock->set(
        t.syncDeviceClock(),
        t.message(AppLocalizations::Message::syncClockOff, std::nullopt, {{"span", syncSpanLabel(t, *s.clockSkew)}}),
        {}, &OrvaneColors::warn);

  // The age is taken against the state's own now, the same moment the explanation above uses, so
  // the two texts are worked out from one time.
  rows_.value(QStringLiteral("lastSynced"))
      ->set(t.syncLastSyncedTitle(), syncAgeLabel(t, syncAge(syncLastSynced(s), st.now)));

  SyncSheetRow* lastError = rows_.value(QStringLiteral("lastError"));
  lastError->setVisible(s.lastError.has_value());
  // The stored error text only decides whether the row appears. What the person reads is the plain
  // wording of the error kind, with the time in front when one was recorded.
  if (s.lastError) {
    std::optional<QString> at;
    if (s.lastErrorAt)
      at = QLocale(fa ? QLocale::Persian : QLocale::English)
               .toString(ClinicClock::timeOf(*s.lastErrorAt), QLocale::ShortFormat);
    lastError->set(t.syncLastErrorTitle(), joinParts({at, syncErrorPlain(t, s.errorKind)}, fa), {},
                   &OrvaneColors::danger);
  }

  syncNow_->setVisible(cubit_->canSyncNow());
  // The sheet's own request and a cycle started elsewhere look different: the first shows the
  // button busy under its usual label, the second disables it and names the running sync. The own
  // request is asked first because both can be true at once. Busy is cleared before the label and
  // the enabled state are set.
  if (st.syncing) {
    syncNow_->setText(t.syncNowAction());
    syncNow_->setBusy(true);
  } else {
    syncNow_->setBusy(false);
    syncNow_->setText(running ? t.syncHeadlineSyncing() : t.syncNowAction());
    syncNow_->setEnabled(!running);
  }
  copy_->setText(t.syncCopyDetails());
  // The labels may have changed their length, so the layout is told to ask the buttons for their
  // sizes again.
  syncNow_->updateGeometry();
  copy_->updateGeometry();
}

void SyncStatusSheet::renderProblems(const SyncStatusState& st, const AppLocalizations& t) {
  const bool fa = t.isPersian();
  // The list and the counts arrive separately. Once both counts are 0 the list is treated as empty
  // even if an older one is still in the state, and its rows are dropped below.
  const bool shown = !st.stuck.empty() && (st.snapshot.held > 0 || st.snapshot.parked > 0);
  stuckTitle_->setVisible(shown);
  stuckTitle_->setText(t.syncStuckTitle());
  const std::vector<OutboxProblem> problems = shown ? st.stuck : std::vector<OutboxProblem>{};
  // Rows are kept by outbox id, so a reload moves nothing that stays.
  QSet<qint64> keep;
  for (const auto& p : problems) keep.insert(p.id);
  // Drops the rows whose change is gone. erase returns the next iterator, so the loop must not
  // also advance after it. The row leaves the layout at once, while the widget itself lives until
  // the event loop runs, in case its own button led here.
  for (auto it = problemRows_.begin(); it != problemRows_.end();) {
    if (keep.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    stuckList_->removeWidget(it.value());
    it = problemRows_.erase(it);
  }
  int index = 0;
  for (const OutboxProblem& p : problems) {
    SyncSheetRow* row = problemRows_.value(p.id);
    if (!row) {
      row = new SyncSheetRow(SyncIcon::syncProblem, body_);
      row->setObjectName(QStringLiteral("syncStatus:problem:%1").arg(p.id));
      problemRows_.insert(p.id, row);
    }
    // Moves a row only if it is not in its place already. From 7, 5, 3 to 9, 7, 3: row 5 was
    // dropped above, 9 is new and goes in at 0, and 7 and 3 are then found at 1 and 2 and are not
    // touched.
    if (stuckList_->indexOf(row) != index) {
      stuckList_->removeWidget(row);
      stuckList_->insertWidget(index, row);
    }
    ++index;
    row->setVisible(true);
    QString note = t.message(AppLocalizations::Message::syncChangedAt, std::nullopt, {{"when", whenText(p.createdAt)}});
    if (const auto why = refusedRemovalNote(p, fa)) note += u' ' + *why;
    row->set(p.state == u"parked" ? t.syncNotAcceptedTitle() : t.syncRefusedTitle(), nounOf(p.remoteTable, false), note,
             &OrvaneColors::danger);
    // Both the change and the engine must allow a discard. The lambda holds a copy of the problem,
    // because the list it came from is replaced on the next load. One running discard takes the
    // action from all rows, not just its own, so a second cannot be started beside it.
    if (p.canDiscard && cubit_->canDiscard())
      row->setAction(
          t.syncDiscardThis(), [this, p] { startDetached(discard(p), kSyncStatusSheetTag, QStringLiteral("discard")); },
          !st.discarding.has_value(), true);
    else row->setAction(QString(), {}, false);
  }
}

// Keeps its rows by change id in the same way as renderProblems, but shows the list whenever it
// has entries, without looking at the snapshot's counts.
void SyncStatusSheet::renderTakenBack(const SyncStatusState& st, const AppLocalizations& t) {
  const bool fa = t.isPersian();
  const std::vector<take_backs::TakenBack>& changes = st.takenBack;
  takenTitle_->setVisible(!changes.empty());
  takenTitle_->setText(pick(fa, u"Not kept by the clinic's record", u"در سابقهٔ مطب نگه داشته نشد"));
  QSet<QString> keep;
  for (const auto& change : changes) keep.insert(change.id);
  for (auto it = takenRows_.begin(); it != takenRows_.end();) {
    if (keep.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    takenList_->removeWidget(it.value());
    it = takenRows_.erase(it);
  }
  int index = 0;
  for (const take_backs::TakenBack& change : changes) {
    SyncSheetRow* row = takenRows_.value(change.id);
    if (!row) {
      row = new SyncSheetRow(SyncIcon::syncProblem, body_);
      row->setObjectName(QStringLiteral("syncStatus:takenBack:") + change.id);
      takenRows_.insert(change.id, row);
    }
    if (takenList_->indexOf(row) != index) {
      takenList_->removeWidget(row);
      takenList_->insertWidget(index, row);
    }
    ++index;
    QList<std::optional<QString>> title;
    // The title goes from the general to the particular: the kind of thing, then the patient, the
    // record and the visit's time, each only if known.
    title << nounOf(change.table, false);
    if (!change.patient.isEmpty()) title << isolatedText(change.patient);
    // Which of her records: a plan line, a script; a visit by its day and time.
    if (const QString record = syncTakenBackRecord(fa, change); !record.isEmpty()) title << record;
    if (change.visitAt) title << whenText(*change.visitAt);
    // The act and its cause always make the first sentence. What was kept, what was typed and how
    // things stand now follow in that order, and an empty one adds neither text nor a space.
    QString line = syncTakenBackLine(fa, change.act, change.cause);
    if (const QString kept = syncTakenBackKept(fa, change.kept, change.words); !kept.isEmpty()) line += u' ' + kept;
    if (const QString typed = syncTakenBackTyped(fa, change); !typed.isEmpty()) line += u' ' + typed;
    if (const QString standing = syncTakenBackStanding(fa, change); !standing.isEmpty()) line += u' ' + standing;
    // The colour tells new from old: a change not seen yet warns, one already seen is muted.
    row->set(joinParts(title, fa), line,
             t.message(AppLocalizations::Message::syncChangedAt, std::nullopt, {{"when", whenText(change.madeAt)}}),
             change.seen ? &OrvaneColors::inkMuted : &OrvaneColors::warn);
  }
}

// Walks the layout, not the map of rows, so the answer comes in screen order. Rows already dropped
// are out of the layout and do not appear, even if their widgets still wait for deletion.
QList<SyncSheetRow*> SyncStatusSheet::takenBackRows() const {
  QList<SyncSheetRow*> out;
  for (int i = 0; i < takenList_->count(); ++i)
    if (auto* row = qobject_cast<SyncSheetRow*>(takenList_->itemAt(i)->widget())) out.append(row);
  return out;
}

void SyncStatusSheet::renderBothChanged(const SyncStatusState& st, const AppLocalizations& t) {
  const bool fa = t.isPersian();
  // One row per choice: the values one change wrote together are kept or
  // forgotten together, so they read as the one act they were.
  const std::vector<std::vector<both_changed::WaitingValue>> choices = bothChangedChoices(st.bothChanged);
  bothTitle_->setVisible(!choices.empty());
  bothTitle_->setText(pick(fa, u"Changed here and on another device", u"تغییر در این دستگاه و دستگاهی دیگر"));
  QSet<QString> keep;
  // The first value's id stands for the whole choice: it is the row's key, its object name and
  // what the buttons pass on. A choice must therefore hold at least one value, as front on an
  // empty vector is undefined.
  for (const auto& choice : choices) keep.insert(choice.front().id);
  for (auto it = bothRows_.begin(); it != bothRows_.end();) {
    if (keep.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    bothList_->removeWidget(it.value());
    it = bothRows_.erase(it);
  }
  int index = 0;
  for (const std::vector<both_changed::WaitingValue>& choice : choices) {
    const both_changed::WaitingValue& value = choice.front();
    SyncBothChangedRow* row = bothRows_.value(value.id);
    if (!row) {
      row = new SyncBothChangedRow(body_);
      row->setObjectName(QStringLiteral("syncStatus:bothChanged:") + value.id);
      bothRows_.insert(value.id, row);
    }
    if (bothList_->indexOf(row) != index) {
      bothList_->removeWidget(row);
      bothList_->insertWidget(index, row);
    }
    ++index;
    QList<std::optional<QString>> title;
    if (!value.patient.isEmpty()) title << isolatedText(value.patient);
    // A plan's line by its procedure and tooth, as a change not kept is named; else its kind.
    if (const QString record = bothChangedRecord(value, fa); !record.isEmpty()) title << record;
    else title << nounOf(value.table, false);
    for (const QString& field : bothChangedFields(choice, fa)) title << field;
    // The same choice is worded twice, once for each side: false gives the other device's values
    // with its time, true gives this device's with the moment they were noted here.
    const QString theirs = bothChangedAct(choice, false, fa, value.theirsAt);
    const QString mine = bothChangedAct(choice, true, fa, bothChangedOwnMoment(value.notedAt));
    row->set(
        joinParts(title, fa),
        fa ? QStringLiteral("دستگاه دیگر: %1").arg(theirs) : QStringLiteral("Another device: %1").arg(theirs),
        fa ? QStringLiteral("شما، در این دستگاه: %1").arg(mine) : QStringLiteral("Yours, on this device: %1").arg(mine),
        QString());
    // Buttons are live only while no choice runs and the engine offers one. Otherwise they keep
    // their labels but get empty actions, and the state sent after the running choice ends makes
    // them live again.
    const bool free = !st.choosing.has_value() && bool(cubit_->services().keepBothChanged);
    row->keepMine()->setText(pick(fa, u"Keep mine", u"نوشتهٔ من بماند"));
    row->keepTheirs()->setText(pick(fa, u"Keep theirs", u"نوشتهٔ آن دستگاه بماند"));
    // Captures a copy of the value, because the grouped choices are local to this call and are
    // gone by the time of the click.
    row->keepMine()->setAction(free ? std::function<void()>([this, value] {
      startDetached(keepBothChanged(value, true), kSyncStatusSheetTag, QStringLiteral("keep mine"));
    })
                                    : std::function<void()>());
    row->keepTheirs()->setAction(free ? std::function<void()>([this, value] {
      startDetached(keepBothChanged(value, false), kSyncStatusSheetTag, QStringLiteral("keep theirs"));
    })
                                      : std::function<void()>());
  }
}

// The value is taken by copy, since a coroutine's reference parameter could dangle once the caller
// has returned. A failure ends here as a notice and does not reach the detached starter.
QCoro::Task<> SyncStatusSheet::keepBothChanged(both_changed::WaitingValue value, bool mine) {
  QPointer<SyncStatusSheet> self(this);
  bool done = true;
  try {
    co_await cubit_->keepBothChanged(value.id, mine);
  } catch (const std::exception& e) {
    // Only the result is noted here. Neither this nor the log line touches the sheet, which may
    // already be closed; the notice waits until after the check below.
    done = false;
    AppLogger::info(kSyncStatusSheetTag, QStringLiteral("a value changed on two devices was not chosen"));
  }
  if (!self) co_return;
  const bool fa = AppLocalizations::of(this).isPersian();
  if (!done) notify(pick(fa, u"Not done: try again.", u"انجام نشد؛ دوباره امتحان کنید."));
  else if (mine)
    notify(pick(
        fa, u"Yours is kept. It reaches the other devices with the next sync.",
        u"نوشتهٔ شما ماند و با همگام‌سازی بعدی به دستگاه‌های دیگر می‌رسد."));
  else notify(pick(fa, u"The other device's value is kept.", u"نوشتهٔ دستگاه دیگر ماند."));
}

QList<SyncBothChangedRow*> SyncStatusSheet::bothChangedRows() const {
  QList<SyncBothChangedRow*> out;
  for (int i = 0; i < bothList_->count(); ++i)
    if (auto* row = qobject_cast<SyncBothChangedRow*>(bothList_->itemAt(i)->widget())) out.append(row);
  return out;
}

// Keeps the text of the last notice in the sheet besides showing it.
void SyncStatusSheet::notify(const QString& text) {
  lastNotice_ = text;
  showAppNotice(this, text);
}

QString SyncStatusSheet::headlineText() const { return headline_->text(); }
QString SyncStatusSheet::explanationText() const { return explanation_->text(); }
bool SyncStatusSheet::progressShown() const { return !progress_->isHidden(); }
QString SyncStatusSheet::progressCaption() const { return caption_->isHidden() ? QString() : caption_->text(); }
// Answers null both for an unknown name and for a row that render has hidden, so the caller has to
// check before use.
SyncSheetRow* SyncStatusSheet::row(const QString& name) const {
  SyncSheetRow* r = rows_.value(name);
  return r && !r->isHidden() ? r : nullptr;
}

// Gives no rows while the list's title is hidden, otherwise the rows in screen order.
QList<SyncSheetRow*> SyncStatusSheet::problemRows() const {
  QList<SyncSheetRow*> rows;
  if (stuckTitle_->isHidden()) return rows;
  for (int i = 0; i < stuckList_->count(); ++i)
    if (auto* r = qobject_cast<SyncSheetRow*>(stuckList_->itemAt(i)->widget())) rows << r;
  return rows;
}

// A sync that needs no word, SyncNowNotice::none, ends silently. A failure is not caught here and
// leaves through the task. The texts are fetched after the wait, so a language switched meanwhile
// is the one used.
QCoro::Task<> SyncStatusSheet::syncNow() {
  QPointer<SyncStatusSheet> self(this);
  const SyncNowNotice notice = co_await cubit_->syncNow();
  if (!self) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (notice == SyncNowNotice::stillOffline) notify(t.syncNoticeStillOffline());
  else if (notice == SyncNowNotice::didntGoThrough) notify(t.syncNoticeDidntGoThrough());
}

QCoro::Task<> SyncStatusSheet::retryParked() {
  QPointer<SyncStatusSheet> self(this);
  const int n = co_await cubit_->retryParked();
  // The count 0 means that nothing went back to the queue or that a retry was already running;
  // neither gets a notice. The guard is tested first, before anything of the sheet is used.
  if (!self || n <= 0) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  notify(t.message(AppLocalizations::Message::syncNoticeSendingAgain, n, {{"count", t.number(n)}}));
}

QCoro::Task<> SyncStatusSheet::discard(OutboxProblem problem) {
  // Checked before the question, so nobody is asked to confirm a discard that could not start.
  // Another one may still begin while the dialog is open; the cubit then answers none and this
  // ends without a notice.
  if (!cubit_->canDiscard() || cubit_->state().discarding) co_return;
  QPointer<SyncStatusSheet> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString label = joinParts(
      {nounOf(problem.remoteTable, false),
       t.message(AppLocalizations::Message::syncChangedAt, std::nullopt, {{"when", whenText(problem.createdAt)}})},
      t.isPersian());
  // The sheet can be closed while the question is open, so the guard comes before the answer is
  // acted on. Declining leaves the change as it was.
  const bool yes = co_await confirm_(this, label);
  if (!self || !yes) co_return;
  const auto outcome = co_await cubit_->discard(problem.id);
  if (!self || !outcome) co_return;
  const AppLocalizations& now = AppLocalizations::of(this);
  switch (*outcome) {
    case OutboxDiscard::discarded: notify(now.syncNoticeDiscarded()); break;
    case OutboxDiscard::unreachable: notify(now.syncNoticeDiscardUnreachable()); break;
    // The server's copy could not be put back: nothing was removed, and the person is told so.
    case OutboxDiscard::notRestored: notify(now.syncNoticeNotRestored()); break;
    // These two outcomes get no notice; the list the cubit reloads after a discard shows how
    // things stand.
    case OutboxDiscard::gone:
    case OutboxDiscard::notRefused: break;
  }
}

QCoro::Task<> SyncStatusSheet::copyDetails() {
  QPointer<SyncStatusSheet> self(this);
  const QString text = co_await cubit_->diagnostics();
  // If the sheet was closed while the text was being gathered, the clipboard keeps what it held.
  if (!self) co_return;
  QGuiApplication::clipboard()->setText(text);
  notify(AppLocalizations::of(this).syncNoticeCopied());
}

QCoro::Task<bool> SyncStatusSheet::confirmDiscard(QWidget* parent, QString label) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  // The dialog is a child of the sheet and goes with it, so after the wait the pointer may be
  // null; QPointer is what makes that visible to the check at the end.
  QPointer<QDialog> dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("syncStatus:discardDialog"));
  // Qt does not pass direction and locale down to a child that is a window of its own, so both are
  // copied by hand. Without this a Persian sheet could ask its question in another layout.
  dialog->setLayoutDirection(parent->layoutDirection());
  dialog->setLocale(parent->locale());
  dialog->setWindowTitle(t.syncDiscardTitle());
  applyDialogLook(dialog);
  dialog->setMinimumWidth(420);
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(10);
  v->addWidget(new ThemedLabel(t.syncDiscardTitle(), &OrvaneText::title, &OrvaneColors::ink, dialog));
  auto* what = new ThemedLabel(label, &OrvaneText::bodyStrong, &OrvaneColors::ink, dialog);
  what->setWordWrap(true);
  v->addWidget(what);
  auto* body = new ThemedLabel(t.syncDiscardBody(), &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  body->setWordWrap(true);
  body->setMaximumWidth(440);
  v->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // The buttons capture the plain pointer. They are children of the dialog and cannot outlive it.
  QDialog* d = dialog;
  auto* cancel = new OrvaneButton(
      OrvaneButton::Variant::text, t.cancel(), [d] { d->reject(); }, std::nullopt, dialog);
  cancel->setObjectName(QStringLiteral("syncStatus:discardCancel"));
  auto* yes = new OrvaneButton(
      OrvaneButton::Variant::text, t.syncDiscardConfirm(), [d] { d->accept(); }, std::nullopt, dialog);
  yes->setObjectName(QStringLiteral("syncStatus:discardConfirm"));
  yes->setLabelColor(OrvaneThemeX::mc(dialog).danger);
  buttons->addWidget(cancel);
  buttons->addWidget(yes);
  v->addLayout(buttons);
  // open returns at once, and the answer is awaited instead of blocking in exec. Only the confirm
  // button accepts; cancelling, Esc or closing the window ends as a rejection, and so as false.
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return result == QDialog::Accepted;
}

// Texts and alignments are set by code, so Qt alone would not renew them after a switch of
// language or direction. The current state is written again, and the base class still gets the
// event.
void SyncStatusSheet::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange)
    if (cubit_) render(cubit_->state());
  QWidget::changeEvent(event);
}

QCoro::Task<> showSyncStatusSheet(QWidget* parent, SyncSheetServices services, QWidget* languageOf) {
  GlassSheetOptions options;
  options.isScrollControlled = true;
  // The window itself may carry the system's locale ("C" included): the
  // language is the one of the widget that asked, and English when the app
  // has no texts for it.
  QLocale language = (languageOf ? languageOf : parent)->locale();
  if (!isSupportedLocale(language)) language = QLocale(QLocale::English, QLocale::UnitedStates);
  // Worked out after the fallback, so the direction always fits the language chosen: right to left
  // for Persian, left to right for the rest.
  const Qt::LayoutDirection direction = language.language() == QLocale::Persian ? Qt::RightToLeft : Qt::LeftToRight;
  co_await showGlassModalSheet(
      parent,
      [services = std::move(services), parent, language, direction](GlassSheet* sheet) -> QWidget* {
        // The window, not its content, takes the language, so that a
        // language switch while it is open reaches the sheet.
        sheet->setLocale(language);
        sheet->setLayoutDirection(direction);
        auto* holder = new QWidget(sheet);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        // The lambda is not mutable, so the services it holds are const here and the sheet
        // receives a copy of them.
        auto* content = new SyncStatusSheet(services, holder);
        // At most 560 wide, in the middle of a wider window.
        content->setFixedWidth(std::min(560, parent->window()->width()));
        // Equal stretches on both sides keep the fixed width centred: a window 1000 wide leaves
        // 560 for the content, one 400 wide gives it all 400. The width is read once, when the
        // content is built.
        h->addStretch(1);
        h->addWidget(content);
        h->addStretch(1);
        return holder;
      },
      options);
}

}  // namespace qiv
