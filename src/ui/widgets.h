// The window's own small controls: the 3-D frame and panel, the flood bar,
// the lamp, the wrapping label and the byte-limited text box. Each paints
// itself, so it looks the same on every platform style.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>

namespace korvend::ui {

// A 3-D frame with a caption on its top edge (a screen of the window). The
// caption is drawn as given, leading blanks included, in a fixed-pitch face
// so that a blank is as wide as half a full-width character, as the blanks
// that move a caption to the right are meant.
class Frame3D : public QFrame {
  Q_OBJECT
 public:
  Frame3D(const QString& caption, const QFont& caption_font, QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  QFont Caption_Font() const { return caption_font_; }
  // Where the caption is drawn, in the frame's coordinates.
  QRect Caption_Rect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  QFont caption_font_;
};

// A raised grey 3-D panel, optionally with a caption drawn centred in
// `caption_area` (the whole panel unless set).
class Panel3D : public QFrame {
  Q_OBJECT
 public:
  explicit Panel3D(QWidget* parent = nullptr);
  void Set_Caption(const QString& caption);
  QString Caption() const { return caption_; }
  void Set_Caption_Area(const QRect& area);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  QRect caption_area_;
};

// A sunken bar that fills from the left with a whole percentage 0..100 and
// shows the percentage in its middle.
class Flood_Bar : public QFrame {
  Q_OBJECT
 public:
  explicit Flood_Bar(QWidget* parent = nullptr);
  // Values outside 0..100 are held at the nearer end.
  void Set_Percent(int percent);
  int Percent() const { return percent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_ = 0;
};

// A filled circle: red while idle, cyan while lit.
class Lamp : public QWidget {
  Q_OBJECT
 public:
  static inline const QColor kIdle{255, 0, 0};
  static inline const QColor kLit{0, 255, 255};

  explicit Lamp(QWidget* parent = nullptr);
  void Set_Lit(bool lit);
  bool Lit() const { return lit_; }
  QColor Colour() const { return lit_ ? kLit : kIdle; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool lit_ = false;
};

// A label of several lines that wraps at word boundaries, and inside a word
// (a long path) where a word does not fit the width.
class Wrap_Label : public QFrame {
  Q_OBJECT
 public:
  explicit Wrap_Label(QWidget* parent = nullptr);
  // The text from `unbroken_from` on (a sheet's mark) is not broken inside
  // where one line holds it; -1: anywhere.
  void setText(const QString& text, qsizetype unbroken_from = -1);
  QString text() const { return text_; }
  // The number of lines the text takes at the current width.
  int Line_Count() const;
  // The lines as they are drawn.
  QStringList Shown_Lines() const;
  // True when `text` takes no more lines than the label's height holds.
  bool Fits(const QString& text, qsizetype unbroken_from = -1) const;
  // `head` + `path` + `tail` as the label can show it, the tail unbroken:
  // whole when it fits, else with the path shortened in its middle to "…"
  // and as much of its start and more of its end (the file's name) as
  // fits; `head` and `tail` are kept whole.
  QString Fit_Path(const QString& head, const QString& path, const QString& tail) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  template <typename F>
  int Lay_Out(const QString& text, qsizetype unbroken_from, F&& each_line) const;
  QString text_;
  qsizetype unbroken_from_ = -1;
};

// A label for a byte count of up to ten digits in a field made for fewer:
// the text in the label's font while it fits, else in the largest smaller
// size that fits, so that a count is never cut. Drawn with the label's
// alignment.
class Counter_Label : public QLabel {
  Q_OBJECT
 public:
  explicit Counter_Label(QWidget* parent = nullptr) : QLabel(parent) {}
  // The font the text is drawn in.
  QFont Shown_Font() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A text box that holds at most `max_bytes` bytes of CP932, counted as they
// will be stored. Input that would pass the limit is cut (typed, pasted or
// committed by an input method alike); characters that CP932 cannot hold are
// refused.
class Byte_Limited_Edit : public QLineEdit {
  Q_OBJECT
 public:
  Byte_Limited_Edit(int max_bytes, QWidget* parent = nullptr);
  int Max_Bytes() const { return max_bytes_; }

 private:
  void Enforce();
  int max_bytes_;
  QString last_good_;
};

}  // namespace korvend::ui
