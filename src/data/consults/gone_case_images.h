#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

namespace qiv {

class Database;

// The pictures this device kept for consult cases that a pull takes away (a
// deletion notice, or a deletion made on another device). The pull's
// handler runs inside the pull's transaction, which may still roll back, so
// it only notes them; once the store reports the table changed, the
// pictures of every noted case the store no longer holds live go.
class GoneCaseImages : public QObject {
 public:
  GoneCaseImages(Database& db, QString table, QString tag);
  // Database thread, inside the pull: the case and its stored images_json.
  void note(const QString& caseId, const std::optional<QString>& imagesJson);

 private:
  struct Noted {
    QString caseId;
    QStringList paths;
  };
  QCoro::Task<> sweep();

  Database& db_;
  QString table_;
  QString tag_;
  std::mutex mutex_;
  std::vector<Noted> noted_;
};

}  // namespace qiv
