// Conv_Csv over any file: it gives either the viewer data that the rules
// give (checked against the plain model of the tests), or one message and
// the earlier send file untouched. The files are held in memory
// (Memory_Files), so an input costs no disk and no sync. Inputs longer than
// the read buffer cross its seams, and so do short ones read in short pieces.
#include <string>

#include "convert/csv_conv.h"
#include "fuzz_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvend;
  static const Work_Paths paths = Make_Work_Paths(fuzz::kMemory_Dir, fuzz::kMemory_Dir);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Memory_Files files;
  files.Set_Read_Piece(fuzz::Read_Piece(size));
  const std::string csv = Join_Path(fuzz::kMemory_Dir, "input.csv");
  files.Set(csv, bytes);
  const std::string earlier = "earlier";
  files.Set(paths.send_path, earlier);

  fuzz::Quiet_Host host;
  fuzz::Still_Clock clock;
  // Read byte for byte, as the model does: fuzz_decoder covers the other encodings.
  Conv_Ctx ctx{paths, host, clock, Encoding_Choice::Shift_Jis};
  Csv_Notes notes;
  ctx.noticed = &notes;
  std::string title(bytes, 0, size < 24 ? size : 24);
  const std::string title_given = title;
  const bool ok = Conv_Csv(ctx, csv, title);

  const std::string expected = fuzz::Expected_Csv(bytes, title_given, clock.Local_Now());
  const std::string* const sent = files.Get(paths.send_path);
  FUZZ_CHECK(sent != nullptr);
  FUZZ_CHECK(!files.Exists(Fresh_File::New_Name(paths.send_path)));
  FUZZ_CHECK(*files.Get(csv) == bytes);
  if (ok) {
    // Only the notice of line ends inside quoted values, sent as blanks.
    FUZZ_CHECK(host.messages == (notes.line_breaks > 0 ? 1 : 0));
    FUZZ_CHECK(title.size() == 18);
    FUZZ_CHECK(*sent == expected);
  } else {
    FUZZ_CHECK(host.messages == 1);
    FUZZ_CHECK(expected.empty());
    FUZZ_CHECK(*sent == earlier);
  }
  return 0;
}
