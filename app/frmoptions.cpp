/*
 * Builds the dialog and turns its check box and delay text into one qint16. The text is mended in
 * two stages: losing the focus raises a value below 1 to 1, and OK then converts what is left,
 * keeping the window open when that fails. The event filter supplies the focus-loss half, and
 * cmdOK_Click forces it when Enter skips the focus change. Button and focus handlers run inside
 * failureconvention::guarded. OK merely hides the dialog, while a close by its user also emits
 * discarded().
 */
#include "app/frmoptions.h"

#include "app/failureconvention.h"
#include "app/twips.h"
#include "common/failures.h"
#include "common/modstuff.h"
#include "common/numbers.h"
#include "common/quotedtext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

frmOptions::frmOptions(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Options"));
    // In whole pixels this is 119 by 74: (1785 + 7) / 15 and (1110 + 7) / 15, rounded down.
    setFixedSize(twipsToPixels(1785), twipsToPixels(1110));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    chkTickerType = new QCheckBox(QStringLiteral("Ticker Type"), this);
    chkTickerType->setObjectName(QStringLiteral("chkTickerType"));
    chkTickerType->setGeometry(twipsRect(45, 130, 1275, 255));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    chkTickerType->setFont(arial);
    QPalette light = chkTickerType->palette();
    light.setColor(QPalette::WindowText, QColor(224, 224, 224));
    light.setColor(QPalette::Window, Qt::black);
    chkTickerType->setPalette(light);
    chkTickerType->setChecked(true);

    txtDelay = new QLineEdit(QStringLiteral("600"), this);
    txtDelay->setObjectName(QStringLiteral("txtDelay"));
    txtDelay->setGeometry(twipsRect(1200, 105, 495, 285));
    // This limits the number of characters, not the value; the upper bound of the delay is
    // enforced by toInt16 in cmdOK_Click.
    txtDelay->setMaxLength(32767);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSizeF(9);
    txtDelay->setFont(courier);
    txtDelay->installEventFilter(this);
    // No caption names the box; assistive software gets a name of its own.
    txtDelay->setAccessibleName(QStringLiteral("Ticker delay"));
    txtDelay->setAccessibleDescription(
        QStringLiteral("Passes through the event queue after each character of Battle Information, 1 to 32767"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(360, 720, 1095, 375));
    cmdOK->setDefault(true);

    // Tab would otherwise follow the order of creation, which puts OK last.
    setTabOrder(cmdOK, chkTickerType);
    setTabOrder(chkTickerType, txtDelay);

    // clicked is not emitted by setChecked, so code that sets the box itself must also call
    // chkTickerType_Click to keep txtDelay's enabled state in step.
    connect(chkTickerType, &QCheckBox::clicked, this,
            [this] { failureconvention::guarded([this] { chkTickerType_Click(); }); });
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { failureconvention::guarded([this] { cmdOK_Click(); }); });

    if (const QScreen *shownOn = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shownOn->availableGeometry().center());
        move(frame.topLeft());
    }
}

void frmOptions::chkTickerType_Click()
{
    if (chkTickerType->isChecked())
        txtDelay->setEnabled(true);
    if (!chkTickerType->isChecked())
        txtDelay->setEnabled(false);
}

void frmOptions::txtDelay_LostFocus()
{
    // Only the lower bound is mended here: "0" becomes "1", while a text that is too large stays
    // as typed for OK to refuse.
    if (numbers::leadingValue(txtDelay->text()) < 1)
        txtDelay->setText(QStringLiteral("1"));
}

void frmOptions::cmdOK_Click()
{
    // Enter presses OK without moving the focus; the focus moves first, as a
    // click would move it, so the delay is corrected before it is read.
    if (focusWidget() == txtDelay) {
        cmdOK->setFocus(Qt::OtherFocusReason);
        // In an inactive window setFocus sends no FocusOut, so the event filter would not run the
        // correction. Where it did run, a second pass changes nothing.
        txtDelay_LostFocus();
    }
    if (chkTickerType->isChecked()) {
        qint16 delay = 0;
        // Both failures return before the store, so tickerDelay keeps its earlier value. For
        // example, "40000" is above 32767 and ends in the overflow branch.
        try {
            delay = numbers::toInt16(txtDelay->text());
        } catch (const TypeMismatchFailure &) {
            refuseDelayText(QStringLiteral("is not a number"));
            return;
        } catch (const OverflowFailure &) {
            // The correction has raised anything below 1 to 1 by now.
            refuseDelayText(QStringLiteral("is too large"));
            return;
        }
        modStuff::tickerDelay = delay;
    }
    // With the ticker off the text is never converted, so an unusable delay cannot hold the window
    // open.
    if (!chkTickerType->isChecked())
        modStuff::tickerDelay = 1;
    // Hiding sends no close event, so discarded() is not emitted and the controls keep their
    // contents for the next showing.
    hide();
}

void frmOptions::refuseDelayText(const QString &why)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Options"),
                    QStringLiteral("The ticker delay %1 %2.\n\nType a whole number from 1 to 32767, the largest "
                                   "delay.")
                        .arg(quotedText(txtDelay->text()), why),
                    QMessageBox::Ok, this);
    // The message quotes what was typed, which automatic format detection could take for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Not every desktop gives the activation back once the box has gone.
    activateWindow();
    txtDelay->setFocus(Qt::OtherFocusReason);
    txtDelay->selectAll();
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtDelay && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window counts, not the
        // window losing activation.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            failureconvention::guarded([this] { txtDelay_LostFocus(); });
    }
    // The event is passed on, not consumed, so the line edit still does its own focus-out work.
    return QDialog::eventFilter(watched, event);
}

void frmOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    cmdOK->setFocus(Qt::OtherFocusReason);
}

void frmOptions::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog: a hide that no part of the window has.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // The base class must see the other keys: it is what makes Enter press the default button.
    QDialog::keyPressEvent(event);
}

void frmOptions::closeForGood()
{
    // The flag goes up first because close() runs closeEvent before it returns. It is never
    // lowered again.
    m_closingForGood = true;
    close();
}

void frmOptions::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (!m_closingForGood)
        emit discarded();
}
