// The README's table of what goes wrong, row for row, end to end: the built program in a bundle
// with nothing shipped, against bi-endpoint on 127.0.0.1, with real unzip and sh. Each row says
// what the server does and what else goes wrong, what the user sees on standard error, the exit
// status, and what the cache holds afterwards. Before each run the cache holds an out-of-date
// install agent, which a failure must leave whole or remove, never half.

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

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
  // Two squids, an open one at port {PROXY} and one for alice:s3cret alone at {AUTH}, {DEAD} a
  // port where nothing listens, for the row's variables and its GNOME proxy settings; with an
  // https endpoint trusted through CURL_CA_BUNDLE; with libproxy hidden.
  kProxies,
  kProxiesHttps,
  kProxiesNoLibproxy,
  // The cache before the run, besides its out-of-date install agent: the agent a link to a
  // directory of the user's; its entry point a directory; the validation file a FIFO, or a link
  // to a file that holds the server's tag.
  kLinkedAgent,
  kEntryPointDirectory,
  kFifoValidation,
  kLinkedValidation,
  kBundleCatalogs,  // the bundle's own catalogs: a German of the vendor's words, and Swedish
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
  std::string body = {};  // served in place of the archive, if set
  Env env = {};           // "{ROOT}" stands for the sandbox
  // GNOME's proxy settings, as a session has them: "pac", or a manual http proxy's lines.
  const char* desktop = "";
  const char* host = "127.0.0.1";          // the endpoint's
  std::pair<size_t, size_t> proxied = {};  // requests served by the open and the other squid
  std::vector<std::string> wrapper = {};   // what the program is run through
  std::string path = "/agent.zip";
  Phase phase = Phase::kNone;
  int signal = 0;  // to the program; to its process group, as a terminal sends it, if negative
};

std::string statusAtTheEnd(const std::string& status) {
  return "Downloading\nDownload failed! Error code- " + status +
         "\nDownload failed with error code " + status + "\nInstallation failed.\n";
}

const std::string kInstalled = "Downloading\nInitializing the installer\n";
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
const std::string kProxied = "Downloading\nUsing the proxy http://127.0.0.1:* (";
const std::string kByDesktop = "the desktop's proxy settings) for {URL}\n";
const char* const kWithCredentials =
    "port={AUTH}\nuse-authentication=true\n"
    "authentication-user='alice'\nauthentication-password='s3cret'";
const std::vector<std::string> kFileSizeLimit = {"/usr/bin/prlimit", "--fsize=1000000"};
const std::map<std::string, std::string> kSlowAgent = {
    {"install", "printf '%s\\0' \"$@\" > \"$BI_RECORD\"\nexec sleep 30\n"}};

// The window in a language: its words are that language's, the log lines around them English.
// With HOME a file, whose error (strerror's) the log line says.
Fault inLanguage(const char* name, Env env, const std::string& downloading,
                 const std::string& failed, Setup setup = Setup::kNone) {
  env["HOME"] = "{ROOT}/agent.zip";
  return {.name = name,
          .err = downloading +
                 "\nDownload failed! Error - cannot create a file for the download: " +
                 "Not a directory {URL}\n" + failed + "\nInstallation failed.\n",
          .setup = setup,
          .env = env};
}
const char* const kEnglish =
    "Error during the download process.\nSee the log in Console app for more information.";
const char* const kFrench =
    "Erreur lors du téléchargement.\nConsultez le journal dans l’app Console.";
const char* const kGerman = "Fehler beim Herunterladen.\nDetails stehen im Protokoll der Konsole.";
// The bundle's catalogs: language, "Downloading", the failure's text.
const char* const kBundleCatalogs[][3] = {
    {"de", "Lädt herunter", "Fehlgeschlagen.\\nSiehe Protokoll."},
    {"sv", "Hämtar", "Fel vid hämtningen.\\nSe loggen."}};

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
    {.name = "EnvironmentProxy", .err = kProxied + "http_proxy) for {URL}\n" + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .env = {{"http_proxy", "http://127.0.0.1:{PROXY}"}}, .proxied = {1, 0}},
    {.name = "EnvironmentProxyTunnelWithCredentials", .err = kProxied + "https_proxy) for {URL}\n" + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxiesHttps, .env = {{"https_proxy", "http://alice:s3cret@127.0.0.1:{AUTH}"}}, .proxied = {0, 1}},
    {.name = "RefusedProxyCredentials", .err = kProxied + "http_proxy) for {URL}\n" + statusAtFirstData("407").substr(12), .cache = CacheAfter::kAsItWas, .setup = Setup::kProxies, .env = {{"http_proxy", "http://alice:wrong@127.0.0.1:{AUTH}"}}},
    {.name = "RefusedProxyCredentialsForATunnel", .err = kProxied + "https_proxy) for {URL}\n" + transferFailure("CONNECT tunnel failed, response 407", "https://*").substr(12), .cache = CacheAfter::kAsItWas, .setup = Setup::kProxiesHttps, .env = {{"https_proxy", "http://alice:wrong@127.0.0.1:{AUTH}"}}},
    {.name = "DesktopProxy", .err = kProxied + kByDesktop + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .desktop = "port={PROXY}", .proxied = {1, 0}},
    {.name = "DesktopProxyWithCredentials", .err = kProxied + kByDesktop + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .desktop = kWithCredentials, .proxied = {0, 1}},
    {.name = "EnvironmentProxyWinsOverDesktop", .err = kProxied + "http_proxy) for {URL}\n" + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .env = {{"http_proxy", "http://127.0.0.1:{PROXY}"}}, .desktop = "port={DEAD}", .proxied = {1, 0}},
    {.name = "NoProxyIsKept", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .env = {{"no_proxy", "localhost,127.0.0.1"}}, .desktop = "port={DEAD}"},
    {.name = "PacListInItsOrder", .err = kProxied + kByDesktop + "Using the proxy http://127.0.0.1:* (the desktop's proxy settings) for *\n" + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .desktop = "pac", .proxied = {1, 0}},
    {.name = "PacDirectForAnotherHost", .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxies, .desktop = "pac", .host = "localhost"},
    {.name = "NoLibproxy", .err = "Downloading\nNo desktop proxy settings: cannot load libproxy: *; the environment alone decides\n" + kInstalled.substr(12), .exitStatus = 0, .cache = CacheAfter::kCurrent, .setup = Setup::kProxiesNoLibproxy, .desktop = "port={DEAD}"},
    {.name = "NoLibcurl", .err = transferFailure("cannot load libcurl: *libcurl.so.4: file too short; *libcurl-gnutls.so.4: file too short"), .cache = CacheAfter::kAsItWas, .setup = Setup::kNoCurl},
    {.name = "RedirectChainWithoutLength", .server = {"--no-length"}, .err = kInstalled, .exitStatus = 0, .cache = CacheAfter::kCurrent, .path = "/redirect/3/agent.zip"},
    {.name = "HomeReadOnly", .err = transferFailure("cannot create a file for the download: Permission denied"), .cache = CacheAfter::kAsItWas, .setup = Setup::kReadOnlyHome},
    {.name = "InstallAgentOfAnotherUser", .err = "Downloading\nInitializing the installer\nrename(*/installagent): Operation not permitted\nFailed to put the installer in place.\nInstallation failed.\n", .cache = CacheAfter::kAsItWas, .setup = Setup::kSharedCache},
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
    inLanguage("German", {{"LANG", "de_DE.UTF-8"}}, "Wird heruntergeladen", kGerman),
    inLanguage("French", {{"LANG", "fr_FR.UTF-8"}}, "Téléchargement en cours", kFrench),
    inLanguage("Spanish", {{"LANG", "es_ES.UTF-8"}}, "Descargando", "Error durante la descarga.\nConsulte el registro en la app Consola."),
    inLanguage("Italian", {{"LANG", "it_IT.UTF-8"}}, "Download in corso", "Errore durante il download.\nConsultare il registro nell’app Console."),
    inLanguage("BrazilianPortuguese", {{"LANG", "pt_BR.UTF-8"}}, "Baixando", "Erro durante o download.\nConsulte o registro no app Console."),
    inLanguage("Russian", {{"LANG", "ru_RU.UTF-8"}}, "Загрузка", "Ошибка при загрузке.\nПодробности — в журнале приложения «Консоль»."),
    inLanguage("Polish", {{"LANG", "pl_PL.UTF-8"}}, "Pobieranie", "Błąd podczas pobierania.\nSzczegóły w dzienniku aplikacji Konsola."),
    inLanguage("Dutch", {{"LANG", "nl_NL.UTF-8"}}, "Bezig met downloaden", "Fout tijdens het downloaden.\nZie het logboek in de app Console."),
    inLanguage("Turkish", {{"LANG", "tr_TR.UTF-8"}}, "İndiriliyor", "İndirme sırasında hata oluştu.\nAyrıntılar Konsol uygulamasının günlüğünde."),
    inLanguage("Japanese", {{"LANG", "ja_JP.UTF-8"}}, "ダウンロード中", "ダウンロード中にエラーが発生しました。\n詳細はコンソールアプリのログを確認してください。"),
    inLanguage("SimplifiedChinese", {{"LANG", "zh_CN.UTF-8"}}, "正在下载", "下载过程中出错。\n详细信息请查看“控制台”应用中的日志。"),
    inLanguage("Korean", {{"LANG", "ko_KR.UTF-8"}}, "다운로드 중", "다운로드하는 중 오류가 발생했습니다.\n자세한 내용은 콘솔 앱의 로그를 확인하십시오."),
    inLanguage("Arabic", {{"LANG", "ar_EG.UTF-8"}}, "جارٍ التنزيل", "حدث خطأ أثناء عملية التنزيل.\nالتفاصيل في سجلّ تطبيق وحدة التحكم."),
    inLanguage("Hebrew", {{"LANG", "he_IL.UTF-8"}}, "מתבצעת הורדה", "אירעה שגיאה בתהליך ההורדה.\nפרטים נוספים ביומן שביישום המסוף."),
    inLanguage("LocaleC", {{"LANG", "C"}}, "Downloading", kEnglish),
    inLanguage("LocalePosix", {{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, "Downloading", kEnglish),
    inLanguage("UnknownLocale", {{"LANG", "xx_XX.UTF-8"}}, "Downloading", kEnglish),
    inLanguage("LocaleNotGenerated", {{"LANG", "de_DE.UTF-8"}, {"LOCPATH", "{ROOT}/none"}}, "Downloading", kEnglish),
    inLanguage("LanguageListFirst", {{"LANGUAGE", "fr:de"}, {"LANG", "de_DE.UTF-8"}}, "Téléchargement en cours", kFrench),
    inLanguage("LanguageListIgnoredInC", {{"LANGUAGE", "fr:de"}, {"LANG", "C"}}, "Downloading", kEnglish),
    inLanguage("LcMessagesOverLang", {{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "Wird heruntergeladen", kGerman),
    inLanguage("CharsetNotUtf8", {{"LANG", "de_DE.UTF-8"}, {"LC_CTYPE", "C"}}, "Downloading", kEnglish),
    inLanguage("BundleCatalogTakesThePlace", {{"LANG", "de_DE.UTF-8"}}, "Lädt herunter", "Fehlgeschlagen.\nSiehe Protokoll.", Setup::kBundleCatalogs),
    inLanguage("BundleCatalogOfAnotherLanguage", {{"LANGUAGE", "sv:de"}, {"LANG", "de_DE.UTF-8"}}, "Hämtar", "Fel vid hämtningen.\nSe loggen.", Setup::kBundleCatalogs),
};
// clang-format on

// `text` with each of the names in it replaced by its value.
std::string filledIn(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// How many requests a squid served, a tunnel included, once it has logged `count`.
size_t served(const Endpoint& proxy, size_t count) {
  return static_cast<size_t>(std::ranges::count(proxy.requests(count), 200, &Request::status));
}

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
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
      EXPECT_EQ((std::vector<std::string>{".archive", ".lock", "installagent"}),
                listDir(cacheDir()));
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
  const bool proxies = fault.setup == Setup::kProxies || fault.setup == Setup::kProxiesHttps ||
                       fault.setup == Setup::kProxiesNoLibproxy;
  std::unique_ptr<Endpoint> open;
  std::unique_ptr<Endpoint> auth;
  std::map<std::string, std::string> values = {{"{ROOT}", root_.path()}};
  if (proxies) {
    ::chmod(root_.path().c_str(), 0755);  // squid, started as root, reads it as its own user
    writeFile(root_ / "users", runProcess({"/usr/bin/htpasswd", "-nbm", "alice", "s3cret"}).out);
    open = std::make_unique<Endpoint>("", std::vector<std::string>{}, Server::kSquid);
    auth = std::make_unique<Endpoint>("", std::vector<std::string>{"--users", root_ / "users"},
                                      Server::kSquid);
    values.insert({{"{PROXY}", open->url("").substr(17)},
                   {"{AUTH}", auth->url("").substr(17)},
                   {"{DEAD}", Endpoint(archive_).url("").substr(17)}});  // stopped: none listens
  }
  Env env = {{"HOME", home_}};
  for (const auto& [name, value] : fault.env) {
    env[name] = filledIn(*value, values);
  }
  if (*fault.desktop != '\0') {  // as a GNOME session has it; the PAC sends localhost direct
    const std::string how = fault.desktop == std::string("pac")
                                ? "mode='auto'\nautoconfig-url='file://{ROOT}/proxy.pac'\n"
                                : "mode='manual'\n[system/proxy/http]\nhost='127.0.0.1'\n" +
                                      std::string(fault.desktop) + "\n";
    writeFile(root_ / "config/glib-2.0/settings/keyfile",
              filledIn("[system/proxy]\nignore-hosts=@as []\n" + how, values));
    writeFile(root_ / "proxy.pac",
              filledIn("function FindProxyForURL(url, host) { return host == 'localhost' ? "
                       "'DIRECT' : 'PROXY 127.0.0.1:{DEAD}; PROXY 127.0.0.1:{PROXY}'; }",
                       values));
    env.insert({{"GSETTINGS_BACKEND", "keyfile"},
                {"XDG_CONFIG_HOME", root_ / "config"},
                {"DESKTOP_SESSION", "gnome"},
                {"XDG_CURRENT_DESKTOP", "GNOME"}});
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
  const bool byVariable = fault.setup == Setup::kTrustVariable ||
                          fault.setup == Setup::kTrustVariableGnutls ||
                          fault.setup == Setup::kProxiesHttps;
  if (trusted || byVariable || fault.setup == Setup::kUntrustedTls) {
    makeCertificates(fault.setup != Setup::kUntrustedTls);
    serverArgs = {"--tls-cert", root_ / "server.pem", "--tls-key", root_ / "server.key"};
  }
  if (byVariable) {
    ASSERT_EQ(0, runShell("mkdir " + root_ / "certs" + " && cp " + root_ / "ca.pem " +
                          root_ / "certs && openssl rehash " + root_ / "certs"));
    if (fault.setup == Setup::kProxiesHttps) {
      env["CURL_CA_BUNDLE"] = root_ / "ca.pem";
    }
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
  } else if (fault.setup == Setup::kBundleCatalogs) {
    for (const auto& [language, downloading, failed] : kBundleCatalogs) {
      const std::string dir = resources_ + "/locale/" + language + "/LC_MESSAGES/";
      writeFile(dir + "x.po",
                std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n") +
                    "msgid \"Downloading\"\nmsgstr \"" + downloading +
                    "\"\nmsgid \"Error during the download process.\\nSee the log in Console app "
                    "for more information.\"\nmsgstr \"" +
                    failed + "\"\n");
      ASSERT_EQ(0,
                runProcess({"/usr/bin/msgfmt", "-o", dir + "bootstrap-installer.mo", dir + "x.po"})
                    .exitStatus);
    }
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
    url.replace(url.find("127.0.0.1"), 9, fault.host);
  }
  setEndpointUrl(url);
  if (fault.setup == Setup::kProxiesNoLibproxy) {
    wrapper = hidingLibraries("/usr/lib/*/libproxy.so.1");
  }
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
      return fault.phase == Phase::kUnpack
                 ? exists(record_ + ".unzip")
                 : runShell("pgrep -x -P " + std::to_string(program->pid()) + " sleep") == 0;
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
  if (proxies) {
    EXPECT_EQ(fault.proxied,
              std::pair(served(*open, fault.proxied.first), served(*auth, fault.proxied.second)));
    EXPECT_EQ(std::string::npos, result.err.find("s3cret")) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("wrong")) << result.err;
  }
  if (fault.setup == Setup::kLinkedAgent) {
    EXPECT_EQ("the user's", readFile(root_ / "users/keep"));  // removed as a link
  } else if (fault.setup == Setup::kLinkedValidation) {
    EXPECT_EQ("-", server->requests(1)[0].inm);  // what the link names is no one's business
  }
}

INSTANTIATE_TEST_SUITE_P(Readme, FaultTableTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& row) { return row.param.name; });
