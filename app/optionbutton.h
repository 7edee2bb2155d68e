#pragma once

#include <QRadioButton>

// An option button becomes selected when it takes the keyboard focus, however
// the focus arrives (Tab, arrow keys, a mouse press), as the program's users
// expect of option buttons; Qt does not do this by itself.
class OptionButton : public QRadioButton {
    Q_OBJECT

public:
    OptionButton(const QString &caption, QWidget *parent);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
