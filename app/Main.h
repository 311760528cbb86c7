#pragma once

// The program's entry: shows the start window modeless and returns; the program then lives in
// the windows' event handlers.
void Main();
