/*
 * Paints the window's frames, panels, progress bar, lamp and labels by hand, and holds an edit
 * field to a byte limit in CP932. The setters only store a value and call update(); the painting
 * follows later from the stored fields. Wrap_Label measures, shortens and draws through one layout
 * routine, so that what is judged to fit is also what appears. The edit field corrects itself
 * after a change by comparing the text with the last one it accepted.
 */
#include "ui/widgets.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <string>

#include "ui/cp932.h"

namespace korvend::ui {
namespace {

const QColor kPanel_Grey(192, 192, 192);
const QColor kFlood(0, 0, 255);

// Draws `width` one-pixel rings, each inset by one from the last. Light on the top and left looks
// raised, dark there looks sunken. The bottom and right lines come second, so their colour takes
// the corners they share.
void Draw_Bevel(QPainter& p, QRect r, bool raised, int width) {
  const QColor light = Qt::white;
  const QColor dark(128, 128, 128);
  for (int i = 0; i < width; ++i) {
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace

Frame3D::Frame3D(const QString& caption, const QFont& caption_font, QWidget* parent)
    : QFrame(parent), caption_(caption), caption_font_(caption_font) {}

// Starts one average character in from the left and is one average character wider than the text,
// which leaves a gap before the frame line resumes.
QRect Frame3D::Caption_Rect() const {
  const QFontMetrics fm(caption_font_);
  return QRect(fm.averageCharWidth(), 0, fm.horizontalAdvance(caption_) + fm.averageCharWidth(), fm.height());
}

void Frame3D::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm(caption_font_);
  // Half the caption's height, so that the top line runs through the middle of the caption.
  const int line_y = fm.height() / 2;
  // An etched rectangle: a dark line with a light line inside it.
  const QRect outer = rect().adjusted(0, line_y, -2, -2);
  p.setPen(QColor(128, 128, 128));
  p.drawRect(outer);
  // The outline was cut by two pixels to leave room for this shifted copy: in a frame 100 pixels
  // wide the dark lines span 0 to 98, the light ones 1 to 99.
  p.setPen(Qt::white);
  p.drawRect(outer.translated(1, 1));
  if (!caption_.isEmpty()) {
    const QRect text_rect = Caption_Rect();
    p.setFont(caption_font_);
    // Erases the frame line behind the caption, so this must come after both rectangles and before
    // the text.
    p.fillRect(text_rect, palette().window());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
  }
}

Panel3D::Panel3D(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPanel_Grey);
  setPalette(pal);
}

void Panel3D::Set_Caption(const QString& caption) {
  caption_ = caption;
  update();
}

// `area` is in the panel's own coordinates; a null rectangle centres the caption over the whole
// panel again.
void Panel3D::Set_Caption_Area(const QRect& area) {
  caption_area_ = area;
  update();
}

void Panel3D::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Draw_Bevel(p, rect().adjusted(0, 0, -1, -1), true, 2);
  if (!caption_.isEmpty()) {
    p.setPen(palette().color(QPalette::WindowText));
    const QRect area = caption_area_.isNull() ? rect() : caption_area_;
    p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, caption_);
  }
}

Flood_Bar::Flood_Bar(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPanel_Grey);
  setPalette(pal);
}

void Flood_Bar::Set_Percent(int percent) {
  // The clamp keeps the fill inside the bar, since the painting takes its width straight from this
  // value.
  percent_ = std::clamp(percent, 0, 100);
  update();
}

void Flood_Bar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  Draw_Bevel(p, frame, true, 1);
  Draw_Bevel(p, frame.adjusted(2, 2, -2, -2), false, 1);
  const QRect inner = frame.adjusted(3, 3, -2, -2);
  // Rounds down: 67 percent of 150 pixels gives 100.
  const int fill_width = inner.width() * percent_ / 100;
  const QRect filled(inner.left(), inner.top(), fill_width, inner.height());
  p.fillRect(filled, kFlood);

  // The percentage: black on the grey, white on the flood colour.
  const QString label = QString::number(percent_) + QLatin1Char('%');
  p.setPen(Qt::black);
  p.drawText(inner, Qt::AlignCenter, label);
  // The same label is drawn again, clipped to the filled part, so a digit across the edge of the
  // fill is white on one side and black on the other.
  p.setClipRect(filled);
  p.setPen(Qt::white);
  p.drawText(inner, Qt::AlignCenter, label);
}

Lamp::Lamp(QWidget* parent) : QWidget(parent) {}

void Lamp::Set_Lit(bool lit) {
  lit_ = lit;
  update();
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel less than the shorter side leaves room for the outline: a 20 by 16 lamp gets a
  // circle of 15, placed at 2.5 and 0.5.
  const int d = std::min(width(), height()) - 1;
  const QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Colour());
  p.drawEllipse(circle);
}

Wrap_Label::Wrap_Label(QWidget* parent) : QFrame(parent) {}

// `unbroken_from` is the index of the first character to keep on one line with those after it; an
// index outside the text joins nothing.
void Wrap_Label::setText(const QString& text, qsizetype unbroken_from) {
  text_ = text;
  unbroken_from_ = unbroken_from;
  update();
}

namespace {

// `text` with word joiners (drawn as nothing) between the characters from
// `from` on, so that the line breaking keeps them together where it can.
QString Joined_From(const QString& text, qsizetype from) {
  if (from < 0 || from >= text.size()) return text;
  QString out = text.left(from);
  // Split by whole code points, so that no joiner lands inside a surrogate pair.
  const std::u32string rest = text.mid(from).toStdU32String();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // None before the first character: the line may still break just ahead of the joined part.
    if (i > 0) out += QChar(0x2060);
    out += QString::fromStdU32String(rest.substr(i, 1));
  }
  return out;
}

}  // namespace

// Breaks the text into lines at the label's present width and font, hands the finished layout to
// `each_line` and returns the number of lines. The layout is local, so the callback must not keep
// a reference to it.
template <typename F>
int Wrap_Label::Lay_Out(const QString& text, qsizetype unbroken_from, F&& each_line) const {
  QTextLayout layout(Joined_From(text, unbroken_from), font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const QFontMetrics fm(font());
  layout.beginLayout();
  int lines = 0;
  qreal y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    // An invalid line means that the text is used up.
    if (!line.isValid()) break;
    line.setLineWidth(width());
    line.setPosition(QPointF(0, y));
    y += fm.lineSpacing();
    ++lines;
  }
  layout.endLayout();
  each_line(layout);
  return lines;
}

int Wrap_Label::Line_Count() const {
  return Lay_Out(text_, unbroken_from_, [](QTextLayout&) {});
}

QStringList Wrap_Label::Shown_Lines() const {
  QStringList lines;
  Lay_Out(text_, unbroken_from_, [&lines](QTextLayout& layout) {
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      // Line positions count the joiners too, so they index the layout's text and not `text_`; the
      // joiners are taken out afterwards.
      lines << layout.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
    }
  });
  return lines;
}

bool Wrap_Label::Fits(const QString& text, qsizetype unbroken_from) const {
  const int lines = Lay_Out(text, unbroken_from, [](QTextLayout&) {});
  return lines * QFontMetrics(font()).lineSpacing() <= height();
}

// Returns the whole text if it fits, else searches by halves for the largest number of path
// characters that fits around an ellipsis. The head and the tail are never shortened. If even the
// bare ellipsis is too long, that text is returned all the same.
QString Wrap_Label::Fit_Path(const QString& head, const QString& path, const QString& tail) const {
  const auto fits = [&](const QString& text) { return Fits(text, text.size() - tail.size()); };
  const QString whole = head + path + tail;
  // An empty path has nothing to shorten, and would make the size minus one below wrap round.
  if (fits(whole) || path.isEmpty()) return whole;
  // By characters, never inside a surrogate pair; a third of what is kept
  // from the start, the rest from the end.
  const std::u32string chars = path.toStdU32String();
  const auto shortened = [&](std::size_t kept) {
    // Keeping 10 characters takes 3 from the start and 7 from the end.
    const std::size_t front = kept / 3;
    const std::size_t back = kept - front;
    return head + QString::fromStdU32String(chars.substr(0, front)) + QStringLiteral("…") +
           QString::fromStdU32String(chars.substr(chars.size() - back)) + tail;
  };
  std::size_t low = 0;                  // fits, or nothing shorter does
  std::size_t high = chars.size() - 1;  // the most that could be kept
  while (low < high) {
    // Rounded up so that `low` moves on: with 3 and 4 it tries 4, where rounding down would try 3
    // for ever.
    const std::size_t mid = (low + high + 1) / 2;
    if (fits(shortened(mid))) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return shortened(low);
}

void Wrap_Label::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  Lay_Out(text_, unbroken_from_, [&p](QTextLayout& layout) { layout.draw(&p, QPointF(0, 0)); });
}

// Shrinks a copy of the font in quarter points until the text fits, down to 4 points, where it may
// still be too wide. The label's own font stays as it is, so a shorter text is shown at full size
// again.
QFont Counter_Label::Shown_Font() const {
  QFont f = font();
  // A pixel of room on either side, for the glyphs' own overhang.
  const int room = contentsRect().width() - 2;
  // A font sized in pixels has no point size (-1); the steps then count from 9, the first one
  // setting 8.75.
  qreal size = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
  while (size > 4.0 && QFontMetrics(f).horizontalAdvance(text()) > room) {
    size -= 0.25;
    f.setPointSizeF(size);
  }
  return f;
}

void Counter_Label::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(Shown_Font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect().adjusted(1, 0, -1, 0), static_cast<int>(alignment()), text());
}

Byte_Limited_Edit::Byte_Limited_Edit(int max_bytes, QWidget* parent)
    : QLineEdit(parent), max_bytes_(max_bytes) {
  // textChanged also comes for pasted text and for setText, so those are held to the limit too.
  connect(this, &QLineEdit::textChanged, this, [this] { Enforce(); });
}

void Byte_Limited_Edit::Enforce() {
  const QString now = text();
  // Both conditions are needed: the text must exist in CP932 and stay within the byte limit.
  if (Fits_Cp932(now) && Cp932_Bytes(now) <= max_bytes_) {
    last_good_ = now;
    return;
  }
  // Keep what was there and as much of the new input as fits: the input is
  // the part between the common start and the common end of old and new.
  const QString& old = last_good_;
  qsizetype head = 0;
  while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
  // A common start that ends in half a surrogate pair gives that half back to the input.
  if (head > 0 && now[head - 1].isHighSurrogate()) --head;
  qsizetype tail = 0;
  // Leaving `head` out of both lengths stops the two common parts from overlapping: from "aa" to
  // "aaa" the head is 2, the tail 0 and the input one "a".
  while (tail < old.size() - head && tail < now.size() - head &&
         old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
    ++tail;
  }
  if (tail > 0 && now[now.size() - tail].isLowSurrogate()) --tail;
  const QString before = now.left(head);
  const QString after = now.right(tail);
  const QString input = now.mid(head, now.size() - head - tail);
  // With a limit of 10, "あいう" pasted into the middle of "ABCDEFGH" finds 10 - 4 - 4 = 2 bytes of
  // room, so "あ" stays and the cursor goes to 5.
  const int room = max_bytes_ - Cp932_Bytes(Fit_Cp932(before, max_bytes_)) - Cp932_Bytes(after);
  QString fixed;
  qsizetype cursor = 0;
  if (room >= 0 && Fits_Cp932(after)) {
    const QString kept = Fit_Cp932(input, room);
    fixed = Fit_Cp932(before, max_bytes_) + kept + after;
    cursor = before.size() + kept.size();
  } else {
    // Without usable room around the input, the text is fitted as a whole and the cursor goes to
    // its end.
    fixed = Fit_Cp932(now, max_bytes_);
    cursor = fixed.size();
  }
  last_good_ = fixed;
  setText(fixed);  // runs Enforce again, which accepts the fitted text
  // Comes after setText, which moves the cursor to the end.
  setCursorPosition(static_cast<int>(cursor));
}

}  // namespace korvend::ui
