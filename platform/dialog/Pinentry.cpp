/*
 * Asks for a PIN or a confirmation through a pinentry program speaking the Assuan line protocol. A
 * Session owns the spawned child, a socket joined to its standard input and output, and one
 * deadline set at construction that bounds every read. open starts the child, reads its greeting
 * and passes terminal options. askPin and askConfirm then send their SET commands and the GETPIN
 * or CONFIRM request, await the final reply and send BYE. Buffers that may hold the PIN are zeroed
 * before they are released.
 */
#include "platform/dialog/Pinentry.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace sigvale::platform::dialog {
namespace {

void wipe(std::string& s) {
  // Writing through a volatile pointer keeps the zeroing from being dropped as a dead store before
  // clear.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// One pinentry child and the socket to it.
class Session {
 public:
  explicit Session(int timeoutSeconds) : deadline_(::time(nullptr) + timeoutSeconds) {}
  ~Session() {
    // The socket is closed first so the child sees end of input. The child then gets up to 50 × 10
    // ms, half a second, to exit before SIGKILL.
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      // A well-behaved pinentry exits after BYE; one that does not is ended.
      for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
      if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    wipe(buffer_);
  }

  bool start(const std::string& program) {
    int sv[2];
    // SOCK_CLOEXEC keeps the parent's end out of the child. The dup2 copies on descriptors 0 and 1
    // do not inherit that flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    // Same process group as the caller: a terminal pinentry must stay in the foreground.
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    int rc = ::posix_spawnp(&pid_, program.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    fd_ = sv[0];
    // Setting pid_ to -1 keeps the destructor from waiting on a child that never started.
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }

  bool send(const std::string& line) {
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
      // MSG_NOSIGNAL turns a write to an exited child into an error instead of SIGPIPE.
      ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // One line without its newline; false at end of stream, timeout or an overlong line.
  bool readLine(std::string& line) {
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line.assign(buffer_, 0, nl);
        // Consumed bytes are zeroed before the erase, since a D line may carry the PIN.
        std::memset(buffer_.data(), 0, nl + 1);
        buffer_.erase(0, nl + 1);
        return true;
      }
      if (buffer_.size() > 4096) return false;
      // The time left comes from the session's single deadline, so the wait for the user at GETPIN
      // shares its budget with the setup commands.
      long left = static_cast<long>(deadline_ - ::time(nullptr));
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left * 1000));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      char chunk[512];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
      std::memset(chunk, 0, sizeof chunk);
    }
  }

  // Reads up to the final OK or ERR, collecting D lines into `data`.
  // Status (S) and comment (#) lines are passed over; an inquiry is answered with END.
  enum class Reply { Ok, Err, Broken };
  Reply await(std::string* data, std::string* errLine = nullptr) {
    std::string line;
    for (;;) {
      if (!readLine(line)) return Reply::Broken;
      if (line == "OK" || line.rfind("OK ", 0) == 0) return Reply::Ok;
      if (line.rfind("ERR", 0) == 0) {
        if (errLine) *errLine = line;
        return Reply::Err;
      }
      if (line.rfind("D ", 0) == 0 && data) {
        std::string chunk;
        // A D line's data is appended even when its escaping is malformed. The reply is then
        // Broken, and askPin wipes the collected text.
        bool ok = assuanUnescape(line.substr(2), chunk);
        data->append(chunk);
        wipe(chunk);
        if (!ok) {
          wipe(line);
          return Reply::Broken;
        }
      } else if (line.rfind("INQUIRE", 0) == 0) {
        if (!send("END")) return Reply::Broken;
      }
      wipe(line);
    }
  }

  bool command(const std::string& line) { return send(line) && await(nullptr) == Reply::Ok; }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  time_t deadline_;
  std::string buffer_;
};

// GPG error codes carry the error source in the high bits; the low 16 bits name the error.
bool isCancel(const std::string& errLine) {
  // Skips "ERR", and strtoul passes the following space. For example, "ERR 83886179 ..." gives
  // 83886179 & 0xFFFF = 99, a cancel.
  unsigned long code = std::strtoul(errLine.c_str() + 3, nullptr, 10);
  unsigned long err = code & 0xFFFF;
  return err == 99 /* canceled */ || err == 111 /* not confirmed */ || err == 62 /* timeout */;
}

}  // namespace

std::string assuanEscape(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // '\r' and '\n' already fall under c < 0x20. For example, "50%" becomes "50%25".
    if (c == '%' || c == '\r' || c == '\n' || c < 0x20) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool assuanUnescape(const std::string& text, std::string& out) {
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two hex digits after it: "%4" at the end fails, while "%41" gives "A".
    if (i + 2 >= text.size()) return false;
    int hi = val(text[i + 1]), lo = val(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return true;
}

namespace {

// Starts the program and passes its greeting and the terminal options.
bool open(Session& s, const std::string& program) {
  if (!s.start(program)) return false;
  if (s.await(nullptr) != Session::Reply::Ok) return false;  // greeting
  // Option replies are ignored, so a refused option does not stop the dialog.
  if (const char* tty = isatty(0) ? ::ttyname(0) : nullptr) s.command("OPTION ttyname=" + assuanEscape(tty));
  if (const char* term = std::getenv("TERM")) s.command("OPTION ttytype=" + assuanEscape(term));
  return true;
}

}  // namespace

std::string pinentryProgram() {
  const char* v = std::getenv("SIGVALE_PIN_PROGRAM");
  // An unset or empty variable falls back to "pinentry", which posix_spawnp looks up on PATH.
  return v != nullptr && *v != '\0' ? v : "pinentry";
}

PinResult askPin(const PinRequest& request, std::string& pin) {
  pin.clear();
  Session s(request.timeoutSeconds);
  if (!open(s, request.program)) return PinResult::Failed;
  // Settings a pinentry does not know are not fatal; only GETPIN decides.
  s.command("SETTITLE " + assuanEscape(request.title));
  s.command("SETDESC " + assuanEscape(request.description));
  s.command("SETPROMPT " + assuanEscape(request.prompt));
  if (!s.send("GETPIN")) return PinResult::Failed;
  std::string err;
  Session::Reply r = s.await(&pin, &err);
  // BYE is sent whatever the reply, so the child can exit before the destructor waits on it.
  s.send("BYE");
  if (r == Session::Reply::Ok) return PinResult::Entered;
  wipe(pin);
  // Running out of the session's own deadline gives Broken, and so Failed. Only an ERR with a
  // cancel code counts as Cancelled.
  return r == Session::Reply::Err && isCancel(err) ? PinResult::Cancelled : PinResult::Failed;
}

bool askConfirm(const ConfirmRequest& request) {
  // An empty program means no dialog, so the request is refused without starting anything.
  if (request.program.empty()) return false;
  Session s(request.timeoutSeconds);
  if (!open(s, request.program)) return false;
  s.command("SETTITLE " + assuanEscape(request.title));
  s.command("SETDESC " + assuanEscape(request.description));
  s.command("SETOK " + assuanEscape(request.okLabel));
  s.command("SETCANCEL " + assuanEscape(request.cancelLabel));
  if (!s.send("CONFIRM")) return false;
  const Session::Reply r = s.await(nullptr);
  s.send("BYE");
  return r == Session::Reply::Ok;
}

}  // namespace sigvale::platform::dialog
