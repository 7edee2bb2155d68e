// The main window's road to the battle list: the connection, the arrivals,
// the parse and the division choice.
#include "app/battlenumberlist.h"
#include "app/frmmain.h"
#include "app/optionbutton.h"
#include "catalogue/battledocument.h"
#include "catalogue/reception.h"

#include <QLabel>
#include <QTcpSocket>

namespace {

const QColor Green(0, 128, 0);

} // namespace

void frmMain::fillBattleList(std::optional<qint16> count)
{
    lstBatNum->clear();
    lblNumBattles->setText((count ? QString::number(*count) : QString()) + QStringLiteral(" battles"));
    for (qint16 k = 1; count && k <= *count; ++k)
        lstBatNum->addItem(QString::number(k));
}

void frmMain::optBTypeHN_Click() { fillBattleList(catalogue.table(DivisionId::HN).count); }
void frmMain::optBTypeUM_Click() { fillBattleList(catalogue.table(DivisionId::UM).count); }
void frmMain::optBTypeFRS_Click() { fillBattleList(catalogue.table(DivisionId::FRS).count); }
void frmMain::optBTypeSOLM_Click() { fillBattleList(catalogue.table(DivisionId::SOLM).count); }

void frmMain::RefreshBattleList()
{
    std::optional<qint16> count;
    if (optBTypeHN->isChecked())
        count = catalogue.table(DivisionId::HN).count;
    if (optBTypeSOLM->isChecked())
        count = catalogue.table(DivisionId::SOLM).count;
    if (optBTypeUM->isChecked())
        count = catalogue.table(DivisionId::UM).count;
    if (optBTypeFRS->isChecked())
        count = catalogue.table(DivisionId::FRS).count;
    fillBattleList(count);
}

void frmMain::Winsock_Connect()
{
    setStatusColour(Green);
    m_connectionColour = Green;
    setStatus(reception::ConnectedStatus.toString());
    Winsock->write(reception::battleInformationRequest(m_setup.server.asWritten));
}

void frmMain::Winsock_DataArrival()
{
    const QByteArray data = Winsock->readAll();
    if (data.isEmpty())
        return;
    setStatus(reception::downloadingStatus(data.size()));
    const reception::ArrivalOutcome outcome = reception::takeArrival(receiveBuffer, data);
    if (outcome == reception::ArrivalOutcome::Waiting)
        return;
    if (outcome == reception::ArrivalOutcome::TooLong) {
        // No document is this long: stop reading instead of growing the buffer.
        m_receptionEnded = true;
        Winsock->abort();
        m_connectionColour = Qt::red;
        showReceptionError(reception::unfinishedListError(receiveBuffer, reception::TooLongError));
        return;
    }
    // Our own close signals the disconnection at once: it is no early end.
    m_receptionEnded = true;
    Winsock->close();
    setStatus(reception::RetrievedStatus.toString());
    ParseBattleDocument(reception::documentText(receiveBuffer));
}

void frmMain::Winsock_Error(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError) {
        Winsock_Close();
        return;
    }
    // The disconnection that may follow adds nothing to this error.
    m_receptionEnded = true;
    m_connectionColour = Qt::red;
    showReceptionError(Winsock->errorString());
}

void frmMain::Winsock_Close()
{
    if (m_receptionEnded)
        return;
    m_receptionEnded = true;
    m_connectionColour = Qt::red;
    showReceptionError(reception::unfinishedListError(receiveBuffer, reception::CutShortError));
}

// A document that breaks a limit is shown as an error too, but the
// connection itself worked: later install texts keep its colour.
void frmMain::showReceptionError(const QString &description)
{
    setStatusColour(Qt::red);
    setStatus(QStringLiteral("Error: ") + description);
}

void frmMain::ParseBattleDocument(const QString &receivedText)
{
    lstBatNum->setEnabled(true);
    lstBatNum->clear();
    const BattleDocumentParse parse = parseBattleDocument(receivedText, catalogue);
    if (parse.stamp)
        lblLastUpdate->setText(*parse.stamp);
    if (parse.error)
        showReceptionError(reception::documentError(receivedText, parse));
    RefreshBattleList();
}
