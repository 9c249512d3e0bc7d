// The window in use: screens with their Enter and Esc buttons, the settings
// screen in each run mode, the optical rule, the check boxes, the summary,
// start-up messages and endings, help and close.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTimer>

#include "ui/cp932.h"
#include "ui/help_viewer.h"
#include "ui/widgets.h"
#include "ui/window_fixture.h"

namespace korvend::ui::test {
namespace {

// Drives the real window and program through Window_Test, then compares what is left behind:
// captions, recorded dialog messages, port openings, end codes and the bytes of KORVEND.INI.
// Settings files are written before Start, because the program reads them while it starts. Answers
// for the scripted dialogs are likewise queued before the key or click that asks for them. The
// text below has the exact form that Save writes (CR LF, a blank before a number that is not
// negative, -1 for a ticked box), so tests can compare whole files with it.
constexpr const char* kSaved_Ini =
    "MODE =  0\r\nPORT =  1\r\nSPEED =  3\r\nCHK_FILE = -1\r\nFILE = /data/OLD.CSV\r\n"
    "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n";

// As gives null when the control is of another class, so the plain label is tried first and the
// wrapping one second. A control that is neither gives an empty string, and the comparison fails
// without a crash.
QString Caption(Main_Window& w, Control c) {
  if (auto* l = w.As<QLabel>(c)) return l->text();
  if (auto* l = w.As<Wrap_Label>(c)) return l->text();
  return {};
}

using Screens = Window_Test;

TEST_F(Screens, FirstScreenEnterSendsEscCloses) {
  Write(Ini(), kSaved_Ini);
  // A leftover file for the ending to remove; the last check of this test expects it gone.
  Write(App_File("KORVEND.CLP"), "x");
  Start();
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_EQ(window.Default_Button(), W(Control::cmd_trans_1));
  EXPECT_TRUE(W<QPushButton>(Control::cmd_trans_1)->isDefault());
  EXPECT_EQ(window.Cancel_Button(), W(Control::cmd_trans_0));
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_trans_1"));

  QSignalSpy send_clicks(W<QPushButton>(Control::cmd_trans_1), &QPushButton::clicked);
  // Start leaves the focus on cmd_trans_1, where Enter could press the button by itself. From a
  // check box the key has to reach the window's default button, which is what the click count
  // proves.
  W(Control::chk_delcr)->setFocus();  // Enter on a control that is no button
  Press(Qt::Key_Return);
  EXPECT_EQ(send_clicks.count(), 1);
  EXPECT_TRUE(end_codes.empty());
  // The transfer file /data/OLD.CSV is not there: the send asks for another.
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{Sjis(u8"■送信するファイル名を正しく指定して下さい")});
  // A missing file does not end the program: the send leads to the settings screen, where another
  // file can be given.
  EXPECT_EQ(window.Visible_Screen(), Screen::Env);
  Press(Qt::Key_Escape);  // ｷｬﾝｾﾙ
  ASSERT_EQ(window.Visible_Screen(), Screen::First);

  // The same key that only went back from the settings now ends the program, since each screen has
  // its own cancel button.
  Press(Qt::Key_Escape);
  EXPECT_EQ(end_codes, std::vector<int>{kExit_Normal});
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(File_Exists(App_File("KORVEND.CLP")));
}

TEST_F(Screens, SettingsScreenEnterSavesEscCancels) {
  Write(Ini(), kSaved_Ini);
  Start();
  Access(Qt::Key_E);  // 設定変更(&E)
  ASSERT_EQ(window.Visible_Screen(), Screen::Env);
  EXPECT_EQ(window.Default_Button(), W(Control::cmd_save_0));
  EXPECT_TRUE(W<QPushButton>(Control::cmd_save_0)->isDefault());
  EXPECT_FALSE(W<QPushButton>(Control::cmd_trans_1)->isDefault());
  EXPECT_EQ(window.Cancel_Button(), W(Control::cmd_save_1));

  // PORT = 1 is in force. If Cancel kept this pick, either the COM2 caption or the byte comparison
  // of the file below would show it.
  Pick(Control::cmb_port, 3);
  Press(Qt::Key_Escape);  // Cancel: the port in force before stays
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_EQ(Caption(window, Control::lbl_env1_1), QStringLiteral("COM2"));
  EXPECT_EQ(Read(Ini()), kSaved_Ini);

  Access(Qt::Key_E);
  // List entries count from zero and ports from one: entry 2 is stored as PORT = 2, opened as port
  // 3 and shown as COM3. Speed entry 4 is 4800.
  Pick(Control::cmb_port, 2);
  Pick(Control::cmb_speed, 4);
  Press(Qt::Key_Return);  // Save, from the focused list
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  // The port records its openings over the whole test, so a single entry also shows that neither
  // the start nor the cancelled visit opened one.
  ASSERT_EQ(port.opens.size(), 1u);
  EXPECT_EQ(port.opens[0].port, 3);
  EXPECT_EQ(port.opens[0].line_format, "4800,n,8,1");
  EXPECT_EQ(Caption(window, Control::lbl_env1_1), QStringLiteral("COM3"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_2), QStringLiteral("4800"));
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_trans_1"));
  // Only PORT and SPEED differ from kSaved_Ini; Save writes all nine lines again and must carry
  // the other seven over unchanged.
  EXPECT_EQ(Read(Ini()),
            "MODE =  0\r\nPORT =  2\r\nSPEED =  4\r\nCHK_FILE = -1\r\nFILE = /data/OLD.CSV\r\n"
            "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
}

TEST_F(Screens, SendScreenHasOnlyACancelButton) {
  Start();
  // The screen is shown directly and no transfer runs, so Esc can do no more than set the abort
  // request. That lets the test check the flag and the unchanged screen by themselves.
  program.Show_Send();
  EXPECT_EQ(window.Visible_Screen(), Screen::Send);
  // The default button has to be withdrawn here, or Enter would still press the first screen's
  // send button during a transfer.
  EXPECT_EQ(window.Default_Button(), nullptr);
  EXPECT_FALSE(W<QPushButton>(Control::cmd_trans_1)->isDefault());
  EXPECT_EQ(window.Cancel_Button(), W(Control::cmd_cancel));
  EXPECT_FALSE(program.Abort_Requested());
  Press(Qt::Key_Escape);
  EXPECT_TRUE(program.Abort_Requested());
  EXPECT_EQ(window.Visible_Screen(), Screen::Send);  // the transfer decides what follows

  // The program names controls by their Control value only; the window must pass each call on to
  // the matching widget. A lit lamp is cyan.
  window.Set_Percent(Control::p_guage, 57);
  window.Set_Lamp(Control::s_receive, true);
  window.Set_Caption(Control::lbl_send, "1024");
  EXPECT_EQ(W<Flood_Bar>(Control::p_guage)->Percent(), 57);
  EXPECT_EQ(W<Lamp>(Control::s_receive)->Colour(), QColor(0, 255, 255));
  EXPECT_EQ(W<QLabel>(Control::lbl_send)->text(), QStringLiteral("1024"));
  program.Show_First();
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
}

TEST_F(Screens, OpticalRuleFollowsTheUsersPick) {
  Write(Ini(), kSaved_Ini);
  Start();
  Click(Control::cmd_mode);
  EXPECT_TRUE(W(Control::cmb_speed)->isVisible());
  EXPECT_TRUE(W(Control::lbl_speed)->isVisible());
  Pick(Control::cmb_mode, 1);
  EXPECT_FALSE(W(Control::cmb_speed)->isVisible());
  EXPECT_FALSE(W(Control::lbl_speed)->isVisible());
  EXPECT_TRUE(W(Control::lbl_mode_opt)->isVisible());
  EXPECT_FALSE(W(Control::chk_ir)->isVisible());
  // Picking the optical mode replaces the saved speed (SPEED = 3, 2400) with 9600 as it hides the
  // list. The list's entry has a leading blank, which the first screen's caption does not show.
  EXPECT_EQ(W<QComboBox>(Control::cmb_speed)->currentText(), QStringLiteral(" 9600"));
  // Going back shows the speed list again but does not bring back 2400: the 9600 set by the
  // optical mode stays until the user picks another.
  Pick(Control::cmb_mode, 0);
  EXPECT_TRUE(W(Control::cmb_speed)->isVisible());
  EXPECT_FALSE(W(Control::lbl_mode_opt)->isVisible());
  EXPECT_FALSE(W(Control::chk_ir)->isVisible());
  EXPECT_EQ(W<QComboBox>(Control::cmb_speed)->currentText(), QStringLiteral(" 9600"));
  Pick(Control::cmb_mode, 1);
  Click(Control::cmd_save_0);
  EXPECT_EQ(Caption(window, Control::lbl_env1_0), U(u8"光通信"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_2), QStringLiteral("9600"));
  EXPECT_NE(Read(Ini()).find("IR = -1\r\n"), std::string::npos);  // the hidden box kept it
}

TEST_F(Screens, CheckBoxesShowAndClearTheTitle) {
  Start();
  Click(Control::cmd_mode);
  EXPECT_FALSE(W(Control::chk_title)->isVisible());
  EXPECT_FALSE(W(Control::txt_title)->isVisible());
  // With no settings file the CSV box starts unticked, and the title controls depend on it: they
  // are shown only after this click.
  Click(Control::chk_csv);
  EXPECT_TRUE(W(Control::chk_title)->isVisible());
  EXPECT_TRUE(W(Control::txt_title)->isVisible());
  Click(Control::chk_title);
  W(Control::txt_title)->setFocus();
  Type(U(u8"月次売上"));
  Click(Control::chk_title);  // unticked: the title box is emptied
  EXPECT_EQ(W<QLineEdit>(Control::txt_title)->text(), QString());
  Click(Control::chk_title);
  W(Control::txt_title)->setFocus();
  // Blanks alone count as no title. Save is refused, the settings screen stays, and the focus
  // returns to the title box for another try.
  Type(QStringLiteral("   "));
  Press(Qt::Key_Return);  // Enter in the title box: 設定保存 with a blank title
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(
      dialogs.messages[0],
      Sjis(u8"■タイトルが入力されていません\nタイトル固定を設定している場合はファイル名を入力して下さい"));
  EXPECT_EQ(Focus_Name(), QStringLiteral("txt_title"));
  EXPECT_EQ(window.Visible_Screen(), Screen::Env);

  Click(Control::chk_csv);  // unticked: the title controls go, the fixed title is off
  EXPECT_FALSE(W(Control::chk_title)->isVisible());
  // The setting is already off before any Save: unticking the CSV box acts on the program's
  // configuration at once.
  EXPECT_EQ(program.Cfg().cfg_chk_title, 0);
  // Cancel must not leave the three typed blanks behind as a title.
  Click(Control::cmd_save_1);
  EXPECT_EQ(program.Cfg().cfg_title, "");
}

TEST_F(Screens, InteractiveSaveOfTypedFileAndTitle) {
  Start();
  Click(Control::cmd_mode);
  W(Control::txt_File)->setFocus();
  Type(U(u8"/データ/売上.csv"));
  Click(Control::chk_file);
  Click(Control::chk_csv);
  Click(Control::chk_title);
  W(Control::txt_title)->setFocus();
  // Each of these characters takes two bytes in CP932, so nine fill 18 bytes and the last two are
  // dropped.
  Type(U(u8"あいうえおかきくけこさ"));  // eleven full-width: nine are taken
  Access(Qt::Key_S);                    // 設定保存(&S)
  EXPECT_TRUE(dialogs.messages.empty());
  // The file is stored in CP932, hence Sjis around the expected text. PORT = 0 and SPEED = 5 were
  // never picked: they are what the program uses when it finds no settings file.
  EXPECT_EQ(Read(Ini()),
            Sjis(u8"MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = /データ/売上.csv\r\n"
                 u8"CHK_TITLE = -1\r\nTITLE = あいうえおかきくけ\r\nCHK_CSV = -1\r\nIR =  0\r\n"));
  // The two marks in the line stand for the ticked boxes: the first for CSV, the second for the
  // fixed file name.
  EXPECT_EQ(Caption(window, Control::lbl_env1_3), U(u8"送信ファイル名：（ＣＳＶ）（固定）/データ/売上.csv"));
}

// A line break pasted into the title or the file box reaches the program as
// it is (LineBreaksInABox): Save names it and writes nothing.
TEST_F(Screens, PastedLineBreaksAreRefusedOnSave) {
  Write(Ini(), kSaved_Ini);
  Start();
  const struct {
    Control box;
    QString pasted;
    std::string message;
  } cases[] = {
      {Control::txt_title, QStringLiteral("AB\nCD"),
       Sjis(u8"■タイトルに改行と \" は使えません\nタイトルを入力し直して下さい")},
      {Control::txt_File, QStringLiteral("/data/a\r\nb.csv"),
       Sjis(u8"■このファイルは転送ファイルに指定できません\nファイル名かフォルダ名に改行があります")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted.toStdString());
    Click(Control::cmd_mode);
    // The title box is hidden until both of its ticks are made or at least the CSV one is, and a
    // title counts only when it is fixed. The file box needs no such preparation.
    if (c.box == Control::txt_title) {
      Click(Control::chk_csv);
      Click(Control::chk_title);
    }
    auto* edit = W<QLineEdit>(c.box);
    edit->setFocus();
    // The file box already holds the saved name; selecting it all makes the paste replace that
    // text instead of adding to it.
    edit->selectAll();
    QApplication::clipboard()->setText(c.pasted);
    edit->paste();
    dialogs.messages.clear();
    Click(Control::cmd_save_0);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(Read(Ini()), kSaved_Ini);
    EXPECT_EQ(Focus_Name(), edit->objectName());
    // Cancel leads back to the first screen, where the next case's click on cmd_mode needs that
    // button to be visible.
    Click(Control::cmd_save_1);
  }
}

TEST_F(Screens, FileDialogFillsTheFileBox) {
  Start();
  // A conversion is made first so that the test can see it given up: once a transfer file is
  // chosen, Text_Converted must be false.
  Convert_Text();
  Click(Control::cmd_mode);
  dialogs.file_answers.push_back(reinterpret_cast<const char*>(u8"/home/u/売上表.QVX"));  // the system's form
  Access(Qt::Key_F);  // 転送ﾌｧｲﾙ選択(&F)
  ASSERT_EQ(dialogs.file_requests.size(), 1u);
  EXPECT_EQ(dialogs.file_requests[0].title, Sjis(u8"ファイルの指定"));
  EXPECT_EQ(W<QLineEdit>(Control::txt_File)->text(), U(u8"/home/u/売上表.QVX"));
  EXPECT_FALSE(program.Text_Converted());
  // The one queued answer has been used, so this second dialog returns no file.
  Click(Control::cmd_file);  // cancelled: nothing changes
  EXPECT_EQ(W<QLineEdit>(Control::txt_File)->text(), U(u8"/home/u/売上表.QVX"));
}

// Names the screen shows exactly although CP932 cannot hold them, and a raw
// CP932 name (not UTF-8), which the file box keeps byte for byte.
TEST_F(Screens, PathsShowAsTheScreenCan) {
  const std::string raw = "/mnt/old/\x94\x84\x8F\xE3.QVX";  // 売上.QVX copied from an old Windows disk
  const std::string cafe = App_File(reinterpret_cast<const char*>(u8"café-\U0001F600.txt"));
  Write(Ini(), "MODE = 1\r\n");
  Start();
  Click(Control::cmd_mode);
  dialogs.file_answers.push_back(raw);
  Access(Qt::Key_F);  // 転送ﾌｧｲﾙ選択(&F)
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(W<QLineEdit>(Control::txt_File)->text(), U(u8"/mnt/old/売上.QVX"));
  dialogs.file_answers.push_back(cafe);  // refused: KORVEND.INI cannot hold it
  Access(Qt::Key_F);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(W<QLineEdit>(Control::txt_File)->text(), U(u8"/mnt/old/売上.QVX"));
  Click(Control::chk_file);
  Access(Qt::Key_S);  // 設定保存(&S): the raw name as it is
  ASSERT_EQ(window.Visible_Screen(), Screen::First);
  // The line ends on both sides pin the whole value: the name's own bytes, neither turned into
  // UTF-8 nor cut short.
  EXPECT_NE(Read(Ini()).find("\r\nFILE = " + raw + "\r\n"), std::string::npos);
  EXPECT_EQ(program.Cfg().cfg_file, raw);
  EXPECT_EQ(Caption(window, Control::lbl_env1_3), U(u8"送信ファイル名：（固定）/mnt/old/売上.QVX"));

  // A text file of that name converts, and the file line shows its name.
  Write(cafe, "abc\r\n");
  // The name just refused as a transfer file is accepted here. The message count below stays at 1,
  // which is the earlier refusal.
  dialogs.file_answers.push_back(cafe);
  dialogs.input_answers.push_back("MEMO");
  Access(Qt::Key_T);  // ﾃｷｽﾄﾃﾞｰﾀ変換(&T)
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(program.Text_Converted());
  EXPECT_EQ(Caption(window, Control::lbl_env1_3),
            U(u8"転送テキストデータファイル名：") + QString::fromUtf8(cafe.c_str()));
  // Guards the check above: the expected caption itself must contain the accented letter and the
  // emoji, or two equally damaged strings could match.
  EXPECT_TRUE(QString::fromUtf8(cafe.c_str()).contains(U(u8"café-\U0001F600")));
  EXPECT_NE(Read(App_File("KORVEND.DOW")).find("\"D\",\"abc\""), std::string::npos);
}

TEST_F(Screens, TheFileLineKeepsNamingTheConvertedText) {
  Write(Ini(), kSaved_Ini);
  Start();
  // The saved settings name a fixed file, /data/OLD.CSV, which the line would otherwise show. The
  // converted text takes precedence, and it must survive both Cancel and Save.
  Convert_Text();
  const QString text_line = U(u8"転送テキストデータファイル名：") + QString::fromStdString(App_File("NOTES.TXT"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_3), text_line);
  Access(Qt::Key_E);
  Press(Qt::Key_Escape);  // ｷｬﾝｾﾙ
  ASSERT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_EQ(Caption(window, Control::lbl_env1_3), text_line);
  Access(Qt::Key_E);
  Press(Qt::Key_Return);  // 設定保存
  ASSERT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_EQ(Caption(window, Control::lbl_env1_3), text_line);
  EXPECT_TRUE(program.Text_Converted());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Screens, HelpOpensPerScreenAndClosesWithTheWindow) {
  Start();
  Access(Qt::Key_H);
  ASSERT_TRUE(window.Help()->isVisible());
  EXPECT_EQ(window.Help()->Current_Context(), 1000);
  Click(Control::cmd_mode);
  Click(Control::help_1);
  EXPECT_EQ(window.Help()->Current_Context(), 3000);
  // Closed first, so that the next check proves that F1 opens the viewer again and not merely that
  // it was still open.
  window.Help()->close();
  Press(Qt::Key_F1);  // F1: the help of the screen shown
  ASSERT_TRUE(window.Help()->isVisible());
  EXPECT_EQ(window.Help()->Current_Context(), 3000);
  Click(Control::cmd_save_1);
  // The viewer is still open from before, so here F1 has to change its topic from 3000 to 1000.
  Press(Qt::Key_F1);
  EXPECT_EQ(window.Help()->Current_Context(), 1000);
  program.Show_Send();
  window.Help()->close();
  Press(Qt::Key_F1);
  EXPECT_FALSE(window.Help()->isVisible()) << "the send screen has no help";
  program.Show_First();
  window.close();  // the close box
  EXPECT_FALSE(window.Help()->isVisible());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(end_codes, std::vector<int>{kExit_Normal});
}

TEST_F(Screens, TheFirstScreenStopsTheReplyTimers) {
  Start();
  Reply_Timers& timers = program.Timers();
  // Started by hand in place of a transfer. Both must be off with a zero interval once the first
  // screen is back, so that no reply timer runs on after a transfer.
  timers.tim_syn.Start(500, clock.Monotonic_Ms());
  timers.tim_ack.Start(1200, clock.Monotonic_Ms());
  program.Show_Send();
  program.Show_First();
  EXPECT_FALSE(timers.tim_syn.Enabled);
  EXPECT_FALSE(timers.tim_ack.Enabled);
  EXPECT_EQ(timers.tim_syn.Interval, 0);
  EXPECT_EQ(timers.tim_ack.Interval, 0);
}

using Run_Modes = Window_Test;

TEST_F(Run_Modes, InteractiveShowsEverything) {
  Write(Ini(), kSaved_Ini);
  Start();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(W(Control::cmd_text)->isVisible());
  EXPECT_TRUE(W(Control::chk_delcr)->isVisible());
  // MODE = 0, PORT = 1 and SPEED = 3 are list positions; the first screen shows the entries' words
  // instead, here COM2 and 2400.
  EXPECT_EQ(Caption(window, Control::lbl_env1_0), U(u8"ｵﾌﾟｼｮﾝﾎﾟｰﾄ15"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_1), QStringLiteral("COM2"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_2), QStringLiteral("2400"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_3), U(u8"送信ファイル名：（固定）/data/OLD.CSV"));
  Click(Control::cmd_mode);
  for (Control c : {Control::txt_File, Control::cmd_file, Control::chk_file, Control::chk_csv}) {
    EXPECT_TRUE(W(c)->isVisible()) << W(c)->objectName().toStdString();
  }
  EXPECT_EQ(W<QLineEdit>(Control::txt_File)->text(), QStringLiteral("/data/OLD.CSV"));
}

TEST_F(Run_Modes, SendModeShowsTheFileAndOffersNoTextConversion) {
  Write(Ini(), kSaved_Ini);
  // The file must exist before Start, or the program refuses and ends. Its bare name is looked up
  // in the program's folder, as the full path in the caption shows.
  Write(App_File(reinterpret_cast<const char*>(u8"売上.csv")), "a\r\n");
  Start(u8"/f:売上.csv /t:Monthly /opt");
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(W(Control::cmd_text)->isVisible());
  EXPECT_FALSE(W(Control::chk_delcr)->isVisible());
  // The switch /opt overrides the saved MODE = 0 and brings the optical speed with it. Switches
  // work in small letters too, and the title is turned into capitals.
  EXPECT_EQ(Caption(window, Control::lbl_env1_0), U(u8"光通信"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_2), QStringLiteral("9600"));
  EXPECT_EQ(Caption(window, Control::lbl_env1_3),
            U(u8"送信ファイル名：") +
                QString::fromStdString(App_File(reinterpret_cast<const char*>(u8"売上.csv"))));
  EXPECT_EQ(program.Cmdline_Title(), "MONTHLY");
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_trans_1"));
  Click(Control::cmd_mode);
  for (Control c : {Control::txt_File, Control::cmd_file, Control::chk_file, Control::chk_csv,
                    Control::chk_title, Control::txt_title}) {
    EXPECT_FALSE(W(c)->isVisible()) << W(c)->objectName().toStdString();
  }
  Press(Qt::Key_Return);  // Save: the file name and flags go empty, the switch file shows again
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  // The mode and speed forced by the switch are saved for good (MODE = 1, SPEED = 5), and the
  // saved file name is lost; PORT and IR keep their values.
  EXPECT_EQ(Read(Ini()),
            "MODE =  1\r\nPORT =  1\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
  EXPECT_EQ(Caption(window, Control::lbl_env1_3),
            U(u8"送信ファイル名：") +
                QString::fromStdString(App_File(reinterpret_cast<const char*>(u8"売上.csv"))));
  EXPECT_TRUE(end_codes.empty());
}

TEST_F(Run_Modes, SettingsModeSaveEnds) {
  Write(Ini(), kSaved_Ini);
  // ANY.CSV does not exist, yet no message appears: with /ENV the program opens the settings and
  // does not refuse over the file.
  Start(u8"/ENV /F:ANY.CSV");
  ASSERT_EQ(window.Visible_Screen(), Screen::Env);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
  for (Control c : {Control::txt_File, Control::cmd_file, Control::chk_file, Control::chk_csv,
                    Control::chk_title, Control::txt_title, Control::chk_ir}) {
    EXPECT_FALSE(W(c)->isVisible()) << W(c)->objectName().toStdString();
  }
  Pick(Control::cmb_speed, 6);
  Press(Qt::Key_Return);
  EXPECT_EQ(end_codes, std::vector<int>{kExit_Normal});
  EXPECT_FALSE(window.isVisible());
  // Besides the picked speed, Save empties the file name and its flag, whose controls are hidden
  // in this mode. The hidden IR box keeps its -1.
  EXPECT_EQ(Read(Ini()),
            "MODE =  0\r\nPORT =  1\r\nSPEED =  6\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
}

TEST_F(Run_Modes, SettingsModeCancelEndsWithTheFileUnchanged) {
  Write(Ini(), kSaved_Ini);
  Start(u8"/env");
  Pick(Control::cmb_port, 0);
  // In this mode there is no first screen to go back to, so Cancel ends the program, and with the
  // normal code.
  Press(Qt::Key_Escape);
  EXPECT_EQ(end_codes, std::vector<int>{kExit_Normal});
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
}

TEST_F(Run_Modes, SettingsModeUnusablePortKeepsTheScreen) {
  Write(Ini(), kSaved_Ini);
  Start(u8"/ENV");
  // Set after Start, so that only the opening made by Save fails.
  port.failure = Port_Failure::Unavailable;
  Click(Control::cmd_save_0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0],
            Sjis(u8"■指定されたポートは使えません\n\n　他の機器でポートが利用されているか\n"
                 u8"　ポートが存在しません\n　他のポートを指定して下さい\nCOM2 → refused by the test"));
  EXPECT_EQ(window.Visible_Screen(), Screen::Env);
  EXPECT_TRUE(end_codes.empty());
  // A successful Save in this mode would have emptied FILE, so equal bytes prove that nothing was
  // written when the port failed.
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
}

struct Refusal {
  const char8_t* command_line;
  const char8_t* message;
};

TEST_F(Run_Modes, SendModeRefusalsShowTheirMessageAndEnd) {
  // An absent /F and an empty one differ: without the switch no file was named, while "/F:" counts
  // as a file that does not exist.
  const Refusal cases[] = {
      {u8"/OPT", u8"■送信するファイル名が指定されていません\n送信プログラムを終了します"},
      {u8"/F:NONE.CSV /OPT", u8"■指定されたファイルが存在しません\n送信プログラムを終了します"},
      {u8"/F:", u8"■指定されたファイルが存在しません\n送信プログラムを終了します"},
  };
  for (const auto& c : cases) {
    // Each case gets a window, dialogs and program of its own, because a refusal ends the program.
    // The program is built after the window and dialogs it is given, and is destroyed before them;
    // the port and clock are the fixture's.
    Main_Window w;
    Scripted_Dialogs d;
    Program p(w, d, port, clock);
    w.Attach(&p);
    std::vector<int> codes;
    w.Set_End_Handler([&codes](int code) { codes.push_back(code); });
    p.Start_Up(App_Dir(), Win_Dir(), Sjis(c.command_line));
    EXPECT_EQ(d.messages, std::vector<std::string>{Sjis(c.message)}) << Sjis(c.command_line);
    EXPECT_EQ(codes, std::vector<int>{kExit_Refused});
    EXPECT_FALSE(w.isVisible());
  }
}

}  // namespace
}  // namespace korvend::ui::test
