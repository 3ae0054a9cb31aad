/*
 * Lists the form templates by category and runs the actions of each row's menu. The watch supplies
 * the stored templates; render() merges them with the library through resolveTemplates(), keeps
 * the result in shown_, and adjusts the existing group and row widgets to match it instead of
 * rebuilding them all. Actions look their template up in shown_ by id, then open the editor or
 * start a write. A write does not touch the rows itself: they change when the watch signals an
 * update. A language change goes through relabel(), which drops the headings and has the rows
 * filled again.
 */
#include "presentation/features/forms/form_templates_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "domain/entities/appointment.h"
#include "domain/forms/form_filling.h"
#include "domain/forms/form_labels.h"
#include "domain/forms/form_library.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/form_template_resolution.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTemplatesTag = QStringLiteral("FormTemplates");

// The clinic's own form: not built in, and of no library code.
bool ownTemplate(const FormTemplate& t) { return !t.builtIn && !FormLibrary::codes().contains(t.code); }

// The code carries the creation time in milliseconds: 1700000000000 gives custom_1700000000000.
QString newCustomCode(const DateTime& at) {
  return QStringLiteral("custom_") + QString::number(at.millisecondsSinceEpoch());
}

}  // namespace

FormTemplatesPage::FormTemplatesPage(FormTemplatesDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  // freshTemplate() calls the clock without checking it, so a missing one is replaced here.
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  area_ = new QStackedWidget;
  auto* loadingBox = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loadingLayout->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  // The spinner has to be added first: loading() and render() take index 0 as the loading view and
  // index 1 as the list.
  area_->addWidget(loadingBox);

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(24, 20, 24, 20);
  auto* content = new QWidget;
  content->setMaximumWidth(1080);
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(8);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  intro_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  intro_->setWordWrap(true);
  contentColumn->addWidget(title_);
  contentColumn->addWidget(intro_);
  contentColumn->addSpacing(8);
  auto* groupsBox = new QWidget;
  groups_ = new QVBoxLayout(groupsBox);
  groups_->setContentsMargins(0, 0, 0, 0);
  groups_->setSpacing(20);
  contentColumn->addWidget(groupsBox);
  auto* centred = new QHBoxLayout;
  centred->addWidget(content, 1);
  column->addLayout(centred);
  column->addStretch(1);
  scroller->setWidget(holder);
  area_->addWidget(scroller);
  root->addWidget(area_, 1);

  // Below the list, never over it: a floating button covered the menu of
  // whichever row scrolled under it.
  new_ = new PrimaryButton(
      QString(), [this] { create(); }, AppIconKind::add);
  new_->setObjectName(QStringLiteral("form-templates-new"));
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(24, 8, 24, 20);
  footer->addStretch(1);
  footer->addWidget(new_);
  root->addLayout(footer);

  // render() reads the watch's value directly, so a value that is already there when the page is
  // built is drawn by the relabel() call below without waiting for a signal.
  watch_ = deps_.templates->watchOverrides();
  connect(watch_.get(), &ValueWatchBase::updated, this, [this] {
    // A later successful read ends the fallback to the library and brings the stored templates
    // back.
    watchFailed_ = false;
    render();
  });
  // A failing read leaves the library alone: every form still usable.
  connect(watch_.get(), &ValueWatchBase::failed, this, [this](const std::exception_ptr&) {
    watchFailed_ = true;
    render();
  });
  // Fills in the texts left empty above and makes the first call to render(), so it has to follow
  // the creation of the watch.
  relabel();
}

FormTemplatesPage::~FormTemplatesPage() = default;

bool FormTemplatesPage::fa() const { return AppDate::isFa(this); }

bool FormTemplatesPage::loading() const { return area_->currentIndex() == 0; }

// One language switch can send both events. relabel() may then run twice, which gives the same
// result, as it works from the current state.
void FormTemplatesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void FormTemplatesPage::relabel() {
  const bool persian = fa();
  showPageTitle(this, title_, pickText(persian, u"Form templates", u"قالب‌های فرم"));
  intro_->setText(pickText(
      persian, u"Edit the wording of any form, hide the ones you don't use, or write your own.",
      u"متن هر فرم را ویرایش کنید، فرم‌های بی‌استفاده را پنهان کنید یا فرم خودتان را بنویسید."));
  new_->setText(pickText(persian, u"New form template", u"قالب فرم جدید"));
  // The group headings are built in one language: build them again.
  for (const Group& g : std::as_const(groupOf_)) {
    g.box->hide();
    // Deleted later and not at once, because the boxes still contain the row cards. The render()
    // call below moves those cards into new boxes before the event loop gets to the old ones;
    // deleting here would take the cards along and leave dangling pointers in rows_.
    g.box->deleteLater();
  }
  groupOf_.clear();
  // Forgetting what was drawn keeps fill() from skipping the row.
  for (Row& row : rows_) row.drawn.reset();
  render();
}

// Finds the group of a category or makes an empty one. The heading takes position 0 of the layout,
// so rows start at position 1; render() places the box and the cards.
FormTemplatesPage::Group& FormTemplatesPage::groupFor(FormCategory category) {
  auto it = groupOf_.find(int(category));
  if (it != groupOf_.end()) return *it;
  Group g;
  g.box = new QWidget;
  g.rows = new QVBoxLayout(g.box);
  g.rows->setContentsMargins(0, 0, 0, 0);
  g.rows->setSpacing(8);
  g.heading = new SectionHeader({.title = formCategoryLabel(category, fa()), .compact = true});
  g.rows->addWidget(g.heading);
  return *groupOf_.insert(int(category), g);
}

// Makes only the frame of a row; fill() supplies the title, badge, chips and menu entries. The
// handlers capture the id and not the template, so a tap acts on the template as shown_ has it at
// that moment.
FormTemplatesPage::Row& FormTemplatesPage::rowFor(const FormTemplate& tpl) {
  auto it = rows_.find(tpl.id);
  if (it != rows_.end()) return *it;
  Row row;
  const QString id = tpl.id;
  row.row = new ListRow;
  row.row->setObjectName(QStringLiteral("form-template:") + id);
  row.row->setTitleIsName(true);
  row.row->setTappable(true);
  row.badge = new QLabel;
  row.badge->setFixedSize(36, 36);
  row.badge->setAlignment(Qt::AlignCenter);
  row.row->setLeading(row.badge);
  row.chips = new QWidget;
  // Installs itself as the layout of row.chips, where fill() gets it back through layout().
  new WrapLayout(row.chips, 6, 4);
  row.row->setSubtitleWidget(row.chips);
  // The menu belongs to the page and not to the card, so render() has to delete it separately when
  // the row goes.
  row.menu = new QMenu(this);
  auto* more = new IconButton(AppIconKind::moreVert, {}, QString());
  more->setObjectName(QStringLiteral("form-template-menu"));
  QMenu* menu = row.menu;
  connect(more, &QAbstractButton::clicked, this, [more, menu] {
    // Opens at the lower corner on the trailing side: for a button 32 by 32 the point is (32, 32)
    // left to right and (0, 32) right to left.
    menu->popup(
        more->mapToGlobal(QPoint(more->layoutDirection() == Qt::RightToLeft ? 0 : more->width(), more->height())));
  });
  row.row->setTrailing(more);
  connect(row.row, &ListRow::tapped, this, [this, id] { run(id, Action::edit); });
  row.card = new AppCard(row.row, {4, 4, 4, 4});
  return *rows_.insert(id, row);
}

QString FormTemplatesPage::actionLabel(Action action, const FormTemplate& tpl) const {
  const bool persian = fa();
  switch (action) {
    case Action::edit: return pickText(persian, u"Edit form", u"ویرایش فرم");
    case Action::duplicate: return pickText(persian, u"Duplicate", u"نسخهٔ تازه");
    case Action::toggleActive:
      return tpl.active ? pickText(persian, u"Hide from the picker", u"پنهان‌کردن از فهرست")
                        : pickText(persian, u"Show in the picker", u"نمایش در فهرست");
    case Action::reset: return pickText(persian, u"Restore original", u"بازگرداندن متن اولیه");
    case Action::remove: return pickText(persian, u"Delete", u"حذف");
  }
  return {};
}

// An untouched library form offers edit, duplicate and hide or show. A changed library form adds
// restore, and the clinic's own form adds delete instead, so restore and delete never appear
// together. An id that is not in shown_ has no actions.
QList<FormTemplatesPage::Action> FormTemplatesPage::actionsOf(const QString& id) const {
  const auto tpl = templateOf(id);
  if (!tpl) return {};
  QList<Action> out{Action::edit, Action::duplicate, Action::toggleActive};
  const bool own = ownTemplate(*tpl);
  if (!own && !tpl->isUnmodifiedBuiltIn()) out << Action::reset;
  if (own) out << Action::remove;
  return out;
}

void FormTemplatesPage::fill(Row& row, const FormTemplate& tpl) {
  const bool persian = fa();
  // Skips rows whose template and language are unchanged, so an update to one template leaves the
  // other rows and their menus alone.
  if (row.drawn == tpl && row.drawnFa == persian) return;
  row.drawn = tpl;
  row.drawnFa = persian;
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  row.badge->setPixmap(appIconPixmap(tpl.active ? AppIconKind::factCheck : AppIconKind::exploreOff, 20,
                                     tpl.active ? colors.brand : colors.inkMuted));
  row.badge->setStyleSheet(QStringLiteral("border-radius: 18px; background: %1;").arg(colors.surfaceSunken.name()));
  const QString title = persian ? tpl.titleFa : tpl.titleEn;
  // A template without a title in the page's language is listed by its code.
  row.row->setTitle(title.isEmpty() ? tpl.code : title);
  row.row->setStyleSheet(tpl.active ? QString() : QStringLiteral("color: %1;").arg(colors.inkMuted.name()));

  QStringList chips;
  // Runs parallel to chips: both lists must grow together, since the loop below pairs them by
  // index. An empty tint means the chip is given no colour of its own.
  QList<std::optional<QColor>> tints;
  if (!tpl.active) {
    chips << pickText(persian, u"Hidden", u"پنهان");
    tints << std::nullopt;
  }
  if (ownTemplate(tpl)) {
    chips << pickText(persian, u"Your form", u"فرم شما");
    tints << colors.brand;
  } else if (!tpl.isUnmodifiedBuiltIn()) {
    chips << pickText(persian, u"Edited", u"ویرایش‌شده");
    tints << colors.warn;
  }
  if (tpl.recommended) {
    chips << pickText(persian, u"Suggested", u"پیشنهادی");
    tints << colors.brand;
  }
  // The chips are rebuilt only when their texts differ. The old ones are deleted at once, so the
  // layout is empty before the new ones go in.
  if (chips != row.chipTexts) {
    for (QWidget* old : row.chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    for (qsizetype i = 0; i < chips.size(); ++i) row.chips->layout()->addWidget(new StatusChip(chips[i], tints[i]));
    row.chipTexts = chips;
  }
  row.chips->setVisible(!chips.isEmpty());

  // Filled afresh because both the set of entries and the wording of hide or show depend on the
  // template's state.
  row.menu->clear();
  const QString id = tpl.id;
  for (const Action action : actionsOf(id)) {
    QAction* item = row.menu->addAction(actionLabel(action, tpl));
    connect(item, &QAction::triggered, this, [this, id, action] { run(id, action); });
  }
}

// Brings the page in line with the watch: takes the new list, places groups and rows in order
// while reusing widgets, then removes what is no longer needed.
void FormTemplatesPage::render() {
  // The spinner shows only while there is neither a value nor a failure; a failure counts as an
  // answer.
  if (!watch_->value() && !watchFailed_) {
    area_->setCurrentIndex(0);
    return;
  }
  area_->setCurrentIndex(1);
  // After a failure the list is empty even if an earlier value is still held, so only the library
  // is resolved.
  const QList<FormTemplate> rows = watchFailed_ || !watch_->value() ? QList<FormTemplate>() : *watch_->value();
  // Has to be set before the rows are filled, because fill() asks actionsOf(), which searches
  // shown_.
  shown_ = resolveTemplates(rows, true);

  QSet<QString> live;
  QSet<int> usedGroups;
  int groupIndex = 0;
  for (const auto& [category, templates] : groupByCategory(shown_)) {
    Group& g = groupFor(category);
    usedGroups.insert(int(category));
    // A box is moved only when it is out of place. A new box has index -1 and takes the same path,
    // where removing it first has no effect.
    if (groups_->indexOf(g.box) != groupIndex) {
      groups_->removeWidget(g.box);
      groups_->insertWidget(groupIndex, g.box);
    }
    g.box->show();
    ++groupIndex;
    for (int i = 0; i < templates.size(); ++i) {
      const FormTemplate& tpl = templates[i];
      live.insert(tpl.id);
      Row& row = rowFor(tpl);
      // The heading occupies position 0, so the third template, with i = 2, belongs at position 3.
      if (g.rows->indexOf(row.card) != i + 1) {
        // The card may still sit in another group's layout, after a change of category or after
        // relabel() replaced the boxes, so it is taken out there first.
        if (QWidget* from = row.card->parentWidget(); from && from->layout()) from->layout()->removeWidget(row.card);
        g.rows->insertWidget(i + 1, row.card);
      }
      fill(row, tpl);
    }
  }
  // Rows whose template is gone are removed. erase() returns the next entry, so the iterator is
  // advanced only when a row stays.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (live.contains(it.key())) {
      ++it;
      continue;
    }
    it->card->hide();
    it->card->deleteLater();
    it->menu->deleteLater();
    it = rows_.erase(it);
  }
  // Unused groups go last, once the cards that stay have moved to their new boxes; otherwise a box
  // could take a live card with it.
  for (auto it = groupOf_.begin(); it != groupOf_.end();) {
    if (usedGroups.contains(it.key())) {
      ++it;
      continue;
    }
    it->box->hide();
    it->box->deleteLater();
    it = groupOf_.erase(it);
  }
}

// Derived from shown_ and not from the heading widgets, in the same grouping and order that
// render() uses.
QStringList FormTemplatesPage::shownHeadings() const {
  QStringList out;
  for (const auto& [category, templates] : groupByCategory(shown_)) out << formCategoryLabel(category, fa());
  return out;
}

ListRow* FormTemplatesPage::rowOf(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->row;
}

QStringList FormTemplatesPage::chipsOf(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? QStringList() : it->chipTexts;
}

QMenu* FormTemplatesPage::menuOf(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->menu;
}

// Returns a copy, so a caller can hold it across a wait even if render() replaces shown_
// meanwhile.
std::optional<FormTemplate> FormTemplatesPage::templateOf(const QString& id) const {
  for (const FormTemplate& t : shown_)
    if (t.id == id) return t;
  return std::nullopt;
}

// Turns an untouched library form into a record the clinic can store: the id is built from the
// clinic id and the form's code, while the code stays the same. Anything else is returned
// unchanged.
FormTemplate FormTemplatesPage::materialised(const FormTemplate& tpl) const {
  if (!tpl.isUnmodifiedBuiltIn()) return tpl;
  FormTemplate out = tpl;
  out.id = AppointmentType::overrideId(deps_.clinicId ? deps_.clinicId() : QString(), tpl.code);
  out.builtIn = true;
  return out;
}

void FormTemplatesPage::openEditor(const FormTemplate& tpl) {
  if (!deps_.openEditor) {
    showAppNotice(this, pickText(fa(), u"Editing forms is not available yet.",
                                 u"ویرایش فرم‌ها هنوز در دسترس نیست."));
    return;
  }
  deps_.openEditor(this, tpl);
}

FormTemplate FormTemplatesPage::freshTemplate() const {
  // Read once, so the time in the code and createdAt are the same instant.
  const DateTime at = deps_.now();
  FormTemplate t;
  t.id = newUuid();
  t.code = newCustomCode(at);
  t.category = FormCategory::custom;
  t.requiresSignature = true;
  t.createdAt = at;
  return t;
}

void FormTemplatesPage::create() { openEditor(freshTemplate()); }

void FormTemplatesPage::run(const QString& id, Action action) {
  // Looked up at the moment of the click; if the template has gone since the menu was filled,
  // nothing happens.
  const auto tpl = templateOf(id);
  if (!tpl) return;
  switch (action) {
    case Action::edit: openEditor(*tpl); return;
    case Action::duplicate: {
      // Copies the content, then replaces what identifies the template and where it stands. A copy
      // of a hidden, suggested library form starts as a visible custom form that is not suggested.
      // It is only opened in the editor; nothing is written here.
      FormTemplate copy = *tpl;
      const FormTemplate fresh = freshTemplate();
      copy.id = fresh.id;
      copy.code = fresh.code;
      copy.createdAt = fresh.createdAt;
      copy.updatedAt.reset();
      copy.category = FormCategory::custom;
      copy.builtIn = false;
      copy.recommended = false;
      copy.active = true;
      openEditor(copy);
      return;
    }
    case Action::toggleActive: {
      // For an untouched library form that is active, next gets the clinic's derived id and active
      // = false, while *tpl goes along unchanged as the state the edit started from.
      FormTemplate next = materialised(*tpl);
      next.active = !next.active;
      // Over the template as the list shows it: another desk's rename stays.
      startDetached(write(id, deps_.templates->saveTemplateEdit(next, *tpl)), kTemplatesTag,
                    QStringLiteral("show or hide"));
      return;
    }
    case Action::reset:
    case Action::remove:
      startDetached(confirmThenWrite(id, action), kTemplatesTag, QStringLiteral("restore or delete"));
      return;
  }
}

// Asks first, then restores or deletes. The id is taken by value because the coroutine outlives
// the call that started it, and tpl is a copy for the same reason.
QCoro::Task<> FormTemplatesPage::confirmThenWrite(QString id, Action action) {
  QPointer<FormTemplatesPage> self(this);
  const bool persian = fa();
  const bool reset = action == Action::reset;
  const auto tpl = templateOf(id);
  if (!tpl) co_return;
  const QString message =
      reset
          ? pickText(
                persian, u"Restore the wording this form shipped with? Your edits are discarded.",
                u"متن اولیهٔ این فرم برگردانده شود؟ ویرایش‌های شما از بین می‌رود.")
          : pickText(
                persian, u"Delete this form template? Forms already filled from it are kept.",
                u"این قالب فرم حذف شود؟ فرم‌هایی که تا حالا با آن پر شده باقی می‌ماند.");
  const auto answer = co_await askQuestion(
      this, reset ? QStringLiteral("form-template-restore") : QStringLiteral("form-template-delete"), message,
      QString(),
      {{pickText(persian, u"Cancel", u"انصراف"), QStringLiteral("cancel")},
       {actionLabel(action, *tpl), QStringLiteral("confirm"), !reset}});
  // Answered after the page or the row went: nothing to do.
  if (!self || answer != 1 || !self->templateOf(id)) co_return;
  // The repository is called only after the confirmation, since a QCoro task starts running as
  // soon as it is created. Restoring goes by the library code, deleting by the id.
  co_await self->write(id, reset ? deps_.templates->resetToLibrary(tpl->code) : deps_.templates->deleteTemplate(id));
}

// Waits for a write that has already started and deals with its failure in one place. Success
// needs no step here.
QCoro::Task<> FormTemplatesPage::write(QString id, QCoro::Task<> task) {
  QPointer<FormTemplatesPage> self(this);
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    // Held beyond the catch block so that the failure can be both logged and shown.
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Logged even when the page has gone. The message on screen needs both the page and the template
  // to be still there.
  AppLogger::failure(kTemplatesTag, QStringLiteral("form template write failed"), failure);
  if (self && self->templateOf(id)) showAppError(self, failure);
}

}  // namespace qiv
