#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

// Answers the message boxes that the code under test opens and waits on, so
// that the real box is seen and no test blocks: each is recorded as it was
// shown, then closed with its OK button. One per test.
class MessageBoxCatch {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        Qt::TextFormat format;
        QPointer<QWidget> parent;
    };

    MessageBoxCatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    const QList<Seen> &seen() const { return m_seen; }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_seen.append({box->windowTitle(), box->text(), box->icon(), box->textFormat(), box->parentWidget()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer m_timer;
    QList<Seen> m_seen;
};
