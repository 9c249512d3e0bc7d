// The hand-over where Qt has no local sockets (instance_link.h): no server,
// and a second start never reaches the first.
#include "ui/instance_link.h"

namespace korvend::ui {

struct Instance_Server::Impl {};

bool Hand_To_Running_Instance(const QString&, const std::optional<std::string>&, std::chrono::milliseconds) {
  return false;
}

Instance_Server::Instance_Server(const QString&, Handler, QObject* parent)
    : QObject(parent), impl_(nullptr) {}
Instance_Server::~Instance_Server() = default;
bool Instance_Server::Listen() { return false; }
bool Instance_Server::Listening() const { return false; }

}  // namespace korvend::ui
