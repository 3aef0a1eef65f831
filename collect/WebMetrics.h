#pragma once
// The Prometheus text exposition of the service's figures, built from the
// same payloads MQTT publishes. Pure code.

#include <QJsonObject>
#include <string>
#include <vector>

#include "WebSources.h"

// `inverters[i]` is inverter i + 1's payload. A null value leaves its sample
// out (the family's HELP and TYPE lines stay).
std::string MetricsText(const QJsonObject& state, const std::vector<QJsonObject>& inverters, const QJsonObject& health,
                        const WebProblems& problems);

// A number as Prometheus and JSON read it: shortest round-trip form, decimal point.
std::string MetricNumber(double value);
