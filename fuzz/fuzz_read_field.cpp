// Read_Field over any bytes: it ends, its values never hold a line end, and
// the buffer size never changes what it reads.
#include <string>
#include <vector>

#include "convert/viewer_data.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string> Values(std::string_view bytes, std::size_t buffer) {
  korvend::In_File in(buffer);
  in.Open_Memory(bytes);
  korvend::Field_Reader reader(in);
  std::vector<std::string> values;
  std::string value;
  while (!reader.At_End()) {
    // A reader that stopped advancing would loop here for ever; instead the count of values
    // outgrows the input and aborts.
    FUZZ_CHECK(values.size() <= bytes.size());
    FUZZ_CHECK(reader.Read_Field(value));
    FUZZ_CHECK(reader.Last_Length() == static_cast<std::int64_t>(value.size()));
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
    values.push_back(value);
  }
  // Past the end a read must fail, not give one more empty value.
  FUZZ_CHECK(!reader.Read_Field(value));
  return values;
}

std::size_t Lines(std::string_view bytes, std::size_t buffer) {
  korvend::In_File in(buffer);
  in.Open_Memory(bytes);
  std::size_t lines = 0;
  std::int64_t total = 0;
  while (!in.At_End()) {
    total += in.Read_Line(nullptr);
    ++lines;
  }
  // The lengths may add up to less than the input, but the position must reach its end exactly.
  FUZZ_CHECK(total <= static_cast<std::int64_t>(bytes.size()));
  FUZZ_CHECK(in.Position() == static_cast<std::int64_t>(bytes.size()));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // 1 to 9 bytes, so that short inputs cross buffer ends too: a first byte of 10 gives 1 + 10 % 9
  // = 2.
  const std::size_t small = 1 + data[0] % 9;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto values = Values(bytes, korvend::In_File::kDefault_Buffer);
  FUZZ_CHECK(Values(bytes, small) == values);
  // Reading may drop bytes, such as line ends, but must not add or repeat them.
  std::size_t held = 0;
  for (const auto& v : values) held += v.size();
  FUZZ_CHECK(held <= bytes.size());
  FUZZ_CHECK(Lines(bytes, small) == Lines(bytes, korvend::In_File::kDefault_Buffer));
  return 0;
}
