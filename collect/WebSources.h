#pragma once
// What the web view shows of the running service, handed in by the service:
// the payload functions it publishes over MQTT (so web, metrics and broker
// always agree), the problem flags and where the archive is.

#include <QString>
#include <functional>
#include <string>
#include <vector>

struct WebProblems {
  bool logger = false;          // no block-1 answer for too long
  std::vector<int> inverters;   // inverters k whose output is too low, ascending
};

struct WebSources {
  QString plant = "plant";
  QString archive;  // file or postgresql:// URL; empty: no archive paths
  std::function<std::string()> statePayload;           // <topic>/state
  std::function<std::string(int k)> inverterPayload;   // <topic>/inverter/<k>/state
  std::function<int()> inverterCount;                  // inverters 1..n have a payload
  std::function<std::string()> healthPayload;          // <topic>/health
  std::function<WebProblems()> problems;
};
