#pragma once
// The Prometheus text exposition of the service's figures, from the same
// values the MQTT payloads are built from. Pure code.

#include <string>

#include "CollectService.h"

// Every family has its HELP and TYPE lines; a figure without a value (no
// sensor, no complete sequence yet) leaves its sample out.
std::string MetricsText(const CollectState& state);

// A number as Prometheus reads it: shortest round-trip form, decimal point.
std::string MetricNumber(double value);
