// The send button: its checks and messages, the CSV title, the conversion or
// preparation of the work file, the method, the transfer and what follows it
// in both run modes; line events; one operation at a time.
#include <gtest/gtest.h>

#include <cmath>

#include "app/messages.h"
#include "app/preview.h"
#include "app/send_fixture.h"
#include "support/os_texts.h"

namespace korvend::test {
namespace {

// Csv_Result puts this text behind the title, so a converted file compares equal only if the
// program stamps this minute in this format.
constexpr const char* kTime = "1970/01/01 00:00";  // the fake clock's local time

// The viewer data of the CSV "a,b" under a title of 18 bytes.
std::string Csv_Result(const std::string& title18) {
  // Title, one blank and time fill one field of 18 + 1 + 16 = 35 bytes. The data records are
  // literal, so a test that compares with this must write exactly one row "a,b".
  return "\"F\",\"1\",\" \",\"" + title18 + " " + kTime +
         "\",\"2\",\"1\"\r\n\"W\",\"1\",\"1\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\"\r\n";
}

// Pads with blanks to the 18 bytes Csv_Result expects: "Memo" gets 14. The title must not be
// longer than 18 bytes, or the unsigned subtraction wraps round.
std::string Fit(const std::string& title) { return title + std::string(18 - title.size(), ' '); }

using Send_Checks = Send_Test;

// Three ways to have no usable file: no name at all, a name nothing is stored under, and a
// directory. They must look the same to the user: one message, then the settings screen, with the
// port never opened and the program still running.
TEST_F(Send_Checks, AMissingTransferFileOpensTheSettings) {
  std::filesystem::create_directory(App_File("DIR.QVX"));
  for (const std::string name : {"", "NONE.QVX", "DIR.QVX"}) {
    SCOPED_TRACE(name);
    Fresh();
    // Made after Fresh() so that it is there when the program starts. create_directory does not
    // fail on a directory that already exists.
    std::filesystem::create_directory(os::Fs_Path(App_File("DIR.QVX")));
    // The empty name goes in without App_File, so that the setting itself is empty and not a path.
    Start_With_File(name.empty() ? name : App_File(name), 1);
    Send();
    EXPECT_EQ(dialogs().messages, std::vector<std::string>{kMsg_No_Transfer_File});
    EXPECT_EQ(window().screen, Screen::Env);
    EXPECT_TRUE(port().openings.empty());
    EXPECT_FALSE(Ended());
  }
}

TEST_F(Send_Checks, DataThatIsNotViewerDataOpensTheSettings) {
  Write(App_File("PLAIN.TXT"), "just text\r\nmore\r\n");
  // Stands for a work file left by an earlier run. The content check has to come before the copy,
  // or this text would be overwritten.
  Write(Send_Path(), "earlier");
  Start_With_File(App_File("PLAIN.TXT"), 1);
  Send();
  EXPECT_EQ(dialogs().messages, std::vector<std::string>{kMsg_Not_Viewer_Data});
  EXPECT_EQ(window().screen, Screen::Env);
  EXPECT_TRUE(port().openings.empty());
  EXPECT_EQ(Read(Send_Path()), "earlier");
  EXPECT_FALSE(program().Send_File_Ready());
}

TEST_F(Send_Checks, AFailedCopyIsReportedOnceAndSendsNothing) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  std::filesystem::create_directory(os::Fs_Path(Send_Path() + ".new"));  // the copy cannot be made
  Start_With_File(App_File("DATA.QVX"), 1);
  Send();
  // The one message gives the folder and the system's reason. No kMsg_Not_Sent follows, since the
  // transfer was never begun.
  EXPECT_EQ(dialogs().messages,
            std::vector<std::string>{"■作業フォルダ(" + App_Dir() + ")に書き込めません\n" +
                                     std::string(test::kDirectory_Error)});
  EXPECT_EQ(window().screen, Screen::First);
  EXPECT_TRUE(port().openings.empty());
  EXPECT_FALSE(program().Send_File_Ready());
}

TEST_F(Send_Checks, ACsvFileThatDoesNotConvertStaysOnTheFirstScreen) {
  Write(App_File("EMPTY.CSV"), "");
  Start_With_File(App_File("EMPTY.CSV"), 1, true, "T");
  Send();
  // Two messages in this order: first the exact reason with the file's name, then the general one
  // about bad CSV. Unlike data that is not viewer data, this does not lead to the settings screen.
  EXPECT_EQ(dialogs().messages,
            (std::vector<std::string>{
                "■このファイル(" + App_File("EMPTY.CSV") + ")にはデータが記録されていません", kMsg_Bad_Csv}));
  EXPECT_EQ(window().screen, Screen::First);
  // A failed conversion must not leave p_text showing on the first screen.
  EXPECT_FALSE(window().Visible(Control::p_text));
  EXPECT_TRUE(port().openings.empty());
}

// A CSV file is not blamed for a work folder that cannot be written: its
// message names the folder, and no "bad CSV" message follows.
TEST_F(Send_Checks, ACsvFileIsNotBlamedForTheWorkFolder) {
  Write(App_File("SALES.CSV"), "a,b\r\n");
  std::filesystem::create_directory(os::Fs_Path(Join_Path(App_Dir(), "korvend.tmp")));  // cannot be written
  Start_With_File(App_File("SALES.CSV"), 1, true, "T");
  Send();
  EXPECT_EQ(dialogs().messages, std::vector<std::string>{"■作業フォルダ(" + App_Dir() + ")に書き込めません\n" +
                                                         std::string(test::kDirectory_Error)});
  EXPECT_EQ(window().screen, Screen::First);
  EXPECT_TRUE(port().openings.empty());
}

// The title of CSV data: from "/T:", the fixed title, or the prompt.
TEST_F(Send_Checks, CsvTitleFromTheCommandLineBeforeTheFixedTitle) {
  Write(App_File("SALES.CSV"), "a,b\r\n");
  // Both sources give a title, and the one from "/T:" has to win without a prompt.
  Start("/F:SALES.CSV /CSV /T:Sales /OPT", "TITLE = fixed\r\nCHK_TITLE = -1\r\n");
  Send();
  EXPECT_TRUE(dialogs().input_requests.empty());
  // Text from the command line is put in upper case, so "Sales" arrives as "SALES" and is padded
  // with 13 blanks.
  EXPECT_EQ(Optical(), Csv_Result(Fit("SALES")) + kEnd_Mark);
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
  EXPECT_FALSE(File_Exists(Send_Path()));
}

TEST_F(Send_Checks, CsvTitleFixedInTheSettings) {
  Write(App_File("SALES.CSV"), "a,b\r\n");
  Start_With_File(App_File("SALES.CSV"), 1, true, "Fixed");
  Send();
  EXPECT_TRUE(dialogs().input_requests.empty());
  // A title from the settings keeps its letter case, unlike one from "/T:".
  EXPECT_EQ(Optical(), Csv_Result(Fit("Fixed")) + kEnd_Mark);
  EXPECT_FALSE(Ended());
}

// An empty answer counts as cancel and gives up without a warning. A single blank counts as no
// title: it brings the warning, where OK asks again and cancel gives up. Two blanks are accepted.
// Row "one_blank_twice" runs " ", OK, " ", OK, "X", which makes 3 prompts and 2 warnings.
TEST_F(Send_Checks, CsvTitlePrompt) {
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::vector<bool> confirms;
    int prompts;
    int warnings;
    const char* sent_title;  // nullptr: nothing is converted or sent
  } cases[] = {
      {"taken_as_typed", {"Memo"}, {}, 1, 0, "Memo"},
      {"two_blanks_are_a_title", {"  "}, {}, 1, 0, "  "},
      {"cancelled", {""}, {}, 1, 0, nullptr},
      {"one_blank_then_ok_asks_again", {" ", "Memo"}, {true}, 2, 1, "Memo"},
      {"one_blank_twice", {" ", " ", "X"}, {true, true}, 3, 2, "X"},
      {"one_blank_then_cancel", {" "}, {false}, 1, 1, nullptr},
      {"one_blank_then_ok_then_cancelled", {" ", ""}, {true}, 2, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Write(App_File("SALES.CSV"), "a,b\r\n");
    // CSV data with no title from either source, which is what brings up the prompt.
    Start_With_File(App_File("SALES.CSV"), 1, true);
    // The answers are queued before the press, because the prompts run inside Send().
    for (const auto& a : c.answers) dialogs().input_answers.push_back(a);
    for (bool b : c.confirms) dialogs().confirm_answers.push_back(b);

    Send();

    ASSERT_EQ(dialogs().input_requests.size(), static_cast<std::size_t>(c.prompts));
    for (const auto& r : dialogs().input_requests) {
      EXPECT_EQ(r.prompt, "■タイトルを入力してください\n全角文字で９文字以内");
      EXPECT_EQ(r.caption, "タイトル入力");
      EXPECT_EQ(r.proposed, "パソコンビューア");
    }
    // Compares with as many copies of the warning as the row expects; with 0 the list must be
    // empty.
    EXPECT_EQ(dialogs().confirms,
              std::vector<std::string>(static_cast<std::size_t>(c.warnings),
                                       "■タイトル名が入力されていません\nタイトルを入力して下さい"));
    EXPECT_TRUE(dialogs().messages.empty());
    EXPECT_EQ(window().screen, Screen::First);
    if (c.sent_title) {
      // The title "  " also ends up as 18 blanks here.
      EXPECT_EQ(Optical(), Csv_Result(Fit(c.sent_title)) + kEnd_Mark);
    } else {
      EXPECT_TRUE(port().openings.empty());
      EXPECT_FALSE(File_Exists(Send_Path()));
    }
  }
}

// What the record's title field cannot hold is refused at the prompt, which
// asks again proposing what is kept; "/T:" takes its first line.
TEST_F(Send_Checks, CsvTitlesWithLineBreaksNulAndQuotes) {
  constexpr const char* kUnfit = "■タイトルに改行と \" は使えません\nタイトルを入力し直して下さい";
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::vector<std::string> proposals;  // of the prompts after the first
    const char* sent_title;              // nullptr: nothing is sent
  } cases[] = {
      {"crlf_pasted", {"AB\r\nCD", "AB"}, {"AB"}, "AB"},
      {"lf", {"AB\nCD"}, {"AB"}, nullptr},  // the second prompt cancelled
      {"cr", {"\rAB", "X"}, {""}, "X"},
      {"nul", {std::string("A\0B", 3), "A"}, {"A"}, "A"},
      {"quotes", {"\"AB\"", "AB"}, {"AB"}, "AB"},
      {"twice", {"A\"B", "A\nB", "A"}, {"AB", "A"}, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Write(App_File("SALES.CSV"), "a,b\r\n");
    Start_With_File(App_File("SALES.CSV"), 1, true);
    for (const auto& a : c.answers) dialogs().input_answers.push_back(a);

    Send();

    ASSERT_EQ(dialogs().input_requests.size(), c.proposals.size() + 1);
    for (std::size_t i = 0; i < c.proposals.size(); ++i) {
      EXPECT_EQ(dialogs().input_requests[i + 1].proposed, c.proposals[i]);
    }
    EXPECT_EQ(dialogs().messages, std::vector<std::string>(c.proposals.size(), kUnfit));
    if (c.sent_title) {
      EXPECT_EQ(Optical(), Csv_Result(Fit(c.sent_title)) + kEnd_Mark);
    } else {
      EXPECT_TRUE(port().openings.empty());
    }
  }

  const struct {
    std::string title_switch;
    const char* sent_title;
  } switches[] = {
      {"/T:Ab\ncd", "AB"},
      {"/T:Ab\r\ncd", "AB"},
      {"/T:\nAb", ""},
      {"/T:A\"B", "A B"},  // the record's writer makes the quote a blank
  };
  for (const auto& c : switches) {
    SCOPED_TRACE(c.title_switch);
    Fresh();
    Write(App_File("SALES.CSV"), "a,b\r\n");
    Start("/F:SALES.CSV /CSV /OPT " + c.title_switch);
    Send();
    EXPECT_TRUE(dialogs().input_requests.empty());
    EXPECT_EQ(Optical(), Csv_Result(Fit(c.sent_title)) + kEnd_Mark);
  }

  // A fixed title that a hand-edited KORVEND.INI gives with quotes: the
  // record's writer makes them blanks.
  Fresh();
  Write(App_File("SALES.CSV"), "a,b\r\n");
  Start_With_File(App_File("SALES.CSV"), 1, true, "\"Q\"");
  Send();
  EXPECT_TRUE(dialogs().input_requests.empty());
  EXPECT_EQ(Optical(), Csv_Result(Fit(" Q ")) + kEnd_Mark);
}

using Send_Methods = Send_Test;

TEST_F(Send_Methods, SwitchesBeforeTheSavedMethod) {
  const struct {
    const char* command_line;
    int cfg_mode;
    const char* line_format;  // of the port's one opening
    int handshaking;
  } cases[] = {
      {"/F:DATA.QVX /OP15", 1, "9600,n,8,1", 1},
      {"/F:DATA.QVX /OPT /OP15", 1, "9600,n,8,1", 1},
      {"/F:DATA.QVX /OP15 /OPT", 0, "9600,n,8,1", 1},
      {"/F:DATA.QVX /OPT", 0, "9600,o,8,1", 0},
      {"/F:DATA.QVX", 1, "9600,o,8,1", 0},
      {"/F:DATA.QVX", 0, "9600,n,8,1", 1},
      {"", 1, "9600,o,8,1", 0},
      {"", 0, "9600,n,8,1", 1},
      // A saved method that the list lacks is read as the first start's
      // cable (its message: Startup; the send plan's own refusal of such a
      // method: send_plan_test).
      {"", kMode_Count, "9600,n,8,1", 1},
      {"/F:DATA.QVX", -1, "9600,n,8,1", 1},
      {"/F:DATA.QVX /OPT", -1, "9600,o,8,1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command_line) + " MODE " + std::to_string(c.cfg_mode));
    Fresh();
    Write(App_File("DATA.QVX"), kViewer_Data);
    const std::string mode = "MODE = " + std::to_string(c.cfg_mode) + "\r\nSPEED = 5\r\n";
    if (*c.command_line) {
      Start(c.command_line, mode);
    } else {
      Start_With_File(App_File("DATA.QVX"), c.cfg_mode);
    }
    port().openings.clear();
    Send();
    ASSERT_EQ(port().openings.size(), 1u);
    EXPECT_EQ(port().openings[0].line_format, c.line_format);
    EXPECT_EQ(port().openings[0].handshaking, c.handshaking);
    EXPECT_EQ(c.handshaking ? Cable() : Optical(), kViewer_Data + (c.handshaking ? "" : kEnd_Mark));
    EXPECT_TRUE(dialogs().messages.empty());
  }
}

// The send's plan is made when it starts: the saved port as COMn on the
// device that the settings directory assigns to it then, at the saved speed.
TEST_F(Send_Methods, TheSendOpensTheSavedPortOnItsDevice) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start("/F:DATA.QVX /OP15", "MODE = 0\r\nPORT = 2\r\nSPEED = 3\r\n");
#ifdef _WIN32
  const std::string device = "\\\\.\\COM3";
#else
  // A device node made in the settings directory after the start: the send
  // finds it.
  const std::string device = Join_Path(win_dir_, "com3");
  Write(device, "");
#endif
  port().openings.clear();
  Send();
  ASSERT_EQ(port().openings.size(), 1u);
  EXPECT_EQ(port().openings[0].port, 3);
  EXPECT_EQ(port().openings[0].line_format, "2400,n,8,1");
  EXPECT_EQ(port().Device, device);
  EXPECT_EQ(Cable(), kViewer_Data);
}

// SPEED 6 is 19200, which only the cable uses, while the optical line stays at 9600. The two
// methods therefore differ, and a summary that showed the saved speed or the saved method in spite
// of a switch would fail.
TEST_F(Send_Methods, TheSummaryShowsTheSpeedTheLineUses) {
  const struct {
    const char* command_line;
    int cfg_mode;
  } cases[] = {
      {"/F:DATA.QVX /OP15", 1},
      {"/F:DATA.QVX /OPT", 0},
      {"/F:DATA.QVX", 1},
      {"/F:DATA.QVX", 0},
      {"", 1},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command_line) + " MODE " + std::to_string(c.cfg_mode));
    Fresh();
    Write(App_File("DATA.QVX"), kViewer_Data);
    if (*c.command_line) {
      Start(c.command_line, "MODE = " + std::to_string(c.cfg_mode) + "\r\nSPEED = 6\r\n");
    } else {
      Start("", "MODE = " + std::to_string(c.cfg_mode) +
                    "\r\nSPEED = 6\r\nCHK_FILE = -1\r\nFILE = " + App_File("DATA.QVX") + "\r\n");
    }
    // Read before the press, so it is what the user sees when deciding to send.
    const std::string shown = window().captions[Control::lbl_env1_2];
    port().openings.clear();
    Send();
    ASSERT_EQ(port().openings.size(), 1u);
    const std::string& line = port().openings[0].line_format;
    // The part before the first comma is the speed: "19200,n,8,1" gives "19200". The caption must
    // hold it without the blanks that pad the list items.
    EXPECT_EQ(line.substr(0, line.find(',')), shown);
  }
}

using Send_Outcome = Send_Test;

TEST_F(Send_Outcome, SuccessInteractiveReturnsToTheFirstScreenWithoutTheWorkFile) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  Send();
  EXPECT_EQ(Optical(), kViewer_Data + kEnd_Mark);
  EXPECT_FALSE(File_Exists(Send_Path()));
  EXPECT_FALSE(program().Send_File_Ready());
  EXPECT_FALSE(program().Text_Converted());
  EXPECT_EQ(window().screen, Screen::First);
  EXPECT_EQ(window().default_button, Control::cmd_trans_1);
  EXPECT_FALSE(program().Timers().tim_syn.Enabled);
  EXPECT_FALSE(program().Timers().tim_ack.Enabled);
  EXPECT_FALSE(Ended());
  EXPECT_TRUE(dialogs().messages.empty());
  // The counter counts the work file as it was before the end bytes.
  EXPECT_EQ(window().captions[Control::lbl_size], std::to_string(kViewer_Data.size()));
  EXPECT_EQ(window().captions[Control::lbl_send], std::to_string(kViewer_Data.size()));
  EXPECT_EQ(window().percents[Control::p_guage], 100);

  // The second transfer of the same file prepares it again.
  Write(App_File("DATA.QVX"), kViewer_Data + "\"A\",\"l\"\r\n\"D\",\"efgh\"\r\n");
  // Emptied so that the comparison below sees the second transfer alone.
  zaurus().received.clear();
  Send();
  EXPECT_EQ(Optical(), kViewer_Data + "\"A\",\"l\"\r\n\"D\",\"efgh\"\r\n" + kEnd_Mark);
  EXPECT_FALSE(File_Exists(Send_Path()));
}

TEST_F(Send_Outcome, SuccessInSendModeEndsTheProgram) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start("/F:DATA.QVX /OP15");
  Send();
  EXPECT_EQ(Cable(), kViewer_Data);
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
  EXPECT_FALSE(File_Exists(Send_Path()));
  // Only the prepared copy is deleted after a success, never the user's own file.
  EXPECT_TRUE(File_Exists(App_File("DATA.QVX")));
  EXPECT_TRUE(dialogs().messages.empty());
}

TEST_F(Send_Outcome, CanFromTheZaurusKeepsTheWorkFileForTheNextPress) {
  for (const char* command_line : {"", "/F:DATA.QVX /OPT"}) {
    SCOPED_TRACE(command_line);
    Fresh();
    Write(App_File("DATA.QVX"), kViewer_Data);
    Start(command_line, "MODE = 1\r\nCHK_FILE = -1\r\nFILE = " + App_File("DATA.QVX") + "\r\n");
    Fake_Window& window = this->window();
    Scripted_Dialogs& dialogs = this->dialogs();
    Fake_Zaurus& zaurus = this->zaurus();
    Program& program = this->program();

    bool can = true;
    zaurus.on_request = [&](int, int) { return Fake_Zaurus::Answer{Reply(can ? kCAN : kSYN)}; };
    program.cmd_trans_Click(1);
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"ザウルス側で受信を中断しました", Msg_Not_Sent(0, 89)}));
    EXPECT_EQ(window.screen, Screen::First);
    EXPECT_TRUE(window.end_codes.empty());
    EXPECT_EQ(Read(Send_Path()), kViewer_Data) << "kept as it was prepared";
    EXPECT_TRUE(program.Send_File_Ready());
    EXPECT_FALSE(program.Timers().tim_syn.Enabled);

    // The next press sends the kept file, with one end mark.
    can = false;
    dialogs.messages.clear();
    program.cmd_trans_Click(1);
    EXPECT_EQ(zaurus.received, kViewer_Data + kEnd_Mark);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(File_Exists(Send_Path()));
    EXPECT_EQ(window.end_codes, *command_line ? std::vector<int>{kExit_Normal} : std::vector<int>{});
  }
}

// After a success the first screen says so in a line of its own, and only
// until the next press; send mode ends as before, with no line and no box.
TEST_F(Send_Outcome, ASuccessIsALineOnTheFirstScreen) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  clock_.local = Local_Time{2027, 1, 3, 12, 34};
  EXPECT_FALSE(window().Visible(Control::lbl_result));
  Send();
  EXPECT_EQ(window().captions[Control::lbl_result],
            "12:34 DATA.QVX を送りました（" + std::to_string(kViewer_Data.size()) + " バイト）");
  EXPECT_TRUE(window().Visible(Control::lbl_result));
  EXPECT_TRUE(dialogs().messages.empty());
  EXPECT_EQ(window().screen, Screen::First);
  // The next press takes it away, whatever comes of that one.
  zaurus().on_request = [](int, int) { return Fake_Zaurus::Answer{Reply(kCAN)}; };
  Send();
  EXPECT_FALSE(window().Visible(Control::lbl_result));

  Fresh();
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start("/F:DATA.QVX /OPT");
  Send();
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
  EXPECT_EQ(window().captions.count(Control::lbl_result), 0u);
  EXPECT_TRUE(dialogs().messages.empty());
}

// The send screen's line of time begins with the preview's estimate for the
// method this send takes (the command line's /OPT before the saved cable),
// and is empty once the transfer is over.
TEST_F(Send_Outcome, TheLineOfTimeBeginsWithThePreviewsEstimate) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start("/F:DATA.QVX /OPT", "MODE = 0\r\nSPEED = 5\r\n");
  Settings optical = program().Cfg();
  optical.cfg_mode = kMode_Optical;
  const Transfer_Estimate estimate = Estimate_Transfer(kViewer_Data, optical);
  ASSERT_TRUE(estimate.known);
  std::string first_line;
  window().on_events = [&] {
    if (first_line.empty()) first_line = window().captions[Control::lbl_time];
  };
  Send();
  EXPECT_EQ(first_line, "経過 0:00　残り 約 " + Duration_Text(static_cast<std::int64_t>(std::ceil(estimate.seconds))) +
                            "（見積もり）");
  EXPECT_EQ(window().captions[Control::lbl_time], "");
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
}

// A transfer stopped after some blocks: the box says how much of the file
// the Zaurus acknowledged.
TEST_F(Send_Outcome, AStopAfterSomeBlocksSaysWhatTheZaurusHas) {
  std::string data = kViewer_Data;
  while (data.size() < 3000) data += "\"A\",\"l\"\r\n\"D\",\"wxyz\"\r\n";
  Write(App_File("DATA.QVX"), data);
  Start_With_File(App_File("DATA.QVX"), 1);
  zaurus().on_request = [](int block, int) { return Fake_Zaurus::Answer{Reply(block == 3 ? kCAN : kSYN)}; };
  Send();
  EXPECT_EQ(dialogs().messages,
            (std::vector<std::string>{"ザウルス側で受信を中断しました",
                                      Msg_Not_Sent(2 * 512, static_cast<std::int64_t>(data.size()))}));
}

TEST_F(Send_Outcome, APreparedCopyIsSentAgainOnlyForTheSameTransferFile) {
  Write(App_File("A.QVX"), kViewer_Data);
  const std::string b = kViewer_Data + "\"A\",\"l\"\r\n\"D\",\"bbbb\"\r\n";
  Write(App_File("B.QVX"), b);
  Start_With_File(App_File("A.QVX"), 1);
  // The refusal is only a means to leave a prepared copy of A behind.
  zaurus().on_request = [](int, int) { return Fake_Zaurus::Answer{Reply(kCAN)}; };
  Send();
  // Without a kept copy the rest of the test would prove nothing.
  ASSERT_TRUE(program().Send_File_Ready());
  EXPECT_EQ(Read(Send_Path()), kViewer_Data);

  // Another transfer file is chosen and saved: the kept copy of A is not it.
  program().cmd_mode_Click();
  window().Set_Text(Control::txt_File, App_File("B.QVX"));
  program().cmd_save_Click(0);
  ASSERT_EQ(program().Cfg().cfg_file, App_File("B.QVX"));
  // Without the script the fake Zaurus accepts the transfer again.
  zaurus().on_request = nullptr;
  Send();
  // B holds two records more than A, so sending the old copy would show as missing data.
  EXPECT_EQ(Optical(), b + kEnd_Mark);
}

TEST_F(Send_Outcome, CancelDuringACableTransfer) {
  std::string data = kViewer_Data;
  while (data.size() < 1000) data += "\"A\",\"l\"\r\n\"D\",\"wxyz\"\r\n";
  Write(App_File("DATA.QVX"), data);
  Start_With_File(App_File("DATA.QVX"), 0);
  port().stalled = true;  // XOFF: the writes wait, and the user gives up
  window().on_events = [this] {
    if (port().OutBufferCount() > 0) program().cmd_cancel_Click();
  };
  Send();
  // Held by XOFF from the start: nothing left the port.
  EXPECT_EQ(dialogs().messages,
            (std::vector<std::string>{"■通信を中断しました",
                                      Msg_Not_Sent(0, static_cast<std::int64_t>(data.size()))}));
  EXPECT_EQ(window().screen, Screen::First);
  EXPECT_TRUE(File_Exists(Send_Path()));
  EXPECT_TRUE(program().Abort_Requested()) << "until the next press";
  window().on_events = nullptr;
  port().stalled = false;
  Send();
  EXPECT_FALSE(program().Abort_Requested());
  EXPECT_FALSE(File_Exists(Send_Path()));
}

TEST_F(Send_Outcome, APortThatDoesNotOpenFailsQuietly) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  port().open_failure = Port_Failure::Other;
  Send();
  EXPECT_EQ(dialogs().messages, std::vector<std::string>{Msg_Not_Sent(0, 89)});
  EXPECT_EQ(Read(Send_Path()), kViewer_Data) << "no end bytes left behind";
  port().open_failure = Port_Failure::Unavailable;
  Send();
  ASSERT_EQ(dialogs().messages.size(), 3u);
  EXPECT_EQ(dialogs().messages[1].rfind("■", 0), 0u);  // the port message
  EXPECT_EQ(dialogs().messages[2], Msg_Not_Sent(0, 89));
}

// Line events: six are shown as a code word, the others are not, and a
// transfer goes on after the box.
TEST_F(Send_Outcome, LineEventsDuringATransfer) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  // Sixteen codes, of which six give a box and ten must pass without one.
  const std::vector<int> codes = {1001, 1002, 1003, 1004, 1006, 1007, 1008, 1009,
                                  1010, 1,    2,    3,    4,    5,    6,    9999};
  bool fired = false;
  window().on_events = [&] {
    // Waits for the second block, so that the events arrive in the middle of the data and not
    // while the line is being set up.
    if (fired || zaurus().block < 2) return;
    // Set before the calls, so that the codes are not sent again if a box lets events run.
    fired = true;
    for (int code : codes) port().OnComm(code);
  };
  Send();
  EXPECT_TRUE(fired);
  EXPECT_EQ(dialogs().messages,
            (std::vector<std::string>{"CTSTO", "DSRTO", "OVERRUN", "CDTO", "RXOVER", "TXFULL"}));
  EXPECT_EQ(Optical(), kViewer_Data + kEnd_Mark);
  EXPECT_FALSE(File_Exists(Send_Path()));
}

using One_At_A_Time = Send_Test;

// The hook runs inside Send(), where a user could still click. Each of the four clicks must do
// nothing: no second opening, no file dialog, no change to the settings screen.
TEST_F(One_At_A_Time, StartsDuringATransferAreIgnored) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  int tries = 0;
  window().on_events = [&] {
    // Clicks only on the first call; the later ones let the transfer run on to its end.
    if (tries++ > 0) return;
    EXPECT_EQ(program().Busy(), Activity::Sending);
    program().cmd_trans_Click(1);
    program().cmd_text_Click();
    program().cmd_mode_Click();
    program().cmd_save_Click(0);
    EXPECT_EQ(window().screen, Screen::Send);
  };
  Send();
  // Shows that the hook did run; otherwise the checks inside it would pass by never being made.
  EXPECT_GT(tries, 0);
  EXPECT_EQ(port().openings.size(), 1u);
  EXPECT_TRUE(dialogs().file_requests.empty());
  EXPECT_TRUE(dialogs().messages.empty());
  EXPECT_EQ(Optical(), kViewer_Data + kEnd_Mark);
  EXPECT_EQ(program().Busy(), Activity::Idle);
}

TEST_F(One_At_A_Time, CloseDuringATransferStopsItThenEnds) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Write(App_File("KORVEND.CLP"), "clip");
  Start_With_File(App_File("DATA.QVX"), 1);
  bool closed = false;
  window().on_events = [&] {
    if (closed) return;
    closed = true;
    EXPECT_FALSE(program().Form_Close()) << "the window stays until the transfer has stopped";
    EXPECT_TRUE(window().end_codes.empty());
  };
  Send();
  EXPECT_TRUE(closed);
  EXPECT_EQ(dialogs().messages, std::vector<std::string>{Msg_Not_Sent(0, 89)});
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
  EXPECT_EQ(window().help_calls, std::vector<int>{-1});
  EXPECT_TRUE(File_Exists(Send_Path())) << "kept for another run";
  EXPECT_TRUE(File_Exists(App_File("KORVEND.CLP"))) << "only the close button deletes it";
}

// The close button is pressed while the CSV file is still being converted. The program has to
// leave the conversion first and then end, without going on to the transfer that would normally
// follow.
TEST_F(One_At_A_Time, CloseButtonDuringACsvConversionEndsWithoutATransfer) {
  Write(App_File("SALES.CSV"), "a,b\r\nc,d\r\n");
  Write(App_File("KORVEND.CLP"), "clip");
  Start_With_File(App_File("SALES.CSV"), 1, true, "T");
  int events = 0;
  window().on_events = [&] {
    if (events++ > 0) return;
    EXPECT_EQ(program().Busy(), Activity::Converting);
    program().cmd_trans_Click(1);  // a second Enter
    // Index 0 is the close button, 1 the send button. The click is remembered and not carried out
    // at once, as the check for an empty end code list shows.
    program().cmd_trans_Click(0);
    EXPECT_TRUE(window().end_codes.empty());
  };
  Send();
  EXPECT_GT(events, 0);
  EXPECT_TRUE(port().openings.empty());
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
  // The close button deletes this file, whereas closing the window in the test before keeps it.
  EXPECT_FALSE(File_Exists(App_File("KORVEND.CLP")));
  // No transfer was begun, so no kMsg_Not_Sent appears, unlike a close during the transfer.
  EXPECT_TRUE(dialogs().messages.empty());
}

}  // namespace
}  // namespace korvend::test

namespace korvend::test {
namespace {

// How a run ends, by its exit code: 0 in send mode only after the file was
// delivered; a close without it 3; an end the system asked for 128 + the
// signal, with no box shown from then on.
using Exit_Status = Send_Test;

TEST_F(Exit_Status, SendModeSaysWhetherTheFileWasDelivered) {
  enum class Zaurus_Does { Answer, Cancel, Stay_Silent };
  const struct {
    const char* name;
    const char* command_line;
    Zaurus_Does zaurus;
    // What happens at the first wait of the transfer or the conversion;
    // nothing when null.
    std::function<void(Program&)> meanwhile;
    // What the user does once the send press has returned (Program alive).
    std::function<void(Program&)> then;
    std::vector<int> ends;
    bool boxes;  // the boxes of a failed send are shown
  } cases[] = {
      {"delivered", "/F:DATA.QVX /OPT", Zaurus_Does::Answer, nullptr, nullptr, {kExit_Normal}, false},
      {"failed, then the close button",
       "/F:DATA.QVX /OPT",
       Zaurus_Does::Cancel,
       nullptr,
       [](Program& p) { p.cmd_trans_Click(0); },
       {kExit_Not_Sent},
       true},
      {"failed, then the close box",
       "/F:DATA.QVX /OPT",
       Zaurus_Does::Cancel,
       nullptr,
       [](Program& p) { EXPECT_TRUE(p.Form_Close()); },
       {kExit_Not_Sent},
       true},
      {"cancelled, then the close button",
       "/F:DATA.QVX /OPT",
       Zaurus_Does::Stay_Silent,
       [](Program& p) { p.cmd_cancel_Click(); },
       [](Program& p) { p.cmd_trans_Click(0); },
       {kExit_Not_Sent},
       true},
      {"the close box during the transfer",
       "/F:DATA.QVX /OPT",
       Zaurus_Does::Stay_Silent,
       [](Program& p) { EXPECT_FALSE(p.Form_Close()); },
       nullptr,
       {kExit_Not_Sent},
       true},
      {"SIGTERM during the transfer",
       "/F:DATA.QVX /OPT",
       Zaurus_Does::Stay_Silent,
       [](Program& p) { p.Interrupt(Interrupted_Exit_Code(15)); },
       nullptr,
       {143},
       false},
      {"SIGINT during the CSV conversion",
       "/F:BIG.CSV /CSV /T:X /OPT",
       Zaurus_Does::Answer,
       [](Program& p) { p.Interrupt(Interrupted_Exit_Code(2)); },
       nullptr,
       {130},
       false},
      {"an empty CSV, then the close button",
       "/F:EMPTY.CSV /CSV /T:X /OPT",
       Zaurus_Does::Answer,
       nullptr,
       [](Program& p) { p.cmd_trans_Click(0); },
       {kExit_Not_Sent},
       true},
      {"interactive, closed after a failure",
       "",
       Zaurus_Does::Cancel,
       nullptr,
       [](Program& p) { p.cmd_trans_Click(0); },
       {kExit_Normal},
       true},
  };
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "abc,def\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Write(App_File("DATA.QVX"), kViewer_Data);
    Write(App_File("BIG.CSV"), big);
    Write(App_File("EMPTY.CSV"), "");
    Start(c.command_line, "MODE = 1\r\nCHK_FILE = -1\r\nFILE = " + App_File("DATA.QVX") + "\r\n");
    zaurus().on_request = [&](int, int) {
      if (c.zaurus == Zaurus_Does::Stay_Silent) return Fake_Zaurus::Answer{};
      return Fake_Zaurus::Answer{Reply(c.zaurus == Zaurus_Does::Cancel ? kCAN : kSYN)};
    };
    bool done = false;
    window().on_events = [&] {
      if (done || !c.meanwhile || program().Busy() == Activity::Idle) return;
      done = true;
      c.meanwhile(program());
    };
    Send();
    window().on_events = nullptr;
    if (c.meanwhile) {
      EXPECT_TRUE(done);
    }
    if (c.then) {
      EXPECT_TRUE(window().end_codes.empty()) << "the program waits for its user";
      c.then(program());
    }
    EXPECT_EQ(window().end_codes, c.ends);
    EXPECT_EQ(!dialogs().messages.empty(), c.boxes) << testing::PrintToString(dialogs().messages);
    EXPECT_FALSE(port().Is_Open());
    for (const char* name : {"korvend.tmp", "KORVEND.DOW.new"})
      EXPECT_FALSE(File_Exists(App_File(name))) << name;
  }
}

// The conversion that an interruption stops has written part of its files;
// none of them is left, and no transfer starts.
TEST_F(Exit_Status, AnInterruptedConversionLeavesNoWorkFile) {
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "abcdefgh,ijklmnop\r\n";
  Write(App_File("BIG.CSV"), big);
  Start("/F:BIG.CSV /CSV /T:X /OPT");
  clock_.step = 1;  // the window's events come every few wait points
  bool seen_work_file = false;
  window().on_events = [&] {
    if (program().Busy() != Activity::Converting) return;
    if (!File_Exists(App_File("korvend.tmp")) && !File_Exists(App_File("KORVEND.DOW.new"))) return;
    seen_work_file = true;
    program().Interrupt(Interrupted_Exit_Code(1));
  };
  Send();
  ASSERT_TRUE(seen_work_file) << "the conversion wrote no work file to interrupt";
  EXPECT_EQ(window().end_codes, std::vector<int>{129});
  EXPECT_TRUE(port().openings.empty());
  EXPECT_TRUE(dialogs().messages.empty());
  for (const char* name : {"korvend.tmp", "KORVEND.DOW.new", "KORVEND.DOW"})
    EXPECT_FALSE(File_Exists(App_File(name))) << name;
}

// The window gone while a transfer waits: the port is closed at once, and the
// program counts as ended with the code given, without its window.
TEST_F(Exit_Status, EndAtOnceClosesThePortWithoutTheWindow) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Write(App_File("KORVEND.CLP"), "clip");
  Start("/F:DATA.QVX /OPT");
  zaurus().on_request = [](int, int) { return Fake_Zaurus::Answer{}; };
  bool done = false;
  window().on_events = [&] {
    if (done || program().Busy() != Activity::Sending || !port().Is_Open()) return;
    done = true;
    program().End_At_Once(kExit_Window_Lost);
    EXPECT_FALSE(port().Is_Open());
    EXPECT_TRUE(program().Ended());
    EXPECT_EQ(program().Exit_Code(), kExit_Window_Lost);
  };
  Send();
  EXPECT_TRUE(done);
  EXPECT_TRUE(window().end_codes.empty());
  EXPECT_FALSE(File_Exists(App_File("KORVEND.CLP")));
  EXPECT_TRUE(File_Exists(Send_Path())) << "kept for another run";
}

}  // namespace
}  // namespace korvend::test
