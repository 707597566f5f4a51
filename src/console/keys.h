// Key texts as pollKey delivers them: one byte for an ordinary key, 0 + PC scan code for the rest.
#pragma once

#include <string>

namespace quorin {

namespace scan {
constexpr int F1 = 59;  // F1 to F10 are 59 to 68
constexpr int F10 = 68;
constexpr int Home = 71;
constexpr int CursorUp = 72;
constexpr int PageUp = 73;
constexpr int CursorLeft = 75;
constexpr int CursorRight = 77;
constexpr int End = 79;
constexpr int CursorDown = 80;
constexpr int PageDown = 81;
constexpr int Insert = 82;
constexpr int Delete = 83;
}  // namespace scan

inline std::string extendedKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
inline std::string functionKey(int n) { return extendedKey(scan::F1 + n - 1); }  // F1 to F10

inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kTab = "\t";
inline const std::string kBreak = "\x03";
inline const std::string kCursorUp = extendedKey(scan::CursorUp);
inline const std::string kCursorDown = extendedKey(scan::CursorDown);
inline const std::string kCursorLeft = extendedKey(scan::CursorLeft);
inline const std::string kCursorRight = extendedKey(scan::CursorRight);

}  // namespace quorin
