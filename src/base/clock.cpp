// The machine's clocks.
//
// Built with UTF-8 literals, not CP932 (korvend_utf8_source in this
// directory's CMakeLists.txt), because it includes <chrono>, which CP932
// cannot compile: keep Japanese text out of this file.
#include <chrono>
#include <ctime>

#include "base/host.h"

namespace korvend {

std::int64_t System_Clock::Monotonic_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Local_Time System_Clock::Local_Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &now);
#else
  localtime_r(&now, &parts);
#endif
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

}  // namespace korvend
