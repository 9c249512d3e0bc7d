// A disk that fills up during a conversion: every conversion (CSV, a sheet,
// text with and without Del_Cr, the copy of viewer data) stops with the
// full-disk message alone, whichever of its writes finds no room, leaves the
// earlier send file as it was and removes every work file it had written.
//
// The room runs out at every point through Memory_Files (Set_Room: a write
// fails with ENOSPC, as on a disk), so these run everywhere; one case runs
// on a real small file system (a tmpfs of 64 KiB), when the test may mount
// one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include "base/byte_io.h"
#include "conv_fixture.h"
#include "listed_rows.h"
#include "convert/csv_conv.h"
#include "convert/messages.h"
#include "convert/row_source.h"
#include "convert/send_prep.h"
#include "convert/text_conv.h"

namespace korvend {
namespace {

using test::Listed_Rows;

namespace fs = std::filesystem;

constexpr const char* kOld_Send = "\"F\",\"1\"\r\n\"W\",\"1\"\r\nearlier\r\n";

std::string Csv_Of(int rows) {
  std::string csv;
  for (int i = 0; i < rows; ++i) csv += "value " + std::to_string(i) + ",\"two, with a comma\",3\r\n";
  return csv;
}

std::string Text_Of(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "A line of text long enough to be joined by Del_Cr with the next one " + std::to_string(i) + "\r\n";
  return text;
}

std::string Viewer_Data_Of(int rows) {
  std::string data = "\"F\",\"1\",\" \",\"T                  1996/07/21 09:05\",\"1\",\"" + std::to_string(rows) +
                     "\"\r\n\"W\",\"36\"\r\n";
  for (int i = 0; i < rows; ++i) data += "\"A\",\"l\"\r\n\"D\",\"row " + std::to_string(i) + "\"\r\n";
  return data;
}

std::vector<Source_Row> Sheet_Of(int rows) {
  std::vector<Source_Row> sheet;
  for (int i = 0; i < rows; ++i) sheet.push_back({2 * i, {"cell " + std::to_string(i), "", "\xE6\x9D\xB1\xE4\xBA\xAC"}});
  return sheet;
}

// One conversion of the source at `path` in the program directory `paths`:
// true when send_path holds its result.
struct Conversion {
  const char* name;
  std::string source;  // the bytes at `path` (none for the sheet)
  std::function<bool(Conv_Ctx& ctx, const std::string& path)> run;
};

std::vector<Conversion> Conversions(int size) {
  const auto text = [](bool del_cr) {
    return [del_cr](Conv_Ctx& ctx, const std::string& path) {
      return Conv_Text_File(ctx, path, del_cr, [] { return std::string("MEMO"); }) == Text_Conv_Result::Converted;
    };
  };
  return {
      {"csv", Csv_Of(size),
       [](Conv_Ctx& ctx, const std::string& path) {
         std::string title = "T";
         return Conv_Csv(ctx, path, title);
       }},
      {"sheet", "",
       [size](Conv_Ctx& ctx, const std::string&) {
         Listed_Rows rows(Sheet_Of(size));
         std::string title = "T";
         return Conv_Sheet(ctx, rows, "book.xlsx", title);
       }},
      {"text", Text_Of(size), text(false)},
      {"text_del_cr", Text_Of(size), text(true)},
      {"viewer_data_copy", Viewer_Data_Of(size),
       [](Conv_Ctx& ctx, const std::string& path) {
         bool ready = false;
         return static_cast<bool>(Prep_Send_File(ctx.paths, path, ready, ctx.host)) && ready;
       }},
  };
}

class FullDiskTest : public test::Conv_Test {
 public:
  // The work files that a conversion may leave.
  std::vector<std::string> Work_Files() const {
    return {paths_.work_path, paths_.text_copy_path, Fresh_File::New_Name(paths_.send_path)};
  }
};

TEST_F(FullDiskTest, EveryWriteOfEveryConversionFindsTheDiskFull) {
  const std::string source_path = (dir_ / "source.dat").string();
  // Small: every file is written at its close; large: past the 64 KiB
  // write buffer, so that the room also runs out in the middle of a file.
  for (const int size : {3, 2500}) {
    for (const Conversion& c : Conversions(size)) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(size));
      // What the conversion writes with room enough, and how much.
      std::string converted;
      std::size_t written = 0;
      {
        Memory_Files files;
        files.Set(source_path, c.source);
        files.Set(paths_.send_path, kOld_Send);
        const std::size_t plenty = std::size_t{1} << 30;
        files.Set_Room(plenty);
        host_ = {};
        ASSERT_TRUE(c.run(ctx_, source_path)) << (host_.messages.empty() ? "" : host_.messages.back());
        converted = *files.Get(paths_.send_path);
        written = plenty - files.Room();
      }
      ASSERT_GE(written, converted.size());
      // Every byte of a small conversion's writes, about 150 points of a
      // large one's, the last byte and then room enough.
      const std::size_t step = written > 300 ? written / 150 : 1;
      std::vector<std::size_t> rooms;
      for (std::size_t room = 0; room < written - 1; room += step) rooms.push_back(room);
      rooms.push_back(written - 1);
      rooms.push_back(written);
      for (const std::size_t room : rooms) {
        Memory_Files files;
        files.Set(source_path, c.source);
        files.Set(paths_.send_path, kOld_Send);
        files.Set_Room(room);
        host_ = {};
        const bool ok = c.run(ctx_, source_path);
        ASSERT_EQ(ok, room == written) << "room " << room << " of " << written;
        if (ok) {
          EXPECT_EQ(*files.Get(paths_.send_path), converted);
          continue;
        }
        EXPECT_EQ(host_.messages, std::vector<std::string>{Disk_Full_Message()}) << "room " << room;
        EXPECT_EQ(*files.Get(paths_.send_path), kOld_Send) << "room " << room;
        for (const std::string& work : Work_Files()) EXPECT_FALSE(files.Exists(work)) << work << ", room " << room;
      }
    }
  }
}

#ifndef _WIN32
// A tmpfs of 64 KiB mounted over a directory while it lives, when the test
// may mount one (root, and a system that lets it).
class Small_Disk {
 public:
  explicit Small_Disk(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      why_not_ = std::string("cannot mount a 64 KiB tmpfs here (") + std::strerror(errno) + ")";
    }
  }
  ~Small_Disk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Small_Disk(const Small_Disk&) = delete;
  Small_Disk& operator=(const Small_Disk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Why_Not() const { return why_not_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string why_not_;
};

TEST_F(FullDiskTest, ASmallFileSystemFillsUp) {
  const fs::path small = dir_ / "small";
  Small_Disk disk(small);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why_Not();
  const Work_Paths paths = Make_Work_Paths(small.string(), (dir_ / "win").string());
  Conv_Ctx ctx{paths, host_, clock_};
  const std::string source_path = (dir_ / "source.dat").string();
  for (const Conversion& c : Conversions(4000)) {
    if (c.source.empty()) continue;  // the sheet's rows are in memory: its writes are the CSV's
    SCOPED_TRACE(c.name);
    test::Write_Bytes(source_path, c.source);
    ASSERT_GT(c.source.size(), 64u * 1024) << "larger than the disk";
    test::Write_Bytes(paths.send_path, kOld_Send);
    host_ = {};
    const int fds = test::Open_Descriptors();
    EXPECT_FALSE(c.run(ctx, source_path));
    EXPECT_EQ(test::Open_Descriptors(), fds);
    EXPECT_EQ(host_.messages, std::vector<std::string>{Disk_Full_Message()});
    EXPECT_EQ(test::Read_Bytes(paths.send_path), kOld_Send);
    for (const std::string& work : {paths.work_path, paths.text_copy_path, Fresh_File::New_Name(paths.send_path)})
      EXPECT_FALSE(fs::exists(work)) << work;
  }
}
#endif

}  // namespace
}  // namespace korvend
