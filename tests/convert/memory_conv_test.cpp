// The conversions over files held in memory (Memory_Files, the fuzz targets'
// seam) give byte for byte what they give on the disk, whatever the size of
// the pieces the reads hand out: inputs that cross the 64 KiB read buffer and
// short ones read in short pieces.
#include <gtest/gtest.h>

#include <string>

#include "base/byte_io.h"
#include "conv_fixture.h"
#include "convert/csv_conv.h"
#include "convert/text_conv.h"

namespace korvend {
namespace {

using test::Read_Bytes;

constexpr std::size_t kEdge = In_File::kDefault_Buffer;
constexpr const char* kOld_Send = "earlier viewer data\r\n";

const std::string kSources[] = {
    "a,b\r\nc,\"d\"\"e\",f\r\n",
    std::string("\x82\xa0\x82\xa2 \t x\r\n", 9) + std::string(60, ' ') + "\x81\x42\nz",
    std::string(kEdge - 1, 'a') + "\x82\xa0,b\r\n" + std::string(kEdge, 'c') + "\n",
    std::string(kEdge - 6, 'a') + std::string(20, ' ') + "b\r\n",
    std::string(kEdge - 1, 'a') + "\r\n\"x,\"\"y\",z",
    std::string(kEdge - 4, 'a') + "   " + "\x81\x42" + "\r\n",
    std::string(kEdge - 2, 'a') + std::string(kEdge + 1, ' ') + "\x81\x44" + "\n",
};

class MemoryConvTest : public test::Conv_Test {
 public:
  // The send file that `convert` leaves, and its messages, first on the disk,
  // then in memory with each read piece.
  template <typename Convert>
  void Expect_Same(const std::string& source, Convert convert) {
    const std::string picked = Source(source, "picked.dat");
    test::Write_Bytes(paths_.send_path, kOld_Send);
    host_ = {};
    const bool ok = convert(picked);
    const std::string on_disk = Read_Bytes(paths_.send_path);
    const auto messages = host_.messages;
    for (const std::size_t piece : {0u, 1u, 3u, 64u}) {
      Memory_Files files;
      files.Set_Read_Piece(piece);
      files.Set(picked, source);
      files.Set(paths_.send_path, kOld_Send);
      host_ = {};
      EXPECT_EQ(convert(picked), ok) << "piece " << piece;
      ASSERT_NE(files.Get(paths_.send_path), nullptr);
      EXPECT_TRUE(*files.Get(paths_.send_path) == on_disk) << "piece " << piece << ", source of "
                                                            << source.size() << " bytes";
      EXPECT_EQ(host_.messages, messages);
    }
  }
};

TEST_F(MemoryConvTest, CsvGivesWhatTheDiskGives) {
  for (const auto& source : kSources) {
    Expect_Same(source, [this](const std::string& picked) {
      std::string title = "MEMORY";
      return Conv_Csv(ctx_, picked, title);
    });
  }
}

TEST_F(MemoryConvTest, TextGivesWhatTheDiskGives) {
  for (const auto& source : kSources) {
    for (const bool del_cr : {false, true}) {
      Expect_Same(source, [this, del_cr](const std::string& picked) {
        return Conv_Text_File(ctx_, picked, del_cr, [] { return std::string("MEMORY"); }) ==
               Text_Conv_Result::Converted;
      });
    }
  }
}

}  // namespace
}  // namespace korvend
