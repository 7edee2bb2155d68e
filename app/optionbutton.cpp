#include "app/optionbutton.h"

#include <QFocusEvent>

#include <algorithm>

OptionButton::OptionButton(const QString &caption, QWidget *parent) : QRadioButton(caption, parent)
{
    connect(this, &QAbstractButton::toggled, this, &OptionButton::placeGroupTabStop);
    placeGroupTabStop(); // a button joining a group with a selection is no stop
}

void OptionButton::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    // The window regaining activation gives no new choice.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason
        && !isChecked())
        setChecked(true);
    // Qt moves the group's Tab stop to the button with the focus, which need
    // not be the selected one.
    placeGroupTabStop();
}

void OptionButton::placeGroupTabStop()
{
    if (!parentWidget())
        return;
    const QList<OptionButton *> group = parentWidget()->findChildren<OptionButton *>(Qt::FindDirectChildrenOnly);
    const bool anySelected =
        std::any_of(group.begin(), group.end(), [](const OptionButton *b) { return b->isChecked(); });
    for (OptionButton *button : group)
        button->setFocusPolicy(button->isChecked() || !anySelected ? Qt::StrongFocus : Qt::ClickFocus);
}
