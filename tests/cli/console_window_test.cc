#include "cli/console_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace cli {
namespace {

TEST(ConsoleWindowTest, PumpHandsOverEveryMessageInOrderUntilTheWorkerHasEnded) {
  // Many short workers: the last post comes right before the end, which is where a pump that
  // looks at the end after draining would lose it.
  for (int round = 0; round < 200; ++round) {
    std::ostringstream err;
    ConsoleWindow window(err, false, nullptr);
    window.PostMessage(1, 0, -1);  // a start operation may post before the worker exists
    const auto worker = port::StartThread([&window]() -> uint32_t {
      for (intptr_t i = 0; i < 3; ++i)
        window.PostMessage(1, 0, i);
      return 0;
    });
    ASSERT_NE(worker, nullptr);
    std::vector<intptr_t> got;
    window.Pump(*worker, [&](const WindowMessage& m) { got.push_back(m.lparam); });
    ASSERT_EQ(got, (std::vector<intptr_t>{-1, 0, 1, 2})) << "round " << round;
  }
}

TEST(ConsoleWindowTest, QuestionsAreAnsweredAndPrintedWithTheAnswer) {
  const std::string q = "File 0 CRC Checksum Error! Continue?";
  const struct {
    const char* name;
    bool yes;
    std::optional<std::string> terminal;  // what the operator types; none: no terminal
    int answer;
    std::string err;
  } cases[] = {
      {"--yes", true, std::nullopt, port::kIdOk, q + " [OK]\n"},
      {"nobody to ask", false, std::nullopt, port::kIdCancel, q + " [Cancel]\n"},
      {"--yes does not ask", true, "n\n", port::kIdOk, q + " [OK]\n"},
      {"operator says yes", false, "y\n", port::kIdOk, q + " [y/N] "},
      {"operator says yes, in full", false, "Yes\n", port::kIdOk, q + " [y/N] "},
      {"operator just presses enter", false, "\n", port::kIdCancel, q + " [y/N] "},
      {"operator says something else", false, "yess\n", port::kIdCancel, q + " [y/N] "},
      {"input ends", false, "", port::kIdCancel, q + " [y/N] \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    std::istringstream typed(c.terminal.value_or(""));
    ConsoleWindow window(err, c.yes, c.terminal ? &typed : nullptr);
    EXPECT_EQ(
        window.MessageBox(q, "Firmware Download", port::kMbOkCancel | port::kMbIconExclamation),
        c.answer);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST(ConsoleWindowTest, AnOkBoxIsAMessageOnTheErrorStream) {
  std::ostringstream err;
  std::istringstream typed("n\n");
  ConsoleWindow window(err, false, &typed);
  EXPECT_EQ(window.MessageBox("No USB Device Found!", "Firmware Download", port::kMbOk),
            port::kIdOk);
  EXPECT_EQ(err.str(), "pelirow: No USB Device Found!\n");
  EXPECT_EQ(typed.tellg(), 0) << "nothing to answer";
}

}  // namespace
}  // namespace cli
