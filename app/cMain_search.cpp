#include "app/cMain.h"
void cMain::suchen_Click() {}
