/*
 * Parses the built-in help text into topics once, when the viewer is constructed, and afterwards
 * looks them up by context number. Parse_Help cuts the text at its topic lines and hands each body
 * to Paragraph_Html, which escapes it, so Show_Topic can join the stored HTML as it stands. The
 * first showing also places the window through Beside_Owner. A click on a link comes back to
 * Show_Topic with the number from the link's fragment.
 */
#include "ui/help_viewer.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/program_title.h"

namespace korvend::ui {
namespace {

// At most one of `text` and `items` is filled at a time: a line of one kind first flushes the
// other, which keeps the source's order. The lines "A", "B", "・C" give one paragraph "AB" and then
// a list with the item "C".
QString Paragraph_Html(const QStringList& lines) {
  QString html;
  QStringList text;
  QStringList items;
  auto flush_text = [&] {
    if (!text.isEmpty()) html += "<p>" + text.join(QString()) + "</p>";
    text.clear();
  };
  auto flush_items = [&] {
    if (items.isEmpty()) return;
    html += "<ul>";
    for (const QString& item : items) html += "<li>" + item + "</li>";
    html += "</ul>";
    items.clear();
  };
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
      flush_text();
      flush_items();
    } else if (line.startsWith(QChar(0x30FB))) {  // ・
      flush_text();
      items << line.mid(1).toHtmlEscaped();
    } else {
      flush_items();
      text << line.toHtmlEscaped();
    }
  }
  flush_text();
  flush_items();
  return html;
}

}  // namespace

std::vector<Help_Topic> Parse_Help(const QString& text) {
  std::vector<Help_Topic> topics;
  QStringList body;
  // Closes the topic pushed last, so it must run before the next push and once more after the
  // loop. Lines ahead of the first topic are dropped here.
  auto finish = [&] {
    if (!topics.empty()) topics.back().html = Paragraph_Html(body);
    body.clear();
  };
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    // Skipped outright, so a comment line does not end a paragraph as an empty line would.
    if (line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('@'))) {
      const qsizetype space = line.indexOf(QLatin1Char(' '));
      bool ok = false;
      // In "@12 Title" the space is at 3, and two characters from 1 give "12". Without a space, -1
      // takes the rest of the line.
      const int context = line.mid(1, space < 0 ? -1 : space - 1).toInt(&ok);
      if (ok) {
        finish();
        topics.push_back({context, space < 0 ? QString() : line.mid(space + 1).trimmed(), QString()});
        continue;
      }
    }
    // A line with "@" but no number after it also lands here and stays text.
    body << line;
  }
  finish();
  return topics;
}

QString Help_File_Text() {
  QFile file(QStringLiteral(":/korvend/korvend.hlp"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QRect Beside_Owner(const QRect& owner, const QSize& wanted, const QMargins& decoration, const QRect& screen) {
  constexpr int kGap = 8;
  const QSize min_size(240, 150);
  const QSize frame_wanted = wanted.grownBy(decoration);

  // The room on each side: the whole screen's height or width beside the
  // owner.
  struct Side {
    QRect room;
  };
  // QRect's right() and bottom() are the last pixels inside, hence the 1. An owner 400 wide at x
  // 100 has right() 499, and the room at its right starts at 508.
  const Side sides[] = {
      {QRect(QPoint(owner.right() + 1 + kGap, screen.top()), screen.bottomRight())},
      {QRect(screen.topLeft(), QPoint(owner.left() - 1 - kGap, screen.bottom()))},
      {QRect(QPoint(screen.left(), owner.bottom() + 1 + kGap), screen.bottomRight())},
      {QRect(screen.topLeft(), QPoint(screen.right(), owner.top() - 1 - kGap))},
  };
  const auto fits = [](const QRect& room, const QSize& size) {
    return room.width() >= size.width() && room.height() >= size.height();
  };
  const Side* chosen = nullptr;
  for (const Side& side : sides) {
    if (fits(side.room, frame_wanted)) {
      chosen = &side;
      break;
    }
  }
  // Second pass: among the sides that hold at least the smallest window, the largest area wins,
  // and the earlier side on a tie.
  if (!chosen) {
    for (const Side& side : sides) {
      if (!fits(side.room, min_size.grownBy(decoration))) continue;
      const qint64 area = qint64(side.room.width()) * side.room.height();
      if (!chosen || area > qint64(chosen->room.width()) * chosen->room.height()) chosen = &side;
    }
  }
  const QRect room = chosen ? chosen->room : screen;
  const QSize size = frame_wanted.boundedTo(room.size());
  // Level with the owner's top (beside it) or left edge (above or below it),
  // held within the room.
  QPoint at = chosen == &sides[0]   ? QPoint(room.left(), owner.top())
              : chosen == &sides[1] ? QPoint(room.right() + 1 - size.width(), owner.top())
              : chosen == &sides[2] ? QPoint(owner.left(), room.top())
              : chosen == &sides[3] ? QPoint(owner.left(), room.bottom() + 1 - size.height())
                                    : QPoint(room.right() + 1 - size.width(), room.top());
  // The size was bounded to the room above, so the upper limit cannot fall below the lower one,
  // which std::clamp requires.
  at.setX(std::clamp(at.x(), room.left(), room.right() + 1 - size.width()));
  at.setY(std::clamp(at.y(), room.top(), room.bottom() + 1 - size.height()));
  return QRect(at, size).marginsRemoved(decoration);
}

Help_Viewer::Help_Viewer(QWidget* owner) : QWidget(owner, Qt::Window), topics_(Parse_Help(Help_File_Text())) {
  setWindowTitle(Help_Title());
  browser_ = new QTextBrowser(this);
  // The browser must not follow links itself: they are fragments such as "#3", whose number the
  // slot reads.
  browser_->setOpenLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(520, 420);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    bool ok = false;
    const int context = url.fragment().toInt(&ok);
    if (ok) Show_Topic(context);
  });
}

void Help_Viewer::Show_Topic(int context) {
  QString html;
  current_ = 0;
  // There is no early exit, so of two topics with the same number the later one is shown.
  for (const Help_Topic& topic : topics_) {
    if (topic.context != context) continue;
    current_ = context;
    html = "<h2>" + topic.title.toHtmlEscaped() + "</h2>" + topic.html;
  }
  if (current_ == 0) {
    html = QStringLiteral("<p>ヘルプファイル korvend.hlp にこの項目（%1）はありません。</p>").arg(context);
  }
  // Links to the other topics.
  QString links;
  for (const Help_Topic& topic : topics_) {
    if (topic.context == current_) continue;
    links +=
        QStringLiteral("<li><a href=\"#%1\">%2</a></li>").arg(topic.context).arg(topic.title.toHtmlEscaped());
  }
  if (!links.isEmpty()) html += QStringLiteral("<hr><p>ほかの項目</p><ul>") + links + "</ul>";
  browser_->setHtml(html);
  if (!placed_) {
    // The first time beside the main window, on its screen; the viewer's
    // frame is taken to be as wide as the main window's.
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (owner && screen) {
      const QRect outer = owner->frameGeometry();
      const QRect inner = owner->geometry();
      const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(),
                                outer.right() - inner.right(), outer.bottom() - inner.bottom());
      setGeometry(Beside_Owner(outer, size(), decoration, screen->availableGeometry()));
    }
    // From now on the viewer stays where the user has moved it.
    placed_ = true;
  }
  show();
  raise();
  activateWindow();
}

QString Help_Viewer::Current_Html() const { return browser_->toHtml(); }

}  // namespace korvend::ui
