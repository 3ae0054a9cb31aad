#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace qiv::test {

// The folder one run of a test program keeps its temporary files in, made in
// the system's temporary folder with a lock its process holds. A run killed
// before its end (or a child started from the program that never returned)
// leaves its folder behind; the next run's start sweeps every run folder
// whose lock no running process holds, and never one whose lock a running
// process holds.
class TestRunFolder {
 public:
  static inline const QString kPrefix = QStringLiteral("qiv_desk_test_run-");

  // Sweeps the folders of ended runs in `parent`, then makes this run's there.
  explicit TestRunFolder(const QString& parent);
  // Removes the folder, only in the process that made it: a forked child
  // that ends leaves its parent's folder alone.
  ~TestRunFolder();
  TestRunFolder(const TestRunFolder&) = delete;
  TestRunFolder& operator=(const TestRunFolder&) = delete;

  bool isValid() const { return lock_ != nullptr; }
  const QString& path() const { return path_; }

  // Removes each run folder in `parent` whose lock no running process holds;
  // answers how many went.
  static int sweep(const QString& parent);

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
  qint64 owner_ = 0;
};

}  // namespace qiv::test
