#include "cli/json_writer.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(JsonQuote, EscapesWhatJsonRequiresAndRepairsBadUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", R"("plain text")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\fw\\a.bin", R"("C:\\fw\\a.bin")"},
      {"a\nb\tc\r\b\f", R"("a\nb\tc\r\b\f")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f)"
                                       "\x7f\""},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80\""},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"cut \xc3", R"("cut \ufffd")"},
      {"overlong \xc0\xaf", R"("overlong \ufffd\ufffd")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
      {"too big \xf4\x90\x80\x80", R"("too big \ufffd\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(JsonQuote(text), json) << text;
  }
}

TEST(JsonWriter, PlacesCommasAndColonsInNestedValues) {
  JsonWriter json;
  json.BeginObject().Key("verdict").String("PASS").Key("bytes").UInt(8192).Key("delta").Int(-3);
  json.Key("devices").BeginArray();
  json.BeginObject().Key("index").Int(0).Key("ok").Bool(true).EndObject();
  json.BeginObject().Key("index").Int(1).Key("variant").Null().EndObject();
  json.EndArray().Key("empty").BeginArray().EndArray().EndObject();
  EXPECT_EQ(json.str(),
            R"({"verdict":"PASS","bytes":8192,"delta":-3,"devices":[{"index":0,"ok":true},)"
            R"({"index":1,"variant":null}],"empty":[]})");
}

}  // namespace
}  // namespace cli
