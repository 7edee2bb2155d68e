#pragma once

#include <QRadioButton>

// An option button becomes selected when it takes the keyboard focus, however
// the focus arrives (Tab, arrow keys, a mouse press), as the program's users
// expect of option buttons; Qt does not do this by itself.
//
// The option buttons of one container form a group that is a single Tab stop,
// at its selected button, in that button's place in the focus order; the
// arrow keys reach the others. While none is selected, each is a stop, so Tab
// enters the group at its first button.
class OptionButton : public QRadioButton {
    Q_OBJECT

public:
    OptionButton(const QString &caption, QWidget *parent);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void placeGroupTabStop();
};
