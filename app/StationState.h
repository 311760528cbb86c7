#pragma once

#include "register/GuestRegister.h"

#include <QString>
#include <QStringList>

// What the start window keeps for the whole run and the other windows read: the sign-in,
// the customer's folder and names on the central server, and the guest-data file lists
// (the part the guest register reads is its base).
struct StationState : guestregister::StationState {
    QString tarveloName;   // the customer's name
    QString tarveloStatus; // the station's status line, "OFFLINE" offline
    QString HalleName;     // the hall's name
    QString HallePLZ;      // the hall's postal code
    QString wait;          // the command line as the program was started
    QString macadress;     // first adapter address after the network check
};

// Reads the online station state from cl.ini: section [station] keys verz, name, status,
// halle, plz, and the lists [flicstoload] and [flics] with the keys 0, 1, 2, ... in order.
void readOnlineStationState(StationState &state);
