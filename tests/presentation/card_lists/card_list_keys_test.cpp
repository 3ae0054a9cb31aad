// The keyboard on the painted card lists (insurance contracts, a patient's
// prescriptions, the unsigned drafts, a patient's forms, the lab cases due,
// the schedule's day list with its interview badges),
// each with its own delegate and cards: Tab and Shift+Tab walk the current
// card's painted buttons in reading order and leave the list past either end,
// the focused button wears a ring, Space and Enter press it, Escape and
// another card give the focus back to the card, in English and mirrored in
// Persian. Screen readers meet the same cards as list items whose painted
// buttons are buttons, each named and pressed by its press action.

#include "presentation/features/forms/patient_forms_rows.h"
#include "presentation/features/insurance/contract_card.h"
#include "presentation/features/lab_case/lab_due_card.h"
#include "presentation/features/prescription/orphaned_rx_card.h"
#include "presentation/features/prescription/prescription_card.h"
#include "presentation/features/schedule/calendar_day_list.h"
#include "presentation/shared/visits/day_interviews.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace qiv::test {
namespace {

// A list between two buttons, so the focus has somewhere to go past either end.
struct KeysHost {
  QWidget window;
  QPushButton* before = nullptr;
  QPushButton* after = nullptr;
  CardListView* list = nullptr;
};

template <typename Tile>
std::unique_ptr<KeysHost> hostOf(QList<Tile> tiles, std::function<QString(const Tile&)> idOf,
                                 const std::function<CardListDelegate*(RecordListModel<Tile>*, QObject*)>& delegate,
                                 RecordRow row = RecordRow{QStringLiteral("card")}) {
  auto host = std::make_unique<KeysHost>();
  auto* column = new QVBoxLayout(&host->window);
  host->before = new QPushButton(QStringLiteral("Before"));
  host->after = new QPushButton(QStringLiteral("After"));
  auto* model = new RecordListModel<Tile>(
      std::move(idOf), [row](const Tile&) { return row; }, &host->window);
  host->list = new CardListView;
  host->list->setModel(model);
  host->list->setCardDelegate(delegate(model, host->list));
  column->addWidget(host->before);
  column->addWidget(host->list, 1);
  column->addWidget(host->after);
  model->setRecords(std::move(tiles));
  return host;
}

Prescription rxDraft(const char* id) {
  Prescription p;
  p.id = QString::fromLatin1(id);
  p.patientId = QStringLiteral("p1");
  p.date = DateTime::utc(2025, 3, 1);
  p.medicationsJson = QStringLiteral(R"([{"name":"Ibuprofen"}])");
  p.doctorName = QStringLiteral("Dr Draft");
  p.status = QStringLiteral("draft");
  return p;
}

// A patient's forms as the page lists them: a heading above each section
// ("a" a draft, "b" a signed form) and the room kept at the end, none of them cards.
QList<PatientFormsTile> formsWithHeadings() {
  QList<PatientFormsTile> tiles;
  const auto add = [&](PatientFormsTile::Kind kind, const char* key, const char* title) {
    PatientFormsTile t;
    t.kind = kind;
    t.key = QString::fromLatin1(key);
    t.title = QString::fromLatin1(title);
    t.deletable = kind != PatientFormsTile::Kind::heading;
    if (t.deletable) t.subtitle = QStringLiteral("Draft");
    tiles.append(t);
  };
  add(PatientFormsTile::Kind::heading, "heading:drafts", "Drafts");
  add(PatientFormsTile::Kind::draft, "a", "Patient Registration");
  add(PatientFormsTile::Kind::heading, "heading:signed", "Signed");
  add(PatientFormsTile::Kind::signedForm, "b", "Consent");
  add(PatientFormsTile::Kind::end, "end", "");
  return tiles;
}

struct KeysCase {
  const char* list;
  // Two cards: "a", whose buttons are walked, and "b".
  std::function<std::unique_ptr<KeysHost>(bool fa)> make;
  QStringList buttons;
};

const std::vector<KeysCase>& keysCases() {
  static const std::vector<KeysCase> cases = {
      {"insurance contracts",
       [](bool fa) {
         QList<ContractTile> tiles;
         for (const char* id : {"a", "b"}) {
           PayerContract c;
           c.id = QString::fromLatin1(id);
           c.payerId = QStringLiteral("custom:") + c.id;
           c.payerNameEn = QStringLiteral("Employees' fund");
           c.payerNameFa = QStringLiteral("صندوق کارکنان");
           c.kind = QStringLiteral("supplementary");
           tiles.append(ContractTile(c, false, fa));
         }
         return hostOf<ContractTile>(
             tiles, [](const ContractTile& t) { return t.contract.id; },
             [](RecordListModel<ContractTile>* m, QObject* parent) { return new ContractCardDelegate(m, parent); });
       },
       {"menu", "switch"}},
      {"a patient's prescriptions",
       [](bool fa) {
         QList<RxTile> tiles;
         for (const char* id : {"a", "b"})
           tiles.append(RxTile(rxDraft(id), std::nullopt, true, true, fa, false, false, {}));
         return hostOf<RxTile>(
             tiles, [](const RxTile& t) { return t.prescription.id; },
             [](RecordListModel<RxTile>* m, QObject* parent) { return new RxCardDelegate(m, parent); });
       },
       {"print", "edit", "delete", "sign"}},
      {"unsigned drafts",
       [](bool fa) {
         QList<OrphanedRxTile> tiles;
         for (const char* id : {"a", "b"})
           tiles.append(OrphanedRxTile(OrphanedRxDraft{rxDraft(id), QStringLiteral("Sara Ahmadi"), {}, {}}, true, fa));
         return hostOf<OrphanedRxTile>(
             tiles, [](const OrphanedRxTile& t) { return t.draft.prescription.id; },
             [](RecordListModel<OrphanedRxTile>* m, QObject* parent) { return new OrphanedRxCardDelegate(m, parent); });
       },
       {"delete"}},
      {"a patient's forms",
       [](bool) {
         return hostOf<PatientFormsTile>(
             formsWithHeadings(), [](const PatientFormsTile& t) { return t.key; },
             [](RecordListModel<PatientFormsTile>* m, QObject* parent) { return new PatientFormsDelegate(m, parent); });
       },
       {"delete"}},
      {"lab cases due",
       [](bool) {
         QList<LabDueTile> tiles;
         for (const char* id : {"a", "b"}) {
           LabDueTile t;
           t.due.labCase.id = QString::fromLatin1(id);
           t.due.labCase.patientId = QStringLiteral("p1");
           t.due.labCase.labName = QStringLiteral("Apex Lab");
           t.due.labCase.expectedReturnDate = DateTime::utc(2025, 3, 1);
           t.due.patientName = QStringLiteral("Sara Karimi");
           t.now = DateTime::utc(2025, 3, 3);
           t.opensPatient = true;
           tiles.append(t);
         }
         return hostOf<LabDueTile>(
             tiles, [](const LabDueTile& t) { return t.due.labCase.id; },
             [](RecordListModel<LabDueTile>* m, QObject* parent) { return new LabDueCardDelegate(m, parent); });
       },
       {"received"}},
      {"the schedule's day list",
       [](bool fa) {
         QList<Appointment> visits;
         for (const char* id : {"a", "b"}) {
           Appointment a;
           a.id = QString::fromLatin1(id);
           visits.append(a);
         }
         return hostOf<Appointment>(
             visits, [](const Appointment& a) { return a.id; },
             [fa](RecordListModel<Appointment>*, QObject* parent) {
               return new CalendarDayListDelegate(
                   [fa](const QString&) {
                     return InterviewBadge{fa ? QStringLiteral("مصاحبه پیشنهاد می‌شود")
                                              : QStringLiteral("Interview suggested"),
                                           std::nullopt, InterviewChipTap::startSheet};
                   },
                   parent);
             },
             RecordRow{.title = QStringLiteral("Sara Karimi"), .subtitle = QStringLiteral("10:00 – 10:45")});
       },
       {"interview"}},
  };
  return cases;
}

// The keyboard as a person uses it: every key goes to the widget that holds the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Whether the brand's ring stands around `face`, just outside it.
bool ringAround(CardListView* list, const QRect& face) {
  const QImage shot = list->viewport()->grab().toImage();
  const QColor brand = OrvaneThemeX::mc(list).brand;
  const QRect outer = face.adjusted(-3, -3, 3, 3);
  int inked = 0;
  for (int x = outer.left() + outer.width() / 4; x < outer.right() - outer.width() / 4; ++x)
    for (const int y : {outer.top(), outer.top() + 1, outer.bottom() - 1, outer.bottom()}) {
      const QColor px = shot.pixelColor(x, y);
      if (std::abs(px.red() - brand.red()) + std::abs(px.green() - brand.green()) + std::abs(px.blue() - brand.blue()) <
          60)
        ++inked;
    }
  return inked > outer.width() / 2;
}

class CardListKeysTest : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
 protected:
  void TearDown() override { applyLook(nullptr, false, false); }
};

TEST_P(CardListKeysTest, TabWalksTheCurrentCardsButtonsAndSpacePressesThem) {
  const auto [which, fa] = GetParam();
  const KeysCase& c = keysCases()[which];
  SCOPED_TRACE(std::string(c.list) + (fa ? " in Persian" : " in English"));
  applyLook(nullptr, fa, false);
  const std::unique_ptr<KeysHost> host = c.make(fa);
  applyLook(&host->window, fa, false);
  host->window.resize(900, 520);
  host->window.show();
  host->window.activateWindow();
  QApplication::setActiveWindow(&host->window);
  CardListView* list = host->list;
  ASSERT_TRUE(waitUntil([&] { return !list->cardRect(QStringLiteral("b")).isEmpty(); }));
  QSignalSpy pressed(list, &CardListView::buttonPressed);
  QSignalSpy opened(list, &CardListView::cardOpened);

  // Tab from the button before comes to the first card itself.
  host->before->setFocus();
  ASSERT_TRUE(waitUntil([&] { return host->before->hasFocus(); }));
  press(Qt::Key_Tab);
  ASSERT_TRUE(list->hasFocus());
  EXPECT_EQ(list->currentId(), u"a");
  EXPECT_EQ(list->focusedButton(), QString());

  // Then each of its buttons in reading order, a ring around each; Space presses it.
  const QRect card = list->cardRect(QStringLiteral("a"));
  QList<QRect> faces;
  for (const QString& button : c.buttons) {
    press(Qt::Key_Tab);
    ASSERT_EQ(list->focusedButton(), button);
    const QRect face = list->buttonFace(QStringLiteral("a"), button);
    ASSERT_TRUE(card.contains(face)) << button.toStdString();
    EXPECT_TRUE(ringAround(list, face)) << button.toStdString();
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); })) << button.toStdString();
    EXPECT_EQ(pressed.takeFirst(), (QVariantList{QStringLiteral("a"), button}));
    faces << face;
  }
  // Buttons side by side follow the reading direction, and the last stands at the card's end side.
  for (qsizetype i = 1; i < faces.size(); ++i)
    if (faces[i].top() == faces[i - 1].top())
      EXPECT_EQ(faces[i].center().x() < faces[i - 1].center().x(), fa) << c.buttons[i].toStdString();
  EXPECT_EQ(faces.last().center().x() < card.center().x(), fa);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
  EXPECT_EQ(pressed.takeFirst(), (QVariantList{QStringLiteral("a"), c.buttons.last()})) << "Enter presses it too";
  EXPECT_TRUE(opened.isEmpty()) << "a pressed button opens no card";

  // Past the last button the focus leaves the list; Shift+Tab comes back to that button.
  press(Qt::Key_Tab);
  EXPECT_TRUE(host->after->hasFocus());
  EXPECT_FALSE(ringAround(list, faces.last()));
  press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(list->hasFocus());
  EXPECT_EQ(list->focusedButton(), c.buttons.last());
  // Shift+Tab walks back to the card itself, then out of the list.
  for (qsizetype i = c.buttons.size() - 2; i >= 0; --i) {
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(list->focusedButton(), c.buttons[i]);
  }
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->focusedButton(), QString());
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened.takeFirst().value(0).toString(), u"a") << "Enter on the card opens it";
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(host->before->hasFocus());

  // Escape gives the focus back to the card; so does another card, whose buttons come next.
  list->setFocus();
  press(Qt::Key_Tab);
  ASSERT_EQ(list->focusedButton(), c.buttons.first());
  press(Qt::Key_Escape);
  EXPECT_EQ(list->focusedButton(), QString());
  press(Qt::Key_Tab);
  ASSERT_EQ(list->focusedButton(), c.buttons.first());
  press(Qt::Key_End);
  EXPECT_EQ(list->currentId(), u"b");
  EXPECT_EQ(list->focusedButton(), QString());
  press(Qt::Key_Tab);
  EXPECT_EQ(list->focusedButton(), c.buttons.first());
  press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
  EXPECT_EQ(pressed.takeFirst(), (QVariantList{QStringLiteral("b"), c.buttons.first()}));
}

using namespace Qt::StringLiterals;

// What a screen reader says for each case's buttons, in English and in Persian.
QStringList spokenLabels(const std::string& list, bool fa) {
  if (list == "insurance contracts")
    return fa ? QStringList{u"کارها"_s, u"فعال"_s} : QStringList{u"Actions"_s, u"Active"_s};
  if (list == "a patient's prescriptions")
    return fa ? QStringList{u"چاپ نسخه"_s, u"ویرایش"_s, u"حذف"_s, u"امضا"_s}
              : QStringList{u"Print script"_s, u"Edit"_s, u"Delete"_s, u"Sign"_s};
  if (list == "lab cases due") return {fa ? u"ثبت دریافت"_s : u"Mark received"_s};
  if (list == "the schedule's day list")
    return {fa ? u"مصاحبه پیشنهاد می‌شود"_s : u"Interview suggested"_s};
  return {fa ? u"حذف"_s : u"Delete"_s};
}

TEST_P(CardListKeysTest, ScreenReadersMeetEachCardsButtonsByNameAndPressThem) {
  const auto [which, fa] = GetParam();
  const KeysCase& c = keysCases()[which];
  SCOPED_TRACE(std::string(c.list) + (fa ? " in Persian" : " in English"));
  applyLook(nullptr, fa, false);
  const std::unique_ptr<KeysHost> host = c.make(fa);
  applyLook(&host->window, fa, false);
  host->window.resize(900, 520);
  host->window.show();
  CardListView* list = host->list;
  ASSERT_TRUE(waitUntil([&] { return !list->cardRect(QStringLiteral("b")).isEmpty(); }));
  QSignalSpy pressed(list, &CardListView::buttonPressed);

  QAccessibleInterface* listed = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->role(), QAccessible::List);
  // The cards only: headings and the room at the end are no items.
  ASSERT_EQ(listed->childCount(), 2);
  QAccessibleInterface* card = listed->child(0);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->role(), QAccessible::ListItem);
  EXPECT_EQ(card->parent(), listed);
  EXPECT_EQ(listed->indexOfChild(card), 0);
  EXPECT_EQ(listed->child(0), card) << "asked again, the same item";
  EXPECT_FALSE(card->text(QAccessible::Name).isEmpty());
  const QStringList spoken = spokenLabels(c.list, fa);
  ASSERT_EQ(card->childCount(), c.buttons.size());
  for (int i = 0; i < card->childCount(); ++i) {
    SCOPED_TRACE(c.buttons[i].toStdString());
    QAccessibleInterface* button = card->child(i);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->parent(), card);
    EXPECT_EQ(card->indexOfChild(button), i);
    EXPECT_EQ(button->text(QAccessible::Name), spoken[i]);
    EXPECT_TRUE(card->rect().contains(button->rect()));
    QAccessibleActionInterface* actions = button->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
    EXPECT_EQ(pressed.takeFirst(), (QVariantList{QStringLiteral("a"), c.buttons[i]}));
  }
  // The second card's first button presses on that card.
  QAccessibleInterface* second = listed->child(1);
  ASSERT_TRUE(second && second->childCount() > 0);
  second->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
  EXPECT_EQ(pressed.takeFirst(), (QVariantList{QStringLiteral("b"), c.buttons.first()}));
}

// The arrows, Home and End go from card to card over the headings and the
// end's room, which never hold the focus.
TEST(CardListKeysHeadings, TheArrowsHomeAndEndStepOverRowsThatAreNoCard) {
  applyLook(nullptr, false, false);
  const std::unique_ptr<KeysHost> host = hostOf<PatientFormsTile>(
      formsWithHeadings(), [](const PatientFormsTile& t) { return t.key; },
      [](RecordListModel<PatientFormsTile>* m, QObject* parent) { return new PatientFormsDelegate(m, parent); });
  host->window.resize(900, 520);
  host->window.show();
  host->window.activateWindow();
  QApplication::setActiveWindow(&host->window);
  CardListView* list = host->list;
  ASSERT_TRUE(waitUntil([&] { return !list->cardRect(QStringLiteral("b")).isEmpty(); }));
  host->before->setFocus();
  ASSERT_TRUE(waitUntil([&] { return host->before->hasFocus(); }));
  press(Qt::Key_Tab);
  ASSERT_TRUE(list->hasFocus());
  const struct {
    Qt::Key key;
    const char* current;
  } steps[] = {{Qt::Key_Up, "a"},  {Qt::Key_Down, "b"}, {Qt::Key_Down, "b"},     {Qt::Key_Up, "a"},
               {Qt::Key_End, "b"}, {Qt::Key_Home, "a"}, {Qt::Key_PageDown, "b"}, {Qt::Key_PageUp, "a"}};
  EXPECT_EQ(list->currentId(), u"a");
  for (const auto& step : steps) {
    press(step.key);
    EXPECT_EQ(list->currentId(), QString::fromLatin1(step.current)) << QTest::toString(step.key);
  }
}

std::string keysCaseName(const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
  static const char* const names[] = {"contracts", "prescriptions", "drafts", "forms", "lab_due", "day_list"};
  return std::string(names[std::get<0>(info.param)]) + (std::get<1>(info.param) ? "_fa" : "_en");
}

INSTANTIATE_TEST_SUITE_P(SixLists, CardListKeysTest,
                         ::testing::Combine(::testing::Range<size_t>(0, keysCases().size()), ::testing::Bool()),
                         keysCaseName);

}  // namespace
}  // namespace qiv::test
