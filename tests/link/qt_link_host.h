// A Link_Host for tests with the real port: lets Qt run, records the display.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "link/port_link_host.h"
#include "link/posix_comm_port.h"
#include "link/qt_idle.h"

namespace korvend::test {

class Qt_Link_Host : public Port_Link_Host {
 public:
  // Like the window: pending events are really handled every 2 ms at most.
  void Process_Events() override {
    if (!since_.isValid() || since_.elapsed() >= 2) {
      QCoreApplication::processEvents();
      since_.start();
    }
    Run_On_Events();
  }
  void Idle(int max_ms) override {
    Qt_Idle(max_ms);
    Run_On_Events();
  }

 private:
  QElapsedTimer since_;
};

}  // namespace korvend::test
