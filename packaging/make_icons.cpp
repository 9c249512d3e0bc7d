// Makes the hicolor theme's PNG icons from the program's own 32 x 32 icon:
//   korvend_make_icons <icon.xpm> <output directory> <size>...
// writes <output directory>/<size>x<size>/korvend.png for each size. The
// icon is drawn in whole pixels, so it is first enlarged by a whole factor
// without smoothing (to the smallest multiple of 32 that is at least the size)
// and then, where that is larger, smoothed down to the size.
#include <QImage>
#include <QDir>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: korvend_make_icons <icon.xpm> <output directory> <size>...\n");
    return 2;
  }
  const QImage icon(QString::fromLocal8Bit(argv[1]));
  if (icon.isNull() || icon.width() <= 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
  const QString out = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLocal8Bit(argv[i]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    const int factor = (size + argb.width() - 1) / argb.width();
    QImage image = argb.scaled(argb.width() * factor, argb.height() * factor, Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
    if (image.width() != size)
      image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString dir = QStringLiteral("%1/%2x%2").arg(out).arg(size);
    if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/korvend.png"))) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
