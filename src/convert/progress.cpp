#include "convert/progress.h"

namespace korvend {

void Progress::Start(const std::string& caption, std::int64_t total) {
  host_.Set_Progress_Caption(caption);
  host_.Set_Progress_Visible(true);
  position_ = 0;
  total_ = total > 0 ? total : 0;
  shown_ = 0;
  host_.Set_Progress_Percent(0);
  host_.Process_Events();
}

void Progress::Finish(bool hide) {
  Set_Position(total_);
  if (hide) host_.Set_Progress_Visible(false);
}

}  // namespace korvend
