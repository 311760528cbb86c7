/*
 * Builds the special-character pad as a tool window that shows without being activated and takes
 * no focus, so typing focus stays where it was. A click puts the letter where
 * CheckScreen::poshelper points and shows its code in Label11. Escape presses the close button,
 * which only hides the pad.
 */
#include "admission/uniZ.h"

#include "admission/CheckScreen.h"
#include "coding/LeadingNumber.h"
#include "platform/WindowPlacement.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admission {

uniZ::uniZ(CheckScreen &screen, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus), m_screen(screen)
{
    setObjectName(u"uniZ"_s);
    setWindowTitle(u"TARVELO - Unicode"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->hide();
    layout->addWidget(Label1);
    ZeichenU = addLetterPad(this, layout, [this](int k) { ZeichenU_Click(k); });
    auto *bottom = new QHBoxLayout;
    Label11 = new QLabel(u"TCODE"_s, this);
    setend = new QPushButton(u"Schließen"_s, this);
    setend->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(Label11);
    bottom->addStretch();
    bottom->addWidget(setend);
    layout->addLayout(bottom);

    connect(setend, &QPushButton::clicked, this, &uniZ::setend_Click);
    platform::escapePresses(this, setend);
    Form_Load();
}

void uniZ::ZeichenU_Click(int k)
{
    const QString letter = padLetterAt(ZeichenU, k);
    if (letter.isEmpty())
        return;
    // poshelper's leading number picks the target: 0 is the search field and 1 to 15 a record
    // field. Any other number appends nothing, yet Label11 still shows the code; an empty letter
    // at `k` is ignored.
    const int target = int(coding::leadingNumber(m_screen.poshelper()));
    if (target == 0)
        m_screen.appendToSuchfeld(letter);
    else if (target > 0 && target < 16)
        m_screen.appendToDatarecord(target, letter);
    Label11->setText(letterCode(letter));
}

void uniZ::setend_Click()
{
    hide();
}

} // namespace admission
