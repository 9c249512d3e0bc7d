// The viewer-data test over any bytes, from memory with two buffer sizes and
// from a file: the same answer, and every file closed.
#include <string>

#include "convert/viewer_data.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  korvend::In_File big;
  big.Open_Memory(bytes);
  const bool answer = korvend::Is_Viewer_Data(big);
  korvend::In_File small(1 + size % 5);
  small.Open_Memory(bytes);
  FUZZ_CHECK(korvend::Is_Viewer_Data(small) == answer);
  const std::string path = korvend::fuzz::Scratch_Dir() + "/input.dat";
  korvend::fuzz::Write_File(path, data, size);
  FUZZ_CHECK(korvend::Is_Viewer_Data(path) == answer);
  if (answer) FUZZ_CHECK(size >= 3);  // at least "F", a line end, "W"
  return 0;
}
