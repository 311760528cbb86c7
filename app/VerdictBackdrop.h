#pragma once

#include <QColor>

class QLabel;
class QString;
class QWidget;

namespace app {

// The colour of a verdict as the checks give it: red in the low byte, then green, then blue.
QColor verdictColour(int colour);

// Fills `backdrop` with a verdict colour. Each colour's palette is made once and then only
// switched to, so that no check parses a style sheet.
void showVerdictColour(QWidget *backdrop, int colour);

// A result line whose text warns (a check without verdict, a search or a verdict on incomplete
// or old data): red and bold on a white plate of its own, readable on every verdict colour, its
// font giving way down to 12 px rather than its text being cut. Otherwise `plainStyle`.
void markResultLine(QLabel *line, bool warning, const QString &plainStyle);

} // namespace app
