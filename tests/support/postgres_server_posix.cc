#include "support/postgres_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/child_process.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr int kTimeoutMs = 60000;

// The newest server's programs, or "" when none is installed.
std::string ServerPrograms() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && fs::exists(bin / "psql"))
      found.push_back(bin);
  }
  if (found.empty()) return "";
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename().string()) <
           std::stoi(b.parent_path().filename().string());
  });
  return found.back().string();
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// As the unprivileged user when root.
ChildResult RunServerProgram(const std::string& program, const std::vector<std::string>& args) {
  if (geteuid() != 0) return RunChild(program, args, kTimeoutMs);
  std::vector<std::string> wrapped{"-u", "nobody", "--", program};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return RunChild("/usr/sbin/runuser", wrapped, kTimeoutMs);
}

}  // namespace

std::unique_ptr<PostgresServer> PostgresServer::Start(std::string* why_not) {
  auto server = std::make_unique<PostgresServer>();
  server->bin_ = ServerPrograms();
  if (server->bin_.empty()) {
    *why_not =
        "no PostgreSQL server installed (/usr/lib/postgresql/*/bin; scripts/setup.sh "
        "installs it)";
    return nullptr;
  }
  const fs::path dir = server->dir_.path();
  std::ofstream(dir / "password") << kPassword << '\n';
  if (geteuid() == 0) {
    chmod(dir.c_str(), 0755);
    for (const fs::path& path : {dir, dir / "password"}) {
      if (chown(path.c_str(), kNobody, kNobody) != 0) {
        *why_not = "cannot give " + path.string() + " to nobody";
        return nullptr;
      }
    }
  }
  const ChildResult init = RunServerProgram(
      server->bin_ + "/initdb",
      {"-D", (dir / "data").string(), "-U", "pelirow", "--pwfile=" + (dir / "password").string(),
       "-A", "scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"});
  if (init.status != 0) {
    *why_not = "initdb failed: " + init.err + init.out;
    return nullptr;
  }
  server->port_ = FreePort();
  if (!server->Restart()) {
    std::ifstream log(dir / "log");
    *why_not = "the server does not start: " + std::string(std::istreambuf_iterator<char>(log), {});
    return nullptr;
  }
  return server;
}

PostgresServer::~PostgresServer() {
  if (running_) Stop();
}

std::string PostgresServer::Url(const std::string& database) const {
  return "postgresql://pelirow:" + std::string(kPassword) + "@127.0.0.1:" + std::to_string(port_) +
         "/" + database;
}

bool PostgresServer::Control(const std::string& action) {
  const fs::path dir = dir_.path();
  std::vector<std::string> args{"-D", (dir / "data").string(), "-w", "-t", "60"};
  if (action == "start") {
    // No fsync: the tests need no durability across a power cut.
    args.insert(args.end(),
                {"-l", (dir / "log").string(), "-o",
                 "-p " + std::to_string(port_) + " -k " + dir.string() + " -h 127.0.0.1 -F"});
  } else {
    args.insert(args.end(), {"-m", "fast"});
  }
  args.push_back(action);
  return RunServerProgram(bin_ + "/pg_ctl", args).status == 0;
}

bool PostgresServer::Stop() {
  running_ = !Control("stop");
  return !running_;
}

bool PostgresServer::Restart() {
  running_ = Control("start");
  return running_;
}

std::string PostgresServer::Sql(const std::string& database, const std::string& sql) const {
  const ChildResult result =
      RunChild(bin_ + "/psql",
               {"-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-c", sql, Url(database)}, kTimeoutMs);
  if (result.status != 0) return "error: " + result.err;
  std::string out = result.out;
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

}  // namespace testing_support
