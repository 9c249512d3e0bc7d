// Memory_Files: the files of byte_io.h and files.h held in memory, for the
// fuzz targets. The disk is never touched while one lives, and the files
// behave as the disk's do.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "base/files.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

// Drains the reader from where it stands, one byte at a time, so a second call without a new Open
// gives an empty string. At_End is asked before each Get, which also covers an empty file.
std::string Read_Through(In_File& in) {
  std::string out;
  while (!in.At_End()) out += static_cast<char>(in.Get());
  return out;
}

TEST(MemoryFiles, HoldTheFilesAndLeaveTheDiskAlone) {
  test::Temp_Dir dir("korvend-memory");
  // The path lies in a real, empty directory, so that a write that slips past the memory files
  // shows in the is_empty check below.
  const std::string path = (dir.Path() / "KORVEND.DOW").string();
  {
    // The block sets the lifetime: Active() gives this object until the closing brace and null
    // after it, and the last checks depend on that.
    Memory_Files files;
    ASSERT_EQ(Memory_Files::Active(), &files);
    EXPECT_FALSE(File_Exists(path));
    EXPECT_EQ(File_Size(path), -1);
    In_File missing;
    EXPECT_FALSE(missing.Open(path));
    EXPECT_EQ(missing.Error(), ENOENT);

    ASSERT_TRUE(Replace_File(path, "first"));
    EXPECT_FALSE(files.Exists(Fresh_File::New_Name(path)));
    EXPECT_TRUE(File_Exists(path));
    EXPECT_EQ(File_Size(path), 5);
    Out_File out;
    ASSERT_TRUE(out.Open(path, Out_File::Mode::Append));
    out.Put(" second");
    ASSERT_TRUE(out.Close());
    In_File in;
    ASSERT_TRUE(in.Open(path));
    EXPECT_EQ(Read_Through(in), "first second");

    {  // a new file that is dropped leaves the old one as it was
      Fresh_File fresh;
      ASSERT_TRUE(fresh.Open(path));
      fresh.Out().Put("never");
    }
    EXPECT_EQ(*files.Get(path), "first second");
    // Dropping the new file must also take its New_Name entry away, not only spare the old
    // content.
    EXPECT_FALSE(files.Exists(Fresh_File::New_Name(path)));

    EXPECT_TRUE(Remove_File(path));
    EXPECT_FALSE(File_Exists(path));
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "nothing reached the disk";
  }
  EXPECT_EQ(Memory_Files::Active(), nullptr);
  ASSERT_TRUE(Replace_File(path, "disk"));
  EXPECT_TRUE(fs::exists(path)) << "the disk is used again afterwards";
}

TEST(MemoryFiles, WritesArriveABufferAtATimeAndReadersKeepWhatTheyOpened) {
  Memory_Files files;
  files.Set("a", "old bytes");
  // Opened before the writer replaces "a", and read only after that, so the reader has to hold on
  // to the nine old bytes itself.
  In_File reader;
  ASSERT_TRUE(reader.Open("a"));
  Out_File writer(4);
  ASSERT_TRUE(writer.Open("a", Out_File::Mode::Replace));
  EXPECT_EQ(*files.Get("a"), "") << "Replace starts the file anew";
  writer.Put("12345");
  EXPECT_EQ(*files.Get("a"), "1234") << "one full buffer written, one byte held";
  EXPECT_EQ(Read_Through(reader), "old bytes") << "as a reader of an unlinked file";
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(*files.Get("a"), "12345");
}

TEST(MemoryFiles, AReadPieceEndsEachWindowAndChangesNoByte) {
  std::string bytes;
  // 7 is odd, so the first 256 bytes take each byte value once, zero and the high ones included; a
  // piece lost, repeated or swapped would show in the comparison.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  for (const std::size_t piece : {0u, 1u, 2u, 47u, 1000u}) {
    Memory_Files files;
    files.Set_Read_Piece(piece);
    files.Set("f", bytes);
    In_File in(64);
    ASSERT_TRUE(in.Open("f"));
    // A piece of 0 sets no limit and 1000 is more than the buffer, so both give windows of 64. A
    // piece of 47 gives six windows of 47 (282 bytes) and a last one of 18.
    const std::size_t most = piece == 0 || piece > 64 ? 64 : piece;
    std::string read;
    for (std::string_view w = in.Window(); !w.empty(); w = in.Window()) {
      EXPECT_EQ(w.size(), std::min(most, bytes.size() - read.size())) << "piece " << piece;
      read += w;
      in.Skip(w.size());
      EXPECT_EQ(in.Position(), static_cast<std::int64_t>(read.size()));
    }
    EXPECT_EQ(read, bytes) << "piece " << piece;
  }
}

TEST(MemoryFiles, TheRoomRunsOutAsOnAFullDisk) {
  // Writers of a 4-byte buffer into 10 bytes of room, together: the write
  // that wants more keeps what fits, fails with ENOSPC and stays failed.
  Memory_Files files;
  files.Set_Room(10);
  Out_File first(4), second(4);
  ASSERT_TRUE(first.Open("one", Out_File::Mode::Replace));
  ASSERT_TRUE(second.Open("two", Out_File::Mode::Replace));
  // Four of the six bytes go out when the buffer fills and two at Close, which leaves 4 of the 10
  // for the second writer.
  first.Put("123456");
  EXPECT_FALSE(first.Failed());
  EXPECT_TRUE(first.Close()) << "6 bytes fit";
  EXPECT_EQ(files.Room(), 4u);
  second.Put("abcdef");
  EXPECT_FALSE(second.Failed()) << "its first buffer of 4 takes the last room";
  EXPECT_FALSE(second.Close()) << "the 2 bytes held find none";
  EXPECT_EQ(second.Error(), ENOSPC);
  EXPECT_EQ(*files.Get("two"), "abcd");
  EXPECT_EQ(files.Room(), 0u);
  Remove_File("one");
  EXPECT_EQ(files.Room(), 0u) << "removing gives no room back";
  Fresh_File fresh;
  // Opening succeeds with no room left, since only bytes use it up; the failure is looked for at
  // Commit, which must leave no New_Name entry behind.
  ASSERT_TRUE(fresh.Open("one"));
  fresh.Out().Put("x");
  EXPECT_FALSE(fresh.Commit());
  EXPECT_EQ(fresh.Error(), ENOSPC);
  EXPECT_FALSE(files.Exists(Fresh_File::New_Name("one")));
}

TEST(MemoryFiles, TheOpenHookChangesWhatTheNextReaderReads) {
  Memory_Files files;
  files.Set("f", "first");
  std::vector<std::string> opened;
  // The hook runs before the file's content is taken, so what it sets during the second Open is
  // what that same Open reads. It runs for a missing name too, which is why "none" is in the list.
  files.Set_On_Open([&](const std::string& path) {
    opened.push_back(path);
    if (opened.size() == 2) files.Set("f", "second reading");
  });
  In_File in;
  ASSERT_TRUE(in.Open("f"));
  EXPECT_EQ(Read_Through(in), "first");
  ASSERT_TRUE(in.Open("f"));
  EXPECT_EQ(Read_Through(in), "second reading");
  EXPECT_FALSE(in.Open("none"));
  EXPECT_EQ(opened, (std::vector<std::string>{"f", "f", "none"}));
}

}  // namespace
}  // namespace korvend
