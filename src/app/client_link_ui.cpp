/*
 * Answers the companion client's host commands by forwarding them to the main bar, its login
 * window, the submission functions and the storage lockdown. The constructor starts a repeating
 * companion watch that lives as long as this object. The bar is held by reference and must outlive
 * it.
 */
#include "app/client_link_ui.h"

#include "app/main.h"
#include "lockdown/denyusb.h"
#include "login/load.h"
#include "submit/local_submission.h"

namespace vantrel::app {

BarClientLink::BarClientLink(Tksmainform& bar) : bar_(bar) {
    // A companion that dies while it delivers never answers; the watch notices its window is gone. It only
    // looks while a network submission waits.
    companionWatch_.setInterval(submit::CompanionWatchIntervalMs);
    // The timer itself is the connection's context, so the connection ends when the member timer
    // is destroyed.
    QObject::connect(&companionWatch_, &QTimer::timeout, &companionWatch_,
                     [this] { submit::WatchWaitingCompanion(bar_.Context(), *this); });
    companionWatch_.start();
}

std::uint64_t BarClientLink::BarHandle() {
    return bar_.BarHandle();
}

void BarClientLink::closeapp() {
    bar_.closeapp();
}

void BarClientLink::ShowLinkState(bool online) {
    bar_.Label3->setText(QString::fromUtf8(online ? submit::OnlineCaption : submit::OfflineCaption));
    // repaint() paints at once, so the caption changes before control returns to the event loop.
    bar_.Label3->repaint();
}

bool BarClientLink::ContinueSubmission(bool networkSucceeded) {
    return submit::ContinueAfterNetworkSubmission(
        bar_.Context(), networkSucceeded ? submit::NetworkSubmittedAnswer : submit::NetworkFailedAnswer);
}

void BarClientLink::ForceSubmission(const std::string& note) {
    submit::localjiaojuan1(bar_.Context(), note);
}

bool BarClientLink::LogInAutomatically(const std::string& ticket, const std::string& password) {
    login::Tload_form* login = bar_.LoginWindow();
    // Refuses without touching the form when there is no login window, when it is hidden, or when
    // it rejects the ticket.
    if (login == nullptr || !login->isVisible() || !login->AcceptAutomaticLogin(ticket)) {
        return false;
    }
    const QString typed = QString::fromStdString(ticket);
    // The ticket fills Edit3, Edit1 and Edit4 alike and Edit2 takes the password before the login
    // button is clicked.
    login->Edit3->setText(typed);
    login->Edit1->setText(typed);
    login->Edit2->setEnabled(true);
    login->Edit4->setEnabled(true);
    login->Edit4->setText(typed);
    login->Edit2->setText(QString::fromStdString(password));
    login->BitBtn1->setEnabled(true);
    login->BitBtn1->click();
    return true;
}

void BarClientLink::SetStorageBlocked(bool blocked) {
    if (blocked) {
        lockdown::denyusb(bar_.Context().session);
    } else {
        lockdown::allowusb(bar_.Context().session);
    }
}

}  // namespace vantrel::app
