#include "presentation/features/prescription/orphaned_rx_drafts_page.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "presentation/features/prescription/prescription_bloc.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kOrphanedRxDraftsPageTag = QStringLiteral("prescription");

QString unknownPatient(bool fa) { return pick(fa, u"Unknown patient", u"بیمار نامشخص"); }

// A line that may hold a name of the other script stays on the reading side.
void onReadingSide(QLabel* label, bool fa) {
  label->setAlignment(Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

}  // namespace

OrphanedRxDraftsPage::OrphanedRxDraftsPage(OrphanedRxDraftsDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("orphanedRxDraftsPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  column->addWidget(title_);
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new ErrorView(QString(), [this] { retry(); });
  stack_->addWidget(error_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::prescriptions);
  stack_->addWidget(empty_);
  listPane_ = new QWidget;
  auto* listColumn = new QVBoxLayout(listPane_);
  listColumn->setContentsMargins(0, 0, 0, 24);
  listColumn->setSpacing(10);
  intro_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  intro_->setWordWrap(true);
  listColumn->addWidget(intro_);
  notice_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep);
  notice_->setObjectName(QStringLiteral("orphanedRx:notice"));
  notice_->setWordWrap(true);
  listColumn->addWidget(notice_);
  cards_ = new QVBoxLayout;
  cards_->setSpacing(10);
  listColumn->addLayout(cards_);
  listColumn->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(listPane_);
  stack_->addWidget(scroll);
  column->addLayout(stack_, 1);
  if (deps_.permissions) connect(deps_.permissions, &Permissions::revisionChanged, this, [this] { render(); });
  subscribe();
  render();
}

OrphanedRxDraftsPage::~OrphanedRxDraftsPage() {
  watch_.reset();
  if (bloc_) bloc_->close();
}

bool OrphanedRxDraftsPage::fa() const { return AppDate::isFa(this); }

bool OrphanedRxDraftsPage::actionsOffered() const { return deps_.rules.canSign(); }

bool OrphanedRxDraftsPage::showsProgress() const { return stack_->currentWidget() == progress_; }

void OrphanedRxDraftsPage::subscribe() {
  watch_.reset();
  try {
    source_ = deps_.source ? deps_.source() : nullptr;
    if (!source_) throw AppException(QStringLiteral("no store"));
    watch_ = source_->watch();
  } catch (const std::exception&) {
    failed_ = true;
    return;
  }
  ValueWatch<QList<OrphanedRxDraft>>* watch = watch_.get();
  const auto take = [this, watch] {
    if (watch != watch_.get() || !watch->value()) return;
    list_ = *watch->value();
    failed_ = false;
    render();
  };
  connect(watch, &ValueWatchBase::updated, this, take);
  take();
}

void OrphanedRxDraftsPage::retry() {
  failed_ = false;
  subscribe();
  render();
}

void OrphanedRxDraftsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) render();
}

std::optional<QList<OrphanedRxDraft>> OrphanedRxDraftsPage::shown() const {
  if (!list_) return std::nullopt;
  QList<OrphanedRxDraft> out;
  for (const OrphanedRxDraft& d : *list_)
    if (!deps_.scopeAdmits || deps_.scopeAdmits(d.providerIds)) out.append(d);
  return out;
}

std::optional<OrphanedRxDraft> OrphanedRxDraftsPage::draftById(const QString& id) const {
  if (const auto list = shown())
    for (const OrphanedRxDraft& d : *list)
      if (d.prescription.id == id) return d;
  return std::nullopt;
}

QWidget* OrphanedRxDraftsPage::cardOf(const QString& id) const { return cardById_.value(id); }

QString OrphanedRxDraftsPage::cardTitle(const QString& id) const {
  QWidget* card = cardOf(id);
  auto* label = card ? card->findChild<QLabel*>(QStringLiteral("orphanedRx:title")) : nullptr;
  return label ? label->text() : QString();
}

QString OrphanedRxDraftsPage::cardLine(const QString& id, int line) const {
  QWidget* card = cardOf(id);
  auto* label = card ? card->findChild<QLabel*>(QStringLiteral("orphanedRx:line%1").arg(line)) : nullptr;
  return label ? label->text() : QString();
}

void OrphanedRxDraftsPage::render() {
  const bool isFa = fa();
  title_->setText(pick(isFa, u"Unsigned prescriptions", u"نسخه‌های امضانشده"));
  if (failed_) {
    stack_->removeWidget(error_);
    error_->deleteLater();
    error_ = new ErrorView(
        pick(isFa, u"Couldn't load these prescriptions.", u"این نسخه‌ها بارگیری نشد."),
        [this] { retry(); }, pick(isFa, u"Retry", u"تلاش دوباره"));
    stack_->insertWidget(1, error_);
    stack_->setCurrentWidget(error_);
    return;
  }
  const auto list = shown();
  if (!list) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  for (QWidget* card : std::as_const(cardById_)) card->deleteLater();
  cardById_.clear();
  if (list->isEmpty()) {
    empty_->setTitle(pick(isFa, u"Nothing left unsigned", u"نسخهٔ امضانشده‌ای نمانده است"));
    empty_->setMessage(pick(
        isFa, u"Every draft from staff whose access was turned off has been signed or deleted.",
        u"همهٔ پیش‌نویس‌های کارمندانی که دسترسی‌شان قطع شده، امضا یا حذف شده‌اند."));
    stack_->setCurrentWidget(empty_);
    return;
  }
  const bool actions = actionsOffered();
  intro_->setText(pick(
      isFa,
      u"Staff whose access was turned off prepared these drafts. Open one to review and sign it, or "
      u"delete it.",
      u"این پیش‌نویس‌ها را کارمندانی آماده کرده‌اند که دسترسی‌شان قطع شده است. هر کدام را باز کنید تا "
      u"بررسی و امضا کنید، یا حذفش کنید."));
  notice_->setText(pick(
      isFa,
      u"You can read these drafts here, but only a member who signs prescriptions can sign or "
      u"delete them.",
      u"این پیش‌نویس‌ها را اینجا می‌توانید بخوانید، اما فقط عضوی که نسخه امضا می‌کند می‌تواند آن‌ها را "
      u"امضا یا حذف کند."));
  notice_->setVisible(!actions);
  const MoneyContext money(isFa);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  for (const OrphanedRxDraft& d : *list) {
    const QString id = d.prescription.id;
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* avatar = new QLabel;
    avatar->setPixmap(appIconPixmap(AppIconKind::receipt, 28, colors.brand, devicePixelRatioF()));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* title = new ThemedLabel(d.patientName.isEmpty() ? unknownPatient(isFa) : d.patientName,
                                  &OrvaneText::bodyStrong, &OrvaneColors::ink);
    title->setObjectName(QStringLiteral("orphanedRx:title"));
    onReadingSide(title, isFa);
    texts->addWidget(title);
    const QString author =
        rxIsolate(d.authorName.isEmpty() ? pick(isFa, u"a former team member", u"یکی از کارکنان سابق") : d.authorName);
    auto* line1 = new ThemedLabel(
        money.joinParts({AppDate::formatAt(this, d.prescription.date),
                         isFa ? QStringLiteral("تهیه‌کننده: ") + author : QStringLiteral("Prepared by ") + author}),
        &OrvaneText::small, &OrvaneColors::inkSoft);
    line1->setObjectName(QStringLiteral("orphanedRx:line1"));
    onReadingSide(line1, isFa);
    line1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(line1);
    QList<std::optional<QString>> names;
    for (const Medication& m : decodeMedications(d.prescription.medicationsJson))
      if (!m.name.trimmed().isEmpty()) names << rxIsolate(rxLineFor(this, m).name);
    auto* line2 = new ThemedLabel(
        names.isEmpty() ? pick(isFa, u"No medications yet", u"هنوز دارویی ثبت نشده است") : money.joinParts(names),
        &OrvaneText::small, &OrvaneColors::inkMuted);
    line2->setObjectName(QStringLiteral("orphanedRx:line2"));
    onReadingSide(line2, isFa);
    line2->setWordWrap(true);
    line2->setMaximumHeight(line2->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(line2);
    row->addLayout(texts, 1);
    QPointer<OrphanedRxDraftsPage> self(this);
    if (actions) {
      auto* remove = new IconButton(
          AppIconKind::deleteOutline,
          [self, id] {
            if (self)
              startDetached(self->remove(id), kOrphanedRxDraftsPageTag, QStringLiteral("delete an orphaned draft"));
          },
          pick(isFa, u"Delete", u"حذف"));
      remove->setObjectName(QStringLiteral("orphanedRx:delete:") + id);
      row->addWidget(remove, 0, Qt::AlignTop);
    }
    std::function<void()> tap;
    if (actions)
      tap = [self, id] {
        if (self) startDetached(self->open(id), kOrphanedRxDraftsPageTag, QStringLiteral("open an orphaned draft"));
      };
    auto* card = new AppCard(content, {16, 14, 16, 14}, tap);
    card->setObjectName(QStringLiteral("orphanedRx:") + id);
    cards_->addWidget(card);
    cardById_.insert(id, card);
  }
  stack_->setCurrentIndex(3);
}

PrescriptionBloc* OrphanedRxDraftsPage::writes() {
  if (!bloc_) bloc_ = new PrescriptionBloc(*deps_.prescriptions, deps_.rules, {}, this);
  return bloc_;
}

QCoro::Task<> OrphanedRxDraftsPage::open(QString id) {
  if (!actionsOffered()) co_return;
  const auto draft = draftById(id);
  Router* router = RouterView::of(this);
  if (!draft || !router || !deps_.prescriptions) co_return;
  QPointer<PrescriptionBloc> bloc(writes());
  RxSave save = [bloc](Prescription p) -> QCoro::Task<RxWriteResult> {
    if (!bloc) co_return RxWriteResult::refusedAs(RxWriteOutcome::busy);
    co_return co_await bloc->create(std::move(p), true);
  };
  const QString name = draft->patientName.isEmpty() ? unknownPatient(fa()) : draft->patientName;
  co_await router->pushPage([draft = *draft, name, save, deps = deps_.editor] {
    return new PrescriptionEditorPage(draft.prescription.patientId, draft.prescription, name, save, deps);
  });
}

QCoro::Task<> OrphanedRxDraftsPage::remove(QString id) {
  if (!actionsOffered() || busy_.contains(id)) co_return;
  const auto draft = draftById(id);
  if (!draft) co_return;
  busy_.insert(id);
  QPointer<OrphanedRxDraftsPage> self(this);
  struct Release {
    QPointer<OrphanedRxDraftsPage> page;
    QString id;
    ~Release() {
      if (page) page->busy_.remove(id);
    }
  } release{self, id};
  const bool isFa = fa();
  const bool yes = co_await askRxDelete(this);
  if (!self || !yes) co_return;
  const RxWriteResult result = co_await writes()->remove(draft->prescription);
  if (!self) co_return;
  reportRxWrite(this, result, pick(isFa, u"Draft deleted.", u"پیش‌نویس حذف شد."));
}

}  // namespace qiv
