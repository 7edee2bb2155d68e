/*
 * Turns key presses and left clicks on entries into entryChosen, sent after QListWidget has
 * updated the selection.
 */
#include "app/battlenumberlist.h"

#include <QKeyEvent>
#include <QMouseEvent>

BattleNumberList::BattleNumberList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int BattleNumberList::selectedPosition() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void BattleNumberList::keyPressEvent(QKeyEvent *event)
{
    // A key that leaves the selection where it was, such as Up on the first row, sends nothing.
    const int before = selectedPosition();
    QListWidget::keyPressEvent(event);
    if (selectedPosition() != before && selectedPosition() >= 0)
        emit entryChosen();
}

void BattleNumberList::mousePressEvent(QMouseEvent *event)
{
    m_pressOnEntry = indexAt(event->position().toPoint()).isValid();
    QListWidget::mousePressEvent(event);
}

void BattleNumberList::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both hit an entry, though not necessarily the same one.
    const bool onEntry = m_pressOnEntry && indexAt(event->position().toPoint()).isValid();
    m_pressOnEntry = false;
    QListWidget::mouseReleaseEvent(event);
    if (onEntry && event->button() == Qt::LeftButton)
        emit entryChosen();
}
