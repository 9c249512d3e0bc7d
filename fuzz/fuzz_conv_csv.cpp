// Conv_Csv over any file: it gives either the viewer data that the rules
// give (checked against the plain model of the tests), or one message and
// the earlier send file untouched.
#include <string>

#include "convert/csv_conv.h"
#include "convert/model.h"  // the tests' model (tests/convert)
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvend;
  static const Work_Paths paths = Make_Work_Paths(fuzz::Scratch_Dir(), fuzz::Scratch_Dir());
  const std::string csv = fuzz::Scratch_Dir() + "/input.csv";
  fuzz::Write_File(csv, data, size);
  const std::string earlier = "earlier";
  fuzz::Write_File(paths.send_path, reinterpret_cast<const uint8_t*>(earlier.data()), earlier.size());

  fuzz::Quiet_Host host;
  fuzz::Still_Clock clock;
  // Read byte for byte, as the model does: fuzz_decoder covers the other encodings.
  Conv_Ctx ctx{paths, host, clock, Encoding_Choice::Shift_Jis};
  std::string title(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
  const std::string title_given = title;
  const bool ok = Conv_Csv(ctx, csv, title);

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string expected = test::Model_Csv(bytes, title_given, clock.Local_Now());
  if (ok) {
    FUZZ_CHECK(host.messages == 0);
    FUZZ_CHECK(title.size() == 18);
    FUZZ_CHECK(fuzz::Read_File(paths.send_path) == expected);
  } else {
    FUZZ_CHECK(host.messages == 1);
    FUZZ_CHECK(expected.empty());
    FUZZ_CHECK(fuzz::Read_File(paths.send_path) == earlier);
  }
  return 0;
}
