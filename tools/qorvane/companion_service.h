#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>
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

  private:
    void OnMessage(const platform::WindowMessage& message);
    void ReportState(bool force);
    void DeliverForNetworkSubmission(platform::WindowHandle client);
    void Post(platform::WindowHandle window, std::uint64_t wParam, std::int64_t lParam);

    platform::Messenger& messenger_;
    std::filesystem::path paperStore_;
    std::filesystem::path collectionFolder_;
    QTimer poll_;
    platform::WindowHandle own_ = 0;
    platform::WindowHandle client_ = 0;
    std::optional<bool> reportedOnline_;
};

// What a message of the link means, for the printed log.
const char* MeaningOf(std::int64_t lParam);

}  // namespace vantrel::qorvane
