#pragma once

#include <QTimer>

#include "submit/client_link.h"

namespace vantrel::app {

class Tksmainform;

// The main bar's side of the companion client's commands: the link-state caption, the login window, the
// waiting submission and storage blocking; and the watch on the companion while a network submission
// waits for it.
class BarClientLink : public submit::ClientLinkHost {
  public:
    explicit BarClientLink(Tksmainform& bar);

    std::uint64_t BarHandle() override;
    void closeapp() override;
    void ShowLinkState(bool online) override;
    bool ContinueSubmission(bool networkSucceeded) override;
    void ForceSubmission(const std::string& note) override;
    bool LogInAutomatically(const std::string& ticket, const std::string& password) override;
    void SetStorageBlocked(bool blocked) override;

  private:
    Tksmainform& bar_;
    QTimer companionWatch_;
};

}  // namespace vantrel::app
