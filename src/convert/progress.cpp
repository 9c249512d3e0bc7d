#include "convert/progress.h"

namespace korvend {

namespace {

// The smallest position that rounds to at least `percent` of `total`: the
// inverse of Rounded_Percent.
std::int64_t First_At(int percent, std::int64_t total) {
  if (percent <= 0) return 0;
  return ((2 * percent - 1) * total + 199) / 200;
}

}  // namespace

void Progress::Start(const std::string& caption, std::int64_t total) {
  host_.Set_Progress_Caption(caption);
  host_.Set_Progress_Visible(true);
  position_ = 0;
  total_ = total > 0 ? total : 0;
  shown_ = -1;
  Show(0);
  host_.Process_Events();
}

void Progress::Show(int percent) {
  if (total_ > 0) {
    low_ = First_At(percent, total_);
    high_ = First_At(percent + 1, total_);
  }
  if (percent == shown_) return;
  shown_ = percent;
  host_.Set_Progress_Percent(percent);
}

void Progress::Finish(bool hide) {
  Set_Position(total_);
  if (hide) host_.Set_Progress_Visible(false);
}

}  // namespace korvend
