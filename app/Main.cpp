#include "app/Main.h"

#include "app/start.h"

void Main()
{
    auto *window = new start;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
}
