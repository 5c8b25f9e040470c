/*
 * Holds the process-wide logger behind log(): a static shared pointer that starts as a silenced
 * null-sink logger and is swapped by setLogger. The field helpers write debug records and mask
 * names that look secret.
 */
#include "core/gateway/Log.h"

#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/text/Utf.h"

namespace sigvale {

namespace {

std::shared_ptr<spdlog::logger> silentLogger() {
  auto l = std::make_shared<spdlog::logger>("sigvale-off", std::make_shared<spdlog::sinks::null_sink_mt>());
  l->set_level(spdlog::level::off);
  return l;
}

std::shared_ptr<spdlog::logger>& current() {
  // Created on first use and replaced only with a non-null logger, so log() works before init()
  // and always has a logger to return.
  static std::shared_ptr<spdlog::logger> logger = silentLogger();
  return logger;
}

}  // namespace

spdlog::logger& log() { return *current(); }

void setLogger(std::shared_ptr<spdlog::logger> logger) {
  current() = logger ? std::move(logger) : silentLogger();
}

std::string logText(std::u16string_view text) { return text::toU8(text); }

bool isSecretField(std::string_view name) {
  std::string lower(name);
  // Matching is case-insensitive and by substring: "userPIN" and "OldPassword" are both masked.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 7> kSecretParts = {
      "pin", "pwd", "pass", "secret", "prikey", "privatekey", "symmkey"};
  return std::any_of(kSecretParts.begin(), kSecretParts.end(),
                     [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

void logField(std::string_view name, std::u16string_view value) {
  // This check comes first so the UTF-8 conversion is skipped when debug records are off.
  if (!log().should_log(spdlog::level::debug)) return;
  if (isSecretField(name)) {
    log().debug("{} = ******", name);
  } else {
    log().debug("{} = {}", name, logText(value));
  }
}

void logField(std::string_view name, uint32_t value) { log().debug("{} = {}", name, value); }

void logFlag(std::string_view name, bool value) { log().debug("{} = {}", name, value); }

}  // namespace sigvale
