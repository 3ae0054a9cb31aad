/*
 * Draws the list of questions for the next interview and the controls that add to it, and redraws
 * them from each state passed to setState(). The constructor builds the fixed frame once, while
 * setState() fills in texts, visibility, question lines and suggestion chips. Taps never change
 * the widgets directly: they start a detached cubit call, and the result shows when setState()
 * runs with a new state. The ids offered under "More checks" and the work teeth are kept between
 * calls, because the menu and addMore() read them later. The own question's box appears only with
 * the first record, since its dictation target needs the record's id.
 */
#include "presentation/features/visit_wrapup/elements/next_checks_section.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/interview/next_checks.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPointer>
#include <set>

namespace qiv {

namespace {

const QString kChecksTag = QStringLiteral("NextChecks");

// Without facts the teeth are labelled in FDI numbers.
bool universalOf(const VisitWrapupState& state) { return state.facts && state.facts->universalTeeth; }

}  // namespace

// With no teeth the label comes back bare, without the separator, so a check that is not about a
// tooth reads as plain text.
QString checkLabel(const NextCheck& check, const std::vector<int>& teeth, bool universal, bool fa) {
  QString label = pick(fa, check.labelEn, check.labelFa);
  if (teeth.empty()) return label;
  QStringList shown;
  const ToothNumberingSystem system = universal ? ToothNumberingSystem::universal : ToothNumberingSystem::fdi;
  for (int tooth : teeth) shown << DentalConstants::toothLabel(tooth, system, fa);
  return label + listSeparator(fa) + shown.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
}

// A row counts as a check by its "check:" link alone, even when the book is null or does not know
// the id. Such a row keeps check = true, and so the checklist icon, but shows its own text as the
// main line with "asked as written" below, just like a question the dentist typed.
AskLineText askLineText(const ClinicalEntry& row, const NextChecksBook* book, bool universal, bool fa) {
  AskLineText out;
  const std::optional<QString> checkId = row.linked(u"check:");
  out.check = checkId.has_value();
  const NextCheck* check = book && checkId ? book->check(*checkId) : nullptr;
  if (check) {
    out.main = checkLabel(*check, std::vector<int>(row.subject.teeth.begin(), row.subject.teeth.end()), universal, fa);
    out.second = row.text;
  } else {
    out.main = row.text;
    out.second = pick(fa, "asked as written", u"همین‌طور پرسیده می‌شود");
  }
  return out;
}

// The row of the own question must stay the last item of the adding column: setState() finds it by
// taking that column's last layout item. Anything added to the column after it would break that
// lookup.
NextChecksSection::NextChecksSection(WrapupScreenDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("nextChecks"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  section_ = new WrapupSection(QString(), true, this);
  outer->addWidget(section_);
  QVBoxLayout* body = section_->body();

  // Parentless here; adding it to the body layout gives it its parent. The notice row and the
  // adding block are owned the same way.
  list_ = new QWidget;
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 0, 0, 0);
  listColumn_->setSpacing(2);
  body->addWidget(list_);

  noticeRow_ = new QWidget;
  auto* noticeLine = new QHBoxLayout(noticeRow_);
  noticeLine->setContentsMargins(0, 4, 0, 4);
  noticeLine->setSpacing(8);
  notice_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, noticeRow_);
  notice_->setObjectName(QStringLiteral("nextChecks:notice"));
  notice_->setWordWrap(true);
  noticeLine->addWidget(notice_, 1);
  turnOn_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (deps_.cubit)
      startDetached(deps_.cubit->setNextInterviewMode(NextInterviewMode::auto_), kChecksTag, QStringLiteral("on"));
  });
  turnOn_->setObjectName(QStringLiteral("nextChecks:turnOn"));
  noticeLine->addWidget(turnOn_);
  body->addWidget(noticeRow_);

  adding_ = new QWidget;
  auto* addColumn = new QVBoxLayout(adding_);
  addColumn->setContentsMargins(0, 6, 0, 0);
  addColumn->setSpacing(6);
  fromWork_ = new ThemedLabel(QString(), &OrvaneText::eyebrow, &OrvaneColors::inkMuted, adding_);
  addColumn->addWidget(fromWork_);
  chipsBox_ = new QWidget(adding_);
  chipsWrap_ = new WrapLayout(chipsBox_, 6, 6);
  more_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] {
        // The menu lives on the heap and deletes itself on closing, because popup() below returns
        // at once and the menu outlasts this handler.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setToolTip(more_->text());
        const bool fa = OrvaneThemeX::of(this)->persian();
        const NextChecksBook* book = deps_.cubit ? deps_.cubit->state().checksBook() : nullptr;
        if (!book) return;
        // The ids come from the last setState(), but the checks are looked up in the book as it is
        // now, so an id that has left the book is skipped.
        for (const QString& id : moreIds_) {
          const NextCheck* check = book->check(id);
          if (!check) continue;
          // Only a check that concerns a tooth carries the teeth of today's work in its label.
          QAction* action =
              menu->addAction(checkLabel(*check, check->tooth ? workTeeth_ : std::vector<int>{}, false, fa));
          action->setObjectName(QStringLiteral("nextChecks:more:") + id);
          // The action keeps the id and not the check's pointer; addMore() looks it up again when
          // the item is chosen.
          connect(action, &QAction::triggered, this,
                  [this, id] { startDetached(addMore(id), kChecksTag, QStringLiteral("more")); });
        }
        menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
      },
      AppIconKind::chevronDown);
  more_->setObjectName(QStringLiteral("nextChecks:moreChecks"));
  // The only chip made once. The suggestion chips come and go in setState() and are placed before
  // it.
  chipsWrap_->addWidget(more_);
  addColumn->addWidget(chipsBox_);

  auto* ownRow = new QHBoxLayout;
  ownRow->setSpacing(6);
  // The section owns the controller, so the text typed so far outlives the question box, which
  // setState() deletes and makes again.
  question_ = new TextEditingController(QString(), this);
  add_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(), [this] { startDetached(addOwn(), kChecksTag, QStringLiteral("own")); },
      AppIconKind::add);
  add_->setObjectName(QStringLiteral("nextChecks:add"));
  // Owned from the start: it joins its row only with the first record's
  // question box, and a section closed before that would leave it behind.
  add_->setParent(adding_);
  add_->hide();
  // The box and the add button are later inserted at 0 and 1, ahead of this stretch.
  ownRow->addStretch(0);
  addColumn->addLayout(ownRow);
  body->addWidget(adding_);
}

// Safe to call repeatedly: the lines and chips are remade only when their signature changes, while
// texts, visibility and the notice are set every time. Without a record it returns at once and
// leaves what was shown before.
void NextChecksSection::setState(const VisitWrapupState& state, bool locked) {
  if (!state.record) return;
  const bool fa = OrvaneThemeX::of(this)->persian();
  const bool universal = universalOf(state);
  const NextChecksBook* book = state.checksBook();
  // The hint, dictation target and patient are fixed when the box is made, so another record or
  // another UI language needs a new box. On the first call questionBox_ is null and the delete
  // does nothing.
  if (!questionBox_ || recordId_ != state.record->id || boxFa_ != fa) {
    recordId_ = state.record->id;
    boxFa_ = fa;
    delete questionBox_;
    DictationFieldOptions options;
    options.hint = pick(fa, "Or your own question, in the patient's words", u"یا سؤال خودتان، به زبان بیمار");
    options.maxLength = int(kOwnQuestionChars);
    options.maxLines = 4;
    options.dictation.target = QStringLiteral("wrapup.ask:") + recordId_;
    options.dictation.purpose = SpeechPurpose::clinical;
    options.dictation.patientId = state.record->patientId;
    questionBox_ = new DictationField(question_, deps_.dictation, options, adding_);
    questionBox_->setObjectName(QStringLiteral("nextChecks:question"));
    questionBox_->setMaximumWidth(520);
    auto* ownRow = static_cast<QHBoxLayout*>(adding_->layout()->itemAt(adding_->layout()->count() - 1)->layout());
    ownRow->insertWidget(0, questionBox_, 1);
    // On a later pass the button already sits in this row; inserting it again puts it back right
    // after the new box.
    ownRow->insertWidget(1, add_, 0, Qt::AlignTop);
    add_->show();
  }
  section_->setTitle(pick(fa, "For the next interview", u"برای مصاحبهٔ بعد"));
  section_->setSubtitle(
      locked
          ? QString()
          : pick(
                fa,
                "What the interview before the next visit should check with the patient. The "
                "form asks each one; when an answer shows a problem, the assistant follows it up.",
                u"آنچه مصاحبهٔ پیش از ویزیت بعد باید با بیمار چک کند. فرم هر کدام را می‌پرسد و "
                u"اگر پاسخ نشانهٔ مشکلی بود، دستیار دنبالش را می‌گیرد."));
  add_->setToolTip(pick(fa, "Add", u"افزودن"));
  add_->setText(pick(fa, "Add", u"افزودن"));

  // The questions asked next time; remade only when they change.
  const QList<ClinicalEntry> asks = state.asks();
  const std::vector<CheckPick> suggestions =
      state.checkSuggestions(deps_.cubit ? deps_.cubit->procedures() : ProcedureCatalog{});
  const QList<int> teeth = state.workTeeth();
  workTeeth_.assign(teeth.begin(), teeth.end());
  // Holds the lock, the language, each asked row with its text and each suggested check. Unlocked
  // and in English, with a row a1 "Sore?" and a suggestion c2, it reads "0|0a1=Sore?;c2,". While
  // it stays equal, the widgets are left as they are.
  QString signature = QString::number(int(locked)) + u'|' + QString::number(int(fa));
  for (const ClinicalEntry& row : asks) signature += row.id + u'=' + row.text + u';';
  for (const CheckPick& p : suggestions) signature += p.check.id + u',';
  if (signature != signature_) {
    signature_ = signature;
    qDeleteAll(lines_);
    lines_.clear();
    for (const ClinicalEntry& row : asks) {
      const AskLineText text = askLineText(row, book, universal, fa);
      auto* line = new QWidget(list_);
      line->setObjectName(QStringLiteral("nextChecks:ask:") + row.id);
      auto* rowLayout = new QHBoxLayout(line);
      rowLayout->setContentsMargins(0, 3, 0, 3);
      rowLayout->setSpacing(8);
      rowLayout->addWidget(
          new ThemedIcon(text.check ? AppIconKind::checklist : AppIconKind::chatBubble, 18, &OrvaneColors::brand, line),
          0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(1);
      auto* main = new ThemedLabel(text.main, &OrvaneText::body, &OrvaneColors::ink, line);
      main->setWordWrap(true);
      texts->addWidget(main);
      auto* second = new ThemedLabel(text.second, &OrvaneText::small, &OrvaneColors::inkMuted, line);
      second->setWordWrap(true);
      texts->addWidget(second);
      rowLayout->addLayout(texts, 1);
      if (!locked) {
        // A copy for the handler: the row itself belongs to a list that ends with this call.
        const ClinicalEntry kept = row;
        auto* remove = new IconButton(
            AppIconKind::close,
            [this, kept] {
              if (deps_.cubit) startDetached(deps_.cubit->strikeRow(kept), kChecksTag, QStringLiteral("remove"));
            },
            pick(fa, "Remove", u"حذف"), line);
        remove->setObjectName(QStringLiteral("nextChecks:remove:") + row.id);
        rowLayout->addWidget(remove, 0, Qt::AlignTop);
      }
      listColumn_->addWidget(line);
      lines_ << line;
    }
    qDeleteAll(chips_);
    chips_.clear();
    // The chip's tooltip is the question as the patient will read it, so it follows the patient's
    // language and falls back to the UI language without facts.
    const bool patientFa = state.facts ? state.facts->patientFa : fa;
    for (const CheckPick& suggestion : suggestions) {
      // Copied with its teeth, since the suggestions are gone by the time the chip is tapped.
      const NextCheck check = suggestion.check;
      const QList<int> pickTeeth(suggestion.teeth.begin(), suggestion.teeth.end());
      auto* chip = new OrvaneButton(
          OrvaneButton::Variant::outlined, checkLabel(check, suggestion.teeth, universal, fa),
          [this, check, pickTeeth] {
            if (deps_.cubit)
              startDetached(deps_.cubit->addCheck(check, pickTeeth), kChecksTag, QStringLiteral("check"));
          },
          AppIconKind::add, chipsBox_);
      chip->setObjectName(QStringLiteral("nextChecks:suggest:") + check.id);
      if (book) chip->setToolTip(book->question(check, patientFa, suggestion.teeth));
      // Taken out and added again after each new chip, so that "More checks" stays last: [more],
      // then [A, more], then [A, B, more].
      static_cast<WrapLayout*>(chipsBox_->layout())->removeWidget(more_);
      chipsWrap_->addWidget(chip);
      chipsWrap_->addWidget(more_);
      chips_ << chip;
    }
  }
  list_->setVisible(!asks.isEmpty());

  // Whether the next interview runs.
  const NextInterviewMode mode = effectiveNextInterviewMode(state.record->nextInterviewMode, state.live());
  const bool off = mode == NextInterviewMode::off;
  // Made anew on every call, as its icon and colour depend on the mode. Deleting the old one also
  // takes it out of the row, so index 0 is free again.
  delete noticeIcon_;
  noticeIcon_ = new ThemedIcon(off ? AppIconKind::warningAmber : AppIconKind::eventAvailable, 18,
                               off ? &OrvaneColors::danger : &OrvaneColors::brand, noticeRow_);
  static_cast<QHBoxLayout*>(noticeRow_->layout())->insertWidget(0, noticeIcon_, 0, Qt::AlignTop);
  notice_->setText(
      off ? pick(fa, "The next interview is turned off, so none of these will be asked.",
                 u"مصاحبهٔ بعد خاموش است؛ این‌ها پرسیده نمی‌شوند.")
          : pick(fa, "The interview before the next visit will ask these.",
                 u"مصاحبهٔ پیش از ویزیت بعد این‌ها را می‌پرسد."));
  notice_->setColorRole(off ? &OrvaneColors::danger : &OrvaneColors::inkSoft);
  turnOn_->setText(pick(fa, "Turn it on", u"روشن کن"));
  turnOn_->setVisible(off && !locked);
  // With nothing to ask, it does not matter whether the interview runs, so the whole notice goes.
  noticeRow_->setVisible(!asks.isEmpty());

  // What may be added.
  adding_->setVisible(!locked);
  fromWork_->setText(pick(fa, "From today's work", u"از کار امروز"));
  fromWork_->setVisible(!suggestions.empty());
  moreIds_.clear();
  if (book) {
    // What is already asked or already offered as a chip is left out of the menu. With a, b, c and
    // d in the book, a asked and b suggested, moreIds_ becomes c, d. The dentist's own questions
    // have no link and take nothing out.
    std::set<QString> taken;
    for (const ClinicalEntry& row : asks)
      if (const std::optional<QString> id = row.linked(u"check:")) taken.insert(*id);
    for (const CheckPick& p : suggestions) taken.insert(p.check.id);
    for (const NextCheck& check : book->checks)
      if (!taken.count(check.id)) moreIds_ << check.id;
  }
  more_->setText(pick(fa, "More checks", u"موارد دیگر"));
  more_->setToolTip(more_->text());
  more_->setVisible(!moreIds_.isEmpty());
  // An empty box would still take the column's spacing, so it is hidden when it has neither chips
  // nor menu.
  chipsBox_->setVisible(!chips_.isEmpty() || !moreIds_.isEmpty());
}

// The id is taken by value because the coroutine may outlive the caller's string. An id the book
// no longer knows adds nothing.
QCoro::Task<> NextChecksSection::addMore(QString checkId) {
  if (!deps_.cubit) co_return;
  const NextChecksBook* book = deps_.cubit->state().checksBook();
  const NextCheck* check = book ? book->check(checkId) : nullptr;
  if (!check) co_return;
  co_await deps_.cubit->addCheck(*check, QList<int>(workTeeth_.begin(), workTeeth_.end()));
}

QCoro::Task<> NextChecksSection::addOwn() {
  const QString text = question_->text().trimmed();
  // The limit applies to the trimmed text: 900 characters pass, 901 do not. On refusal the box
  // keeps what was typed.
  if (text.isEmpty() || text.size() > kOwnQuestionChars || !deps_.cubit) co_return;
  QPointer<NextChecksSection> self(this);
  QPointer<VisitWrapupCubit> cubit(deps_.cubit);
  // Cleared before the wait, so a second tap while the first is being written finds an empty text
  // and stops. Nothing after the co_await touches the section, which may be closed by then.
  question_->setText(QString());
  co_await cubit->addAsk(text);
}

}  // namespace qiv
