#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT end the program as Quit does: they are turned
// into an event on the event thread, where the main window is closed.
class ShutdownSignals : public QObject {
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void received();

private:
    QSocketNotifier *m_notifier = nullptr;
};
