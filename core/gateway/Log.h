#pragma once
// The core library's logger. Until init() switches the log on, records go nowhere
// (never to the host's standard output).
#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

namespace sigvale {

spdlog::logger& log();

// Replaces the logger (null: back to silence); init() calls it when the configuration switches
// logging on.
void setLogger(std::shared_ptr<spdlog::logger> logger);

// UTF-8 form of a UTF-16 text for a log record.
std::string logText(std::u16string_view text);

// Debug dump of one request field. Fields that carry PINs, passwords or key material are
// masked, so a secret never reaches the log file.
void logField(std::string_view name, std::u16string_view value);
void logField(std::string_view name, uint32_t value);
void logFlag(std::string_view name, bool value);
bool isSecretField(std::string_view name);

}  // namespace sigvale
