#pragma once

#include "db/connection.h"
#include "db/db_error.h"

namespace vantrel::answer {

// A transaction that is rolled back unless it was committed, so that a failure half-way leaves the
// database as it was before.
class TransactionScope {
  public:
    explicit TransactionScope(db::Connection& connection) : connection_(connection) {
        connection_.BeginTransaction();
    }
    ~TransactionScope() {
        if (!committed_) {
            try {
                connection_.Rollback();
            } catch (const db::DbError&) {
                // the error that ended the scope is the one worth reporting
            }
        }
    }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    void Commit() {
        connection_.Commit();
        committed_ = true;
    }

  private:
    db::Connection& connection_;
    bool committed_ = false;
};

}  // namespace vantrel::answer
