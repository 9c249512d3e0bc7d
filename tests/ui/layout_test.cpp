// The window as built: every control with its place, text, font, colour,
// initial state and tab order.
#include <QFontInfo>
#include <QImage>
#include <QScreen>
#include <QTimer>

#include "ui/fonts.h"
#include "ui/help_viewer.h"
#include "ui/widgets.h"
#include "ui/window_fixture.h"

namespace korvend::ui::test {
namespace {

// One row per control, found by its object name. The geometry test scales the twips with
// window.Px() and compares them with the widget's geometry in its parent, so left and top count
// from the enclosing frame or panel, not from the window. A null text skips the caption check,
// while an empty one, as for lbl_send, still demands an empty caption.
struct Place_Case {
  const char* name;
  int left, top, width, height;  // twips, relative to the container
  const char8_t* text;           // nullptr: no text to check
};

// The controls in their containers, as the tables of the window give them.
const Place_Case kPlaces[] = {
    // first screen
    {"IM_32", 120, 0, 435, 375, nullptr},
    {"Label2", 1800, 540, 1455, 255, u8"現在の設定"},
    {"Label3_0", 420, 840, 1335, 255, u8"通信方式："},
    {"Label3_1", 420, 1140, 1335, 255, u8"ｼﾘｱﾙﾎﾟｰﾄ："},
    {"Label3_2", 420, 1440, 1335, 255, u8"通信速度："},
    {"lbl_env1_0", 1800, 840, 1875, 255, nullptr},
    {"lbl_env1_1", 1800, 1140, 1875, 255, nullptr},
    {"lbl_env1_2", 1800, 1440, 1875, 255, nullptr},
    {"lbl_env1_3", 420, 1800, 4995, 1035, nullptr},
    {"cmd_preview", 3600, 360, 1995, 435, u8"プレビュー(&P)"},
    {"cmd_mode", 3600, 840, 1995, 435, u8"設定変更(&E)"},
    {"cmd_text", 3600, 1320, 1995, 435, u8"ﾃｷｽﾄﾃﾞｰﾀ変換(&T)"},
    {"chk_delcr", 2580, 1440, 975, 270, u8"del-cr"},
    {"p_text", 480, 2280, 4875, 495, nullptr},
    {"p_guage_text", 1380, 60, 3435, 375, nullptr},
    {"help_0", 180, 2880, 1275, 495, u8"ﾍﾙﾌﾟ(&H)"},
    {"cmd_trans_1", 1920, 2880, 1935, 495, u8"送信開始(&G)"},
    {"cmd_trans_0", 4320, 2880, 1275, 495, u8"閉じる"},
    // settings screen
    {"Label1_2", 900, 360, 1335, 255, u8"通信方式"},
    {"cmb_mode", 2880, 240, 2775, 390, nullptr},
    {"Label1_1", 900, 780, 2295, 255, u8"通信に使うｼﾘｱﾙﾎﾟｰﾄ"},
    {"cmb_port", 3960, 660, 1695, 390, nullptr},
    {"lbl_speed", 2160, 1140, 1035, 255, u8"通信速度"},
    {"cmb_speed", 3960, 1080, 1695, 390, nullptr},
    {"lbl_mode_opt", 900, 1140, 3915, 315, u8"光通信の時は通信速度は9600固定"},
    {"chk_ir", 900, 1440, 1695, 270, u8"IRｺﾏﾝﾀﾞ利用"},
    {"txt_File", 180, 1740, 3375, 375, nullptr},
    {"cmd_file", 3660, 1740, 1995, 375, u8"転送ﾌｧｲﾙ選択(&F)"},
    {"chk_file", 180, 2160, 2055, 315, u8"ﾌｧｲﾙ名固定"},
    {"chk_csv", 1800, 2160, 1875, 270, u8"CSV形式ﾌｧｲﾙ"},
    {"chk_title", 3720, 2160, 1995, 270, u8"ﾋﾞｭｰｱﾀｲﾄﾙ固定"},
    {"Label8", 180, 2520, 915, 255, u8"ﾀｲﾄﾙ名"},
    {"txt_title", 1020, 2460, 4635, 405, nullptr},
    {"help_1", 180, 2940, 1275, 495, u8"ﾍﾙﾌﾟ(&H)"},
    {"cmd_save_0", 1920, 2940, 1995, 495, u8"設定保存(&S)"},
    {"cmd_save_1", 4380, 2940, 1275, 495, u8"ｷｬﾝｾﾙ"},
    // send screen
    {"s_send", 4980, 240, 255, 195, nullptr},
    {"s_receive", 5340, 240, 195, 195, nullptr},
    {"p_guage", 240, 540, 5355, 915, nullptr},
    {"lbl_status", 60, 600, 5235, 315, u8"ザウルスを光通信で受信状態にして下さい"},
    {"Panel3D1", 1680, 1500, 3915, 495, nullptr},
    {"Label7", 60, 120, 795, 255, u8"送信済"},
    {"lbl_send", 900, 120, 855, 255, u8""},
    {"Label5", 1800, 120, 135, 315, u8"/"},
    {"lbl_size", 1980, 120, 855, 255, u8""},
    {"Label4", 2940, 120, 555, 315, u8"ﾊﾞｲﾄ"},
    {"lbl_ir", 180, 2100, 5415, 255, u8"ＩＲコマンダー初期化中"},
    {"cmd_cancel", 1680, 2460, 2235, 795, u8"送信中止"},
};

// Labels and buttons (check boxes included) keep their caption in different base classes, so each
// is tried in turn. Other widgets, such as a combo box, give a null string. The & of a mnemonic
// stays in the result, which is why the table's captions carry it too.
QString Text_Of(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return {};
}

using Layout = Window_Test;

// Start() is not called here, so places and captions are checked as the window is built, before
// start-up can change them.
TEST_F(Layout, EveryControlAtItsPlaceWithItsText) {
  for (const auto& c : kPlaces) {
    SCOPED_TRACE(c.name);
    QWidget* w = Named<QWidget>(c.name);
    if (!w) continue;
    const QRect g = w->geometry();
    EXPECT_EQ(g.left(), window.Px(c.left));
    // A place too small for its font grows a little: rightwards, and in
    // height around the same middle.
    EXPECT_GE(g.width(), window.Px(c.width));
    // The left edge has to match exactly, so these 3 pixels of growth can only go to the right.
    EXPECT_LE(g.width(), window.Px(c.width) + 3);
    EXPECT_GE(g.height(), window.Px(c.height));
    // Comparing middles instead of tops allows growth on both sides. A place at 50 with height 17
    // has its middle at 58.5; a control grown to 18 has it at 59 when it starts at 50, or at 58
    // when it starts at 49, and both are within 1.0.
    EXPECT_NEAR(g.top() + g.height() / 2.0, window.Px(c.top) + window.Px(c.height) / 2.0, 1.0);
    if (c.text) {
      EXPECT_EQ(Text_Of(w), U(c.text));
    }
  }
  // Places grow only for the captions in the large font.
  for (const auto& c : kPlaces) {
    // rfind with position 0 can match only at the very start, so this is a prefix test: Label3_0
    // to Label3_2 are passed over and the other controls must have exactly the size of their
    // place.
    if (std::string(c.name).rfind("Label3_", 0) == 0) continue;
    EXPECT_EQ(Named<QWidget>(c.name)->size(), QSize(window.Px(c.width), window.Px(c.height))) << c.name;
  }
}

TEST_F(Layout, ThreeScreensOfTheWindowsSizeOneVisible) {
  Start();
  EXPECT_EQ(window.windowTitle(), U(u8"汎用ﾊﾟｿｺﾝﾋﾞｭｰｱ･ﾀﾞｳﾝﾛｰﾀﾞ 　Tessaly QVX (Ver1.5)"));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());  // the user cannot resize it
  EXPECT_EQ(window.size(), QSize(window.Px(5835), window.Px(3735)));
  // The three frames cover the same rectangle, so the visible ones are counted: a sum of 0
  // (nothing shown) fails just as 2 (one hiding another) does.
  int visible = 0;
  for (Screen s : {Screen::First, Screen::Env, Screen::Send}) {
    EXPECT_EQ(window.Frame(s)->geometry(), QRect(0, 0, window.width(), window.height()));
    visible += window.Frame(s)->isVisible() ? 1 : 0;
  }
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(window.Frame(Screen::First)->Caption(), U(u8"      パソコンビュアー用ファイルを送信します"));
  EXPECT_EQ(window.Frame(Screen::Env)->Caption(), U(u8"通信とファイルの設定"));
  EXPECT_EQ(window.Frame(Screen::Send)->Caption(), U(u8"通信状況表示"));
  // The caption's leading blanks move its text right of the emblem.
  const Frame3D* first = window.Frame(Screen::First);
  // The six blanks are measured in the caption's own font. Their width added to the left edge of
  // the caption must reach the right edge of IM_32, otherwise the first visible character would
  // run into the picture.
  EXPECT_GE(first->Caption_Rect().left() +
                QFontMetrics(first->Caption_Font()).horizontalAdvance(QStringLiteral("      ")),
            Named<QWidget>("IM_32")->geometry().right());
  // The window is centred on the screen.
  const QRect screen = window.screen()->geometry();
  // Integer centres are rounded, for the window as for the screen, so an offset of up to 2 pixels
  // is accepted.
  EXPECT_NEAR(window.frameGeometry().center().x(), screen.center().x(), 2);
  EXPECT_NEAR(window.frameGeometry().center().y(), screen.center().y(), 2);
}

TEST_F(Layout, IconAndEmblemAreCompiledIn) {
  const QIcon icon = window.windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
  // An image that cannot be loaded is null and has the size 0 by 0, so the size check also fails
  // when the resource is not compiled in.
  QImage image(QStringLiteral(":/korvend/korvend_icon.xpm"));
  EXPECT_EQ(image.size(), QSize(32, 32));
  QImage emblem(QStringLiteral(":/korvend/emblem.xpm"));
  EXPECT_EQ(emblem.size(), QSize(29, 25));
  for (const QImage& art : {image, emblem}) {
    // The set keeps a colour once however many pixels have it, so its size is the number of
    // distinct colours. The lower bound of 4 rules out a blank or one-coloured picture.
    QSet<QRgb> colours;
    for (int y = 0; y < art.height(); ++y) {
      for (int x = 0; x < art.width(); ++x) colours.insert(art.pixel(x, y));
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 4);
  }
  EXPECT_FALSE(Named<QLabel>("IM_32")->pixmap().isNull());
}

TEST_F(Layout, FontsColoursAndInitialStates) {
  for (const char* name : {"cmb_mode", "cmb_port", "cmb_speed", "Label3_0", "Label3_1", "Label3_2"}) {
    const QFont f = Named<QWidget>(name)->font();
    // families() gives the family asked for, not the one the system puts in its place, so the
    // check holds on a machine without these fonts.
    EXPECT_EQ(f.families().value(0), QStringLiteral("Terminal")) << name;
    // The sizes are fractions of a point, so pointSizeF() is needed; pointSize() gives whole
    // numbers only.
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 13.5) << name;
  }
  for (const char* name : {"txt_File", "lbl_env1_3"}) {
    const QFont f = Named<QWidget>(name)->font();
    EXPECT_EQ(f.families().value(0), U(u8"ＭＳ ゴシック")) << name;
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 9.75) << name;
  }
  const QColor blue(0, 0, 255), red(255, 0, 0);
  for (const char* name : {"Label2", "lbl_env1_0", "lbl_env1_1", "lbl_env1_2", "lbl_send"}) {
    EXPECT_EQ(Named<QWidget>(name)->palette().color(QPalette::WindowText), blue) << name;
  }
  for (const char* name : {"lbl_mode_opt", "chk_ir", "lbl_status", "lbl_ir"}) {
    EXPECT_EQ(Named<QWidget>(name)->palette().color(QPalette::WindowText), red) << name;
  }
  EXPECT_EQ(Named<QWidget>("Panel3D1")->palette().color(QPalette::Window), QColor(192, 192, 192));
  // alignment() combines horizontal and vertical flags, so the one of interest is masked out
  // instead of comparing the whole value.
  EXPECT_TRUE(W<QLabel>(Control::lbl_send)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(W<QLabel>(Control::lbl_size)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(W<QLabel>(Control::lbl_status)->alignment() & Qt::AlignHCenter);

  // Before start-up: hidden, ticked and empty where the tables say so.
  for (Control c : {Control::p_text, Control::lbl_mode_opt, Control::chk_ir, Control::chk_title,
                    Control::txt_title, Control::lbl_status, Control::lbl_ir}) {
    // isHidden() tells whether the control itself was hidden. isVisible() would be false for every
    // child of a window that is not shown yet and so would prove nothing here.
    EXPECT_TRUE(W(c)->isHidden()) << W(c)->objectName().toStdString();
  }
  EXPECT_TRUE(W<QCheckBox>(Control::chk_delcr)->isChecked());
  EXPECT_EQ(W<Flood_Bar>(Control::p_guage)->Percent(), 0);
  EXPECT_EQ(W<Flood_Bar>(Control::p_guage_text)->Percent(), 0);
  EXPECT_EQ(W<Lamp>(Control::s_send)->Colour(), QColor(255, 0, 0));
  EXPECT_EQ(W<Lamp>(Control::s_receive)->Colour(), QColor(255, 0, 0));
  EXPECT_FALSE(program.Timers().tim_syn.Enabled);
  EXPECT_FALSE(program.Timers().tim_ack.Enabled);
  EXPECT_FALSE(W<QComboBox>(Control::cmb_mode)->isEditable());
}

// The table's texts only choose the rows that take part; what is measured is the caption the
// control has now, after start-up and the switch to the settings screen.
TEST_F(Layout, NoTextIsClipped) {
  Start();
  program.cmd_mode_Click();
  // The box is set and its handler then called directly, so the controls that depend on the CSV
  // choice are in their state for a CSV file.
  window.Set_Checked(Control::chk_csv, true);
  program.chk_csv_Click();
  for (const auto& c : kPlaces) {
    QWidget* w = Named<QWidget>(c.name);
    if (!w || !c.text || !*c.text) continue;
    const QFontMetrics fm(w->font());
    QString shown = Text_Of(w);
    // The mnemonic marker is not drawn as a character and would make the caption too wide:
    // ﾍﾙﾌﾟ(&H) is measured as ﾍﾙﾌﾟ(H).
    shown.remove(QLatin1Char('&'));
    int room = w->width();
    // The box's indicator takes its share of the width, with 4 pixels more. A check box 130 pixels
    // wide with a 13 pixel indicator leaves 130 - 17 = 113 for the caption.
    if (auto* box = qobject_cast<QCheckBox*>(w))
      room -= box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 4;
    if (qobject_cast<QPushButton*>(w)) room -= 4;
    EXPECT_LE(fm.horizontalAdvance(shown), room) << c.name;
    EXPECT_LE(fm.height(), w->height()) << c.name;
  }
  // The lists show their longest entries.
  for (Control list : {Control::cmb_mode, Control::cmb_port, Control::cmb_speed}) {
    auto* combo = W<QComboBox>(list);
    const QFontMetrics fm(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
      // Every entry is measured, not just the selected one, and 24 pixels of the list's width must
      // stay free beside it.
      EXPECT_LE(fm.horizontalAdvance(combo->itemText(i)) + 24, combo->width())
          << combo->itemText(i).toStdString();
    }
  }
}

TEST_F(Layout, LongTransferFilePathWrapsWithinTheLabel) {
  Write(App_File("X.CSV"), "x");
  Start();
  // The caption is set directly, so the file it names need not exist. It holds no blank, so a wrap
  // at blanks alone would leave it on one line.
  window.Set_Caption(
      Control::lbl_env1_3,
      Sjis(u8"送信ファイル名：/home/tanaka/ドキュメント/売上データ/2024年度/第三四半期/月次売上一覧.csv"));
  auto* line = W<Wrap_Label>(Control::lbl_env1_3);
  EXPECT_GE(line->Line_Count(), 2);
  // The lines times their spacing must fit the height, so the last line is not cut off at the
  // bottom.
  EXPECT_LE(line->Line_Count() * QFontMetrics(line->font()).lineSpacing(), line->height());
}

TEST_F(Layout, TabOrderOfEachScreen) {
  // With CSV ticked in the settings, txt_title and chk_title, which are hidden as built, are shown
  // and take part in the settings screen's walk.
  Write(Ini(), "CHK_CSV = -1\r\n");
  Start();
  // The first name is the control focused now, so Tab is pressed one time less than steps. Asking
  // for one name more than there are stops shows that the ring closes: 7 names for the six stops
  // of the first screen, 13 for the twelve of the settings screen.
  const auto walk = [this](int steps) {
    QStringList names{Focus_Name()};
    for (int i = 1; i < steps; ++i) {
      Press(Qt::Key_Tab);
      names << Focus_Name();
    }
    return names;
  };
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_trans_1"));
  // cmd_preview is on this screen too but takes no focus, so it must not turn up in the list.
  EXPECT_EQ(walk(7), (QStringList{"cmd_trans_1", "cmd_mode", "help_0", "cmd_trans_0", "cmd_text", "chk_delcr",
                                  "cmd_trans_1"}));
  Click(Control::cmd_mode);
  // The focus is placed by hand, so the walk begins at a known control whatever the click left
  // focused.
  W(Control::cmb_mode)->setFocus();
  // chk_ir is never visible, so it never takes the focus.
  EXPECT_EQ(walk(13),
            (QStringList{"cmb_mode", "cmb_port", "cmb_speed", "txt_File", "cmd_file", "chk_file", "txt_title",
                         "chk_title", "cmd_save_0", "cmd_save_1", "help_1", "chk_csv", "cmb_mode"}));
  program.Show_Send();
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_cancel"));
  // cmd_cancel is the only stop on the send screen, so Tab has to lead back to it.
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focus_Name(), QStringLiteral("cmd_cancel"));
}

}  // namespace
}  // namespace korvend::ui::test

namespace korvend::ui::test {
namespace {

// Pixels of the label as painted on its own over white: the columns that
// hold anything but white.
std::vector<int> Ink_Columns(QWidget* label) {
  // Without the DrawWindowBackground flag the label's own background is not painted, so the white
  // fill stays wherever there is no text.
  QImage image(label->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  std::vector<int> columns;
  // Columns are visited from left to right and entered once each, so front() is the leftmost inked
  // column and back() the rightmost.
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) != qRgb(255, 255, 255)) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST_F(Layout, TheByteCounterShowsTenDigitsWhole) {
  Start();
  program.Show_Send();
  for (Control c : {Control::lbl_send, Control::lbl_size}) {
    QLabel* label = W<QLabel>(c);
    for (const char* count : {"7", "41943126", "4294967295"}) {
      SCOPED_TRACE(label->objectName().toStdString() + " " + count);
      window.Set_Caption(c, count);
      EXPECT_EQ(label->text(), QString::fromLatin1(count));
      const std::vector<int> ink = Ink_Columns(label);
      // front() and back() must not be called on an empty vector, so a label without ink ends the
      // test here.
      ASSERT_FALSE(ink.empty());
      // Nothing cut at the left edge, and still right-aligned.
      EXPECT_GE(ink.front(), 1);
      // At most 3 blank columns may follow the last digit: in a label 57 pixels wide, with columns
      // 0 to 56, the ink must reach column 53.
      EXPECT_GE(ink.back(), label->width() - 4);
    }
  }
}

TEST_F(Layout, TheHelpWindowOpensBesideTheMainWindow) {
  Start();
  Click(Control::help_0);
  QWidget* help = window.Help();
  ASSERT_TRUE(help->isVisible());
  // availableGeometry() leaves out task bars and the like, so this is stricter than the whole
  // screen used for the centring check.
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(help->frameGeometry())) << "on the screen";
  EXPECT_FALSE(help->frameGeometry().intersects(window.frameGeometry())) << "both stay visible";
  // Checked after the help has opened, so the main window must still be wholly on the screen at
  // that point.
  EXPECT_TRUE(screen.contains(window.frameGeometry()));
}

// The control with the focus shows its focus mark from the start: after a
// screen switch, in a window where no key has been pressed yet, it looks as
// it does once Tab has gone round the screen and back to it.
void Expect_Focus_Mark_Before_Tab(QWidget* expected) {
  QWidget* w = QApplication::focusWidget();
  ASSERT_EQ(w, expected);
  // The picture has to be taken before any key event, because some styles draw the focus frame
  // only once the keyboard has been used.
  const QImage shown = w->grab().toImage();
  // The bound ends the loop if Tab never comes back. The longest ring, on the settings screen, has
  // twelve stops, and on the send screen one press is enough.
  for (int i = 0; i < 30; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() == w) break;
  }
  ASSERT_EQ(QApplication::focusWidget(), w);
  EXPECT_EQ(shown, w->grab().toImage()) << w->objectName().toStdString() << " had no focus mark before Tab";
}

TEST_F(Layout, TheFocusShowsItsMarkAfterStartUp) {
  Start();
  Expect_Focus_Mark_Before_Tab(W(Control::cmd_trans_1));
}

TEST_F(Layout, TheFocusShowsItsMarkOnTheSettingsScreen) {
  // /ENV opens the settings screen at start-up, so neither a click nor a key comes before the
  // first picture.
  Start(u8"/ENV");
  Expect_Focus_Mark_Before_Tab(W(Control::cmb_mode));
}

TEST_F(Layout, TheFocusShowsItsMarkOnTheSendScreen) {
  Start();
  // Calling the program directly switches the screen without any input event that could bring out
  // the focus mark by itself.
  program.Show_Send();
  Expect_Focus_Mark_Before_Tab(W(Control::cmd_cancel));
}

}  // namespace
}  // namespace korvend::ui::test
