#include "convert/send_prep.h"

#include "base/byte_io.h"
#include "base/files.h"
#include "convert/messages.h"
#include "convert/viewer_data.h"

namespace korvend {
namespace {

Prep_Result Copy_Failed(Ui_Host& host, const std::string& path, int os_errno, bool reading) {
  if (Fault_Of(os_errno) == Fault::No_Room) {
    host.Show_Message(Disk_Full_Message());
  } else if (reading) {
    host.Show_Message(Cannot_Read_Message(path, Os_Reason(os_errno)));
  } else {
    // Only the send file is written, in the work folder: the folder is named.
    host.Show_Message(Work_Dir_Write_Message(path, Os_Reason(os_errno)));
  }
  return {Prep_Result::Kind::Copy_Failed};
}

}  // namespace

Prep_Result Prep_Send_File(const Work_Paths& paths, const std::string& path, bool& send_file_ready,
                           Ui_Host& host, Encoding_Choice choice, Source_Encoding* read_as,
                           bool tell_source) {
  Source_Encoding judged;
  {
    In_File whole;
    // A file that cannot be read is no viewer data, as the test finds.
    if (!whole.Open(path) || !Judge_Source(whole, choice, judged, File_Size(path))) return {Prep_Result::Kind::Not_Viewer_Data};
  }
  {
    In_File head;
    Cp932_Decoder decoder(judged.encoding);
    if (!Open_Source(head, path, judged, decoder) || !Is_Viewer_Data(head))
      return {Prep_Result::Kind::Not_Viewer_Data};
  }

  In_File in;
  Cp932_Decoder decoder(judged.encoding);
  if (!Open_Source(in, path, judged, decoder)) return Copy_Failed(host, path, in.Error(), true);
  Fresh_File send;
  if (!send.Open(paths.send_path)) return Copy_Failed(host, paths.app_dir, send.Error(), false);
  Copy_Rest(in, send.Out());
  if (in.Failed()) return Copy_Failed(host, path, in.Error(), true);
  judged.replaced = decoder.Replaced();
  // Closed before the rename: Windows refuses to rename over a file that is
  // still open, and the source may be the send file itself.
  in.Close();
  if (!send.Commit()) return Copy_Failed(host, paths.app_dir, send.Error(), false);
  send_file_ready = true;
  if (read_as) *read_as = judged;
  if (!tell_source) return {Prep_Result::Kind::Ready};
  if (const std::string notice = Source_Notice(judged); !notice.empty()) host.Show_Message(notice);
  return {Prep_Result::Kind::Ready};
}

}  // namespace korvend
