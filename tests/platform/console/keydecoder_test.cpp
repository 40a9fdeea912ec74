#include "platform/console/keydecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Decode(std::string_view bytes, bool timeout = true) {
  KeyDecoder d;
  for (char c : bytes) d.Add(c);
  if (timeout) d.Timeout();
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.NextKey());
  return keys;
}

using Keys = std::vector<int>;

TEST(KeyDecoder, Sequences) {
  struct Case {
    std::string_view bytes;
    Keys keys;
  } cases[] = {
      {"a", {'a'}},
      {"\r", {13}},
      {"\n", {13}},
      {"\x7f", {8}},
      {"\x08", {8}},
      {"\t", {9}},
      {std::string_view("\0a", 2), {0, 0x03, 'a'}},  // Ctrl+@
      {"\x1b", {27}},
      {"\x1b\x1b", {27, 27}},
      {"\x1b[A", {0, 0x48}},
      {"\x1bOA", {0, 0x48}},
      {"\x1b[B", {0, 0x50}},
      {"\x1b[C", {0, 0x4D}},
      {"\x1b[D", {0, 0x4B}},
      {"\x1b[H", {0, 0x47}},
      {"\x1b[F", {0, 0x4F}},
      {"\x1b[1~", {0, 0x47}},
      {"\x1b[4~", {0, 0x4F}},
      {"\x1b[2~", {0, 0x52}},
      {"\x1b[3~", {0, 0x53}},
      {"\x1b[5~", {0, 0x49}},
      {"\x1b[6~", {0, 0x51}},
      {"\x1bOP", {0, 0x3B}},
      {"\x1bOS", {0, 0x3E}},
      {"\x1b[11~", {0, 0x3B}},
      {"\x1b[15~", {0, 0x3F}},
      {"\x1b[17~", {0, 0x40}},
      {"\x1b[20~", {0, 0x43}},
      {"\x1b[21~", {0, 0x44}},
      {"\x1b[[A", {0, 0x3B}},
      {"\x1b[[E", {0, 0x3F}},
      {"\x1b[Z", {0, 0x0F}},
      {"\x1b[1;5D", {0, 0x73}},
      {"\x1b[1;5C", {0, 0x74}},
      {"\x1b[1;5H", {0, 0x77}},
      {"\x1b[1;5F", {0, 0x75}},
      {"\x1b[5;5~", {0, 0x84}},
      {"\x1b[6;5~", {0, 0x76}},
      {"\x1b[1;2D", {0, 0x4B}},
      {"\x1b[1;3D", {0, 0x9B}},
      {"\x1b[1;2P", {0, 0x54}},
      {"\x1b[21;2~", {0, 0x5D}},
      {"\x1b[21;5~", {0, 0x67}},
      {"\x1b[21;3~", {0, 0x71}},
      {"\x1bOd", {0, 0x73}},
      {"\x1bOc", {0, 0x74}},
      {"\x1b[5^", {0, 0x84}},
      {"\x1b[7^", {0, 0x77}},
      {"\x1bx", {0, 0x2D}},
      {"\x1bX", {0, 0x2D}},
      {"\x1b"
       "1",
       {0, 0x78}},
      {"\x1bO", {0, 0x18}},  // Alt+O when nothing follows
      {"\x1b!", {27, '!'}},
      {"\x1b[A\x1b[B", {0, 0x48, 0, 0x50}},
      {"x\x1b[1;5Dy", {'x', 0, 0x73, 'y'}},
      {"\x1b[99~", {}},    // unknown: ignored
      {"\x1b[?1;2c", {}},  // a reply, not a key
      {"\x1b[<0;3;4M", {}},
      {"\x1b[1;5", {}},      // unfinished, then a pause: dropped
      {"\xc3\xa9", {0x82}},  // é in code page 437
      {"\xe2\x96\x91", {0xB0}},
      {"\xe2\x82\xac", {}},  // € is not in code page 437
      {"\xff", {}},
      {"\xc3", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.Add('\x1b');
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.HasKey());
  d.Timeout();
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(d.NextKey(), 27);
  EXPECT_EQ(d.NextKey(), -1);
}

TEST(KeyDecoder, CompleteSequencesNeedNoTimeout) {
  for (std::string_view s : {"\x1b[A", "\x1b[21~", "\x1bOP", "\x1b[1;5D", "q", "\x1bq"}) {
    KeyDecoder d;
    for (char c : s) d.Add(c);
    EXPECT_TRUE(d.HasKey()) << testing::PrintToString(std::string(s));
    EXPECT_FALSE(d.Pending()) << testing::PrintToString(std::string(s));
  }
}

TEST(KeyDecoder, TerminalDescriptionSequencesComeFirst) {
  KeyDecoder d;
  d.AddSequence("\x1b[1;5D", 0, 0x4B);  // a terminal that says so: plain Left
  d.AddSequence("\x1bOd", 0, 0x99);
  d.AddSequence("\x1b[XYZ", 0, 0x73);  // a sequence no built-in form knows
  d.AddSequence("\x1b[", 0, 0x11);     // a prefix of longer ones: needs the pause
  for (char c : std::string_view("\x1b[1;5D\x1bOd\x1b[XYZ")) d.Add(c);
  std::vector<int> keys;
  while (d.HasKey()) keys.push_back(d.NextKey());
  EXPECT_EQ(keys, (Keys{0, 0x4B, 0, 0x99, 0, 0x73}));
  d.Add('\x1b');
  d.Add('[');
  EXPECT_TRUE(d.Pending());
  d.Timeout();
  EXPECT_EQ(d.NextKey(), 0);
  EXPECT_EQ(d.NextKey(), 0x11);
}

TEST(KeyDecoder, OverlongSequencesAreDropped) {
  const std::string s = "\x1b[" + std::string(100, '1') + "~a";
  EXPECT_EQ(Decode(s), Keys{'a'});
}

TEST(KeyDecoder, AltScanCodes) {
  EXPECT_EQ(AltScanCode('a'), 0x1E);
  EXPECT_EQ(AltScanCode('Z'), 0x2C);
  EXPECT_EQ(AltScanCode('0'), 0x81);
  EXPECT_EQ(AltScanCode('9'), 0x80);
  EXPECT_EQ(AltScanCode('-'), 0);
}

}  // namespace
