#include "link/system_reason.h"

#include "base/platform.h"

namespace korvend {

std::string System_Reason(int code) { return os::Cp932_Text(os::Error_Text(code)); }

}  // namespace korvend
