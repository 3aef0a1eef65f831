#pragma once
// Plant names, the same rule in every program: 1 to 32 of A-Z, a-z, 0-9, '_'
// and '-'. They name a plant in the archive, in MQTT topics and client ids.

#include <QString>

bool ValidPlantName(const QString& name);
