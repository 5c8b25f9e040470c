#include "core/gateway/LogSetup.h"

#include <spdlog/sinks/rotating_file_sink.h>

#include <mutex>

#include "core/gateway/Config.h"
#include "core/gateway/Log.h"
#include "core/gateway/ModuleState.h"
#include "platform/file/File.h"
#include "platform/text/Utf.h"

namespace sigvale {

namespace {

constexpr size_t kLogFileBytes = 3145728;
constexpr size_t kOldLogFiles = 3;
constexpr char kPattern[] = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%=8l] %v";

void startLog(const ConfigMap& config) {
  const auto& module = moduleLocation();
  const std::u16string logDir = moduleSibling(u"log");
  std::u16string logPath = logDir;
  logPath += platform::kPathSeparator;
  logPath += module.fileName;
  logPath += u".log";

  std::shared_ptr<spdlog::logger> logger;
  try {
    platform::ensureDirectory(logDir);
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(platform::nativePath(logPath),
                                                                        kLogFileBytes, kOldLogFiles);
    logger = std::make_shared<spdlog::logger>(text::toU8(module.fileName), std::move(sink));
    logger->set_pattern(kPattern);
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
