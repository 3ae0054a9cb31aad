#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qiv {

// The process-wide registry of repositories, data sources and services. Code
// asks it for a type instead of handing services from screen to screen.
// Registering builds nothing: a lazy singleton is built by its factory at the
// first lookup, and that factory looks up what it is built from at that
// moment, so the graph of services is built on demand, depth first.
//
// Types are keyed without needing their definition, so a header can declare
// an accessor for a service whose class it only forward-declares.
class ServiceRegistry {
 public:
  ServiceRegistry() = default;
  ~ServiceRegistry();
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;

  // The one registry of the process. It is never destroyed: services live as
  // long as the process, and none is torn down behind the application's back
  // during static destruction.
  static ServiceRegistry& instance();

  // Built at the first lookup, then the same object for the rest of the process.
  // `factory` is any callable returning a std::unique_ptr to T or to a class
  // derived from it.
  template <typename T, typename F>
  void registerLazySingleton(F&& factory, const QString& name = {}) {
    add(keyOf<T>(), name, Kind::Lazy, builder<T>(std::forward<F>(factory)), nothing());
  }
  // Built at every lookup through create(); the caller owns each object.
  template <typename T, typename F>
  void registerFactory(F&& factory, const QString& name = {}) {
    add(keyOf<T>(), name, Kind::Factory, builder<T>(std::forward<F>(factory)), nothing());
  }
  // An object built before registration, owned by the registry from now on.
  template <typename T>
  void registerSingleton(std::unique_ptr<T> object, const QString& name = {}) {
    add(keyOf<T>(), name, Kind::Eager, {}, hold(std::move(object)));
  }
  // An object that lives outside the registry (a process-wide instance); the
  // registry hands it out but never deletes it.
  template <typename T>
  void registerExisting(T& object, const QString& name = {}) {
    add(keyOf<T>(), name, Kind::Eager, {}, Held(static_cast<void*>(&object), [](void*) {}));
  }

  // The singleton of `Impl` (built at the first lookup of either) handed out
  // as its interface `T` too: one object under two types, owned once.
  template <typename T, typename Impl>
  void registerLazyAs(const QString& name = {}) {
    static_assert(std::is_base_of_v<T, Impl>);
    add(
        keyOf<T>(), name, Kind::Lazy,
        [this, name]() -> Held { return Held(static_cast<void*>(static_cast<T*>(&get<Impl>(name))), [](void*) {}); },
        nothing());
  }

  // The singleton registered for T, built first when it is lazy. Throws
  // std::logic_error when T has no singleton registration under `name`:
  // asking for an unregistered service is a programming error.
  template <typename T>
  T& get(const QString& name = {}) {
    return *static_cast<T*>(singleton(keyOf<T>(), name));
  }
  // A new object from T's factory registration, owned by the caller.
  template <typename T>
  std::unique_ptr<T> create(const QString& name = {}) {
    Held made = fresh(keyOf<T>(), name);
    return std::unique_ptr<T>(static_cast<T*>(release(made)));
  }
  template <typename T>
  bool isRegistered(const QString& name = {}) const {
    return contains(keyOf<T>(), name);
  }
  // The singleton registered for T when it has been built, else null: a
  // look that builds nothing (at the end of a run, a lazy service never
  // asked for must not start now).
  template <typename T>
  T* ifBuilt(const QString& name = {}) const {
    return static_cast<T*>(builtObject(keyOf<T>(), name));
  }

  // Off at the start. While off, registering a type twice under one name is
  // refused; once on, a new registration replaces the old one (overrides of
  // tests and of the start-up road).
  void allowReregistration(bool allowed);

  // Destroys every object the registry built or owns, newest first, and
  // forgets every registration. Only for tests, which need a clean registry
  // per case; the running app never unregisters anything.
  void reset();

 private:
  // The address of a per-type tag is the type's key; unlike typeid it needs
  // no complete type.
  template <typename T>
  struct Tag {
    static inline const char id = 0;
  };
  struct Key {
    const void* type;
    std::string_view typeName;
  };
  // Names the type in error messages.
  template <typename T>
  static std::string_view prettyName() {
    return __PRETTY_FUNCTION__;
  }
  template <typename T>
  static Key keyOf() {
    return {&Tag<T>::id, prettyName<T>()};
  }

  using Held = std::unique_ptr<void, void (*)(void*)>;
  template <typename T>
  static Held hold(std::unique_ptr<T> object) {
    return Held(object.release(), [](void* p) { delete static_cast<T*>(p); });
  }
  // What a factory built, held as T. Taking the product's own unique_ptr
  // spares instantiating std::unique_ptr<T> for an interface no caller holds.
  template <typename T, typename Made>
  static Held holdAs(Made made) {
    return Held(static_cast<void*>(static_cast<T*>(made.release())), [](void* p) { delete static_cast<T*>(p); });
  }

  // A registration's factory is type-erased once, into std::function<Held()>.
  // Nearly every factory is a lambda capturing the registry and a few other
  // references or pointers; such a one is copied into a Builder, the one type
  // every registration hands std::function, beside a plain function calling
  // it. Each registration then compiles that function alone, instead of a
  // std::function's manager and invoker for its lambda and again for the
  // wrapper holding it, which the composition root paid some two hundred times.
  struct Builder {
    static constexpr std::size_t capacity = 4 * sizeof(void*);
    Held (*build)(const unsigned char* state);
    alignas(void*) unsigned char state[capacity];
    Held operator()() const { return build(state); }
  };
  template <typename T, typename F>
  static std::function<Held()> builder(F&& factory) {
    using Factory = std::decay_t<F>;
    if constexpr (std::is_trivially_copyable_v<Factory> && sizeof(Factory) <= Builder::capacity &&
                  alignof(Factory) <= alignof(void*)) {
      Builder b{[](const unsigned char* state) -> Held {
                  return holdAs<T>((*std::launder(reinterpret_cast<const Factory*>(state)))());
                },
                {}};
      ::new (static_cast<void*>(b.state)) Factory(std::forward<F>(factory));
      return b;
    } else {
      return [factory = std::forward<F>(factory)]() -> Held { return holdAs<T>(factory()); };
    }
  }
  static void* release(Held& held);
  static Held nothing() {
    return Held(nullptr, [](void*) {});
  }

  enum class Kind { Lazy, Factory, Eager };
  struct Registration {
    Kind kind;
    std::function<Held()> factory;
    void* object = nullptr;  // the singleton once built or handed over
    bool building = false;
  };

  void add(const Key& key, const QString& name, Kind kind, std::function<Held()> factory, Held object);
  void* builtObject(const Key& key, const QString& name) const;
  void* singleton(const Key& key, const QString& name);
  Held fresh(const Key& key, const QString& name);
  bool contains(const Key& key, const QString& name) const;
  Registration* find(const Key& key, const QString& name);
  [[noreturn]] static void fail(const char* what, const Key& key, const QString& name);

  mutable std::recursive_mutex mutex_;
  // A map, not a hash: a factory may register while another lookup holds a
  // registration, and map nodes never move.
  std::map<std::pair<const void*, QString>, Registration> registrations_;
  // Everything the registry owns, in the order it came to own it.
  std::vector<Held> owned_;
  bool reregistrationAllowed_ = false;
};

// The registry of the process.
inline ServiceRegistry& sl() { return ServiceRegistry::instance(); }

}  // namespace qiv
