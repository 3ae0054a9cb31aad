#pragma once

#include <QMetaObject>
#include <QObject>

namespace qiv {

// Disconnects when it goes, however the scope that waits ends.
struct ScopedConnection {
  QMetaObject::Connection connection;
  ~ScopedConnection() { QObject::disconnect(connection); }
};

}  // namespace qiv
