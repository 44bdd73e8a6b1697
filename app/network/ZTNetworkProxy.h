#pragma once
// ZTNetworkProxy: the proxy every model request goes through, built from the proxy settings.
// The settings enable exactly one kind with one host and port; the request honours any mix:
// SOCKS wins over HTTP and HTTPS, HTTPS over HTTP. HTTP and HTTPS kinds are one HTTP proxy
// (CONNECT for https URLs); SOCKS is SOCKS5 with names resolved by the proxy.
//
// A plain value; copy it to hand it to another thread.

#include <cstdint>
#include <string>

struct ZTNetworkProxy {
  bool httpServEnable = false;
  std::string httpServAddr;
  int64_t httpServPort = 0;
  bool httpsServEnable = false;
  std::string httpsServAddr;
  int64_t httpsServPort = 0;
  bool socksServEnable = false;
  std::string socksServAddr;
  int64_t socksServPort = 0;
  std::string username;  // empty: the proxy needs no credentials
  std::string password;

  bool AnyEnabled() const { return httpServEnable || httpsServEnable || socksServEnable; }
  // "http://host:port" or "socks5h://host:port" of the kind in use; "" when none is enabled.
  // Credentials never go into the URL.
  std::string ProxyURL() const;
};
