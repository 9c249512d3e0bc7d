// The store of the readings picked for single files (KORVEND.ENC): what it
// writes and reads back, what it refuses to believe, how many it keeps, that
// 自動 forgets, and which reading a file gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/readings.h"
#include "base/files.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace korvend::test {
namespace {

// The path of the n-th file in `dir`.
std::string Nth(const Temp_Dir& dir, std::size_t n) { return dir.File("file" + std::to_string(n) + ".csv"); }

TEST(Readings, WhatIsSavedIsReadBack) {
  Temp_Dir dir("korvend-readings");
  const std::string settings = dir.File("settings");  // not there yet: the save makes it
  const std::string blanks = dir.File("price list 2024.csv");
  const std::string cp932_name = dir.File("\x95\x69\x96\xBC.csv");  // raw CP932 bytes, as from an old disk
  const std::string plain = dir.File("a.csv");
  Readings r;
  ASSERT_TRUE(r.Set(plain, Encoding_Choice::Shift_Jis));
  ASSERT_TRUE(r.Set(blanks, Encoding_Choice::Utf8));
  ASSERT_TRUE(r.Set(cp932_name, Encoding_Choice::Utf16));
  ASSERT_TRUE(r.Set(plain, Encoding_Choice::Euc_Jp));  // a second pick replaces the first
  EXPECT_EQ(r.Size(), 3u);
  ASSERT_TRUE(Save_Readings(settings, r));

  // The file's form, on purpose: the newest first, the option's word, a blank, the path.
  EXPECT_EQ(Read_File_Bytes(Readings_Path(settings)),
            "euc-jp " + Reading_Key(plain) + "\n" + "utf-16 " + Reading_Key(cp932_name) + "\n" + "utf-8 " +
                Reading_Key(blanks) + "\n");

  const Readings back = Load_Readings(settings);
  EXPECT_EQ(back.Size(), 3u);
  EXPECT_EQ(back.Look_Up(plain), Encoding_Choice::Euc_Jp);
  EXPECT_EQ(back.Look_Up(blanks), Encoding_Choice::Utf8);
  EXPECT_EQ(back.Look_Up(cp932_name), Encoding_Choice::Utf16);
  EXPECT_EQ(back.Look_Up(dir.File("b.csv")), std::nullopt);
  EXPECT_EQ(back.Text(), r.Text());
}

TEST(Readings, APathIsKeptAbsoluteAndNormal) {
  Temp_Dir dir("korvend-readings");
  const std::filesystem::path old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  Readings r;
  const bool set = r.Set("a.csv", Encoding_Choice::Utf8);  // as --preview a.csv gives it
  std::filesystem::current_path(old_dir);
  ASSERT_TRUE(set);
  EXPECT_EQ(r.Look_Up(dir.File("a.csv")), Encoding_Choice::Utf8);
  EXPECT_EQ(r.Look_Up(Join_Path(Join_Path(Join_Path(dir.Path().string(), "sub"), ".."), "a.csv")),
            Encoding_Choice::Utf8);
  EXPECT_EQ(r.Look_Up(dir.File("b.csv")), std::nullopt);

  // A path that a line cannot hold is refused, and nothing changes.
  for (const std::string& bad : {std::string(), dir.File("a\nb.csv"), dir.File("a\rb.csv")}) {
    EXPECT_FALSE(r.Set(bad, Encoding_Choice::Utf8));
    EXPECT_EQ(r.Look_Up(bad), std::nullopt);
  }
  EXPECT_EQ(r.Size(), 1u);
}

TEST(Readings, ADamagedOrOversizedStoreIsEmpty) {
  const std::string good = "utf-8 /data/a.csv\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"an unknown word", good + "latin1 /data/b.csv\n"},
      {"auto, which is never written", "auto /data/b.csv\n" + good},
      {"no blank", good + "utf-8\n"},
      {"no path", good + "utf-8 \n"},
      {"a blank line", good + "\n"},
      {"no last line end", good + "sjis /data/b.csv"},
      {"binary", std::string("\0\xFF\x01 \x80\n", 6)},
      {"a CR in the path", "utf-8 /data/b.csv\r\n"},
      {"oversized", [&] {
         std::string big;
         while (big.size() <= kReadings_Max_Bytes) big += good;
         return big;
       }()},
  };
  Temp_Dir dir("korvend-readings");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Readings::Parse(c.bytes).Size(), 0u);
    ASSERT_TRUE(Write_File_Bytes(Readings_Path(dir.Path().string()), c.bytes));
    const Readings loaded = Load_Readings(dir.Path().string());
    EXPECT_EQ(loaded.Size(), 0u);
    EXPECT_EQ(loaded.Look_Up("/data/a.csv"), std::nullopt);
  }
  // The good line alone is read, so each case fails by its own damage.
  EXPECT_EQ(Readings::Parse(good).Size(), 1u);
  EXPECT_EQ(Readings::Parse("").Size(), 0u);

  // No store, or a directory in its place: empty as well; the save of a
  // store over a directory fails and says why.
  Temp_Dir other("korvend-readings");
  EXPECT_EQ(Load_Readings(other.Path().string()).Size(), 0u);
  std::filesystem::create_directory(Readings_Path(other.Path().string()));
  EXPECT_EQ(Load_Readings(other.Path().string()).Size(), 0u);
  Readings r;
  r.Set(other.File("a.csv"), Encoding_Choice::Utf8);
  std::string why;
  EXPECT_FALSE(Save_Readings(other.Path().string(), r, &why));
  EXPECT_FALSE(why.empty());
}

TEST(Readings, OnlyTheNewestAreKept) {
  Temp_Dir dir("korvend-readings");
  Readings r;
  for (std::size_t n = 0; n < kReadings_Kept; ++n) ASSERT_TRUE(r.Set(Nth(dir, n), Encoding_Choice::Utf8));
  EXPECT_EQ(r.Size(), kReadings_Kept);
  // Picked again, the first becomes the newest: the second is the oldest now.
  r.Set(Nth(dir, 0), Encoding_Choice::Utf16);
  r.Set(Nth(dir, kReadings_Kept), Encoding_Choice::Shift_Jis);
  EXPECT_EQ(r.Size(), kReadings_Kept);
  EXPECT_EQ(r.Look_Up(Nth(dir, 1)), std::nullopt);
  EXPECT_EQ(r.Look_Up(Nth(dir, 0)), Encoding_Choice::Utf16);
  EXPECT_EQ(r.Look_Up(Nth(dir, 2)), Encoding_Choice::Utf8);
  EXPECT_EQ(r.Look_Up(Nth(dir, kReadings_Kept)), Encoding_Choice::Shift_Jis);

  // A longer file (written by hand) gives its first lines, the newest.
  std::string text;
  for (std::size_t n = 0; n < kReadings_Kept + 4; ++n) text += "sjis " + Nth(dir, n) + "\n";
  const Readings parsed = Readings::Parse(text);
  EXPECT_EQ(parsed.Size(), kReadings_Kept);
  EXPECT_EQ(parsed.Look_Up(Nth(dir, kReadings_Kept - 1)), Encoding_Choice::Shift_Jis);
  EXPECT_EQ(parsed.Look_Up(Nth(dir, kReadings_Kept)), std::nullopt);
}

TEST(Readings, AutoForgetsTheFile) {
  Temp_Dir dir("korvend-readings");
  Readings r;
  r.Set(dir.File("a.csv"), Encoding_Choice::Utf8);
  r.Set(dir.File("b.csv"), Encoding_Choice::Utf16);
  ASSERT_TRUE(r.Set(dir.File("a.csv"), Encoding_Choice::Auto));
  EXPECT_EQ(r.Look_Up(dir.File("a.csv")), std::nullopt);
  EXPECT_EQ(r.Text(), "utf-16 " + Reading_Key(dir.File("b.csv")) + "\n");
  EXPECT_TRUE(r.Set(dir.File("c.csv"), Encoding_Choice::Auto));  // nothing to forget
  EXPECT_EQ(r.Size(), 1u);
}

TEST(Readings, TheOptionBeatsThePickWhichBeatsTheJudgement) {
  Temp_Dir dir("korvend-readings");
  const std::string settings = dir.Path().string();
  const std::string picked = dir.File("picked.csv");
  Readings r;
  r.Set(picked, Encoding_Choice::Utf16);
  ASSERT_TRUE(Save_Readings(settings, r));
  struct Case {
    std::optional<Encoding_Choice> option;
    std::string path;
    Encoding_Choice reading;
  };
  const Case cases[] = {
      {std::nullopt, picked, Encoding_Choice::Utf16},
      {std::nullopt, dir.File("other.csv"), Encoding_Choice::Auto},
      {Encoding_Choice::Utf8, picked, Encoding_Choice::Utf8},
      {Encoding_Choice::Auto, picked, Encoding_Choice::Auto},  // "auto" given sets the pick aside
      {Encoding_Choice::Shift_Jis, dir.File("other.csv"), Encoding_Choice::Shift_Jis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.option ? " with the option " + std::string(Row_Of(*c.option).word) : ""));
    EXPECT_EQ(Reading_For(c.option, settings, c.path), c.reading);
  }
}

}  // namespace
}  // namespace korvend::test
