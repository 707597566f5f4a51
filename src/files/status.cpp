/*
 * Builds failed Status values; only systemFailed carries an errno, as text and number.
 */
#include "files/status.h"

#include <cstring>

namespace quorin {

Status failed(std::string error) { return {false, std::move(error), 0}; }

Status systemFailed(const std::string& what, int error) { return {false, what + ": " + std::strerror(error), error}; }

}  // namespace quorin
