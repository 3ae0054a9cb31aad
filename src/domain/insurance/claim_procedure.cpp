#include "domain/insurance/claim_procedure.h"

#include <cmath>

namespace qiv {

Json ClaimProcedure::toJson() const {
  Json j = Json::object();
  j["code"] = code;
  j["description"] = description;
  j["fee"] = fee;
  if (tooth) j["tooth"] = *tooth;
  return j;
}

ClaimProcedure ClaimProcedure::fromJson(const Json& value) {
  ClaimProcedure line;
  if (value.is_string()) {
    line.code = value.get<QString>();
    return line;
  }
  if (!value.is_object()) throw JsonShapeError();
  line.code = shapeText(value, "code", QString());
  line.description = shapeText(value, "description", QString());
  if (auto fee = value.find("fee"); fee != value.end() && !fee->is_null()) {
    if (!fee->is_number()) throw JsonShapeError();
    line.fee = fee->get<double>();
  }
  if (auto tooth = value.find("tooth"); tooth != value.end() && tooth->is_number()) {
    const double d = tooth->get<double>();
    if (std::isfinite(d)) line.tooth = int(std::trunc(d));
  }
  return line;
}

}  // namespace qiv
