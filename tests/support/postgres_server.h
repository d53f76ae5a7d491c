// A PostgreSQL server of the test's own, in a temporary folder on a free port of 127.0.0.1 (and a
// socket in the folder), with a password-protected user. initdb and the server refuse to run as
// root, so as root they run as nobody.
#pragma once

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

}  // namespace testing_support
