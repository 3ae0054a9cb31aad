/*
 * Turns a claim line into JSON and back; reading also takes a bare text as a line with that code
 * alone, and an absent or null fee stays 0.
 */
#include "domain/insurance/claim_procedure.h"

#include <cmath>
#include <limits>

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
  // The range is tested before narrowing to int. A tooth outside it, or one that is not a number,
  // leaves the line without a tooth, where a bad fee throws.
  if (auto tooth = value.find("tooth"); tooth != value.end() && tooth->is_number()) {
    const auto n = jsonNumberAsInt(*tooth);
    if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max()) line.tooth = int(*n);
  }
  return line;
}

}  // namespace qiv
