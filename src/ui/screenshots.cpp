// Renders the window's screens to PNG files, for the documentation:
//   korvend_screenshots <output directory>
// writes first.png, first-converting.png, env.png, env-optical.png,
// send-waiting.png and send.png. Runs the
// program's own start-up in a temporary program and settings directory, then
// puts each screen into a typical state and grabs the window.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "app/program.h"
#include "ui/cp932.h"
#include "ui/main_window.h"

namespace {

using korvend::Control;

// The screenshots never open a port and never show a box.
class Quiet_Dialogs final : public korvend::Dialogs {
 public:
  void Message(const std::string&) override {}
  bool Confirm(const std::string&) override { return false; }
  std::optional<std::string> Open_File(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::string Input_Box(const std::string&, const std::string&, const std::string&) override { return {}; }
};

class Idle_Port final : public korvend::Comm_Port {
 public:
  bool Open(korvend::Port_Failure*, std::string*) override { return true; }
  void Close() override {}
  bool Is_Open() const override { return false; }
  std::string Input() override { return {}; }
  bool Output(std::string_view) override { return true; }
  int InBufferCount() override { return 0; }
  int OutBufferCount() override { return 0; }
};

bool Save(korvend::ui::Main_Window& window, const QString& path) {
  QCoreApplication::processEvents();
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

std::string Sjis(const char* utf8) { return korvend::ui::To_Cp932(QString::fromUtf8(utf8)); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvend_screenshots <output directory>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QTemporaryDir app_dir;
  QTemporaryDir settings_dir;
  {
    QFile ini(settings_dir.path() + QStringLiteral("/KORVEND.INI"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QByteArray::fromStdString("MODE =  0\r\nPORT =  1\r\nSPEED =  6\r\nCHK_FILE = -1\r\nFILE = " +
                                        Sjis("/home/tanaka/データ/売上一覧.csv") +
                                        "\r\nCHK_TITLE = -1\r\nTITLE = " + Sjis("月次売上") +
                                        "\r\nCHK_CSV = -1\r\nIR =  0\r\n"));
  }

  korvend::ui::Main_Window window;
  Quiet_Dialogs dialogs;
  Idle_Port port;
  korvend::System_Clock clock;
  korvend::Program program(window, dialogs, port, clock);
  window.Attach(&program);
  program.Start_Up(korvend::ui::Program_Path_Of(app_dir.path()),
                   korvend::ui::Program_Path_Of(settings_dir.path()), "");
  bool ok = Save(window, out + QStringLiteral("/first.png"));

  program.cmd_mode_Click();
  ok = Save(window, out + QStringLiteral("/env.png")) && ok;

  window.Select(Control::cmb_mode, 1);
  program.cmb_mode_Click();
  ok = Save(window, out + QStringLiteral("/env-optical.png")) && ok;
  program.cmd_save_Click(1);

  // An optical transfer waiting for the Zaurus, then under way.
  program.Show_Send();
  window.Set_Caption(Control::lbl_size, "48760");
  window.Set_Visible(Control::lbl_status, true);
  ok = Save(window, out + QStringLiteral("/send-waiting.png")) && ok;
  window.Set_Visible(Control::lbl_status, false);
  window.Set_Percent(Control::p_guage, 42);
  window.Set_Caption(Control::lbl_send, "20480");
  window.Set_Lamp(Control::s_send, true);
  ok = Save(window, out + QStringLiteral("/send.png")) && ok;

  program.Show_First();
  window.Set_Caption(Control::lbl_env1_3,
                     Sjis("転送テキストデータファイル名：/home/tanaka/ドキュメント/議事録/2024年度/第3四半期/"
                          "営業会議_議事録_最終版_20241015.txt"));
  window.Set_Caption(Control::p_text, Sjis("変換ﾌｪｰｽﾞ1"));
  window.Set_Visible(Control::p_text, true);
  window.Set_Percent(Control::p_guage_text, 67);
  window.Set_Enabled(Control::cmd_trans_1, false);
  ok = Save(window, out + QStringLiteral("/first-converting.png")) && ok;
  return ok ? 0 : 1;
}
