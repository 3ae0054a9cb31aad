/*
 * Shows one note through a cubit of its own and draws it again when that cubit's state changes.
 * The constructor builds the widgets without text; relabel() fills in the strings that depend on
 * the language and ends in render(), which fills in what depends on the note and on the member's
 * rights. The page keeps a copy of the note in shown_, so it can draw before the patient's notes
 * are read. Language, layout direction and staff name changes arrive as events and lead back to
 * the same two functions.
 */
#include "presentation/features/clinical_notes/clinical_note_view_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/fields/text_direction.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kClinicalNoteViewPageTag = QStringLiteral("ClinicalNoteView");
const QString kCapability = QStringLiteral("clinicalChartWrite");

// The index order must match noteSectionLabel(), because the page pairs heading i with section i.
// An index outside 0 to 2 yields the plan.
QString noteSectionOf(const ClinicalNote& n, int i) {
  switch (i) {
    case 0: return n.subjective;
    case 1: return n.objective;
    case 2: return n.assessment;
    default: return n.plan;
  }
}

}  // namespace

// shown_ copies the note instead of moving it, since the body still reads note.patientId for the
// back path.
ClinicalNoteViewPage::ClinicalNoteViewPage(ClinicalNote note, ClinicalNotesDeps deps, QWidget* parent)
    : QWidget(parent), cubit_(std::make_unique<ClinicalNotesCubit>(note.patientId, std::move(deps))), shown_(note) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + note.patientId + QStringLiteral("/notes"));
  delete_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    startDetached(removeNote(), kClinicalNoteViewPageTag, QStringLiteral("delete note"));
  });
  header_->addAction(delete_);
  addendum_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { openAddendum(); });
  addendum_->setObjectName(QStringLiteral("clinicalNote:addendum"));
  header_->addAction(addendum_);
  root->addWidget(header_);

  area_ = new QStackedWidget;
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(6);
  when_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  author_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  signed_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  signed_->setWordWrap(true);
  column->addWidget(when_);
  column->addWidget(author_);
  column->addWidget(signed_);
  for (int i = 0; i < 4; ++i) {
    headings_[i] = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::inkSoft);
    headings_[i]->setContentsMargins(0, 14, 0, 0);
    sections_[i] = new QLabel;
    sections_[i]->setWordWrap(true);
    sections_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    sections_[i]->setFont(OrvaneThemeX::font(this, &OrvaneText::body));
    column->addWidget(headings_[i]);
    column->addWidget(sections_[i]);
  }
  column->addStretch(1);
  scroller->setWidget(body_);
  deleted_ = new EmptyState;
  deleted_->setIllustration(AppIllustrationKind::notes);
  // The order of these two calls matters: render() picks the pane by index, 0 for the note and 1
  // for the deleted message.
  area_->addWidget(scroller);
  area_->addWidget(deleted_);
  root->addWidget(area_, 1);

  // Connected before start(), which can emit states at once. relabel() runs in between, so the
  // page already shows the note it was given while the cubit has none.
  connect(cubit_.get(), &ClinicalNotesCubit::stateChanged, this, &ClinicalNoteViewPage::render);
  relabel();
  cubit_->start();
}

ClinicalNoteViewPage::~ClinicalNoteViewPage() = default;

bool ClinicalNoteViewPage::fa() const { return AppDate::isFa(this); }

bool ClinicalNoteViewPage::showsDeleted() const { return area_->currentWidget() == deleted_; }

bool ClinicalNoteViewPage::event(QEvent* event) {
  // Author names are looked up while drawing and are not part of the cubit's state, so a roster
  // change raises no stateChanged and has to trigger the drawing here.
  if (event->type() == StaffNamesScope::changeEventType()) {
    render(cubit_->state());
    return true;
  }
  return QWidget::event(event);
}

void ClinicalNoteViewPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void ClinicalNoteViewPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  header_->setTitle(pickText(persian, u"Clinical note", u"یادداشت بالینی"));
  // The window names the page, in the page's language.
  setWindowTitle(header_->titleLabel()->text());
  delete_->setText(pickText(persian, u"Delete", u"حذف"));
  addendum_->setText(pickText(persian, u"Add an addendum", u"افزودن متمم"));
  signed_->setText(pickText(
      persian, u"Signed with its visit: it changes only by an addendum of the visit.",
      u"با ویزیتش امضا شده است و فقط با متمم ویزیت تغییر می‌کند."));
  deleted_->setTitle(pickText(persian, u"This note has been deleted.", u"این یادداشت حذف شده است."));
  for (int i = 0; i < 4; ++i) headings_[i]->setText(noteSectionLabel(i, persian));
  // The date, the author line and the fallback text direction depend on the language too, so new
  // labels alone would leave them stale.
  render(cubit_->state());
}

void ClinicalNoteViewPage::render(const ClinicalNotesState& state) {
  const bool persian = fa();
  // Without a list nothing is known yet, so shown_ and gone_ stay as they are. With a list, a
  // missing id means the note is gone, and shown_ keeps its last content. gone_ is worked out
  // again from each list, so a note that Undo restores reappears if the page is still open.
  if (state.notes) {
    const ClinicalNote* live = state.note(shown_.id);
    if (live) shown_ = *live;
    gone_ = !live;
  }
  // Signed with its visit, the note stays as signed: no plain delete.
  const bool signedWithVisit = shown_.signedRecordId.has_value();
  delete_->setVisible(!gone_ && !signedWithVisit && !state.scopeRefused && RecordDelete::allowed(kCapability, false));
  // Delete and the addendum button exclude each other: the first needs an unsigned note, the
  // second a signed one. Both are hidden once the note is gone.
  addendum_->setVisible(!gone_ && signedWithVisit && state.mayWrite());
  signed_->setVisible(signedWithVisit);
  area_->setCurrentIndex(gone_ ? 1 : 0);
  if (gone_) return;
  when_->setText(ClinicalNotesCubit::whenOf(shown_.date, persian));
  const auto by = StaffByContext::staffBy(this, shown_.createdBy);
  // A missing or blank name hides the line, so a bare "Authored" is never seen.
  author_->setVisible(by && !by->trimmed().isEmpty());
  if (by) author_->setText(pickText(persian, u"Authored ", u"ثبت ") + *by);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  for (int i = 0; i < 4; ++i) {
    const QString text = noteSectionOf(shown_, i).trimmed();
    QLabel* label = sections_[i];
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text.isEmpty() ? c.inkMuted : c.ink);
    label->setPalette(palette);
    // A section holding only spaces trims to nothing and shows a muted dash, so it reads as left
    // blank rather than as failed to load.
    label->setText(text.isEmpty() ? QStringLiteral("—") : text);
    // The direction is taken from the section's own text, not from the dash that may stand in for
    // it. When the text gives none, the page's direction applies. AlignLeading then follows the
    // label's direction, so a right-to-left section starts at the right even on an English page.
    const auto direction = ownTextDirection(text);
    label->setLayoutDirection(direction.value_or(layoutDirection()));
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  }
}

void ClinicalNoteViewPage::openAddendum() {
  Router* router = RouterView::of(this);
  // The button is hidden in the first two cases, but the method is public and dereferences
  // signedRecordId below. Patient p1 with signed record r9 opens /patients/p1/wrapup/r9.
  if (gone_ || !shown_.signedRecordId || !router) return;
  startDetached(router->push(QStringLiteral("/patients/") + shown_.patientId + QStringLiteral("/wrapup/") +
                             *shown_.signedRecordId),
                kClinicalNoteViewPageTag, QStringLiteral("open the signed visit"));
}

QCoro::Task<> ClinicalNoteViewPage::removeNote() {
  if (gone_ || shown_.signedRecordId) co_return;
  // The page can be destroyed while the deletion is awaited, so self is tested before header_ is
  // touched. For the same reason the two callbacks capture the repository and the note's id, not
  // the page.
  QPointer<ClinicalNoteViewPage> self(this);
  // The store outlives the page: Undo may run after the page has closed.
  ClinicalNoteRepository* notes = &cubit_->deps().notes;
  const ClinicalNote note = shown_;
  const bool removed = co_await RecordDelete::run(
      this, [notes, id = note.id]() -> QCoro::Task<> { co_await notes->deleteNote(id); },
      // The note as it stands now comes back, with what another desk changed of it.
      [notes, id = note.id]() -> QCoro::Task<> { co_await notes->restoreNote(id); }, false);
  if (removed && self) header_->leave(true);
}

}  // namespace qiv
