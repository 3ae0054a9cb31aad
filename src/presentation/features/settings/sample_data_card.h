#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

namespace qiv {

class DangerRow;
class SampleDataService;

// "Remove N sample entries", in the danger zone, shown only while the
// clinic holds sample billing rows.
class SampleDataCard : public QWidget {
  Q_OBJECT

 public:
  SampleDataCard(SampleDataService& service, bool fa, QWidget* parent = nullptr);

  // None while counting or after a failed count.
  std::optional<int> count() const { return count_; }
  DangerRow* row() const { return row_; }
  // "Remove 1 sample entry", "Remove 1,200 sample entries", "حذف ۱۲۰۰ ردیف نمونه".
  static QString buttonLabel(bool fa, int count);

 Q_SIGNALS:
  void counted();

 private:
  QCoro::Task<> recount();
  QCoro::Task<> clear();

  SampleDataService& service_;
  bool fa_;
  std::optional<int> count_;
  DangerRow* row_ = nullptr;
};

}  // namespace qiv
