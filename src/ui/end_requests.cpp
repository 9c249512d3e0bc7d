// What both systems' end requests share (end_requests.h).
#include "ui/end_requests.h"

#include <QApplication>
#include <QDialog>

namespace korvend::ui {

void Close_Open_Boxes() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  }
}

}  // namespace korvend::ui
