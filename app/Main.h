#pragma once

// The program's entry: shows the start window modeless and returns; the program then lives in
// the windows' event handlers.
void Main();

// After the event loop ended: closes the windows the way the program's own end does (doors
// switched off, a log line on its way waited for, the instance lock released).
void EndMain();

namespace app {

// What the station program sets before its application object exists.
void prepareStationProcess();
// The station program on the application object made after prepareStationProcess(), from its
// first window to its end; returns the program's exit code.
int runStation();

} // namespace app
