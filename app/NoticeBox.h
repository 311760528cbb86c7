#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFontMetrics;
class QLabel;

// What a box of station notices shows (the second message line, the touch terminal's notice
// band): the notices newest first, each whole and wrapped to the box's width, as many as its
// height holds; the count of those left out takes the last line, and a click shows them all.
// A word wider than the box (a long path or address) breaks where it must instead of being cut.
//
// Fills `box` (word-wrapping, its style already set) and returns the height it needs at `width`:
// at most `maxHeight`, unless the newest notice alone needs more.
int fillNoticeBox(QLabel *box, const QStringList &lines, int width, int maxHeight);

// `text` with break chances in each word wider than `width` (after its separators such as '\\'
// and '/', else where the next character would not fit), so that a wrapped line never runs past it.
QString breakableNoticeText(const QString &text, const QFontMetrics &metrics, int width);

// The last line of a box that holds fewer than all notices.
QString moreNoticesLine(qsizetype leftOut);

// A click on the box (a release of the mouse button or a touch on it) runs `open`.
void onNoticeBoxClick(QLabel *box, std::function<void()> open);
