/*
 * Holds the pad's fixed letter table and builds the button grid from it. Each entry gives the
 * index a click reports, the row its button goes in, and its caption. addLetterPad places the
 * buttons in table order, keeping a column counter per row, and returns them in an array indexed
 * by entry index, so indices with no entry stay null. padLetterAt reads a button's caption back,
 * and letterCode turns its first UTF-16 unit into a decimal string for display.
 */
#include "admission/LetterPad.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPushButton>

namespace admission {

namespace {

// Used as both the width and the height of every pad button.
constexpr int ButtonPixels = 33; // 495 twips

// clang-format off
constexpr std::array<PadLetter, PadLetterCount> Letters = {{
    {1, 0, u'\u00C6'}, {2, 0, u'\u00E0'}, {3, 0, u'\u00E1'}, {4, 0, u'\u00E2'}, {5, 0, u'\u00E3'},
    {6, 0, u'\u00E5'}, {7, 0, u'\u00E6'}, {8, 0, u'\u0101'}, {9, 0, u'\u0103'}, {10, 0, u'\u0105'},
    {11, 0, u'\u01CE'}, {12, 0, u'\u01DF'}, {13, 0, u'\u01FB'}, {14, 1, u'\u01FD'}, {15, 1, u'\u1EA1'},
    {16, 1, u'\u1EA3'}, {17, 1, u'\u1EA5'}, {18, 1, u'\u1EA7'}, {19, 1, u'\u1EAB'}, {20, 1, u'\u1EAD'},
    {21, 1, u'\u1EAF'}, {22, 1, u'\u1EB1'}, {23, 1, u'\u1EB3'}, {24, 1, u'\u1EB5'}, {25, 1, u'\u1EB7'},
    {26, 1, u'\u00DE'}, {27, 1, u'\u00FE'}, {28, 1, u'\u1E03'}, {29, 1, u'\u00E7'}, {30, 1, u'\u0107'},
    {31, 1, u'\u0109'}, {32, 1, u'\u010B'}, {33, 1, u'\u010D'}, {34, 2, u'\u00D0'}, {35, 2, u'\u010F'},
    {36, 2, u'\u0111'}, {37, 2, u'\u1E0B'}, {38, 2, u'\u1E11'}, {39, 3, u'\u00E8'}, {40, 3, u'\u00E9'},
    {41, 3, u'\u00EA'}, {42, 3, u'\u00EB'}, {43, 3, u'\u0113'}, {45, 3, u'\u0115'}, {46, 3, u'\u0117'},
    {47, 3, u'\u0119'}, {48, 3, u'\u011B'}, {49, 3, u'\u01EF'}, {50, 3, u'\u0259'}, {51, 3, u'\u0292'},
    {52, 3, u'\u1EB9'}, {53, 3, u'\u1EBB'}, {54, 3, u'\u1EBD'}, {55, 3, u'\u1EBF'}, {56, 3, u'\u1EC1'},
    {57, 3, u'\u1EC5'}, {58, 3, u'\u1EC7'}, {59, 4, u'\u011D'}, {60, 4, u'\u011F'}, {61, 4, u'\u0121'},
    {62, 4, u'\u0123'}, {63, 4, u'\u01E5'}, {64, 4, u'\u01F5'}, {66, 4, u'\u1E21'}, {67, 4, u'\u0125'},
    {68, 4, u'\u0127'}, {69, 4, u'\u021F'}, {70, 4, u'\u1E25'}, {71, 4, u'\u1E27'}, {72, 5, u'\u00EC'},
    {73, 5, u'\u00ED'}, {74, 5, u'\u00EE'}, {75, 5, u'\u00EF'}, {76, 5, u'\u0129'}, {77, 5, u'\u012B'},
    {78, 5, u'\u012D'}, {79, 5, u'\u012F'}, {80, 5, u'\u0130'}, {81, 5, u'\u01D0'}, {82, 5, u'\u1EC9'},
    {83, 5, u'\u1ECA'}, {84, 5, u'\u1ECB'}, {85, 6, u'\u0135'}, {86, 6, u'\u01F0'}, {87, 6, u'\u0137'},
    {88, 6, u'\u0138'}, {89, 6, u'\u01E9'}, {90, 6, u'\u1E31'}, {91, 6, u'\u013A'}, {92, 6, u'\u013C'},
    {93, 6, u'\u013D'}, {94, 6, u'\u013F'}, {95, 6, u'\u0142'}, {96, 7, u'\u1E41'}, {97, 7, u'\u00F1'},
    {99, 7, u'\u0144'}, {100, 7, u'\u0146'}, {101, 7, u'\u0148'}, {102, 7, u'\u014B'}, {103, 7, u'\u1E45'},
    {104, 8, u'\u00D8'}, {105, 8, u'\u00F0'}, {106, 8, u'\u00F2'}, {107, 8, u'\u00F3'}, {108, 8, u'\u00F4'},
    {109, 8, u'\u014D'}, {110, 8, u'\u014F'}, {111, 8, u'\u0151'}, {112, 8, u'\u0153'}, {113, 8, u'\u01A1'},
    {114, 8, u'\u01D2'}, {115, 8, u'\u01FF'}, {116, 8, u'\u022B'}, {117, 8, u'\u022F'}, {118, 8, u'\u0231'},
    {119, 8, u'\u1ECD'}, {120, 8, u'\u1ECF'}, {121, 8, u'\u1ED1'}, {122, 8, u'\u1ED3'}, {123, 8, u'\u1ED9'},
    {124, 8, u'\u1EDB'}, {125, 8, u'\u1EDD'}, {126, 9, u'\u1E57'}, {127, 9, u'\u01EB'}, {128, 9, u'\u01ED'},
    {129, 9, u'\u0155'}, {130, 9, u'\u0157'}, {131, 9, u'\u0159'}, {132, 9, u'\u015B'}, {133, 9, u'\u015F'},
    {134, 9, u'\u0161'}, {135, 9, u'\u0219'}, {136, 9, u'\u1E61'}, {138, 9, u'\u1E63'}, {139, 9, u'\u0163'},
    {140, 9, u'\u0165'}, {141, 9, u'\u0167'}, {142, 9, u'\u021B'}, {143, 9, u'\u1E6B'}, {144, 10, u'\u00F9'},
    {145, 10, u'\u00FA'}, {146, 10, u'\u00FB'}, {147, 10, u'\u016B'}, {148, 10, u'\u016D'}, {149, 10, u'\u016F'},
    {150, 10, u'\u0171'}, {151, 10, u'\u0173'}, {152, 10, u'\u01B0'}, {153, 10, u'\u1EE5'}, {154, 10, u'\u1EE7'},
    {155, 10, u'\u1EE9'}, {156, 10, u'\u1EEB'}, {157, 10, u'\u1EED'}, {158, 10, u'\u1EEF'}, {159, 10, u'\u1EF1'},
    {160, 11, u'\u0175'}, {161, 11, u'\u1E81'}, {162, 11, u'\u1E83'}, {163, 11, u'\u1E85'}, {164, 11, u'\u1E8D'},
    {165, 11, u'\u00FD'}, {166, 11, u'\u0177'}, {167, 11, u'\u0178'}, {168, 11, u'\u0233'}, {169, 11, u'\u1E8F'},
    {170, 11, u'\u1EF3'}, {171, 11, u'\u1EF5'}, {172, 11, u'\u1EF7'}, {173, 11, u'\u1EF9'}, {174, 11, u'\u017A'},
    {175, 11, u'\u017C'}, {176, 11, u'\u017E'}, {177, 11, u'\u1E91'}, {178, 11, u'\u1E93'},
}};
// clang-format on

} // namespace

std::span<const PadLetter> padLetters()
{
    // The span views the static table, so it stays valid for the whole run.
    return Letters;
}

LetterButtons addLetterPad(QWidget *parent, QBoxLayout *layout,
                           const std::function<void(int)> &clicked)
{
    // The grid has no parent until the addLayout call at the end, which takes it over.
    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    LetterButtons buttons{};
    // One column counter per row, all starting at 0. Every entry's row must be below PadRowCount,
    // or this array is indexed out of range.
    std::array<int, PadRowCount> column{};
    for (const PadLetter &entry : Letters) {
        auto *button = new QPushButton(QString(QChar(entry.letter)), parent);
        // The object name carries the entry index, for example "ZeichenU_40", not the column.
        button->setObjectName(QStringLiteral("ZeichenU_%1").arg(entry.index));
        button->setFixedSize(ButtonPixels, ButtonPixels);
        button->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(button, entry.row, column[entry.row]++);
        const int k = entry.index;
        // clicked and k are copied into the lambda, so the callback stays valid after the caller's
        // function object is gone. With parent as the context, the connection ends when parent is
        // destroyed.
        QObject::connect(button, &QPushButton::clicked, parent, [clicked, k] { clicked(k); });
        // Every index in the table lies between 1 and 178, below PadIndexCount, so this write
        // stays inside the array.
        buttons[k] = button;
    }
    layout->addLayout(grid);
    return buttons;
}

QString padLetterAt(const LetterButtons &buttons, int k)
{
    // An index out of range and an index in a gap both give an empty string, so no null button is
    // ever touched.
    if (k < 0 || k >= PadIndexCount || !buttons[k])
        return {};
    return buttons[k]->text();
}

QString letterCode(const QString &letter)
{
    // Only the first UTF-16 unit counts, and an empty caption gives an empty string. For example,
    // a unit of value 233 gives "233".
    return letter.isEmpty() ? QString() : QString::number(letter.at(0).unicode());
}

} // namespace admission
