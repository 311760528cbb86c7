#pragma once

#include "admission/AdmissionCheck.h"
#include "devices/HttpNetworkCamera.h"
#include "devices/InputMonitor.h"
#include "devices/RelayBox.h"
#include "exclusion/ExclusionQuery.h"

#include <QString>

#include <array>

// The station's settings as the logic reads them, filled from the settings page in one place
// whenever the page is loaded, saved or edited, so that no handler collects them from the
// page's controls itself. Each member names its setting key.
struct StationSettings {
    admission::CheckSettings check;          // `abj`, `DE`, `OASISaktiv`, `lfive`, `FPaktiv`, `R1a`
    devices::RelaySettings relay;            // `RIP0`, `RIP1`, `RIP`, `RP`, `R1sec`, `GIP`
    devices::InputMonitorSettings inputs;    // `GI`, `K2`, `kGA`, `KSound`, `GIS`; `relay` as above
    exclusion::QuerySettings exclusionQuery; // `OASISSite`, `OASISUser`, `OASISUserNr`, ...
    std::array<int, 5> displayPorts{};       // `LCD(0)` to `LCD(4)`: port list index, 0 none
    QString stationName;                     // `NP`: the name on the printed forms
    bool documentControl = false;            // `DC`
    bool showLastVisit = false;              // `lB`
    bool guestPhotos = false;                // `Gpic`
    QString photoFolder;                     // `GpicP`
    std::array<bool, 6> autoCheck{};         // `Sa(0)` to `Sa(5)`: check at once after a hit
    bool cameraOn = false;                   // `CG`: the network camera
    QString cameraShown;                     // `CGCam`: the camera shown after a search
    std::array<QString, 6> entranceCamera;   // `Cam(0)` to `Cam(5)`: camera of each entrance
    bool noClose = false;                    // `noclose`: the window cannot be closed
};
