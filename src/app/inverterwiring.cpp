#include "app/inverterwiring.h"

#include "app/ui/formmessagebox.h"
#include "app/ui/master.h"
#include "app/ui/windowmessages.h"
#include "iox/iox.h"
#include "iox/serialcommands.h"
#include "logging/rigsession.h"
#include "tools/inverter/inverterid.h"

#include <QPointer>

namespace tessary {

namespace {

// The main window's message window, made on first use and shown without blocking.
void showMismatch(TMaster& master, QPointer<TFormMessageBox>& box, const QString& text) {
    if (!box)
        box = new TFormMessageBox(&master);
    box->setMessage(text);
    box->move(master.geometry().center() - box->rect().center());
    box->show();
    box->raise();
}

} // namespace

TInverterIdentification& wireInverter(TMaster& master, TRigSession& session) {
    TKwIOX* device = session.Device();
    TInverterIdentification::Link link;
    if (device != nullptr) {
        link.send = [device](const QByteArray& frame) {
            device->ToInverter_COM(vcom::inverterPassThrough(frame));
        };
        link.stopFrequencyQueries = [device] { device->stopFrequencySampling(); };
        link.resumeFrequencyQueries = [device] {
            device->reSetFrequencyReaders();
            device->startFrequencySampling();
        };
    }
    auto* id = new TInverterIdentification(std::move(link), &master);
    QObject::connect(&session, &TRigSession::inverterReply, id,
                     &TInverterIdentification::ReplyArrived);
    QObject::connect(id, &TInverterIdentification::postStep, &master,
                     [&master](const char* message) { postWindowMessage(&master, message); });
    QObject::connect(&master, &TMaster::inverterRequest, id, [id](const QString& message) {
        if (message == QLatin1String(WM_INVERTER_SEND_RH10))
            id->SendTypeQuery();
        else if (message == QLatin1String(WM_INVERTER_SEND_RA05))
            id->SendProgramQuery();
    });
    QObject::connect(id, &TInverterIdentification::kindFound, &master,
                     [&master](inverter::Kind kind) {
                         master.SetInverterType(kind == inverter::Kind::VXSM ? VXSM : VXR);
                     });
    QObject::connect(id, &TInverterIdentification::programFound, &master,
                     &TMaster::SetInverterProgram);
    QObject::connect(id, &TInverterIdentification::ended, &master, &TMaster::ShowInverterStatus);
    auto box = std::make_shared<QPointer<TFormMessageBox>>();
    QObject::connect(&master, &TMaster::inverterProgrammerActivated, id, [&master, id, box] {
        const QString text =
            TInverterIdentification::mismatchText(id->program(), master.FCaptureApparatusID);
        if (!text.isEmpty())
            showMismatch(master, *box, text);
    });
    master.setCommandHandler(Cmd::InverterProgrammer, [id] { id->Start(); });
    return *id;
}

} // namespace tessary
