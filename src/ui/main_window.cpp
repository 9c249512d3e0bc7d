/*
 * Builds three frames of controls that lie on top of one another and connects them with the
 * program in both directions. Each Build function registers its controls under their Control keys,
 * and the calls from the program look widgets up by key, so the program never handles a widget
 * itself. User actions go the other way through small handlers that first check that a program is
 * attached and has not ended. Text crosses this border as CP932 bytes on the program's side and as
 * QString on the widgets' side. The constructor depends on its order: first the scale, then the
 * frames, then the controls, and last the F1 shortcut and the tab chain, which read what the Build
 * functions stored.
 */
#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "convert/text_conv.h"
#include "link/qt_idle.h"
#include "ui/cp932.h"
#include "ui/fonts.h"
#include "ui/help_viewer.h"
#include "ui/preview_window.h"
#include "ui/program_title.h"
#include "ui/widgets.h"

namespace korvend::ui {
namespace {

// The client area; each screen's frame has this size.
constexpr int kClient_Width = 5835;
constexpr int kClient_Height = 3735;
// The top of the first screen's line after a transfer that succeeded
// (lbl_result), inside the file line's place, above the buttons.
constexpr int kResult_Top = 2580;

const QColor kGrey(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// Sets three roles because widgets differ in the one they draw their text with: labels use
// WindowText, push buttons ButtonText and input fields Text. No colour group is named, so a
// disabled widget gets the colour too.
void Set_Text_Colour(QWidget* widget, const QColor& colour) {
  QPalette pal = widget->palette();
  pal.setColor(QPalette::WindowText, colour);
  pal.setColor(QPalette::ButtonText, colour);
  pal.setColor(QPalette::Text, colour);
  widget->setPalette(pal);
}

// A caption whose font needs more room than its place gives grows to the
// text's size (rightwards, and around the same middle), so that nothing is
// clipped where the face asked for is not installed and a fallback is wider.
void Fit_Size(QLabel* label) {
  const QFontMetrics fm(label->font());
  const int needed_height = fm.height();
  const int needed_width = fm.horizontalAdvance(label->text()) + 1;
  QRect r = label->geometry();
  if (needed_height > r.height()) {
    // setTop keeps the bottom edge where it is, so the height has to be set after it. With a place
    // 17 pixels high and 21 needed, the top goes up by 2 and the bottom ends 2 lower. The limit of
    // 0 keeps the top inside the parent.
    r.setTop(std::max(0, r.top() - (needed_height - r.height()) / 2));
    r.setHeight(needed_height);
  }
  if (needed_width > r.width()) r.setWidth(needed_width);
  label->setGeometry(r);
}

}  // namespace

Main_Window::Main_Window(QWidget* parent) : QWidget(parent) {
  // Read once, before the first call of Px. Without a primary screen the scale stays at 96 dpi.
  if (const QScreen* s = QGuiApplication::primaryScreen()) dpi_ = s->logicalDotsPerInch();
  end_handler_ = [](int code) { QCoreApplication::exit(code); };

  setObjectName(QStringLiteral("Form1"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(Main_Title());
  setWindowIcon(QIcon(QStringLiteral(":/korvend/korvend_icon.xpm")));
  setFont(Dialog_Font());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kGrey);
  pal.setColor(QPalette::Button, kGrey);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  setAcceptDrops(true);
  setFixedSize(Px(kClient_Width), Px(kClient_Height));

  QFont caption_font = Gothic_Font();
  caption_font.setPointSizeF(Dialog_Font().pointSizeF());
  frames_[Screen::First] =
      new Frame3D(QStringLiteral("      パソコンビュアー用ファイルを送信します"), caption_font, this);
  frames_[Screen::Env] = new Frame3D(QStringLiteral("通信とファイルの設定"), caption_font, this);
  frames_[Screen::Send] = new Frame3D(QStringLiteral("通信状況表示"), caption_font, this);
  frames_[Screen::First]->setObjectName(QStringLiteral("fm_first"));
  frames_[Screen::Env]->setObjectName(QStringLiteral("fm_env"));
  frames_[Screen::Send]->setObjectName(QStringLiteral("fm_send"));
  // The frames share one rectangle, so just one may show at a time. Show_Screen keeps this rule
  // later on.
  for (auto& [screen, frame] : frames_) {
    frame->setGeometry(0, 0, Px(kClient_Width), Px(kClient_Height));
    frame->setVisible(screen == Screen::First);
  }

  // The frames must be in frames_ by now: each Build function takes its parent from there, and a
  // missing key would give it a null pointer.
  Build_First();
  Build_Env();
  Build_Send();

  help_ = new Help_Viewer(this);

  // F1 presses the help button of the screen shown, as in every Windows
  // program; the send screen has none.
  auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
  // A help button counts as visible only while its frame is shown, so at most one of the two
  // answers. The cast is made without a null test because both buttons were added above.
  connect(f1, &QShortcut::activated, this, [this] {
    for (Control c : {Control::help_0, Control::help_1}) {
      auto* button = static_cast<QPushButton*>(controls_[c]);
      if (button->isVisible() && button->isEnabled()) {
        button->click();
        return;
      }
    }
  });

  // Links each control to the one after it. An order with a single entry, as on the send screen,
  // makes no link.
  for (auto& [screen, order] : tab_orders_) {
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  }
}

Main_Window::~Main_Window() {
  // The preview windows go first, while the window they belong to is whole;
  // the program may be gone already.
  program_ = nullptr;
  // Left to Qt, the previews would be deleted as children in the QWidget destructor, after
  // previews_, preview_clock_ and the other members are gone. Each delete here runs the handler
  // set in Show_Preview, which does nothing once program_ is null. A preview that was closed
  // earlier has left a null pointer, and deleting that has no effect.
  for (const QPointer<QWidget>& preview : previews_) delete preview.data();
}

// There are 1440 twips to an inch: 5835 twips give 389 pixels at 96 dpi, and at 144 dpi 583.5,
// which is rounded to 584.
int Main_Window::Px(int twips) const { return qRound(twips * dpi_ / 1440.0); }

void Main_Window::Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

// The map only points at the widget; its Qt parent owns it. A second Add for the same key would
// replace the first widget.
void Main_Window::Add(Control control, QWidget* widget) { controls_[control] = widget; }

QLabel* Main_Window::Add_Label(QWidget* parent, const char* name, const QString& text, int l, int t, int w,
                               int h) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Captions can carry text handed in by the program, so characters that look like markup must
  // show as they stand. By default a QLabel guesses whether its text is rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Place(label, l, t, w, h);
  return label;
}

QPushButton* Main_Window::Add_Button(QWidget* parent, const char* name, const QString& text, int l, int t,
                                     int w, int h) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(true);  // Enter presses the button that has the focus
  Place(button, l, t, w, h);
  return button;
}

QCheckBox* Main_Window::Add_Check(QWidget* parent, const char* name, const QString& text, int l, int t, int w,
                                  int h) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::fromLatin1(name));
  Place(box, l, t, w, h);
  return box;
}

QComboBox* Main_Window::Add_List(QWidget* parent, const char* name, int l, int t, int w, int h) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(false);
  list->setFont(Terminal_Font());
  Place(list, l, t, w, h);
  return list;
}

template <typename F>
void Main_Window::On_Click(QPushButton* button, F&& handler) {
  // program_ is read at each click and not when connecting, because the buttons are built in the
  // constructor, before Attach can have been called. Once the program has ended, a click does
  // nothing.
  connect(button, &QPushButton::clicked, this, [this, handler] {
    if (program_ && !ended_) handler(*program_);
  });
}

// Builds the first screen. Where places overlap, the order of creation matters: a widget created
// later lies above its earlier siblings.
void Main_Window::Build_First() {
  Frame3D* f = frames_[Screen::First];

  auto* emblem = new QLabel(f);
  emblem->setObjectName(QStringLiteral("IM_32"));
  emblem->setPixmap(QPixmap(QStringLiteral(":/korvend/emblem.xpm")));
  emblem->setScaledContents(true);
  Place(emblem, 120, 0, 435, 375);

  QLabel* heading = Add_Label(f, "Label2", QStringLiteral("現在の設定"), 1800, 540, 1455, 255);
  Set_Text_Colour(heading, kBlue);
  const char* caption_names[] = {"Label3_0", "Label3_1", "Label3_2"};
  const QString captions[] = {QStringLiteral("通信方式："), QStringLiteral("ｼﾘｱﾙﾎﾟｰﾄ："),
                              QStringLiteral("通信速度：")};
  const Control summary[] = {Control::lbl_env1_0, Control::lbl_env1_1, Control::lbl_env1_2};
  const char* summary_names[] = {"lbl_env1_0", "lbl_env1_1", "lbl_env1_2"};
  // Three rows, 300 twips apart, at 840, 1140 and 1440. The values start empty and get their text
  // through Set_Caption.
  for (int i = 0; i < 3; ++i) {
    QLabel* caption = Add_Label(f, caption_names[i], captions[i], 420, 840 + 300 * i, 1335, 255);
    caption->setFont(Terminal_Font());
    // Must come after setFont, since the size is measured with the label's own font.
    Fit_Size(caption);
    QLabel* value = Add_Label(f, summary_names[i], QString(), 1800, 840 + 300 * i, 1875, 255);
    Set_Text_Colour(value, kBlue);
    Add(summary[i], value);
  }
  auto* file_line = new Wrap_Label(f);
  file_line->setObjectName(QStringLiteral("lbl_env1_3"));
  file_line->setFont(Gothic_Font());
  Place(file_line, 420, 1800, 4995, 1035);
  Add(Control::lbl_env1_3, file_line);
  // The line after a transfer that succeeded takes the file line's last
  // line while it shows (Set_Visible); the program then fits the file line
  // anew.
  QLabel* result = Add_Label(f, "lbl_result", QString(), 420, kResult_Top, 4995, 255);
  Set_Text_Colour(result, kBlue);
  result->hide();
  Add(Control::lbl_result, result);

  QPushButton* cmd_mode = Add_Button(f, "cmd_mode", QStringLiteral("設定変更(&E)"), 3600, 840, 1995, 435);
  Add(Control::cmd_mode, cmd_mode);
  On_Click(cmd_mode, [](Program& p) { p.cmd_mode_Click(); });

  QPushButton* cmd_text =
      Add_Button(f, "cmd_text", QStringLiteral("ﾃｷｽﾄﾃﾞｰﾀ変換(&T)"), 3600, 1320, 1995, 435);
  Add(Control::cmd_text, cmd_text);
  On_Click(cmd_text, [](Program& p) { p.cmd_text_Click(); });

  QCheckBox* delcr = Add_Check(f, "chk_delcr", QStringLiteral("del-cr"), 2580, 1440, 975, 270);
  delcr->setChecked(true);
  // The tip takes its byte count from kJoin_Limit, so a change of the constant shows here too.
  delcr->setToolTip(QStringLiteral("テキストデータ変換のとき、途中で折り返された行を次の行とつなぎます。"
                                   "%1バイト以上あって「。」「｡」「．」「.」で終わらない行が、次の行と1行になります")
                        .arg(kJoin_Limit));
  Add(Control::chk_delcr, delcr);

  auto* p_text = new Panel3D(f);
  p_text->setObjectName(QStringLiteral("p_text"));
  // The panel covers 2280 to 2775, inside the file line's 1800 to 2835. It therefore starts hidden
  // and lies above the file line when shown.
  Place(p_text, 480, 2280, 4875, 495);
  p_text->Set_Caption_Area(QRect(0, 0, Px(1380), Px(495)));
  p_text->hide();
  Add(Control::p_text, p_text);
  // A child of p_text, so it shows and hides with the panel. It begins at 1380, where the panel's
  // caption area ends.
  auto* p_guage_text = new Flood_Bar(p_text);
  p_guage_text->setObjectName(QStringLiteral("p_guage_text"));
  Place(p_guage_text, 1380, 60, 3435, 375);
  Add(Control::p_guage_text, p_guage_text);

  QPushButton* help0 = Add_Button(f, "help_0", QStringLiteral("ﾍﾙﾌﾟ(&H)"), 180, 2880, 1275, 495);
  Add(Control::help_0, help0);
  On_Click(help0, [](Program& p) { p.help_Click(0); });

  QPushButton* send = Add_Button(f, "cmd_trans_1", QStringLiteral("送信開始(&G)"), 1920, 2880, 1935, 495);
  Add(Control::cmd_trans_1, send);
  On_Click(send, [](Program& p) { p.cmd_trans_Click(1); });

  QPushButton* close = Add_Button(f, "cmd_trans_0", QStringLiteral("閉じる"), 4320, 2880, 1275, 495);
  Add(Control::cmd_trans_0, close);
  On_Click(close, [](Program& p) { p.cmd_trans_Click(0); });

  // The preview: a button in the free place above 設定変更, outside the tab
  // order (which stays as it always was), and F5 for the keyboard.
  QPushButton* preview = Add_Button(f, "cmd_preview", QStringLiteral("プレビュー(&P)"), 3600, 360, 1995, 435);
  preview->setFocusPolicy(Qt::NoFocus);
  preview->setAutoDefault(false);
  preview->setToolTip(QStringLiteral("送信する内容をザウルスでの表の形で表示します (F5)"));
  Add(Control::cmd_preview, preview);
  On_Click(preview, [](Program& p) { p.cmd_preview_Click(); });
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // A shortcut works in the whole window, so the button's own visibility is what limits F5 to the
  // first screen. Going through click() also keeps the checks made in On_Click.
  connect(f5, &QShortcut::activated, preview, [preview] {
    if (preview->isVisible() && preview->isEnabled()) preview->click();
  });

  // Besides the Tab key, this order serves Focus_First_Of: the first entry that can be used gets
  // the focus when the screen appears, here the send button.
  tab_orders_[Screen::First] = {send, cmd_mode, help0, close, cmd_text, delcr};
}

void Main_Window::Build_Env() {
  Frame3D* f = frames_[Screen::Env];

  Add_Label(f, "Label1_2", QStringLiteral("通信方式"), 900, 360, 1335, 255);
  QComboBox* mode = Add_List(f, "cmb_mode", 2880, 240, 2775, 390);
  Add(Control::cmb_mode, mode);
  // activated is sent only when the user chooses an item, not when Select or Fill_List changes the
  // list, so the program does not hear its own changes back.
  connect(mode, &QComboBox::activated, this, [this] {
    if (program_ && !ended_) program_->cmb_mode_Click();
  });

  Add_Label(f, "Label1_1", QStringLiteral("通信に使うｼﾘｱﾙﾎﾟｰﾄ"), 900, 780, 2295, 255);
  QComboBox* port = Add_List(f, "cmb_port", 3960, 660, 1695, 390);
  Add(Control::cmb_port, port);
  // The items name their devices: the open list is as wide as its longest,
  // and the closed list, which cuts the device's name, shows it whole as its
  // tip.
  port->view()->setMinimumWidth(Px(3600));
  // Unlike activated, this signal also comes when the program changes the selection, so the tip
  // stays right in both cases.
  connect(port, &QComboBox::currentTextChanged, port, [port](const QString& text) { port->setToolTip(text); });
  // Assigning a device to the selected port: the small button in the gap
  // before the list, outside the tab order (which stays as it always was),
  // and the same on the list's context menu for the keyboard.
  QPushButton* assign = Add_Button(f, "cmd_port", QStringLiteral("…"), 3540, 660, 390, 390);
  assign->setFocusPolicy(Qt::NoFocus);
  assign->setAutoDefault(false);
  assign->setToolTip(QStringLiteral("選んだポートで使う機器を割り当てます"));
  Add(Control::cmd_port, assign);
  On_Click(assign, [](Program& p) { p.cmd_port_Click(); });
  port->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* assign_action = new QAction(QStringLiteral("機器の割り当て(&A)…"), port);
  port->addAction(assign_action);
  // The action does not pass through On_Click, so it has to make the same checks itself.
  connect(assign_action, &QAction::triggered, this, [this] {
    if (program_ && !ended_) program_->cmd_port_Click();
  });

  Add(Control::lbl_speed, Add_Label(f, "lbl_speed", QStringLiteral("通信速度"), 2160, 1140, 1035, 255));
  QComboBox* speed = Add_List(f, "cmb_speed", 3960, 1080, 1695, 390);
  Add(Control::cmb_speed, speed);

  // This notice runs from 900 to 4815 on the line of lbl_speed and cmb_speed and so overlaps both.
  // It starts hidden, and whoever shows it has to hide those two.
  QLabel* opt =
      Add_Label(f, "lbl_mode_opt", QStringLiteral("光通信の時は通信速度は9600固定"), 900, 1140, 3915, 315);
  Set_Text_Colour(opt, kRed);
  opt->hide();
  Add(Control::lbl_mode_opt, opt);

  QCheckBox* ir = Add_Check(f, "chk_ir", QStringLiteral("IRｺﾏﾝﾀﾞ利用"), 900, 1440, 1695, 270);
  Set_Text_Colour(ir, kRed);
  ir->hide();
  Add(Control::chk_ir, ir);

  auto* file = new QLineEdit(f);
  file->setObjectName(QStringLiteral("txt_File"));
  file->setFont(Gothic_Font());
  Place(file, 180, 1740, 3375, 375);
  Add(Control::txt_File, file);

  QPushButton* choose = Add_Button(f, "cmd_file", QStringLiteral("転送ﾌｧｲﾙ選択(&F)"), 3660, 1740, 1995, 375);
  Add(Control::cmd_file, choose);
  On_Click(choose, [](Program& p) { p.cmd_file_Click(); });

  QCheckBox* fixed = Add_Check(f, "chk_file", QStringLiteral("ﾌｧｲﾙ名固定"), 180, 2160, 2055, 315);
  Add(Control::chk_file, fixed);

  QCheckBox* csv = Add_Check(f, "chk_csv", QStringLiteral("CSV形式ﾌｧｲﾙ"), 1800, 2160, 1875, 270);
  Add(Control::chk_csv, csv);
  // clicked reports only the user's clicks. Set_Checked goes through setChecked, which does not
  // send it, so setting the box from the program calls no handler.
  connect(csv, &QCheckBox::clicked, this, [this] {
    if (program_ && !ended_) program_->chk_csv_Click();
  });

  QCheckBox* title_fixed = Add_Check(f, "chk_title", QStringLiteral("ﾋﾞｭｰｱﾀｲﾄﾙ固定"), 3720, 2160, 1995, 270);
  title_fixed->hide();
  Add(Control::chk_title, title_fixed);
  connect(title_fixed, &QCheckBox::clicked, this, [this] {
    if (program_ && !ended_) program_->chk_title_Click();
  });

  Add_Label(f, "Label8", QStringLiteral("ﾀｲﾄﾙ名"), 180, 2520, 915, 255);
  auto* title = new Byte_Limited_Edit(18, f);
  title->setObjectName(QStringLiteral("txt_title"));
  Place(title, 1020, 2460, 4635, 405);
  title->hide();
  Add(Control::txt_title, title);

  QPushButton* help1 = Add_Button(f, "help_1", QStringLiteral("ﾍﾙﾌﾟ(&H)"), 180, 2940, 1275, 495);
  Add(Control::help_1, help1);
  On_Click(help1, [](Program& p) { p.help_Click(1); });

  QPushButton* save = Add_Button(f, "cmd_save_0", QStringLiteral("設定保存(&S)"), 1920, 2940, 1995, 495);
  Add(Control::cmd_save_0, save);
  On_Click(save, [](Program& p) { p.cmd_save_Click(0); });

  QPushButton* cancel = Add_Button(f, "cmd_save_1", QStringLiteral("ｷｬﾝｾﾙ"), 4380, 2940, 1275, 495);
  Add(Control::cmd_save_1, cancel);
  On_Click(cancel, [](Program& p) { p.cmd_save_Click(1); });

  // Some of these controls start hidden. They keep their place in the order, and Focus_First_Of
  // passes over them while they are hidden.
  tab_orders_[Screen::Env] = {mode,  port,        speed, ir,     file,  choose, fixed,
                              title, title_fixed, save,  cancel, help1, csv};
}

void Main_Window::Build_Send() {
  Frame3D* f = frames_[Screen::Send];

  auto* send_lamp = new Lamp(f);
  send_lamp->setObjectName(QStringLiteral("s_send"));
  Place(send_lamp, 4980, 240, 255, 195);
  Add(Control::s_send, send_lamp);
  auto* receive_lamp = new Lamp(f);
  receive_lamp->setObjectName(QStringLiteral("s_receive"));
  Place(receive_lamp, 5340, 240, 195, 195);
  Add(Control::s_receive, receive_lamp);

  auto* gauge = new Flood_Bar(f);
  gauge->setObjectName(QStringLiteral("p_guage"));
  Place(gauge, 240, 540, 5355, 915);
  Add(Control::p_guage, gauge);
  // A child of the gauge, so its place counts from the gauge's corner: 600 plus 315 is 915, the
  // bottom strip of the bar.
  QLabel* status = Add_Label(gauge, "lbl_status", QStringLiteral("ザウルスを光通信で受信状態にして下さい"),
                             60, 600, 5235, 315);
  status->setAlignment(Qt::AlignCenter);
  Set_Text_Colour(status, kRed);
  status->hide();
  Add(Control::lbl_status, status);

  auto* counter = new Panel3D(f);
  counter->setObjectName(QStringLiteral("Panel3D1"));
  Place(counter, 1680, 1500, 3915, 495);
  Add_Label(counter, "Label7", QStringLiteral("送信済"), 60, 120, 795, 255);
  // The two counts, up to 4294967295, each whole in its field.
  const auto add_count = [&](const char* name, int left) {
    // The fields run from 900 to 1755 and from 1980 to 2835, with the slash at 1800 between them
    // and the unit at 2940. Widening one means moving its neighbours.
    auto* count = new Counter_Label(counter);
    count->setObjectName(QString::fromLatin1(name));
    count->setTextFormat(Qt::PlainText);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Place(count, left, 120, 855, 255);
    return count;
  };
  QLabel* sent = add_count("lbl_send", 900);
  Set_Text_Colour(sent, kBlue);
  Add(Control::lbl_send, sent);
  Add_Label(counter, "Label5", QStringLiteral("/"), 1800, 120, 135, 315);
  Add(Control::lbl_size, add_count("lbl_size", 1980));
  Add_Label(counter, "Label4", QStringLiteral("ﾊﾞｲﾄ"), 2940, 120, 555, 315);

  // The line of time, where lbl_ir shows while the IR commander is set up.
  QLabel* time = Add_Label(f, "lbl_time", QString(), 240, 2100, 5355, 255);
  time->setAlignment(Qt::AlignCenter);
  Add(Control::lbl_time, time);

  // Nothing here swaps this line with lbl_time, which has the same top. Showing one leaves the
  // other as it is, so the caller must hide or empty the other.
  QLabel* ir = Add_Label(f, "lbl_ir", QStringLiteral("ＩＲコマンダー初期化中"), 180, 2100, 5415, 255);
  ir->setAlignment(Qt::AlignCenter);
  Set_Text_Colour(ir, kRed);
  ir->hide();
  Add(Control::lbl_ir, ir);

  QPushButton* cancel = Add_Button(f, "cmd_cancel", QStringLiteral("送信中止"), 1680, 2460, 2235, 795);
  // Enter does not stop a transfer: a second Enter on the send button would
  // otherwise land here, on the only control of the send screen. Esc, a click
  // and the space bar stop it.
  cancel->setAutoDefault(false);
  Add(Control::cmd_cancel, cancel);
  On_Click(cancel, [](Program& p) { p.cmd_cancel_Click(); });

  tab_orders_[Screen::Send] = {cancel};
}

// Gives null for a control that was never added. The setters then do nothing, and the getters
// return an empty text, false or -1.
QWidget* Main_Window::Widget(Control control) const {
  const auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : it->second;
}

Frame3D* Main_Window::Frame(Screen screen) const { return frames_.at(screen); }

// isHidden asks for the frame's own state. The answer therefore holds while the window itself is
// not shown, when isVisible would be false for every frame.
std::optional<Screen> Main_Window::Visible_Screen() const {
  for (const auto& [screen, frame] : frames_) {
    if (!frame->isHidden()) return screen;
  }
  return std::nullopt;
}

void Main_Window::Show_Screen(Screen screen) {
  Frame3D* target = frames_.at(screen);
  target->move(0, 0);
  // Shown before the others are hidden: when the widget with the focus is hidden, Qt looks for
  // another one to move the focus to, and the target's controls can then be found.
  target->show();
  for (auto& [other, frame] : frames_) {
    if (other != screen) frame->hide();
  }
  QWidget* focus = focusWidget();
  // A focus that is already on a control of the target screen is kept. Otherwise it would stay on
  // a hidden screen and key presses would miss the controls in view.
  if (!focus || !target->isAncestorOf(focus) || focus->isHidden()) Focus_First_Of(screen);
  Show_Focus_Mark();
}

void Main_Window::Show_Focus_Mark() {
  // Qt draws the focus mark only once the keyboard has moved the focus; the
  // window is worked with the keyboard (Enter, Esc, access keys), so the
  // control with the focus shows it from the first screen on.
  setAttribute(Qt::WA_KeyboardFocusChange, true);
  // Setting the attribute repaints nothing, so the control with the focus is asked to draw itself
  // again.
  if (QWidget* focus = focusWidget()) focus->update();
}

void Main_Window::Focus_First_Of(Screen screen) {
  // If every control is hidden or disabled, the focus stays where it was.
  for (QWidget* w : tab_orders_[screen]) {
    if (!w->isHidden() && w->isEnabled()) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// Clears the old button first, so at most one is marked. In a plain QWidget, unlike a QDialog,
// setDefault does not bring Enter from other controls to the button; keyPressEvent does that with
// default_. No value, or a control that is not a push button, leaves the window without a default.
void Main_Window::Set_Default_Button(std::optional<Control> button) {
  if (default_) default_->setDefault(false);
  default_ = button ? qobject_cast<QPushButton*>(Widget(*button)) : nullptr;
  if (default_) default_->setDefault(true);
}

void Main_Window::Set_Cancel_Button(Control button) { cancel_ = qobject_cast<QPushButton*>(Widget(button)); }

void Main_Window::Set_Visible(Control control, bool visible) {
  if (QWidget* w = Widget(control)) w->setVisible(visible);
  // While lbl_result shows, the file line is cut from 1035 to 780 twips (2580 - 1800) so that the
  // two do not overlap. Hiding it gives the full height back. Only the place changes here; the
  // text has to be set again to suit it.
  if (control == Control::lbl_result)
    Place(Widget(Control::lbl_env1_3), 420, 1800, 4995, visible ? kResult_Top - 1800 : 1035);
}

void Main_Window::Set_Enabled(Control control, bool enabled) {
  if (QWidget* w = Widget(control)) w->setEnabled(enabled);
}

void Main_Window::Set_Focus(Control control) {
  if (QWidget* w = Widget(control)) w->setFocus(Qt::OtherFocusReason);
  Show_Focus_Mark();
}

void Main_Window::Set_Caption(Control control, const std::string& text) {
  Show_Caption(control, From_Cp932(text));
}

void Main_Window::Set_Path_Caption(Control control, const std::string& text, const std::string& path,
                                   const std::string& tail) {
  const QString head = From_Cp932(text);
  const QString shown_path = Path_Screen_Text(path);
  const QString after = From_Cp932(tail);
  if (auto* wrap = As<Wrap_Label>(control)) {
    const QString fitted = wrap->Fit_Path(head, shown_path, after);
    // The second argument is where the tail starts, or -1 without one. It is counted from the end
    // because the fitted text may differ in length from the parts given: 40 characters with a tail
    // of 6 give 34. This relies on Fit_Path leaving the tail whole at the end.
    wrap->setText(fitted, after.isEmpty() ? -1 : fitted.size() - after.size());
    return;
  }
  Show_Caption(control, head + shown_path + after);
}

// Handles labels, wrapping labels and panels. For any other widget, such as a button, or for null,
// the caption is not changed.
void Main_Window::Show_Caption(Control control, const QString& shown) {
  QWidget* w = Widget(control);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(shown);
  } else if (auto* wrap = qobject_cast<Wrap_Label*>(w)) {
    wrap->setText(shown);
  } else if (auto* panel = qobject_cast<Panel3D*>(w)) {
    panel->Set_Caption(shown);
  }
}

void Main_Window::Fill_List(Control list, const std::vector<std::string>& items) {
  auto* combo = As<QComboBox>(list);
  if (!combo) return;
  combo->clear();
  for (const std::string& item : items) {
    // The original bytes are kept as the item's data, and Selected_Text returns those. The program
    // thus gets back exactly what it put in, even where the conversion to screen text cannot be
    // reversed.
    combo->addItem(From_Cp932(item), QByteArray(item.data(), static_cast<qsizetype>(item.size())));
  }
  // A combo box selects its first item by itself when items are added to an empty list, so the
  // selection is cleared again. The caller must follow with Select if an item is to be chosen.
  combo->setCurrentIndex(-1);
}

void Main_Window::Select(Control list, int index) {
  // An index past the end selects nothing: with 3 items, 2 is taken and 3 becomes -1.
  if (auto* combo = As<QComboBox>(list)) combo->setCurrentIndex(index < combo->count() ? index : -1);
}

int Main_Window::Selected(Control list) const {
  const auto* combo = As<QComboBox>(list);
  return combo ? combo->currentIndex() : -1;
}

std::string Main_Window::Selected_Text(Control list) const {
  const auto* combo = As<QComboBox>(list);
  if (!combo || combo->currentIndex() < 0) return {};
  const QByteArray bytes = combo->currentData().toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool Main_Window::Checked(Control box) const {
  const auto* check = As<QCheckBox>(box);
  return check && check->isChecked();
}

void Main_Window::Set_Checked(Control box, bool ticked) {
  if (auto* check = As<QCheckBox>(box)) check->setChecked(ticked);
}

std::string Main_Window::Text(Control box) const {
  const auto* edit = As<QLineEdit>(box);
  if (!edit) return {};
  if (box != Control::txt_File) return To_Cp932(edit->text());
  // While the box still shows what Set_Text put there, the stored bytes are returned untouched.
  // Only an edited text is converted back to a path.
  return edit->text() == file_path_shown_ ? file_path_ : Path_Of_Screen_Text(edit->text());
}

void Main_Window::Set_Text(Control box, const std::string& text) {
  if (auto* edit = As<QLineEdit>(box)) {
    if (box != Control::txt_File) {
      edit->setText(From_Cp932(text));
      return;
    }
    // The path and its shown form must change together, since Text compares the box with the one
    // to decide whether to return the other.
    file_path_ = text;
    file_path_shown_ = Path_Screen_Text(text);
    edit->setText(file_path_shown_);
  }
}

void Main_Window::Set_Percent(Control bar, int percent) {
  if (auto* flood = As<Flood_Bar>(bar)) flood->Set_Percent(percent);
}

void Main_Window::Set_Lamp(Control lamp, bool lit) {
  if (auto* l = As<Lamp>(lamp)) l->Set_Lit(lit);
}

void Main_Window::Centre() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  // The whole screen counts, including any task bar, and the window is measured with its frame.
  // Adding the screen's left and top keeps the window on its own screen where there are several.
  const QRect area = s->geometry();
  const QSize outer = frameGeometry().size();
  move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void Main_Window::Show_Window() {
  show();
  raise();
  activateWindow();
  Show_Focus_Mark();
}

void Main_Window::Process_Events() { QCoreApplication::processEvents(); }

void Main_Window::Idle(int max_ms) { Qt_Idle(max_ms); }

void Main_Window::Show_Preview(const Preview_Subject& subject) {
  // Previews delete themselves when closed and leave null pointers behind. These are dropped here,
  // so the list does not grow with each preview opened.
  std::erase_if(previews_, [](const QPointer<QWidget>& p) { return p.isNull(); });
  Preview_Window* preview = Open_Preview_Window(subject, preview_clock_, this);
  preview->setAttribute(Qt::WA_DeleteOnClose);
  // A reading picked there is the file's from now on: the file line names it.
  connect(preview, &QObject::destroyed, this, [this] {
    // The file line is left alone while the program is busy, and the program is not called at all
    // once it has ended.
    if (program_ && !ended_ && program_->Busy() == Activity::Idle) program_->Show_File_Line();
  });
  previews_.emplace_back(preview);
  preview->show();
  preview->raise();
  preview->activateWindow();
}

void Main_Window::Show_Help(int context) { help_->Show_Topic(context); }

void Main_Window::Close_Help() { help_->close(); }

void Main_Window::End_Program(int exit_code) {
  // Only the first call counts; a later one changes neither the exit code nor calls the handler
  // again. ended_ is set before anything is closed, so events caused by the closing no longer
  // reach the program.
  if (ended_) return;
  ended_ = true;
  exit_code_ = exit_code;
  help_->close();
  hide();
  if (end_handler_) end_handler_(exit_code);
}

// Gets only the keys that the focused control did not use: a focused button with autoDefault takes
// Enter itself. The keypad flag is masked out so that the keypad's Enter counts as plain, while
// Ctrl+Enter does not. If the button is missing, hidden or disabled, the key goes on to QWidget.
void Main_Window::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (default_ && default_->isVisible() && default_->isEnabled()) {
      default_->click();
      return;
    }
  } else if (plain && event->key() == Qt::Key_Escape) {
    if (cancel_ && cancel_->isVisible() && cancel_->isEnabled()) {
      cancel_->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void Main_Window::changeEvent(QEvent* event) {
  // Showing and activating the window forget that the focus mark is shown.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Show_Focus_Mark();
  QWidget::changeEvent(event);
}

void Main_Window::Bring_To_Front() {
  // Raising a window does not restore it from the minimised state, so this comes first.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// The enter, move and drop handlers all ask here, so what the pointer promises and what a drop
// does follow the same rule.
std::optional<std::string> Main_Window::Droppable_File(const QMimeData* data) const {
  if (!program_ || ended_ || program_->Busy() != Activity::Idle || Visible_Screen() != Screen::First ||
      !data || !data->hasUrls())
    return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString local = url.toLocalFile();
    // Qt writes paths with forward slashes. They are turned into the platform's own before the
    // conversion to the program's path bytes, so on Windows C:/data/a.csv becomes C:\data\a.csv.
    if (QFileInfo(local).isFile()) return Path_Of_Screen_Text(QDir::toNativeSeparators(local));
  }
  return std::nullopt;
}

void Main_Window::dragEnterEvent(QDragEnterEvent* event) {
  if (Droppable_File(event->mimeData())) event->acceptProposedAction();
}

void Main_Window::dragMoveEvent(QDragMoveEvent* event) {
  // Asked again at each move, because the program may become busy while the drag is under way.
  if (Droppable_File(event->mimeData())) event->acceptProposedAction();
}

void Main_Window::dropEvent(QDropEvent* event) {
  const auto file = Droppable_File(event->mimeData());
  // program_ needs no test of its own: Droppable_File returns a file only when a program is
  // attached. If the program does not take the file, the drop stays unaccepted.
  if (!file || !program_->Take_File(*file)) return;
  event->acceptProposedAction();
  activateWindow();
}

void Main_Window::closeEvent(QCloseEvent* event) {
  // Form_Close decides whether the window may close now. Without a program, or once it has ended,
  // the request is accepted without asking.
  if (program_ && !ended_ && !program_->Form_Close()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace korvend::ui
