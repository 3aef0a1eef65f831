#pragma once
// What the web view shows of the running service, handed in by the service:
// its state after the latest sequence (figures, health, problem flags, the
// same the MQTT payloads are built from) and where its archive is.

#include <QString>
#include <functional>

#include "CollectService.h"

struct WebSources {
  QString plant = "plant";
  QString archive;  // file or postgresql:// URL; empty: no archive paths
  bool fleet = false;  // /fleet and /fleet.csv show every plant of the archive
  // The service's state now; its health as of this moment (the data's age).
  std::function<CollectState()> state;
};
