// The script parser's fuzz entry over malformed and boundary scripts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/host/script.h"

namespace pc {
void check_script_text(const uint8_t* data, size_t size);

namespace {

void check(const std::string& text) { check_script_text(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

TEST(ScriptFuzzCorpus, MalformedScriptsAreReadSafely) {
  const std::vector<std::string> corpus = {
      "",
      "\n\n\n",
      "0 key",
      "0 key esc extra",
      "+ key a",
      "+. key a",
      "..5 key a",
      "1.5.2 key a",
      "99999999999999999999999999999999999999 key a",
      "1000000 quit\n+0.000001 quit",
      "2 key a\n1 key b",
      "\"0\" key a",
      "0 type \"unclosed",
      "0 type \"\\",
      "0 type \"\\\\\\\"\"",
      "0 type \"\xC3\xA9\xE2\x94\x80\"",
      "0 type \"\xFF\xFE\x80\"",
      "0 type \"\xE2\x94\"",
      "0 key shift-",
      "0 key shift-ctrl-alt-shift-",
      "0 key -",
      "0 key ---",
      "0 key shift--",
      "0 mouse -1 5",
      "0 mouse 32768 0",
      "0 mouse 12abc 3",
      "0 click 1 2 left extra",
      "0 click 1 2 sideways",
      "0 down",
      "0 shot /etc/passwd",
      "0 shot ../out.png",
      "0 shot a//b.png",
      "0 shot a/./b.png",
      "0 text dir/",
      "0 shot \"a b.png\"",
      "0 quit now",
      "0\tkey\ta\r\n0.5 # only a comment\n+1 key b # and a comment",
      std::string("0 key a\0b", 9),
      "0 click 5 5\n0 click 5 5\n0 type \"abc\"\n0.001 quit",
      std::string("2.5 shot \0\0\0\x02" "a/b.\n", 18),
      "end",
      "end end shot x.png",
      "end shot ../x.png",
      "end text \"a\"\nend shot b.png\n1 key a",
      "\"end\" shot x.png",
      "+end shot x.png",
  };
  for (const std::string& text : corpus) check(text);
  // Limits: too many actions, a pool of names overflowing, a very long typed line.
  std::string many;
  for (int i = 0; i < 17000; ++i) many += "+0 key a\n";
  check(many);
  std::string names;
  for (int i = 0; i < 9000; ++i) names += "+0 shot s" + std::to_string(i) + ".png\n";
  check(names);
  check("0 type \"" + std::string(20000, 'x') + "\"");
  std::string lines(70000, '\n');
  check(lines + "0 key a");
  // Random bytes and random words of the language.
  std::mt19937 random(7);
  const char* words[] = {"0", "+1", "key", "type", "\"", "mouse", "click", "down", "up", "shot", "text",
                         "quit", "left", "7", "esc", "#", "\\", "\n", " ", "..", "/", "a.png"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    size_t length = random() % 40;
    for (size_t i = 0; i < length; ++i)
      text += round % 2 ? std::string(1, char(random())) : std::string(words[random() % std::size(words)]) + " ";
    check(text);
  }
}

// An output name is kept as a C string: a NUL inside would cut it short, to a name that
// was never checked ("x/..\0y" would write to "x/..").
TEST(ScriptFuzzCorpus, OutputNamesWithANulAreRefused) {
  auto record = std::make_unique<ScriptRecord>();
  std::string error;
  for (const std::string& name : {std::string("x/..\0y", 6), std::string("\0a.png", 6), std::string("a.png\0", 6)}) {
    EXPECT_FALSE(parse_script("1 shot " + name, *record, error)) << name;
    EXPECT_EQ(error, "line 1: '" + name + "' is not a file name inside the shots folder");
    EXPECT_FALSE(parse_script("1 text \"" + name + "\"", *record, error)) << name;
  }
}

}  // namespace
}  // namespace pc
