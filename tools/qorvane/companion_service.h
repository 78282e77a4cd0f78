#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/messenger.h"

namespace vantrel::qorvane {

// The companion network client while it serves the exam client of this workstation: it registers its
// window, announces itself, reports whether the room's collection folder is reachable (online) and
// delivers the answer packages there when the exam client asks for a network submission. Every message it
// receives is printed on standard output, one line each.
class CompanionService : public QObject {
    Q_OBJECT
  public:
    CompanionService(platform::Messenger& messenger, std::filesystem::path paperStore,
                     std::filesystem::path collectionFolder, int pollSeconds);

    // Registers the window, announces it to a running exam client and starts watching the folder.
    void Start();
    // Tells the exam client that the companion is going away.
    void Stop();

    // Sees every message of the link, the exam client's and the companion's own to it.
    void SetObserver(std::function<void(const platform::WindowMessage&)> observer) {
        observer_ = std::move(observer);
    }
    // Gives the exam client a command; false when no exam client is known or it did not take it.
    bool PassToClient(std::uint64_t wParam, std::int64_t lParam);

  private:
    void OnMessage(const platform::WindowMessage& message);
    void ReportState(bool force);
    void DeliverForNetworkSubmission(platform::WindowHandle client);
    bool Post(platform::WindowHandle window, std::uint64_t wParam, std::int64_t lParam);

    platform::Messenger& messenger_;
    std::filesystem::path paperStore_;
    std::filesystem::path collectionFolder_;
    QTimer poll_;
    platform::WindowHandle own_ = 0;
    platform::WindowHandle client_ = 0;
    std::optional<bool> reportedOnline_;
    std::function<void(const platform::WindowMessage&)> observer_;
};

// What a message of the link means, for the printed log.
const char* MeaningOf(std::int64_t lParam);

}  // namespace vantrel::qorvane
