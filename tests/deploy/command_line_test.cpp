// The command line: splitting as the C runtime does, the switches and their errors, the
// password's sources and what the log may show of the command line.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "deploy/ExitCodes.h"

namespace zorn::deploy {
namespace {

using Args = std::vector<std::u16string>;

// Each line starts with the program's own name, quoted or not, and that token is dropped: a line
// holding nothing else gives an empty list. The fourth line holds three backslashes before a
// quote: the first two become one, the third makes the quote literal, giving a\"b. Backslashes
// with no quote after them, as in c\d or \\srv\share\, stay as they are. Inside quotes a doubled
// quote stands for one, and a lone pair of quotes is an empty argument, not nothing.
TEST(SplitCommandLine, FollowsTheRuntimesQuotingRules) {
  struct {
    std::u16string line;
    Args args;
  } cases[] = {
      {u"zorn_Install.exe", {}},
      {u"\"C:\\my setup\\zorn_Install.exe\" /SILENT  -user=A", {u"/SILENT", u"-user=A"}},
      {u"x /LOG=\"C:\\로그 폴더\\a.log\" /USER=관리자", {u"/LOG=C:\\로그 폴더\\a.log", u"/USER=관리자"}},
      {u"x \"a\\\\\\\"b\" c\\d \"e\\\\\"", {u"a\\\"b", u"c\\d", u"e\\"}},
      {u"x \"say \"\"hi\"\"\"\t\"\"", {u"say \"hi\"", u""}},
      {u"x /SOURCE=\\\\srv\\share\\", {u"/SOURCE=\\\\srv\\share\\"}},
  };
  // The trace names the failing line in UTF-8, since the cases differ only in quoting and would be
  // hard to tell apart by index.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    EXPECT_EQ(SplitCommandLine(c.line), c.args);
  }
}

// One call carries switches with mixed case and both prefixes, so a switch that disturbs another
// one's value shows up here. Program names come out as numbers: erp is 0, cti 3 and ets 4. SITE
// fills an optional, so that a site not given can be told from one that was.
TEST(ParseCommandLine, ReadsEverySwitchInAnyCaseWithEitherPrefix) {
  const ParsedCommandLine p = ParseCommandLine(
      {u"-silent", u"/User=DEMO", u"/program=cti", u"-SITE=inner", u"/FtpActive", u"/allusers",
       u"/LOG=C:\\logs\\i.log", u"/SOURCE=\\\\srv\\share", u"/PASSWORDFILE=C:\\pw.txt",
       u"/root=d:", u"/RequireSigned", u"-ALLOWDOWNGRADE", u"-ftptls=Require"});
  ASSERT_TRUE(p.Ok()) << Utf16ToUtf8(p.error);
  const DeployOptions& o = p.options;
  EXPECT_TRUE(o.silent && o.ftpActive && o.allUsers && o.ftpTlsRequired && o.Unattended());
  EXPECT_EQ(o.user, u"DEMO");
  EXPECT_EQ(o.program, 3);
  EXPECT_EQ(o.inner, std::optional<bool>(true));
  EXPECT_EQ(o.logFile, u"C:\\logs\\i.log");
  EXPECT_EQ(o.source, u"\\\\srv\\share");
  EXPECT_EQ(o.passwordFile, u"C:\\pw.txt");
  EXPECT_EQ(o.root, u"D:\\");
  EXPECT_EQ(ParseCommandLine({u"/ROOT=e:/apps"}).options.root, u"E:\\apps\\");
  EXPECT_TRUE(o.requireSigned && o.allowDowngrade);

  // Without /FTPTLS the option stays false: the switch can only ask for TLS.
  EXPECT_FALSE(ParseCommandLine({u"/SILENT", u"/USER=A", u"/PROGRAM=ERP"}).options.ftpTlsRequired);
  EXPECT_TRUE(ParseCommandLine({}).Ok());  // the window, as always
  EXPECT_FALSE(ParseCommandLine({}).options.Unattended());
  EXPECT_FALSE(ParseCommandLine({}).options.requireSigned);
  EXPECT_FALSE(ParseCommandLine({}).options.allowDowngrade);
  EXPECT_TRUE(ParseCommandLine({u"/?"}).options.help);
  // /LAYOUT makes the run unattended by itself, without /SILENT, which is why the refusals below
  // ask for a user and a program with it too.
  EXPECT_TRUE(ParseCommandLine({u"/LAYOUT=D:\\l", u"/USER=A", u"/PROGRAM=ets"}).options.Unattended());
  // A removal needs no user: nobody is verified.
  const ParsedCommandLine removal = ParseCommandLine({u"-uninstall", u"/PROGRAM=ets", u"/SILENT"});
  ASSERT_TRUE(removal.Ok()) << Utf16ToUtf8(removal.error);
  EXPECT_TRUE(removal.options.uninstall && removal.options.silent);
  EXPECT_EQ(removal.options.program, 4);
  EXPECT_FALSE(ParseCommandLine({}).options.uninstall);
  // A repair from the programs list opens the window: the operator verifies as ever.
  const ParsedCommandLine repair = ParseCommandLine({u"/Repair", u"/PROGRAM=erp"});
  ASSERT_TRUE(repair.Ok()) << Utf16ToUtf8(repair.error);
  EXPECT_TRUE(repair.options.repair && !repair.options.Unattended());
  EXPECT_EQ(repair.options.program, 0);
}

// Covers three kinds of refusal: a switch that is malformed, unknown or given twice; a value
// outside its allowed set; and a combination that lacks something or contradicts itself. Repeats
// are found whatever the case, so /USER=A with /user=B is refused rather than one of them winning.
// D:apps is refused as a root because without a backslash Windows takes it relative to the current
// folder of that drive.
TEST(ParseCommandLine, RefusesWhatIsNotUsable) {
  struct {
    Args args;
    const char* error;  // the start of the error text
  } cases[] = {
      {{u"/SILENT", u"/USER=A", u"/PROGRAM=ERP", u"/PASSWORD=Demo1234"}, "a password is not taken"},
      {{u"-pw=x"}, "a password is not taken"},
      {{u"/Password"}, "a password is not taken"},
      {{u"/QUIET"}, "unknown switch: /QUIET"},
      {{u"SILENT"}, "not a switch: SILENT"},
      {{u"/"}, "not a switch"},
      {{u"/USER="}, "switch needs a value: /USER=..."},
      {{u"/LOG"}, "switch needs a value: /LOG=..."},
      {{u"/SILENT=1"}, "switch takes no value: /SILENT"},
      {{u"/REQUIRESIGNED=yes"}, "switch takes no value: /REQUIRESIGNED"},
      {{u"/ALLOWDOWNGRADE", u"/allowdowngrade"}, "switch given twice: /ALLOWDOWNGRADE"},
      {{u"/USER=A", u"/user=B"}, "switch given twice: /USER"},
      {{u"/PROGRAM=HR"}, "unknown program: HR"},
      {{u"/SITE=middle"}, "unknown site: middle"},
      {{u"/ROOT=\\\\srv\\share"}, "not a folder on a drive"},
      {{u"/ROOT=D:apps"}, "not a folder on a drive"},
      {{u"/ROOT=apps"}, "not a folder on a drive"},
      {{u"/ROOT=D:\\a:b"}, "not a folder on a drive"},
      {{u"/FTPTLS=OFF"}, "unknown TLS setting: OFF (REQUIRE)"},  // never weaker than the deployment
      {{u"/FTPTLS"}, "switch needs a value: /FTPTLS=..."},
      {{u"/SILENT", u"/PROGRAM=ERP"}, "/USER=ID is needed"},
      {{u"/SILENT", u"/USER=A"}, "/PROGRAM=NAME is needed"},
      {{u"/LAYOUT=x", u"/USER=A"}, "/PROGRAM=NAME is needed"},
      {{u"/LAYOUT=x", u"/SOURCE=y", u"/USER=A", u"/PROGRAM=ERP"}, "/LAYOUT and /SOURCE"},
      {{u"/UNINSTALL", u"/SILENT"}, "/PROGRAM=NAME is needed with /UNINSTALL"},
      {{u"/UNINSTALL"}, "/PROGRAM=NAME is needed with /UNINSTALL"},
      {{u"/UNINSTALL", u"/PROGRAM=ERP", u"/USER=A"}, "/UNINSTALL takes no /USER"},
      {{u"/UNINSTALL", u"/PROGRAM=ERP", u"/SOURCE=y"}, "/UNINSTALL takes no /USER"},
      {{u"/UNINSTALL=yes", u"/PROGRAM=ERP"}, "switch takes no value: /UNINSTALL"},
      {{u"/UNINSTALL", u"/REPAIR", u"/PROGRAM=ERP"}, "/UNINSTALL takes no /USER, /SOURCE, /LAYOUT or /REPAIR"},
      {{u"/REPAIR"}, "/PROGRAM=NAME is needed with /REPAIR"},
      {{u"/REPAIR", u"/PROGRAM=ERP", u"/LAYOUT=x", u"/USER=A"}, "/REPAIR and /LAYOUT"},
      {{u"/REPAIR", u"/SILENT", u"/PROGRAM=ERP"}, "/USER=ID is needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ParsedCommandLine p = ParseCommandLine(c.args);
    // rfind with position 0 can match only at the very start, so this holds when the error begins
    // with the expected text, whatever follows it. An empty error, meaning the line was accepted,
    // gives npos and fails the case.
    EXPECT_EQ(Utf16ToUtf8(p.error).rfind(c.error, 0), 0u) << Utf16ToUtf8(p.error);
  }
  // The first error is reported; /SILENT and /LOG after it still count, so that the report
  // goes to the log and not into a box.
  const auto late = ParseCommandLine({u"/QUIET", u"/PASSWORD=x", u"-silent", u"/LOG=C:\\i.log"});
  // The refused password that comes second does not replace the first error.
  EXPECT_EQ(late.error, u"unknown switch: /QUIET");
  EXPECT_TRUE(late.options.silent);
  EXPECT_EQ(late.options.logFile, u"C:\\i.log");
  // The refusal never repeats the password it refuses.
  const auto refused = ParseCommandLine({u"/PASSWORD=Demo1234"}).error;
  EXPECT_EQ(refused.find(u"Demo1234"), std::u16string::npos);
}

// The switch keeps its prefix and spelling and only its value turns into ***, for both /PASSWORD
// and /PW. The parser refuses these switches, but the line may still be logged, so masking cannot
// depend on a successful parse. An argument with a space is quoted as a whole.
TEST(CommandLineForLog, NeverShowsAPasswordValue) {
  EXPECT_EQ(CommandLineForLog({u"/SILENT", u"/LOG=C:\\a b\\i.log", u"-Password=Demo1234", u"/PW=x"}),
            u"/SILENT \"/LOG=C:\\a b\\i.log\" -Password=*** /PW=***");
}

// The variable is taken (read and removed) exactly once, whichever source counts.
TEST(ResolvePassword, TakesTheFileFirstThenTheEnvironment) {
  // Counts the reads across all the calls below. The reader lambdas hold it by reference, so it
  // has to outlive them.
  int taken = 0;
  auto env = [&taken](std::optional<std::u16string> value) {
    return [value, &taken](const std::u16string& name) {
      EXPECT_EQ(name, u"ZORN_INSTALL_PASSWORD");
      ++taken;
      return value;
    };
  };
  auto file = [](std::optional<std::u16string> line) {
    return [line](const std::u16string&) { return line; };
  };
  DeployOptions fromEnv;
  EXPECT_EQ(ResolvePassword(fromEnv, env(u"Demo1234"), file(u"unused")).password, u"Demo1234");
  // No password file is named in the options, so the reader's x must not be used to fill the gap.
  // A missing variable and an empty one are both errors.
  EXPECT_FALSE(ResolvePassword(fromEnv, env(std::nullopt), file(u"x")).error.empty());
  EXPECT_FALSE(ResolvePassword(fromEnv, env(u""), file(u"x")).error.empty());

  DeployOptions fromFile;
  fromFile.passwordFile = u"C:\\pw.txt";
  EXPECT_EQ(ResolvePassword(fromFile, env(u"other"), file(u"비밀 1")).password, u"비밀 1");
  // Once a password file is named it alone decides: an unreadable or empty file is an error, even
  // though the environment holds a usable value.
  EXPECT_FALSE(ResolvePassword(fromFile, env(u"other"), file(std::nullopt)).error.empty());
  EXPECT_FALSE(ResolvePassword(fromFile, env(u"other"), file(u"")).error.empty());
  // Three calls without a file and three with one make six. The variable is taken even when the
  // file supplies the password or fails to, so that it does not stay in the environment.
  EXPECT_EQ(taken, 6);
}

// Only the presence of each name is checked, not the wording. The list is kept by hand, so a new
// switch has to be added here as well.
TEST(UsageText, NamesEverySwitch) {
  for (const char16_t* name : {u"/SILENT", u"/USER", u"/PROGRAM", u"/SITE", u"/FTPACTIVE",
                               u"/ALLUSERS", u"/LOG", u"/LAYOUT", u"/SOURCE", u"/PASSWORDFILE",
                               u"/REQUIRESIGNED", u"/ALLOWDOWNGRADE", u"/UNINSTALL", u"/REPAIR"})
    EXPECT_NE(UsageText().find(name), std::u16string::npos) << Utf16ToUtf8(name);
}

// The numbers are Windows' own error codes, which scripts compare literally; changing one breaks
// callers even though the enum names stay the same.
TEST(ExitCodes, CarryTheNumbersDeploymentToolsRead) {
  EXPECT_EQ(static_cast<int>(ExitCode::Installed), 0);
  EXPECT_EQ(static_cast<int>(ExitCode::RestartRequired), 3010);
  EXPECT_EQ(static_cast<int>(ExitCode::BadCommandLine), 87);
  EXPECT_EQ(static_cast<int>(ExitCode::VerificationRefused), 1326);
  EXPECT_EQ(static_cast<int>(ExitCode::AnotherInstaller), 1618);
  EXPECT_EQ(static_cast<int>(ExitCode::Failed), 1603);
  // The line is built from the code, its text and the detail. With an empty detail the last colon
  // goes too, as the next check shows.
  EXPECT_EQ(OutcomeLine(ExitCode::Failed, u"the archive is missing"),
            u"exit 1603: installation failed: the archive is missing");
  EXPECT_EQ(OutcomeLine(ExitCode::Installed, u""), u"exit 0: installed");
  // A removal's codes are the same numbers, said of a removal.
  EXPECT_EQ(OutcomeLine(ExitCode::Installed, u"ETS removed", true), u"exit 0: removed: ETS removed");
  EXPECT_EQ(OutcomeLine(ExitCode::Failed, u"", true), u"exit 1603: removal failed");
  // Compares only the beginning, leaving the rest of the sentence free to change.
  EXPECT_EQ(ExitCodeText(ExitCode::RestartRequired, true).rfind(u"removed; a restart", 0), 0u);
}

}  // namespace
}  // namespace zorn::deploy
