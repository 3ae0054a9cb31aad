// The USB probe's readers of PowerShell's output under libFuzzer: the bytes
// are read as the JSON listing and as lines of instance ids. Whatever comes,
// each gives at most 4096 devices whose ids are four lower-case hexadecimal
// digits, one per id; nothing may crash or trip a sanitizer.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R usb_pnp_fuzz). By hand:
//   build/<preset>/tests/qiv_usb_pnp_fuzzer -runs=1000000 <empty folder> tests/support/fixtures/usb

#include "data/capture/windows_pnp_devices.h"

#include <QSet>
#include <cstdlib>

namespace {

void check(const QList<qiv::UsbDevice>& devices) {
  if (devices.size() > 4096) std::abort();
  QSet<QString> keys;
  for (const auto& device : devices) {
    for (const QString* id : {&device.vendorId, &device.productId}) {
      if (id->size() != 4) std::abort();
      for (QChar c : *id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) std::abort();
    }
    if (keys.contains(device.key())) std::abort();
    keys.insert(device.key());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  check(qiv::parseWindowsPnpJson(bytes));
  check(qiv::parseWindowsPnpIds(QString::fromUtf8(bytes).split(u'\n')));
  return 0;
}
