// The completion scripts and the man page: made from the command table, so every command and
// every option the help shows is offered and described; the build's copies are the tool's
// own; cmake --install puts them where shells and man look.
#include <regex>
#include <set>
#include <sstream>

#include "tests/tool/toolTest.h"

namespace kqvexilbdu::tool::test {
namespace {

std::set<std::string> wordsOf(const std::string& text) {
  std::istringstream stream(text);
  std::set<std::string> words;
  for (std::string word; stream >> word;) words.insert(word);
  return words;
}

class ToolDocumentsTest : public ToolTest {
 protected:
  // What bash completes for `line` (the word being completed is its last, maybe empty).
  std::set<std::string> bashCompletes(const std::string& line) {
    return wordsOf(runShell("/bin/bash", "PATH='" KQVYRBD_DOCUMENTS_DIR "':$PATH\n"
                                         "source '" KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.bash'\n"
                                         "read -ra COMP_WORDS <<< '" +
                                             line +
                                             "'\n"
                                             "[[ '" +
                                             line +
                                             "' == *' ' ]] && COMP_WORDS+=('')\n"
                                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                             "_kqvyrbd\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n"));
  }

  // The commands of `kqvyrbd --help`, and each one's options from its own help.
  std::vector<std::pair<std::string, std::set<std::string>>> commandsAndOptions() {
    const tRun help = runner_->run({"--help"});
    std::vector<std::pair<std::string, std::set<std::string>>> commands;
    std::istringstream lines(help.out.substr(help.out.find("Commands:\n") + 10));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
      std::smatch words;
      if (!std::regex_search(line, words, std::regex("^  ([a-z]+( [a-z]+)?)  "))) continue;
      if (words[1] == "help") continue;
      std::vector<std::string> arguments;
      std::istringstream split(words[1].str());
      for (std::string word; split >> word;) arguments.push_back(word);
      arguments.push_back("--help");
      const tRun own = runner_->run(arguments);
      std::set<std::string> options;
      const std::regex option("^  (--[a-z0-9-]+)");
      std::istringstream optionLines(own.out);
      for (std::string optionLine; std::getline(optionLines, optionLine);) {
        std::smatch name;
        if (std::regex_search(optionLine, name, option)) options.insert(name[1]);
      }
      commands.emplace_back(words[1], options);
    }
    EXPECT_GE(commands.size(), 25u);
    return commands;
  }
};

TEST_F(ToolDocumentsTest, BashCompletesEveryCommandAndOptionOfTheHelp) {
  const auto top = bashCompletes("kqvyrbd ");
  for (const auto& [command, options] : commandsAndOptions()) {
    SCOPED_TRACE(command);
    const std::string group = command.substr(0, command.find(' '));
    EXPECT_EQ(top.count(group), 1u);
    if (command != group) {
      EXPECT_EQ(bashCompletes("kqvyrbd " + group + " ").count(command.substr(group.size() + 1)),
                1u);
    }
    const auto offered = bashCompletes("kqvyrbd " + command + " --");
    for (const auto& option : options) EXPECT_EQ(offered.count(option), 1u) << option;
    EXPECT_EQ(offered.count("--json"), 1u);
  }
  writeFile("data.bin", "x");
  std::filesystem::create_directory(file("dat"));
  const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
      {"kqvyrbd sdram r", {"read"}},
      {"kqvyrbd --sim-dir boards sd", {"sdram"}},  // an option's value is no command word
      {"kqvyrbd help fl", {"flash"}},
      {"kqvyrbd sdram write --in da", {"dat", "data.bin"}},  // FILE values are file names
      {"kqvyrbd --sim-dir da", {"dat"}},                     // DIR values are directories
      {"kqvyrbd sensors --sensor ", {"temperature", "power", "frequency"}},
      {"kqvyrbd image make --kind ", {"fpga", "cpld"}},
      {"kqvyrbd --simulate 3 temp --rin ", {"1", "2", "3"}},  // the RINs that list shows
      {"kqvyrbd --simulate=2 info --serial 0x4B515600000",
       {"0x4B51560000010001", "0x4B51560000020002"}},
      {"kqvyrbd --sim-dir nowhere temp --rin ", {}},  // a state directory is not made for it
      {"kqvyrbd temp --channel ", {}},                // no guess at a number
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(bashCompletes(line), expected) << line;
  EXPECT_FALSE(std::filesystem::exists(file("nowhere")));
}

TEST_F(ToolDocumentsTest, ZshCompletesFromTheSameTable) {
  // compadd and _files stand in for zsh's completion system and print what they are given.
  const auto zsh = [this](const std::string& words, int current) {
    return wordsOf(runShell("/usr/bin/zsh",
                            "compadd() { shift; print -r -- \"$@\"; }\n_files() { print FILES; }\n"
                            "words=(" +
                                words + ")\nCURRENT=" + std::to_string(current) +
                                "\nsource '" KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.zsh'\n"));
  };
  EXPECT_EQ(zsh("kqvyrbd sdram r", 3), (std::set<std::string>{"read", "write"}));
  EXPECT_EQ(zsh("kqvyrbd --sim-dir b sd", 4), bashCompletes("kqvyrbd "));
  EXPECT_EQ(zsh("kqvyrbd sdram write --in d", 5), std::set<std::string>{"FILES"});
  EXPECT_EQ(zsh("kqvyrbd flash update --", 4), bashCompletes("kqvyrbd flash update --"));
  EXPECT_EQ(zsh("kqvyrbd image make --kind ''", 5), (std::set<std::string>{"fpga", "cpld"}));
}

TEST_F(ToolDocumentsTest, FishCompletesFromTheSameTableWithValues) {
  // What fish offers for `line`: the first field of each line of `complete -C`.
  const auto fish = [this](const std::string& line) {
    std::istringstream lines(
        runShell("/usr/bin/fish", "set PATH '" KQVYRBD_DOCUMENTS_DIR "' $PATH\n"
                                  "source '" KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.fish'\n"
                                  "complete -C '" +
                                      line + "'\n"));
    std::set<std::string> words;
    for (std::string text; std::getline(lines, text);)
      words.insert(text.substr(0, text.find('\t')));
    return words;
  };
  EXPECT_EQ(fish("kqvyrbd --simulate 3 temp --rin "), (std::set<std::string>{"1", "2", "3"}));
  EXPECT_EQ(fish("kqvyrbd sensors --sensor "),
            (std::set<std::string>{"temperature", "power", "frequency"}));
  EXPECT_EQ(fish("kqvyrbd sdram "), (std::set<std::string>{"read", "write"}));
  EXPECT_EQ(fish("kqvyrbd --sim-dir boards flash update --o"), (std::set<std::string>{"--offset"}));
  // Every command word of the help, as bash offers them.
  std::set<std::string> bashWords;
  for (const auto& word : bashCompletes("kqvyrbd ")) {
    if (word[0] != '-') bashWords.insert(word);
  }
  EXPECT_EQ(fish("kqvyrbd "), bashWords);
}

// PowerShell is not on this host: the completer's tables are read from the script and
// must offer what bash offers for the same words.
TEST_F(ToolDocumentsTest, PowerShellCompletesFromTheSameTable) {
  const std::string script = readWholeFile(KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.powershell");
  EXPECT_NE(script.find("Register-ArgumentCompleter -Native -CommandName kqvyrbd, kqvyrbd.exe"),
            std::string::npos);
  const auto listed = [](const std::string& array) {
    std::set<std::string> words;
    const std::regex word("'((?:[^']|'')*)'");
    for (std::sregex_iterator at(array.begin(), array.end(), word), end; at != end; ++at) {
      words.insert(std::regex_replace((*at)[1].str(), std::regex("''"), "'"));
    }
    return words;
  };
  const std::regex entry(R"(\n    '([^']*)' = @\(([^)]*)\))");
  size_t commandWords = 0;
  const size_t wordsTable = script.find("$words = @{");
  ASSERT_NE(wordsTable, std::string::npos);
  for (std::sregex_iterator at(script.begin(), script.end(), entry), end; at != end; ++at) {
    const std::string words = (*at)[1];
    const bool isValue = static_cast<size_t>(at->position()) < wordsTable;
    const std::string line = isValue ? "kqvyrbd sensors " + words + " "
                                     : "kqvyrbd " + words + (words.empty() ? "" : " ");
    SCOPED_TRACE(line);
    if (isValue && words != "--sensor") continue;  // one option whose choices bash knows here
    EXPECT_EQ(listed((*at)[2]), bashCompletes(line));
    commandWords += isValue ? 0 : 1;
  }
  EXPECT_GE(commandWords, 30u);
}

TEST_F(ToolDocumentsTest, TheManPageDescribesEveryCommandAndOption) {
  const std::string man = readWholeFile(KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.man");
  for (const auto& [command, options] : commandsAndOptions()) {
    SCOPED_TRACE(command);
    const size_t section = man.find(".SS " + command + "\n");
    ASSERT_NE(section, std::string::npos);
    const std::string own = man.substr(section, man.find(".SS ", section + 1) - section);
    for (const auto& option : options) {
      if (option == "--json" || option == "--simulate" || option == "--sim-dir" ||
          option == "--help" || option == "--version") {
        continue;  // the tool's own options have a section of their own
      }
      std::string escaped;
      for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_TRUE(contains(own, "\\fB" + escaped + "\\fR")) << option;
    }
  }
  // groff reads it without a warning.
  const std::string rendered = runShell(
      "/bin/bash", "groff -man -Tutf8 -ww -z '" KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.man' 2>&1\n");
  EXPECT_EQ(rendered, "");
}

// The exit codes are listed three times; the help and the man page are made from one table,
// and the README's must say the same.
TEST_F(ToolDocumentsTest, TheExitCodesReadTheSameInTheHelpTheManPageAndTheReadme) {
  auto oneLine = [](const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
  };
  const std::string help = oneLine(runner_->run({"--help"}).out);
  const std::string man = readWholeFile(KQVYRBD_DOCUMENTS_DIR "/kqvyrbd.man");
  const std::string readme = readWholeFile(KQVYRBD_SOURCE_DIR "/tools/kqvyrbd/README.md");
  const std::regex row("\n\\| ([0-3]) \\| ([^|\n]+) \\|");
  int rows = 0;
  for (std::sregex_iterator match(readme.begin(), readme.end(), row), end; match != end;
       ++match, ++rows) {
    const std::string code = (*match)[1], meaning = (*match)[2];
    SCOPED_TRACE(code);
    EXPECT_TRUE(contains(help, " " + code + " " + meaning + " ")) << meaning;
    std::string roff;
    for (const char c : meaning) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(contains(man, "\\fB" + code + "\\fR\n" + roff + "\n")) << meaning;
  }
  EXPECT_EQ(rows, 4);
}

TEST_F(ToolDocumentsTest, TheBuildsDocumentsAreTheToolsAndCmakeInstallsThem) {
  for (const std::string kind : {"bash", "zsh", "fish", "powershell", "man"}) {
    const tRun now = runner_->run({"--generate", kind});
    EXPECT_EQ(now.exitCode, kExitSuccess);
    EXPECT_EQ(now.out, readWholeFile(KQVYRBD_DOCUMENTS_DIR "/kqvyrbd." + kind)) << kind;
  }
  EXPECT_EQ(runner_->run({"--generate", "cmd"}).exitCode, kExitUsage);
  const std::string prefix = file("prefix").string();
  runShell("/bin/bash", "'" KQVYRBD_CMAKE "' --install '" KQVYRBD_BINARY_DIR "' --prefix '" +
                            prefix + "' > /dev/null\n");
  for (const std::string installed :
       {"share/bash-completion/completions/kqvyrbd", "share/zsh/site-functions/_kqvyrbd",
        "share/fish/vendor_completions.d/kqvyrbd.fish", "share/man/man1/kqvyrbd.1"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file("prefix") / installed)) << installed;
  }
}

}  // namespace
}  // namespace kqvexilbdu::tool::test
