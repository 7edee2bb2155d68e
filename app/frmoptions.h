#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The Options window: whether the battle panel's ticker runs, and its pace.
// Its only output is modStuff::tickerDelay, stored by OK.
class frmOptions : public QDialog {
    Q_OBJECT

public:
    explicit frmOptions(QWidget *parent);

    QCheckBox *chkTickerType = nullptr;
    QLineEdit *txtDelay = nullptr;
    QPushButton *cmdOK = nullptr;

    void chkTickerType_Click();
    void cmdOK_Click();
    void txtDelay_LostFocus();

    // Quit closes the window without it counting as the close box.
    void closeForGood();

signals:
    // The close box was used: the window and its state are to be discarded.
    void discarded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // OK keeps the window open: the member is told why, and the text is
    // selected for typing over.
    void refuseDelayText(const QString &why);
    bool m_closingForGood = false;
};
