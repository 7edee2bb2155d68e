#pragma once

#include <QListWidget>

// The battle-number list. It reports a click on an entry (the selected one
// again included) and a change of the selection by keyboard, as one signal
// delivered after the input's own handling has finished.
class BattleNumberList : public QListWidget {
    Q_OBJECT

public:
    explicit BattleNumberList(QWidget *parent);

    // The selected position, -1 when nothing is selected.
    int selectedPosition() const;

signals:
    void entryChosen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_pressOnEntry = false;
};
