/*
 * Publishes lists into a record model and checks what the model, its view and its row delegate
 * make of the step from one list to the next. Most tests publish a first list, take hold of ids,
 * persistent indexes, spies, geometry or pixels, publish a second list into the same model and
 * compare. Whatever is to be compared must be taken between the two publications, and the view
 * tests let events run before they read geometry or pixels. The look test switches the
 * process-wide theme and default locale, so it sets both again at its end.
 */
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/themed_label.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/lists/record_row_delegate.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace qiv {
namespace {

// Equality covers all four fields, so two records with the same id but another phone differ. The
// change-report test relies on that: it keeps the ids and edits only the phones.
struct Person {
  QString id;
  QString name;
  QString phone{};
  QString time{};
  bool operator==(const Person&) const = default;
};

using PeopleModel = RecordListModel<Person>;

// The first function gives the key a record is followed by, the second what its row shows. The
// title comes back through the display role, so tests read "Name b" for the record with id "b".
std::unique_ptr<PeopleModel> peopleModel() {
  return std::make_unique<PeopleModel>(
      [](const Person& p) { return p.id; },
      [](const Person& p) {
        return RecordRow{.title = p.name, .titleIsName = true, .subtitle = p.phone, .trailing = p.time};
      });
}

// People named after their ids: "b" is Person{"b", "Name b"}.
QList<Person> people(const QString& ids) {
  QList<Person> out;
  // Skipping empty parts makes "" an empty list; without it the split would give one record with
  // an empty id, and the "first list" and "emptied" cases would not start or end empty.
  for (const QString& id : ids.split(u' ', Qt::SkipEmptyParts)) out.append({id, QStringLiteral("Name ") + id});
  return out;
}

QList<Person> numbered(int from, int count) {
  QList<Person> out;
  // The end is exclusive: numbered(98, 32) gives the ids 98 to 129.
  for (int k = from; k < from + count; ++k)
    out.append({QString::number(k), QStringLiteral("Patient %1").arg(k), QStringLiteral("0912 000 %1").arg(k)});
  return out;
}

// The records published as the model keys them, or with the ids the caller
// holds for them (records without a repeated id only).
void fill(PeopleModel& model, const QList<Person>& records, bool idsGiven) {
  // On this path the model works out the ids itself. Below, ids[k] belongs to records[k], so both
  // lists must keep the same order and length.
  if (!idsGiven) return model.setRecords(records);
  QStringList ids;
  for (const Person& p : records) ids.append(p.id);
  model.setRecords(records, ids);
}

bool repeats(const QString& ids) {
  const QStringList all = ids.split(u' ', Qt::SkipEmptyParts);
  // "b a b c a" has five parts but three distinct ids, so the sizes differ and the answer is true.
  return QSet<QString>(all.begin(), all.end()).size() != all.size();
}

TEST(RecordListModelTest, ANewListMovesRowsByIdAndPersistentIndexesFollowTheirRecords) {
  struct Case {
    const char* name;
    QString before, after;
  };
  const Case cases[] = {
      {"first list", "", "a b c"},
      {"added before and after", "b c", "a b x c d"},
      {"removed around", "a b c d e", "b d"},
      {"reordered", "a b c d", "d b a c"},
      {"reordered, added and removed", "a b c d e", "x e c y a"},
      {"emptied", "a b c", ""},
      {"a duplicate keeps its first place", "a b", "b a b c a"},
  };
  for (const bool idsGiven : {false, true})
    for (const Case& c : cases) {
      // Handing over ids is only allowed without repeats. Checking the second list is enough,
      // because none of the first lists repeats an id.
      if (idsGiven && repeats(c.after)) continue;
      SCOPED_TRACE(std::string(c.name) + (idsGiven ? ", ids given" : ""));
      auto model = peopleModel();
      // Checks every signal against the rows the model reports, and aborts on a mismatch.
      QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
      fill(*model, people(c.before), idsGiven);
      QList<QPersistentModelIndex> kept;
      for (int r = 0; r < model->rowCount(); ++r) kept.append(model->index(r));
      // Taken together with the persistent indexes, so before[k] names the record that kept[k]
      // pointed at when the first list stood.
      const QStringList before = model->ids();
      // The spies start after the first list, so they count the signals of the second one alone.
      // In the "first list" case the first list is empty and all three rows arrive here.
      QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
      QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
      fill(*model, people(c.after), idsGiven);

      QStringList expected;
      // The first place of an id wins: "b a b c a" is expected as b, a, c.
      for (const QString& id : c.after.split(u' ', Qt::SkipEmptyParts))
        if (!expected.contains(id)) expected.append(id);
      EXPECT_EQ(model->ids(), expected);
      for (int r = 0; r < model->rowCount(); ++r) {
        EXPECT_EQ(model->index(r).data(RecordListModelBase::IdRole).toString(), expected[r]);
        EXPECT_EQ(model->index(r).data().toString(), QStringLiteral("Name ") + expected[r]);
        EXPECT_EQ(model->recordAt(r)->id, expected[r]);
      }
      for (int k = 0; k < kept.size(); ++k) {
        // A record that left gives -1 from indexOf, the same value used for an index that became
        // invalid. From "a b c d e" to "b d", b is expected at 0, d at 1 and the other three at
        // -1.
        const int now = int(expected.indexOf(before[k]));
        EXPECT_EQ(kept[k].isValid() ? kept[k].row() : -1, now) << before[k].toStdString();
      }
      // A reset would make every persistent index invalid, so these short lists must get by with
      // row signals, even when records are reordered, added and removed at once.
      EXPECT_EQ(reset.count(), 0);
      // New records come in one insertion per run of neighbours.
      if (QString(c.name) == "first list") EXPECT_EQ(inserted.count(), 1);
    }
}

// A record is found by id at the row it stands in, after every kind of new
// list and while the rows move (a view asks from the model's signals), and
// an id that left is found nowhere.
TEST(RecordListModelTest, RowsAreFoundByIdWhereTheyStand) {
  const std::pair<QString, QString> cases[] = {
      {"", "a b c"}, {"b c", "a b x c d"}, {"a b c d e", "b d"}, {"a b c d", "d b a c"}, {"a b c d e", "x e c y a"},
      {"a b c", ""}, {"a b", "b a b c a"}, {"a b c", "a b c"},
  };
  // Gives the ids that are not found where they stand; an empty answer means all is well. The row
  // is compared first, so record() is dereferenced only for an id the model has just found. Ids in
  // gone that are still listed are skipped, which lets callers pass every id they know of.
  const auto standing = [](const PeopleModel& model, const QStringList& gone) {
    QStringList wrong;
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.rowOf(model.idAt(r)) != r || model.record(model.idAt(r))->id != model.idAt(r)) wrong << model.idAt(r);
    for (const QString& id : gone)
      if (!model.ids().contains(id) && model.rowOf(id) != -1) wrong << id + QStringLiteral(" (gone)");
    return wrong;
  };
  for (const bool idsGiven : {false, true})
    for (const auto& [before, after] : cases) {
      if (idsGiven && repeats(after)) continue;
      SCOPED_TRACE((before + QStringLiteral(" -> ") + after + (idsGiven ? QStringLiteral(", ids given") : QString()))
                       .toStdString());
      auto model = peopleModel();
      fill(*model, people(before), idsGiven);
      // Ids of both lists plus one that is in neither, so the same set serves before, during and
      // after the change.
      const QStringList all = (before + u' ' + after + QStringLiteral(" nobody")).split(u' ', Qt::SkipEmptyParts);
      EXPECT_EQ(standing(*model, all), QStringList{});
      // Asked from every signal of the next list, as the rows stand then.
      QStringList midway;
      // The lambda takes no arguments, so it connects to signals with different parameters. It
      // appends, so a wrong answer during an early signal is still there when the list is checked
      // at the end.
      const auto ask = [&] { midway << standing(*model, all); };
      QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, ask);
      QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, ask);
      QObject::connect(model.get(), &QAbstractItemModel::layoutChanged, ask);
      QObject::connect(model.get(), &QAbstractItemModel::modelReset, ask);
      QObject::connect(model.get(), &QAbstractItemModel::dataChanged, ask);
      fill(*model, people(after), idsGiven);
      EXPECT_EQ(midway, QStringList{});
      EXPECT_EQ(standing(*model, all), QStringList{});
      EXPECT_EQ(model->rowOf(QStringLiteral("nobody")), -1);
      EXPECT_FALSE(model->indexOf(QStringLiteral("nobody")).isValid());
    }
  // A long list changed in many places is one reset: found where they stand too.
  auto model = peopleModel();
  model->setRecords(numbered(0, 1000));
  ASSERT_EQ(model->rowOf(QStringLiteral("999")), 999);
  QList<Person> evens;
  for (const Person& p : numbered(0, 1000))
    if (p.id.toInt() % 2 == 0) evens.append(p);
  model->setRecords(evens);
  // The even ids start at 0, so 998 stands at row 998 / 2 = 499.
  EXPECT_EQ(model->rowOf(QStringLiteral("998")), 499);
  EXPECT_EQ(model->rowOf(QStringLiteral("999")), -1);
  EXPECT_EQ(standing(*model, {}), QStringList{});
}

// A search over a long list leaves rows in many scattered places: one reset
// instead of a removal per run, with the rows right after it.
TEST(RecordListModelTest, AChangeInManyScatteredPlacesIsOneReset) {
  auto model = peopleModel();
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QList<Person> all = numbered(0, 1000);
  model->setRecords(all);
  QList<Person> evens;
  for (const Person& p : all)
    if (p.id.toInt() % 2 == 0) evens.append(p);
  QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
  // Each odd id is a run of its own between two kept rows, so going row by row would take 500
  // removals.
  model->setRecords(evens);
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(removed.count(), 0);
  ASSERT_EQ(model->rowCount(), 500);
  EXPECT_EQ(model->recordAt(499)->id, "998");
  EXPECT_EQ(model->index(1).data().toString(), "Patient 2");

  // And back: the odd rows come in between.
  model->setRecords(all);
  // The spy was not cleared: one reset for the way there and one for the way back.
  EXPECT_EQ(reset.count(), 2);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(model->ids().size(), 1000);
  EXPECT_EQ(model->recordAt(1)->id, "1");
}

TEST(RecordListModelTest, OnlyRowsWhoseRecordChangedReportAChange) {
  auto model = peopleModel();
  model->setRecords(people("a b c d"));
  QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
  QList<Person> next = people("a b c d");
  next[1].phone = "0912";
  next[2].phone = "0913";
  model->setRecords(next);
  ASSERT_EQ(changed.count(), 1);  // b and c side by side: one run
  // The first two arguments of dataChanged are the top left and the bottom right index, so the run
  // goes from row 1 (b) to row 2 (c), both included.
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
  EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
  EXPECT_EQ(model->record("c")->phone, "0913");
  changed.clear();
  // Publishing an equal list must stay silent, or each reload of unchanged data would report its
  // rows as changed.
  model->setRecords(next);
  EXPECT_EQ(changed.count(), 0);
}

// What a screen reader hears of a row joins its title and subtitle with the
// comma of the screen the list stands in, in its language as it changes.
TEST(RecordListViewLanguage, ARowIsSpokenWithTheCommaOfItsScreen) {
  auto model = peopleModel();
  model->setRecords({{QStringLiteral("a"), QStringLiteral("Sara Amini"), QStringLiteral("تماس برای یادآوری")}});
  // Reads from the model alone, without naming a view, so the language of the screen has to reach
  // the model through the view for the comma to change.
  const auto spoken = [&] { return model->index(0).data(Qt::AccessibleTextRole).toString(); };
  QWidget screen;
  screen.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  auto* view = new RecordListView;
  // Here the model comes first and the screen later, so the view has to pass the language on when
  // it gets its parent, and again when the locale of that parent changes.
  view->setModel(model.get());
  EXPECT_EQ(spoken(), QStringLiteral("Sara Amini, تماس برای یادآوری")) << "not yet on a screen";
  view->setParent(&screen);
  EXPECT_EQ(spoken(), QStringLiteral("Sara Amini، تماس برای یادآوری"));
  screen.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(spoken(), QStringLiteral("Sara Amini, تماس برای یادآوری"));
  auto* persianView = new RecordListView(&screen);
  // The opposite order: the locale is set before there is a model, so setModel must hand it over.
  // An own locale also wins over the one inherited from the screen, which is English by now.
  persianView->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  persianView->setModel(model.get());
  EXPECT_EQ(spoken(), QStringLiteral("Sara Amini، تماس برای یادآوری"));
}

class RecordListViewTest : public testing::Test {
 protected:
  void SetUp() override {
    view.setModel(model.get());
    view.resize(360, 400);
    view.show();
    // Geometry and grabbed pixels mean something only once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // The id of the first row in sight and where it stands.
  std::pair<QString, int> firstInSight() const {
    // The top can be negative, since the first row may be partly scrolled out. Comparing it with
    // the id catches a shift of a few pixels as well as a shift of whole rows.
    const QModelIndex top = view.indexAt(QPoint(1, 1));
    return {model->idAt(top.row()), view.visualRect(top).top()};
  }
  QImage rowImage(const QString& id) { return view.viewport()->grab(view.visualRect(model->indexOf(id))).toImage(); }
  // Declared before the view, so it is destroyed after it.
  std::unique_ptr<PeopleModel> model = peopleModel();
  RecordListView view;
};

TEST_F(RecordListViewTest, SelectionAndScrollStayWithTheirRecordsWhenRowsComeAndGoAbove) {
  struct Case {
    const char* name;
    // The next list, given the rows down to the picked one and the first row in sight.
    std::function<QList<Person>(const QList<Person>&, const QString&)> next;
    bool asReset;
  };
  const Case cases[] = {
      {"three new rows at the head, one gone above the view",
       [](const QList<Person>& list, const QString&) {
         // The ids 90, 91 and 92 go in front of 100, 101, 102 and so on. Index 3 + 2 is then the
         // third old record, 102, so the rows below it move down by two in all.
         QList<Person> next = numbered(90, 3) + list;
         next.removeAt(3 + 2);
         return next;
       },
       false},
      // Published as a reset, which the view rides out by id.
      {"every other row above the view gone",
       [](const QList<Person>& list, const QString& topId) {
         QList<Person> next;
         // Drops the odd ids above the first row in sight and keeps everything from that row on.
         // The gaps are many single rows, which is what turns this change into a reset.
         for (const Person& p : list)
           if (p.id.toInt() % 2 == 0 || p.id.toInt() >= topId.toInt()) next.append(p);
         return next;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the model first ends the selection of the previous case, so the click below changes
    // the current record in each round and is counted once.
    model->setRecords({});
    model->setRecords(numbered(100, 400));
    QCoreApplication::processEvents();  // the view lays its rows out
    view.verticalScrollBar()->setValue(8000);
    // A scroll bar cuts a value off at its maximum, so this also proves that the 400 rows are tall
    // enough to scroll that far.
    ASSERT_EQ(view.verticalScrollBar()->value(), 8000);
    const QModelIndex target = view.indexAt(QPoint(20, 150));
    ASSERT_TRUE(target.isValid());
    const QString picked = model->idAt(target.row());
    QSignalSpy current(&view, &RecordListView::currentIdChanged);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(target).center());
    EXPECT_EQ(view.currentId(), picked);
    ASSERT_EQ(current.count(), 1);
    // Taken after the click, so that any scrolling the click causes is not mistaken for an effect
    // of the new list.
    const auto [topId, topY] = firstInSight();
    const QRect pickedRect = view.visualRect(target);

    // Rows come and go only above the view.
    QList<Person> upTo, below;
    // Splits the list just after the picked record. Only the upper part is handed to the case, and
    // the lower part is put back unchanged.
    for (const Person& p : model->records()) (p.id.toInt() <= picked.toInt() ? upTo : below).append(p);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    model->setRecords(c.next(upTo, topId) + below);
    EXPECT_EQ(reset.count(), c.asReset ? 1 : 0);
    EXPECT_EQ(view.currentId(), picked);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model->idAt(selected[0].row()), picked);
    // Same record at the same pixel: the scroll value itself has to change by the height of the
    // rows that came and went.
    EXPECT_EQ(firstInSight(), std::make_pair(topId, topY));
    EXPECT_EQ(view.visualRect(model->indexOf(picked)), pickedRect);
    EXPECT_EQ(current.count(), 1);  // the same record all along

    // Keys move from the record, not from a row number that went stale.
    QTest::keyClick(view.viewport(), Qt::Key_Down);
    // In the first case the picked record stands two rows further down than when it was clicked,
    // so a remembered row number would lead to a wrong neighbour.
    EXPECT_EQ(view.currentId(), model->idAt(model->rowOf(picked) + 1));
  }
}

TEST_F(RecordListViewTest, AListAtItsTopShowsRowsThatComeFirst) {
  model->setRecords(numbered(100, 30));
  QCoreApplication::processEvents();
  ASSERT_EQ(view.verticalScrollBar()->value(), 0);
  // The ids now run from 98 to 129 instead of 100 to 129, so two rows come in at the head. A
  // scrolled list would hold its first row in place; one at the top stays at 0 and shows them.
  model->setRecords(numbered(98, 32));
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  EXPECT_EQ(firstInSight().first, "98");
}

TEST_F(RecordListViewTest, AChangedRowRepaintsAndTheOthersStay) {
  model->setRecords(numbered(1, 5));
  QCoreApplication::processEvents();
  const QImage second = rowImage("2"), third = rowImage("3");
  QList<Person> next = numbered(1, 5);
  // Only the record at index 1, id "2", changes, and its id stays the same, so the row must be
  // repainted in place.
  next[1].name = "Patient two, renamed";
  model->setRecords(next);
  QCoreApplication::processEvents();
  EXPECT_NE(rowImage("2"), second);
  EXPECT_EQ(rowImage("3"), third);
}

TEST_F(RecordListViewTest, ActivatingARowNamesItsRecord) {
  model->setRecords(numbered(1, 5));
  view.setCurrentId("4");
  EXPECT_EQ(view.currentId(), "4");
  QSignalSpy activated(&view, &RecordListView::recordActivated);
  QTest::keyClick(view.viewport(), Qt::Key_Return);
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated[0][0].toString(), "4");
  // An id that is not in the list clears the current record instead of leaving the old one.
  view.setCurrentId("gone");
  EXPECT_EQ(view.currentId(), "");
}

// A delegate row and a widget row side by side, in both languages, for a person to compare.
TEST(RecordListLookTest, DelegateRowsLookLikeWidgetRows) {
  for (const QLocale::Language language : {QLocale::English, QLocale::Persian}) {
    const bool fa = language == QLocale::Persian;
    const QLocale locale(language);
    // Theme and default locale are set before any widget is built, so both rows are made under the
    // same language.
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    QLocale::setDefault(locale);
    QWidget root;
    root.setLocale(locale);
    root.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    root.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&root);
    const QString name = fa ? QStringLiteral("مریم احمدی") : QStringLiteral("Sara Ahmadi");
    const QString phone = fa ? QStringLiteral("۰۹۱۲ ۳۴۵ ۶۷۸۹") : QStringLiteral("0912 345 6789");
    auto* widgetRow = new ListRow;
    widgetRow->setTitle(name);
    widgetRow->setTitleIsName(true);
    widgetRow->setSubtitle(phone);
    widgetRow->setTrailing(new ThemedLabel(QStringLiteral("09:30"), &OrvaneText::small, &OrvaneColors::inkSoft));
    column->addWidget(new AppCard(widgetRow, {0, 0, 0, 0}));
    auto model = peopleModel();
    model->setRecords(
        {{"1", name, phone, "09:30"},
         {"2", fa ? QStringLiteral("علی رضایی") : QStringLiteral("Ali Rezaei"), phone, "10:00"},
         {"3", QStringLiteral("John Smith"), {}, "10:30"},
         {"4",
          fa ? QStringLiteral(
                   "نام بسیار بلندی که در این ردیف جا نمی‌شود و بریده "
                   "می‌شود")
             : QStringLiteral("A very long name that cannot fit in this row and is cut"),
          phone, "11:00"}});
    auto* view = new RecordListView;
    view->setModel(model.get());
    // The stretch gives the spare height to the view, so the widget row above is not pulled taller
    // than it asks to be.
    column->addWidget(new AppCard(view, {0, 0, 0, 0}), 1);
    root.resize(380, 480);
    root.show();
    // Makes row 2 the current one, which leaves row 1 without a highlight for the measuring below.
    view->setCurrentId("2");
    QCoreApplication::processEvents();
    // The delegate's row is as tall as the widget's.
    EXPECT_EQ(view->visualRect(model->indexOf("1")).height(), widgetRow->height());
    // Mirrored: the trailing time stands at the left in Persian.
    const QRect first = view->visualRect(model->indexOf("1"));
    const QImage shot = view->viewport()->grab(first).toImage();
    int inkLeft = shot.width(), inkRight = 0;
    // One pixel near the top edge, halfway across, serves as the background colour. Every pixel
    // that differs counts as ink, and the loops find its leftmost and rightmost column.
    const QRgb ground = shot.pixel(shot.width() / 2, 2);
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (shot.pixel(x, y) != ground) {
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
        }
    EXPECT_GE(inkLeft, RecordRowDelegate::kInset - 1);
    EXPECT_LE(inkRight, shot.width() - RecordRowDelegate::kInset);
    const QString path = test::saveScreenshot(&root, QStringLiteral("record_list_") + (fa ? "fa" : "en"));
    EXPECT_TRUE(QFile::exists(path));
  }
  // Both settings belong to the whole process; without this, tests that run later would start with
  // Persian.
  QLocale::setDefault(QLocale::c());
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
}

}  // namespace
}  // namespace qiv
