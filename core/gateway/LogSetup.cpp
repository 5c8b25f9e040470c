/*
 * Starts file logging once per process when the configuration file next to the library says
 * LOG=ON. It creates a rotating, size-limited log file in the library's log folder and installs it
 * both as spdlog's default logger and as the library's logger. It then writes a banner and applies
 * LOG.LEVEL. A failure while creating the folder or the sink leaves logging silent.
 */
#include "core/gateway/LogSetup.h"

#include <spdlog/sinks/rotating_file_sink.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "core/gateway/Config.h"
#include "core/gateway/Log.h"
#include "core/gateway/ModuleState.h"
#include "platform/file/File.h"
#include "platform/profile/Profile.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

// Each file rotates at 3 MiB (3 × 1024 × 1024 bytes) and three older files are kept, so about 12
// MiB of log exists at most.
constexpr size_t kLogFileBytes = 3145728;
constexpr size_t kOldLogFiles = 3;
constexpr char kPattern[] = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%=8l] %v";

// Requests and their fields end up in the log: only the user may read it. Each file is created
// 0600 before the sink opens it (at start and at every rotation), never widened and narrowed.
spdlog::file_event_handlers privateLogFiles() {
  spdlog::file_event_handlers handlers;
  handlers.before_open = [](const spdlog::filename_t& name) {
    // O_NOFOLLOW refuses a symbolic link in place of the log file. The file is only created if
    // absent, with mode 0600, and closed again, leaving the sink to open it.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
  };
  return handlers;
}

void startLog(const ConfigMap& config) {
  const auto& module = moduleLocation();
  const std::u16string logDir = moduleSibling(u"log");
  std::u16string logPath = logDir;
  logPath += platform::kPathSeparator;
  logPath += module.fileName;
  logPath += u".log";

  std::shared_ptr<spdlog::logger> logger;
  try {
    platform::makePrivateDirs(platform::nativePath(logDir));
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        platform::nativePath(logPath), kLogFileBytes, kOldLogFiles, false, privateLogFiles());
    logger = std::make_shared<spdlog::logger>(text::toU8(module.fileName), std::move(sink));
    logger->set_pattern(kPattern);
    // Flushing on every record, from trace up, keeps the file complete if the host process ends
    // abruptly.
    logger->flush_on(spdlog::level::trace);
    logger->set_level(spdlog::level::info);
  } catch (const std::exception&) {
    return;  // no log rather than a failed start
  }
  spdlog::set_default_logger(logger);
  setLogger(logger);

  logger->info("lum sigvale core LOG  : ON");
  logger->info("lum sigvale core VER  : {}", text::toU8(platform::moduleFileVersion()));
  logger->info("lum sigvale core ARCH : {}", "x86");
  logger->info("lum sigvale core TYPE : {}", "release");

  const auto level = config.find("LOG.LEVEL");
  const std::string value = level == config.end() ? std::string() : level->second;
  // Only the exact values INFO and DEBUG are understood; anything else, including lower case or a
  // missing key, falls back to info.
  if (value == "INFO") {
    logger->set_level(spdlog::level::info);
    logger->info("lum sigvale core LOG LEVEL : INFO");
  } else if (value == "DEBUG") {
    logger->set_level(spdlog::level::debug);
    logger->debug("lum sigvale core LOG LEVEL : DEBUG");
  } else {
    logger->set_level(spdlog::level::info);
    logger->info("lum sigvale core LOG LEVEL : DEFAULT(INFO)");
  }
}

}  // namespace

void startConfiguredLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    const ConfigMap config = readConfigFile(moduleSibling(u"COREEXT1.cfg"));
    const auto on = config.find("LOG");
    if (on == config.end() || on->second != "ON") return;
    startLog(config);
  });
}

}  // namespace sigvale
