#pragma once

#include "printing/PrintSurface.h"

#include <QString>
#include <QStringView>

namespace printing {

// Alignment values of PrintMultilineText; any other value aligns left.
inline constexpr qint16 AlignmentRight = 1;
inline constexpr qint16 AlignmentCentred = 2;
inline constexpr qint16 AlignmentLeft = 0;

// A printed line may be broken after any of these characters.
inline constexpr QStringView BreakCharacters = u" .,;:-_!?(/+";

// Prints the text (lines separated by CR LF) onto the surface from (x, y), wrapped at word
// boundaries inside the line width, each row aligned on its own, continued on new pages when
// pageBreak allows.
//   x 0: the current x; y 0: the current y.
//   width 0: up to the right edge; negative: its magnitude is a right margin.
//   height 0: down to the bottom of the page; negative: its magnitude is a bottom margin;
//   positive: at most this much room below y, never a new page.
// The room never reaches past the page's right or bottom edge. Returns false when the room ran
// out before the whole text was printed.
bool PrintMultilineText(PrintSurface &printer, const QString &text, qint32 x, qint32 y,
                        qint32 width, qint32 height, bool pageBreak, qint16 alignment);

// A line was cut at the line width and the rest moved to the carry: when the cut lies inside a
// word, the word's head moves from the line to the carry as well, so that the line ends with its
// last break character.
void KeepWordsTogether(QString &carry, QString &line);

} // namespace printing
