#pragma once

#include "core/utils/code_enum.h"

namespace qiv {

// How images of a sensor brand can reach the app. Only twain is driven by
// the app itself; the others describe the brand.
enum class CaptureMethod { twain, hotFolder, dicomStoreScp, dicomWorklist, vendorSdk };

template <>
struct EnumCodes<CaptureMethod> {
  using E = CaptureMethod;
  static constexpr std::string_view type = "CaptureMethod";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(twain, "twain"), QIV_CODE(hotFolder, "hotFolder"), QIV_CODE(dicomStoreScp, "dicomStoreScp"),
      QIV_CODE(dicomWorklist, "dicomWorklist"), QIV_CODE(vendorSdk, "vendorSdk")};
};

}  // namespace qiv
