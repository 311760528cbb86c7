#pragma once

#include <QString>

#include <array>
#include <functional>
#include <span>

class QBoxLayout;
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

// Adds the pad to `layout`: a grid with one row per row of letters, each button 33 pixels
// square (495 twips) with one letter as its caption, a click on it calling `clicked` with its
// index. The buttons take no focus, so that a click leaves the focus in the text box the letter
// is meant for.
LetterButtons addLetterPad(QWidget *parent, QBoxLayout *layout,
                           const std::function<void(int)> &clicked);

// The letter on button `k`; empty where the pad has no button `k`.
QString padLetterAt(const LetterButtons &buttons, int k);
// The letter's code as the pad shows it below the buttons, in decimal.
QString letterCode(const QString &letter);

} // namespace admission
