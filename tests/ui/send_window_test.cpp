// The window while the program converts and sends: the progress panel, the
// send screen's gauge, counter, lamps and status line, and what clicks, keys
// and the close box do meanwhile. The port is a test port: a cable that takes
// everything, or an optical link on which no Zaurus answers.
#include <QTimer>
#include <functional>
#include <memory>

#include "ui/cp932.h"
#include "ui/widgets.h"
#include "ui/window_fixture.h"

namespace korvend::ui::test {
namespace {

// Runs `act` every `ms` while the program works, until it returns true.
// Stops by itself after ten seconds, so no test waits for ever.
void Every(int ms, std::function<bool()> act) {
  auto* timer = new QTimer(qApp);
  auto runs = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, runs, ms, act] {
    if (act() || ++*runs * ms > 10000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(ms);
}

class Busy_Window : public Window_Test {
 protected:
  std::string Viewer_Data(int rows) {
    std::string data =
        "\"F\",\"1\",\" \",\"DATA               1996/07/21 09:05\",\"1\",\"1\"\r\n\"W\",\"4\"\r\n";
    for (int i = 0; i < rows; ++i) data += "\"A\",\"l\"\r\n\"D\",\"abcd\"\r\n";
    return data;
  }
  void Settings(int mode, const std::string& file, bool csv = false) {
    Write(Ini(), "MODE = " + std::to_string(mode) + "\r\nSPEED = 5\r\nCHK_FILE = -1\r\nFILE = " + file +
                     (csv ? "\r\nCHK_CSV = -1\r\nCHK_TITLE = -1\r\nTITLE = T\r\n" : "\r\n"));
  }
  QString Text_Of(Control c) {
    if (auto* l = window.As<QLabel>(c)) return l->text();
    if (auto* l = window.As<Wrap_Label>(c)) return l->text();
    return {};
  }
};

TEST_F(Busy_Window, ACableTransferShowsItsCounterAndGauge) {
  const std::string data = Viewer_Data(200);
  Write(App_File("DATA.QVX"), data);
  Settings(0, App_File("DATA.QVX"));
  Start();
  bool seen_full = false;
  Every(20, [&] {
    // The transfer's last pause: everything is out, the screen still shows it.
    if (window.Visible_Screen() == Screen::Send && W<Flood_Bar>(Control::p_guage)->Percent() == 100) {
      seen_full = Text_Of(Control::lbl_send) == QString::number(data.size()) &&
                  Text_Of(Control::lbl_size) == QString::number(data.size());
      return true;
    }
    return false;
  });
  Press(Qt::Key_Return);
  EXPECT_TRUE(seen_full);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_trans_1"));
  EXPECT_FALSE(W<Lamp>(Control::s_send)->Lit());
  EXPECT_FALSE(File_Exists(App_File("KORVEND.DOW")));
  EXPECT_TRUE(end_codes.empty());
}

TEST_F(Busy_Window, AnOpticalTransferWaitsForTheZaurusUntilCancelled) {
  Write(App_File("DATA.QVX"), Viewer_Data(4));
  Settings(1, App_File("DATA.QVX"));
  Start();
  bool waiting_shown = false;
  bool enter_ignored = false;
  Every(50, [&] {
    // The send screen comes first; the request to the Zaurus follows once
    // the port is open.
    if (window.Visible_Screen() != Screen::Send || !W(Control::lbl_status)->isVisible()) return false;
    waiting_shown = W(Control::cmd_cancel)->isVisible() &&
                    Text_Of(Control::lbl_size) == QString::number(Viewer_Data(4).size());
    Press(Qt::Key_Return);  // a second Enter neither starts nor stops anything
    enter_ignored = Focus_Name() == QStringLiteral("cmd_cancel") && !program.Abort_Requested();
    Press(Qt::Key_Escape);  // 送信中止
    return true;
  });
  Press(Qt::Key_Return);
  EXPECT_TRUE(waiting_shown);
  EXPECT_TRUE(enter_ignored);
  EXPECT_TRUE(program.Abort_Requested());
  // Cancelled while waiting for the Zaurus: it has none of the file.
  EXPECT_EQ(
      dialogs.messages,
      std::vector<std::string>{Sjis(u8"■データを最後まで送信できませんでした\nザウルスが受け取ったのは ") +
                               std::to_string(Viewer_Data(4).size()) +
                               Sjis(u8" バイト中 0 バイトです。送信開始でファイル全体をもう一度送ります")});
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_FALSE(W(Control::lbl_status)->isVisible());
  EXPECT_EQ(Read(App_File("KORVEND.DOW")), Viewer_Data(4)) << "kept, without the end bytes";
  EXPECT_FALSE(program.Timers().tim_syn.Enabled);
}

TEST_F(Busy_Window, TheCloseBoxDuringATransferStopsItThenCloses) {
  Write(App_File("DATA.QVX"), Viewer_Data(4));
  Settings(1, App_File("DATA.QVX"));
  Start();
  bool stayed = false;
  Every(50, [&] {
    if (window.Visible_Screen() != Screen::Send) return false;
    window.close();
    stayed = window.isVisible() && end_codes.empty();
    // Should the close not stop the transfer, the cancel button ends it.
    QTimer::singleShot(5000, &window, [this] { program.cmd_cancel_Click(); });
    return true;
  });
  Press(Qt::Key_Return);
  EXPECT_TRUE(stayed) << "the window waits for the transfer to stop";
  EXPECT_EQ(end_codes, std::vector<int>{kExit_Normal});
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(File_Exists(App_File("KORVEND.DOW")));
}

TEST_F(Busy_Window, EnterTheTextButtonAndCloseDuringACsvConversion) {
  std::string csv;
  for (int i = 0; i < 30000; ++i) csv += "1234567890,abcdefghij,klmnopqrst,uvwxyz0123,4567890abc\r\n";
  Write(App_File("BIG.CSV"), csv);
  Settings(0, App_File("BIG.CSV"), true);
  Start();
  bool during = false;
  QTimer::singleShot(0, &window, [&] {
    during = program.Busy() == Activity::Converting && W(Control::p_text)->isVisible();
    Press(Qt::Key_Return);     // a second start
    Click(Control::cmd_text);  // the text conversion
    window.close();            // the close box
  });
  Press(Qt::Key_Return);
  EXPECT_TRUE(during);
  EXPECT_TRUE(dialogs.file_requests.empty());
  EXPECT_TRUE(port.opens.empty()) << "no transfer after the close";
  EXPECT_EQ(end_codes, std::vector<int>{kExit_Normal});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(Busy_Window, TheTextConversionShowsItsProgressAndDisablesSending) {
  std::string text;
  while (text.size() < 5000000)
    text += "A line of a log file, long enough to be joined with the next one\r\n";
  Write(App_File("LOG.TXT"), text);
  Start();
  dialogs.file_answers.push_back(App_File("LOG.TXT"));
  dialogs.input_answers.push_back("LOG");
  QString caption;
  bool send_disabled = false;
  QString line;
  Every(1, [&] {
    if (program.Busy() != Activity::Converting || !W(Control::p_text)->isVisible()) return false;
    caption = W<Panel3D>(Control::p_text)->Caption();
    send_disabled = !W(Control::cmd_trans_1)->isEnabled();
    line = Text_Of(Control::lbl_env1_3);
    return true;
  });
  Access(Qt::Key_T);  // ﾃｷｽﾄﾃﾞｰﾀ変換(&T)
  EXPECT_TRUE(caption == U(u8"改行処理中") || caption.startsWith(U(u8"変換ﾌｪｰｽﾞ"))) << caption.toStdString();
  EXPECT_TRUE(send_disabled);
  EXPECT_EQ(line, U(u8"転送テキストデータファイル名：") + QString::fromStdString(App_File("LOG.TXT")));
  EXPECT_FALSE(W(Control::p_text)->isVisible());
  EXPECT_TRUE(W(Control::cmd_trans_1)->isEnabled());
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_trans_1"));
  EXPECT_TRUE(program.Text_Converted());
  EXPECT_EQ(Read(App_File("KORVEND.DOW")).rfind("\"F\",\"1\",\" \",\"LOG" + std::string(15, ' ') + " ", 0),
            0u);
}

}  // namespace
}  // namespace korvend::ui::test
