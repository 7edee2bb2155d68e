/*
 * A black window of fixed size shows the top of one PictureBox and passes its click on as
 * picAboutClicked. Closing the window hides it, until closeForGood() sets the flag that
 * closeEvent() checks.
 */
#include "ticker/frmabout.h"
#include "ticker/readaswindow.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QScreen>

namespace {

const QSize clientSize(424, 109);
// A little wider and much taller than the client area, which shows its top.
const QSize pictureSize(425, 217);

QFont designFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    return font;
}


} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      picAbout(new PictureBox(pictureSize, designFont(), this))
{
    setFixedSize(clientSize);
    readAsWindow<frmAbout>();
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    picAbout->move(0, 0);
    picAbout->setObjectName(QStringLiteral("picAbout"));
    picAbout->setAccessibleName(QStringLiteral("Credits"));
    connect(picAbout, &PictureBox::clicked, this, &frmAbout::picAboutClicked);
}

void frmAbout::closeForGood()
{
    // Set before close(), which delivers the close event at once; without the flag closeEvent()
    // would just hide the window again.
    m_closingForGood = true;
    close();
}

void frmAbout::showEvent(QShowEvent *event)
{
    // A spontaneous show event comes from the window system, for instance on restoring a minimised
    // window, and must not move it. After the first centring m_centred keeps the window where the
    // user dragged it.
    if (!m_centred && !event->spontaneous()) {
        m_centred = true;
        if (const QScreen *shownOn = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(shownOn->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    if (m_closingForGood) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}
