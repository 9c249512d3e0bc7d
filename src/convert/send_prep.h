// Send file preparation: a file that is already viewer data is copied to
// send_path unchanged.
#pragma once

#include <string>

#include "base/host.h"
#include "base/paths.h"
#include "convert/encoding.h"

namespace korvend {

struct Prep_Result {
  enum class Kind {
    Ready,            // send_path holds a copy of the file
    Not_Viewer_Data,  // the viewer-data test failed; nothing was shown
    Copy_Failed,      // the copy failed; its message was shown
  };
  Kind kind;
  explicit operator bool() const { return kind == Kind::Ready; }
};

// Runs the viewer-data test on `path` and, when it passes, copies the file
// byte for byte to paths.send_path and sets `send_file_ready`. A file in
// UTF-8 or UTF-16 (encoding.h, judged on all of it by `choice`) is tested and
// copied as CP932; replaced characters are then reported through `host`
// (Replaced_Message) after the copy unless `tell_source` is false (the
// caller tells them from `read_as`), and the encoding goes to `read_as`.
//
// The copy is written beside send_path and renamed over it only when it is
// complete, so whenever the result is not Ready, send_path and
// `send_file_ready` are as they were, and a file that is send_path itself is
// never lost. The caller shows its "not viewer data" message only for
// Not_Viewer_Data; a failed copy (no room, no permission, a read error) has
// already reported itself through `host`.
Prep_Result Prep_Send_File(const Work_Paths& paths, const std::string& path, bool& send_file_ready,
                           Ui_Host& host, Encoding_Choice choice = Encoding_Choice::Auto,
                           Source_Encoding* read_as = nullptr, bool tell_source = true);

}  // namespace korvend
