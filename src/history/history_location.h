// Which history a program keeps: this station's own store and, for a line of stations that shares
// one, a PostgreSQL server; and how the front ends keep, forward and list records there.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_store.h"

namespace history {

struct HistoryLocation {
  std::filesystem::path local;  // always written first
  std::string server;           // a postgresql:// or postgres:// URL; empty when none
};

// option is --history's value (a file or a server URL); when empty, PELIROW_HISTORY's; when that
// is empty too, the user's own store alone. With a server, the local store is the user's own.
HistoryLocation LocateHistory(const std::string& option);

bool IsServerUrl(std::string_view text);

// The URL fit for a message: without its user name, password and password parameter.
std::string UrlForMessages(std::string_view url);

// The URL with connect_timeout=seconds among its parameters when it has none.
std::string WithConnectTimeout(std::string_view url, int seconds);

// The wait for a server before its records stay local: a verdict is never held up longer.
inline constexpr int kConnectTimeoutSeconds = 3;

// Keeps the records in the station's own store; false with *error.
bool KeepLocally(const HistoryLocation& where, const std::vector<JobRecord>& records,
                 std::string* error);

// Sends every record of the station's store not yet on the server and marks it sent; true at
// once without a server. False with *error when the server cannot be reached or refuses: the
// records stay local for the next time.
bool ForwardToServer(const HistoryLocation& where, std::string* error);

// The store a listing reads: the server, once the station's own records have gone to it; the
// station's own store without a server, or with a *warning when the server cannot be reached.
// Null with *error when neither can be read.
std::unique_ptr<HistoryStore> OpenForListing(const HistoryLocation& where, std::string* warning,
                                             std::string* error);

}  // namespace history
