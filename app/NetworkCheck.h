#pragma once

#include <QStringList>

// The adapter list of the network check: one MAC text per adapter in the order the system
// lists them, or the single line "No Network found".
QStringList FindNetworkAdapterList();
