// The GNU options of the built program as a process: they print, end with
// their exit status and make no window (no display is given, so a window
// could not be made), and a command line of the program's own keeps its
// meaning.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/program_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace process = korvend::test::process;

struct Outcome {
  std::optional<int> exit_code;
  std::string output;  // standard output and error
};

class Options_Process : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.emplace("korvend-options").Path();
    fs::create_directories(root_ / "app");
    fs::copy_file(KORVEND_EXE, root_ / "app" / "korvend");
    fs::permissions(root_ / "app" / "korvend", fs::perms::owner_all);
  }
  void TearDown() override { temp_.reset(); }

  Outcome Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(root_ / "app" / "korvend").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = process::Plain_Environment();
    env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    const std::string log = (root_ / "log.txt").string();
    const pid_t pid = process::Spawn(argv, env, log);
    Outcome outcome;
    outcome.exit_code = process::Wait_Exit(pid, 20s);
    outcome.output = process::Read(log);
    return outcome;
  }

  std::optional<korvend::test::Temp_Dir> temp_;
  fs::path root_;
};

TEST_F(Options_Process, VersionAndHelpPrintAndEndWithoutAWindow) {
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output.rfind("korvend 1.5\nCopyright (C) 2026 the Korvend developers\nLicense MIT: ", 0), 0u)
      << version.output;

  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const std::string& part :
       {std::string("/F:FILE"), std::string("/OP15"), std::string("--preview FILE"),
        "settings (KORVEND.INI, the comN links): " + (root_ / "config" / "korvend").string() + "\n",
        "    " + (root_ / "app").string() + "\n    (the program's own folder)\n", std::string("  COM1  "),
        std::string("  COM4  ")})
    EXPECT_NE(help.output.find(part), std::string::npos) << part << "\n" << help.output;
  // --help makes no directory and no settings file.
  EXPECT_FALSE(fs::exists(root_ / "config"));
  EXPECT_FALSE(fs::exists(root_ / "data"));
}

TEST_F(Options_Process, HelpShowsWhereALinkedPortLeads) {
  fs::create_directories(root_ / "config" / "korvend");
  fs::create_symlink(root_ / "app" / "korvend", root_ / "config" / "korvend" / "com2");  // any existing file
  fs::create_symlink(root_ / "gone", root_ / "config" / "korvend" / "com3");
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("  COM2  " + (root_ / "app" / "korvend").string() + "\n"), std::string::npos)
      << help.output;
  EXPECT_NE(help.output.find("  COM3  " + (root_ / "gone").string() + "  (missing)\n"), std::string::npos)
      << help.output;
}

TEST_F(Options_Process, WrongPreviewUseIsAUsageError) {
  const Outcome outcome = Run({"--preview"});
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_NE(outcome.output.find("korvend: option '--preview' needs a file\n"), std::string::npos) << outcome.output;
}

TEST_F(Options_Process, AnUnknownOptionIsAUsageErrorWithoutAWindow) {
  // Without a display a window could not even be tried (Qt aborts): only a
  // usage error ends with 2 and its two lines.
  for (const char* option : {"--bogus", "--helpme", "--Version"}) {
    SCOPED_TRACE(option);
    const Outcome outcome = Run({option, "/F:X.CSV"});
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.output, std::string("korvend: unrecognized option '") + option +
                                  "'\nTry 'korvend --help' for more information.\n");
  }
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

TEST_F(Options_Process, APreviewOfAFileThatCannotBeReadSaysWhy) {
  const Outcome missing = Run({"--preview", "nosuch.csv", "--csv"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.output, "korvend: cannot read 'nosuch.csv': No such file or directory\n");
  const Outcome folder = Run({"--preview", root_.string()});
  EXPECT_EQ(folder.exit_code, 2);
  EXPECT_EQ(folder.output, "korvend: cannot read '" + root_.string() + "': Is a directory\n");
}

TEST_F(Options_Process, AnOptionAfterAProgramSwitchIsIgnoredText) {
  // A send-mode line that names no file: the program's own message box would
  // need a display, so the program ends with failure rather than printing help.
  const Outcome outcome = Run({"/OPT", "--help"});
  EXPECT_NE(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output.find("Usage: korvend"), std::string::npos) << outcome.output;
}

}  // namespace
