// "Install Battle": confirmation, then the installer's download and unpack.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "common/checked16.h"
#include "common/modstuff.h"
#include "install/battlearchive.h"
#include "install/battleinstaller.h"
#include "install/installfailure.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void frmMain::cmdInstall_Click()
{
    const int position = lstBatNum->selectedPosition();
    if (position < 0)
        return;
    QString code;
    for (const auto &[optionButton, id] : {std::pair{optBTypeHN, DivisionId::HN}, std::pair{optBTypeUM, DivisionId::UM},
                                          std::pair{optBTypeFRS, DivisionId::FRS},
                                          std::pair{optBTypeSOLM, DivisionId::SOLM}}) {
        if (optionButton->isChecked())
            code = division(id).code;
    }
    const qint16 number = checked16::add(checked16::narrow(position), 1);
    if (!confirm(installPrompt(code, number), installTitle) || unloading)
        return;

    // An install that ended red does not colour the next one's texts.
    setStatusColour(m_connectionColour);
    setStatus(QStringLiteral("Downloading battle..."));
    // One install at a time: a second one would replace tempfile.zip under a
    // running extractor.
    cmdInstall->setEnabled(false);
    Download->start({battleName(code, number), battleArchiveUrl(m_setup.server.asWritten, code, number),
                     modStuff::appDir, txtInstallLocation->text()});
}

void frmMain::showInstallFailure(const InstallFailure &failure)
{
    setStatusColour(Qt::red);
    setStatus(failure.status, failure.message);
    tell(failure.message, installTitle);
}

void frmMain::finishInstall() { cmdInstall->setEnabled(true); }
