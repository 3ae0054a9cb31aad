#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class ClinicMemberRepository;
class ClinicSession;

// The provider whose work the signed-in member does: her schedule link. A
// provider the schedule does not name yet is linked by her first work, so
// that what she completes counts as her production; where that cannot be
// asked (offline, refused) the answer is none and the work goes by its visit.
QCoro::Task<std::optional<QString>> ownProviderForWork(ClinicSession& session, ClinicMemberRepository* members);

}  // namespace qiv
