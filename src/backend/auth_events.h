#pragma once

#include "backend/auth_client.h"

#include <QMetaObject>
#include <QString>
#include <functional>

namespace qiv {

// A kept subscription to the session changes of an auth client; it ends
// when cancelled or when its context object goes.
class AuthSubscription {
 public:
  void cancel();
  bool active() const { return static_cast<bool>(events_); }

 private:
  friend class AuthEvents;
  QMetaObject::Connection events_;
  QMetaObject::Connection failures_;
};

// The one way to follow the backend client's session: sign-in, sign-out,
// token refresh and the session restored at start. A refresh or restore
// that fails is logged under the follower's tag; the session itself says
// what follows (a refused token signs out, a missing connection keeps it).
class AuthEvents {
 public:
  static AuthSubscription listenToAuthEvents(AuthClient& client, const QString& tag,
                                             std::function<void(AuthChangeEvent)> onEvent, QObject* context);
};

}  // namespace qiv
