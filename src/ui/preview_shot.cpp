// Renders the preview window to a PNG file, for the documentation:
//   korvend_preview_shot <output.png>
// Writes a small Shift-JIS price list (as a spreadsheet saves it) to a
// temporary directory and shows it as the preview of `korvend --preview FILE
// --csv --title 果物の価格表` does, with the infrared adapter saved as the
// method, through the program's own CSV conversion, with the list of
// readings at 自動 (a pick here would read the file again, remembering nothing).
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "app/preview.h"
#include "ui/cp932.h"
#include "ui/preview_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvend_preview_shot <output.png>\n");
    return 2;
  }
  QTemporaryDir dir;
  const QString csv = dir.path() + QStringLiteral("/prices.csv");
  {
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    const QString rows = QStringLiteral(
        "品名,数量,単価,産地\r\nりんご,12,98,青森\r\nみかん,30,25,愛媛\r\nぶどう,5,480,山梨\r\n"
        "もも,8,350,福島\r\n\"梨, 幸水\",20,160,千葉\r\nﾊﾞﾅﾅ,40,30,ﾌｨﾘﾋﾟﾝ\r\n");
    file.write(QByteArray::fromStdString(korvend::ui::To_Cp932(rows)));
  }
  korvend::Settings settings = korvend::Default_Settings();
  settings.cfg_mode = korvend::kMode_Optical;
  korvend::System_Clock clock;
  const std::string path = korvend::ui::Path_Of_Screen_Text(csv);
  const std::string title = korvend::ui::To_Cp932(QStringLiteral("果物の価格表"));
  const korvend::Preview preview = korvend::Make_Preview(path, true, title, settings, clock);
  korvend::ui::Preview_Window window(preview, QStringLiteral("prices.csv"), korvend::Encoding_Choice::Auto,
                                     [&](korvend::Encoding_Choice choice) {
                                       return korvend::Make_Preview(path, true, title, settings, clock, choice);
                                     });
  window.resize(560, 330);
  window.show();
  QApplication::processEvents();
  const bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]));
  if (!ok) std::fprintf(stderr, "cannot write %s\n", argv[1]);
  return ok ? 0 : 1;
}
