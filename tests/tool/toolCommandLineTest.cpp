// The command line: usage errors, statuses and their exit codes, JSON output and help.
#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

struct tUsageCase {
  std::vector<std::string> arguments;
  const char* message;
};

TEST_F(ToolTest, BadCommandLinesGiveUsageErrorsWithClearMessages) {
  writeFile("data.bin", "some data");
  const tUsageCase cases[] = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"tmep", "--rin", "1"}, "unknown command 'tmep' (did you mean 'temp'?)"},
      {{"hlep"}, "(did you mean 'help'?)"},
      {{"sdram", "raed"}, "choose read or write (did you mean 'read'?)"},
      {{"temp", "--rin", "1", "--chanel", "1"}, "for 'temp' (did you mean '--channel'?)"},
      {{"--sim-dri", "boards", "list"}, "unknown option '--sim-dri' (did you mean '--sim-dir'?)"},
      {{"--rin", "1", "temp"}, "'--rin': a command's options come after the command"},
      {{"--adress", "0", "sdram", "read"},
       "(did you mean '--address'? a command's options come after the command)"},
      {{}, "missing command"},
      {{"sdram"}, "missing sdram command: choose read or write"},
      {{"sdram", "erase"}, "unknown sdram command 'erase'"},
      {{"temp", "--rin", "1", "--colour", "red"}, "unknown option '--colour' for 'temp'"},
      {{"temp", "--rin"}, "option '--rin' needs a value N"},
      {{"temp", "--rin", "1", "--rin", "2"}, "option '--rin' given twice"},
      {{"temp", "--channel", "1"},
       "2 boards are present (RINs 1 and 2): give --rin N or --serial S to choose one"},
      {{"sdram", "read", "--rin", "1", "--length", "16"}, "missing option --address A"},
      {{"temp", "--rin", "0x1G"}, "bad number '0x1G' for --rin"},
      {{"temp", "--rin", "-1"}, "bad number '-1' for --rin"},
      {{"temp", "--rin", "4294967296"}, "is out of range: use 0 to 4294967295"},
      {{"threshold", "--rin", "1", "--value", "121", "--key-file", "board.key"},
       "value '121' for --value is out of range: use 0 to 120"},
      {{"stream", "write", "--rin", "1", "--in", "data.bin", "--flag", "256", "--key-file",
        "board.key"},
       "is out of range: use 0 to 255"},
      {{"sdram", "read", "--rin", "1", "--address", "0", "--length", "1M"}, "needs --out FILE"},
      {{"sdram", "write", "--rin", "1", "--address", "0", "--in", "missing.bin", "--key-file",
        "board.key"},
       "cannot read 'missing.bin'"},
      {{"sdram", "write", "--rin", "1", "--address", "0", "--in", "data.bin"},
       "'sdram write' changes the board and needs its key"},
      {{"bar", "write", "--rin", "1", "--offset", "0x40", "--value", "1", "--key-file", "nokey"},
       "cannot read key file 'nokey'"},
      {{"bar", "write", "--rin", "1", "--offset", "0x40", "--value", "1", "--key-env",
        "KQVYRBD_TEST_UNSET_VARIABLE"},
       "environment variable KQVYRBD_TEST_UNSET_VARIABLE is not set"},
      {{"sensors", "--sensor", "humidity"}, "unknown sensor 'humidity'"},
      {{"--json", "sdram", "read", "--rin", "1", "--address", "0", "--length", "4", "--out", "-"},
       "both want stdout"},
      {{"demo", "--simulate", "3"}, "the demo makes two boards of its own"},
      {{"--simulate", "0", "list"}, "value '0' for --simulate is out of range: use 1 to 64"},
      {{"--simulate", "65", "list"}, "value '65' for --simulate is out of range: use 1 to 64"},
      {{"--sim-dir", "", "list"}, "--sim-dir needs a directory name"},
      // An option where a value belongs is a forgotten value, never a file of that name.
      {{"image", "make", "--kind", "fpga", "--size", "16", "--out", "--json"},
       "option '--out' needs a value FILE, and '--json' is an option"},
      {{"--json", "sdram", "read", "--rin", "1", "--address", "0", "--length", "4", "--out",
        "--help"},
       "and '--help' is an option: give the value"},
      {{"bar", "write", "--rin", "1", "--offset", "0", "--value", "1", "--key-file", "--yes"},
       "option '--key-file' needs a value FILE, and '--yes' is an option"},
      {{"sdram", "read", "--rin", "1", "--address", "0", "--length", "4", "--out", ""},
       "--out needs a file name, not an empty word"},
      // Messages that name the fix.
      {{"image", "make", "--kind", "fpga", "--size", "16", "--version", "2", "--out", "x.img"},
       "the image's version is --image-version V"},
      {{"--simulate", "list"},
       "'list' after --simulate is a command, and --simulate takes a "
       "number N before it: --simulate 2 list"},
      {{"temperature", "--rin", "1"}, "(did you mean 'temp'?)"},
      {{"frequency", "--rin", "1"}, "(did you mean 'freq'?)"},
      {{"monitor", "--samples", "3"},
       "unknown option '--samples' for 'monitor' (did you mean "
       "'--count'?)"},
      {{"monitor", "--refresh", "500"}, "(did you mean '--interval'?)"},
      {{"exporter", "--port", "9100"}, "(did you mean '--listen'?)"},
      {{"image", "make", "--type", "fpga"}, "(did you mean '--kind'?)"},
      {{"temp", "--rin", "--channel", "1"},
       "option '--rin' needs a value N, and '--channel' is an option"},
      // "--" ends the options: what follows is never read as one, --json included.
      {{"list", "--", "--json"}, "unexpected argument '--json'"},
  };
  for (const auto& usage : cases) {
    std::ostringstream shown;
    for (const auto& word : usage.arguments) shown << word << ' ';
    SCOPED_TRACE(shown.str());
    const tRun run = runner_->run(usage.arguments);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, usage.message)) << run.err;
    EXPECT_TRUE(contains(run.err, "--help' for usage")) << run.err;
    EXPECT_FALSE(contains(run.err, "terminate")) << run.err;
    const bool json = !usage.arguments.empty() && usage.arguments[0] == "--json";
    if (json) {
      const tJson object = parseObject(run.out);
      EXPECT_EQ(object["error"]["kind"].text, "usage");
      EXPECT_EQ(object["exitCode"].number, kExitUsage);
    } else {
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file("--json")));
  // A value that does begin with "--" is given after '='; "--" alone ends the options.
  const tRun inlineValue = runner_->run(
      {"--simulate", "1", "image", "make", "--kind", "fpga", "--size", "16", "--out=--odd.img"});
  EXPECT_EQ(inlineValue.exitCode, kExitSuccess) << inlineValue.err;
  EXPECT_TRUE(std::filesystem::exists(file("--odd.img")));
  EXPECT_EQ(runner_->run({"--simulate", "1", "list", "--"}).exitCode, kExitSuccess);
}

TEST_F(ToolTest, TheOnlyBoardIsTheDefaultAndSeveralMustBeNamed) {
  writeFile("data.bin", "sixteen bytes...");
  const tRun temperature = runner_->run({"--simulate", "1", "temp", "--channel", "1"});
  EXPECT_EQ(temperature.exitCode, kExitSuccess) << temperature.err;
  EXPECT_TRUE(contains(temperature.out, "rin              1\n")) << temperature.out;
  // A command that changes the board finds it the same way.
  const tRun written =
      runner_->run({"--sim-dir", "one", "--simulate", "1", "sdram", "write", "--address", "0",
                    "--in", "data.bin", "--key-file", "board.key"});
  EXPECT_EQ(written.exitCode, kExitSuccess) << written.err;
  const tRun back = runner_->run(
      {"--sim-dir", "one", "sdram", "read", "--address", "0", "--length", "16", "--out", "-"});
  EXPECT_EQ(back.out, "sixteen bytes...");

  // Several boards: refused before anything is sent, naming the RINs to choose from.
  const tRun several = runner_->run({"--simulate", "3", "bar", "write", "--offset", "0x40",
                                     "--value", "1", "--key-file", "board.key"});
  EXPECT_EQ(several.exitCode, kExitUsage);
  EXPECT_TRUE(contains(several.err, "3 boards are present (RINs 1, 2 and 3)")) << several.err;
  EXPECT_EQ(several.out, "");

  // sensors, info and monitor take --serial too; sensors and monitor without one read all.
  const tJson one =
      jsonOnBoards({"sensors", "--serial", "0x4B51560000020002", "--sensor", "power"});
  ASSERT_EQ(one["readings"].items.size(), 3u);
  for (const auto& reading : one["readings"].items) EXPECT_EQ(reading["rin"].number, 2);
  EXPECT_EQ(jsonOnBoards({"info", "--serial", "0x4B51560000020002"})["rin"].number, 2);
  const tJson every = jsonOnBoards({"sensors", "--sensor", "power"});
  EXPECT_EQ(every["readings"].items.size(), 6u);
}

// The careless command lines of a new user's day: each gets the exit code that says whose
// mistake it was (3 before anything is sent, 2 for a board's answer), a message that names
// the fix, and, when refused, nothing on stdout. The key never shows.
struct tCarelessCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;           // in stderr, or in stdout for a command that ran
  const char* absent = nullptr;  // in neither
  const char* stdinFile = "";
};

TEST_F(ToolTest, CarelessCommandLinesGetAnAnswerThatNamesTheFix) {
  writeFile("data.bin", "some data");
  writeFile("empty.key", "");
  writeFile("wrong.key", "not the key\n");
  writeFile("key.stdin", std::string(kBoardKey) + "\n");
  writeFile("bom.key", "\xEF\xBB\xBF" + std::string(kBoardKey) + "\n");
  std::string wide = "\xFF\xFE", bare;
  for (const char c : std::string(kBoardKey) + "\n") bare += std::string{c, '\0'};
  writeFile("utf16.key", wide + bare);
  writeFile("utf16bare.key", bare);
  writeFile("huge.img", "");
  std::filesystem::resize_file(file("huge.img"), 600u << 20);  // sparse: no disk used
  writeFile("big.cpld", std::string(2u << 20, 'c'));
  runner_->setVariable("KQVYRBD_TEST_EMPTY", "");
  const std::vector<std::string> key = {"--key-file", "board.key"};
  const std::vector<std::string> barWrite = {"bar",      "write", "--rin",   "1",
                                             "--offset", "0x40",  "--value", "1"};
  auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  const tCarelessCase cases[] = {
      {{"reconfig", "sdram"}, kExitUsage, "(did you mean 'reconfigure'?)"},
      {{"flash-update"}, kExitUsage, "(did you mean 'flash update'?)"},
      {{"sdram-read"}, kExitUsage, "(did you mean 'sdram read'?)"},
      {{"update"}, kExitUsage, "(did you mean 'flash update'?)"},
      {{"read"}, kExitUsage, "'bar read', 'sdram read', 'stream read' or 'flash read'"},
      {{"sdram", "read", "--len", "4"}, kExitUsage, "(did you mean '--length'?)"},
      {{"temp", "--RIN", "1"}, kExitUsage, "(did you mean '--rin'?)"},
      {{"stream", "read", "--param", "1"}, kExitUsage, "'--param1', '--param2' or '--param3'"},
      {{"-v"}, kExitUsage, "use --version"},
      {{"-V"}, kExitUsage, "use --version"},
      {{"version"}, kExitUsage, "use --version"},
      {{"sdram", "write", "--rin", "1", "--address", "0", "--in", "data.bin", "--key", "SECRET"},
       kExitUsage,
       "give --key-file FILE, --key-env NAME or --key-prompt",
       "SECRET"},
      {with(barWrite, {"--key=SECRET"}), kExitUsage, "never comes from the command line", "SECRET"},
      {with(barWrite, {"--key-prompt", "SECRET"}), kExitUsage, "--key-prompt takes no value",
       "SECRET"},
      {with(barWrite, {"--key-env", "SECRET key"}), kExitUsage, "export the key", "SECRET"},
      {with(barWrite, {"--key-file", "-"}), kExitSuccess, "0 success", nullptr, "key.stdin"},
      {{"sdram", "read", "--rin", "1", "--address", "0", "--length", "16", "--out", "."},
       kExitUsage,
       "is a directory"},
      // Found only as the data is written: exit 2, and no fragment of the report on stdout.
      {{"sdram", "read", "--rin", "1", "--address", "0", "--length", "16", "--out", "/dev/full"},
       kExitError,
       "cannot write to '/dev/full'",
       "rin "},
      {{"--simulate", "-1", "list"}, kExitUsage, "for --simulate: use decimal or 0x hex, 1 to 64"},
      {{"--simulate", "two", "list"}, kExitUsage, "1 to 64"},
      {with(barWrite, {"--key-file", "empty.key"}), kExitUsage, "is empty: give the board's key"},
      {with(barWrite, {"--key-file", "/dev/null"}), kExitUsage, "is empty"},
      {with(barWrite, {"--key-env", "KQVYRBD_TEST_EMPTY"}), kExitUsage, "is empty"},
      {{"sdram", "read", "--rin", "1", "--address", "0", "--length", "0"},
       kExitUsage,
       "use 1 to 4294967295"},
      {{"flash", "clear", "--rin", "1", "--bank", "0", "--offset", "0", "--length", "0", "--flag",
        "1", "--key-file", "board.key"},
       kExitUsage,
       "use 1 to 4294967295"},
      {with({"sdram", "write", "--rin", "1", "--address", "0", "--in", "/proc/self/status"}, key),
       kExitSuccess, "0 success"},
      {with({"sdram", "write", "--rin", "1", "--address", "0", "--in", "/dev/null"}, key),
       kExitUsage, "'/dev/null' is empty: there is nothing to send"},
      {with({"sdram", "write", "--rin", "1", "--address", "0", "--in", "-"}, {"--key-file", "-"}),
       kExitUsage, "cannot both come from stdin"},
      {{"sdram", "read", "--rin", "1", "--address", "0xFFFFFFFF", "--length", "16"},
       kExitUsage,
       "do not fit"},
      {{"image", "make", "--kind", "fpga", "--size", "128M", "--out", "big.img"},
       kExitUsage,
       "use --size 134217712 or less"},
      {{"image", "make", "--kind", "cpld", "--size", "2M", "--out", "big.img"},
       kExitUsage,
       "use --size 1048560 or less"},
      {{"sensors", "--serial", "0x4B51560000010001", "--sensor", "power"},
       kExitSuccess,
       "0 success"},
      {{"monitor", "--interval", "0"}, kExitUsage, "use 100 to"},
      {with({"reconfigure", "sdram", "--rin", "1", "--address", "0x18000000", "--no-wait",
             "--timeout", "5"},
            key),
       kExitUsage, "--no-wait and --timeout contradict each other"},
      {{"flash", "write", "--rin", "1", "--bank", "0", "--offset", "0", "--in", "data.bin",
        "--verify", "--no-verify", "--key-file", "board.key"},
       kExitUsage,
       "contradict each other"},
      {{"bar", "read", "--rin", "1", "--offset", "0x1000"}, kExitError, "value            \u2014"},
      {{"flash", "update", "--rin", "1", "--bank", "0", "--offset", "0", "--in", "data.bin",
        "--key-file", "wrong.key"},
       kExitError,
       "clear status     -420003"},
      {{"te\x01mp", "--rin", "1"}, kExitUsage, "unknown command 'te\\x01mp'", "\x01"},
      {{"--json", "sdram", "write", "--rin", "1", "--address", "0", "--in", "/dev/null",
        "--key-file", "board.key"},
       kExitUsage,
       "is empty"},
      // A key file an editor saved with a byte order mark or in UTF-16 is named as such.
      {with(barWrite, {"--key-file", "bom.key"}), kExitUsage,
       "starts with a UTF-8 byte order mark, which is no part of a key: save it as UTF-8 "
       "without"},
      {with(barWrite, {"--key-file", "utf16.key"}), kExitUsage,
       "is in UTF-16, whose bytes are not the key's"},
      {with(barWrite, {"--key-file", "utf16bare.key"}), kExitUsage, "is in UTF-16"},
      // Every transfer is held against the memory it goes to before anything is sent.
      {with({"fpga", "load", "--rin", "1", "--in", "huge.img"}, key), kExitUsage,
       "at most 134217728 bytes fit in a simulated board's SDRAM image region at 0x18000000"},
      {with({"cpld", "program", "--rin", "1", "--in", "big.cpld"}, key), kExitUsage,
       "at most 1048576 bytes fit in a simulated board's CPLD"},
      {with({"flash", "clear", "--rin", "1", "--bank", "0", "--offset", "0x3FF0000", "--length",
             "1M"},
            key),
       kExitUsage, "1048576 bytes at 0x3FF0000 do not fit: a simulated board's flash bank"},
      {with({"flash", "clear", "--rin", "1", "--bank", "4", "--offset", "0", "--length", "1",
             "--flag", "1"},
            key),
       kExitUsage, "bank 4 does not exist"},
      {with({"reconfigure", "flash", "--rin", "1", "--bank", "7", "--offset", "0"}, key),
       kExitUsage, "bank 7 does not exist"},
      {with({"reconfigure", "sdram", "--rin", "1", "--address", "0x20000000"}, key), kExitUsage,
       "do not fit: a simulated board's SDRAM"},
      // The flag clears the whole bank: the range does not count then.
      {with({"flash", "clear", "--rin", "1", "--bank", "0", "--offset", "0x3FF0000", "--length",
             "1M", "--flag", "1"},
            key),
       kExitSuccess, "0 success"},
  };
  for (const auto& careless : cases) {
    std::ostringstream shown;
    for (const auto& word : careless.arguments) shown << word << ' ';
    SCOPED_TRACE(shown.str());
    const tRun run = onBoards(careless.arguments, careless.stdinFile);
    EXPECT_EQ(run.exitCode, careless.exitCode) << run.out << run.err;
    EXPECT_TRUE(contains(run.err + run.out, careless.message)) << run.err << run.out;
    for (const char* hidden : {careless.absent, kBoardKey}) {
      if (hidden != nullptr) {
        EXPECT_FALSE(contains(run.err + run.out, hidden)) << hidden;
      }
    }
    if (careless.exitCode != kExitUsage) continue;
    EXPECT_TRUE(contains(run.err, "--help' for usage")) << run.err;
    if (careless.arguments[0] != "--json") {
      EXPECT_EQ(run.out, "");
      continue;
    }
    const tJson object = parseObject(run.out);  // the one error object
    EXPECT_EQ(object["error"]["kind"].text, "usage");
    EXPECT_FALSE(object.has("rin"));
  }

  // help help is the tool's help; and outside a UTF-8 locale the tool speaks ASCII.
  const tRun help = runner_->run({"help", "help"});
  EXPECT_EQ(help.exitCode, kExitSuccess);
  EXPECT_EQ(help.out, runner_->run({"--help"}).out);
  runner_->setVariable("LC_ALL", "C");
  const tRun ascii = onBoards({"temp", "--rin", "1"});
  EXPECT_TRUE(contains(ascii.out, "unit             C\n")) << ascii.out;
  EXPECT_TRUE(contains(onBoards({"bar", "read", "--rin", "1", "--offset", "0x1000"}).out,
                       "value            -\n"));
  const tRun json = onBoards({"--json", "temp", "--rin", "1", "--channel", "1"});
  EXPECT_TRUE(std::all_of(json.out.begin(), json.out.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << json.out;
}

struct tStatusCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* status;  // the status line as the text output shows it
};

TEST_F(ToolTest, StatusesAreShownWithNameAndMeaningAndSetTheExitCode) {
  const tStatusCase cases[] = {
      {{"temp", "--rin", "1"}, kExitSuccess, "0 success"},
      {{"stream", "read", "--rin", "1"},
       kExitWarning,
       "+420101 kDriverStatusStreamEmpty (byte stream empty: nothing was read)"},
      {{"bar", "read", "--rin", "1", "--offset", "0x2"},
       kExitError,
       "-420002 kDriverStatusMisaligned (address not aligned as the operation requires)"},
      {{"temp", "--rin", "9"},
       kExitError,
       "-410019 kVyrStatusBoardNotFound (no board has the requested RIN or serial number)"},
      {{"rin", "--serial", "0x1234"}, kExitError, "-410019 kVyrStatusBoardNotFound"},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.status);
    const tRun run = onBoards(expected.arguments);
    EXPECT_EQ(run.exitCode, expected.exitCode) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "status           " + std::string(expected.status))) << run.out;
  }

  const tJson missing = jsonOnBoards({"temp", "--rin", "9"}, kExitError);
  EXPECT_EQ(missing["status"]["code"].number, -410019);
  EXPECT_EQ(missing["status"]["name"].text, "kVyrStatusBoardNotFound");
  EXPECT_EQ(missing["status"]["severity"].text, "error");
  EXPECT_EQ(missing["status"]["source"].text, "library");
  const tJson board = jsonOnBoards({"bar", "read", "--rin", "1", "--offset", "0x2"}, kExitError);
  EXPECT_EQ(board["status"]["source"].text, "board");
}

TEST_F(ToolTest, JsonOutputIsOneObjectThatCarriesTheExitCode) {
  const std::vector<std::vector<std::string>> invocations = {
      {"list"},
      {"sensors", "--rin", "2"},
      {"freq", "--rin", "1", "--channel", "3"},
      {"sdram", "read", "--rin", "1", "--address", "0", "--length", "33"},
      {"stream", "read", "--rin", "1", "--length", "0"},
      {"rin", "--serial", "0x4B51560000010001"},
      {"temp", "--rin", "1", "--bogus"},
  };
  for (const auto& arguments : invocations) {
    SCOPED_TRACE(arguments.front());
    std::vector<std::string> words = {"--json", "--sim-dir", "boards"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const tRun run = runner_->run(words);
    const tJson object = parseObject(run.out);
    EXPECT_EQ(object["exitCode"].number, run.exitCode);
    EXPECT_EQ(object["exitCode"].type, tJson::eType::kNumber);
    EXPECT_EQ(object["schemaVersion"].number, 2);
    EXPECT_TRUE(object.has("command"));
  }
  // A command the tool does not know is named as it was typed.
  EXPECT_EQ(parseObject(runner_->run({"--json", "tmep", "--rin", "1"}).out)["command"].text,
            "tmep");
  EXPECT_EQ(parseObject(runner_->run({"--json", "sdram", "reed"}).out)["command"].text,
            "sdram reed");

  const tJson dump =
      jsonOnBoards({"sdram", "read", "--rin", "1", "--address", "0", "--length", "3"});
  EXPECT_EQ(dump["data"].text, "000000");
}

TEST_F(ToolTest, EveryCommandHasHelpAtEveryLevel) {
  const tRun tool = runner_->run({"--help"});
  ASSERT_EQ(tool.exitCode, kExitSuccess);
  for (const char* section :
       {"Environment:\n  KQVYRBD_SIMULATE\n", "  KQVYRBD_SIM_DIR\n", "  KQVYRBD_SIM_KEY\n",
        "Exit status:\n  0 success", "\n  3 bad usage"}) {
    EXPECT_TRUE(contains(tool.out, section)) << section;
  }
  // Every command the tool lists, and the group above each one with sub-commands.
  std::istringstream lines(tool.out.substr(tool.out.find("Commands:\n") + 10));
  std::vector<std::vector<std::string>> levels = {{"-h"}};
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    // Every row's meaning starts in the one column of the table.
    EXPECT_TRUE(line.size() > 23 && line[22] == ' ' && line[23] != ' ') << line;
    std::istringstream words(line);
    std::string group, action;
    words >> group >> action;
    const bool hasAction = !action.empty() && action[0] >= 'a' && action[0] <= 'z' &&
                           line.find(group + " " + action + "  ") != std::string::npos;
    levels.push_back(hasAction ? std::vector<std::string>{group, action, "--help"}
                               : std::vector<std::string>{group, "--help"});
    if (hasAction) levels.push_back({group, "--help"});
  }
  EXPECT_GE(levels.size(), 23u);
  levels.push_back({"help"});
  levels.push_back({"help", "flash", "write"});
  EXPECT_EQ(runner_->run({"help", "flash", "write"}).out,
            runner_->run({"flash", "write", "--help"}).out);
  for (const auto& level : levels) {
    SCOPED_TRACE(level.front() + " " + level[level.size() > 1 ? 1 : 0]);
    const tRun run = runner_->run(level);
    EXPECT_EQ(run.exitCode, kExitSuccess) << run.err;
    EXPECT_TRUE(contains(run.out, "Usage: kqvyrbd") || contains(run.out, "Commands:")) << run.out;
    EXPECT_EQ(run.err, "");
    // Help is printed as written, in any locale: ASCII only.
    const auto wide = std::find_if(run.out.begin(), run.out.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_TRUE(wide == run.out.end()) << run.out.substr(wide - run.out.begin(), 40);
  }
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
