#include "companion_service.h"

#include <cstdio>

#include "package_delivery.h"

namespace vantrel::qorvane {

namespace {

constexpr const char* kClientWindowClass = "Tksmainform";
constexpr const char* kOwnWindowClass = "Tqorvane";

}  // namespace

const char* MeaningOf(std::int64_t lParam) {
    switch (lParam) {
        case 0:
            return "exam client present";
        case 1:
            return "exam client ending";
        case 2:
            return "examinee logged in";
        case 4:
            return "network submission requested";
        case 13:
            return "exam time changed (minutes left)";
        case 15:
            return "typing time changed";
        case 17:
            return "minutes left";
        case 25:
            return "transfer export";
        case 27:
            return "storage blocking (1 blocked, 0 allowed)";
        case 28:
            return "answers counted";
        default:
            return "unknown";
    }
}

CompanionService::CompanionService(platform::Messenger& messenger, std::filesystem::path paperStore,
                                   std::filesystem::path collectionFolder, int pollSeconds)
    : messenger_(messenger),
      paperStore_(std::move(paperStore)),
      collectionFolder_(std::move(collectionFolder)) {
    poll_.setInterval(pollSeconds * 1000);
    connect(&poll_, &QTimer::timeout, this, [this] { ReportState(false); });
}

void CompanionService::Start() {
    own_ = messenger_.Register(kOwnWindowClass, [this](const platform::WindowMessage& m) { OnMessage(m); });
    client_ = messenger_.FindWindow(kClientWindowClass);
    if (client_ != 0) {
        // The exam client looks this window up and answers with "present".
        Post(client_, own_, 24);
    }
    std::printf("qorvane: serving; collection folder %s\n", collectionFolder_.c_str());
    std::fflush(stdout);
    poll_.start();
}

void CompanionService::Stop() {
    poll_.stop();
    if (client_ != 0) {
        Post(client_, own_, 23);
    }
}

bool CompanionService::Post(platform::WindowHandle window, std::uint64_t wParam, std::int64_t lParam) {
    if (!messenger_.PostMessage(window, platform::ClientMessage, wParam, lParam)) {
        std::printf("qorvane: the exam client did not take message %lld\n", static_cast<long long>(lParam));
        std::fflush(stdout);
        return false;
    }
    if (observer_) {
        observer_({platform::ClientMessage, wParam, lParam});
    }
    return true;
}

bool CompanionService::PassToClient(std::uint64_t wParam, std::int64_t lParam) {
    return client_ != 0 && Post(client_, wParam, lParam);
}

void CompanionService::ReportState(bool force) {
    if (client_ == 0) {
        return;
    }
    const bool online = CollectionFolderReachable(collectionFolder_);
    if (force || reportedOnline_ != online) {
        Post(client_, 0, online ? 18 : 19);
        reportedOnline_ = online;
        std::printf("qorvane: reported %s\n", online ? "online" : "offline");
        std::fflush(stdout);
    }
}

void CompanionService::OnMessage(const platform::WindowMessage& message) {
    if (message.msg != platform::ClientMessage) {
        return;
    }
    std::printf("qorvane: received %lld %llu (%s)\n", static_cast<long long>(message.lParam),
                static_cast<unsigned long long>(message.wParam), MeaningOf(message.lParam));
    std::fflush(stdout);
    if (observer_) {
        observer_(message);
    }
    switch (message.lParam) {
        case 0:
            client_ = message.wParam != 0 ? message.wParam : messenger_.FindWindow(kClientWindowClass);
            ReportState(true);
            break;
        case 1:
            client_ = 0;
            reportedOnline_.reset();
            break;
        case 4:
            DeliverForNetworkSubmission(message.wParam != 0 ? message.wParam : client_);
            break;
        default:
            break;
    }
}

void CompanionService::DeliverForNetworkSubmission(platform::WindowHandle client) {
    // The request does not name the package, so every package the collection folder lacks goes there; the
    // examinee's hand-in succeeded only when nothing of the store is missing from the folder afterwards.
    const DeliveryReport report = DeliverMissingPackages(paperStore_, collectionFolder_);
    for (const auto& delivered : report.delivered) {
        std::printf("qorvane: delivered %s\n", delivered.c_str());
    }
    for (const auto& failure : report.failures) {
        std::printf("qorvane: network submission failed: %s\n", failure.c_str());
    }
    std::fflush(stdout);
    Post(client, own_, report.failures.empty() ? 20 : 21);
}

}  // namespace vantrel::qorvane
