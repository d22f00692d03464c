#pragma once

#include "DataUnit.h"

#include <QJsonObject>

// Records as JSON objects of their fields, names in lower case. Secrets (passwords, tokens)
// are left out: these objects are printed.
QJsonObject toJson(const TMeInfo &user);
QJsonObject toJson(const TRoomItem &room);
QJsonObject toJson(const TMessageItem &message);
QJsonObject toJson(const TOrderItem &order);
QJsonObject toJson(const TPhoneMesItem &phoneMessage);
QJsonObject toJson(const TMusicItem &music);
