// The text conversion over any file, with and without Del_Cr: the viewer data
// that the rules give (checked against the plain model of the tests), or for
// an empty file one message and the earlier send file untouched. The files
// are held in memory (Memory_Files), so an input costs no disk and no sync.
// Inputs longer than the read buffer cross its seams, and so do short ones
// read in short pieces.
#include <string>

#include "convert/text_conv.h"
#include "fuzz_model.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvend;
  if (size == 0) return 0;
  static const Work_Paths paths = Make_Work_Paths(fuzz::kMemory_Dir, fuzz::kMemory_Dir);
  const bool del_cr = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Memory_Files files;
  files.Set_Read_Piece(fuzz::Read_Piece(size));
  const std::string picked = Join_Path(fuzz::kMemory_Dir, "input.txt");
  files.Set(picked, bytes);
  const std::string earlier = "earlier";
  files.Set(paths.send_path, earlier);

  fuzz::Quiet_Host host;
  fuzz::Still_Clock clock;
  // Read byte for byte, as the model does: fuzz_decoder covers the other encodings.
  Conv_Ctx ctx{paths, host, clock, Encoding_Choice::Shift_Jis};
  const auto result = Conv_Text_File(ctx, picked, del_cr, [] { return std::string("FUZZ"); });
  const std::string* const sent = files.Get(paths.send_path);
  FUZZ_CHECK(sent != nullptr);
  FUZZ_CHECK(!files.Exists(Fresh_File::New_Name(paths.send_path)));
  FUZZ_CHECK(*files.Get(picked) == bytes);
  if (bytes.empty()) {
    FUZZ_CHECK(result == Text_Conv_Result::Failed);
    FUZZ_CHECK(host.messages == 1);
    FUZZ_CHECK(*sent == earlier);
    return 0;
  }
  FUZZ_CHECK(result == Text_Conv_Result::Converted);
  FUZZ_CHECK(host.messages == 0);
  // The working copy and the intermediate file are gone after a conversion.
  FUZZ_CHECK(!files.Exists(paths.text_copy_path) && !files.Exists(paths.work_path));
  FUZZ_CHECK(*sent == fuzz::Expected_Text(bytes, del_cr, "FUZZ", clock.Local_Now()));
  return 0;
}
