// Which history a program keeps, and how a server's URL shows in messages: never with its
// credentials, and always with a bounded wait for the server.
#include "history/history_location.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace history {
namespace {

// Each case sets PELIROW_HISTORY and passes an option; a non-empty option decides alone. With
// other.db over a URL in the variable the server stays empty, and with a URL option the variable's
// mine.db is not used even as the local store.
TEST(HistoryLocation, TheOptionWinsOverTheVariableAndAUrlKeepsTheLocalStoreToo) {
  const std::string url = "postgresql://line@db.local/pelirow";
  const struct {
    const char* name;
    std::string option;
    std::optional<std::string> variable;
    std::string server;
    std::optional<std::string> local;  // nullopt: the user's own
  } cases[] = {
      {"nothing", "", std::nullopt, "", std::nullopt},
      {"variable url", "", url, url, std::nullopt},
      {"variable file", "", "mine.db", "", "mine.db"},
      {"option over variable", "other.db", url, "", "other.db"},
      {"option url", "postgres://h/db", "mine.db", "postgres://h/db", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScopedEnv env("PELIROW_HISTORY", c.variable);
    const HistoryLocation where = LocateHistory(c.option);
    EXPECT_EQ(where.server, c.server);
    // A case without a local path expects whatever DefaultHistoryPath() gives on this machine, so
    // no home directory is written into the table.
    EXPECT_EQ(where.local, c.local ? std::filesystem::path(*c.local) : DefaultHistoryPath());
  }
}

// Credentials can stand before the host or in the query, and both places are covered. In u:p@ss@h
// the password holds an @ itself, so the cut has to come at the last one; cutting at the first
// would show ss@h. Dropping user and password from a query must leave the question mark in front
// of what remains.
TEST(HistoryLocation, MessagesShowAUrlWithoutItsCredentials) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://line:pw@db.local:5433/pelirow", "postgresql://db.local:5433/pelirow"},
      {"postgres://u:p@ss@h/db?sslmode=require", "postgres://h/db?sslmode=require"},
      {"postgresql://h/db?user=u&password=pw&connect_timeout=5",
       "postgresql://h/db?connect_timeout=5"},
      {"postgresql://u@h", "postgresql://h"},
      {"postgresql://h1,h2:5433/db", "postgresql://h1,h2:5433/db"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UrlForMessages(c.url), c.shown) << c.url;
}

// The parameter is added with ? when the URL has no query and with & when it has one. A timeout
// already given stays, even 10 against the 3 asked for, and the name has to match whole:
// xconnect_timeout does not count.
TEST(HistoryLocation, AUrlWithoutATimeoutGetsOne) {
  const struct {
    const char* url;
    const char* with;
  } cases[] = {
      {"postgresql://h/db", "postgresql://h/db?connect_timeout=3"},
      {"postgresql://h/db?sslmode=require", "postgresql://h/db?sslmode=require&connect_timeout=3"},
      {"postgresql://h/db?connect_timeout=10", "postgresql://h/db?connect_timeout=10"},
      {"postgresql://h/db?xconnect_timeout=1",
       "postgresql://h/db?xconnect_timeout=1&connect_timeout=3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithConnectTimeout(c.url, 3), c.with) << c.url;
}

}  // namespace
}  // namespace history
