// The log of writes a test keeps: every REST write the server took or
// refused, with who sent it, what it named and what the server then held.
// Only a test turns it on; nothing of it is served.

#include "local_backend/backend_standin.h"

#include "local_backend/standin_client_json.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_request_reader.h"

namespace qiv::local_backend {

void BackendStandIn::keepWriteLog(bool on) {
  keepsWriteLog_ = on;
  if (!on) writeLog_.clear();
}

std::vector<std::optional<Json>> BackendStandIn::rowsNamedBy(const StandInRequest& request, Json* named) {
  const QString table = request.path.mid(9);
  const Json body = readClientJson(request.body).value_or(Json());
  Json rows = body.is_array() ? body : body.is_object() ? Json::array({body}) : Json::array();
  // A PATCH or DELETE names its rows by its id filter.
  if (request.method == "PATCH" || request.method == "DELETE") {
    QStringList ids;
    for (const auto& [key, value] : request.query) {
      if (key != u"id") continue;
      if (value.startsWith(QLatin1String("eq."))) ids.append(value.mid(3));
      else if (value.startsWith(QLatin1String("in.(")) && value.endsWith(u')'))
        for (const QString& id : value.mid(4, value.size() - 5).split(u',')) ids.append(id.trimmed());
    }
    const Json values = body.is_object() ? body : Json::object();
    rows = Json::array();
    for (const QString& id : ids) {
      Json row = values;
      row["id"] = id.toStdString();
      rows.push_back(std::move(row));
    }
  }
  std::vector<std::optional<Json>> out;
  for (const Json& row : rows)
    out.push_back(row.is_object() && row.contains("id") ? d_->storedRow(table, jsonText(row.at("id")))
                                                        : std::optional<Json>());
  if (named) *named = std::move(rows);
  return out;
}

void BackendStandIn::noteWrite(const StandInRequest& request, int status, const Json& answer,
                               const std::vector<std::optional<Json>>& before) {
  StandInWriteRecord record;
  record.turn = long(writeLog_.size()) + 1;
  record.table = request.path.mid(9);
  record.method = request.method;
  record.status = status;
  record.answer = answer;
  try {
    const StandInCaller caller = d_->callerOf(request);
    record.userId = caller.userId;
    record.sessionId = caller.sessionId;
  } catch (const StandInRefusal&) {
  }
  record.before = before;
  record.stored = rowsNamedBy(request, &record.sent);
  writeLog_.push_back(std::move(record));
}

}  // namespace qiv::local_backend
