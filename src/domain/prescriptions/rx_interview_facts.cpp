#include "domain/prescriptions/rx_interview_facts.h"

#include "core/errors/not_available_yet.h"

namespace qiv {

QCoro::Task<std::vector<ToldSafety>> RxInterviewFactsNotYet::toldBeyond(QString, bool, RxPatientSafety) {
  throw NotAvailableYetException(QStringLiteral("Interview answers"));
  co_return {};
}

}  // namespace qiv
