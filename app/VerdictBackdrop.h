#pragma once

#include <QColor>

class QWidget;

namespace app {

// The colour of a verdict as the checks give it: red in the low byte, then green, then blue.
QColor verdictColour(int colour);

// Fills `backdrop` with a verdict colour. Each colour's palette is made once and then only
// switched to, so that no check parses a style sheet.
void showVerdictColour(QWidget *backdrop, int colour);

} // namespace app
