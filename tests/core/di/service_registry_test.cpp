/*
 * Exercises a registry that builds, keeps, hands out and destroys services by type and optional
 * name. The helper types Store and Repository write a line into a shared journal when they are
 * built and dropped, and the fixture points that journal at its own list, so a test can compare
 * the whole order of events as strings. A test registers callables or finished objects, looks them
 * up, and then resets the registry to see what it destroys. The journal has to be set before the
 * first Store exists and stay set until the last one is gone, since it is used without a null
 * check.
 */
#include "core/di/service_registry.h"

#include <gtest/gtest.h>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>

namespace qiv {
namespace {

// Records the order in which services are built and destroyed.
std::vector<std::string>* journal = nullptr;

struct Store {
  // The parameter is moved into the member first, so the journal line reads name, the member, and
  // not the emptied n.
  explicit Store(std::string n) : name(std::move(n)) { journal->push_back("build " + name); }
  // Virtual because the tests derive from Store and delete through a Store pointer; the derived
  // destructor has to run too.
  virtual ~Store() { journal->push_back("drop " + name); }
  std::string name;
};
struct Repository {
  explicit Repository(Store& s) : store(s) { journal->push_back("build repository"); }
  ~Repository() { journal->push_back("drop repository"); }
  // A reference, not ownership: the Store must outlive the Repository, which is why the order of
  // destruction is tested.
  Store& store;
};
// An aggregate, so a factory can write Draft{1}. It leaves no trace in the journal.
struct Draft {
  int number = 0;
};
// Exists for a factory that asks for its own product.
struct Loop {};

class ServiceRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { journal = &events; }
  void TearDown() override {
    // The reset comes before the journal is cleared. Services left for the registry's own
    // destructor would be dropped after TearDown and write through a null pointer.
    registry.reset();
    journal = nullptr;
  }
  std::vector<std::string> events;
  ServiceRegistry registry;
};

TEST_F(ServiceRegistryTest, LazySingletonsAreBuiltOnFirstLookupDepthFirstAndKept) {
  // Repository is registered before the Store it needs. That works because the lambda looks the
  // Store up when it runs, not when it is registered.
  registry.registerLazySingleton<Repository>([this] { return std::make_unique<Repository>(registry.get<Store>()); });
  registry.registerLazySingleton<Store>([] { return std::make_unique<Store>("db"); });
  EXPECT_TRUE(events.empty()) << "registering builds nothing";

  // A look at what is built builds nothing.
  EXPECT_EQ(registry.ifBuilt<Repository>(), nullptr);
  EXPECT_TRUE(events.empty());
  // This lookup runs the Repository factory, which looks up Store in turn. The inner build
  // finishes first, hence "build db" ahead of "build repository".
  Repository& first = registry.get<Repository>();
  EXPECT_EQ(&registry.get<Repository>(), &first);
  EXPECT_EQ(registry.ifBuilt<Repository>(), &first);
  EXPECT_EQ(&first.store, &registry.get<Store>());
  EXPECT_EQ(events, (std::vector<std::string>{"build db", "build repository"}));

  // Dependents go before what they were built from.
  events.clear();
  // The events were cleared just before, so the comparison below sees the drops alone.
  registry.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"drop repository", "drop db"}));
  EXPECT_FALSE(registry.isRegistered<Store>());
}

TEST_F(ServiceRegistryTest, FactoriesMakeANewObjectPerLookupOwnedByTheCaller) {
  int made = 0;
  // The counter is captured by reference and raised before use, so the first product carries 1 and
  // the second 2.
  registry.registerFactory<Draft>([&made] { return std::make_unique<Draft>(Draft{++made}); });
  auto a = registry.create<Draft>();
  auto b = registry.create<Draft>();
  EXPECT_EQ(a->number, 1);
  EXPECT_EQ(b->number, 2);
  EXPECT_THROW(registry.get<Draft>(), std::logic_error);
  EXPECT_EQ(registry.ifBuilt<Draft>(), nullptr) << "a factory's products are the callers'";
}

TEST_F(ServiceRegistryTest, HandedOverObjectsAndNamedRegistrations) {
  registry.registerSingleton<Store>(std::make_unique<Store>("prefs"));
  Store outside("process-wide");
  // The same type as the line above but under a name, so the two registrations stand side by side
  // without clashing.
  registry.registerExisting<Store>(outside, "session");
  EXPECT_EQ(registry.get<Store>().name, "prefs");
  EXPECT_EQ(&registry.get<Store>("session"), &outside);
  EXPECT_TRUE(registry.isRegistered<Store>("session"));
  EXPECT_FALSE(registry.isRegistered<Store>("other"));

  events.clear();
  // The reset happens while outside is still alive on the stack. Its own "drop process-wide" is
  // written when the test body ends, after the comparison.
  registry.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"drop prefs"})) << "an existing object is not the registry's to delete";
}

// An implementation handed out under its interface as well is built once,
// by whichever lookup comes first, and dropped once.
TEST_F(ServiceRegistryTest, AnInterfaceCanNameAnotherRegistrationsObject) {
  struct Cache : Store {
    Cache() : Store("cache") {}
  };
  registry.registerLazySingleton<Cache>([] { return std::make_unique<Cache>(); });
  // Registers Store as a second way to the Cache object. It needs no factory, since looking up
  // Store leads to the Cache registration.
  registry.registerLazyAs<Store, Cache>();
  EXPECT_TRUE(events.empty());
  Store& store = registry.get<Store>();
  // The cast brings both sides to the same pointer type, so the addresses compare as Store
  // objects.
  EXPECT_EQ(&store, static_cast<Store*>(&registry.get<Cache>()));
  EXPECT_EQ(events, (std::vector<std::string>{"build cache"}));
  events.clear();
  registry.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"drop cache"}));
}

// A factory is any callable: a lambda of references, kept inside the
// registration; one owning state, small or larger than a few pointers; a
// std::function. Each builds at the first lookup, hands out its product under
// the registered type and drops it whole, through the type's destructor.
TEST_F(ServiceRegistryTest, AnyCallableIsAFactoryAndItsProductIsDroppedWhole) {
  struct Cache : Store {
    explicit Cache(std::string n) : Store(std::move(n)) {}
    // Runs before the base destructor, so a product dropped whole leaves two lines: "drop cache of
    // large", then "drop large". A missing first line would mean that only the Store part was
    // destroyed.
    ~Cache() override { journal->push_back("drop cache of " + name); }
  };
  const std::string owned = "owned";
  const std::array<const char*, 6> large{"large", "b", "c", "d", "e", "f"};
  std::function<std::unique_ptr<Store>()> function = [] { return std::make_unique<Cache>("function"); };
  const std::string* reference = &owned;
  registry.registerLazySingleton<Store>([reference] { return std::make_unique<Cache>("of " + *reference); }, "ref");
  registry.registerLazySingleton<Store>([owned] { return std::make_unique<Cache>(owned); }, "owned");
  registry.registerLazySingleton<Store>([large] { return std::make_unique<Cache>(large[0]); }, "large");
  registry.registerLazySingleton<Store>(function, "function");
  int made = 0;
  // The array has 6 elements and the counter is raised first, so the products are numbered 6 + 1 =
  // 7 and 6 + 2 = 8.
  registry.registerFactory<Draft>(
      [large, &made] { return std::make_unique<Draft>(Draft{static_cast<int>(large.size()) + ++made}); });
  EXPECT_TRUE(events.empty()) << "registering builds nothing";

  // The order of this list is the order of building, and the reset below drops in reverse:
  // function, large, owned, ref.
  for (const auto& [name, built] : std::vector<std::pair<QString, std::string>>{
           {"ref", "of owned"}, {"owned", "owned"}, {"large", "large"}, {"function", "function"}}) {
    Store& store = registry.get<Store>(name);
    EXPECT_EQ(store.name, built) << name.toStdString();
    EXPECT_EQ(&registry.get<Store>(name), &store) << name.toStdString();
  }
  EXPECT_EQ(registry.create<Draft>()->number, 7);
  EXPECT_EQ(registry.create<Draft>()->number, 8);

  events.clear();
  registry.reset();
  // The doubled "of of" is right: the first product is named "of owned" and Cache writes "drop
  // cache of " in front of it.
  EXPECT_EQ(events,
            (std::vector<std::string>{"drop cache of function", "drop function", "drop cache of large", "drop large",
                                      "drop cache of owned", "drop owned", "drop cache of of owned", "drop of owned"}));
}

TEST_F(ServiceRegistryTest, MistakesOfTheCallerAreErrorsThatNameTheType) {
  // A try block instead of EXPECT_THROW, because the message is examined as well as the type.
  try {
    registry.get<Store>();
    FAIL() << "an unregistered service must not be handed out";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("Store"), std::string::npos) << e.what();
  }
  registry.registerLazySingleton<Store>([] { return std::make_unique<Store>("a"); });
  // A second registration under the same type and name is refused by default. No lookup follows,
  // so neither Store is built.
  EXPECT_THROW(registry.registerLazySingleton<Store>([] { return std::make_unique<Store>("b"); }), std::logic_error);
  EXPECT_THROW(registry.create<Store>(), std::logic_error);

  // The factory asks for the object it is still building. The inner lookup has to throw, or the
  // two would call each other without end; the exception then leaves through the outer lookup.
  registry.registerLazySingleton<Loop>([this] {
    registry.get<Loop>();
    return std::make_unique<Loop>();
  });
  EXPECT_THROW(registry.get<Loop>(), std::logic_error);

  // The return type is spelled out because a body that only throws would be deduced as void.
  registry.registerLazySingleton<Draft>([]() -> std::unique_ptr<Draft> { throw std::runtime_error("disk full"); });
  EXPECT_THROW(registry.get<Draft>(), std::runtime_error);
  // Had the first failure left the registration marked as under construction, this lookup would
  // throw a logic_error, which is no runtime_error, and the check would fail.
  EXPECT_THROW(registry.get<Draft>(), std::runtime_error) << "a failed build is tried again, not reported as a cycle";
}

TEST_F(ServiceRegistryTest, OverridesReplaceRegistrationsOnceAllowed) {
  registry.registerLazySingleton<Store>([] { return std::make_unique<Store>("real"); });
  registry.registerLazySingleton<Repository>([this] { return std::make_unique<Repository>(registry.get<Store>()); });
  registry.allowReregistration(true);
  // Replaces "real" before anything has looked it up, so the journal never mentions it.
  registry.registerLazySingleton<Store>([] { return std::make_unique<Store>("double"); });
  // The repository's factory runs later and sees the replacement.
  EXPECT_EQ(registry.get<Repository>().store.name, "double");
  EXPECT_EQ(events, (std::vector<std::string>{"build double", "build repository"}));
}

}  // namespace
}  // namespace qiv
