// The README's table of what goes wrong, row for row, end to end: the built program in a bundle
// with nothing shipped, against bi-endpoint on 127.0.0.1, with real unzip and sh. Each row says
// what the server does and what else goes wrong, what the user sees on standard error, the exit
// status, and what the cache holds afterwards. Before each run the cache holds an out-of-date
// install agent, which a failure must leave whole or remove, never half.

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "e2e/fixture.h"
#include "platform/command_line.h"

using namespace testing_support;

namespace {

// What else goes wrong, beyond what the row's other fields say.
enum class Setup {
  kNone,
  kRefused,         // nothing listens at the URL
  kUntrustedTls,    // a self-signed certificate
  kTrustedTls,      // a certificate of an authority put in the system's trust store
  kGnutlsCurl,      // the same, with the system's libcurl.so.4 hidden: libcurl-gnutls.so.4 left
  kNoCurl,          // the same, with both libcurls hidden
  kReadOnlyHome,    // the run's user may not write to HOME
  kSharedCache,     // the cache shared (sticky, as /tmp is), its install agent another user's
  kShippedArchive,  // InstallAgent.zip in the bundle: no download
  kHttpsToHttp,     // a trusted https endpoint that redirects to plain http
  kPassword,        // a password in the URL, which goes nowhere; with kRefused
  kHugeUrl,         // a URL of 2 MB; with kRefused
  kTerminal,        // on a terminal (script(1))
  kTrustVariable,   // trusted only through the row's variable, which may name the sandbox's ca.pem
                    // or certs/, a directory of it
  kTrustVariableGnutls,  // the same, through libcurl-gnutls.so.4
  kPacketsDropped,       // nothing comes back from the endpoint: no answer, no refusal
  // The cache before the run, besides its out-of-date install agent: the agent a link to a
  // directory of the user's; its entry point a directory; the validation file a FIFO, or a link
  // to a file that holds the server's tag.
  kLinkedAgent,
  kEntryPointDirectory,
  kFifoValidation,
  kLinkedValidation,
};

// When a signal comes, if one does.
enum class Phase { kNone, kDownload, kUnpack, kAgentRuns };

// kUnrecorded: a new install agent, which no validation string may ever find current.
enum class CacheAfter { kAsItWas, kNoAgent, kCurrent, kUnrecorded };

struct Fault {
  const char* name;
  std::vector<std::string> server = {};  // bi-endpoint's options
  std::string err = {};                  // a pattern of the whole standard error, {URL} for the URL
  int exitStatus = 255;
  CacheAfter cache = CacheAfter::kNoAgent;
  Setup setup = Setup::kNone;
  std::map<std::string, std::string> archive = {{"install", kRecordingAgent}};
  std::string body = {};                  // served in place of the archive, if set
  Env env = {};                           // "{ROOT}" stands for the sandbox
  std::vector<std::string> wrapper = {};  // what the program is run through
  std::string path = "/agent.zip";
  Phase phase = Phase::kNone;
  int signal = 0;  // to the program; to its process group, as a terminal sends it, if negative
};

std::string statusAtTheEnd(const std::string& status) {
  return "Downloading\nDownload failed! Error code- " + status +
         "\nDownload failed with error code " + status + "\nInstallation failed.\n";
}

const char* const kInstalled = "Downloading\nInitializing the installer\n";
const char* const kUnpackFailed =
    "Downloading\nInitializing the installer\nFailed to unzip the installer.\n"
    "Installation failed.\n";
// unzip's own words come before ours.
const char* const kUnzipFailed =
    "Downloading\nInitializing the installer\n*Failed to unzip the install agent\n"
    "Failed to unzip the installer.\nInstallation failed.\n";
// unzip's own words above the drawing, and which they are.
const char* const kNotAZip =
    "Downloading\nInitializing the installer\n*End-of-central-directory signature not found*\n"
    "Failed to unzip the install agent\nFailed to unzip the installer.\nInstallation failed.\n";
const char* const kAgentFailed =
    "Downloading\nInitializing the installer\nApplication install was not successful.\n"
    "Installation failed.\n";
const std::vector<std::string> kFileSizeLimit = {"/usr/bin/prlimit", "--fsize=1000000"};
const std::map<std::string, std::string> kSlowAgent = {
    {"install", "printf '%s\\0' \"$@\" > \"$BI_RECORD\"\nexec sleep 30\n"}};

// clang-format off
const Fault kFaults[] = {
    {.name = "Status400AtFirstData", .server = {"--status", "400"}, .err = statusAtFirstData("400"), .cache = CacheAfter::kAsItWas},
    {.name = "Status401AtFirstData", .server = {"--status", "401"}, .err = statusAtFirstData("401"), .cache = CacheAfter::kAsItWas},
    {.name = "Status404AtFirstData", .server = {"--status", "404"}, .err = statusAtFirstData("404"), .cache = CacheAfter::kAsItWas},
    {.name = "Status500AtFirstData", .server = {"--status", "500"}, .err = statusAtFirstData("500"), .cache = CacheAfter::kAsItWas},
    {.name = "Status400OnAnEmptyBody", .server = {"--status", "400", "--empty-body"}, .err = statusAtTheEnd("400"), .cache = CacheAfter::kAsItWas},
    {.name = "BodyNotAZip", .err = kNotAZip, .body = "this is no zip archive"},
    {.name = "ZipWithoutTheEntryPoint", .err = kUnpackFailed, .archive = {{"setup.sh", "exit 0\n"}}},
    {.name = "HttpsRedirectedToHttp", .err = transferFailure("redirect away from https refused", "http://127.0.0.1:*/agent.zip"), .cache = CacheAfter::kAsItWas, .setup = Setup::kHttpsToHttp},
    {.name = "PasswordInTheUrlIsMasked", .err = transferFailure("*", "http://user:\\*\\*\\*@127.0.0.1:*/agent.zip"), .cache = CacheAfter::kAsItWas, .setup = Setup::kPassword},
    {.name = "HugeUrlIsCut", .err = transferFailure("*", "http://127.0.0.1:*/aaaa* ...\\[cut]"), .cache = CacheAfter::kAsItWas, .setup = Setup::kHugeUrl},
    {.name = "CarriageReturnInTheUrlIsShown", .err = transferFailure("*", "{URL}\\\\r"), .cache = CacheAfter::kAsItWas, .path = "/agent.zip\r"},
    {.name = "LinkedInstallAgent", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kLinkedAgent},
    {.name = "EntryPointThatIsADirectory", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kEntryPointDirectory},
    {.name = "ValidationFileThatIsAFifo", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kFifoValidation},
    {.name = "ValidationFileThatIsALink", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kLinkedValidation},
    {.name = "DiskFullWhileUnpackedOnATerminal", .err = "*Failed to unzip the install agent*Installation failed.*", .setup = Setup::kTerminal, .archive = {{"install", kRecordingAgent}, {"zeros", std::string(5'000'000, '\0')}}},
    {.name = "ConnectionRefused", .err = transferFailure("*connect*"), .cache = CacheAfter::kAsItWas, .setup = Setup::kRefused},
    {.name = "CutMidBody", .server = {"--cut-after", "100"}, .err = transferFailure("*")},
    {.name = "BodyShorterThanAnnounced", .server = {"--announce-extra", "5000"}, .err = transferFailure("*")},
    {.name = "UntrustedCertificate", .err = transferFailure("*certificate*"), .cache = CacheAfter::kAsItWas, .setup = Setup::kUntrustedTls},
    {.name = "StalledServer", .server = {"--stall-after", "10"}, .err = transferFailure("Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds")},
    {.name = "TrustedCertificate", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustedTls},
    {.name = "TrustedCertificateThroughGnutlsLibcurl", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kGnutlsCurl},
    {.name = "TrustFromCurlCaBundle", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariable, .env = {{"CURL_CA_BUNDLE", "{ROOT}/ca.pem"}}},
    {.name = "TrustFromSslCertFile", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariable, .env = {{"SSL_CERT_FILE", "{ROOT}/ca.pem"}}},
    {.name = "TrustFromSslCertDir", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariable, .env = {{"SSL_CERT_DIR", "{ROOT}/certs"}}},
    {.name = "TrustFromCurlCaBundleThroughGnutls", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariableGnutls, .env = {{"CURL_CA_BUNDLE", "{ROOT}/ca.pem"}}},
    {.name = "TrustFromSslCertFileThroughGnutls", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariableGnutls, .env = {{"SSL_CERT_FILE", "{ROOT}/ca.pem"}}},
    {.name = "TrustFromSslCertDirThroughGnutls", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariableGnutls, .env = {{"SSL_CERT_DIR", "{ROOT}/certs"}}},
    {.name = "CurlCaBundleWinsOverSslCertFile", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kTrustVariable, .env = {{"CURL_CA_BUNDLE", "{ROOT}/ca.pem"}, {"SSL_CERT_FILE", "{ROOT}/missing.pem"}}},
    {.name = "TrustVariableNamingNoFile", .err = transferFailure("SSL_CERT_FILE names */missing.pem, which cannot be read: No such file or directory"), .cache = CacheAfter::kAsItWas, .setup = Setup::kTrustVariable, .env = {{"SSL_CERT_FILE", "{ROOT}/missing.pem"}}},
    {.name = "PacketsDropped", .err = transferFailure("the endpoint could not be reached in time (15 s): *"), .cache = CacheAfter::kAsItWas, .setup = Setup::kPacketsDropped},
    {.name = "NoLibcurl", .err = transferFailure("cannot load libcurl: *libcurl.so.4: file too short; *libcurl-gnutls.so.4: file too short"), .cache = CacheAfter::kAsItWas, .setup = Setup::kNoCurl},
    {.name = "RedirectChainWithoutLength", .server = {"--no-length"}, .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .path = "/redirect/3/agent.zip"},
    {.name = "HomeReadOnly", .err = kUnpackFailed, .cache = CacheAfter::kAsItWas, .setup = Setup::kReadOnlyHome},
    {.name = "InstallAgentOfAnotherUser", .err = "Downloading\nInitializing the installer\nrename(*/installagent): Operation not permitted\nFailed to put the installer in place.\nInstallation failed.\n", .cache = CacheAfter::kAsItWas, .setup = Setup::kSharedCache},
    {.name = "HomeIsAFile", .err = kUnpackFailed, .env = {{"HOME", "{ROOT}/agent.zip"}}},
    {.name = "HomeMissing", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .env = {{"HOME", "{ROOT}/new/home"}}},
    {.name = "NoEtag", .server = {"--no-etag"}, .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kUnrecorded},
    {.name = "TmpdirMissing", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .env = {{"TMPDIR", "{ROOT}/missing"}}},
    {.name = "DiskFullWhileStored", .err = transferFailure("cannot store the download: File too large"), .body = std::string(3'000'000, 'b'), .wrapper = kFileSizeLimit},
    {.name = "DiskFullWhileUnpacked", .err = kUnzipFailed, .archive = {{"install", kRecordingAgent}, {"zeros", std::string(5'000'000, '\0')}}, .wrapper = kFileSizeLimit},
    {.name = "SigintDuringTheDownload", .server = {"--rate", "2000"}, .err = "Downloading\nInstallation failed.\n", .phase = Phase::kDownload, .signal = SIGINT},
    {.name = "SigtermDuringTheDownload", .server = {"--rate", "2000"}, .err = "Downloading\nInstallation failed.\n", .phase = Phase::kDownload, .signal = SIGTERM},
    {.name = "SigintDuringTheUnpack", .err = "Downloading\nInitializing the installer\nInstallation failed.\n", .phase = Phase::kUnpack, .signal = SIGINT},
    {.name = "SigtermDuringTheUnpack", .err = "Downloading\nInitializing the installer\nFailed to unzip the install agent\nInstallation failed.\n", .phase = Phase::kUnpack, .signal = SIGTERM},
    {.name = "SigtermWhileAShippedArchiveIsUnpacked", .err = "Failed to unzip the install agent\nFailed to initialize the install agent.\nInstallation failed.\n", .cache = CacheAfter::kAsItWas, .setup = Setup::kShippedArchive, .phase = Phase::kUnpack, .signal = SIGTERM},
    {.name = "SigintFromTheTerminalWhileTheAgentRuns", .err = kAgentFailed, .cache = CacheAfter::kCurrent, .archive = kSlowAgent, .phase = Phase::kAgentRuns, .signal = -SIGINT},
    {.name = "SigtermWhileTheAgentRuns", .err = kAgentFailed, .cache = CacheAfter::kCurrent, .archive = kSlowAgent, .phase = Phase::kAgentRuns, .signal = SIGTERM},
};
// clang-format on

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

// The command name of the process's first child; empty while it has none.
std::string firstChildCommand(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::istringstream children(readFile("/proc/" + id + "/task/" + id + "/children"));
  std::string child;
  std::string command = children >> child ? readFile("/proc/" + child + "/comm") : "";
  return command.substr(0, command.find('\n'));
}

class FaultTableTest : public ProgramTest, public testing::WithParamInterface<Fault> {
 protected:
  void expectCache(CacheAfter expected, const std::string& home, const Endpoint* server) const {
    if (expected == CacheAfter::kAsItWas) {
      const std::string cache = home + "/.velmora/app_installer_cache/V3107c/korvex/";
      EXPECT_EQ("old", readFile(cache + "installagent/old-only"));
      EXPECT_EQ("\"old\"", readFile(cache + ".validatestring"));
      for (const std::string& entry : listDir(cache)) {  // no staging directory left
        EXPECT_FALSE(entry.starts_with("installagent.")) << entry;
      }
    } else if (expected == CacheAfter::kUnrecorded) {
      EXPECT_EQ((std::vector<std::string>{".lock", "installagent"}), listDir(cacheDir()));
    } else if (expected == CacheAfter::kNoAgent) {
      expectNoInstallAgent(home);
    } else {
      expectCurrentCache(*server, home);
    }
  }
};

}  // namespace

TEST_P(FaultTableTest, Row) {
  const Fault& fault = GetParam();
  // An out-of-date install agent, with a file that no archive of the test holds.
  writeFile(cacheDir() + "installagent/install", kRecordingAgent);
  writeFile(cacheDir() + "installagent/old-only", "old");
  writeFile(cacheDir() + ".validatestring", "\"old\"");
  makeZip(archive_, fault.archive);
  Env env = {{"HOME", home_}};
  for (const auto& [name, value] : fault.env) {
    env[name] = value->starts_with("{ROOT}") ? root_.path() + value->substr(6) : *value;
  }
  std::vector<std::string> wrapper = fault.wrapper;
  std::vector<std::string> serverArgs = fault.server;
  if (!fault.body.empty()) {
    writeFile(root_ / "body", fault.body);
    serverArgs = {"--body-file", root_ / "body"};
  }
  if (fault.phase == Phase::kUnpack) {  // a slow unzip, which leaves a mark, to signal during
    writeFile(root_ / "slow-bin/unzip",
              "touch \"$BI_RECORD.unzip\"\nsleep 2\nexec /usr/bin/unzip \"$@\"\n", 0755);
    env["PATH"] = root_ / "slow-bin:" + std::string(std::getenv("PATH"));
  }
  const bool trusted = fault.setup == Setup::kTrustedTls || fault.setup == Setup::kGnutlsCurl ||
                       fault.setup == Setup::kNoCurl || fault.setup == Setup::kHttpsToHttp;
  const bool byVariable =
      fault.setup == Setup::kTrustVariable || fault.setup == Setup::kTrustVariableGnutls;
  if (trusted || byVariable || fault.setup == Setup::kUntrustedTls) {
    makeCertificates(fault.setup != Setup::kUntrustedTls);
    serverArgs = {"--tls-cert", root_ / "server.pem", "--tls-key", root_ / "server.key"};
  }
  if (byVariable) {
    ASSERT_EQ(0, runShell("mkdir " + root_ / "certs" + " && cp " + root_ / "ca.pem " +
                          root_ / "certs && openssl rehash " + root_ / "certs"));
    if (fault.setup == Setup::kTrustVariableGnutls) {
      wrapper = hidingLibraries("/usr/lib/*/libcurl.so.4");
      ASSERT_FALSE(wrapper.empty() && std::getenv("CI") != nullptr) << "no mount namespace";
      if (wrapper.empty()) {
        GTEST_SKIP() << "no mount namespace here to hide a libcurl in";
      }
    }
  }
  if (trusted) {
    wrapper = trustingTheAuthority(fault.setup == Setup::kGnutlsCurl ? "/usr/lib/*/libcurl.so.4"
                                   : fault.setup == Setup::kNoCurl
                                       ? "/usr/lib/*/libcurl.so.4 /usr/lib/*/libcurl-gnutls.so.4"
                                       : "");
    if (wrapper.empty()) {
      GTEST_SKIP() << "no mount namespace here to trust a test authority in";
    }
  } else if (fault.setup == Setup::kSharedCache && ::geteuid() != 0) {
    ASSERT_EQ(nullptr, std::getenv("CI")) << "needs a second user";
    GTEST_SKIP() << "needs a second user";
  } else if ((fault.setup == Setup::kReadOnlyHome || fault.setup == Setup::kSharedCache) &&
             ::geteuid() == 0) {
    // As root, the run drops to "nobody", so that permissions apply.
    wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    ::chmod(root_.path().c_str(), 0755);
    ::chmod(tmpdir_.c_str(), 0777);
  }
  if (fault.setup == Setup::kReadOnlyHome) {
    ASSERT_EQ(0, runShell("chmod -R a+rX,a-w " + smart_quote(home_)));
  } else if (fault.setup == Setup::kSharedCache) {
    ::chmod(cacheDir().c_str(), 01777);
  } else if (fault.setup == Setup::kShippedArchive) {
    makeZip(resources_ + "/InstallAgent.zip", {{"install", kRecordingAgent}});
  }
  std::unique_ptr<Endpoint> server;
  std::unique_ptr<Endpoint> plainServer;
  std::string url;
  if (fault.setup == Setup::kHttpsToHttp) {
    plainServer = std::make_unique<Endpoint>(archive_);
    serverArgs.insert(serverArgs.end(), {"--redirect-to", plainServer->url()});
  }
  if (fault.setup == Setup::kPassword || fault.setup == Setup::kHugeUrl) {
    url = Endpoint(archive_).url(  // stopped: nothing listens there now
        fault.setup == Setup::kHugeUrl ? "/" + std::string(2'000'000, 'a') : "/agent.zip");
    url.insert(7, fault.setup == Setup::kPassword ? "user:secret@" : "");
  } else if (fault.setup == Setup::kRefused) {
    url = Endpoint(archive_).url();  // stopped: nothing listens there now
  } else {
    server = std::make_unique<Endpoint>(archive_, serverArgs);
    url = server->url(fault.path);
  }
  setEndpointUrl(url);
  if (fault.setup == Setup::kPacketsDropped) {
    if (runProcess({"/usr/bin/unshare", "-n", "true"}).exitStatus != 0) {
      ASSERT_EQ(nullptr, std::getenv("CI")) << "needs a network namespace";
      GTEST_SKIP() << "needs a network namespace";
    }
    wrapper = droppingPacketsTo(url);
  }
  const std::string agentDir = cacheDir() + "installagent";
  if (fault.setup == Setup::kLinkedAgent) {
    writeFile(root_ / "users/keep", "the user's");
    std::filesystem::remove_all(agentDir);
    std::filesystem::create_directory_symlink(root_ / "users", agentDir);
  } else if (fault.setup == Setup::kEntryPointDirectory) {  // "current" by its record
    std::filesystem::remove(agentDir + "/install");
    std::filesystem::create_directory(agentDir + "/install");
    writeFile(cacheDir() + ".validatestring", server->tag());
  } else if (fault.setup == Setup::kFifoValidation) {
    std::filesystem::remove(cacheDir() + ".validatestring");
    ASSERT_EQ(0, ::mkfifo((cacheDir() + ".validatestring").c_str(), 0600));
  } else if (fault.setup == Setup::kLinkedValidation) {
    writeFile(root_ / "users/tag", server->tag());
    std::filesystem::remove(cacheDir() + ".validatestring");
    std::filesystem::create_symlink(root_ / "users/tag", cacheDir() + ".validatestring");
  } else if (fault.setup == Setup::kTerminal) {
    // script(1) gives the run a terminal, on which Return is pressed once the failure shows.
    wrapper = {"/bin/sh", "-c",
               "(until grep -q 'Failed to unzip the installer' \"$1\"; do sleep 0.05; done; echo) |"
               " script -qec \"$0\" /dev/null > \"$1\"",
               "exec /usr/bin/prlimit --fsize=1000000 " + smart_quote(executable_) + " arg",
               root_ / "terminal.out"};
  }

  ProcessResult result;
  if (fault.setup == Setup::kTerminal) {
    result = runProcess(wrapper, environment(env), root_.path());
    result.err = readFile(root_ / "terminal.out");  // all of it went to the terminal, in its
    std::erase(result.err, '\r');                   // line ends
  } else if (fault.phase == Phase::kNone) {
    result = run({"arg"}, env, wrapper);
  } else {
    auto program = start({"arg"}, env, /*ownSession=*/fault.signal < 0);
    const auto phaseReached = [&] {
      if (fault.phase == Phase::kDownload) {  // the first data came: the old agent has gone
        return startedErr().starts_with("Downloading") &&
               !exists(cacheDir() + "installagent/install");
      }
      return fault.phase == Phase::kUnpack ? exists(record_ + ".unzip")
                                           : firstChildCommand(program->pid()) == "sleep";
    };
    ASSERT_TRUE(waitUntil(phaseReached)) << startedErr();
    ::kill(fault.signal < 0 ? -program->pid() : program->pid(), std::abs(fault.signal));
    result.exitStatus = program->wait();
    result.err = startedErr();
  }

  std::string pattern = fault.err;
  if (pattern.find("{URL}") != std::string::npos) {
    pattern.replace(pattern.find("{URL}"), 5, url.substr(0, url.find('\r')));
  }
  EXPECT_EQ(0, ::fnmatch(pattern.c_str(), result.err.c_str(), 0)) << result.err;
  EXPECT_EQ(fault.exitStatus, result.exitStatus) << result.err;
  EXPECT_EQ(std::vector<std::string>{}, listDir(tmpdir_)) << "temporary files left behind";
  if (fault.exitStatus == 0) {
    EXPECT_EQ(expectedArgs({"arg"}), recordedArgs());
  } else if (fault.phase != Phase::kAgentRuns) {
    expectFailedRun(result.exitStatus, result.err);
  }
  expectCache(fault.cache, *env["HOME"], server.get());
  if (fault.setup == Setup::kLinkedAgent) {
    EXPECT_EQ("the user's", readFile(root_ / "users/keep"));  // removed as a link
  } else if (fault.setup == Setup::kLinkedValidation) {
    EXPECT_EQ("-", server->requests(1)[0].inm);  // what the link names is no one's business
  }
}

INSTANTIATE_TEST_SUITE_P(Readme, FaultTableTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& row) { return row.param.name; });
