/*
 * Builds two dialogs for changing a household, and the insurance sentences that go with a change.
 * Both make their widgets once in the constructor, word them in retranslate, and are run by a
 * static ask coroutine that opens the dialog, waits, copies the result and deletes the dialog. In
 * the change dialog a pick leads to refresh, which gets new lines from linesFor_. In the picker,
 * typed text goes to search, which fills results_, draws it with showRows and lets
 * describeFamilies look up other households and draw again. Searches may overlap, so a counter
 * decides whose answer is kept.
 */
#include "presentation/features/family/family_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/glass_sheet.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kFamilyDialogsTag = QStringLiteral("Family");

void takeOwnersLook(QDialog* dialog, QWidget* owner) {
  // A dialog is a window of its own: it takes its owner's language and direction.
  followScreen(dialog, owner);
  applyDialogLook(dialog);
}

// Either event can change what AppDate::isFa answers for a dialog, so both dialogs word themselves
// anew on either one.
bool relabels(const QEvent* event) {
  return event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange;
}

// A picker row: the name, and the subtitle in a muted line under it.
class PickerRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Qt::UserRole itself holds the patient's id (see showRows), so the subtitle takes the next
  // role.
  static constexpr int kSubtitle = Qt::UserRole + 1;

  // The style draws the row without its text, so hover and selection look native, and the two
  // lines of text are then drawn over it by hand.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Qt::AlignLeading follows the painter's direction: with this set, the text starts at the
    // right edge in a right-to-left list.
    p->setLayoutDirection(option.direction);
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    // initStyleOption has just filled in the name; left there, the style would draw it a second
    // time under the text below.
    o.text.clear();
    o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
    // The 6 pixels above and below are the 12 that sizeHint adds to the height; change them
    // together.
    const QRect r = option.rect.adjusted(12, 6, -12, -6);
    const Qt::Alignment align = Qt::AlignLeading | Qt::AlignTop;
    QFont strong = option.font;
    strong.setWeight(QFont::DemiBold);
    p->save();
    p->setFont(strong);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QStyle::visualRect(option.direction, option.rect, r), int(align), index.data().toString());
    const QString sub = index.data(kSubtitle).toString();
    if (!sub.isEmpty()) {
      QFont small = option.font;
      small.setPointSizeF(small.pointSizeF() * 0.9);
      p->setFont(small);
      p->setPen(option.palette.color(QPalette::PlaceholderText));
      // The subtitle starts one name line and 2 pixels lower. With a name line of 17 pixels that
      // is 6 + 17 + 2 = 25 below the row's top.
      const QRect below = r.adjusted(0, QFontMetrics(strong).height() + 2, 0, 0);
      p->drawText(QStyle::visualRect(option.direction, option.rect, below), int(align), sub);
    }
    p->restore();
  }
  // Height for what paint draws: with a line of 17 pixels, 12 + 17 = 29 for a name alone and 29 +
  // 19 = 48 with a subtitle. The subtitle is counted at the full font height although it is drawn
  // smaller.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int line = QFontMetrics(option.font).height();
    return {QStyledItemDelegate::sizeHint(option, index).width(),
            12 + line + (index.data(kSubtitle).toString().isEmpty() ? 0 : line + 2)};
  }
};

// Names in the order of the ids. Each is isolated before joining, so a Latin name beside a Persian
// one can't reorder its neighbours or the separators.
QString names(const QStringList& ids, const QHash<QString, QString>& byId, bool fa) {
  QList<std::optional<QString>> parts;
  for (const QString& id : ids) parts.append(familyIso(byId.value(id)));
  return joinParts(parts, fa);
}

}  // namespace

// U+2068 opens an isolate that takes its direction from its own first strong letter, and U+2069
// closes it. Without the pair, a Latin name in a Persian sentence could drag brackets and full
// stops to the wrong side.
QString familyIso(const QString& text) { return QChar(0x2068) + text.trimmed() + QChar(0x2069); }

QStringList familyCoverLines(const QList<FamilyCoverChange>& changes, const QHash<QString, QString>& byId, bool fa,
                             bool coveragesAvailable) {
  // Asked before the empty check: without coverages the list says nothing about the real outcome,
  // and "no changes" would be a false answer.
  if (!coveragesAvailable)
    return {pick(
        fa, "Family insurance is not available on this device, so its changes cannot be shown.",
        u"بیمه‌های خانوادگی روی این دستگاه در دسترس نیست، پس تغییرات آن را نمی‌توان نشان داد.")};
  if (changes.isEmpty())
    return {qiv::pick(fa, "No family insurance changes.",
                      u"هیچ بیمهٔ خانوادگی‌ای تغییر نمی‌کند.")};
  QStringList lines;
  // One sentence per change, in the order given. A gained change with holder Sara, policy P1 and
  // member Ali reads "Sara's family insurance (P1) will cover Ali."; the same change not gained
  // ends in "will no longer cover Ali."
  for (const FamilyCoverChange& c : changes) {
    QList<std::optional<QString>> policyParts;
    for (const QString& p : c.policies) policyParts.append(familyIso(p));
    const QString holder = familyIso(byId.value(c.holderId));
    const QString policies = joinParts(policyParts, fa);
    const QString members = names(c.memberIds, byId, fa);
    if (c.gained)
      lines.append(fa ? QStringLiteral("بیمهٔ خانوادگی ") + holder + QStringLiteral(" (") + policies +
                            QStringLiteral(") از این پس ") + members + QStringLiteral(" را پوشش می‌دهد.")
                      : holder + QStringLiteral("'s family insurance (") + policies + QStringLiteral(") will cover ") +
                            members + u'.');
    else
      lines.append(fa ? QStringLiteral("بیمهٔ خانوادگی ") + holder + QStringLiteral(" (") + policies +
                            QStringLiteral(") دیگر ") + members + QStringLiteral(" را پوشش نمی‌دهد.")
                      : holder + QStringLiteral("'s family insurance (") + policies +
                            QStringLiteral(") will no longer cover ") + members + u'.');
  }
  return lines;
}

// ---------------------------------------------------------------- change dialog

FamilyChangeDialog::FamilyChangeDialog(QWidget* owner, TextsIn texts, LinesFor linesFor, QList<Patient> candidates)
    : QDialog(owner ? owner->window() : nullptr), texts_(std::move(texts)), linesFor_(std::move(linesFor)) {
  // Comes before the texts are asked for, because isFa(this) reads the language from the dialog
  // itself.
  takeOwnersLook(this, owner);
  // The parts are the same in either language; only their words change.
  const FamilyChangeTexts shape = texts_(AppDate::isFa(this));
  // Settled once, here. retranslate changes words but adds no widgets, so texts_ has to ask for a
  // head in both languages or in neither.
  asksHead_ = shape.headQuestion.has_value();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("familyChange:title"));
  title_->setWordWrap(true);
  column->addWidget(title_);
  // One empty label per paragraph; retranslate fills them by position. A language with fewer
  // paragraphs leaves the last labels blank, and one with more has its extra ones left out.
  for (qsizetype i = 0; i < shape.intro.size(); ++i) {
    auto* l = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
    l->setObjectName(QStringLiteral("familyChange:intro"));
    l->setWordWrap(true);
    column->addWidget(l);
    intro_.append(l);
  }
  if (asksHead_) {
    headQuestion_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    headQuestion_->setObjectName(QStringLiteral("familyChange:headQuestion"));
    headQuestion_->setWordWrap(true);
    column->addWidget(headQuestion_);
    options_ = new QButtonGroup(this);
    options_->setExclusive(true);
    int index = 0;
    for (const Patient& c : candidates) {
      auto* option = new QRadioButton(c.fullName().trimmed());
      // The candidate's id travels on the button, so neither the click handler nor pick needs the
      // candidate list after the constructor.
      option->setProperty("head", c.id);
      options_->addButton(option, index++);
      column->addWidget(option);
    }
    // Carries no "head" property. The invalid QVariant read back from it is what stands for "No
    // head".
    noHead_ = new QRadioButton;
    options_->addButton(noHead_, index);
    column->addWidget(noHead_);
    // buttonClicked comes from clicks and not from setChecked, so the setChecked in pick does not
    // lead back here.
    connect(options_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
      const QVariant head = b->property("head");
      pick(head.isValid() ? std::optional(head.toString()) : std::nullopt);
    });
  }
  // The insurance lines have a layout of their own, so refresh can empty it without touching the
  // widgets around it.
  lines_ = new QVBoxLayout;
  lines_->setSpacing(6);
  column->addLayout(lines_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  action_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { accept(); });
  action_->setObjectName(QStringLiteral("familyChange:action"));
  // Made after the other parts that retranslate uses: changeEvent takes a non-null cancel_ as the
  // sign that they all exist. A part added to retranslate has to be made before this line.
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("familyChange:cancel"));
  actions->addWidget(cancel_);
  actions->addWidget(action_);
  column->addLayout(actions);
  setMinimumWidth(420);
  retranslate();
}

void FamilyChangeDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its owner's language before its parts are made.
  if (cancel_ && relabels(event)) retranslate();
}

// Puts every fixed text in the current language and keeps the pick. The candidates' buttons show
// names and are left alone.
void FamilyChangeDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  const FamilyChangeTexts texts = texts_(fa);
  setWindowTitle(texts.question);
  title_->setText(texts.question);
  for (qsizetype i = 0; i < intro_.size(); ++i) intro_[i]->setText(texts.intro.value(i));
  if (headQuestion_) headQuestion_->setText(texts.headQuestion.value_or(QString()));
  if (noHead_)
    noHead_->setText(qiv::pick(fa, "No head: the family shares no insurance",
                               u"بدون سرپرست؛ هیچ بیمه‌ای بین اعضا مشترک نیست"));
  cancel_->setText(qiv::pick(fa, "Cancel", u"انصراف"));
  action_->setText(texts.action);
  // The lines are those of the head picked so far.
  refresh();
  // New words can need more or less room. Before the first show this is not needed, as the dialog
  // then takes its size from the layout.
  if (isVisible()) adjustSize();
}

// Used by the buttons and by callers. chosen_ is empty both before a pick and after picking "No
// head", so picked_ is what tells the two apart.
void FamilyChangeDialog::pick(std::optional<QString> head) {
  chosen_ = std::move(head);
  picked_ = true;
  if (options_)
    for (QAbstractButton* b : options_->buttons()) {
      // Reads the buttons the way the click handler does: a missing property becomes an empty
      // optional, which equals chosen_ when "No head" was picked. A button already checked by the
      // click is passed over.
      const QVariant id = b->property("head");
      const std::optional<QString> value = id.isValid() ? std::optional(id.toString()) : std::nullopt;
      if (value == chosen_ && !b->isChecked()) b->setChecked(true);
    }
  refresh();
}

// Builds the lines anew for the current choice and language, then sets whether the action may be
// used. Called after each pick and each retranslate.
void FamilyChangeDialog::refresh() {
  clearLayout(lines_);
  // Before a pick the lines show the outcome with no new head.
  for (const QString& line : linesFor_(chosen_, AppDate::isFa(this))) {
    auto* l = new ThemedLabel(line, &OrvaneText::body, &OrvaneColors::inkSoft);
    l->setWordWrap(true);
    lines_->addWidget(l);
    l->show();
  }
  // Without a head question the action is enabled from the start. With one it stays disabled until
  // pick has run, and "No head" counts as a pick.
  action_->setEnabled(!asksHead_ || picked_);
}

QStringList FamilyChangeDialog::lineTexts() const {
  QStringList out;
  for (int i = 0; i < lines_->count(); ++i)
    if (auto* l = qobject_cast<QLabel*>(lines_->itemAt(i)->widget())) out.append(l->text());
  return out;
}

QStringList FamilyChangeDialog::optionTexts() const {
  QStringList out;
  if (options_)
    for (QAbstractButton* b : options_->buttons()) out.append(b->text());
  return out;
}

// The two optionals mean different things: an empty outer one is a cancel, while a filled outer
// one holding nothing is an accepted change without a head. The dialog must be on the heap, since
// it is deleted here, and the caller must not use it afterwards.
QCoro::Task<std::optional<std::optional<QString>>> FamilyChangeDialog::ask(FamilyChangeDialog* d) {
  QPointer<FamilyChangeDialog> dialog(d);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  // The dialog is a child of its owner's window and can be destroyed with it during the wait; the
  // QPointer is then null and counts as a cancel.
  if (!dialog) co_return std::nullopt;
  const std::optional<QString> chosen = dialog->asksHead_ ? dialog->chosen_ : std::nullopt;
  dialog->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  // The outer type is spelled out so that an accepted "No head" stays a filled result and doesn't
  // read as a cancel.
  co_return std::optional<std::optional<QString>>(chosen);
}

// ---------------------------------------------------------------- add-member picker

AddMemberDialog::AddMemberDialog(QWidget* owner, QString familyId, PatientRepository& patients,
                                 FamilyRepository& families)
    : QDialog(owner ? owner->window() : nullptr),
      familyId_(std::move(familyId)),
      patients_(patients),
      families_(families) {
  takeOwnersLook(this, owner);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("addMember:title"));
  column->addWidget(title_);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("addMember:search"));
  field_->setClearButtonEnabled(true);
  column->addWidget(field_);
  message_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  message_->setWordWrap(true);
  message_->hide();
  column->addWidget(message_);
  list_ = new QListWidget;
  list_->setMinimumHeight(280);
  list_->setFrameShape(QFrame::NoFrame);
  // A view does not take ownership of its delegate, so the list is made its parent.
  list_->setItemDelegate(new PickerRowDelegate(list_));
  column->addWidget(list_, 1);
  truncated_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  truncated_->setWordWrap(true);
  truncated_->hide();
  column->addWidget(truncated_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("addMember:cancel"));
  actions->addWidget(cancel_);
  column->addLayout(actions);
  setMinimumSize(460, 440);
  // Starts a search on each change of the text without waiting for the one before; search itself
  // drops answers that come too late.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    startDetached(search(text), kFamilyDialogsTag, QStringLiteral("search patients"));
  });
  // Rows are matched to patients by position: showRows adds them in the order of results_, one row
  // each. Sorting or filtering the list on its own would pick the wrong patient.
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const qsizetype row = list_->row(item);
    if (row < 0 || row >= results_.size()) return;
    picked_ = results_[row];
    accept();
  });
  // Lets a plain click pick a patient, as Enter on the current row does.
  connect(list_, &QListWidget::itemClicked, list_, &QListWidget::itemActivated);
  retranslate();
}

void AddMemberDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its owner's language before its parts are made.
  if (cancel_ && relabels(event)) retranslate();
}

void AddMemberDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(qiv::pick(fa, "Add member", u"افزودن عضو"));
  title_->setText(windowTitle());
  field_->setPlaceholderText(qiv::pick(fa, "Search by name, phone or file number…",
                                       u"جست‌وجو با نام، تلفن یا شماره پرونده…"));
  cancel_->setText(qiv::pick(fa, "Cancel", u"انصراف"));
  // The patients found stay; their lines are said anew.
  showRows();
}

// isVisible also depends on the parents, so this and truncatedText are empty as long as the dialog
// itself is not on screen.
QString AddMemberDialog::messageText() const { return message_->isVisible() ? message_->text() : QString(); }
QString AddMemberDialog::truncatedText() const { return truncated_->isVisible() ? truncated_->text() : QString(); }

// Takes the text by value, because the coroutine goes on after the caller's string may be gone.
QCoro::Task<> AddMemberDialog::search(QString text) {
  QPointer<AddMemberDialog> self(this);
  // Counted up before the empty check, so clearing the field also outdates a search still under
  // way. If "a" is search 1 and "al" is search 2, a late answer to 1 finds searchSeq_ at 2 and is
  // dropped.
  const int seq = ++searchSeq_;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    query_.clear();
    results_.clear();
    truncatedShown_ = allAlreadyIn_ = false;
    showRows();
    co_return;
  }
  const QList<Patient> found = co_await patients_.searchPatients(trimmed);
  // Only the latest search is shown.
  if (!self || seq != searchSeq_) co_return;
  const FamilyPickerResults r = familyPickerResults(found, familyId_);
  // Stored with the results and not when typing starts, so the "no match" message speaks of a
  // finished search.
  query_ = trimmed;
  results_ = r.items;
  truncatedShown_ = r.truncated;
  allAlreadyIn_ = r.allAlreadyIn;
  showRows();
  // The rows are on screen by now, with "In another family" for households not yet known; this
  // fills in the details.
  co_await describeFamilies(r.items);
}

// Looks up the households of the found patients, each id once, and remembers them in
// families_seen_ for as long as the dialog lives. Patients without a household are skipped, and
// when nothing new is left no second drawing takes place.
QCoro::Task<> AddMemberDialog::describeFamilies(QList<Patient> items) {
  QPointer<AddMemberDialog> self(this);
  QStringList ids;
  for (const Patient& p : items) {
    const auto id = nonEmptyId(p.familyId);
    if (id && !ids.contains(*id) && !families_seen_.contains(*id)) ids.append(*id);
  }
  if (ids.isEmpty()) co_return;
  bool learned = false;
  for (const QString& id : ids) {
    try {
      const std::optional<Family> family = co_await families_.getFamily(id);
      if (!self) co_return;
      const QList<Patient> members = co_await patients_.getPatientsByFamily(id);
      if (!self) co_return;
      OtherFamily other;
      other.memberCount = int(members.size());
      // The head is named only if found among the members. Otherwise the entry is still stored,
      // with its count but no head, and familyRole falls back to its general wording.
      const std::optional<QString> head = family ? nonEmptyId(family->headOfHouseholdPatientId) : std::nullopt;
      for (const Patient& m : members)
        if (head && m.id == *head) {
          other.headId = m.id;
          other.headName = m.fullName();
          break;
        }
      families_seen_.insert(id, other);
      learned = true;
    } catch (const std::exception&) {
      // Described as "In another family" until a later search looks again.
      if (!self) co_return;
    }
  }
  // One redraw after all lookups. It draws whatever results_ holds now, so if a newer search has
  // come in meanwhile, its rows gain the details.
  if (learned && self) showRows();
}

// Empty for a patient without a household. Otherwise, for a known family of 4, its head gets
// "Heads a family of 4" and another member gets "In Sara's family", where Sara is the head.
std::optional<QString> AddMemberDialog::familyRole(const Patient& p) const {
  const auto id = nonEmptyId(p.familyId);
  if (!id) return std::nullopt;
  const bool fa = AppDate::isFa(this);
  const auto it = families_seen_.constFind(*id);
  // headId is empty when no head was found, and an empty optional equals no id, so such a family
  // never passes this test.
  if (it != families_seen_.constEnd() && it->headId == p.id) {
    if (it->memberCount == 1)
      return qiv::pick(fa, "Heads a family of their own",
                       u"سرپرست خانواده‌ای که فقط خودش عضو آن است");
    const QString n =
        MoneyContext(fa).localDigits(QLocale(fa ? QLocale::Persian : QLocale::English).toString(it->memberCount));
    return fa ? QStringLiteral("سرپرست خانواده‌ای با ") + n + QStringLiteral(" عضو")
              : QStringLiteral("Heads a family of ") + n;
  }
  if (it != families_seen_.constEnd() && it->headName)
    return fa ? QStringLiteral("عضو خانوادهٔ ") + familyIso(*it->headName)
              : QStringLiteral("In ") + familyIso(*it->headName) + QStringLiteral("'s family");
  // Reached when the household is not looked up yet, its lookup failed, or no head was found among
  // its members.
  return qiv::pick(fa, "In another family", u"عضو خانوادهٔ دیگری");
}

// Parts in a fixed order: age, status, household, phone. Unknown ones are left out, and a status
// other than the three named here adds no word. Age 1 gives "1 yr", 30 gives "30 yrs".
QString AddMemberDialog::subtitleOf(const Patient& p) const {
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  QList<std::optional<QString>> parts;
  if (p.dateOfBirth) {
    const int age = ageInYears(*p.dateOfBirth);
    const QString n = QLocale(fa ? QLocale::Persian : QLocale::English).toString(age);
    parts.append(money.localDigits(fa ? n + QStringLiteral(" سال")
                                      : n + (age == 1 ? QStringLiteral(" yr") : QStringLiteral(" yrs"))));
  }
  const QString status = PatientStatus::normalize(p.status);
  if (status == PatientStatus::archived) parts.append(qiv::pick(fa, "Archived", u"بایگانی‌شده"));
  else if (status == PatientStatus::nonPatient) parts.append(qiv::pick(fa, "Non-patient", u"غیربیمار"));
  else if (status == PatientStatus::inactive) parts.append(qiv::pick(fa, "Inactive", u"غیرفعال"));
  parts.append(familyRole(p));
  if (p.phoneNumber && !p.phoneNumber->trimmed().isEmpty())
    parts.append(ClinicConfig::instance().isolatedPhone(*p.phoneNumber, fa));
  return money.joinParts(parts);
}

// Draws the list and both messages from query_, results_ and the two flags, without searching.
// That is why a language switch or a late household lookup can simply call it again.
void AddMemberDialog::showRows() {
  const bool fa = AppDate::isFa(this);
  list_->clear();
  for (const Patient& p : results_) {
    const QString sub = subtitleOf(p);
    auto* item = new QListWidgetItem(p.fullName());
    item->setData(Qt::UserRole, p.id);
    item->setData(PickerRowDelegate::kSubtitle, sub);
    // paint neither wraps nor shortens the subtitle, so a long one is cut at the row's edge; the
    // tooltip has it whole.
    item->setToolTip(sub);
    list_->addItem(item);
  }
  // With an empty query nothing was asked, so an empty list is then left without a message.
  const bool nothing = !query_.isEmpty() && results_.isEmpty();
  message_->setVisible(nothing);
  if (nothing)
    message_->setText(
        allAlreadyIn_
            ? qiv::pick(
                  fa, "Everyone who matches is already in this family.",
                  u"همهٔ کسانی که پیدا شدند از قبل عضو این خانواده‌اند.")
            : qiv::pick(fa, "No patients match your search.",
                        u"بیماری با جست‌وجوی شما پیدا نشد."));
  truncated_->setVisible(truncatedShown_);
  if (truncatedShown_) {
    const QString n = QLocale(fa ? QLocale::Persian : QLocale::English).toString(FamilyPickerResults::kLimit);
    truncated_->setText(
        fa ? MoneyContext(true).localDigits(n) +
                 QStringLiteral(" نتیجهٔ اول نمایش داده شده است. برای یافتن بقیه، بخش بیشتری از نام را بنویسید.")
           : QStringLiteral("Showing the first ") + n + QStringLiteral(". Type more of the name to find others."));
  }
}

// Empty when cancelled or when the dialog was destroyed during the wait. Like the other ask, it
// deletes the dialog, so the patient is copied out first.
QCoro::Task<std::optional<Patient>> AddMemberDialog::ask(AddMemberDialog* d) {
  QPointer<AddMemberDialog> dialog(d);
  dialog->open();
  // Typing goes straight to the search, without a click into the field.
  dialog->field_->setFocus();
  const int result = co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  const std::optional<Patient> picked = dialog->picked_;
  dialog->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return picked;
}

}  // namespace qiv
