#pragma once

#include <QObject>

namespace qiv {

// A deleter for std::unique_ptr that deletes its object a turn later: an
// aborted network reply finishes inside its own signal, so deleting it at
// once would pull it from under its caller.
struct DeleteLater {
  void operator()(QObject* object) const {
    if (object) object->deleteLater();
  }
};

}  // namespace qiv
