#ifndef SRC_FRAMEWORK_NET_SYSTEM_PROXIES_H_
#define SRC_FRAMEWORK_NET_SYSTEM_PROXIES_H_

#include <optional>
#include <string>
#include <vector>

namespace fw {

/// The proxies that the system's settings give for `url` (the desktop's, GNOME's or KDE's, a
/// PAC file by its URL or found by WPAD), through libproxy, in the order to try them, each as
/// libcurl takes it ("http://user:password@host:port", "socks5://host:port"); an empty string
/// stands for a direct connection. May block while a PAC file is fetched or run. Any thread.
///
/// libproxy is loaded once per process, on first use: most runs never download, and it brings
/// the libraries of its plugins (GLib, a JavaScript engine) with it. None when it cannot be
/// loaded; `error` then says why.
std::optional<std::vector<std::string>> systemProxiesFor(const std::string& url,
                                                         std::string& error);

/// Starts loading libproxy on a thread of its own and returns at once, so that the loading
/// overlaps other work; a first systemProxiesFor() that comes sooner waits for it.
void prepareSystemProxies();

/// Whether a desktop session runs (GNOME, KDE, and the like say so in the environment), whose
/// settings may name proxies: outside one, libproxy has nothing to read but the environment.
bool inDesktopSession();

/// A proxy of libproxy's answer in libcurl's form: "direct://" as "", a SOCKS proxy of
/// unspecified version ("socks://") as SOCKS 5; none for a kind that libcurl has no name for.
std::optional<std::string> curlProxyOf(const std::string& libproxyEntry);

}  // namespace fw

#endif  // SRC_FRAMEWORK_NET_SYSTEM_PROXIES_H_
