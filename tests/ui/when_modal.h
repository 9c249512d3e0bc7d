// The scripted user of a modal dialog, for the window's tests.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace korvend::ui {

// Runs `act` on the next modal dialog as soon as it is shown. Should the
// dialog still be open five seconds later, it is closed, so no test hangs.
inline void When_Modal(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      poll->stop();
      act(modal);
      QTimer::singleShot(5000, modal, [modal] {
        if (modal->isVisible()) modal->close();
      });
      poll->deleteLater();
    } else if (++*tries > 500) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(10);
}

}  // namespace korvend::ui
