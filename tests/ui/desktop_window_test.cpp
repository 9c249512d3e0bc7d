// Files from the desktop in the real window: a file named alone on the
// command line, a file dropped on the first screen, and the local server
// through which a second start hands its file to the first.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeData>
#include <QUrl>
#include <atomic>
#include <thread>

#include "app/command_line.h"
#include "ui/cp932.h"
#include "ui/instance_link.h"
#include "ui/widgets.h"
#include "ui/window_fixture.h"

namespace korvend::ui::test {
namespace {

namespace fs = std::filesystem;

class Desktop_Window : public Window_Test {
 protected:
  void SetUp() override {
    Window_Test::SetUp();
    docs_ = root_ / "docs";
    fs::create_directories(docs_);
  }

  std::string Doc(const std::string& relative, const std::string& bytes = "a,b\r\n") {
    const fs::path path = docs_ / relative;
    fs::create_directories(path.parent_path());
    Write(path.string(), bytes);
    return path.string();
  }

  void Start_With(const std::string& lone) {
    const auto line = File_Command_Line(lone);
    ASSERT_TRUE(line.has_value()) << lone;
    program.Start_Up(App_Dir(), Win_Dir(), *line);
    if (window.isVisible()) {
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    }
  }

  // The first screen's file line (the window may shorten a long path's
  // folders, never its name).
  QString File_Line() const {
    auto* line = window.As<Wrap_Label>(Control::lbl_env1_3);
    EXPECT_NE(line, nullptr);
    return line ? line->text() : QString();
  }
  static QString Name_Of(const std::string& path) {
    return Path_Screen_Text(fs::path(path).filename().string());
  }

  // Drags `urls` over the window and drops them there, as the window system
  // delivers it; whether the window took the drag and the drop.
  struct Drop_Result {
    bool entered = false;
    bool dropped = false;
  };
  Drop_Result Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPointF at(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
  }

  static QUrl Url(const std::string& path) { return QUrl::fromLocalFile(Path_Screen_Text(path)); }

  fs::path docs_;
};

TEST_F(Desktop_Window, AFileNamedAloneShowsOnTheFirstScreen) {
  // Its folder holds "/env": the file counts, not the switch.
  const std::string file = Doc("envoy/売上.csv");
  Start_With(file);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(end_codes.empty());
  EXPECT_EQ(window.Visible_Screen(), Screen::First);
  EXPECT_EQ(program.Cfg().cfg_file, file);
  EXPECT_TRUE(File_Line().endsWith(Name_Of(file))) << File_Line().toStdString();
  EXPECT_TRUE(File_Line().startsWith(U(u8"送信ファイル名：（ＣＳＶ）"))) << File_Line().toStdString();
  EXPECT_EQ(Focus(), window.Widget(Control::cmd_trans_1));
  EXPECT_TRUE(port.opens.empty()) << "nothing is sent before 送信開始";
  EXPECT_EQ(Read(Ini()).find("envoy"), std::string::npos) << "KORVEND.INI is not written";
}

TEST_F(Desktop_Window, AMissingFileNamedAloneIsNamedAndEndsWithOne) {
  const std::string file = (docs_ / "gone.csv").string();
  Start_With(file);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(From_Cp932(dialogs.messages[0]),
            U(u8"■ファイル(") + Path_Screen_Text(file) + U(u8")が見つかりません"));
  EXPECT_EQ(end_codes, std::vector<int>{1});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(Desktop_Window, ADropTakesTheFirstRegularFile) {
  Start();
  const std::string dat = Doc("viewer.dat");
  const std::string csv = Doc("sales.csv");
  // A folder and a web address are passed over.
  const auto result =
      Drop({Url(docs_.string()), QUrl(QStringLiteral("https://example.org/a.csv")), Url(csv), Url(dat)});
  EXPECT_TRUE(result.entered);
  EXPECT_TRUE(result.dropped);
  EXPECT_EQ(program.Cfg().cfg_file, csv);
  EXPECT_EQ(program.Cfg().cfg_chk_csv, -1);
  EXPECT_TRUE(File_Line().endsWith(Name_Of(csv))) << File_Line().toStdString();
  // The next drop replaces it, the tick following the name.
  EXPECT_TRUE(Drop({Url(dat)}).dropped);
  EXPECT_EQ(program.Cfg().cfg_file, dat);
  EXPECT_EQ(program.Cfg().cfg_chk_csv, 0);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(port.opens.empty());
}

TEST_F(Desktop_Window, ADropIsRefusedSilentlyWhereNoFileCanBeTaken) {
  Start();
  const std::string csv = Doc("sales.csv");
  struct Case {
    const char* name;
    QList<QUrl> urls;
  };
  const Case nothing_to_take[] = {
      {"a folder", {Url(docs_.string())}},
      {"a missing file", {Url((docs_ / "gone.csv").string())}},
      {"no local file", {QUrl(QStringLiteral("https://example.org/a.csv"))}},
      {"no address at all", {}},
  };
  for (const Case& c : nothing_to_take) {
    SCOPED_TRACE(c.name);
    const auto result = Drop(c.urls);
    EXPECT_FALSE(result.entered);
    EXPECT_FALSE(result.dropped);
  }
  // The settings screen takes no drop either.
  Click(Control::cmd_mode);
  ASSERT_EQ(window.Visible_Screen(), Screen::Env);
  const auto on_env = Drop({Url(csv)});
  EXPECT_FALSE(on_env.entered);
  EXPECT_FALSE(on_env.dropped);
  EXPECT_EQ(program.Cfg().cfg_file, "");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Desktop_Window, ADropWhileASendRunsIsRefused) {
  const std::string first = Doc("first.csv");
  Write(Ini(), "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + first +
                   "\r\nCHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\nIR =  0\r\n");
  Start();
  ASSERT_EQ(program.Cfg().cfg_file, first);
  // While the send prepares its file (the prompt for the CSV title is open)
  // the first screen shows, but takes nothing.
  const std::string other = Doc("other.csv");
  std::optional<Drop_Result> during;
  dialogs.on_input = [&] { during = Drop({Url(other)}); };
  dialogs.input_answers.push_back("");  // no title: the send stops
  Click(Control::cmd_trans_1);
  ASSERT_TRUE(during.has_value()) << "the title was not asked";
  EXPECT_FALSE(during->entered);
  EXPECT_FALSE(during->dropped);
  EXPECT_EQ(program.Cfg().cfg_file, first);
  // Afterwards it does.
  EXPECT_TRUE(Drop({Url(other)}).dropped);
  EXPECT_EQ(program.Cfg().cfg_file, other);
}

// The hand-over itself: a client on its own thread (it waits as a second
// start does, blocking) and the server on the window's thread.
class Hand_Over : public ::testing::Test {
 protected:
  // Runs the client while the window's thread handles the server's events;
  // the client's own bounds end it.
  bool Hand(const QString& name, const std::optional<std::string>& file, std::chrono::milliseconds wait) {
    std::atomic<bool> done = false;
    bool answered = false;
    std::thread client([&] {
      answered = Hand_To_Running_Instance(name, file, wait);
      done = true;
    });
    // Three bounded waits at most; a client that outlives them hangs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 3 * static_cast<int>(wait.count()) + 2000));
    client.join();
    return answered;
  }

  const QString name_ = Instance_Server_Name("/tmp/korvend-hand-over-test-" +
                                             std::to_string(QCoreApplication::applicationPid()));
};

TEST_F(Hand_Over, TheServerGetsTheFileOrTheCallToShowItself) {
  std::vector<std::optional<std::string>> got;
  Instance_Server server(name_, [&](const std::optional<std::string>& file) { got.push_back(file); });
  ASSERT_TRUE(server.Listen());
  // A name holds any byte but NUL: blanks, a line feed, raw CP932 bytes.
  const std::string odd = "/home/u/売上 2024\n\x94\x84\x8f\xe3.csv";
  EXPECT_TRUE(Hand(name_, odd, kHand_Over_Wait));
  EXPECT_TRUE(Hand(name_, std::nullopt, kHand_Over_Wait));
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>{odd, std::nullopt}));
}

TEST_F(Hand_Over, NoServerOrASilentOneIsNotReached) {
  EXPECT_FALSE(Hand(name_, std::string("/x.csv"), std::chrono::milliseconds(300)));
  // A server that takes the connection and never answers (a hung first
  // instance): the client gives up at its bound.
  QLocalServer::removeServer(name_);
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(name_));
  EXPECT_FALSE(Hand(name_, std::string("/x.csv"), std::chrono::milliseconds(300)));
}

TEST_F(Hand_Over, ARequestThatIsNoneIsDroppedUnanswered) {
  std::vector<std::optional<std::string>> got;
  Instance_Server server(name_, [&](const std::optional<std::string>& file) { got.push_back(file); });
  ASSERT_TRUE(server.Listen());
  for (const QByteArray& request :
       {QByteArray("HELLO\n"), QByteArray("KORVEND OPEN 3\nabcd"), QByteArray("KORVEND OPEN -1\n"),
        QByteArray("KORVEND OPEN x\nabc"), QByteArray("KORVEND SHOW\nmore")}) {
    SCOPED_TRACE(request.toStdString());
    std::atomic<bool> done = false;
    QByteArray answer;
    std::thread client([&] {
      QLocalSocket socket;
      socket.connectToServer(name_);
      if (socket.waitForConnected(2000)) {
        socket.write(request);
        socket.waitForBytesWritten(2000);
        // Dropped: the server closes the connection without a word.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(2000))
          answer += socket.readAll();
        answer += socket.readAll();
      }
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    client.join();
    EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
  }
  EXPECT_TRUE(got.empty());
}

TEST_F(Hand_Over, ServerNamesDifferByFolder) {
  EXPECT_EQ(Instance_Server_Name("/a/work"), Instance_Server_Name("/a/work"));
  EXPECT_NE(Instance_Server_Name("/a/work"), Instance_Server_Name("/b/work"));
}

}  // namespace
}  // namespace korvend::ui::test
