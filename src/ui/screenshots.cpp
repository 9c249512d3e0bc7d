// Renders the window's screens to PNG files, for the documentation:
//   korvend_screenshots <output directory> [<workbook>]
// writes first.png, env.png, env-optical.png, env-assign.png (the device
// chooser picking a USB adapter for COM1) and env-assigned.png, first-utf8.png,
// send-waiting.png, first-converting.png, first-text.png, send.png and
// first-sent.png, and
// with a workbook of several sheets (scripts/screenshots.sh gives
// tests/fixtures/sheets/book.xlsx) first-workbook.png: the first screen
// with it chosen, its first sheet picked in the sheet chooser. Runs
// the program's own start-up in a temporary program and settings directory,
// then puts each screen into a typical state and grabs the window. send.png
// is taken during a real transfer to a Zaurus played in memory,
// first-text.png after a real text conversion, first-sent.png after that
// transfer. The files live in temporary
// directories; the file lines show the paths a user would have
// (/home/tanaka/...) instead, but for first-utf8.png, whose line the program
// writes itself from the file it judged.
#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string_view>

#include "app/messages.h"
#include "app/program.h"
#include "link/protocol.h"
#include "ui/application.h"
#include "ui/cp932.h"
#include "link/device_list.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"
#include "ui/widgets.h"

namespace {

using korvend::Control;

// The screenshots never show a box. The file dialog picks `picked`, the
// title prompt answers `title`.
class Quiet_Dialogs final : public korvend::Dialogs {
 public:
  std::string picked;
  std::string title;
  void Message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  bool Confirm(const std::string&) override { return false; }
  std::optional<std::string> Open_File(const std::string&, const std::string&, const std::string&) override {
    if (picked.empty()) return std::nullopt;
    return picked;
  }
  std::string Input_Box(const std::string&, const std::string&, const std::string&) override { return title; }
  std::optional<std::size_t> Choose_Sheet(const std::string&, const std::string&, const std::vector<std::string>&,
                                          std::size_t preselected) override {
    return preselected;
  }
  // The device chooser is the real one when `chooser` is set: `on_open` runs
  // once it is up (grabs it and picks an entry).
  korvend::Dialogs* chooser = nullptr;
  std::function<void()> on_open;
  std::optional<std::string> Choose_Device(const std::string& prompt, const std::string& caption,
                                           const std::function<std::vector<Device_Entry>()>& find,
                                           const std::string& current) override {
    if (!chooser) return std::nullopt;
    if (on_open) QTimer::singleShot(50, on_open);
    return chooser->Choose_Device(prompt, caption, find, current);
  }
};

// One USB adapter plugged in, as the settings screen's picker finds it.
class Usb_Adapter final : public korvend::Port_Devices {
 public:
  std::vector<korvend::Serial_Device> Present() override {
    return {{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0", "FTDI FT232R USB UART"}};
  }
  std::string Device_Of(int port_number) override {
    const auto it = assigned_.find(port_number);
    return it != assigned_.end() ? it->second : "/dev/ttyS" + std::to_string(port_number - 1);
  }
  bool Assign(int port_number, const std::string& device, std::string&) override {
    assigned_[port_number] = device;
    return true;
  }

 private:
  std::map<int, std::string> assigned_;
};

// A port with a Zaurus behind it that answers every connection request with
// SYN and every block with ACK, a few milliseconds later.
class Zaurus_Port final : public korvend::Comm_Port {
 public:
  Zaurus_Port() { clock_.start(); }
  bool Open(korvend::Port_Failure*, std::string*) override { return open_ = true; }
  void Close() override { open_ = false; }
  void Discard_Output() override {}
  bool Is_Open() const override { return open_; }
  std::string Input() override {
    std::string out;
    while (!replies_.empty() && replies_.front().first <= clock_.elapsed()) {
      out += replies_.front().second;
      replies_.pop_front();
    }
    return out;
  }
  bool Output(std::string_view bytes) override {
    if (bytes == korvend::LINK_ENQ) {
      Reply(korvend::kSYN, 4);
    } else if (bytes == korvend::LINK_DATA) {
      frame_next_ = true;
    } else if (frame_next_) {
      frame_next_ = false;
      Reply(korvend::kACK, 12);
    }
    return open_;
  }
  int InBufferCount() override {
    int n = 0;
    for (const auto& r : replies_) n += r.first <= clock_.elapsed() ? 3 : 0;
    return n;
  }
  int OutBufferCount() override { return 0; }

 private:
  void Reply(int code, int after_ms) {
    replies_.push_back({clock_.elapsed() + after_ms, std::string("\x96\x82", 2) + static_cast<char>(code)});
  }
  QElapsedTimer clock_;
  std::deque<std::pair<qint64, std::string>> replies_;
  bool open_ = false;
  bool frame_next_ = false;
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

// KORVEND.INI of the pictures: a cable at 19200 bit/s, a CSV file and a title.
void Write_Settings(const QString& settings_dir) {
  QFile ini(settings_dir + QStringLiteral("/KORVEND.INI"));
  ini.open(QIODevice::WriteOnly);
  ini.write(QByteArray::fromStdString("MODE =  0\r\nPORT =  1\r\nSPEED =  6\r\nCHK_FILE = -1\r\nFILE = " +
                                      Sjis("/home/tanaka/データ/売上一覧.csv") +
                                      "\r\nCHK_TITLE = -1\r\nTITLE = " + Sjis("月次売上") +
                                      "\r\nCHK_CSV = -1\r\nIR =  0\r\n"));
}

// The running program and where its pictures go; `ok` turns false when one
// cannot be written.
struct Shots {
  korvend::ui::Main_Window& window;
  Quiet_Dialogs& dialogs;
  korvend::Program& program;
  QString out;
  bool ok = true;

  void Take(const char* name) { ok = Save(window, out + QLatin1Char('/') + QLatin1String(name)) && ok; }
};

// The settings screen, with the cable and with the optical method (left
// unsaved).
void Settings_Screens(Shots& shots) {
  shots.program.cmd_mode_Click();
  shots.Take("env.png");
  shots.window.Select(Control::cmb_mode, 1);
  shots.program.cmb_mode_Click();
  shots.Take("env-optical.png");
  shots.program.cmd_save_Click(1);
}

// The device chooser of the port picker, the USB adapter picked for COM1:
// the chooser, then the settings screen naming the adapter in the port list
// (left unsaved).
void Device_Chooser(Shots& shots, korvend::Program& program, Usb_Adapter& adapter) {
  korvend::ui::Qt_Dialogs real(&shots.window);
  program.Set_Port_Devices(adapter);
  shots.dialogs.chooser = &real;
  shots.dialogs.on_open = [&shots] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      std::fprintf(stderr, "no device chooser\n");
      shots.ok = false;
      return;
    }
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("device_list"));
    if (list) list->setCurrentRow(1);
    QCoreApplication::processEvents();
    // The chooser over the lower half of the settings screen, as the user
    // sees it; it is wider than the window.
    const QPixmap screen = shots.window.grab();
    const QPixmap box = dialog->grab();
    const int width = std::max(screen.width(), box.width());
    const int below = screen.height() / 2;
    QPixmap shot(width, std::max(screen.height(), below + box.height()));
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawPixmap((width - screen.width()) / 2, 0, screen);
    painter.drawPixmap((width - box.width()) / 2, below, box);
    painter.setPen(Qt::darkGray);
    painter.drawRect((width - box.width()) / 2, below, box.width() - 1, box.height() - 1);
    painter.end();
    const QString path = shots.out + QStringLiteral("/env-assign.png");
    shots.ok = shot.save(path) && shots.ok;
    std::printf("%s\n", qPrintable(path));
    dialog->accept();
  };
  shots.program.cmd_mode_Click();
  shots.window.Select(Control::cmb_port, 0);
  shots.program.cmd_port_Click();
  shots.Take("env-assigned.png");
  shots.program.cmd_save_Click(1);
  shots.dialogs.chooser = nullptr;
  shots.dialogs.on_open = nullptr;
}

// A CSV file saved in UTF-8 by a spreadsheet, chosen on the settings
// screen: the file line says it is converted.
void Utf8_File(Shots& shots, const QTemporaryDir& sheets) {
  const QString utf8_csv = sheets.path() + QStringLiteral("/売上一覧.csv");
  {
    QFile file(utf8_csv);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("品名,数量,金額\r\nりんご,3,360\r\nみかん,12,480\r\n").toUtf8());
  }
  shots.program.cmd_mode_Click();
  shots.dialogs.picked = korvend::ui::Path_Of_Screen_Text(utf8_csv);
  shots.program.cmd_file_Click();
  shots.program.cmd_save_Click(0);
  shots.Take("first-utf8.png");
}

// A workbook chosen on the settings screen, the chooser answered with its
// first visible sheet: the file line names the sheet after the path.
void Workbook_File(Shots& shots, const QTemporaryDir& sheets, const QString& workbook) {
  const QString book = sheets.path() + QStringLiteral("/月次売上一覧.xlsx");
  if (!QFile::copy(workbook, book)) {
    std::fprintf(stderr, "cannot copy %s\n", qPrintable(workbook));
    shots.ok = false;
    return;
  }
  shots.program.cmd_mode_Click();
  shots.dialogs.picked = korvend::ui::Path_Of_Screen_Text(book);
  shots.program.cmd_file_Click();
  shots.program.cmd_save_Click(0);
  // The line as the program made it, with a user's path in place of the
  // temporary one: long enough to be shortened.
  shots.ok = shots.ok && shots.window.As<korvend::ui::Wrap_Label>(Control::lbl_env1_3)->text().endsWith(
                             QStringLiteral("［売上］"));
  shots.window.Set_Path_Caption(
      Control::lbl_env1_3, Sjis("送信ファイル名：（固定）"),
      korvend::ui::Path_Of_Screen_Text(
          QStringLiteral("/home/tanaka/ドキュメント/経理/2024年度/月次報告/営業部/第3四半期/月次売上一覧.xlsx")),
      Sjis("［売上］"));
  shots.Take("first-workbook.png");
}

// An optical transfer waiting for the Zaurus, staged.
void Waiting_Transfer(Shots& shots) {
  shots.program.Show_Send();
  shots.window.Set_Caption(Control::lbl_size, "48760");
  shots.window.Set_Visible(Control::lbl_status, true);
  // The preview's estimate at 9600 bit/s, 3 seconds into the wait.
  shots.window.Set_Caption(Control::lbl_time, korvend::Send_Time_Text(3, 56, true, 0));
  shots.Take("send-waiting.png");
  shots.window.Set_Visible(Control::lbl_status, false);
  shots.window.Set_Caption(Control::lbl_size, "");
  shots.window.Set_Caption(Control::lbl_time, "");
  shots.program.Show_First();
}

// A text conversion, staged while it runs, then a real one and the first
// screen after it (the notes written to `docs`).
void Text_Conversion(Shots& shots, const QTemporaryDir& docs) {
  korvend::ui::Main_Window& window = shots.window;
  window.Set_Caption(Control::lbl_env1_3,
                     Sjis("転送テキストデータファイル名：/home/tanaka/ドキュメント/議事録/2024年度/第3四半期/"
                          "営業会議_議事録_最終版_20241015.txt"));
  window.Set_Caption(Control::p_text, Sjis("変換ﾌｪｰｽﾞ1"));
  window.Set_Visible(Control::p_text, true);
  window.Set_Percent(Control::p_guage_text, 67);
  window.Set_Enabled(Control::cmd_trans_1, false);
  shots.Take("first-converting.png");
  window.Set_Visible(Control::p_text, false);
  window.Set_Enabled(Control::cmd_trans_1, true);

  const QString notes = docs.path() + QStringLiteral("/minutes.txt");
  {
    QFile file(notes);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < 400; ++i) {
      file.write(QByteArray::fromStdString(
          Sjis("第3四半期の営業会議。売上は前年同期比で増加し、新製品の受注も順調に推移しています。\r\n")));
    }
  }
  shots.dialogs.picked = korvend::ui::Path_Of_Screen_Text(notes);
  shots.dialogs.title = Sjis("議事録");
  shots.program.cmd_text_Click();
  shots.ok = shots.program.Text_Converted() && shots.ok;
  window.Set_Caption(
      Control::lbl_env1_3,
      Sjis("転送テキストデータファイル名：/home/tanaka/ドキュメント/議事録/営業会議_第3四半期.txt"));
  shots.Take("first-text.png");
}

// A real optical transfer of the converted text, grabbed under way (the
// optical method chosen and saved on the settings screen first). False when
// it ended before it could be grabbed.
bool Transfer(Shots& shots) {
  korvend::ui::Main_Window& window = shots.window;
  shots.program.cmd_mode_Click();
  window.Select(Control::cmb_mode, 1);
  shots.program.cmb_mode_Click();
  shots.program.cmd_save_Click(0);
  bool grabbed = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const auto* gauge = window.As<korvend::ui::Flood_Bar>(Control::p_guage);
    const auto* lamp = window.As<korvend::ui::Lamp>(Control::s_send);
    const int percent = gauge ? gauge->Percent() : 0;
    // Under way, best with the send lamp lit.
    if (!grabbed && window.Visible_Screen() == korvend::Screen::Send &&
        ((percent >= 40 && lamp && lamp->Lit()) || percent >= 70)) {
      grabbed = true;
      shots.Take("send.png");
    }
  });
  poll.start(2);
  shots.program.cmd_trans_Click(1);
  poll.stop();
  if (!grabbed) std::fprintf(stderr, "the transfer ended before it could be grabbed\n");
  // The first screen after it, with the line of its success; the text file
  // it names is the one a user would have.
  if (auto* result = window.As<QLabel>(Control::lbl_result); result && result->isVisible()) {
    QString line = result->text();
    const qsizetype name = line.indexOf(QLatin1Char(' ')) + 1;
    line.replace(name, line.indexOf(QStringLiteral(" を送りました")) - name,
                 QStringLiteral("営業会議_第3四半期.txt"));
    result->setText(line);
    window.Set_Caption(Control::lbl_env1_3,
                       Sjis("送信ファイル名：（ＣＳＶ）（固定）/home/tanaka/データ/売上一覧.csv"));
    shots.Take("first-sent.png");
  } else {
    std::fprintf(stderr, "no line of the transfer's success\n");
    shots.ok = false;
  }
  return grabbed;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvend::ui::Set_Up_Application(app);
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvend_screenshots <output directory> [<workbook>]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QTemporaryDir app_dir, settings_dir, sheets, docs;
  Write_Settings(settings_dir.path());

  korvend::ui::Main_Window window;
  Quiet_Dialogs dialogs;
  Zaurus_Port port;
  korvend::System_Clock clock;
  korvend::Program program(window, dialogs, port, clock);
  window.Attach(&program);
  program.Start_Up(korvend::ui::Path_Of_Screen_Text(app_dir.path()),
                   korvend::ui::Path_Of_Screen_Text(settings_dir.path()), "");
  Shots shots{window, dialogs, program, out};
  shots.Take("first.png");
  Settings_Screens(shots);
  Usb_Adapter adapter;  // kept by the program from here on
  Device_Chooser(shots, program, adapter);
  Utf8_File(shots, sheets);
  if (argc > 2) Workbook_File(shots, sheets, QString::fromLocal8Bit(argv[2]));
  Waiting_Transfer(shots);
  Text_Conversion(shots, docs);
  const bool grabbed = Transfer(shots);
  return shots.ok && grabbed ? 0 : 1;
}
