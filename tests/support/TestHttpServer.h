/*
 * A shared base opens a listening socket, accepts clients in a polling loop and hands each
 * descriptor to a virtual Serve on a new thread; the origin and the two proxies differ in what
 * Serve says and records. Each of them sets up its own state, calls Start at the end of its
 * constructor and calls Stop first in its destructor, because the threads work through the derived
 * object. Waiting is done in short polls so that the stop flag is soon noticed. Request lists are
 * kept under a mutex and handed to tests as copies. The proxies connect to the target themselves
 * and then relay bytes both ways until one side ends.
 */
#pragma once
// A small HTTP/1.1 origin server, an HTTP proxy and a SOCKS5 proxy for network tests. All listen
// on 127.0.0.1 on a port the system picks, serve each connection on a thread of their own, answer
// one request per connection (Connection: close) and stop with the object.
//
// The origin plays well-behaved and misbehaving servers per path: ranges (206, 416), ETag and
// If-Range, HEAD with or without a length, error statuses with a body, a server that ignores
// Range, a connection dropped after N body bytes, a stall, a slow rate.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/Base64.h"

namespace testnet {

inline std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names
  // A missing header and an empty one both give ""; Has tells them apart.
  std::string Header(const std::string& name) const {
    auto it = headers.find(Lower(name));
    return it == headers.end() ? "" : it->second;
  }
  bool Has(const std::string& name) const { return headers.count(Lower(name)) > 0; }
};

// Listening socket, accept loop and connection threads; subclasses serve one connection.
class SocketServer {
 public:
  SocketServer() = default;
  virtual ~SocketServer() { Stop(); }
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  int Port() const { return port_; }

 protected:
  // Must be the last step of the most derived constructor: the accept thread may call Serve as
  // soon as it runs, so the object has to be complete by then.
  void Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one, before
    // any other thread can ask for it.
    address.sin_port = 0;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listen_, 64);
    socklen_t length = sizeof(address);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
  }

  // Subclasses call this first in their destructor so no thread still serves through them.
  void Stop() {
    // Runs once: the derived destructor calls it first, and the base destructor's later call
    // returns here.
    if (stopping_.exchange(true)) return;
    // The accept thread ends before the list is taken, so no connection thread can be added after
    // the swap. The listening socket is closed last because the accept loop polls it.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(threadsMutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    if (listen_ >= 0) ::close(listen_);
  }

  // Runs on the connection's own thread, at the same time as other connections, so shared members
  // need a lock or an atomic. The caller closes fd after the return; an override must not.
  virtual void Serve(int fd) = 0;

  bool Stopping() const { return stopping_; }

  // Waits for readable data, watching the stop flag; false on stop or time-out.
  bool WaitReadable(int fd, int timeoutMs = 10000) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      // A hang-up or an error also counts as readable; the recv that follows then reports it.
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  // Reads a request head (up to the blank line); what came after it stays in rest.
  bool ReadHead(int fd, HttpRequest& request, std::string& rawHead, std::string& rest) {
    // Reads in blocks until the blank line shows up, so bytes beyond the head may already be taken
    // from the socket; they go to rest. Each wait has its own time-out, and a client that closes
    // early gives false.
    std::string data;
    char buffer[4096];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitReadable(fd)) return false;
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<size_t>(n));
    }
    rawHead = data.substr(0, end + 4);
    rest = data.substr(end + 4);
    size_t lineEnd = rawHead.find("\r\n");
    std::string line = rawHead.substr(0, lineEnd);
    // The target lies between the first and the last space: in "GET /a HTTP/1.1" a is 3 and b is
    // 6, so two characters from index 4 give "/a".
    size_t a = line.find(' '), b = line.rfind(' ');
    request.method = line.substr(0, a);
    request.target = line.substr(a + 1, b - a - 1);
    size_t pos = lineEnd + 2;
    while (pos < rawHead.size()) {
      // Always found, since the head ends in an empty line. That empty line has no colon and is
      // skipped, after which pos equals the head's size and the loop ends.
      size_t next = rawHead.find("\r\n", pos);
      std::string header = rawHead.substr(pos, next - pos);
      pos = next + 2;
      size_t colon = header.find(':');
      if (colon == std::string::npos) continue;
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // A repeated header keeps only its last value.
      request.headers[Lower(header.substr(0, colon))] = value;
    }
    return true;
  }

  static bool SendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
      // closed peer into an error return instead of a SIGPIPE that would end the test process.
      ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      length -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

  // Does no name lookup: host is a dotted IPv4 address or "localhost". Returns -1 when the
  // connection fails; otherwise the caller owns the descriptor.
  static int ConnectTo(const std::string& host, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Relays bytes both ways until either side closes or the server stops.
  void Tunnel(int a, int b) {
    char buffer[16384];
    while (!stopping_) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // Hang-up and error are read as well, so that recv returns 0 or less and ends the tunnel
        // rather than leaving the loop spinning.
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(p[i].fd, buffer, sizeof(buffer), 0);
        if (n <= 0 || !SendAll(i == 0 ? b : a, buffer, static_cast<size_t>(n))) return;
      }
    }
  }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(threadsMutex_);
      // Closes fd whichever way Serve returns. Finished threads stay in the list until Stop joins
      // them.
      threads_.emplace_back([this, fd] {
        Serve(fd);
        ::close(fd);
      });
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
};

// How the origin serves one path.
struct ServedFile {
  std::string body;
  // Sent and compared character for character, so any quotes belong in the value.
  std::string etag{};            // sent when not empty; If-Range compares with it
  int status = 200;              // anything else: that status with body as the error page
  bool ignoreRange = false;      // answer 200 with the whole body to a Range
  bool headWithoutLength = false;
  // Counted from the start of this reply's body, while stallAfterBytes is an offset in the file.
  // For a range from 1000, a drop after 500 ends at offset 1500, and a stall at 1200 comes after
  // 200 bytes.
  size_t dropAfterBytes = SIZE_MAX;  // close after this many body bytes ...
  int dropConnections = 1 << 30;     // ... on this many GETs
  size_t stallAfterBytes = SIZE_MAX; // file offset after which nothing more is sent (until stop)
  size_t bytesPerSecond = 0;         // 0: as fast as possible
};

// Serves the files set per path. Each request works on a copy of its ServedFile, so Set and Update
// change later requests, not one already being answered.
class TestHttpServer : public SocketServer {
 public:
  TestHttpServer() { Start(); }
  ~TestHttpServer() override { Stop(); }

  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port()) + path; }
  // Replacing a file does not reset the path's GET count, which dropConnections is compared with.
  void Set(const std::string& path, ServedFile file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::move(file);
  }
  // An unknown path is created first, as an empty file with status 200. change runs with the mutex
  // held, so it must not call back into this server.
  void Update(const std::string& path, const std::function<void(ServedFile&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(files_[path]);
  }
  std::vector<HttpRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<HttpRequest> Requests(const std::string& method, const std::string& path) const {
    std::vector<HttpRequest> out;
    // Takes no lock of its own: Requests() locks the same non-recursive mutex and returns a copy.
    for (auto& r : Requests())
      if (r.method == method && r.target == path) out.push_back(r);
    return out;
  }

 protected:
  void Serve(int fd) override {
    HttpRequest request;
    std::string head, rest;
    if (!ReadHead(fd, request, head, rest)) return;
    ServedFile file;
    bool known;
    int connection = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before any reply, so a client that has its answer finds its request in the list;
      // unknown paths are recorded too.
      requests_.push_back(request);
      auto it = files_.find(request.target);
      known = it != files_.end();
      if (known) {
        // The first GET of a path is number 0, so dropConnections = 1 cuts that one and lets the
        // next through. HEAD does not count.
        if (request.method == "GET") connection = gets_[request.target]++;
        file = it->second;
      }
    }
    if (!known) {
      file.status = 404;
      file.body = "<html>not found</html>";
    }
    bool head_ = request.method == "HEAD";
    // Error replies ignore ranges, drops, stalls and rate. HEAD gets the length of the error page
    // without the page.
    if (file.status != 200) {
      std::string reply = "HTTP/1.1 " + std::to_string(file.status) + " Error\r\nContent-Length: " +
                          std::to_string(file.body.size()) + "\r\nConnection: close\r\n\r\n";
      SendAll(fd, reply + (head_ ? "" : file.body));
      return;
    }
    size_t size = file.body.size();
    size_t start = 0;
    int status = 200;
    std::string range = request.Header("Range");
    bool rangeValid = !file.ignoreRange && range.rfind("bytes=", 0) == 0;
    // If-Range with another ETag means the client's part is of an older file, so it gets the whole
    // body with 200.
    if (rangeValid && request.Has("If-Range") && request.Header("If-Range") != file.etag) rangeValid = false;
    if (rangeValid) {
      start = std::strtoull(range.c_str() + 6, nullptr, 10);
      // An empty body answers 416 to every range it honours, as start 0 is already at its end.
      if (start >= size) {
        SendAll(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
      }
      status = 206;
    }
    std::string reply = status == 206 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    // A range runs to the end of the file: from 100 of 1000 bytes, the length is 900 and
    // Content-Range is 100-999/1000.
    if (!(head_ && file.headWithoutLength)) reply += "Content-Length: " + std::to_string(size - start) + "\r\n";
    if (status == 206)
      reply += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(size - 1) + "/" +
               std::to_string(size) + "\r\n";
    if (!file.etag.empty()) reply += "ETag: " + file.etag + "\r\n";
    reply += "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, reply) || head_) return;

    size_t sent = 0, total = size - start;
    size_t limit = connection < file.dropConnections ? file.dropAfterBytes : SIZE_MAX;
    auto begin = std::chrono::steady_clock::now();
    while (sent < total && !Stopping()) {
      if (sent >= limit) return;  // dropped: the client sees the body end early
      // Sleeps instead of returning, because returning would close the connection and look like a
      // drop.
      if (start + sent >= file.stallAfterBytes) {
        while (!Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
      // Cuts the chunk so that it ends exactly at the drop or stall point: with a stall at 20000,
      // a long body goes out as 16384 and then 3616 bytes.
      size_t chunk = std::min<size_t>({total - sent, 16384, limit - sent,
                                    file.stallAfterBytes > start + sent ? file.stallAfterBytes - start - sent : 0});
      if (file.bytesPerSecond) {
        // About 50 ms worth per chunk: 100000 bytes a second gives chunks of 5000, the second due
        // at 50 ms. The minimum of 1 keeps rates below 20 from sending nothing forever.
        chunk = std::min(chunk, std::max<size_t>(1, file.bytesPerSecond / 20));
        auto due = begin + std::chrono::microseconds(static_cast<int64_t>(sent * 1e6 / file.bytesPerSecond));
        std::this_thread::sleep_until(due);
      }
      if (!SendAll(fd, file.body.data() + start + sent, chunk)) return;
      sent += chunk;
    }
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ServedFile> files_;
  std::map<std::string, int> gets_;
  std::vector<HttpRequest> requests_;
};

// An HTTP proxy that wants Basic credentials: absolute-form requests are passed on to the origin
// (without Proxy-Authorization), CONNECT opens a tunnel. Every request head is recorded.
class TestHttpProxy : public SocketServer {
 public:
  TestHttpProxy(std::string user, std::string password) {
    std::string credentials = user + ":" + password;
    // Set before Start and never changed, so Serve reads it without the lock.
    expected_ = "Basic " + Base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()),
                                        static_cast<unsigned>(credentials.size()));
    Start();
  }
  ~TestHttpProxy() override { Stop(); }

  std::vector<HttpRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 protected:
  void Serve(int fd) override {
    HttpRequest request;
    std::string head, rest;
    if (!ReadHead(fd, request, head, rest)) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    // Refused requests are in the list too, since recording comes first.
    if (request.Header("Proxy-Authorization") != expected_) {
      SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (request.method == "CONNECT") {
      size_t colon = request.target.rfind(':');
      int upstream = ConnectTo(request.target.substr(0, colon), std::atoi(request.target.c_str() + colon + 1));
      if (upstream < 0) {
        SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
      // These bytes have already left the client's socket, so the tunnel would never see them.
      if (!rest.empty()) SendAll(upstream, rest);
      Tunnel(fd, upstream);
      ::close(upstream);
      return;
    }
    // "http://host:port/path" -> connect to host:port, send "GET /path".
    std::string target = request.target.substr(request.target.find("://") + 3);
    size_t slash = target.find('/');
    std::string authority = target.substr(0, slash), path = target.substr(slash);
    size_t colon = authority.rfind(':');
    int upstream = ConnectTo(authority.substr(0, colon),
                             colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1));
    if (upstream < 0) return;
    std::string forward = request.method + " " + path + " HTTP/1.1\r\n";
    for (auto& [name, value] : request.headers) {
      // Meant for the proxy alone. The names compare in lower case because ReadHead stores them
      // so.
      if (name == "proxy-authorization" || name == "proxy-connection") continue;
      forward += name + ": " + value + "\r\n";
    }
    SendAll(upstream, forward + "\r\n");
    Tunnel(fd, upstream);
    ::close(upstream);
  }

 private:
  std::string expected_;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

// A SOCKS5 proxy that wants user name and password (RFC 1929); CONNECT only.
class TestSocks5Proxy : public SocketServer {
 public:
  TestSocks5Proxy(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {
    Start();
  }
  ~TestSocks5Proxy() override { Stop(); }

  int Connections() const { return connections_; }
  int Refused() const { return refused_; }

 protected:
  // Never reads past the n bytes asked for, so whatever follows stays in the socket for the next
  // step or the tunnel. Zero bytes succeed at once, as for an empty password.
  bool ReadExact(int fd, uint8_t* out, size_t n) {
    while (n > 0) {
      if (!WaitReadable(fd)) return false;
      ssize_t got = ::recv(fd, out, n, 0);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  void Serve(int fd) override {
    uint8_t b[512];
    // Greeting: version 5, a count, then that many method numbers. The count is at most 255, so it
    // fits the buffer.
    if (!ReadExact(fd, b, 2) || b[0] != 5 || !ReadExact(fd, b + 2, b[1])) return;
    bool offersPassword = std::find(b + 2, b + 2 + b[1], 2) != b + 2 + b[1];
    if (!offersPassword) ++refused_;
    // Method 2 is user name and password; 0xFF tells the client that none of its methods is
    // accepted.
    uint8_t choice[2] = {5, static_cast<uint8_t>(offersPassword ? 2 : 0xFF)};
    SendAll(fd, reinterpret_cast<char*>(choice), 2);
    if (!offersPassword) return;
    if (!ReadExact(fd, b, 2)) return;
    std::string user(b[1], '\0');
    if (!ReadExact(fd, reinterpret_cast<uint8_t*>(user.data()), user.size()) || !ReadExact(fd, b, 1)) return;
    std::string password(b[0], '\0');
    if (!ReadExact(fd, reinterpret_cast<uint8_t*>(password.data()), password.size())) return;
    bool ok = user == user_ && password == password_;
    if (!ok) ++refused_;  // counted before the client can learn it
    uint8_t verdict[2] = {1, static_cast<uint8_t>(ok ? 0 : 1)};
    SendAll(fd, reinterpret_cast<char*>(verdict), 2);
    if (!ok) return;
    // Version, command, a reserved byte and the address type; command 1 is CONNECT, and others end
    // the connection.
    if (!ReadExact(fd, b, 4) || b[1] != 1) return;
    std::string host;
    // Type 1 is four IPv4 bytes, type 3 a name after its length byte; other types, IPv6 among
    // them, end the connection.
    if (b[3] == 1) {
      if (!ReadExact(fd, b, 4)) return;
      host = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
    } else if (b[3] == 3) {
      if (!ReadExact(fd, b, 1)) return;
      host.assign(b[0], '\0');
      if (!ReadExact(fd, reinterpret_cast<uint8_t*>(host.data()), host.size())) return;
    } else {
      return;
    }
    if (!ReadExact(fd, b, 2)) return;
    // High byte first: 0x1F, 0x90 is 31 * 256 + 144 = 8080.
    int port = (b[0] << 8) | b[1];
    int upstream = ConnectTo(host, port);
    // Counted before the reply, so a client told of success finds it in the count.
    if (upstream >= 0) ++connections_;
    uint8_t reply[10] = {5, static_cast<uint8_t>(upstream < 0 ? 5 : 0), 0, 1, 127, 0, 0, 1, 0, 0};
    SendAll(fd, reinterpret_cast<char*>(reply), sizeof(reply));
    if (upstream < 0) return;
    Tunnel(fd, upstream);
    ::close(upstream);
  }

 private:
  std::string user_, password_;
  std::atomic<int> connections_{0};
  std::atomic<int> refused_{0};
};

// A port of 127.0.0.1 that takes connections into its backlog and never answers them.
class SilentPort {
 public:
  SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Never accepts: the kernel completes the handshake, so a client connects and then waits for
    // an answer. If the constructor throws, the destructor does not run, so the socket is closed
    // here.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(fd_);
      throw std::runtime_error("SilentPort: no port of 127.0.0.1 to listen on");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int Port() const { return port_; }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace testnet
