#pragma once

#include <QWidget>

class QLineEdit;

// The values of a template record before it is stored: user id, finger index and memo. The
// enrolment keeps it hidden and passes the record's values through its boxes.
class UserInfoForm : public QWidget {
    Q_OBJECT

public:
    explicit UserInfoForm(QWidget *parent = nullptr);

    // Prepares the boxes for a new record.
    void SetAdd();

    QLineEdit *txtUserID;
    QLineEdit *txtFingerIndex;
    QLineEdit *txtMemo;
};
