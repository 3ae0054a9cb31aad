// The scanner worker's reading of a native-transfer bitmap under libFuzzer:
// whatever header a driver hands over, the bitmap is read only inside its
// block (the block is exactly the input, so the sanitizer sees any read past
// it). Run by hand: qiv_twain_dib_fuzzer -max_total_time=60 <corpus folder>.
#include <cstring>

#include "png_writer.h"
#include "portable_seams.h"

namespace {

class NoEncoder final : public twain_worker::DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void*, const void*) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  twain_worker::HeapGlobalMem memory;
  NoEncoder encoder;
  TW_HANDLE block = memory.alloc(size);
  if (block == nullptr) return 0;
  if (size) std::memcpy(memory.lock(block), data, size);
  memory.unlock(block);
  (void)twain_worker::dib_to_png(memory, block, encoder);
  memory.free(block);
  return 0;
}
