// A PostgreSQL server of the test's own, in a temporary folder on a free port of 127.0.0.1 (and a
// socket in the folder), with a password-protected user. initdb and the server refuse to run as
// root, so as root they run as nobody.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

class PostgresServer {
 public:
  // Null with *why_not when the server's programs are not installed or it does not start.
  static std::unique_ptr<PostgresServer> Start(std::string* why_not);
  PostgresServer() = default;
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  ~PostgresServer();

  // postgresql://USER:PASSWORD@127.0.0.1:PORT/database
  std::string Url(const std::string& database) const;
  static constexpr const char* kPassword = "s3cret-pw";

  // Stops and starts the same server: its databases stay.
  bool Stop();
  bool Restart();
  // Runs sql in database with psql; its rows as "a|b" lines, or "error: ..." when it failed.
  std::string Sql(const std::string& database, const std::string& sql) const;

 private:
  bool Control(const std::string& action);

  TempDir dir_;
  std::string bin_;
  int port_ = 0;
  bool running_ = false;
};

// A suite's fixture with one server for all its tests, started before the first; every test is
// skipped, with the reason, when it could not start.
template <class Base = ::testing::Test>
class WithPostgresServer : public Base {
 protected:
  static void SetUpTestSuite() {
    std::string why_not;
    server_ = PostgresServer::Start(&why_not).release();
    skipped_ = why_not;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << skipped_;
    Base::SetUp();
  }

  static PostgresServer& Server() { return *server_; }
  // The URL of a new database of its own, without the history's schema.
  static std::string FreshDatabase(const std::string& name) {
    EXPECT_EQ(server_->Sql("postgres", "CREATE DATABASE " + name), "");
    return server_->Url(name);
  }

 private:
  static inline PostgresServer* server_ = nullptr;
  static inline std::string skipped_;
};

}  // namespace testing_support
