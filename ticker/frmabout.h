#pragma once

#include "ticker/picturebox.h"

#include <QWidget>

// The About window. It lives for the whole run: its close box only hides it,
// so that an animation still typing into it never outlives its picture.
class frmAbout : public QWidget {
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Lets the next close through; for the end of the program.
    void closeForGood();

    PictureBox *picAbout;

signals:
    void picAboutClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_centred = false;
    bool m_closingForGood = false;
};
