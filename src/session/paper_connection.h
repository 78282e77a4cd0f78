#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"

namespace vantrel::app {

// The connection to the unpacked paper bank. Setting it up does not open the file; the first query does,
// so the bank may be unpacked after the connection is set up.
class PaperConnection {
  public:
    PaperConnection(std::filesystem::path file, std::string password)
        : file_(std::move(file)), password_(std::move(password)) {}

    std::shared_ptr<db::Connection> Get() {
        if (!connection_) {
            connection_ = db::Connection::Open(file_, password_);
        }
        return connection_;
    }
    void Close() {
        if (connection_) {
            connection_->Close();
            connection_.reset();
        }
    }
    const std::filesystem::path& File() const { return file_; }

  private:
    std::filesystem::path file_;
    std::string password_;
    std::shared_ptr<db::Connection> connection_;
};

}  // namespace vantrel::app
