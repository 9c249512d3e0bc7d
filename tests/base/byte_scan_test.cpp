// The byte searches the readers run on every byte, and the reader's watcher:
// each against the plain byte-by-byte answer, at every length and offset
// that reaches the sixteen-byte, the word and the single-byte steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "base/byte_scan.h"

namespace korvend {
namespace {

// The bytes in a heap block of exactly their size, so that a read past
// either end shows under the address sanitizer.
class Exact_Bytes {
 public:
  explicit Exact_Bytes(const std::string& bytes) : size_(bytes.size()), data_(new char[size_ ? size_ : 1]) {
    bytes.copy(data_.get(), size_);
  }
  const char* begin() const { return data_.get(); }
  const char* end() const { return data_.get() + size_; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

std::size_t Naive_First_Of(const std::string& s, char a, char b, char c) {
  const std::size_t at = s.find_first_of(std::string{a, b, c});
  return at == std::string::npos ? s.size() : at;
}

std::size_t Naive_Past_Ascii(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
  return s.size();
}

// Filler that holds bytes next to the ones searched for (one off, and with
// the high bit set), so that a search comparing too loosely stops on it.
char Filler(std::size_t i) {
  static const char kNear[] = {'+', '-', '\x0B', '\x0C', '\x09', '\x8A', '\x8D', '\xAC', 'x', '\xFC'};
  return kNear[i % sizeof kNear];
}

TEST(ByteScan, FindFirstOfStopsAtTheFirstOfItsBytesAtEveryOffset) {
  for (const char target : {',', '\r', '\n', '"'}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += Filler(i);
        if (at < length) s[at] = target;
        if (at + 3 < length) s[at + 3] = '\n';  // a later stop must not win
        const Exact_Bytes bytes(s);
        const char* found = Find_First_Of(bytes.begin(), bytes.end(), ',', '\r', '\n');
        const std::size_t expected = target == '"' ? Naive_First_Of(s, ',', '\r', '\n') : at;
        EXPECT_EQ(static_cast<std::size_t>(found - bytes.begin()), expected)
            << "target " << int(target) << " length " << length << " at " << at;
      }
    }
  }
}

TEST(ByteScan, PastAsciiStopsAtTheFirstHighByteAtEveryOffset) {
  for (const unsigned char high : {0x80, 0x81, 0xA1, 0xFF}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(0x7F - i % 3);
        if (at < length) s[at] = static_cast<char>(high);
        if (at + 1 < length) s[at + 1] = '\x90';
        const Exact_Bytes bytes(s);
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.begin());
        const auto* end = reinterpret_cast<const unsigned char*>(bytes.end());
        EXPECT_EQ(static_cast<std::size_t>(Past_Ascii(begin, end) - begin), Naive_Past_Ascii(s))
            << "high " << int(high) << " length " << length << " at " << at;
      }
    }
  }
}

TEST(ByteScan, CountBits16CountsEverySixteenBitMask) {
  for (unsigned mask = 0; mask <= 0xFFFF; ++mask) {
    int naive = 0;
    for (unsigned m = mask; m; m >>= 1) naive += static_cast<int>(m & 1);
    ASSERT_EQ(Count_Bits16(mask), naive) << mask;
  }
}

// Lines of every length around the search's steps, with each kind of line
// end, read at buffer sizes that split them anywhere.
TEST(ByteScan, ReadLineSplitsAtEachLineEndWhateverTheBuffer) {
  std::string text;
  std::vector<std::string> lines;
  const char* const kEnds[] = {"\r\n", "\n", "\r"};
  for (std::size_t n = 0; n <= 35; ++n) {
    std::string line;
    for (std::size_t i = 0; i < n; ++i) line += Filler(i + n);
    lines.push_back(line);
    text += line + kEnds[n % 3];
  }
  lines.push_back("no end");
  text += "no end";
  for (const std::size_t buffer : {1u, 2u, 7u, 16u, 17u, 64u, 4096u}) {
    In_File in(buffer);
    in.Open_Memory(text);
    std::vector<std::string> read;
    struct Keep final : Byte_Sink {
      std::string line;
      void Put(const char* data, std::size_t size) override { line.append(data, size); }
    } keep;
    while (!in.At_End()) {
      keep.line.clear();
      const std::int64_t length = in.Read_Line(&keep);
      EXPECT_EQ(length, static_cast<std::int64_t>(keep.line.size()));
      read.push_back(keep.line);
    }
    EXPECT_EQ(read, lines) << "buffer " << buffer;
  }
}

// Records the pieces it is shown; wants no more after `wanted` bytes.
class Recording_Watcher final : public Byte_Watcher {
 public:
  explicit Recording_Watcher(std::size_t wanted) : wanted_(wanted) {}
  bool Look(std::string_view piece) override {
    EXPECT_FALSE(piece.empty());
    EXPECT_LT(seen.size(), wanted_) << "shown a piece after it wanted no more";
    seen += piece;
    return seen.size() < wanted_;
  }
  std::string seen;

 private:
  std::size_t wanted_;
};

// Turns each byte into two, so the reader's bytes differ from the file's.
class Doubling_Filter final : public Byte_Filter {
 public:
  std::size_t Max_Out(std::size_t size) const override { return 2 * size; }
  std::size_t Filter(const char* in, std::size_t size, bool, char* out) override {
    for (std::size_t i = 0; i < size; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    return 2 * size;
  }
};

TEST(ByteWatcher, SeesTheFilesOwnBytesInOrderUntilItWantsNoMore) {
  std::string file;
  for (int i = 0; i < 1000; ++i) file += static_cast<char>(i * 13);
  for (const bool filtered : {false, true}) {
    for (const std::size_t buffer : {1u, 3u, 64u, 4096u}) {
      for (const std::size_t wanted : {std::size_t{1}, std::size_t{100}, file.size() + 1}) {
        In_File in(buffer);
        in.Open_Memory(file);
        Doubling_Filter doubling;
        if (filtered) in.Set_Filter(&doubling);
        Recording_Watcher watcher(wanted);
        in.Set_Watcher(&watcher);
        std::string read;
        for (std::string_view w = in.Window(); !w.empty(); w = in.Window()) {
          read += w;
          in.Skip(w.size());
        }
        const std::string label = (filtered ? "filtered" : "plain") + std::string(" buffer ") +
                                  std::to_string(buffer) + " wanted " + std::to_string(wanted);
        EXPECT_EQ(read.size(), filtered ? 2 * file.size() : file.size()) << label;
        // The watcher saw a start of the file's own bytes, at least what it
        // wanted, and all of them when it never said no.
        ASSERT_GE(watcher.seen.size(), std::min(wanted, file.size())) << label;
        EXPECT_EQ(watcher.seen, file.substr(0, watcher.seen.size())) << label;
        if (wanted > file.size()) {
          EXPECT_EQ(watcher.seen, file) << label;
        }
      }
    }
  }
}

TEST(ByteWatcher, CloseEndsTheWatch) {
  In_File in(4);
  Recording_Watcher watcher(100);
  in.Open_Memory("abcdefgh");
  in.Set_Watcher(&watcher);
  in.Skip(in.Window().size());
  in.Close();
  in.Open_Memory("ijkl");
  while (!in.At_End()) in.Skip(in.Window().size());
  EXPECT_EQ(watcher.seen, "abcd");
}

}  // namespace
}  // namespace korvend
