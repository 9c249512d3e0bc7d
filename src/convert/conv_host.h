// What a conversion needs from the window, and what it works with.
//
// A conversion runs inside a button's click handler on the window's thread.
// Besides yielding and showing messages (Ui_Host) it drives the progress panel
// of the first screen: the panel `p_text`, whose caption names the running
// step and which is visible only while a step runs, and its bar
// `p_guage_text`, which shows a percentage.
#pragma once

#include <string>

#include "base/host.h"
#include "base/paths.h"
#include "convert/encoding.h"

namespace korvend {

class Conv_Host : public Ui_Host {
 public:
  // The caption of `p_text` (CP932).
  virtual void Set_Progress_Caption(const std::string& cp932) = 0;
  // Shows or hides `p_text`.
  virtual void Set_Progress_Visible(bool visible) = 0;
  // The bar `p_guage_text`, 0 to 100. The conversions call this only when the
  // value changes, and at the start of every step.
  virtual void Set_Progress_Percent(int percent_0_100) = 0;
};

struct Csv_Notes;  // convert/csv_conv.h

// Everything a conversion is handed: the work files, the window, the clock
// for the header's time stamp; how to read the source (encoding.h), and
// where to tell what it was read as and, for the CSV conversion, what it
// noticed in the values (each when not null; filled only on success).
struct Conv_Ctx {
  const Work_Paths& paths;
  Conv_Host& host;
  Clock& clock;
  Encoding_Choice encoding = Encoding_Choice::Auto;
  Source_Encoding* read_as = nullptr;
  Csv_Notes* noticed = nullptr;
  // False: the conversion shows no notice of its source's reading (the
  // replacements, the NUL bytes: Source_Notice); the caller tells it from
  // read_as, which then must be given (send mode asks OK or Cancel).
  bool tell_source = true;
};

// Judges the source that `in` has just opened (encoding.h) by ctx.encoding,
// handling the window's events between pieces; `size`: the file's size. False, with in.Error(), when
// reading it failed.
bool Judge_Open_Source(Conv_Ctx& ctx, In_File& in, Source_Encoding& judged, std::int64_t size);
// After a conversion that succeeded: the replacement notice, when characters
// were replaced, through ctx.host unless ctx.tell_source is false; and the
// encoding to ctx.read_as.
void Report_Source(Conv_Ctx& ctx, const Source_Encoding& judged);

}  // namespace korvend
