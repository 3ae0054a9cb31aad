#pragma once

#include "data/local/database.h"

namespace qiv {

// The app's local store: the encrypted database with the app's schema.
class AppDatabase : public Database {
  Q_OBJECT

 public:
  static constexpr int schemaVersion = 127;

  explicit AppDatabase(Opener opener, QObject* parent = nullptr) : Database(std::move(opener), appSchema(), parent) {}

  // The registry of every table and index (in creation order) and the upgrade ladder.
  static const Schema& appSchema();
};

}  // namespace qiv
