#include "app/optionbutton.h"

#include <QFocusEvent>

OptionButton::OptionButton(const QString &caption, QWidget *parent) : QRadioButton(caption, parent) {}

void OptionButton::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    // The window regaining activation gives no new choice.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason
        && !isChecked())
        setChecked(true);
}
