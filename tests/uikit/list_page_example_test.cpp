// The shape every list screen copies, shown on a small page of people:
//  - the state holder is a QObject with a value-type State, state() and
//    stateChanged(const State&); it gets its repository as a constructor
//    argument (the composition root builds both, nothing looks a service up);
//  - its events are public methods; work started from one goes through
//    startDetached, and each coroutine guards its owner after every co_await;
//  - the page gets the state holder the same way, builds its children once
//    and updates them in place on every new state: the records through a
//    RecordListModel under a RecordListView, the empty panel through its
//    setters, so selection, scroll position and focus survive.
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/value_watch.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/empty/empty_state.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <stdexcept>

namespace qiv {
namespace {

struct Person {
  QString id;
  QString name;
  QString phone{};
  bool operator==(const Person&) const = default;
};

// The repository's face as a page sees it (in the app: an interface in domain/).
class PeopleRepository {
 public:
  virtual ~PeopleRepository() = default;
  // The people whose name holds `query`, again after every change.
  virtual std::unique_ptr<ValueWatch<QList<Person>>> watchPeople(const QString& query) = 0;
  virtual QCoro::Task<> archive(const QString& id) = 0;
};

class PeopleListState {
 public:
  QList<Person> people;
  QString query;
  bool loaded = false;
  bool operator==(const PeopleListState&) const = default;
};

class PeopleListHolder : public QObject {
  Q_OBJECT
 public:
  using State = PeopleListState;

  explicit PeopleListHolder(PeopleRepository& repository, QObject* parent = nullptr)
      : QObject(parent), repository_(repository) {
    search({});
  }
  const State& state() const { return state_; }

  void search(const QString& query) {
    State next = state_;
    next.query = query;
    next.loaded = false;
    emitState(std::move(next));
    // The old watch goes with its subscription; the new one reports at once or later.
    watch_ = repository_.watchPeople(query);
    connect(watch_.get(), &ValueWatchBase::updated, this, &PeopleListHolder::take);
    take();
  }

  void archive(const QString& id) {
    startDetached(archiveNow(id), QStringLiteral("PeopleList"), QStringLiteral("archive"));
  }

 Q_SIGNALS:
  void stateChanged(const qiv::PeopleListState& state);

 private:
  void take() {
    if (!watch_->value()) return;
    State next = state_;
    next.people = *watch_->value();
    next.loaded = true;
    emitState(std::move(next));
  }
  QCoro::Task<> archiveNow(QString id) {
    QPointer<PeopleListHolder> self(this);
    co_await repository_.archive(id);
    if (!self) co_return;
    // The watch brings the new list; nothing else to do here.
  }
  void emitState(State next) {
    if (next == state_) return;
    state_ = std::move(next);
    Q_EMIT stateChanged(state_);
  }

  PeopleRepository& repository_;
  std::unique_ptr<ValueWatch<QList<Person>>> watch_;
  State state_;
};

class PeopleListPage : public QWidget {
  Q_OBJECT
 public:
  explicit PeopleListPage(PeopleListHolder& holder, QWidget* parent = nullptr)
      : QWidget(parent),
        model_([](const Person& p) { return p.id; },
               [](const Person& p) { return RecordRow{.title = p.name, .titleIsName = true, .subtitle = p.phone}; },
               this),
        list_(new RecordListView),
        empty_(new EmptyState),
        stack_(new QStackedLayout(this)) {
    list_->setModel(&model_);
    empty_->setActionLabel(QStringLiteral("Add person"));
    stack_->addWidget(list_);
    stack_->addWidget(empty_);
    connect(&holder, &PeopleListHolder::stateChanged, this, &PeopleListPage::showState);
    showState(holder.state());
  }
  RecordListView* list() const { return list_; }
  EmptyState* empty() const { return empty_; }
  const RecordListModel<Person>& model() const { return model_; }

 private:
  void showState(const PeopleListHolder::State& state) {
    model_.setRecords(state.people);
    const bool none = state.loaded && state.people.isEmpty();
    empty_->setTitle(state.query.isEmpty() ? QStringLiteral("No people yet")
                                           : QStringLiteral("No match for \"%1\"").arg(state.query));
    empty_->setActionLabel(state.query.isEmpty() ? QStringLiteral("Add person") : QString());
    stack_->setCurrentWidget(none ? static_cast<QWidget*>(empty_) : list_);
  }

  RecordListModel<Person> model_;
  RecordListView* list_;
  EmptyState* empty_;
  QStackedLayout* stack_;
};

// A repository that keeps its people in memory and announces each change,
// as the real one does after each committed write.
class MemoryPeople : public QObject, public PeopleRepository {
  Q_OBJECT
 public:
  std::unique_ptr<ValueWatch<QList<Person>>> watchPeople(const QString& query) override {
    auto watch = std::make_unique<ValueWatch<QList<Person>>>();
    auto* w = watch.get();
    const auto publish = [this, w, query] {
      QList<Person> found;
      for (const Person& p : people_)
        if (p.name.contains(query, Qt::CaseInsensitive)) found.append(p);
      w->publish(found);
    };
    publish();
    connect(this, &MemoryPeople::changed, w, publish);
    return watch;
  }
  QCoro::Task<> archive(const QString& id) override {
    co_await qCoro(this, &MemoryPeople::released);
    if (refuse_) throw std::runtime_error("archive refused");
    people_.removeIf([&](const Person& p) { return p.id == id; });
    Q_EMIT changed();
  }
  void set(QList<Person> people) {
    people_ = std::move(people);
    Q_EMIT changed();
  }
  void release() { Q_EMIT released(); }
  bool has(const QString& id) const {
    return std::any_of(people_.begin(), people_.end(), [&](const Person& p) { return p.id == id; });
  }
  bool refuse_ = false;

 Q_SIGNALS:
  void changed();
  void released();

 private:
  QList<Person> people_;
};

QList<Person> people(int from, int count) {
  QList<Person> out;
  for (int k = from; k < from + count; ++k)
    out.append({QStringLiteral("p%1").arg(k), QStringLiteral("Person %1").arg(k), QStringLiteral("0912 %1").arg(k)});
  return out;
}

class ListPageExampleTest : public testing::Test {
 protected:
  void SetUp() override {
    AppLogger::resetForTesting();
    repository.set(people(10, 40));
    // What the composition root does: build each piece from what it needs.
    holder = std::make_unique<PeopleListHolder>(repository);
    page = std::make_unique<PeopleListPage>(*holder);
    page->resize(360, 480);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  void TearDown() override { AppLogger::resetForTesting(); }

  MemoryPeople repository;
  std::unique_ptr<PeopleListHolder> holder;
  std::unique_ptr<PeopleListPage> page;
};

TEST_F(ListPageExampleTest, ANewStateUpdatesThePageInPlace) {
  RecordListView* list = page->list();
  const QModelIndex third = page->model().indexOf("p12");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
  ASSERT_EQ(list->currentId(), "p12");

  // Someone else's change arrives through the watch: a new person before, one after.
  repository.set(QList<Person>{{"p0", "Person 0"}} + people(10, 40) + QList<Person>{{"p99", "Person 99"}});
  EXPECT_EQ(page->model().rowCount(), 42);
  EXPECT_EQ(list->currentId(), "p12");
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);

  // A search with no match: the empty panel names it, the list keeps its place for later.
  holder->search("nobody");
  EXPECT_EQ(page->empty()->title(), "No match for \"nobody\"");
  EXPECT_EQ(page->empty()->primaryButton(), nullptr);
  EXPECT_TRUE(page->empty()->isVisible());
  holder->search({});
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(page->empty()->title(), "No people yet");
}

TEST_F(ListPageExampleTest, AnArchiveStartedFromTheListEndsInTheListOrInTheLog) {
  holder->archive("p11");
  EXPECT_EQ(page->model().rowOf("p11"), 1);  // still waiting
  repository.release();
  ASSERT_TRUE(test::waitUntil([&] { return page->model().rowOf("p11") < 0; }));

  repository.refuse_ = true;
  holder->archive("p12");
  repository.release();
  ASSERT_TRUE(test::waitUntil([] { return !AppLogger::recentLines().isEmpty(); }));
  EXPECT_TRUE(AppLogger::recentLines().constLast().contains("archive failed"));
  EXPECT_GE(page->model().rowOf("p12"), 0);

  // The page and its holder close while an archive waits: nothing touches them.
  repository.refuse_ = false;
  holder->archive("p13");
  page.reset();
  holder.reset();
  repository.release();
  ASSERT_TRUE(test::waitUntil([&] { return !repository.has("p13"); }));
}

}  // namespace
}  // namespace qiv

#include "list_page_example_test.moc"
