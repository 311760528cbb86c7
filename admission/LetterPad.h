#pragma once

#include <QtGlobal>

#include <array>
#include <span>

class QGridLayout;
class QPushButton;
class QWidget;

// The special-character pad: the letters of foreign identity documents that a German keyboard
// lacks. The pad window and the new-guest window carry the same buttons at the same indices.
namespace admission {

struct PadLetter {
    int index; // ZeichenU(index): 1 to 178, without 44, 65, 98 and 137
    int row;   // 0 to 11, by base letter in alphabetical order
    char16_t letter;
};

inline constexpr int PadLetterCount = 174;
inline constexpr int PadRowCount = 12;
// ZeichenU(0) to ZeichenU(178); 0 and the four gaps hold no button.
inline constexpr int PadIndexCount = 179;

std::span<const PadLetter> padLetters();

using LetterButtons = std::array<QPushButton *, PadIndexCount>;

// Creates the buttons of the pad in `grid` (one grid row per row of letters), each 33 pixels
// square (495 twips) with one letter as its caption. They take no focus, so that a click leaves
// the focus in the text box the letter is meant for.
LetterButtons buildLetterButtons(QWidget *parent, QGridLayout *grid);

} // namespace admission
