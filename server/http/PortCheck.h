// Why a listening socket could not be bound: tells a port that another
// program holds apart from every other failure.
#pragma once

#include <string>

namespace devserver::http {

// True when `port` on `host` is bound by someone else right now.
bool PortInUse(const std::string& host, int port);

}  // namespace devserver::http
