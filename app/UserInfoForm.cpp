/*
 * Builds a window of its own with three labelled fields whose object names match their members. It
 * then fills them with default texts through SetAdd.
 */
#include "app/UserInfoForm.h"

#include <QFormLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

UserInfoForm::UserInfoForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"UserInfoForm"_s);
    setWindowTitle(u"TARVELO User Info"_s);
    auto *form = new QFormLayout(this);
    txtUserID = new QLineEdit(this);
    txtUserID->setObjectName(u"txtUserID"_s);
    txtFingerIndex = new QLineEdit(this);
    txtFingerIndex->setObjectName(u"txtFingerIndex"_s);
    txtMemo = new QLineEdit(this);
    txtMemo->setObjectName(u"txtMemo"_s);
    form->addRow(u"UserID"_s, txtUserID);
    form->addRow(u"FingerIndex"_s, txtFingerIndex);
    form->addRow(u"Memo"_s, txtMemo);
    SetAdd(); // what loading the window does
}

void UserInfoForm::SetAdd()
{
    // SetAdd resets all three texts but enables only the ID and index fields; the memo's enabled
    // state is left as it is.
    txtUserID->setText(u"UserID"_s);
    txtFingerIndex->setText(u"0"_s);
    txtMemo->setText(u"Memo"_s);
    txtUserID->setEnabled(true);
    txtFingerIndex->setEnabled(true);
}
