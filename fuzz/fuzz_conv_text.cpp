// The text conversion over any file, with and without Del_Cr: the viewer data
// that the rules give (checked against the plain model of the tests), or for
// an empty file one message and the earlier send file untouched.
#include <string>

#include "convert/model.h"  // the tests' model (tests/convert)
#include "convert/text_conv.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvend;
  if (size == 0) return 0;
  static const Work_Paths paths = Make_Work_Paths(fuzz::Scratch_Dir(), fuzz::Scratch_Dir());
  const bool del_cr = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string picked = fuzz::Scratch_Dir() + "/input.txt";
  fuzz::Write_File(picked, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::string earlier = "earlier";
  fuzz::Write_File(paths.send_path, reinterpret_cast<const uint8_t*>(earlier.data()), earlier.size());

  fuzz::Quiet_Host host;
  fuzz::Still_Clock clock;
  // Read byte for byte, as the model does: fuzz_decoder covers the other encodings.
  Conv_Ctx ctx{paths, host, clock, Encoding_Choice::Shift_Jis};
  const auto result = Conv_Text_File(ctx, picked, del_cr, [] { return std::string("FUZZ"); });
  if (bytes.empty()) {
    FUZZ_CHECK(result == Text_Conv_Result::Failed);
    FUZZ_CHECK(host.messages == 1);
    FUZZ_CHECK(fuzz::Read_File(paths.send_path) == earlier);
    return 0;
  }
  FUZZ_CHECK(result == Text_Conv_Result::Converted);
  FUZZ_CHECK(host.messages == 0);
  const std::string copy = del_cr ? test::Model_Del_Cr(bytes) : bytes;
  FUZZ_CHECK(fuzz::Read_File(paths.send_path) == test::Model_Text(copy, "FUZZ", clock.Local_Now()));
  return 0;
}
