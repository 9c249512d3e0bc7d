// The settings reader over any bytes: whatever it makes of them, writing the
// settings and reading them back gives the same settings.
#include <string>

#include "fuzz_support.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvend::Settings settings;
  korvend::Parse_Env(settings, std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string* s : {&settings.cfg_file, &settings.cfg_title}) {
    FUZZ_CHECK(s->find_first_of("\r\n") == std::string::npos);
  }
  // The title loses its outer blanks; a name keeps those that were quoted.
  const std::string& title = settings.cfg_title;
  FUZZ_CHECK(title.empty() || (title.front() != ' ' && title.back() != ' '));
  korvend::Settings again;
  korvend::Parse_Env(again, korvend::Env_Text(settings));
  FUZZ_CHECK(again == settings);
  return 0;
}
