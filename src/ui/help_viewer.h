// The program's help viewer and its help file.
//
// The help file korvend.hlp is compiled into the program. It is UTF-8 text
// of topics; a topic starts with a line "@<context number> <title>", and the
// lines up to the next topic are its text: an empty line ends a paragraph, a
// line starting with "・" is an item of a list. Lines starting with ";" are
// comments.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QTextBrowser;

namespace korvend::ui {

struct Help_Topic {
  int context = 0;
  QString title;
  QString html;  // the topic's text as HTML
};

std::vector<Help_Topic> Parse_Help(const QString& text);

// The help file as compiled into the program.
QString Help_File_Text();

// Where a window of size `wanted` (plus `decoration`, its frame) opens beside
// a window whose frame is `owner` on a screen area `screen`, so that both
// stay visible: at the right, else the left, else below, else above, with a
// small gap, the first side that holds it. When none does, the side with the
// most room, and the window made smaller to fit it; only when no side has
// even a small window's room does it lie over the owner, held on the screen.
// Returns the window's geometry (without its frame).
QRect Beside_Owner(const QRect& owner, const QSize& wanted, const QMargins& decoration, const QRect& screen);

// A window that shows one topic of the help file at a time. It belongs to the
// main window and closes with it.
class Help_Viewer : public QWidget {
  Q_OBJECT
 public:
  explicit Help_Viewer(QWidget* owner);
  // Shows the topic with the given context number (a note when the help file
  // has none) and brings the viewer to the front. The first time it opens
  // beside the main window (Beside_Owner).
  void Show_Topic(int context);
  // The context number shown, 0 when none.
  int Current_Context() const { return current_; }
  QString Current_Html() const;

 private:
  std::vector<Help_Topic> topics_;
  QTextBrowser* browser_;
  int current_ = 0;
  bool placed_ = false;
};

}  // namespace korvend::ui
